// The device's descriptor list and the per-device cache of description
// files: which files the device offers ("list"), which of them the cache
// already holds, fetching the rest one after the other, and loading the
// description files into the service registry.
//
// The list text is a run of objects, each followed by ",":
//   {name:'dravens.jg', size:20480, crc:0x1234abcd, version:'6.48'},
// A cache folder is named after dravens.jg's version and crc, and holds one
// folder per device, account and credential (named by who the link reached,
// the account and a tag of the password the device proved, never by what
// the device says): a file one device sent is used only for that device, so
// a device that lies about its release, or one that knows another password,
// cannot put descriptions under another device. No check value can tell a device's own
// file from a forged one (a CRC-32 is made to order with four bytes), so
// what the device proved decides: a folder records how its device proved
// itself at login (LoginProof, core/loginresult.h), and its files count for a
// later session only when that session's device proved itself the same way;
// a session whose login proved nothing gets a folder of its own whose files
// serve it alone. Beside every fetched file lies "<name>.crc" holding its crc
// as decimal text. Entry names and the version come from the device: a name
// that is not a plain file name, or a main version that is not a plain
// version, never reaches the disk. A fetched file counts as cached only when
// its own crc is the one listed (one that is not serves its session and is
// fetched again the next time), one download takes at most kMaxCacheBytes,
// and a folder whose descriptions did not load is emptied. A description
// past its budget (kMaxDescriptionBytes and the rest below) is left out, by
// its listed size before it is fetched and by its own bytes when it loads:
// the session goes on without the windows it describes, and says which were
// left out and why (leftOutNotice).
#pragma once

#include <stdint.h>

#include "api/download/download.h"
#include "core/base.h"
#include "core/loginresult.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

constexpr char kListName[] = "list";
constexpr char kMainDescription[] = "dravens.jg";
constexpr char kCorruptedList[] = "corrupted list.gum file";
constexpr char kNoMainDescription[] = "no dravens.jg found";
// The list names dravens.jg, but under a version that no folder can be
// named after (see isPlainVersion).
constexpr char kBadMainVersion[] = "the version of dravens.jg cannot name a cache folder";
constexpr char kCouldNotMakeFolder[] = "could not create the cache folder";
constexpr char kCouldNotCreate[] = "could not create file";
constexpr char kCouldNotFetchIndex[] = "could not fetch index";
// Logged with the file's name when a fetched file's crc is not the listed one.
constexpr char kCrcMismatch[] = "file does not match the list";
constexpr char kTooMuchToCache[] = "device files too large for the cache";
constexpr char kCrcSuffix[] = ".crc";
// What one download may put into the cache, all files together: device
// descriptions take a few megabytes.
constexpr uint64_t kMaxCacheBytes = uint64_t(64) << 20;
// Description files are read in blocks of this size.
constexpr unsigned kDescriptionBlock = 2048;
// What one description file may hold, in bytes and in levels of nesting,
// and all of a device's description files together: far above what devices
// describe (the simulator's largest file is 3 KB and 10 levels deep, its
// whole set 25 KB; the benchmarks' sets 256 KB a file, 5 MB in all), far
// below what would hold the GUI thread for long while they load (a
// megabyte shaped to cost the most loads in some 20 ms natively,
// tools/benchmarks/services.cpp). The set counts dravens.jg first, then the
// others in list order.
constexpr uint32_t kMaxDescriptionBytes = uint32_t(1) << 20;
constexpr uint32_t kMaxDescriptionDepth = 64;
constexpr uint64_t kMaxDescriptionSetBytes = uint64_t(8) << 20;
// Said with the file's name when a description, or the descriptions up to
// it, pass them.
constexpr char kDescriptionTooLarge[] = "description too large";
constexpr char kDescriptionTooDeep[] = "description nested too deeply";
constexpr char kDescriptionsTooLarge[] = "descriptions too large in all";

struct DescriptorEntry {
    string name;
    string version;
    uint32_t size = 0;
    uint32_t crc = 0;
    bool cached = false;
    bool gz = false;
    // Why the description is left out (one of the texts above), or null.
    char const* leftOut = nullptr;
};

// A name the cache may hold: a plain file name (core/filename.h) of at most
// 128 bytes, without a leading dot (the cache's own files have one) or "..".
bool isSafeCacheName(string const& name);
// A version that can name a folder as it is: digits, letters, single dots,
// and "-" and blanks inside ("7.16-rc1", "7.16 beta2"), at most 32 bytes,
// beginning and ending with a digit or letter (Windows drops dots and
// blanks at a name's end).
bool isPlainVersion(string const& version);

// Parses a descriptor list text into entries; empty, or the error text (and
// no entries).
string parseDescriptorList(char const* text, size_t length, vector<DescriptorEntry>& entries);

// Makes (when missing) the folder a download of the dravens.jg of this
// version and crc puts its files in: the cache folder of the device (its
// name in the cache, see DescriptorList::setDevice), or for an empty device
// a folder of this process's own, for files that serve its session only.
// Empty when there is no user data folder or a folder cannot be made. The
// maker is a hook (core/hook.h) the program binds to its cache
// (app/cache.h); a device name the cache may not hold is never handed to it.
// setCacheFolderMaker answers the maker before.
typedef string (*CacheFolderMaker)(string const& version, uint32_t crc, string const& device);
CacheFolderMaker setCacheFolderMaker(CacheFolderMaker maker);
string makeDeviceCacheFolder(string const& version, uint32_t crc, string const& device);

