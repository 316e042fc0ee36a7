// Drives a session against a device (the simulator) over a real TCP or
// MAC-address link and prints what happens, one event a line, for
// test_session_device.py and test_session_maclink.py:
//   LINK up | LINK down reason=<text> | LOGIN success=<0|1> noanswer=<0|1>
//   REFUSED unsalted | STATE <n> | PROOF <LoginProof> (with STATE 3) |
//   LEGACY installed | REPLY tag=<n> | REPLY error=<errno> text=<errstr> | END
// After a fallback to the legacy channel the plain login (command 4, tagged
// like the echoes) goes first.
// Usage: helper_session <port> [key=value ...]
//   link=tcp|mac              mac: <port> is the simulator's UDP port; the
//                             link's packets go to 127.0.0.1, never broadcast
//   device=MAC                the device's MAC for link=mac
//   user=, password=          login account
//   mode=secure|legacy        legacy: install the legacy channel when the link is up
//   saltedonly=1              the secure login refuses the unsalted variant
//   legacymode=0|1            on a silent secure login, fall back to the legacy channel
//   early=N                   echo requests sent before the link is up
//   after=N                   echo requests sent once the login has started
//   challenge=, idle=, noanswer=   session intervals in ms
//   run=ms                    give up after this long (default 8000)
//   replies=N                 end after N replies
// Other forms: helper_session modulus | helper_session rc4 <keyhex> <hex>...
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/chainedrc4.h"
#include "api/connection/connection.h"
#include "api/connection/legacy.h"
#include "api/connection/handler.h"
#include "api/connection/win/maclink.h"
#include "api/connection/session.h"
#include "core/loginresult.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "tests/support/win/device_session.h"
#include "tests/support/oracle.h"

namespace {

const unsigned kTagField = 0x08000001;  // u32 field 1, namespace 0
const unsigned kEchoHop = 99;           // the simulator's echo service

struct Options {
    unsigned port = 0;
    bool mac = false;
    string device = "02:00:00:00:00:01";
    string user = "admin";
    string password = "";
    bool legacy = false;
    bool legacyMode = false;
    bool saltedOnly = false;
    unsigned early = 0;
    unsigned after = 0;
    unsigned run = 8000;
    unsigned replies = 0;
};

Options options;
Reference<Handler> handler;
Reference<EventListener> replyListener;
unsigned nextTag = 0;
unsigned repliesSeen = 0;
bool done = false;
SessionProxy* secure = nullptr;  // the router's proxy until the legacy channel replaces it
bool legacyInstalled = false;

void event(const char* text)
{
    // Both streams carry the program's lines; keep them in order.
    logStream.flush();
    printf("%s\n", text);
    fflush(stdout);
}

void sendEcho(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        zq::message m;
        m.setU32(kTagField, nextTag++);
        handler->request(kEchoHop, m, replyListener, 0);
    }
}

void onReply(IEvent* e)
{
    zq::message m = static_cast<MessageEvent*>(e)->getMessage();
    char line[160];
    if (m.has(zq::SYS_ERRNO) && !m.has(zq::u32_id(kTagField)))
        snprintf(line, sizeof line, "REPLY error=%u text=%.100s", m.get(zq::SYS_ERRNO),
            m.get(zq::SYS_ERRSTR, string()).c_str());
    else
        snprintf(line, sizeof line, "REPLY tag=%u", m.getU32(kTagField, 0xFFFFFFFF));
    event(line);
    if (options.replies && ++repliesSeen >= options.replies)
        done = true;
}

void onLogin(IEvent* e)
{
    LoginResult* r = static_cast<LoginResult*>(e);
    char line[64];
    snprintf(
        line, sizeof line, "LOGIN success=%d noanswer=%d", r->isSuccess() ? 1 : 0, r->noAnswer() ? 1 : 0);
    event(line);
    if (r->unsaltedRefused()) {
        event("REFUSED unsalted");
        done = true;
        return;
    }
    if (legacyFallback(r, options.legacyMode)) {
        legacyInstalled = true;
        event("LEGACY installed");
        zq::message plainLogin;
        plainLogin.setU32(kTagField, nextTag++);
        handler->requestCmd(4, kEchoHop, plainLogin, replyListener, 0);
        sendEcho(options.after);
    }
}

