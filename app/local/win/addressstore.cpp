// The address-list store: records, the list file, master password, import,
// export and the Ombra view.
#include "app/local/addressstore.h"

#include <windows.h>

#include "api/connection/session.h"
#include "app/win/datafolder.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "crypto/util.h"
#include "core/convert/mac.h"
#include "core/timer.h"

namespace {

// Holds the address records in memory, indexed by address and user, and mirrors them to one list
// file. Edits arrive as requests, change the base class's object store and set dirty; a delayed
// timer then writes the whole list through a temporary file. Loading runs the other way: the file
// is bounded, decoded and counted before a record reaches the store. A list whose file was not
// taken in is marked locked or refused, and while either flag is set edits are answered with an
// error and save writes nothing.
Reference<AddressStore> theStore;

// The NUL between the parts keeps different pairs apart: without it "ab" with "c" and "a" with
// "bc" would share one key.
string loginKey(zq::message const& record)
{
    string key = record.get(addr::Address);
    key += '\0';
    key += record.get(addr::User);
    return key;
}

// The file's name without its folder.
string fileName(string const& path)
{
    unsigned from = 0;
    for (unsigned i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            from = i + 1;
    return path.substr(from, path.size());
}

bool isMacAddress(string const& text)
{
    vector<unsigned char> mac;
    if (!parseMacText(text, mac, true))
        return false;
    // An address of zeros parses but does not count as a MAC address.
    for (unsigned char b : mac)
        if (b)
            return true;
    return false;
}

}  // namespace

// The first call makes the store and later calls return the same one, until releaseAddressStore
// drops the reference held here.
AddressStore* createAddressStore()
{
    if (!theStore)
        theStore = new AddressStore;
    return theStore;
}

AddressStore* getAddressStore() { return theStore; }

void releaseAddressStore() { theStore = nullptr; }

// Reads at most limit bytes and still succeeds on a longer file, giving its first part. The full
// size goes to whole, which is how readFile tells a file that was cut from one that fits. An empty
// file is a success with no data.
bool readWholeFile(string const& path, zq::bytes& data, size_t limit, uint64_t* whole)
{
    HANDLE h =
        CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0;
    if (ok && whole)
        *whole = uint64_t(size.QuadPart);
    size_t n = ok ? (size.QuadPart > LONGLONG(limit) ? limit : size_t(size.QuadPart)) : 0;
    data.resize(n);
    DWORD got = 0;
    // A read that returns fewer bytes than asked counts as a failure, so callers do not get a
    // partly filled buffer.
    ok = ok && (n == 0 || (ReadFile(h, data.begin(), DWORD(n), &got, nullptr) && got == n));
    CloseHandle(h);
    if (!ok)
        data.clear();
    return ok;
}

// Writes a temporary file first and moves it over the target only once it is complete and closed,
// so a failed write leaves the old list as it was.
bool replaceFile(string const& path, zq::bytes const& data)
{
    string temp = tempFileName();
    if (temp.empty())
        return false;
    std::wstring wtemp = widen(temp);
    HANDLE h = CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileW(wtemp.c_str());
        return false;
    }
    DWORD done = 0;
    bool ok = WriteFile(h, data.begin(), DWORD(data.size()), &done, nullptr) && done == data.size();
    // CloseHandle stands first so that it runs after a failed write too; otherwise the handle
    // would stay open and block the delete below.
    ok = CloseHandle(h) && ok;
    if (!ok)
        logStream << "ERROR: could not write msg" << endl;
    // The temporary file may be on another volume, where a plain rename fails;
    // MOVEFILE_COPY_ALLOWED lets the system copy and delete instead.
    ok = ok &&
        MoveFileExW(wtemp.c_str(), widen(path).c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
    if (!ok)
        DeleteFileW(wtemp.c_str());
    return ok;
}

AddressStore::AddressStore()
    : LocalService(kAddressStoreId),
      saveArmed(false),
      dirty(false),
      locked(false),
      refused(false),
      mismatch(false)
{
    groups = new GroupRegistry;
    sessions = new SessionList;
    saveListener = newMemberListener(this, &AddressStore::onSaveTimer);
}

AddressStore::~AddressStore()
{
    // The timer goes first, so that it cannot call back into a store being destroyed.
    removeTimer(saveListener, nullptr);
    // A change made just before the window closed would otherwise be lost.
    save(true);
    saveListener = nullptr;
}

vector<zq::message> AddressStore::records() const
{
    vector<zq::message> out;
    for (auto const& e : getObjects())
        out.push_back(e.second);
    return out;
}

// Adds a record, or overwrites the one with the same address and user, which then keeps its id.
// Callers check the size bound beforehand; it is not checked here.
unsigned AddressStore::addRecord(zq::message record, bool importing)
{
    string key = loginKey(record);
    if (unsigned* id = byLogin.get(key)) {
        zq::message const* old = findObject(*id);
        // An imported record without a password keeps the one we hold.
        if (importing && !record.has(addr::Password) && old && old->has(addr::Password))
            record.set(addr::Password, old->get(addr::Password));
        // Must come before updateObject: old points into the object store, and the update
        // overwrites the group name read through it.
        record.set(
            addr::GroupId, groups->acquire(old ? old->get(addr::Group) : string(), record.get(addr::Group)));
        unsigned keep = *id;
        updateObject(keep, record);
        return keep;
    }
    record.set(addr::GroupId, groups->acquire(string(), record.get(addr::Group)));
    if (!record.has(addr::Session))
        record.set(addr::Session, string("<own>"));
    unsigned id = addObject(record);
    byLogin.insert(key, id);
    return id;
}

// Undoes what addRecord did outside the object store. It reads the login and group from the stored
// record, so it has to run before removeObject; an unknown id changes nothing.
void AddressStore::forget(unsigned id)
{
    zq::message const* r = findObject(id);
    if (!r)
        return;
    byLogin.erase(loginKey(*r));
    groups->release(r->get(addr::Group));
}

void AddressStore::handleAddObject(zq::message const& request, zq::message& reply)
{
    // The request itself becomes the record, so its routing and command fields are taken out
    // first, or they would be stored with the address. The id goes too, since the object store
    // assigns it.
    zq::message record(request);
    for (unsigned key : {unsigned(zq::SYS_TO), unsigned(zq::SYS_FROM)})
        record.eraseArray(key);
    for (unsigned key :
        {unsigned(zq::SYS_TYPE), unsigned(zq::SYS_REQID), unsigned(zq::SYS_CMD), unsigned(zq::STD_ID)})
        record.eraseU32(key);
    record.eraseBool(zq::SYS_REPLYEXP);
    if (refuseEdit(reply))
        return;
    // A list past the bound would not be read at the next start: the one
    // address too many is refused, not the list.
    if (!byLogin.get(loginKey(record)) && getObjects().size() >= kMaxListAddresses) {
        ostringstream why;
        why << "the list holds " << kMaxListAddresses << " addresses, the most a list file holds";
        makeErrorReply(reply, zq::ERROR_FAILED, why.str());
        return;
    }
    markDirty();
    reply.set(zq::STD_ID, addRecord(record, false));
}

void AddressStore::handleRemoveObject(zq::message const& request, zq::message& reply)
{
    if (refuseEdit(reply))
        return;
    markDirty();
    // The default is a number that is never an id, so a request without one is answered with
    // ERROR_UNKNOWNID.
    unsigned id = request.get(zq::STD_ID, 0xFFFFFFFF);
    forget(id);
    if (!removeObject(id))
        makeErrorReply(reply, zq::ERROR_UNKNOWNID);
}

// The notifications sent by save are empty, so this is where subscribers learn of a failed save or
// a password mismatch. Both are added to each successful page.
void AddressStore::getAll(zq::message const& request, zq::message& reply)
{
    LocalService::getAll(request, reply);
    if (isError(reply, nullptr, nullptr))
        return;
    if (!errorText.empty())
        reply.set(kErrorTexts, vector<string> {errorText});
    if (mismatch)
        reply.set(zq::bool_id(2), true);
}

// Filters what the base class's getAll lists; an excluded record does not count against the page
// size. With no agent set nothing is hidden. With agent "A", a record whose address is an IP
// address is hidden, as is a MAC address owned by "B", while a MAC address owned by "A" or by
// nobody is shown.
bool AddressStore::exclude(zq::message const& object)
{
    if (agent.empty())
        return false;
    if (!isMacAddress(object.get(addr::Address)))
        return true;
    string owner = object.get(addr::OmbraAgent);
    return !owner.empty() && owner != agent;
}

// The commands that change or write out the list ask refuseEdit first. Opening a list and setting
// a password do not, because they are the ways out of a refused or locked state.
void AddressStore::handleOther(zq::message& reply, zq::message const& request, unsigned command)
{
    string path = request.get(zq::string_id(1));
    switch (command) {
    case 1:
        if (refuseEdit(reply))
            break;
        markDirty();
        // An import that reads nothing is answered as failed, so the window
        // can say so (and why, when it was refused); the start-up's import
        // of an old list ignores it.
        if (!readFile(path, true, string())) {
            // Sets the error status; tellRefusal only adds the reason, if the read left one.
            makeErrorReply(reply, zq::ERROR_FAILED);
            tellRefusal(reply);
        }
        break;
    case 2:
        // A list not read is held as an empty one: its copy would be a
        // file of no addresses, and Save As onto the list itself would
        // write over the addresses it refused.
        if (refuseEdit(reply))
            break;
        if (!exportList(path, request.get(zq::bool_id(7), false)))
            makeErrorReply(reply, zq::ERROR_FAILED);
        break;
    case 3:
        loadConfig(path, request.get(zq::string_id(3)));
        reply.set(zq::bool_id(2), locked);
        tellRefusal(reply);
        break;
    case 4:
        setPassword(request, reply);
        break;
    case 5:
        if (refuseEdit(reply))
            break;
        if (!saveAddressList(path, request.get(zq::string_id(3))))
            makeErrorReply(reply, zq::ERROR_FAILED);
        break;
    case 6:
        // The folder is also handed to the decoder by readFile, so it affects only lists read
        // after this command.
        sessionsFolder = path;
        sessions->setFolder(path);
        break;
    case 7:
        agent = request.get(addr::OmbraAgent);
        // The filter changed but no object did, so an empty notification has to tell subscribers
        // that the list looks different.
        notifySubscribers();
        break;
    default:
        LocalService::handleOther(reply, request, command);
        break;
    }
}

// Runs when the last subscriber leaves and writes pending changes at once. saveArmed has to be
// cleared along with the timer, or markDirty would take a save as still planned and never arm one
// again.
void AddressStore::stop()
{
    removeTimer(saveListener, nullptr);
    saveArmed = false;
    save(true);
}

// Replaces the list in use with the one at path. The result of readFile is not returned: callers
// look at locked and use tellRefusal.
void AddressStore::loadConfig(string const& path, string const& newPassword)
{
    logStream << "loadConfig " << path << endl;
    listPath = path;
    password = newPassword;
    locked = false;
    refused = false;
    // The group names are read from the records, so they are released before clearObjects drops
    // them. clearObjects notifies nobody, hence the single notification after it.
    for (auto const& e : getObjects())
        groups->release(e.second.get(addr::Group));
    byLogin.clear();
    clearObjects();
    notifySubscribers();
    readFile(path, false, newPassword);
}

// Reads a list to open it or to merge it into the one in use. The checks all come before the first
// addRecord, so a file that is refused or locked adds no records. Returns true when records were
// loaded or the file was empty.
bool AddressStore::readFile(string const& path, bool importing, string const& withPassword)
{
    refusal = string();
    zq::bytes data;
    uint64_t size = 0;
    if (!readWholeFile(path, data, kMaxListFileBytes, &size))
        return false;
    if (size > kMaxListFileBytes) {
        ostringstream why;
        why << "is " << size << " bytes, more than " << kMaxListFileBytes;
        return refuse(path, importing, why.str());
    }
    vector<zq::message> found;
    ListState state =
        decodeAddressList(data.begin(), data.size(), withPassword, importing, found, sessionsFolder);
    if (state == ListState::Locked) {
        // Importing never locks the list in use.
        if (!importing)
            locked = true;
        return false;
    }
    ostringstream why;
    if (state == ListState::TooLarge)
        why << "holds more than " << kMaxListAddresses << " addresses";
    if (state != ListState::TooLarge && importing) {
        // The list saved after an import must open again.
        set<string, NameLess> added;
        for (zq::message const& r : found)
            if (!byLogin.contains(loginKey(r)))
                added.insert(loginKey(r));
        if (getObjects().size() + added.size() > kMaxListAddresses)
            why << "would make the list hold more than " << kMaxListAddresses << " addresses";
    }
    if (!why.str().empty())
        return refuse(path, importing, why.str());
    // The file's bytes and each record read go as soon as they are held:
    // a large list is not kept twice over.
    bool none = data.empty();
    zq::bytes().swap(data);
    // Subscribers get one empty notification at the release instead of one for each record.
    holdNotifications();
    for (zq::message& r : found) {
        addRecord(r, importing);
        r = zq::message();
    }
    releaseNotifications();
    // An empty file is accepted as a list of no addresses; none was taken before the swap emptied
    // data.
    return state == ListState::Loaded || none;
}

// Records why a file was not taken in. refusal lasts until the next readFile, while listRefusal is
// quoted by refuseEdit for as long as the list stays refused. The result is false so that readFile
// can return it directly.
bool AddressStore::refuse(string const& path, bool importing, string const& why)
{
    refusal = why;
    // The list in use stays the file it was until another is opened.
    if (!importing) {
        refused = true;
        listRefusal = why;
    }
    logStream << "ERROR: " << path << " " << why << (importing ? ": not imported" : ": not read")
              << ", the file is left as it is" << endl;
    return false;
}

// On true the reply already holds the error, and the caller must leave the list unchanged.
bool AddressStore::refuseEdit(zq::message& reply) const
{
    // Nothing a list not read takes could be saved: the change would show,
    // answer as done and be gone at the next start.
    if (refused)
        makeErrorReply(reply, zq::ERROR_FAILED,
            fileName(listPath) + " " + listRefusal + ": not read, so it takes no changes");
    else if (locked)
        makeErrorReply(reply, zq::ERROR_FAILED,
            fileName(listPath) + " is locked: it takes changes once its master password is given");
    return refused || locked;
}

void AddressStore::tellRefusal(zq::message& reply) const
{
    if (!refusal.empty())
        reply.set(kErrorTexts, vector<string> {refusal});
}

bool AddressStore::saveAddressList(string const& path, string const& withPassword)
{
    unsigned char nonce[kNonceSize] = {};
    // Random bytes are needed only with a password. If the system supplies none, nothing is
    // written and the old file stays.
    if (!withPassword.empty() && !systemRandom(nonce, sizeof nonce)) {
        logStream << "ERROR: could not write nonce" << endl;
        return false;
    }
    zq::bytes data = encodeAddressList(records(), withPassword, nonce);
    bool ok = replaceFile(path, data);
    // The buffer is wiped whether or not the file was written, before its memory is released.
    secureWipe(data.begin(), data.size());
    return ok;
}

bool AddressStore::exportList(string const& path, bool withPasswords)
{
    zq::bytes data = encodeExportedList(records(), withPasswords);
    bool ok = replaceFile(path, data);
    secureWipe(data.begin(), data.size());
    return ok;
}

// Reads just the start of the file, enough to test a password without decoding the list. A file
// that cannot be read counts as opening, so a list that has no file yet can be saved.
bool AddressStore::fileOpensWith(string const& withPassword)
{
    zq::bytes data;
    if (!readWholeFile(listPath, data, 4 + kNonceSize + 4))
        return true;
    return listOpensWith(data.begin(), data.size(), withPassword);
}

void AddressStore::setPassword(zq::message const& request, zq::message& reply)
{
    // A list not read writes nothing: a password set on it would show as
    // set and be gone.
    if (refused) {
        refuseEdit(reply);
        return;
    }
    password = request.get(zq::string_id(3));
    // On a locked list the password is a try at opening the file. loadConfig clears locked and
    // readFile sets it again if the password does not fit.
    if (locked) {
        loadConfig(listPath, password);
        if (locked)
            makeErrorReply(reply, zq::ERROR_FAILED);
        tellRefusal(reply);
        return;
    }
    // No record changed, but the file has to be written again under the new password; save does
    // nothing unless dirty is set.
    dirty = true;
    // After a mismatch the file on disk is not to be overwritten until a password that opens it is
    // given.
    if (mismatch && !fileOpensWith(password)) {
        makeErrorReply(reply, zq::ERROR_FAILED);
        return;
    }
    mismatch = false;
    // Saves without the check, because the file may still be under the previous password and would
    // not open with the new one.
    save(false);
}

// Changes made while a save is planned join it and do not push it back, so a steady run of edits
// cannot put off saving for ever.
void AddressStore::markDirty()
{
    dirty = true;
    if (saveArmed)
        return;
    saveArmed = true;
    addTimer(kSaveDelay, saveListener, nullptr, false);
}

void AddressStore::onSaveTimer(IEvent*)
{
    // Cleared because the timer has fired; the next change has to arm a new one.
    saveArmed = false;
    save(true);
}

// With check set, the file on disk must still open with the password in use before it is replaced.
// This keeps a list saved elsewhere under another password from being overwritten.
void AddressStore::save(bool check)
{
    if (!dirty || locked || refused)
        return;
    dirty = false;
    if (check && !fileOpensWith(password)) {
        mismatch = true;
        notifySubscribers();
        return;
    }
    // Subscribers hear of a failure, and of the first success after one; an ordinary save stays
    // silent.
    bool hadError = !errorText.empty();
    if (saveAddressList(listPath, password)) {
        errorText = string();
        if (!hadError)
            return;
    } else {
        errorText = "Could not save configuration";
    }
    notifySubscribers();
}
