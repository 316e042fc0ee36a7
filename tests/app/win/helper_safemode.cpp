// Safe Mode, Undo and Redo and the device's notes against the simulator:
// helper_safemode PORT password=...
// logs in to 127.0.0.1:PORT through the login object, puts the Safe Mode
// buttons on a toolbar of a top window (the global listener hands notices
// to Safe Mode, as the main window does) and prints READY. Then one request
// a line on standard input:
//   click N      a real click on toolbar button N, then the replies; STATE
//   wait         runs until Safe Mode is off or a box shows; STATE, BOXES
//   boxes        BOX title|text (CR and LF as \r and \n) per box, BOXES n
//   press N      a real click on button N of the first box; PRESSED
//   close yes|no the question on closing, answered through its own box;
//                ASKED title|text, QUIT 0|1
//   notes        showDeviceNotes and its replies; BOXES as above
//   password     the board information as the session's parameters, a
//                System/Password service with "Change Now"; OPENED 0|1
//   quit         ends (END)
// STATE is "STATE id=<Safe Mode id, -1 for none> pressed=<0|1>"; errors
// shown print as "ERROR title|text".
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/connection/session.h"
#include "api/login/login.h"
#include "api/object/error.h"
#include "app/main/devicenotes.h"
#include "app/main/safemode.h"
#include "app/main/win/seams.h"
#include "core/loginresult.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "qaw/panes/mdi.h"
#include "qaw/window/loop.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/app/win/device_boxes.h"
#include "tests/app/win/service_client.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

string password;
bool linkLost = false;
int loggedIn = -1;  // -1 waiting, 0 failed, 1 in
Reference<Toolbar> bar;

void line(std::string const& text) { replyLine(text); }

std::string escaped(std::string const& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void printError(string const& title, string const& text)
{
    line("ERROR " + escaped(std::string(title.c_str()) + "|" + text.c_str()));
}

void onLogin(IEvent* e) { loggedIn = static_cast<LoginResult*>(e)->isSuccess() ? 1 : 0; }

// Through the login object, as the connect window logs in.
void logIn()
{
    Reference<EventListener> result = new FunctionListener(onLogin);
    getLogin()->login("admin", password, result);
}

void onGlobal(IEvent* e) { onSafeModeNotice(static_cast<MessageEvent*>(e)->getMessageRef()); }

bool repliesIn() { return getGlobalHandler()->getPendingCount() == 0; }

void printState()
{
    line("STATE id=" + std::to_string(int(safeModeId())) + " pressed=" + (bar->isChecked(4) ? "1" : "0"));
}

void printBoxes()
{
    std::vector<ShownBox> boxes = boxesOnScreen();
    for (ShownBox const& b : boxes)
        line("BOX " + escaped(b.title + "|" + b.text));
    line("BOXES " + std::to_string(boxes.size()));
}

// The question on closing, answered by pressing the button of its box.
int closeAnswer = 0;
void CALLBACK answerQuestion(HWND, UINT, UINT_PTR timer, DWORD)
{
    std::vector<ShownBox> boxes = boxesOnScreen();
    if (boxes.empty())
        return;
    KillTimer(nullptr, timer);
    line("ASKED " + escaped(boxes[0].title + "|" + boxes[0].text));
    pressBoxButton(boxes[0].box, closeAnswer);
}

// The board information, read again as the connect window keeps it for the
// session's parameters.
zq::message boardReply()
{
    Reference<MessageRecorder> got = new MessageRecorder;
    zq::message empty;
    getGlobalHandler()->requestCmd(device::login::kBoardInfo, device::kLoginPath, empty, got, 0);
    pumpUntil([&] { return !got->got.empty() || linkLost; }, 20000);
    return got->got.empty() ? zq::message() : got->got[0];
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    unsigned port = 0;
    if (!readArguments(argc, argv, port, password))
        return 2;
    programServices().errorBox = printError;
    applyProgramServices();
    Reference<TopWindow> top = new TopWindow(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    top->setBounds(nullptr, Rect(0, 0, 600, 400), 0);
    top->create(nullptr);
    setMainWindow(top);
    bar = createToolbar(false);
    top->add(bar);
    bar->setBounds(nullptr, Rect(0, 0, 600, 40), 0);
    addSafeModeButtons(bar);
    bar->layout();
    Reference<MDIArea> area = createMDIArea();
    top->add(area);
    area->setBounds(nullptr, Rect(0, 40, 600, 400), 0);
    top->setVisible(true);
    Reference<AreaHost> host = new AreaHost(area);
    Reference<IMessage> session = createMessage();
    initWindowManager(host, session);

    DeviceSession device(
        port, password, [] { linkLost = true; }, logIn);
    Reference<EventListener> global = new FunctionListener(onGlobal);
    addGlobalListener(global);

    std::vector<std::unique_ptr<JSNodeReader>> readers;
    if (pumpUntil([] { return loggedIn >= 0 || linkLost; }, 20000) && loggedIn == 1) {
        line("READY");
        std::string request;
        while (!linkLost && readRequest(request)) {
            if (request.rfind("click ", 0) == 0) {
                clickButton(bar, atoi(request.c_str() + 6));
                pumpUntil(repliesIn, 10000);
                pumpFor(100);
                printState();
            } else if (request == "wait") {
                pumpUntil([] { return safeModeId() == 0xFFFFFFFF || !boxesOnScreen().empty(); }, 10000);
                printState();
                printBoxes();
            } else if (request == "boxes") {
                printBoxes();
            } else if (request.rfind("press ", 0) == 0) {
                std::vector<ShownBox> boxes = boxesOnScreen();
                if (!boxes.empty())
                    pressBoxButton(boxes[0].box, atoi(request.c_str() + 6));
                pumpFor(200);
                line("PRESSED");
            } else if (request.rfind("close ", 0) == 0) {
                closeAnswer = request == "close yes" ? IMessageBox::kYes : IMessageBox::kNo;
                UINT_PTR timer = SetTimer(nullptr, 0, 20, answerQuestion);
                bool quit = confirmQuitInSafeMode();
                KillTimer(nullptr, timer);
                line(quit ? "QUIT 1" : "QUIT 0");
            } else if (request == "notes") {
                showDeviceNotes();
                pumpUntil(repliesIn, 10000);
                pumpFor(100);
                printBoxes();
            } else if (request == "password") {
                std::string text = kPasswordService;
                readers.emplace_back(new JSNodeReader);
                readers.back()->feed(text.data(), uint32_t(text.size()));
                loadServices(readers.back()->finish());
                setupServices();
                checkPasswordChange(boardReply());
                Service* s = getService("System", "Password");
                bool opened = s && openedWindow(s->lookup("Change Now"), nullptr);
                line(opened ? "OPENED 1" : "OPENED 0");
            } else {
                break;
            }
        }
    } else {
        line("NOT READY");
    }
    line("END");
    removeGlobalListener(global);
    resetSafeMode();
    resetDeviceNotes();
    closeShownBoxes();
    closeManagedWindows();
    releaseWindowManager();
    releaseServices();
    bar = nullptr;
    top->destroy();
    releaseLogin();
    return 0;
}