void onLink(IEvent* e)
{
    LinkEvent* l = static_cast<LinkEvent*>(e);
    if (l->getState() == kLinkUp) {
        event("LINK up");
        if (options.legacy) {
            createSecureChannel();
            legacyInstalled = true;
            event("LEGACY installed");
            sendEcho(options.after);
            return;
        }
        Reference<EventListener> login = new FunctionListener(onLogin);
        if (options.saltedOnly)
            getLooper()->getProxy()->loginSalted(options.user, options.password, login);
        else
            getLooper()->getProxy()->login(options.user, options.password, login);
        sendEcho(options.after);
        return;
    }
    string line = string("LINK down reason=") + l->getReason();
    event(line.c_str());
    done = true;
}

std::string hexOf(std::string const& bytes)
{
    return ::hexOf(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
}

// rc4 <keyhex> <message hex>...: one line per message, ciphertext then the
// check bytes, from a state keyed as the channel keys it.
int rc4Oracle(int argc, char** argv)
{
    std::string key, data;
    if (!unhex(argv[2], key))
        return 2;
    ChainedRc4 state;
    state.setKey(reinterpret_cast<unsigned char const*>(key.data()), (unsigned)key.size(), kLegacyDropCount);
    for (int a = 3; a < argc; ++a) {
        if (!unhex(argv[a], data))
            return 2;
        unsigned char check[ChainedRc4::kCheckLength];
        state.encrypt(reinterpret_cast<unsigned char*>(data.data()), (unsigned)data.size(), check);
        printf("%s %s\n", hexOf(data).c_str(), ::hexOf(check, sizeof check).c_str());
    }
    return 0;
}

unsigned number(const char* text) { return (unsigned)strtoul(text, nullptr, 10); }

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "link")
        options.mac = strcmp(value, "mac") == 0;
    else if (key == "device")
        options.device = value;
    else if (key == "user")
        options.user = value;
    else if (key == "mode")
        options.legacy = strcmp(value, "legacy") == 0;
    else if (key == "legacymode")
        options.legacyMode = number(value) != 0;
    else if (key == "saltedonly")
        options.saltedOnly = number(value) != 0;
    else if (key == "early")
        options.early = number(value);
    else if (key == "after")
        options.after = number(value);
    else if (key == "challenge")
        sessionTimings().challengeTimeout = number(value);
    else if (key == "idle")
        sessionTimings().idleTimeout = number(value);
    else if (key == "noanswer")
        sessionTimings().noAnswerTimeout = number(value);
    else if (key == "run")
        options.run = number(value);
    else if (key == "replies")
        options.replies = number(value);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    options.port = port;
    options.password = password;

    if (options.mac) {
        // Everything stays on loopback: the "broadcasts" go to the simulator.
        MacLinkSettings& s = macLinkSettings();
        s.port = options.port;
        s.limitedBroadcast = inet_addr("127.0.0.1");
        s.bindAddress = inet_addr("127.0.0.1");
        MacAddress local;
        local.parse("02:00:00:00:AA:01");
        s.interfaces.push_back(MacInterface {local, inet_addr("127.0.0.1")});
    }

    replyListener = new FunctionListener(onReply);
    Connection* link = createConnection(options.mac);
    Reference<EventListener> observer = new FunctionListener(onLink);
    link->addObserver(observer);
    if (!options.legacy) {
        secure = new SessionProxy(getLooper(), link);
        getLooper()->setProxy(secure);
    }
    handler = createHandler(nullptr, kAnyHandlerId);
    // Sent before anything is up: they wait in the session layer's queue.
    sendEcho(options.early);
    if (options.mac)
        link->connect(options.device, 0);
    else
        link->connect("127.0.0.1", options.port);

    unsigned lastState = 0xFFFFFFFF;
    DWORD end = GetTickCount() + options.run;
    while (!done && (int)(end - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The secure session reports only failures; its state tells success.
        if (secure && !legacyInstalled && secure->getState() != lastState) {
            lastState = secure->getState();
            char line[32];
            snprintf(line, sizeof line, "STATE %u", lastState);
            event(line);
            if (lastState == sessionOpen) {
                snprintf(line, sizeof line, "PROOF %u", unsigned(secure->loginProof()));
                event(line);
            }
        }
    }
    event("END");
    handler = nullptr;
    replyListener = nullptr;
    releaseConnection();
    releaseLooper();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The oracles of the legacy session's arithmetic need no device.
    if (argc >= 2 && strcmp(argv[1], "modulus") == 0) {
        unsigned char m[kLegacyValueLength];
        legacyModulus(m);
        printf("%s\n", hexOf(m, sizeof m).c_str());
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "rc4") == 0)
        return rc4Oracle(argc, argv);
    return runDeviceHelper(argc, argv, takeOption, runOn);
}
