// The main window: the one top-level window of a logged-in session. It logs
// in through the login object, carries the Session and Settings menus, the
// toolbar with Safe Mode, the dashboard, the launcher and the MDI area where
// every device window opens, watches the link, and ends the process when it
// goes. A lost link or Disconnect hands the session to a fresh process.
// GUI thread only.
#pragma once

#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"
#include "qaw/persist/settings.h"
#include "qaw/window/window.h"
#include "qaw/winmgr/winmgr.h"

class IMenu;
class IObject;
class MDIArea;
class Meter;
class StaticBox;
class SurroundedPane;
class Toolbar;

namespace mainwindow {
// Menu and accelerator commands.
enum : unsigned {
    kOpen = 100,
    kSave = 101,
    kSaveAs = 102,
    kAutosave = 104,
    kInlineComments = 105,
    kHidePasswords = 106,
    kZoomIn = 108,
    kZoomOut = 109,
    kExit = 111,
    kDisconnect = 112,
    kNew = 113,
    kCloseAll = 115,
    kFirstDashboard = 10002,
};
// The user may show passwords.
constexpr unsigned kShowPasswordsPermission = 0x4000;
// Longest title, and the longest device text (identity, version, board,
// architecture, agent address) that goes into it.
constexpr unsigned kTitleLimit = 255;
constexpr unsigned kTitleTextLimit = 64;
// The window class; other instances check it before obeying a quit.
constexpr char kClassName[] = "dravenos_main";
// The class of the connect window, the other window that may ask us to quit.
constexpr char kConnectClassName[] = "dravenos_connect";
// Login states.
enum : int { kLoggingIn = 0, kLoggedIn = 1, kHandled = 2, kClosing = 3 };
// The message instances of the program exchange (registered on first use):
// wParam 0 asks who is there (answered with 1), 2 asks to quit; lParam is
// the sender's window.
UINT instanceMessage();
}  // namespace mainwindow

class MainWindow : public IWindow, public IPersistent, public IWindowHost {
public:
    // An embedded window is made as a child when the window the caller adds
    // it to is (the gallery shows one on a page).
    explicit MainWindow(zq::message const& params, bool embedded = false);
    ~MainWindow() override;

    // IWindow
    void realize(IWindow* parent) override;
    void destroyed() override;
    void onFocus() override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool isTopWindow() override { return !embedded; }
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    void* cast(unsigned id) override;

    // IPersistent: the keys of the base settings message.
    void load(IMessage* settings) override;
    void save(IMessage* settings, int flags) override;

    // IWindowHost
    void getWindowArea(Rect& area) override;
    IWindow* getWindowContainer() override;
    void activateWindow(IWindow* window) override;
    void onLookupsDone() override;
    void onWindowsRestored() override;

    // Adds the link observer and the activity meter's listener.
    void start();
    void onLoginResult(bool success);
    void onLinkStateChanged(unsigned state);
    // After WM_CLOSE and the Safe Mode question: the session saved (with
    // Autosave on Close), then the link closed. A save that fails is told in
    // a question naming the file and why; No keeps the window open, so that
    // Session > Save As... can save it elsewhere. Without ask (the end of the
    // Windows session, which must not wait on a box) the log says it.
    void shutDown(bool ask = true);
    // At WM_ENDSESSION: what Exit does, without asking. Once: nothing after
    // Exit began.
    void endSession();
    void onCommand(WPARAM id);
    void updateTitle();

    void setAutosave(bool on);
    void setInlineComments(bool on);
    void setHidePasswords(bool hide);
    void setZoom(int dpi);

    // Session files (savedsessions.cpp).
    void openSession();
    void saveSession();
    void saveSessionAs();
    void newSession();
    void showSessionName();
    // The session file into the settings store: it stays this session's file
    // only when it was read and no other process holds it (sessionhold.h);
    // otherwise the session goes on without one. Empty, or the notice that
    // tells the user why.
    string loadSessionFile(string const& file);
    // The session shown, and the notice of loadSessionFile in a box.
    void showSessionNotice(string const& notice);
    // Saves into the file unless another process holds it (then a box says
    // so and nothing is written). A save that fails says so in a box naming
    // the file and why, and the session stays on the file it had.
    bool saveSessionFile(string const& file);
    // Why the session was not saved in its file, for a box.
    string notSavedText(string const& why) const;
    // The session in use now into the parameters a new process takes over.
    void handOverSession(zq::message& params) const;
    // Before a new process takes the session over: the file is neither
    // written nor held here any more.
    void letGoOfSession();

