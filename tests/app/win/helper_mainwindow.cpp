// A logged-in session with the real main window, against the device
// simulator, for test_mainwindow_device.py:
//
//   helper_mainwindow PORT [key=value ...]   logs in over TCP, asks the
//       device's board information as the connect window would, and starts
//       the session through startSession with the main window maker
//       installed; then runs the steps and prints one event a line:
//         SHOWN ms=<from startSession to shown> | TITLE <text> | PLACED <service> | ENTRY <text> | GROUP
//         <text> | READY | SAVED <0|1> | WINDOWS <n> | DBOARD <0|1> | END |
//         PLACEMENT <left> <top> <right> <bottom> zoomed=<0|1> normal=<l> <t> <r> <b>
//   helper_mainwindow -                      the process a hand-off starts:
//         HANDOFF lost=<0|1> noauto=<0|1> x=<n> y=<n> login=<user>
//   helper_mainwindow (as "korvel")          the process "New Korvel" starts:
//         NEW INSTANCE
//
// Keys: user=, password=, files=<a;b;...> (description files, field 1006),
// session=<file> (field 1002), steps=<a,b,...> with the steps
//   open-first   opens the window of the first placed service
//   open-all     opens the window of every placed service
//   maximize     maximizes the main window
//   zoomin, zoomout  Settings/Zoom In, Zoom Out
//   placement    prints the main window's rectangle and placement
//   save=<file>  Save As through the scripted dialog
//   closeall     Close All Windows
//   open=<file>  Open through the scripted dialog
//   wait         waits (up to run=) for the link to go (the test drops it)
//   disconnect   Session/Disconnect
//   new          starts a new instance as "New Korvel" does (STARTED <0|1>)
//   click=<text> clicks the launcher's entry of that text with real mouse
//                messages and waits until the window it opens shows a table
//                of rows=<n> rows with its count in the status line ("<n>
//                items"), painted: "OPEN" before the click, "OPENED" after
//                the paint (or "OPENED none" on time-out; with ack=1 each
//                waits for a line on standard input, which the driver sends
//                once it has read its clocks), and on
//                standard error open_first_ms, open_full_ms, open_cpu_ms (the
//                GUI thread's CPU) and process_open_cpu_ms, for
//                tools/benchmarks/mainwindow_device.py
//   hold         prints "HOLD" and waits for a line on standard input, the
//                window left as it is: tools/benchmarks/row_memory_device.py
//                reads the process's memory meanwhile
// and run=<ms> (default 20000) for the whole helper.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "app/main/launcher.h"
#include "app/main/win/launcherwindow.h"
#include "app/main/win/mainwindow.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/params.h"
#include "app/sessionstart/start.h"
#include "core/loginresult.h"
#include "core/stream.h"
#include "gen/service/service.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/table/readout.h"
#include "qaw/widget/statusbar.h"
#include "qaw/window/loop.h"
#include "tests/support/win/pump.h"

