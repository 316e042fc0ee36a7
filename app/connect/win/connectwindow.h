// ConnectWindow: the first window of every process that does not take over
// a live link. It holds the connection form (address, login, password and,
// in advanced mode, session, note, group and Ombra agent), the tables of
// candidate devices (managed addresses, neighbours, an agent's Ombra
// neighbours) over the program's local services, the File and Tools menus,
// the button bar and the status bar. The login itself runs in LoginSequence,
// which drives the window through ILoginForm.
//
// Everything runs on the GUI thread; dialogs, the question box and the
// message broadcast go through ConnectShell so tests answer them.
#pragma once

#include <stdint.h>

#include "api/connection/handler.h"
#include "app/connect/loginform.h"
#include "app/version.h"
#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/persist/settings.h"
#include "qaw/window/focus.h"
#include "qaw/window/loop.h"
#include "qaw/window/window.h"

class CheckBox;
class ComboBox;
class DeckPane;
class EventListener;
class FieldPane;
class Handler;
class IEvent;
class IGenericMap;
class IHandlerHooks;
class IMenu;
class IMessage;
class IObject;
class IObjectMap;
class IStatusBar;
class ITabbedPane;
class ITablePane;
class ITextEdit;
class Label;
class LoginSequence;
class Separator;
class Toolbar;
struct ConnectTypes;

// Menu command ids.
namespace connectmenu {
constexpr unsigned kNewList = 1000;
constexpr unsigned kOpenList = 1001;
constexpr unsigned kSaveAs = 1002;
constexpr unsigned kExitProgram = 1004;
constexpr unsigned kAdvancedMode = 1005;
constexpr unsigned kLegacyMode = 1006;
constexpr unsigned kZoomIn = 1007;
constexpr unsigned kZoomOut = 1008;
constexpr unsigned kImportList = 1011;
constexpr unsigned kExportList = 1012;
constexpr unsigned kExportWithoutPasswords = 1013;
constexpr unsigned kMoveSessions = 1015;
constexpr unsigned kClearCache = 1016;
constexpr unsigned kCheckUpdates = 1018;
constexpr unsigned kShowCredits = 1020;
}  // namespace connectmenu

// The title without and with an address-list file.
constexpr char const kConnectTitle[] = "Korvel v" KORVEL_VERSION;
// Window class of the connect window.
constexpr char const kConnectClass[] = "dravenos_connect";

// The standard file dialogs the window opens.
enum class ListDialog { NewList, OpenList, SaveAs, Import, Export, SessionBrowse };

// What the window asks of the desktop: file and folder dialogs, the
// question box, the credits box and the broadcast to other instances. The
// default one opens the real dialogs; tests install scripted answers.
class ConnectShell {
public:
    virtual ~ConnectShell() {}
    // The chosen path; false when the dialog was cancelled or failed.
    virtual bool chooseFile(IWindow* owner, ListDialog dialog, string const& initialName, string& path);
    virtual bool chooseFolder(IWindow* owner, string const& title, string const& start, string& path);
    // Calls answer with an AnswerEvent (1 yes, 0 no).
    virtual void ask(string const& title, string const& text, EventListener* answer);
    virtual void showText(string const& title, string const& text);
    // Sends msg to every top-level window.
    virtual void broadcast(unsigned msg, WPARAM wParam, LPARAM lParam);
};
// The shell of the desktop, which the program binds to the shell's hook
// (core/hook.h); tests bind their own (not owned). setConnectShell answers
// the shell before.
ConnectShell* desktopConnectShell();
ConnectShell* setConnectShell(ConnectShell* shell);
ConnectShell* connectShell();

