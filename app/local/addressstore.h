// AddressStore: the managed addresses of the connect window as the local
// service [0, 1], kept in the address-list file, optionally enciphered under a
// master password. It owns the group and session name services.
//
// Commands (SYS_CMD) besides the standard object commands:
//   1 import (string 1 path)             2 export (string 1 path, bool 7 with passwords)
//   3 open (string 1 path, string 3 pw)  -> bool 2 locked
//   4 password (string 3)                5 save as (string 1 path, string 3 password)
//   6 sessions folder (string 1 path)    7 Ombra agent (string 11, empty for none)
// A file beyond the bounds of a list (addresslistfile.h) is not read: the
// replies to 1, 3 and 4 then carry why ("holds more than 1048576 addresses")
// as the one error text (kErrorTexts), and the file is never written over.
// While the list in use is so refused, adds, removes and imports are
// answered ERROR_FAILED with the file's name and why as the error string.
#pragma once

#include "app/local/addresslistfile.h"
#include "app/local/localservice.h"
#include "app/local/names.h"

class AddressStore : public LocalService {
public:
    AddressStore();
    ~AddressStore() override;

    void getAll(zq::message const& request, zq::message& reply) override;
    void handleAddObject(zq::message const& request, zq::message& reply) override;
    void handleRemoveObject(zq::message const& request, zq::message& reply) override;
    bool exclude(zq::message const& object) override;
    void handleOther(zq::message& reply, zq::message const& request, unsigned command) override;
    void stop() override;

    // Adds the record, or replaces the one with the same Address and User.
    unsigned addRecord(zq::message record, bool importing);
    // Opens the list at path with the password, dropping the records held.
    void loadConfig(string const& path, string const& password);
    // Writes the records to path (through a temporary file moved into place).
    bool saveAddressList(string const& path, string const& password);
    bool exportList(string const& path, bool withPasswords);
    // A change: saves kSaveDelay ms later.
    void markDirty();
    // Saves when dirty and not locked; with check, only when the file on
    // disk opens with the held password.
    void save(bool check);

    bool isLocked() const { return locked; }
    // The list in use was beyond the bounds of a list file: nothing of it
    // was read, and nothing is written over it.
    bool isRefused() const { return refused; }
    bool isDirty() const { return dirty; }
    bool hasPasswordMismatch() const { return mismatch; }
    string const& getErrorText() const { return errorText; }
    GroupRegistry* getGroups() const { return groups; }
    SessionList* getSessions() const { return sessions; }

private:
    // False when the file could not be read, is locked, holds no list, or
    // is refused.
    bool readFile(string const& path, bool importing, string const& password);
    // Keeps why the file at path is not read (for the reply) and logs it;
    // false.
    bool refuse(string const& path, bool importing, string const& why);
    // While the list in use is refused, an edit (add, remove, import) is
    // answered ERROR_FAILED with why and changes nothing; false otherwise.
    bool refuseEdit(zq::message& reply) const;
    // Why the last file read was not, as the reply's error text.
    void tellRefusal(zq::message& reply) const;
    void setPassword(zq::message const& request, zq::message& reply);
    bool fileOpensWith(string const& password);
    vector<zq::message> records() const;
    void onSaveTimer(IEvent*);
    void forget(unsigned id);

    Reference<GroupRegistry> groups;
    Reference<SessionList> sessions;
    Reference<EventListener> saveListener;
    bool saveArmed;
    string listPath;
    string password;
    string agent;
    // Where the connect window keeps the sessions (command 6): an imported
    // list's sessions must lie there.
    string sessionsFolder;
    string errorText;
    string refusal;      // why the last file read was refused; empty when it was not
    string listRefusal;  // why the list in use was refused, while refused
    bool dirty;
    bool locked;
    bool refused;
    bool mismatch;
    // Address and User (joined by a zero byte) to the record's id.
    map<string, unsigned, NameLess> byLogin;
};

constexpr unsigned kSaveDelay = 100;
// The error-text field of the store's GETALL replies.
constexpr zq::string_array_id kErrorTexts(0xFE001C);

// The process-wide store that the start-up makes; released with the connect window.
AddressStore* createAddressStore();
AddressStore* getAddressStore();
void releaseAddressStore();

// Writes data to a temporary file and moves it over path; false (path as it
// was) on any failure.
bool replaceFile(string const& path, zq::bytes const& data);
// The whole file, up to limit bytes; false when it cannot be read. size,
// when given, gets the file's whole size.
bool readWholeFile(string const& path, zq::bytes& data, size_t limit, uint64_t* size = nullptr);
