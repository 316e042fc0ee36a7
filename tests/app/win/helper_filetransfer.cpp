// File transfer in a logged-in session with the real main window, against
// the device simulator, for test_filetransfer_device.py:
//
//   helper_filetransfer PORT password=P files=<description file>
//       upload=<local path> download=<local folder> [run=<ms>]
//
// starts the session, opens the "Files" window, waits for its list, presses
// "Upload..." with the dialog answering the upload path, waits for the job to
// end and the list to follow, then selects every row and runs "Download"
// with the folder chooser answering the download folder. One event a line:
//   ROWS <n> | UPLOAD ms=<wall> cpu_ms=<cpu> user_ms=<user> |
//   UPLOADED <rows now> | DOWNLOAD ms=<wall> cpu_ms=<cpu> user_ms=<user> |
//   DOWNLOADED | FAILED <what> | END
// Each mark's first word is also the name of an event made and closed at
// once ("korvel-mark UPLOAD"), for a trace of the wine server's requests.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/main/win/mainwindow.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/params.h"
#include "app/sessionstart/start.h"
#include "app/devicetools/filetransfer.h"
#include "core/stream.h"
#include "gen/service/service.h"
#include "gen/slots/text.h"
#include "gen/slots/win/screen.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/itable.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"
#include "tests/support/win/pump.h"