// What other folders call is public: the program opens the window through
// openConnectWindow; the gallery and the benchmarks show one embedded and
// fill it. Everything else reaches the window as the user and the login
// sequence do: its messages, menus, buttons and keys, ILoginForm and
// IPersistent.
class ConnectWindow : public IWindow,
                      public ILoginForm,
                      public IPersistent,
                      public IMessageHook,
                      public IDefaultAction {
public:
    // Builds the controls and the panes (before realize); their lists are
    // made but not started. An embedded window is shown inside another
    // window (the gallery, a benchmark's host) in place of a top window.
    explicit ConnectWindow(bool embedded = false) : ConnectWindow(embedded, false) {}
    ~ConnectWindow() override;

    // Subscribes the tables and combo boxes to their lists and opens the
    // first address list when the login sequence asked for it meanwhile.
    // The program's window does this once it has been painted; until then it
    // asks the local services nothing.
    void startLists();
    // The address-list file in use from now on, read by the store with its
    // master password ("" for none); the title names it.
    void openAddressList(string const& path, string const& password);
    // The Managed tab's two master-password panes in the table's place: the
    // prompt of a locked list, and Set Master Password.
    void showMasterPasswordPrompt();
    void showSetMasterPassword();

    // The parts, for tests and the gallery.
    struct Parts {
        ITextEdit* address;
        ITextEdit* login;
        ITextEdit* password;
        ComboBox* session;
        ITextEdit* note;
        ComboBox* group;
        ComboBox* agent;
        CheckBox* keepPassword;
        CheckBox* autosave;
        CheckBox* openInNew;
        CheckBox* autoReconnect;
        Toolbar* buttons;
        Toolbar* sessionBrowse;
        ITabbedPane* tabs;
        ITablePane* managed;
        ITablePane* neighbours;
        ITablePane* ombraNeighbours;
        IStatusBar* status;
        IStatusBar* managedStatus;
        DeckPane* deck;
        ITextEdit* log;
        IWindow* managedBody;
        IWindow* masterPrompt;
        Toolbar* promptButtons;
        ITextEdit* promptPassword;
        Label* promptLabel;
        IWindow* setPasswordPane;
        Toolbar* setPasswordButtons;
        ITextEdit* newPassword;
        ITextEdit* confirmPassword;
        Label* confirmLabel;
        IMenu* fileMenu;
        IMenu* toolsMenu;
    };
    Parts const& parts() const { return p; }
    // The managed addresses' map (started by startLists).
    IObjectMap* managedMap();

private:
    friend bool openConnectWindow(zq::message const& params);
    class Activation;
    class SaveAsReply;

    // The program's window (openConnectWindow) is the main window while it
    // is built, so that its first measure reads the screen's DPI, and it
    // releases the local services with it.
    ConnectWindow(bool embedded, bool program);

    // IWindow.
    void realize(IWindow* parent) override;
    void destroyed() override;
    void showingWindow(bool shown) override;
    void* cast(unsigned id) override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool isTopWindow() override { return !embedded; }
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;

    // IMessageHook: the key filter.
    bool filterMessage(MSG* msg) override;
    // IDefaultAction: Enter.
    bool isDefaultAction() override { return true; }
    void performDefaultAction() override { onEnter(); }
    // IPersistent: the form in the settings file (connectform.cpp).
    void load(IMessage* message) override;
    void save(IMessage* message, int flags) override;

    // ILoginForm.
    void formToParameters(zq::message& params) override;
    unsigned selectedRowCount() override;
    void rowToParameters(unsigned index, zq::message& params) override;
    bool managedAddressToParameters(string const& address, zq::message& params) override;
    string addressText() override;
    string agentText() override;
    void setAgentText(string const& text) override;
    void showStatus(string const& text) override;
    void showStatusError(string const& text) override;
    void refuseSession(string const& problem) override;
    void setBusy(bool busy) override;
    void resetButtons() override;
    void showButton(int id, bool show) override;
    void setDefaultButton(int id) override;
    void showOpenInNewWindow(bool show) override;
    void showDeckPage(int page) override;
    void showOmbraNeighbours(bool show) override;
    void openOmbraNeighbours(uint32_t discoveryId) override;
    void closeOmbraNeighbours() override;
    bool legacyMode() override { return legacy; }
    bool autoReconnect() override;
    string addressListFile() override { return listPath; }
    string addressListPassword() override { return masterPassword; }
    void openInitialAddressList() override;
    string sessionsFolder() override { return sessionsPath; }
    IWindow* window() override { return this; }
    void releaseDiscovery() override;
    void createDiscovery() override;

    // Building (the constructor).
    void buildLayout();
    void buildForm(IWindow* top);
    void buildTables();
    void buildMasterPasswordPanes(IWindow* managedPage);
    void buildMenus();
    void detachTables();
    // Fills the form from the parameters, sets the sessions folder and hands
    // the parameters to the login sequence (which may connect at once).
    void applyParameters(zq::message const& params);

    // Form, buttons and modes.
    void onCommand(unsigned id);
    void onEnter();
    void onAddSet();
    void onSelectionChanged();
    void onDefaultButton();
    void updateButtons();
    void toggleAdvancedMode();
    void toggleLegacyMode();
    void zoom(bool in);
    void showCredits();
    // Exit, the close box and another process's quit: the settings saved,
    // then the window and the process end. A save that fails is told in a
    // question naming the file and why; No keeps the window. Without ask
    // (the end of the Windows session, which must not wait on a box) the
    // log says it.
    void exitProgram(bool ask = true);
    void onExitReply(IEvent* event);
    // A failed save of the settings, for a box.
    string settingsNotSavedText(string const& why);
    void updateAgentRow();
    void updateManagedColumns();
    void updateZoomMenu();
    void setZoomedDpi(int dpi);
    // The Session field's text as UTF-8, and a name put into it. The field
    // holds the system's code page: a name given whole (the command line,
    // the settings, Browse, a row) whose letters the code page lacks shows
    // with "?" for them, and is taken whole while the field shows it so.
    string sessionText();
    void setSessionText(string const& utf8);
    // A name picked from the Session list.
    void onSessionPicked(IEvent* event);
    // The first of address, login and password that is still empty; the
    // password when all are filled.
    void focusFirstEmptyField();
    void saveManagedView(bool forAdvanced);
    void loadManagedView(bool forAdvanced);

    // Rows: activation of a row of the three tables, and a row as
    // parameters.
    void onManagedActivated(IObject* object, bool doubleClick);
    void onNeighbourActivated(IObject* object, int column);
    void onAddressChange(IEvent* event);
    // A status error speaks of the address the form held when it came; once
    // the form holds another, it goes, lest it pass for that one's.
    void dropStaleError();
    // The status line without a status error: empty, or the red reason the
    // list in use is not read while it is not.
    void clearStatusLine();
    void onOmbraNeighbourActivated(IObject* object);
    void selectedManagedObjects(vector<IObject*>& out);
    void fillRowParameters(IObject* row, zq::message& params);

    // Address lists (addresslists.cpp): every list operation is a request
    // to the address-list store.
    void sendToStore(unsigned command, zq::message& message);
    // The window's own handler: its requests' replies end with the window.
    Handler* requestHandler();
    void rememberAddressList(string const& path);
    void loadInitialAddressList();
    void newAddressList();
    void openAddressListFile();
    void saveAddressListAs();
    // The store's answer to Save As: the copy becomes the list in use.
    // why is the store's reason when it refused the copy.
    void onSavedAs(string const& path, bool failed, string const& why);
    void importAddresses();
    void exportAddresses(bool withPasswords);
    // The managed table lets go of its rows while a list file loads and
    // takes the whole list in one reload when the last page has come.
    void holdManagedTable();
    void releaseManagedTable();

    // Master password.
    void onUnlock(string const& password);
    void onSetMasterPassword(string const& password);
    // "Confirm:" red while the two texts differ.
    void updateConfirmLabel();
    // Save As, Import and Export: dimmed while the store holds the list
    // unread (locked or refused), as well as while busy.
    void enableListMenus(bool enabled);
    void hideMasterPrompt();
    void showManagedBody();
    void setManagedStatus(unsigned field, string const& text, bool red);
    void focusManagedTable();

    // Sessions folder.
    void setSessionsFolder(string const& path);
    // Moves the session files of the current folder to path and makes it
    // the folder; false when a file could not be moved (the folder stays).
    bool moveSessionsFolder(string const& path);
    void browseSessionsFolder();
    void browseSession();

    // Update check and upgrade.
    void startUpdateCheck();
    void endUpdateCheck();
    void onUpgradeClicked();
    void confirmUpgrade();
    void onUpgradeAnswer(bool yes);
    void startUpgrade();

    // Listeners.
    void onManagedLoaded(IEvent* event);
    void onButton(IEvent* event);
    void onSelection(IEvent* event);
    void onFocusChange(IEvent* event);
    void onConfirmChange(IEvent* event);
    void onPaneButton(IEvent* event);
    void onPasswordPane(IEvent* event);
    void onStoreState(IEvent* event);
    void onSetMasterPasswordMenu(IEvent* event);
    void onOmbraRefreshMenu(IEvent* event);
    void onNeighbourRefresh(IEvent* event);
    void onListOpened(IEvent* event);
    // The status line says why the store did not read the list (a reply's
    // error text), when it did not.
    void showRefusal(IEvent* event);
    // The list in use is not read, and why ("" once it is): the status line
    // says so until then.
    void setListRefusal(string const& text);
    void onUnlockReply(IEvent* event);
    void onAddressListNotify(IEvent* event);
    void onUpdaterNotify(IEvent* event);
    void onUpgradeTimer(IEvent* event);
    void onUpgradeReply(IEvent* event);
    void onRelayoutTimer(IEvent* event);
    void onStartListsTimer(IEvent* event);

    Parts p = {};
    // The address the red status error is about, while one is shown.
    string errorAddress;
    bool errorShown = false;
    ConnectTypes* types = nullptr;
    LoginSequence* login = nullptr;
    Reference<IWindow> root;
    Reference<FieldPane> form;
    Reference<FieldPane> checks;
    Reference<IMenu> menuBar;
    Reference<Separator> agentSeparator;
    Reference<IGenericMap> ombraShown;
    Reference<EventListener> buttonListener;
    Reference<EventListener> selectionListener;
    Reference<EventListener> focusListener;
    Reference<EventListener> sessionPickListener;
    Reference<EventListener> addressListener;
    Reference<EventListener> managedListener;
    Reference<EventListener> neighbourListener;
    Reference<EventListener> ombraListener;
    Reference<EventListener> listOpenedListener;
    Reference<EventListener> unlockListener;
    Reference<EventListener> notifyListener;
    Reference<EventListener> updaterListener;
    Reference<EventListener> upgradeTimerListener;
    Reference<EventListener> upgradeAnswerListener;
    Reference<EventListener> exitAnswerListener;
    // The question of a failed save at exit is open.
    bool askingToExit = false;
    // The settings were saved (or their failure told) on the way out: the
    // window's end does not write them again.
    bool settingsWritten = false;
    Reference<EventListener> relayoutListener;
    Reference<EventListener> managedLoadedListener;
    Reference<EventListener> startListsListener;
    Reference<Handler> updaterHandler;
    // Nothing is addressed to the request handler but replies.
    struct NoRequests : IHandlerHooks {
        void handleRequest(zq::message const&) override {}
    } noRequests;
    Reference<Handler> requests;
    IHandlerHooks* updaterHooks = nullptr;
    Reference<EventListener> storeStateListener;
    bool storeCheckPending = false;
    bool managedHeld = false;
    // The store has answered the open of the list file being loaded.
    bool listOpenAnswered = false;
    bool listsStarted = false;
    // The login sequence asked for the first list before the lists started.
    bool initialListAsked = false;
    enum { kConfirmStep, kStartStep } upgradeStep = kConfirmStep;
    // The parameters the process started with (the list to open first).
    zq::message initialParameters;
    vector<Reference<IBase>> kept;
    bool const embedded;
    bool const ownsServices;
    bool detached = false;
    bool agentEnumBound = false;
    bool advanced = false;
    bool legacy = false;
    bool busy = false;
    bool listMenusEnabled = true;
    bool severalSelected = false;
    string listPath;
    string masterPassword;
    // The name the Session field shows with letters lost, whole; empty
    // when the field's own text is the name.
    string sessionWhole;
    // Why the list in use was not read ("" once one is read).
    string listRefusal;
    // The password the saved form kept belongs to its address and login:
    // started for another device or user, the form offers none rather than
    // one the device would refuse.
    bool passwordKept = false;
    string keptAddress;
    string keptLogin;
    string sessionsPath;
    // The other instances that answered the upgrade's broadcast.
    int instances = 0;
    // The managed table's view of each mode: a settings message and its id.
    Reference<IMessage> managedView[2];
    unsigned managedViewId[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    unsigned neighbourViewId = 0xFFFFFFFF;
    unsigned ombraViewId = 0xFFFFFFFF;
};

// The discovery and update services of the window (made once; released
// with the window).
void getConnectServices();
void releaseConnectServices();

// What activating a neighbour row puts into the address edit: a Qlos
// device's web address, the MAC address (first column, or no IP address),
// an IPv4 or global IPv6 address, or "[link-local%interface]".
string neighbourAddressText(zq::message const& neighbour, bool firstColumn);

// Our licence list, shown by Show Credits.
string creditsText();
