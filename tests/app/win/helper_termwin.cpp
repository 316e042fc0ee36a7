// A terminal window against a device (the simulator): helper_termwin PORT
// password=TEXT [kind=N] [address=A.B.C.D] [type=TEXT] [stream=MB] [run=MS]
// logs in, opens a terminal window through the "terminal" entry path in an
// MDI host, waits for the shell's prompt, types TEXT and Enter as keyboard
// messages, waits for the shell to print the line back, and with stream=MB
// asks the shell for MB megabytes and times them into the painted window
// while it measures how long posted input waits in the message queue.
// It prints, one a line:
//   OPENED title | PROMPT row | ECHO row | ROW i text |
//   STREAM bytes=N ms=T mbps=R cpu_ms=C input_max_ms=M input_avg_ms=A samples=K |
//   FAILED what | END
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/login/login.h"
#include "app/main/win/seams.h"
#include "app/devicetools/terminal.h"
#include "app/devicetools/win/terminalview.h"
#include "core/address.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/window/loop.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

struct Options {
    unsigned port = 0;
    string password;
    unsigned kind = 0;
    string address;
    string type;
    unsigned stream = 0;
    unsigned run = 60000;
} options;

bool done = false;
constexpr unsigned kProbe = WM_APP + 7;
constexpr unsigned kProbeEvery = 20;  // ms between input probes during a stream