namespace {

// How long a step may take on a loaded machine (a benchmark runs beside
// builds): each wait ends as soon as its step is done.
constexpr unsigned kPatience = 30000;

struct Options {
    unsigned port = 0;
    string password;
    string files;
    string upload;
    string download;
    unsigned run = 60000;
} options;

void event(string const& text)
{
    logStream.flush();
    printf("%s\n", text.c_str());
    fflush(stdout);
    // The mark as a named object too: a trace of the wine server's requests
    // (tools/benchmarks/file_transfer_server_calls.py) shows where it fell.
    uint32_t space = text.find(' ');
    string word = space == string::npos ? text : text.substr(0, space);
    CloseHandle(CreateEventA(nullptr, TRUE, FALSE, ("korvel-mark " + word).c_str()));
}

string number(size_t n) { return string(std::to_string(n).c_str()); }

struct ReplyWatch : EventListener {
    bool got = false;
    zq::message reply;
    void invoke(IEvent* e) override
    {
        reply = static_cast<MessageEvent*>(e)->getMessage();
        got = true;
    }
};

struct LinkWatch : EventListener {
    int state = -1;
    void invoke(IEvent* e) override { state = int(static_cast<LinkEvent*>(e)->getState()); }
};

// Wall and CPU time of this process from construction to text(); the CPU
// also as its user-mode part (the rest is the kernel's: system calls, and
// under Wine every round trip to the wine server).
struct Timing {
    LARGE_INTEGER started;
    double cpu = cpuMs(false);
    double user = cpuMs(true);
    Timing() { QueryPerformanceCounter(&started); }
    static double cpuMs(bool userOnly)
    {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        auto ms = [](FILETIME const& f) {
            return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000.0;
        };
        return (userOnly ? 0 : ms(kernel)) + ms(user);
    }
    string text() const
    {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        char line[100];
        snprintf(line, sizeof line, "ms=%.1f cpu_ms=%.1f user_ms=%.1f",
            double(now.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart), cpuMs(false) - cpu,
            cpuMs(true) - user);
        return line;
    }
};

// The table the "file" slot kind gave file transfer to.
ITablePane* filesPane = nullptr;
void recordInstall(ITablePane* pane)
{
    filesPane = pane;
    installFileTransfer(pane);
}

size_t rows(ITablePane* pane)
{
    vector<unsigned> ids;
    if (IGenericMap* map = pane->currentMap())
        map->getIds(ids);
    return ids.size();
}

// A job ends with no request of it left in flight. It is waited for as the
// program's own loop waits (pumpMessage, a blocking GetMessage) rather than
// in slices of pumpUntil: each slice's wait asks the wine server once more,
// and the benchmarks count this process's round trips a chunk as the
// program's. A thread timer wakes the loop for the deadline.
bool settled()
{
    UINT_PTR tick = SetTimer(nullptr, 0, 1000, nullptr);
    DWORD end = GetTickCount() + options.run;
    bool done = false;
    while (!(done = getGlobalHandler()->getPendingCount() == 0) && int(end - GetTickCount()) > 0)
        pumpMessage();
    KillTimer(nullptr, tick);
    return done;
}

bool chooseUpload(vector<string>& paths)
{
    paths.push_back(options.upload);
    return true;
}

bool chooseFolder(string& folder)
{
    folder = options.download;
    return true;
}

int run()
{
    Connection* link = createConnection(false);
    Reference<LinkWatch> linkWatch = new LinkWatch;
    link->addObserver(linkWatch);
    link->connect("127.0.0.1", options.port);
    if (!pumpUntil([&] { return linkWatch->state >= 0; }, kPatience) || linkWatch->state != int(kLinkUp)) {
        event("FAILED link");
        return 3;
    }
    link->removeObserver(linkWatch);
    Reference<ReplyWatch> board = new ReplyWatch;
    // A failed login shows in the board request's answer.
    Reference<EventListener> loginFailed = new FunctionListener([](IEvent*) {});
    getLooper()->getProxy()->login("admin", options.password, loginFailed);
    zq::message ask;
    getGlobalHandler()->requestCmd(device::login::kBoardInfo, device::kLoginPath, ask, board, kPatience);
    if (!pumpUntil([&] { return board->got; }, kPatience + 2000) || isError(board->reply, nullptr, nullptr)) {
        event("FAILED login");
        return 4;
    }
    zq::message params(board->reply);
    params.set(sessionparam::kLogin, string("admin"));
    params.set(sessionparam::kPassword, options.password);
    params.set(sessionparam::kConnectTo, "127.0.0.1:" + number(options.port));
    params.set(sessionparam::kLocalFiles, vector<string> {options.files});
    if (!startSession(params, nullptr, nullptr, link) || !theMainWindow()) {
        event("FAILED start");
        return 5;
    }
    pumpUntil([] { return theMainWindow() && theMainWindow()->getLoginState() == mainwindow::kLoggedIn; },
        kPatience);
    setFileTransferInstaller(recordInstall);
    for (Service* s : allServices())
        if (s->name == "Files")
            openWindow(s, nullptr);
    pumpUntil([] { return filesPane && rows(filesPane) > 0; }, kPatience);
    ITablePane* pane = filesPane;
    if (!pane || !rows(pane)) {
        event(pane ? "FAILED empty list" : "FAILED no file table");
        return 6;
    }
    size_t before = rows(pane);
    event("ROWS " + number(before));

    ProgramServices& services = programServices();
    services.uploadChooser = chooseUpload;
    services.folderChooser = chooseFolder;
    applyProgramServices();
    Toolbar* toolbar = static_cast<Toolbar*>(pane->cast(iid::Toolbar));
    if (!toolbar || !toolbar->findButton(files::kUploadButtonId)) {
        event("FAILED toolbar");
        return 7;
    }
    Timing timing;
    toolbar->clickButton(files::kUploadButtonId);
    settled();
    event("UPLOAD " + timing.text());
    // The list follows the device's notifications.
    pumpUntil([&] { return rows(pane) > before; }, kPatience);
    pumpFor(300);
    event("UPLOADED " + number(rows(pane)));

    pane->getTable()->selectAll();
    timing = Timing();
    downloadSelected(pane);
    settled();
    event("DOWNLOAD " + timing.text());
    event("DOWNLOADED");
    event("END");
    // The session's own end would hand the link to a new process.
    ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    if (argc < 2)
        return 2;
    options.port = unsigned(strtoul(argv[1], nullptr, 10));
    for (int i = 2; i < argc; ++i) {
        char const* eq = strchr(argv[i], '=');
        if (!eq)
            return 2;
        string key(argv[i], unsigned(eq - argv[i]));
        string value(eq + 1);
        if (key == "password")
            options.password = value;
        else if (key == "files")
            options.files = value;
        else if (key == "upload")
            options.upload = value;
        else if (key == "download")
            options.download = value;
        else if (key == "run")
            options.run = unsigned(strtoul(value.c_str(), nullptr, 10));
        else
            return 2;
    }
    return run();
}