namespace {

struct Options {
    unsigned port = 0;
    string user = "admin";
    string password;
    vector<string> files;
    string session;
    vector<string> steps;
    unsigned run = 20000;
    unsigned rows = 0;
    bool ack = false;
};

Options options;
string dialogAnswer;

void event(string const& text)
{
    logStream.flush();
    printf("%s\n", text.c_str());
    fflush(stdout);
}

// A benchmark's mark (ack=1): the driver reads its clocks, then answers.
// A named event marks it in a trace of the wine server's requests too.
void markEvent(string const& text)
{
    CloseHandle(CreateEventA(nullptr, TRUE, FALSE, ("korvel-mark " + text).c_str()));
    event(text);
    if (!options.ack)
        return;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {}
}

vector<string> splitList(string const& text, char separator)
{
    vector<string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t next = text.find(separator, at);
        if (next == string::npos)
            next = text.size();
        if (next > at)
            parts.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    return parts;
}

bool scriptedDialog(HWND, bool, string const&, string const&, string& chosen)
{
    chosen = dialogAnswer;
    return !chosen.empty();
}

int child()
{
    zq::message params = readHandOff();
    char line[256];
    snprintf(line, sizeof line, "HANDOFF lost=%d noauto=%d x=%u y=%u login=%s",
        params.get(sessionparam::kLinkLost, false) ? 1 : 0,
        params.get(sessionparam::kNoAutoConnect, false) ? 1 : 0, params.get(sessionparam::kWindowX, 0u),
        params.get(sessionparam::kWindowY, 0u), string(params.get(sessionparam::kLogin)).c_str());
    event(line);
    return 0;
}

struct LinkWatch : EventListener {
    int state = -1;
    void invoke(IEvent* e) override { state = int(static_cast<LinkEvent*>(e)->getState()); }
};

struct LoginWatch : EventListener {
    int success = -1;
    void invoke(IEvent* e) override { success = static_cast<LoginResult*>(e)->isSuccess() ? 1 : 0; }
};

struct ReplyWatch : EventListener {
    bool got = false;
    zq::message reply;
    void invoke(IEvent* e) override
    {
        reply = static_cast<MessageEvent*>(e)->getMessage();
        got = true;
    }
};

unsigned managedWindows()
{
    MainWindow* main = theMainWindow();
    return main && main->getMdiArea() ? unsigned(main->getMdiArea()->getPanes().size()) : 0;
}

// The table of the main window's first window that shows one, or null.
ITable* shownTable()
{
    MainWindow* main = theMainWindow();
    ITable* found = nullptr;
    if (main)
        EnumChildWindows(
            main->getHandle(),
            [](HWND h, LPARAM out) -> BOOL {
                IWindow* w = IWindow::findWindow(h);
                void* table = w ? w->cast(iid::Table) : nullptr;
                if (!table)
                    return TRUE;
                *reinterpret_cast<ITable**>(out) = static_cast<ITable*>(table);
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
    return found;
}

// The status bar of the managed window that shows a table, or null.
IStatusBar* shownStatusBar()
{
    MainWindow* main = theMainWindow();
    IStatusBar* found = nullptr;
    if (main && main->getMdiArea())
        EnumChildWindows(
            main->getMdiArea()->getHandle(),
            [](HWND h, LPARAM out) -> BOOL {
                IWindow* w = IWindow::findWindow(h);
                void* bar = w ? w->cast(iid::StatusBar) : nullptr;
                if (!bar || bar != static_cast<void*>(static_cast<IStatusBar*>(w)))
                    return TRUE;
                *reinterpret_cast<IStatusBar**>(out) = static_cast<IStatusBar*>(bar);
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
    return found;
}

double seconds(FILETIME const& t)
{
    return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
}

// CPU seconds (user and kernel) of the GUI thread and of the whole process.
void cpuTimes(double& thread, double& process)
{
    FILETIME created, exited, kernel, user;
    thread = GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)
        ? seconds(kernel) + seconds(user)
        : 0;
    process = GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)
        ? seconds(kernel) + seconds(user)
        : 0;
}

double clockSeconds()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// The user's path to a big table: a click on its launcher entry, then the
// window opens, follows the device's table and paints its last rows.
void clickAndLoad(string const& text)
{
    Launcher* launcher = static_cast<Launcher*>(getLauncher());
    IMenuEntry* root = launcher ? launcher->getRoot() : nullptr;
    int index = -1;
    for (unsigned i = 0; root && i < root->count() && index < 0; ++i) {
        string entry;
        root->itemAt(i)->getText(entry);
        if (entry == text)
            index = int(i);
    }
    if (index < 0) {
        event("OPENED none");
        return;
    }
    Rect r = launcher->rowRect(index);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    markEvent("OPEN");
    double t0 = clockSeconds(), thread0, process0;
    cpuTimes(thread0, process0);
    PostMessageA(launcher->getHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(launcher->getHandle(), WM_LBUTTONUP, 0, at);
    double first = 0;
    ITable* table = nullptr;
    char count[32];
    snprintf(count, sizeof count, "%u items", options.rows);
    string whole(count);
    bool full = pumpUntil(
        [&] {
            if (!table)
                table = shownTable();
            if (table && !first && tableRowCount(table) != 0) {
                UpdateWindow(table->getHandle());
                first = clockSeconds();
            }
            if (!table || tableRowCount(table) < options.rows)
                return false;
            // The last change the user sees is the count under the rows.
            IStatusBar* bar = shownStatusBar();
            return !bar || bar->getCellText(0) == whole;
        },
        options.run, 5);
    if (!full) {
        event("OPENED none");
        return;
    }
    RedrawWindow(theMainWindow()->getHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    double t1 = clockSeconds(), thread1, process1;
    cpuTimes(thread1, process1);
    markEvent("OPENED");
    fprintf(stderr, "open_first_ms %.3f\nopen_full_ms %.3f\nopen_cpu_ms %.3f\nprocess_open_cpu_ms %.3f\n",
        (first - t0) * 1e3, (t1 - t0) * 1e3, (thread1 - thread0) * 1e3, (process1 - process0) * 1e3);
    fflush(stderr);
}

void runStep(string const& step)
{
    MainWindow* main = theMainWindow();
    if (!main)
        return;
    if (step == "open-first") {
        for (Service* s : allServices())
            if (s->placed()) {
                openWindow(s, nullptr);
                break;
            }
        pumpUntil([] { return managedWindows() > 0; }, 5000);
        event("WINDOWS " + string(std::to_string(managedWindows()).c_str()));
    } else if (step.rfind("save=", 0) == 0) {
        dialogAnswer = step.substr(5);
        main->onCommand(mainwindow::kSaveAs);
        bool saved = GetFileAttributesA(dialogAnswer.c_str()) != INVALID_FILE_ATTRIBUTES;
        event(saved ? "SAVED 1" : "SAVED 0");
    } else if (step == "closeall") {
        main->onCommand(mainwindow::kCloseAll);
        pumpPending();
        event("WINDOWS " + string(std::to_string(managedWindows()).c_str()));
    } else if (step.rfind("open=", 0) == 0) {
        dialogAnswer = step.substr(5);
        main->onCommand(mainwindow::kOpen);
        pumpUntil([] { return managedWindows() > 0; }, 8000);
        event("WINDOWS " + string(std::to_string(managedWindows()).c_str()));
        IMessage* base = getSettings(0, nullptr, 0);
        event(base && base->get("dboard") ? "DBOARD 1" : "DBOARD 0");
    } else if (step == "open-all") {
        unsigned placed = 0;
        for (Service* s : allServices())
            if (s->placed()) {
                openWindow(s, nullptr);
                ++placed;
            }
        pumpUntil([placed] { return managedWindows() >= placed; }, 8000);
        pumpFor(500);
        event("WINDOWS " + string(std::to_string(managedWindows()).c_str()));
    } else if (step == "maximize") {
        ShowWindow(main->getHandle(), SW_MAXIMIZE);
        pumpPending();
    } else if (step == "zoomin" || step == "zoomout") {
        main->onCommand(step == "zoomin" ? mainwindow::kZoomIn : mainwindow::kZoomOut);
        pumpFor(300);
    } else if (step == "placement") {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        GetWindowPlacement(main->getHandle(), &wp);
        Rect r = main->getBounds();
        RECT const& n = wp.rcNormalPosition;
        char line[160];
        snprintf(line, sizeof line, "PLACEMENT %d %d %d %d zoomed=%d normal=%ld %ld %ld %ld", r.left, r.top,
            r.right, r.bottom, IsZoomed(main->getHandle()) ? 1 : 0, long(n.left), long(n.top), long(n.right),
            long(n.bottom));
        event(line);
    } else if (step.rfind("click=", 0) == 0) {
        clickAndLoad(step.substr(6));
    } else if (step == "hold") {
        event("HOLD");
        char line[16];
        if (!fgets(line, sizeof line, stdin))
            event("HOLD none");
    } else if (step == "new") {
        event(startNewInstance() ? "STARTED 1" : "STARTED 0");
    } else if (step == "wait") {
        pumpUntil([] { return !theMainWindow(); }, options.run);
    } else if (step == "disconnect") {
        main->onCommand(mainwindow::kDisconnect);
        pumpUntil([] { return !theMainWindow(); }, options.run);
    }
}

int parent()
{
    Connection* link = createConnection(false);
    Reference<LinkWatch> linkWatch = new LinkWatch;
    link->addObserver(linkWatch);
    link->connect("127.0.0.1", options.port);
    if (!pumpUntil([&] { return linkWatch->state >= 0; }, 10000) || linkWatch->state != int(kLinkUp)) {
        event("no link");
        return 3;
    }
    // The session layer reports only a failed login; the board information,
    // which waits for the login, tells that it succeeded. The connect window
    // merges that reply into the parameters.
    Reference<LoginWatch> loginWatch = new LoginWatch;
    getLooper()->getProxy()->login(options.user, options.password, loginWatch);
    Reference<ReplyWatch> board = new ReplyWatch;
    zq::message ask;
    getGlobalHandler()->requestCmd(device::login::kBoardInfo, device::kLoginPath, ask, board, 10000);
    if (!pumpUntil([&] { return board->got || loginWatch->success >= 0; }, 12000) || !board->got ||
        isError(board->reply, nullptr, nullptr)) {
        event("login failed");
        return 4;
    }
    link->removeObserver(linkWatch);

    zq::message params(board->reply);
    params.set(sessionparam::kLogin, options.user);
    params.set(sessionparam::kPassword, options.password);
    params.set(sessionparam::kConnectTo, "127.0.0.1:" + string(std::to_string(options.port).c_str()));
    params.set(sessionparam::kLocalFiles, options.files);
    if (!options.session.empty())
        params.set(sessionparam::kSessionFile, options.session);
    programServices().sessionFileDialog = scriptedDialog;
    applyProgramServices();
    LARGE_INTEGER frequency, started, shownAt;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    if (!startSession(params, nullptr, nullptr, link)) {
        event("start failed");
        return 5;
    }
    MainWindow* main = theMainWindow();
    if (!main) {
        event("no main window");
        return 6;
    }
    // Shown with the launcher filled: the login's last step.
    pumpUntil(
        [] {
            return theMainWindow() && theMainWindow()->getLoginState() == mainwindow::kLoggedIn &&
                IsWindowVisible(theMainWindow()->getHandle());
        },
        8000);
    QueryPerformanceCounter(&shownAt);
    char shownLine[64];
    snprintf(shownLine, sizeof shownLine, "SHOWN ms=%.1f",
        double(shownAt.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart));
    event(shownLine);
    pumpUntil(
        [] { return theMainWindow() && theMainWindow()->getText().find(" - Korvel v") != string::npos; },
        8000);
    if (theMainWindow())
        event("TITLE " + theMainWindow()->getText());
    for (Service* s : allServices())
        if (s->placed())
            event("PLACED " + s->name);
    if (IWindow* launcher = getLauncher()) {
        IMenuEntry* root = static_cast<Launcher*>(launcher)->getRoot();
        for (unsigned i = 0; root && i < root->count(); ++i) {
            string text;
            root->itemAt(i)->getText(text);
            event((root->itemAt(i)->isGroup() ? "GROUP " : "ENTRY ") + text);
        }
    }
    event("READY");
    for (string const& step : options.steps)
        runStep(step);
    event("END");
    // The main window's end posts the quit that ends the process.
    if (!theMainWindow())
        pumpFor(500);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    if (argc == 2 && !strcmp(argv[1], "-"))
        return child();
    // "New Korvel" starts the program with this one word.
    if (argc == 1 && !strcmp(argv[0], "korvel")) {
        event("NEW INSTANCE");
        return 0;
    }
    if (argc < 2) {
        event("usage: helper_mainwindow PORT [key=value ...] | helper_mainwindow -");
        return 1;
    }
    options.port = unsigned(atoi(argv[1]));
    for (int i = 2; i < argc; ++i) {
        string arg = argv[i];
        size_t eq = arg.find('=');
        string key = arg.substr(0, eq), value = eq == string::npos ? string() : arg.substr(eq + 1);
        if (key == "user")
            options.user = value;
        else if (key == "password")
            options.password = value;
        else if (key == "files")
            options.files = splitList(value, ';');
        else if (key == "session")
            options.session = value;
        else if (key == "steps")
            options.steps = splitList(value, ',');
        else if (key == "run")
            options.run = unsigned(atoi(value.c_str()));
        else if (key == "rows")
            options.rows = unsigned(atoi(value.c_str()));
        else if (key == "ack")
            options.ack = value == "1";
    }
    return parent();
}
