#pragma once
// What the helper programs of the device tests share: their
// "PORT key=value ..." arguments, replies one line at a time on standard
// output, and a secure session to the simulator that logs in as admin.
#ifdef _WIN32
#include <functional>
#include <string>

#include "core/string.h"

class Connection;
class SessionProxy;

// Calls take(key, value) for each "key=value" from argv[first] on; false
// when one has no "=" or take refuses it.
bool readKeyValues(int argc, char** argv, int first,
    std::function<bool(std::string const& key, char const* value)> const& take);

unsigned decimal(char const* text);

// One reply line, after whatever the log has buffered.
void replyLine(std::string const& text);

// A link to 127.0.0.1:port and its secure session, installed as the
// looper's proxy; each time the link comes up it logs in as admin with the
// password, and when it drops "LINK down" is printed, lost() holds and
// onLost is called.
// Made first in main: its end releases the link and the looper, after what
// was made later has gone.
class DeviceSession {
public:
    DeviceSession(unsigned port, string const& password, std::function<void()> const& onLost = {});
    ~DeviceSession();
    DeviceSession(DeviceSession const&) = delete;
    DeviceSession& operator=(DeviceSession const&) = delete;

    // Runs the message loop until done() holds; false on time-out or once
    // the link is lost.
    bool pumpUntil(std::function<bool()> const& done, unsigned milliseconds);
    // Until logged in (the secure session's state 3).
    bool waitLoggedIn(unsigned milliseconds = 20000);
    bool loggedIn() const;
    bool lost() const;

    Connection* link() const;
    SessionProxy* proxy() const;

private:
    struct State;
    State* state;
};
#endif
