/*
 * Splits a helper program's arguments, prints its replies, and runs one session that logs in over
 * a real link. State listens to the link: a link-up event starts a login, any other link event
 * marks the session lost, and nothing clears that mark. The waiting methods watch it, so they end
 * early instead of running to their time-out.
 */
#include "tests/support/device_session.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "core/stream.h"
#include "tests/support/pump.h"

bool readKeyValues(int argc, char** argv, int first,
    std::function<bool(std::string const& key, char const* value)> const& take)
{
    for (int i = first; i < argc; ++i) {
        // Splits at the first "=", so "a=b=c" gives the key "a" and the value "b=c".
        char const* eq = strchr(argv[i], '=');
        if (!eq || !take(std::string(argv[i], size_t(eq - argv[i])), eq + 1))
            return false;
    }
    return true;
}

unsigned decimal(char const* text) { return unsigned(strtoul(text, nullptr, 10)); }

void replyLine(std::string const& text)
{
    logStream.flush();
    printf("%s\n", text.c_str());
    // Output to a pipe is buffered in blocks; without the flush a reader could wait for a line
    // already printed.
    fflush(stdout);
}

// Logs in whenever the link comes up; notes when it drops.
struct DeviceSession::State : EventListener {
    void invoke(IEvent* e) override
    {
        if (static_cast<LinkEvent*>(e)->getState() != linkUp) {
            replyLine("LINK down");
            lost = true;
            if (onLost)
                onLost();
            return;
        }
        // The login's own answer is ignored; loggedIn() reads the proxy's state instead.
        Reference<EventListener> ignore = new FunctionListener([](IEvent*) {});
        proxy->login("admin", password, ignore);
    }

    Connection* link = nullptr;
    SessionProxy* proxy = nullptr;
    string password;
    bool lost = false;
    std::function<void()> onLost;
};

DeviceSession::DeviceSession(unsigned port, string const& password, std::function<void()> const& onLost)
    : state(new State)
{
    // This reference is the session's own, matched by release() in the destructor.
    state->addRef();
    state->password = password;
    state->onLost = onLost;
    state->link = createConnection(false);
    state->link->addObserver(state);
    state->proxy = new SessionProxy(getLooper(), state->link);
    getLooper()->setProxy(state->proxy);
    // Connects last: the first link-up event needs the observer, the password and the proxy in
    // place.
    state->link->connect("127.0.0.1", port);
}

DeviceSession::~DeviceSession()
{
    state->link->removeObserver(state);
    releaseConnection();
    releaseLooper();
    state->release();
}

bool DeviceSession::pumpUntil(std::function<bool()> const& done, unsigned milliseconds)
{
    bool ok = ::pumpUntil([&] { return state->lost || done(); }, milliseconds);
    return ok && !state->lost;
}

bool DeviceSession::waitLoggedIn(unsigned milliseconds)
{
    return pumpUntil([this] { return loggedIn(); }, milliseconds);
}

bool DeviceSession::loggedIn() const { return state->proxy->getState() == 3; }
bool DeviceSession::lost() const { return state->lost; }
Connection* DeviceSession::link() const { return state->link; }
SessionProxy* DeviceSession::proxy() const { return state->proxy; }
#endif
