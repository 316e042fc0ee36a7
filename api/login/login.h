// Who is logged in and what the device said about itself.
//
// The login object drives the secure login of the session layer, reads the
// device's board information and quick-setup capabilities, publishes them
// below for the description model's predicates and the windows, and reports
// the outcome once to the caller's listener.
#pragma once

#include <stdint.h>

#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"

// Facts of the device logged in to, from its board information (empty until
// a login read them). Read on the GUI thread while windows are built.
extern string boardName;
extern string boardArch;
extern string boardFamily;
extern string daughter;  // daughter board; empty for none
extern bool hasPwd;      // the account has a password
extern uint32_t rdCaps;  // quick-setup capability bits

class ILogin : public virtual IBase {
public:
    // The listener gets one LoginResult: from the session layer when the
    // secure login fails, else success once the capabilities are in.
    virtual void login(string const& user, string const& password, EventListener* listener) = 0;
    // params carries the device's login reply of a session already open:
    // a later login of the same user reads it instead of asking again.
    virtual void setCredentials(string const& user, string const& password, zq::message const& params) = 0;
    // The next login asks the device again.
    virtual void reset() = 0;
    virtual string getUser() = 0;
    virtual string getPassword() = 0;
    // The user's permission bits (0x4000: may show passwords).
    virtual unsigned getPermissions() = 0;
    virtual bool hasDefaultConfiguration() = 0;
    virtual string getText2() = 0;
    virtual void setPassword(string const& text) = 0;
};

// The process-wide login object, made on first use.
ILogin* getLogin();
// Drops it; the next getLogin makes a new one.
void releaseLogin();

// Board family by platform code and board name, for devices that do not
// send their family: the device simulator uses the same table.
struct BoardFamily {
    char const* platform;  // field 18 of the board information
    char const* family;
};
extern BoardFamily const kBoardFamilies[];
extern unsigned const kBoardFamilyCount;
// The daughter-board code shown under another name.
extern char const kDaughterCode[];
extern char const kDaughterName[];
