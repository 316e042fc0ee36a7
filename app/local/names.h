// The two name services behind the connect window's Session and Group combo
// boxes, owned and driven by the address-list store.
//
// SessionList ([0, 5]): one object per session file of the sessions folder,
// then "<none>" and "<own>". GroupRegistry ([0, 2]): one object per group
// name in use by managed addresses, counted by use.
#pragma once

#include "app/local/addresslistfile.h"
#include "app/local/localservice.h"

class SessionList : public LocalService {
public:
    SessionList();
    // Lists the sessions of folder in place of the previous ones.
    void setFolder(string const& folder);
};

// Session name of a file name: without ".kvw", "%" standing for ":"; false
// for names that are no session file (settings.cfg.kvw included).
bool sessionNameOf(string const& fileName, string& name);

class GroupRegistry : public LocalService {
public:
    static constexpr unsigned kNoGroup = 0xFFFFFFFF;

    GroupRegistry();
    // Moves one use from oldName to newName; answers newName's id. Equal names
    // change nothing and answer the registered id (kNoGroup when none).
    unsigned acquire(string const& oldName, string const& newName);
    // One use less; the group goes away with its last use.
    void release(string const& name);
    // Uses of name, 0 when not registered.
    unsigned uses(string const& name) const;

private:
    struct Entry {
        unsigned id;
        unsigned uses;
    };
    map<string, Entry, NameLess> names;
};