// folder/name.crc
string sideFilePath(string const& folder, string const& name);
// The crc a side file holds; false when it is missing or does not read as one.
bool readSideFile(string const& path, uint32_t& crc);

// What loading one description file came to.
enum class DescriptionLoad {
    Loaded,
    Unreadable,  // missing or malformed ("could not open ", "parse error")
    TooLarge,    // past kMaxDescriptionBytes
    TooDeep,     // past kMaxDescriptionDepth
    OverBudget,  // past what is left of the device's kMaxDescriptionSetBytes
};
// The text said of a result that leaves a description out; null for the others.
char const* leftOutReason(DescriptionLoad result);

// Loads one description file into the service registry, member by member of
// its top-level array, within budget bytes (at most kMaxDescriptionBytes).
// The whole file is read once before any of it is taken, so a file that
// fails leaves no service behind (but one that changes between the two
// reads). Only "could not open " and "parse error" are said, on the error
// stream; size: the file's bytes once loaded.
DescriptionLoad loadDescription(string const& path, uint64_t budget, uint64_t& size);
// A file named on the command line: loaded within kMaxDescriptionBytes;
// false, with the reason and the path on the error stream, when it is not.
bool loadDescriptorFile(string const& path);

// The description files of the device that the last load left out, in the
// order it met them, and what the main window says of them: a line for each
// (at most kNoticeLines of them, then their count), empty when none was.
struct LeftOutDescription {
    string name;
    char const* why;
};
vector<LeftOutDescription> const& leftOutDescriptions();
constexpr size_t kNoticeLines = 16;
constexpr char kLeftOutTitle[] = "Descriptions Left Out";
string leftOutNotice();

class DescriptorList : public virtual IBase {
public:
    explicit DescriptorList(FileFetcher* fetcher);
    ~DescriptorList() override;
    DescriptorList(DescriptorList const&) = delete;
    DescriptorList& operator=(DescriptorList const&) = delete;

    // Invoked on every progress step and at the end.
    void setListener(EventListener* l) { listener = l; }
    // The device's name in the cache (a safe cache name, from who the
    // device is, not from anything it sent) and what its login proved. With
    // a name and a proof the files it sends are cached for it alone, for
    // the sessions whose device proves itself the same way; otherwise they
    // serve this session only.
    void setDevice(string const& name, LoginProof how)
    {
        device = name;
        proof = how;
    }
    // Whether the files of this download are kept for later sessions.
    bool keepsFiles() const { return proof != LoginProof::none && isSafeCacheName(device); }
    // Requests the list from the device; the fetch of missing files follows.
    void start();
    // Parses the list, marks what the cache holds and starts fetching the
    // rest. Bytes to fetch, or -1 when the list is corrupt.
    int64_t checkCache(char const* text, size_t length);
    // Loads dravens.jg, then every other description file in list order, and
    // points the icon sheets at the fetched ones. A description past its
    // budget is left out (leftOutDescriptions); a load that fails (a file
    // missing or malformed) empties the cache folder.
    bool load();
    // The last load failed on files of which some came from the cache:
    // fetching them all again (start) may mend it.
    bool shouldFetchAgain() const { return dropped && cacheUsed; }
    // What every start does after such a load (another device may have put
    // those files there): releases what the load registered and fetches the
    // list and its files again, once per list. False, doing nothing, when
    // there is nothing to mend or it was tried already.
    bool fetchAgain();

    bool indexMissing() const { return missingIndex; }
    bool isOver() const { return !error.empty() || index >= entries.size(); }
    uint64_t bytesDone() const;
    uint64_t bytesToFetch() const { return toFetch; }
    string const& errorText() const { return error; }
    string const& cacheFolder() const { return folder; }
    // The list as fetched, for a process that takes the session over.
    vector<unsigned char> listText() const;
    vector<DescriptorEntry> const& list() const { return entries; }

private:
    void onListFetched(IEvent* event);
    void onFileFetched(IEvent* event);
    void fetchNext();
    void fail(string const& why);
    void notify();
    bool loadFiles();
    bool loadEntry(DescriptorEntry const& entry, uint64_t& budget);

    vector<DescriptorEntry> entries;
    string device;
    LoginProof proof = LoginProof::none;
    string folder;
    Reference<FileFetcher> fetcher;
    Reference<EventListener> listener;
    Reference<EventListener> listFetched;
    Reference<EventListener> fileFetched;
    size_t index = 0;
    Reference<MemorySink> listData;
    Reference<FileSink> currentSink;
    bool missingIndex = false;
    uint64_t received = 0;
    uint64_t toFetch = 0;
    // Bytes the files fetched so far put on disk.
    uint64_t written = 0;
    // The current file's sink stops at kMaxDescriptionBytes: reaching it
    // leaves the description out.
    bool descriptionBound = false;
    // Descriptions taken from the cache, not fetched.
    bool cacheUsed = false;
    // A failed load emptied the folder.
    bool dropped = false;
    bool fetchedAgain = false;
    string error;
};
