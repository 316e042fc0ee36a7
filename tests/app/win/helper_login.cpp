// Drives the connect window's login sequence over a real TCP link with a
// form that prints what the window would show, one event a line, for
// test_login_device.py:
//   STATUS <text> | ERROR <text> | HANDOFF <address> |
//   SESSION ok=<0|1> login=<l> password=<0|1> minimum=<string 22> legacy=<0|1> link=<0|1>
//           ms=<from Connect to the session's return, main window included>
// Usage: helper_login <address> <application data folder> <login> <password> [key=value ...]
//   legacy=1      Tools > Legacy Mode checked
//   run=ms        give up after this long (default 20000)
//   until=error   end at the first status error (default: at the session start)
//   main=1        the session makes the program's main window (else none)
//   newwindow=1   Open In New Window checked: the session goes to a child
//                 (helper_login -), which prints CHILD ok=<0|1> link=<0|1>
//   ombra=<MAC>   log in to the address as an Ombra agent (Connect To Ombra),
//                 then connect to the device with that MAC through it
// and, with ombra=, AGENT ready | NEIGHBOURS <discovery id>
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/session.h"
#include "app/cache.h"
#include "app/connect/login.h"
#include "app/connect/win/loginsystem.h"
#include "app/connect/loginseams.h"
#include "app/win/datafolder.h"
#include "app/main/win/mainwindow.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/params.h"
#include "app/sessionstart/start.h"
#include "app/startup.h"
#include "core/stream.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "tests/support/win/pump.h"
#include "tests/support/quiet_login_form.h"

namespace {

string appData;
bool done = false;
bool untilError = false;

bool lookup(string& folder)
{
    folder = appData;
    return true;
}

void event(string const& text)
{
    logStream.flush();
    printf("%s\n", text.c_str());
    fflush(stdout);
}

struct ConsoleForm : QuietLoginForm {
    string address, login, password;
    bool legacy = false;
    bool agentReady = false;
    bool neighboursOpen = false;
    bool newWindow = false;

    void formToParameters(zq::message& p) override
    {
        p.set(sessionparam::kLogin, login);
        p.set(sessionparam::kPassword, password);
        p.set(sessionparam::kConnectTo, address);
        p.set(sessionparam::kSecure, true);
        p.set(sessionparam::kAutoReconnect, true);
        p.set(sessionparam::kNewWindow, newWindow);
    }
    string addressText() override { return address; }
    void showStatus(string const& t) override
    {
        if (!t.empty())
            event("STATUS " + t);
    }
    void showStatusError(string const& t) override
    {
        event("ERROR " + t);
        if (untilError)
            done = true;
    }
    void showOmbraNeighbours(bool show) override
    {
        if (show && !agentReady) {
            agentReady = true;
            event("AGENT ready");
        }
    }
    void openOmbraNeighbours(uint32_t id) override
    {
        char line[64];
        snprintf(line, sizeof line, "NEIGHBOURS %u", unsigned(id));
        event(line);
        neighboursOpen = true;
    }
    bool legacyMode() override { return legacy; }
};

LARGE_INTEGER connectPressed, frequency;

bool recordSession(zq::message const& params, IWindow* window, DescriptorList* list, Connection* link)
{
    bool ok = startSession(params, window, list, link);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    double ms = double(now.QuadPart - connectPressed.QuadPart) * 1000.0 / double(frequency.QuadPart);
    char line[512];
    snprintf(line, sizeof line, "SESSION ok=%d login=%s password=%d minimum=%s legacy=%d link=%d ms=%.1f",
        ok ? 1 : 0, params.get(sessionparam::kLogin).c_str(), params.has(sessionparam::kPassword) ? 1 : 0,
        params.get(zq::string_id(22)).c_str(), params.get(sessionparam::kLegacy, false) ? 1 : 0,
        link && link->isConnected() ? 1 : 0, ms);
    event(line);
    done = true;
    return ok;
}

bool recordHandOff(zq::message const& params)
{
    event("HANDOFF " + params.get(sessionparam::kConnectTo));
    bool handed = handOffToNewInstance(params);
    done = true;
    return handed;
}

// The process a hand-off starts: the session from standard input.
int child()
{
    char folder[1024];
    DWORD n = GetEnvironmentVariableA("KORVEL_HELPER_APPDATA", folder, sizeof folder);
    if (n > 0 && n < sizeof folder) {
        appData = folder;
        programServices().appDataLookup = lookup;
        applyProgramServices();
    }
    // As the program reads it: "recvd:" and the dump without secrets.
    CommandLineSeams seams = {nullptr, readHandOff};
    vector<string> arguments;
    arguments.push_back(string("-"));
    zq::message params = parseCommandLine(arguments, seams).params;
    bool ok = startSession(params, nullptr, nullptr, nullptr);
    Connection* link = getConnection();
    char line[128];
    snprintf(line, sizeof line, "CHILD ok=%d link=%d legacy=%d", ok ? 1 : 0,
        link && link->isConnected() ? 1 : 0, params.get(sessionparam::kLegacy, false) ? 1 : 0);
    event(line);
    logStream.flush();
    fflush(stdout);
    ExitProcess(0);
}

// A session start that makes no main window.
void noMainWindow(zq::message const&) {}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    // The session start makes a main window only with main=1.
    ProgramServices& services = programServices();
    services.mainWindowMaker = noMainWindow;
    if (argc == 2 && strcmp(argv[1], "-") == 0)
        return child();
    if (argc < 5)
        return 2;
    appData = argv[2];
    unsigned run = 20000;
    string ombraTarget;
    ConsoleForm form;
    form.address = argv[1];
    form.login = argv[3];
    form.password = argv[4];
    for (int a = 5; a < argc; ++a) {
        if (strcmp(argv[a], "legacy=1") == 0)
            form.legacy = true;
        else if (strcmp(argv[a], "main=1") == 0)
            services.mainWindowMaker = createMainWindow;
        else if (strcmp(argv[a], "newwindow=1") == 0)
            form.newWindow = true;
        else if (strcmp(argv[a], "until=error") == 0)
            untilError = true;
        else if (strncmp(argv[a], "ombra=", 6) == 0)
            ombraTarget = argv[a] + 6;
        else if (strncmp(argv[a], "run=", 4) == 0)
            run = unsigned(strtoul(argv[a] + 4, nullptr, 10));
        else
            return 2;
    }
    services.appDataLookup = lookup;
    services.sessionStarter = recordSession;
    services.sessionHandOff = recordHandOff;
    applyProgramServices();
    SetEnvironmentVariableA("KORVEL_HELPER_APPDATA", appData.c_str());
    sessionTimings().challengeTimeout = 1500;

    LoginSequence sequence(form);
    sequence.applyParameters(zq::message());
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&connectPressed);
    if (ombraTarget.empty())
        sequence.onConnect();
    else
        sequence.onConnectOmbra();
    bool targetAsked = false;
    pumpUntil(
        [&] {
            // As a person would: the target is picked from the agent's
            // neighbours once they show.
            if (form.neighboursOpen && !targetAsked) {
                targetAsked = true;
                form.address = ombraTarget;
                sequence.onConnect();
            }
            return done;
        },
        run);
    // The program's loop runs on after the session starts: proofs that wait
    // for the record's lock go in meanwhile.
    pumpUntil([] { return !secureHostsWaiting(); }, run);
    event("END");
    logStream.flush();
    fflush(stdout);
    // The session's objects hold the link and timers: leave without
    // tearing them down one by one.
    ExitProcess(0);
}
