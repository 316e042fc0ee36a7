#pragma once
// What the helper programs of the device tests share: their
// "PORT key=value ..." arguments, replies one line at a time on standard
// output, and a secure session to the simulator that logs in as admin.
// Header only: a file of tests/support is linked into every test program,
// and the session layer it needs would come along (and mark its key fields
// secret in programs that test the message dump).
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "core/stream.h"
#include "core/string.h"
#include "tests/support/program_start.h"
#include "tests/support/win/pump.h"

// What takes a helper's own arguments: a key=value, or a word without "="
// with an empty key; false refuses it.
typedef std::function<bool(std::string const& key, char const* value)> ArgumentTaker;

// Calls take(key, value) for each "key=value" from argv[first] on, and
// take("", word) for each word without "="; false when take refuses one.
inline bool readKeyValues(int argc, char** argv, int first, ArgumentTaker const& take)
{
    for (int i = first; i < argc; ++i) {
        char const* eq = strchr(argv[i], '=');
        bool taken =
            eq ? take(std::string(argv[i], size_t(eq - argv[i])), eq + 1) : take(std::string(), argv[i]);
        if (!taken)
            return false;
    }
    return true;
}

inline unsigned decimal(char const* text) { return unsigned(strtoul(text, nullptr, 10)); }

// "PORT password=TEXT key=value ... word ...": the port, the password, and
// each other argument through take (when given); false when the port is
// missing or an argument is not taken.
inline bool readArguments(
    int argc, char** argv, unsigned& port, string& password, ArgumentTaker const& take = {})
{
    if (argc < 2)
        return false;
    port = decimal(argv[1]);
    return readKeyValues(argc, argv, 2, [&](std::string const& key, char const* value) {
        if (key != "password")
            return take && take(key, value);
        password = value;
        return true;
    });
}

// The options of a helper that plays one scenario: scenario=NAME, and
// run=MS, how long it may take.
inline ArgumentTaker scenarioOptions(string& scenario, unsigned& runFor)
{
    return [&scenario, &runFor](std::string const& key, char const* value) {
        if (key == "scenario")
            scenario = value;
        else if (key == "run")
            runFor = decimal(value);
        else
            return false;
        return true;
    };
}

// The whole of a device test's helper program: the program's start-up, then
// its arguments as readArguments reads them, then run(port, password).
// Answers run's status, or 2 when an argument is wrong.
inline int runDeviceHelper(int argc, char** argv, ArgumentTaker const& take,
    std::function<int(unsigned port, string const& password)> const& run)
{
    startTestProgram();
    unsigned port = 0;
    string password;
    if (!readArguments(argc, argv, port, password, take) || port == 0)
        return 2;
    return run(port, password);
}

// One reply line, after whatever the log has buffered.
inline void replyLine(std::string const& text)
{
    logStream.flush();
    printf("%s\n", text.c_str());
    fflush(stdout);
}

// A link to 127.0.0.1:port and its secure session, installed as the
// looper's proxy; each time the link comes up it logs in as admin with the
// password (or calls login, for a helper that logs in its own way), and
// when it drops "LINK down" is printed, lost() holds and onLost is called.
// Made first in main: its end releases the link and the looper, after what
// was made later has gone.
class DeviceSession {
public:
    DeviceSession(unsigned port, string const& password, std::function<void()> const& onLost = {},
        std::function<void()> const& login = {})
        : state(new State)
    {
        state->addRef();
        state->password = password;
        state->onLost = onLost;
        state->login = login;
        state->link = createConnection(false);
        state->link->addObserver(state);
        state->proxy = new SessionProxy(getLooper(), state->link);
        getLooper()->setProxy(state->proxy);
        state->link->connect("127.0.0.1", port);
    }

    ~DeviceSession()
    {
        state->link->removeObserver(state);
        releaseConnection();
        releaseLooper();
        state->release();
    }

    DeviceSession(DeviceSession const&) = delete;
    DeviceSession& operator=(DeviceSession const&) = delete;

    // Runs the message loop until done() holds; false on time-out or once
    // the link is lost.
    bool pumpUntil(std::function<bool()> const& done, unsigned milliseconds)
    {
        bool ok = ::pumpUntil([&] { return state->lost || done(); }, milliseconds);
        return ok && !state->lost;
    }

    // Until logged in (the secure session's state 3).
    bool waitLoggedIn(unsigned milliseconds = 20000)
    {
        return pumpUntil([this] { return loggedIn(); }, milliseconds);
    }

    bool loggedIn() const { return state->proxy->getState() == 3; }
    bool lost() const { return state->lost; }
    Connection* link() const { return state->link; }
    SessionProxy* proxy() const { return state->proxy; }

private:
    // Logs in whenever the link comes up; notes when it drops.
    struct State : EventListener {
        void invoke(IEvent* e) override
        {
            if (static_cast<LinkEvent*>(e)->getState() != kLinkUp) {
                replyLine("LINK down");
                lost = true;
                if (onLost)
                    onLost();
                return;
            }
            if (login) {
                login();
                return;
            }
            Reference<EventListener> ignore = new FunctionListener([](IEvent*) {});
            proxy->login("admin", password, ignore);
        }

        Connection* link = nullptr;
        SessionProxy* proxy = nullptr;
        string password;
        bool lost = false;
        std::function<void()> onLost;
        std::function<void()> login;
    };
    State* state;
};