LARGE_INTEGER frequency;
// CPU time of this process (user and kernel) in ms.
double cpuMs()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME const& f) {
        return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

double nowMs()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Input probes, posted by a thread of their own as a user's keys would
// arrive: when each was posted, and the longest and total wait in the queue.
constexpr unsigned kMaxProbes = 100000;
double probeSent[kMaxProbes];
volatile LONG probing = 0;
HWND probeWindow = nullptr;
double probeMax = 0, probeTotal = 0;
unsigned probeCount = 0;

DWORD WINAPI probeThread(LPVOID)
{
    for (unsigned i = 0; i < kMaxProbes && probing; ++i) {
        probeSent[i] = nowMs();
        PostMessageA(probeWindow, kProbe, WPARAM(i), 0);
        Sleep(kProbeEvery);
    }
    return 0;
}

void onProbe(IEvent* e)
{
    WPARAM index = static_cast<MsgEvent*>(e)->getMsg();
    if (index >= kMaxProbes)
        return;
    double wait = nowMs() - probeSent[index];
    probeMax = wait > probeMax ? wait : probeMax;
    probeTotal += wait;
    ++probeCount;
}

void line(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

void pump()
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    pumpPending();
}

TerminalView* findView(IWindow* w)
{
    if (!w)
        return nullptr;
    if (void* found = w->cast(kTerminalViewIid))
        return static_cast<TerminalView*>(found);
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        if (TerminalView* v = findView(c))
            return v;
    return nullptr;
}

string rowText(TerminalScreen& s, int row)
{
    string out;
    for (TerminalCell const& c : s.line(s.historyCount() + uint32_t(row)))
        out += c.ch >= 32 && c.ch < 127 ? char(c.ch) : '?';
    return out;
}

// The shell's prompt ends the cursor's row.
bool atPrompt(TerminalScreen& s)
{
    string row = rowText(s, s.cursorRow());
    unsigned n = row.size();
    return n >= 2 && row[n - 1] == ' ' && (row[n - 2] == '$' || row[n - 2] == '>');
}

bool rowEquals(TerminalScreen& s, string const& text)
{
    for (int r = 0; r < s.rows(); ++r)
        if (rowText(s, r) == text)
            return true;
    return false;
}

void typeText(TerminalView* view, string const& text)
{
    view->requestFocus();
    for (unsigned i = 0; i < text.size(); ++i)
        PostMessageA(view->getHandle(), WM_CHAR, WPARAM(static_cast<unsigned char>(text[i])), 0);
    PostMessageA(view->getHandle(), WM_CHAR, WPARAM('\r'), 0);
}

bool waitFor(bool (*ready)(TerminalView*), TerminalView* view, DWORD end)
{
    while (!done && (int)(end - GetTickCount()) > 0) {
        pump();
        if (ready(view))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    QueryPerformanceFrequency(&frequency);
    bool known = readArguments(
        argc, argv, options.port, options.password, [](std::string const& key, char const* value) {
            if (key == "kind")
                options.kind = decimal(value);
            else if (key == "address")
                options.address = value;
            else if (key == "type")
                options.type = value;
            else if (key == "stream")
                options.stream = decimal(value);
            else if (key == "run")
                options.run = decimal(value);
            else
                return false;
            return true;
        });
    if (!known)
        return 2;

    MdiDesk desk(true);
    Reference<IWindow> probes = createNullWindow(kProbe, new FunctionListener(onProbe));

    DeviceSession device(options.port, options.password, [] { done = true; });

    DWORD end = GetTickCount() + options.run;
    while (!done && !device.loggedIn() && (int)(end - GetTickCount()) > 0)
        pump();
    if (!device.loggedIn()) {
        line("FAILED login");
        return 1;
    }
    // The login object names the user in the terminal's login.
    getLogin()->setCredentials(string("admin"), options.password, zq::message());
    registerTerminalProvider();
    zq::message request;
    request.set(zq::u32_id(1), options.kind);
    if (!options.address.empty()) {
        uint32_t v4 = 0;
        if (parseIPv4(options.address, v4))
            request.set(zq::u32_id(2), v4);
        else
            request.set(zq::u32_id(7), unsigned(strtoul(options.address.c_str(), nullptr, 10)));
    }
    openTerminalWindow(request);
    vector<IWindow*> panes = desk.area->getPanes();
    TerminalView* view = panes.empty() ? nullptr : findView(panes[0]);
    if (!view) {
        line("FAILED open");
        return 1;
    }
    if (!waitFor([](TerminalView* v) { return atPrompt(v->getScreen()); }, view, end)) {
        line("FAILED prompt");
        done = true;
    }
    line("OPENED " + panes[0]->getText());
    TerminalScreen& screen = view->getScreen();
    if (!done)
        line("PROMPT " + rowText(screen, screen.cursorRow()));

    static string typed;
    typed = options.type;
    if (!done && !typed.empty()) {
        typeText(view, typed);
        if (waitFor([](TerminalView* v) { return rowEquals(v->getScreen(), typed); }, view, end))
            line("ECHO " + typed);
        else
            line("FAILED echo");
    }

    if (!done && options.stream) {
        string command = "stream " + toDecimal(uint32_t(options.stream));
        // Wait for the prompt that follows the echo.
        waitFor([](TerminalView* v) { return atPrompt(v->getScreen()); }, view, end);
        double start = nowMs(), cpuStart = cpuMs();
        typeText(view, command);
        probeWindow = probes->getHandle();
        probing = 1;
        HANDLE thread = CreateThread(nullptr, 0, probeThread, nullptr, 0, nullptr);
        bool finished = false;
        while (!done && (int)(end - GetTickCount()) > 0) {
            pump();
            int row = screen.cursorRow();
            // The stream's last line is cut wherever its size ends, so only
            // its start is certain; the typed command's row starts with a prompt.
            if (row > 0 && atPrompt(screen) && rowText(screen, row - 1).rfind("line ", 0) == 0) {
                finished = true;
                break;
            }
        }
        double ms = nowMs() - start, cpu = cpuMs() - cpuStart;
        probing = 0;
        if (thread) {
            WaitForSingleObject(thread, 1000);
            CloseHandle(thread);
        }
        pump();
        if (!finished) {
            line("FAILED stream");
        } else {
            double bytes = double(options.stream) * 1024 * 1024;
            char text[200];
            snprintf(text, sizeof text,
                "STREAM bytes=%.0f ms=%.0f mbps=%.2f cpu_ms=%.0f input_max_ms=%.1f input_avg_ms=%.2f "
                "samples=%u",
                bytes, ms, bytes / 1048576.0 / (ms / 1000.0), cpu, probeMax,
                probeCount ? probeTotal / probeCount : 0.0, probeCount);
            line(text);
        }
    }
    for (int r = 0; r < screen.rows(); ++r)
        line("ROW " + toDecimal(int32_t(r)) + " " + rowText(screen, r));

    closeManagedWindows();
    unregisterTerminalProvider();
    releaseWindowManager();
    // The close of the window reaches the device before the link goes.
    DWORD settle = GetTickCount() + 300;
    while ((int)(settle - GetTickCount()) > 0)
        pump();
    probes->destroy();
    setMainWindow(nullptr);
    desk.top->destroy();
    line("END");
    return 0;
}