    IMenu* getMenuBar() { return menuBar; }
    IMenu* getSessionMenu() { return sessionMenu; }
    IMenu* getSettingsMenu() { return settingsMenu; }
    string const& getSessionName() const { return sessionName; }
    string getSessionBoxText();
    int getLoginState() const { return loginState; }
    bool isAutosaveOn() const { return !autosaveOff; }
    MDIArea* getMdiArea() { return mdiArea; }
    IWindow* getDashboardWindow() { return dashboard; }
    IWindow* getLauncherWindow() { return launcher; }
    Toolbar* getToolbar() { return toolbar; }

private:
    void buildPanes();
    void buildMenus();
    void onInterInstance(WPARAM wParam, LPARAM lParam);
    void onLogin(IEvent* event);
    void onLink(IEvent* event);
    void onActivity(IEvent* event);
    void onGlobalRequest(IEvent* event);
    void onTitleSource(IEvent* event);
    void onNewInstance(IEvent* event);
    void onExitEntry(IEvent* event);
    void onLoginBoxClosed(IEvent* event);
    void releaseDeviceObjects();
    bool menuItemChecked(unsigned id);
    // The frame size of a first start: a share of the monitor's work area in
    // logical units, at most the whole area.
    Point firstSize();

    Reference<SurroundedPane> topPane;
    Reference<Toolbar> toolbar;
    Reference<IMenu> menuBar;
    Reference<IMenu> sessionMenu;
    Reference<IMenu> settingsMenu;
    Reference<IMenu> dashboardMenu;
    Reference<IWindow> launcher;
    Reference<MDIArea> mdiArea;
    Reference<StaticBox> sessionBox;
    Reference<IWindow> dashboard;
    Reference<Meter> activityMeter;
    Reference<EventListener> loginListener;
    Reference<EventListener> linkListener;
    Reference<EventListener> activityListener;
    Reference<EventListener> globalListener;
    Reference<EventListener> titleListener;
    Reference<EventListener> identityListener;
    Reference<EventListener> newInstanceListener;
    Reference<EventListener> exitListener;

    zq::message parameters;
    string address;
    string login;
    string password;
    string sessionName;
    bool autosaveOff = false;
    int linkState = 1;
    int loginState = mainwindow::kLoggingIn;
    bool userDisconnect = false;
    // The question of a failed save at close is open.
    bool askingToClose = false;
    bool observingResources = false;
    bool linkObserved = false;
    bool embedded = false;
    Reference<IObject> resourceObject;
    Reference<IObject> identityObject;
};

// The main window of the process, or null.
MainWindow* theMainWindow();

// What the session start calls once the description files are loaded (the
// start-up makes it the session start's main window maker).
void createMainWindow(zq::message const& params);

// Starts another process of this program ("korvel"), which shows the
// connect window. False after a log line when it could not.
bool startNewInstance();

// The session name of a parameter value: a trailing ".kvw" (any case) goes,
// but only from a name longer than those four characters.
string sessionNameOf(string const& given);
// What the session box shows: the last path part, '%' as ':'.
string sessionDisplayName(string const& sessionName);
// The file dialogs' first folder: the session name's folder, or the user
// data folder's "sessions".
string sessionDialogFolder(string const& sessionName, string const& userDataFolder);
// The window title of a session (device texts bounded).
struct TitleParts {
    string login;
    string address;
    string identity;
    string version;
    string agent;  // the Ombra agent's address, empty for none
    string board;
    string daughter;
    string architecture;
};
string sessionTitle(TitleParts const& parts);

// The file dialog of the Session menu: true with the chosen path. The
// program binds the common dialogs to the hook (core/hook.h); tests bind
// scripted ones. Answers the dialog before.
typedef bool (*SessionFileDialog)(
    HWND owner, bool save, string const& initialName, string const& initialFolder, string& chosen);
bool commonSessionFileDialog(
    HWND owner, bool save, string const& initialName, string const& initialFolder, string& chosen);
SessionFileDialog setSessionFileDialog(SessionFileDialog dialog);
