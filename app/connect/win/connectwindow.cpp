/*
 * Builds and runs the connect window: the form, the deck of address tables and log under it, the
 * menus and the status line. Listeners made in the constructor bring in button, table, focus and
 * timer events; these fill the form, switch modes or pass the work to the LoginSequence, and the
 * form and selected rows are packed into parameter messages. The flags busy, advanced and
 * severalSelected, with the login's Ombra mode, decide which rows and buttons show. Creation,
 * settings, parameters and the start of the lists follow in that order; on the way out the form is
 * saved while its controls exist.
 */
#include "app/connect/win/connectwindow.h"

#include <wctype.h>

#include <string>

#include "api/connection/handler.h"
#include "api/container/filteredmap.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/packer/packer.h"
#include "api/window/tablepane.h"
#include "app/art.h"
#include "app/cache.h"
#include "app/connect/connecttypes.h"
#include "app/connect/instances.h"
#include "app/connect/login.h"
#include "app/win/datafolder.h"
#include "app/local/addressstore.h"
#include "app/local/names.h"
#include "app/local/win/discovery.h"
#include "app/local/neighbourreply.h"
#include "app/local/win/updater.h"
#include "app/sessionstart/address.h"
#include "app/sessionstart/params.h"
#include "core/address.h"
#include "core/convert/mac.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "core/timer.h"
#include "gen/type/containers.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/panes/panes.h"
#include "qaw/table/itable.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/header.h"
#include "qaw/widget/label.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/tabs.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/menu.h"
#include "qaw/window/placement.h"

namespace {

Color const kErrorColor(255, 0, 0);
Color const kNormalColor(0, 0, 0);
// The session "Browse..." button: an id the button bar does not use.
constexpr int kBrowseButton = 1;

unsigned const kDiscoveryPath[] = {kLocalHop, kDiscoveryId, kPathEnd};

// The Ombra neighbour map sends the discovery id with every request.
class DiscoveryIdFilter : public IRequestFilter {
public:
    // decorate stamps the id on a request, while accept lets everything through, so the filter
    // adds to the traffic and holds nothing back. The id is fixed for the filter's life; another
    // id needs a new filter.
    explicit DiscoveryIdFilter(uint32_t id) : id(id) {}
    void decorate(zq::message& msg) override { msg.set(zq::STD_ID, id); }
    bool accept(zq::message const&) override { return true; }

private:
    uint32_t id;
};

// Accepts a null pane, so callers have just the returned table to test.
ITable* tableOf(ITablePane* pane) { return pane ? pane->getTable() : nullptr; }

// The list's map, made but not subscribed (ConnectWindow::startLists).
IObjectMap* madeMap(CMap* list)
{
    // The container has to exist before objectMap is asked for. managedMap comes through here on
    // each use, so this relies on createContainer being fit to be called again for the same list.
    list->createContainer();
    return list->objectMap();
}

IStatusBar* statusBarOf(ITablePane* pane)
{
    // The void pointer holds an IWindow, so it has to be cast back to that type first and then
    // down. A direct cast to IStatusBar could give a wrong address where a class has several
    // bases.
    void* bar = pane ? pane->cast(iid::StatusBar) : nullptr;
    return bar ? static_cast<IStatusBar*>(static_cast<IWindow*>(bar)) : nullptr;
}

IWindow* windowOf(IBase* object)
{
    return object ? static_cast<IWindow*>(object->cast(iid::Window)) : nullptr;
}

bool within(IWindow* window, IWindow* ancestor)
{
    // The window counts as being within itself, and a null window is within nothing, so callers
    // may pass the focus window untested.
    for (IWindow* w = window; w; w = w->getParent())
        if (w == ancestor)
            return true;
    return false;
}

// The edits and combos whose focus decides the default button.
bool isFormControl(ConnectWindow::Parts const& p, IWindow* focus)
{
    // The focus may sit in a child of a control, such as the edit of a combo box, so ancestry is
    // tested rather than equality.
    IWindow* const controls[] = {p.address, p.login, p.password, p.note, p.session, p.group, p.agent};
    for (IWindow* c : controls)
        if (c && within(focus, c))
            return true;
    return false;
}

}  // namespace

// Table activation: one listener per table, told which one by a tag.
class ConnectWindow::Activation : public EventListener {
public:
    enum Which { Managed, Neighbours, Ombra };
    Activation(ConnectWindow* window, Which which) : window(window), which(which) {}
    void invoke(IEvent* event) override
    {
        TableEvent* e = static_cast<TableEvent*>(event);
        IObject* object = static_cast<IObject*>(e->getElement());
        // An activation without an element has no row to take values from and is ignored.
        if (!object)
            return;
        switch (which) {
        case Managed:
            window->onManagedActivated(object, e->isDoubleClick());
            break;
        case Neighbours:
            window->onNeighbourActivated(object, e->getColumn());
            break;
        case Ombra:
            window->onOmbraNeighbourActivated(object);
            break;
        }
    }

private:
    ConnectWindow* window;
    Which which;
};

ConnectWindow::ConnectWindow(bool embedded, bool program) : embedded(embedded), ownsServices(program)
{
    // The listeners must exist before buildLayout, which hands them to the widgets it makes.
    buttonListener = newMemberListener(this, &ConnectWindow::onButton);
    selectionListener = newMemberListener(this, &ConnectWindow::onSelection);
    focusListener = newMemberListener(this, &ConnectWindow::onFocusChange);
    sessionPickListener = newMemberListener(this, &ConnectWindow::onSessionPicked);
    addressListener = newMemberListener(this, &ConnectWindow::onAddressChange);
    listOpenedListener = newMemberListener(this, &ConnectWindow::onListOpened);
    unlockListener = newMemberListener(this, &ConnectWindow::onUnlockReply);
    notifyListener = newMemberListener(this, &ConnectWindow::onAddressListNotify);
    updaterListener = newMemberListener(this, &ConnectWindow::onUpdaterNotify);
    upgradeTimerListener = newMemberListener(this, &ConnectWindow::onUpgradeTimer);
    upgradeAnswerListener = newMemberListener(this, &ConnectWindow::onUpgradeReply);
    exitAnswerListener = newMemberListener(this, &ConnectWindow::onExitReply);
    relayoutListener = newMemberListener(this, &ConnectWindow::onRelayoutTimer);
    storeStateListener = newMemberListener(this, &ConnectWindow::onStoreState);
    managedLoadedListener = newMemberListener(this, &ConnectWindow::onManagedLoaded);
    startListsListener = newMemberListener(this, &ConnectWindow::onStartListsTimer);
    managedListener = new Activation(this, Activation::Managed);
    neighbourListener = new Activation(this, Activation::Neighbours);
    ombraListener = new Activation(this, Activation::Ombra);
    types = new ConnectTypes;
    requests = createHandler(&noRequests, kAnyHandlerId);
    // buildLayout ends in resetButtons and updateAgentRow, which ask login for its Ombra mode, so
    // the sequence must be made before it. The same holds for types, whose maps feed the combos
    // and tables.
    login = new LoginSequence(*this);
    if (program)
        setMainWindow(this);
    buildLayout();
}

ConnectWindow::~ConnectWindow()
{
    logStream << "~ConnectWindow\n";
    // The sequence holds a reference to this window, so it goes first, while the panes and lists
    // are still there. types goes after detachTables, which still needs the managed map.
    delete login;
    login = nullptr;
    detachTables();
    kept.clear();
    delete types;
    // The store and the services are shared by the process; just the window made as the program's
    // own releases them.
    if (ownsServices) {
        releaseAddressStore();
        releaseConnectServices();
    }
    logStream << "~ConnectWindow done\n";
}

// The tables let go of the maps and of this window's listeners; the panes
// themselves are held in `kept` until the window goes.
void ConnectWindow::detachTables()
{
    // Both destroyed() and the destructor call this. The flag makes the second call do nothing.
    if (detached)
        return;
    detached = true;
    // A timer left running would call a listener of a window that is gone.
    removeTimer(upgradeTimerListener, nullptr);
    removeTimer(relayoutListener, nullptr);
    removeTimer(startListsListener, nullptr);
    endUpdateCheck();
    // Replies still on their way die with the handler.
    if (requests) {
        requests->close();
        requests = nullptr;
    }
    if (ITable* t = tableOf(p.managed))
        t->removeActivateListener(managedListener);
    if (ITable* t = tableOf(p.neighbours))
        t->removeActivateListener(neighbourListener);
    if (ITable* t = tableOf(p.ombraNeighbours))
        t->removeActivateListener(ombraListener);
    for (ITablePane* pane : {p.managed, p.neighbours, p.ombraNeighbours})
        if (pane)
            pane->setMap(nullptr);
    // types may be null and so may the map, hence the two tests. The observers taken off here are
    // those buildTables put on.
    if (IObjectMap* map = types ? types->managed->objectMap() : nullptr) {
        map->removeObserver(notifyListener);
        map->setLoadedListener(nullptr);
    }
    ombraShown = nullptr;
}

IObjectMap* ConnectWindow::managedMap() { return madeMap(types->managed); }

// The local services the window works with, made with it.
namespace {
// One of each serves the whole process. They are made by getConnectServices, and discovery can
// also be dropped and made again on its own with releaseDiscovery and createDiscovery.
Reference<Discovery> discovery;
Reference<Updater> updater;
}  // namespace

void ConnectWindow::releaseDiscovery()
{
    // The Neighbors list stops following the service while it is there to
    // hear it: its unsubscribe would otherwise leave with the window, after
    // the service, and reach no handler.
    if (IObjectMap* map = types ? types->neighbours->objectMap() : nullptr)
        map->disable();
    discovery = nullptr;
}

void ConnectWindow::createDiscovery()
{
    if (!discovery)
        discovery = new Discovery;
    // After releaseDiscovery the Neighbors list must be started again to follow the new service.
    // If the lists have not started yet, startLists will do it.
    if (listsStarted && types)
        types->neighbours->startedMap();
}

// The order matters. realize, reached through create, registers the window as persistent, so the
// settings are loaded after it. The parameters come after the settings, to override them and to
// check the kept password against the address and login.
bool openConnectWindow(zq::message const& params)
{
    createAddressStore();
    getConnectServices();
    Reference<ConnectWindow> window = new ConnectWindow(false, true);
    window->create(nullptr);
    if (!window->isRealized())
        return false;
    string problem = loadSettings(getUserDataFolder() + "\\settings.cfg.kvw");
    // formToParameters stores the window's position as unsigned, and the cast back to int keeps
    // positions left of or above the main screen: -8 travels as 4294967288 and comes out as -8.
    Point offset(int(params.get(sessionparam::kWindowX)), int(params.get(sessionparam::kWindowY)));
    loadAllSettings(offset);
    window->applyParameters(params);
    if (!problem.empty())
        showError("Settings File",
            problem +
                ": it was not read. The connect window keeps its settings in no file until that one "
                "is moved away.");
    // A timer's message comes only after every posted message and every
    // paint: the lists start, and the list file is read, behind a window
    // already painted.
    addTimer(1, window->startListsListener, nullptr, false);
    return true;
}

void ConnectWindow::onStartListsTimer(IEvent*) { startLists(); }

void ConnectWindow::startLists()
{
    // The lists start once. The timer is removed in case this is called before it fires.
    if (listsStarted)
        return;
    listsStarted = true;
    removeTimer(startListsListener, nullptr);
    // The Ombra Neighbors list is not among them: it needs a discovery id and is enabled in
    // openOmbraNeighbours.
    for (CMap* list : {types->sessions, types->groups, types->managed, types->neighbours})
        list->startedMap();
    // A request for the first address list that came before the lists had started was just noted;
    // it is served now. The flag is cleared before the call so that the request is served once.
    if (initialListAsked) {
        initialListAsked = false;
        openInitialAddressList();
    }
}

void getConnectServices()
{
    // Each service is made when missing, so a repeated call keeps those already running.
    if (!discovery)
        discovery = new Discovery;
    if (!updater)
        updater = new Updater;
}

void releaseConnectServices()
{
    discovery = nullptr;
    updater = nullptr;
}

// Layout

void ConnectWindow::buildLayout()
{
    SurroundedPane* outer = createSurroundedPane(0, 0);
    root = outer;
    add(outer);
    StackPane* top = createStackPane(emToPixels(0.3f), Insets(0, 0, 0, 0));
    top->add(createHeader(string()));
    buildForm(top);
    top->add(createSeparator(false));
    p.status = createStatusBar();
    p.status->addCell(0);
    top->add(p.status);
    outer->setTop(top);

    p.deck = createDeckPane();
    // The tabs are added to the deck first and the log second. That makes page 0 the tables and
    // page 1 the log, the numbers that showPage and setBusy rely on.
    buildTables();
    p.log = createTextEdit(true, false);
    p.log->setEditable(false);
    p.deck->add(p.log);
    p.deck->showPage(0);
    outer->setCenter(p.deck);
    buildMenus();
    // resetButtons reaches the menus, the tabs and the agent row, so it runs after all of them are
    // built.
    resetButtons();
    updateAgentRow();
    updateManagedColumns();
}

void ConnectWindow::buildForm(IWindow* top)
{
    SurroundedPane* area = createSurroundedPane(emToPixels(1.0f), 0);
    form = createFieldPane(false);
    int m = emToPixels(0.6f);
    form->setMargins(Insets(m, m, m, 0));
    // A masked edit shows asterisks and also refuses copying, so its text cannot be taken out
    // through the clipboard.
    auto edit = [&](char const* label, bool masked) {
        ITextEdit* e = createTextEdit(false, false);
        e->setWidthInChars(30);
        if (masked)
            e->setPasswordChar('*');
        // The one-line edit is always the toolkit's own.
        static_cast<TextEdit*>(e)->setCopyBlocked(masked);
        e->addFocusListener(focusListener);
        e->addBlurListener(focusListener);
        form->addRowAfter(createLabel(string(label), false), e, nullptr, nullptr);
        return e;
    };
    auto combo = [&](IGenericMap* source, char const* label, IWindow* trailer) {
        IObjectMap* map = static_cast<IObjectMap*>(source->cast(iid::ObjectMap));
        ComboBox* c = createComboBox(map ? map->getEnum() : nullptr, true);
        c->setWidthInChars(30);
        c->setSortByName(true);
        // The texts start as given: a list that arrives picks nothing.
        c->setAutoSelect(false);
        // Gaining and losing the focus go to the same listener, because either can change which
        // button is the default one.
        c->addFocusListener(focusListener);
        c->addBlurListener(focusListener);
        form->addRowAfter(createLabel(string(label), false), c, trailer, nullptr);
        return c;
    };
    p.address = edit("Connect To:", false);
    p.address->addChangeListener(addressListener);
    p.login = edit("Login:", false);
    p.password = edit("Password:", true);
    // Its button id is free on the button bar, so one listener serves both.
    Toolbar* browse = createToolbar(false);
    browse->addTextButton(kBrowseButton, "Browse...", buttonListener);
    p.sessionBrowse = browse;
    p.session = combo(madeMap(types->sessions), "Session:", browse);
    p.session->setText("<own>");
    p.session->addSelectListener(sessionPickListener);
    p.note = edit("Note:", false);
    p.group = combo(madeMap(types->groups), "Group:", nullptr);
    agentSeparator = createSeparator(false);
    form->addFullRowAfter(agentSeparator, nullptr);
    // The agent list follows the managed addresses only while its row is
    // shown: a combo box that follows thousands of rows slows their loading.
    p.agent = combo(madeMap(types->groups), "Ombra Agent:", nullptr);
    // combo() has just bound a list to the agent field; it is taken off again here. updateAgentRow
    // binds the managed addresses once the row is shown.
    p.agent->setEnum(nullptr);
    p.agent->setSortByName(false);

    p.buttons = createToolbar(false);
    struct Button {
        int id;
        char const* text;
        bool shown;
    };
    Button const buttons[] = {{connectbutton::kAddSet, "Add/Set", true},
        {connectbutton::kConnectToOmbra, "Connect To Ombra", true},
        {connectbutton::kDisconnectFromOmbra, "Disconnect From Ombra", false},
        {connectbutton::kConnect, "Connect", true}, {connectbutton::kConnectToAll, "Connect To All", false},
        {connectbutton::kReconnect, "Reconnect", false}, {connectbutton::kUpgrade, "Upgrade", false},
        {connectbutton::kCancel, "Cancel", false}};
    // The visibility given in the table is the starting state. onSelectionChanged and resetButtons
    // work it out again from the selection and the login's state.
    for (Button const& b : buttons) {
        p.buttons->addTextButton(b.id, string(b.text), buttonListener);
        p.buttons->setButtonVisible(b.id, b.shown);
    }
    form->addFullRowAfter(p.buttons, nullptr);

    checks = createFieldPane(false);
    checks->setMargins(Insets(m, m, m, 0));
    auto check = [&](char const* text, bool on) {
        CheckBox* c = createCheckBox(string(text));
        c->setChecked(on);
        checks->addFullRowAfter(c, nullptr);
        return c;
    };
    p.keepPassword = check("Keep Password", true);
    p.autosave = check("Autosave Session", true);
    p.openInNew = check("Open In New Window", false);
    p.autoReconnect = check("Auto Reconnect", true);

    area->setCenter(form);
    area->setRight(checks);
    top->add(area);
    // Hidden to match advanced, which is off at the start. toggleAdvancedMode shows and hides
    // these same four controls, so a control added here belongs there too.
    for (IWindow* row : {static_cast<IWindow*>(p.session), static_cast<IWindow*>(p.note),
             static_cast<IWindow*>(p.group), static_cast<IWindow*>(p.autosave)})
        row->setVisible(false);
}

void ConnectWindow::buildTables()
{
    ITabbedPane* tabs = createTabbedPane();
    p.tabs = tabs;
    p.deck->add(tabs);

    // The Managed page: the table, or one of the master-password panes in
    // its place; the status bar below stays, for "Bad password" and the
    // store's errors.
    p.managed = createTablePane(true, false);
    // The reference in kept holds the pane until the destructor clears the list, after the tables
    // have been detached.
    kept.push_back(p.managed);
    p.managed->setPermissions(false, true);
    p.managed->setMap(madeMap(types->managed));
    types->managed->addColumns(p.managed);
    DeckPane* body = static_cast<DeckPane*>(static_cast<IWindow*>(p.managed->cast(iid::DeckPane)));
    // Taken before the master-password panes join the deck, so it is the table's own pane. save
    // later finds the deck again as its parent.
    p.managedBody = body->getChild(nullptr);
    buildMasterPasswordPanes(body);
    tabs->addTab("Managed", windowOf(p.managed), 0);
    if (IStatusBar* bar = statusBarOf(p.managed)) {
        p.managedStatus = bar;
        bar->addCell(1);
        bar->addCell(2);
        bar->setCellColor(2, kErrorColor);
    }
    p.managed->addMenuEntry(
        "Set Master Password", newMemberListener(this, &ConnectWindow::onSetMasterPasswordMenu), false);

    p.neighbours = createTablePane(false, false);
    kept.push_back(p.neighbours);
    p.neighbours->setMap(madeMap(types->neighbours));
    types->neighbours->addColumns(p.neighbours);
    // The pane is asked for its toolbar, and without one there is simply no Refresh button.
    if (void* bar = p.neighbours->cast(iid::Toolbar)) {
        Toolbar* toolbar = static_cast<Toolbar*>(static_cast<IWindow*>(bar));
        toolbar->addTextButton(-1, "Refresh", newMemberListener(this, &ConnectWindow::onNeighbourRefresh));
    }
    tabs->addTab("Neighbors", windowOf(p.neighbours), 1);

    p.ombraNeighbours = createTablePane(false, false);
    kept.push_back(p.ombraNeighbours);
    // Only the columns are set here. The pane gets its map when openOmbraNeighbours runs, and its
    // tab stays hidden until the window is in Ombra mode.
    types->ombraNeighbours->addColumns(p.ombraNeighbours);
    p.ombraNeighbours->addMenuEntry(
        "Refresh", newMemberListener(this, &ConnectWindow::onOmbraRefreshMenu), false);
    tabs->addTab("Ombra Neighbors", windowOf(p.ombraNeighbours), 2);
    tabs->setTabVisible(2, false);
    // Changing the tab goes to the selection listener, since several selected rows count only
    // while the Managed tab is in front.
    tabs->setTabListener(selectionListener);

    tableOf(p.managed)->setActivateListener(managedListener, true);
    tableOf(p.managed)->addSelectionListener(selectionListener);
    tableOf(p.neighbours)->setActivateListener(neighbourListener, true);
    tableOf(p.ombraNeighbours)->setActivateListener(ombraListener, true);
    // The map outlives the panes' use of it, so this observer and the loaded listener are removed
    // again in detachTables.
    types->managed->objectMap()->addObserver(notifyListener);
    types->managed->objectMap()->setLoadedListener(managedLoadedListener);
}

void ConnectWindow::buildMenus()
{
    IMenu* file = createPopupMenu();
    file->addItem(connectmenu::kNewList, "New...", false);
    file->addItem(connectmenu::kOpenList, "Open...", false);
    file->addItem(connectmenu::kSaveAs, "Save As...", false);
    file->addSeparator(1003);
    file->addItem(connectmenu::kExitProgram, "Exit", false);
    IMenu* tools = createPopupMenu();
    tools->addItem(connectmenu::kAdvancedMode, "Advanced Mode", false);
    tools->addItem(connectmenu::kLegacyMode, "Legacy Mode", false);
    tools->addSeparator(1009);
    // The text after the tab character is just shown beside the item. The keys themselves work
    // through the accelerator table made in realize, so a change must be made in both places.
    tools->addItem(connectmenu::kZoomIn, "Zoom In\tCtrl+=", false);
    tools->addItem(connectmenu::kZoomOut, "Zoom Out\tCtrl+-", false);
    tools->addSeparator(1010);
    tools->addItem(connectmenu::kImportList, "Import...", false);
    tools->addItem(connectmenu::kExportList, "Export...", false);
    tools->addItem(connectmenu::kExportWithoutPasswords, "Export Without Passwords...", false);
    tools->addSeparator(1014);
    tools->addItem(connectmenu::kMoveSessions, "Move Sessions Folder...", false);
    tools->addItem(connectmenu::kClearCache, "Clear Cache", false);
    tools->addSeparator(1017);
    tools->addItem(connectmenu::kCheckUpdates, "Check For Updates", false);
    tools->addSeparator(1019);
    tools->addItem(connectmenu::kShowCredits, "Show Credits", false);
    menuBar = createMenu();
    menuBar->addSubmenu(0, "File", file);
    menuBar->addSubmenu(0, "Tools", tools);
    p.fileMenu = file;
    p.toolsMenu = tools;
    // Needs p.toolsMenu, set just above.
    updateZoomMenu();
}

void ConnectWindow::realize(IWindow* parent)
{
    // An embedded window is a plain pane: it gets no class, menu, accelerators, message hook or
    // persistence. destroyed() tests the same flag, so what is registered below is what is undone
    // there.
    if (embedded) {
        createPane(parent);
        return;
    }
    // A window class is registered once for a process, however many of these windows are made.
    static bool registered = false;
    if (!registered) {
        registered = true;
        createWindowClass(kConnectClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), createProgramIcon(), 0, 0);
    }
    createWindow(parent, kConnectClass, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, nullptr);
    setText(kConnectTitle);
    if (menuBar)
        SetMenu(getHandle(), menuBar->getHandle());
    vector<ACCEL> keys;
    // Each zoom step has two keys, the one on the main keyboard and the one on the number pad.
    keys.push_back(ACCEL {FVIRTKEY | FCONTROL, VK_OEM_PLUS, connectmenu::kZoomIn});
    keys.push_back(ACCEL {FVIRTKEY | FCONTROL, VK_ADD, connectmenu::kZoomIn});
    keys.push_back(ACCEL {FVIRTKEY | FCONTROL, VK_OEM_MINUS, connectmenu::kZoomOut});
    keys.push_back(ACCEL {FVIRTKEY | FCONTROL, VK_SUBTRACT, connectmenu::kZoomOut});
    createAccelerators(keys);
    setMessageHook(this);
    registerPersistent(this, this);
}

void ConnectWindow::destroyed()
{
    logStream << "ConnectWindow::destroyed\n";
    // The sequence is stopped before anything of the window is taken apart, and the tables are
    // detached before the base class finishes the destruction.
    login->stop();
    if (!embedded) {
        releaseSettingsStore();
        removeMessageHook(this);
        unregisterPersistent(this, this);
    }
    detachTables();
    IWindow::destroyed();
}

void ConnectWindow::showingWindow(bool shown)
{
    IWindow::showingWindow(shown);
    if (shown)
        focusFirstEmptyField();
}

void ConnectWindow::focusFirstEmptyField()
{
    if (!p.address || !isVisible())
        return;
    // Started with an address and a login, the user has the password to type.
    ITextEdit* first = p.address;
    // With an address but no login the login field gets the focus; with both filled it is the
    // password; with no address it stays with the address.
    if (!p.address->getTrimmedText().empty())
        first = p.login->getTrimmedText().empty() ? p.login : p.password;
    first->requestFocus();
}

void* ConnectWindow::cast(unsigned id)
{
    if (id == iid::DefaultAction)
        return static_cast<IDefaultAction*>(this);
    return IWindow::cast(id);
}

bool ConnectWindow::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Menu items and accelerators send no window handle in lParam, while a control's notification
    // does. Only the former are commands here; the rest goes on to the toolkit.
    if (msg == WM_COMMAND && lParam == 0) {
        onCommand(LOWORD(wParam));
        *result = 0;
        return true;
    }
    // The message is not passed on, since the default handling would destroy the window even while
    // exitProgram waits for an answer to its question.
    if (msg == WM_CLOSE) {
        exitProgram();
        *result = 0;
        return true;
    }
    // Agreeing does not yet mean that the session ends, as another program may still refuse. So
    // nothing is saved here; WM_ENDSESSION says in wParam whether it really ends.
    if (msg == WM_QUERYENDSESSION && !embedded) {
        *result = TRUE;
        return true;
    }
    if (msg == WM_ENDSESSION && !embedded) {
        // A logoff or shutdown ends the process soon after this returns: it
        // ends here as at Exit, the settings saved once, on the way out.
        if (wParam)
            exitProgram(false);
        *result = 0;
        return true;
    }
    if (msg == WM_DESTROY && !embedded) {
        // The form is saved while its controls are there: they go with the
        // children, before destroyed() is called. The toolkit's own handling
        // follows. A session that starts goes on after this window: the box
        // of a failed save shows over its main window.
        string why;
        // settingsWritten is already set when exitProgram brought the window here, so the settings
        // are not saved a second time.
        if (!settingsWritten && !saveSettings(string(), &why) && !why.empty())
            showError("Settings File", settingsNotSavedText(why));
        settingsWritten = true;
        return false;
    }
    // lParam is set when the question is about a certain key. Claiming all keys makes the dialog
    // key handling leave Escape and F4 to the control instead of acting on them.
    if (msg == WM_GETDLGCODE && lParam) {
        // Escape and Ctrl+F4 never close the program's first window.
        MSG const* key = reinterpret_cast<MSG const*>(lParam);
        if (key->message == WM_KEYDOWN && (key->wParam == VK_ESCAPE || key->wParam == VK_F4)) {
            *result = DLGC_WANTALLKEYS;
            return true;
        }
    }
    if (msg == interInstanceMessage()) {
        HWND sender = reinterpret_cast<HWND>(lParam);
        // A broadcast comes back to its sender, which must not answer itself or obey its own quit.
        bool self = !embedded && sender == getHandle();
        // Each other instance that answers raises the count by one. The answer to kWhoIsThere is
        // sent without waiting for the receiver, so an instance that hangs does not block this
        // one.
        if (wParam == instancemsg::kHere)
            ++instances;
        else if (wParam == instancemsg::kWhoIsThere && !self && sender && IsWindow(sender))
            SendNotifyMessageA(sender, msg, instancemsg::kHere, 0);
        else if (wParam == instancemsg::kQuit && !self && isProgramWindow(sender))
            exitProgram();
        *result = 0;
        return true;
    }
    return IWindow::onMsg(msg, wParam, lParam, result);
}

void ConnectWindow::layout()
{
    if (root)
        root->setBounds(nullptr, getClientAreaBounds(), 0);
}

Point ConnectWindow::computeSize(int width, int height)
{
    // A width or height that is zero or negative is replaced by 100. An embedded window also asks
    // for at least 520 scaled units of height.
    Point size = root ? root->computeSize(width <= 0 ? 100 : width, height <= 0 ? 100 : height) : Point();
    if (embedded)
        size.y = size.y > dpiScale(520) ? size.y : dpiScale(520);
    return size;
}

void ConnectWindow::dpiChanged()
{
    IWindow::dpiChanged();
    updateZoomMenu();
}

// Keys

bool ConnectWindow::filterMessage(MSG* msg)
{
    // Lets the user move through the table while typing in the address, login or password field:
    // the wheel, the up and down arrows and the page keys are passed to the table on show.
    // Returning false leaves the message to its normal handling.
    if (msg->message != WM_KEYDOWN && msg->message != WM_MOUSEWHEEL)
        return false;
    if (msg->message == WM_KEYDOWN && msg->wParam != VK_PRIOR && msg->wParam != VK_NEXT &&
        msg->wParam != VK_UP && msg->wParam != VK_DOWN)
        return false;
    // In the other fields, such as the combos, these keys keep their own meaning.
    IWindow* focus = getFocusWindow();
    if (!focus || !(within(focus, p.address) || within(focus, p.login) || within(focus, p.password)))
        return false;
    for (ITablePane* pane : {p.managed, p.neighbours, p.ombraNeighbours}) {
        IWindow* w = windowOf(pane);
        ITable* table = tableOf(pane);
        // The tables sit on tabs, so the first one that is shown takes the message and the loop
        // ends there.
        if (!w || !table || !w->isShown())
            continue;
        if (msg->message == WM_MOUSEWHEEL) {
            // The distance is signed. A high word of 0xFF88 must become -120; without the cast to
            // short it would be read as 65416, a turn the other way.
            short delta = short(HIWORD(msg->wParam));
            return table->onMouseWheel(int(LOWORD(msg->wParam)), Point(0, 0), delta);
        }
        return table->onKeyDown(int(msg->wParam), int(msg->lParam));
    }
    return false;
}

void ConnectWindow::onEnter()
{
    // The order of the tests is the order of claim: the password panes first, then a focused
    // table, then the default button.
    IWindow* focus = getFocusWindow();
    // Enter in a master-password pane presses its OK.
    if (focus && (within(focus, p.promptPassword))) {
        p.promptButtons->clickButton(0);
        return;
    }
    if (focus && (within(focus, p.newPassword) || within(focus, p.confirmPassword))) {
        p.setPasswordButtons->clickButton(0);
        return;
    }
    for (ITablePane* pane : {p.managed, p.neighbours}) {
        IWindow* w = windowOf(pane);
        ITable* table = tableOf(pane);
        if (w && table && w->isShown() && focus && within(focus, table)) {
            table->onKeyDown(VK_RETURN, 0);
            return;
        }
    }
    // Without a default button to press, Enter still connects, provided the focus is in the form.
    // Elsewhere it does nothing.
    if (!p.buttons->pressDefaultButton() && isFormControl(p, focus))
        login->onConnect();
}

// Commands

void ConnectWindow::onButton(IEvent* event)
{
    switch (static_cast<ToolbarEvent*>(event)->getButtonId()) {
    case connectbutton::kAddSet:
        onAddSet();
        break;
    case kBrowseButton:
        browseSession();
        break;
    // Both buttons make the same call; onSelectionChanged shows one or the other depending on the
    // number of selected rows.
    case connectbutton::kConnect:
    case connectbutton::kConnectToAll:
        login->onConnect();
        break;
    case connectbutton::kConnectToOmbra:
        login->onConnectOmbra();
        break;
    case connectbutton::kDisconnectFromOmbra:
        login->onDisconnectOmbra();
        break;
    case connectbutton::kReconnect:
        login->onReconnect();
        break;
    case connectbutton::kUpgrade:
        onUpgradeClicked();
        break;
    case connectbutton::kCancel:
        // The one Cancel button serves the update check as well as the login, so both are told.
        endUpdateCheck();
        login->onCancel();
        break;
    }
}

void ConnectWindow::onCommand(unsigned id)
{
    switch (id) {
    case connectmenu::kNewList:
        newAddressList();
        break;
    case connectmenu::kOpenList:
        openAddressListFile();
        break;
    case connectmenu::kSaveAs:
        saveAddressListAs();
        break;
    case connectmenu::kExitProgram:
        exitProgram();
        break;
    case connectmenu::kAdvancedMode:
        toggleAdvancedMode();
        break;
    case connectmenu::kLegacyMode:
        toggleLegacyMode();
        break;
    case connectmenu::kZoomIn:
        zoom(true);
        break;
    case connectmenu::kZoomOut:
        zoom(false);
        break;
    case connectmenu::kImportList:
        importAddresses();
        break;
    case connectmenu::kExportList:
        exportAddresses(true);
        break;
    case connectmenu::kExportWithoutPasswords:
        exportAddresses(false);
        break;
    case connectmenu::kMoveSessions:
        browseSessionsFolder();
        break;
    case connectmenu::kClearCache:
        cleanCache(true);
        break;
    case connectmenu::kCheckUpdates:
        startUpdateCheck();
        break;
    case connectmenu::kShowCredits:
        showCredits();
        break;
    }
}

string ConnectWindow::settingsNotSavedText(string const& why)
{
    // The file's name is UTF-8; the box shows the system's code page.
    return codePageText("The settings were not saved in " + settingsFileName() + ": " + why + ".");
}

// ask is false at a logoff, when nobody is left to answer: the settings are then tried once and
// the program ends whatever the result.
void ConnectWindow::exitProgram(bool ask)
{
    if (!embedded && !settingsWritten) {
        // The question is already open; a second close must not put up another.
        if (ask && askingToExit)
            return;
        string why;
        // A failed save that gives no reason does not hold the program up. With a reason, the
        // window stays open and onExitReply finishes the exit if the answer is yes.
        if (!saveSettings(string(), &why) && !why.empty() && ask) {
            askingToExit = true;
            connectShell()->ask(
                "Settings File", settingsNotSavedText(why) + " Close all the same?", exitAnswerListener);
            return;
        }
        settingsWritten = true;
    }
    destroy();
    PostQuitMessage(0);
}

void ConnectWindow::onExitReply(IEvent* event)
{
    // Cleared whatever the answer is, so that after a "no" the next close can ask again. The
    // window may have been destroyed while the box was open, hence the test that follows.
    askingToExit = false;
    if (isDestroyed() || !static_cast<AnswerEvent*>(event)->getAnswer())
        return;
    // The save has failed, but the user chose to leave. The flag keeps WM_DESTROY from trying
    // again and showing the same error.
    settingsWritten = true;
    destroy();
    PostQuitMessage(0);
}

// Form and rows

void ConnectWindow::fillRowParameters(IObject* row, zq::message& params)
{
    zq::message m;
    // The row is read through its packed message, so the fields are looked up by id rather than
    // from the object.
    managedMap()->packObject(m, row);
    string address = m.get(addr::Address);
    // A session name as a file names it is UTF-8; a row keeps it in the
    // system's code page when that holds it, as older versions did.
    string session = utf8OfKeptText(m.get(addr::Session));
    params.set(sessionparam::kLogin, m.get(addr::User));
    params.set(sessionparam::kPassword, m.get(addr::Password));
    params.set(sessionparam::kConnectTo, address);
    params.set(sessionparam::kSecure, true);
    // The file is worked out from the folder, the session name and the address, with fileIsThere
    // as the test for what exists.
    params.set(sessionparam::kSessionFile, sessionFileToOpen(sessionsPath, session, address, fileIsThere));
    params.set(sessionparam::kSession, session);
    params.set(sessionparam::kNoSave, m.get(addr::DontSaveSession));
}

void ConnectWindow::formToParameters(zq::message& params)
{
    string address = p.address->getTrimmedText();
    string session = sessionText();
    params.set(sessionparam::kLogin, p.login->getTrimmedText());
    // The address and login are trimmed, but the password is passed as typed, since spaces may be
    // part of it.
    params.set(sessionparam::kPassword, p.password->getText());
    params.set(sessionparam::kConnectTo, address);
    params.set(sessionparam::kSecure, true);
    params.set(sessionparam::kSessionFile, sessionFileToOpen(sessionsPath, session, address, fileIsThere));
    params.set(sessionparam::kSession, session);
    // A hidden box does not count: outside Advanced Mode the session is saved even if Autosave was
    // unticked before the row was hidden.
    params.set(sessionparam::kNoSave, p.autosave->isVisible() && !p.autosave->isChecked());
    params.set(sessionparam::kAutoReconnect, p.autoReconnect->isChecked());
    params.set(sessionparam::kKeepPassword, p.keepPassword->isChecked());
    params.set(sessionparam::kNote, p.note->getText());
    params.set(sessionparam::kGroup, p.group->getText());
    Rect bounds = getBounds();
    // The position may be negative; the cast keeps its bits, and openConnectWindow casts them back
    // to int.
    params.set(sessionparam::kWindowX, unsigned(bounds.left));
    params.set(sessionparam::kWindowY, unsigned(bounds.top));
    params.set(sessionparam::kNewWindow, p.openInNew->isVisible() && p.openInNew->isChecked());
}

void ConnectWindow::selectedManagedObjects(vector<IObject*>& out)
{
    // The pointers put in out belong to the map, so they are for use at once and not for keeping.
    // A selected key whose object is no longer in the map is left out, so there may be fewer rows
    // than keys.
    out.clear();
    ITable* table = tableOf(p.managed);
    if (!table)
        return;
    vector<unsigned> keys;
    table->getSelectedKeysInOrder(keys);
    IObjectMap* map = managedMap();
    for (unsigned key : keys)
        if (IObject* o = map->findObject(key))
            out.push_back(o);
}

unsigned ConnectWindow::selectedRowCount()
{
    vector<IObject*> rows;
    selectedManagedObjects(rows);
    return rows.size();
}

void ConnectWindow::rowToParameters(unsigned index, zq::message& params)
{
    vector<IObject*> rows;
    selectedManagedObjects(rows);
    // An index past the selection leaves params untouched; no error is reported.
    if (index < rows.size())
        fillRowParameters(rows[index], params);
}

bool ConnectWindow::managedAddressToParameters(string const& address, zq::message& params)
{
    IObjectMap* map = managedMap();
    vector<unsigned> ids;
    map->getIds(ids);
    for (unsigned id : ids) {
        IObject* o = map->findObject(id);
        zq::message m;
        if (o)
            map->packObject(m, o);
        // The comparison is exact, case and spaces included, and the first match in the order of
        // getIds wins.
        if (o && m.get(addr::Address) == address) {
            fillRowParameters(o, params);
            return true;
        }
    }
    return false;
}

string ConnectWindow::addressText() { return p.address->getTrimmedText(); }
string ConnectWindow::agentText() { return p.agent->getText(); }
void ConnectWindow::setAgentText(string const& text) { p.agent->setText(text); }

void ConnectWindow::onAddSet()
{
    dropStaleError();
    zq::message m;
    m.set(addr::Address, p.address->getTrimmedText());
    m.set(addr::User, p.login->getTrimmedText());
    m.set(addr::Note, p.note->getText());
    m.set(addr::Group, p.group->getText());
    m.set(addr::OmbraAgent, p.agent->getText());
    m.set(addr::KeepPassword, p.keepPassword->isChecked());
    // The list keeps the name in the code page when that holds it, as older
    // versions read it, else whole.
    string session = sessionText();
    string kept = codePageText(session);
    // The code-page form is kept when converting it back gives the same name. A letter the code
    // page lacks comes back as something else, such as "?", and then the UTF-8 text is stored
    // instead.
    m.set(addr::Session, utf8OfCodePage(kept) == session ? kept : session);
    m.set(addr::DontSaveSession, p.autosave->isVisible() && !p.autosave->isChecked());
    m.set(addr::SecureMode, true);
    // Without Keep Password the field is left out of the message altogether, so the password does
    // not reach the list.
    if (p.keepPassword->isChecked())
        m.set(addr::Password, p.password->getText());
    IObjectMap* map = managedMap();
    // A new object takes the map's defaults; the form's values go over them.
    Reference<IObject> object = map->createObject(m, kNoKey);
    if (!object)
        return;
    if (IPacker* packer = object->getPacker())
        packer->unpack(m, object);
    map->setObject(object, nullptr);
    // Brings the Managed tab to the front, where the new or changed row is.
    p.tabs->selectTab(0);
}

void ConnectWindow::onManagedActivated(IObject* object, bool doubleClick)
{
    // The activated row is used when it belongs to the selection or when nothing is selected.
    // Otherwise the first selected row is taken, so the form follows the selection.
    vector<IObject*> rows;
    selectedManagedObjects(rows);
    IObject* row = object;
    bool among = false;
    for (IObject* r : rows)
        among = among || r == object;
    if (!among && !rows.empty())
        row = rows[0];
    zq::message m;
    managedMap()->packObject(m, row);
    p.address->setText(m.get(addr::Address));
    p.login->setText(m.get(addr::User));
    p.note->setText(m.get(addr::Note));
    p.group->setText(m.get(addr::Group));
    // In Ombra mode the agent field is disabled and describes the session in progress, so a row
    // must not overwrite it.
    if (advanced && !login->ombraMode())
        p.agent->setText(m.get(addr::OmbraAgent));
    bool keep = m.get(addr::KeepPassword);
    p.keepPassword->setChecked(keep);
    string session = utf8OfKeptText(m.get(addr::Session));
    setSessionText(session.empty() ? string("<own>") : session);
    p.autosave->setChecked(!m.get(addr::DontSaveSession));
    // A row that keeps no password empties the field, so the password of the row chosen before
    // cannot be sent to this address.
    p.password->setText(keep ? m.get(addr::Password) : string());
    p.password->requestFocus();
    dropStaleError();
    // Comes last, since connecting reads the form filled above.
    if (doubleClick)
        login->onConnect();
}

string neighbourAddressText(zq::message const& m, bool firstColumn)
{
    zq::addr6 ip = m.get(nbr::Address);
    IPv6Address a;
    memcpy(a.bytes, ip.bytes, 16);
    string text = a.toString(true);
    // Tested first, so a neighbour with this flag gives a web address whichever column was
    // clicked.
    if (m.get(nbr::Qlos))
        return "http://" + text + "/";
    // The first column stands for the MAC address. It is also the fallback when the neighbour has
    // no IP address to connect to.
    if (firstColumn || a.isUnspecified())
        return macText(m.get(nbr::Mac));
    // Tests for a link-local address, fe80::/10: the first byte is 0xfe and the top two bits of
    // the second are 10. 0x80 passes, 0xc0 does not. Such an address means something on one
    // interface only, so the scope id is added, giving a form such as [fe80::1%4].
    if (!a.isMapped() && a.bytes[0] == 0xfe && (a.bytes[1] & 0xc0) == 0x80)
        return "[" + text + "%" + toDecimal(m.get(nbr::ScopeId)) + "]";
    return text;
}

void ConnectWindow::onNeighbourActivated(IObject* object, int column)
{
    zq::message m;
    static_cast<IObjectMap*>(types->neighbours->objectMap())->packObject(m, object);
    // A click in column 0 asks for the MAC address, any other for the IP address. The user then
    // still has the login to give, so the focus goes there.
    p.address->setText(neighbourAddressText(m, column == 0));
    p.login->requestFocus();
    p.note->setText(m.get(nbr::Identity));
    updateButtons();
}

void ConnectWindow::onOmbraNeighbourActivated(IObject* object)
{
    zq::message m;
    types->ombraNeighbours->objectMap()->packObject(m, object);
    // The MAC address is taken whatever column was clicked, unlike in the Neighbors table.
    p.address->setText(macText(m.get(zq::raw_id(1))));
    p.note->setText(m.get(zq::string_id(6)));
    p.login->requestFocus();
    dropStaleError();
}

void ConnectWindow::onAddressChange(IEvent*) { dropStaleError(); }

void ConnectWindow::dropStaleError()
{
    // An error belongs to the address it was shown for. It stays while that address is in the
    // field and goes at the first edit that changes it; blanks around it do not count, since the
    // text is trimmed.
    if (errorShown && addressText() != errorAddress)
        clearStatusLine();
}

void ConnectWindow::clearStatusLine()
{
    errorShown = false;
    // A list not read stays so whatever the form does: its line stays.
    p.status->setCellColor(0, listRefusal.empty() ? kNormalColor : kErrorColor);
    p.status->setCellText(0, listRefusal.empty() ? string() : "ERROR: " + listRefusal);
}

// Buttons and modes

void ConnectWindow::onSelection(IEvent*) { onSelectionChanged(); }

void ConnectWindow::onSelectionChanged()
{
    // During an attempt the buttons belong to the login sequence. resetButtons calls this again
    // once busy is off.
    if (busy)
        return;
    // Two rows or more count as several, and just while the Managed tab is in front: a selection
    // left behind on a hidden tab must not turn Connect into Connect To All.
    severalSelected = p.tabs->getSelectedTab() == 0 && selectedRowCount() >= 2;
    bool ombra = login->ombraMode();
    if (severalSelected) {
        p.buttons->setButtonVisible(connectbutton::kConnect, false);
        p.buttons->setButtonVisible(connectbutton::kConnectToOmbra, false);
        p.buttons->setButtonVisible(connectbutton::kConnectToAll, true);
    } else {
        p.buttons->setButtonVisible(connectbutton::kConnect, true);
        // Offered when no agent session is up and no agent is named in the field.
        p.buttons->setButtonVisible(connectbutton::kConnectToOmbra, !ombra && p.agent->getText().empty());
        p.buttons->setButtonVisible(connectbutton::kDisconnectFromOmbra, ombra);
        p.buttons->setButtonVisible(connectbutton::kConnectToAll, false);
    }
    onDefaultButton();
}

void ConnectWindow::onFocusChange(IEvent*) { onDefaultButton(); }

void ConnectWindow::onDefaultButton()
{
    IWindow* focus = getFocusWindow();
    // -1 leaves no default button. With the focus in a table, Enter should go to the table and not
    // start a connection.
    if (busy || !isFormControl(p, focus))
        p.buttons->setDefaultButton(-1);
    else
        p.buttons->setDefaultButton(severalSelected ? connectbutton::kConnectToAll : connectbutton::kConnect);
}

void ConnectWindow::updateButtons()
{
    clearStatusLine();
    p.buttons->setButtonVisible(connectbutton::kConnectToOmbra,
        !severalSelected && !login->ombraMode() && p.agent->getText().empty());
}

void ConnectWindow::showStatus(string const& text)
{
    // An empty text restores the resting state, which is the red refusal line if the address list
    // could not be read.
    if (text.empty()) {
        clearStatusLine();
        return;
    }
    // Plain status is not an error, so a later edit of the address must not wipe it.
    errorShown = false;
    p.status->setCellColor(0, kNormalColor);
    p.status->setCellText(0, text);
}

void ConnectWindow::showStatusError(string const& text)
{
    // Must come first: resetButtons clears the status line and errorShown, and would undo
    // everything set below.
    resetButtons();
    p.status->setCellColor(0, kErrorColor);
    p.status->setCellText(0, "ERROR: " + text);
    errorAddress = addressText();
    errorShown = true;
}

// Whether a letter was lost is worked out before the field is reset, since it depends on what the
// field shows. A "?" counts as lost unless the field still shows the code-page form of a name that
// is held whole.
void ConnectWindow::refuseSession(string const& problem)
{
    // A "?" in a name that came through the code page may be a letter the
    // code page lacks, typed or kept so by an older version: Windows takes
    // the letter, the field cannot.
    bool lost = problem.find('?') != string::npos &&
        (sessionWhole.empty() || p.session->getText() != codePageText(sessionWhole));
    // Outside Advanced Mode the session row is hidden: a refused name left
    // in it would refuse every later start with nothing to clear.
    setSessionText("<own>");
    // After setSessionText, so that the form is already back to <own> when the message says so.
    showStatusError(problem +
        (lost ? "; the Session field writes \"?\" for a letter this system's code page cannot write: "
                "give such a name on the command line or with Session > Save As"
              : "") +
        "; the session is <own> again");
}

string ConnectWindow::sessionText()
{
    // The whole name counts as long as the field still shows its code-page form. Once the user
    // edits the text the two differ, and the field's own text is converted instead.
    string text = p.session->getText();
    if (!sessionWhole.empty() && text == codePageText(sessionWhole))
        return sessionWhole;
    return utf8OfCodePage(text);
}

void ConnectWindow::onSessionPicked(IEvent*)
{
    // The list shows the names in the code page: a name with letters it
    // lacks is the one session file of the folder that shows so.
    string shown = p.session->getText();
    // A name without "?" has lost nothing and needs no search through the folder.
    vector<string> files;
    if (shown.find('?') == string::npos || sessionsPath.empty() || !listDirectory(sessionsPath, files))
        return;
    string whole;
    unsigned found = 0;
    for (string const& file : files) {
        string name;
        if (sessionNameOf(file, name) && codePageText(name) == shown) {
            whole = name;
            ++found;
        }
    }
    // With two files that show alike there is no telling which was meant, so the text in the field
    // stands.
    if (found == 1)
        setSessionText(whole);
}

void ConnectWindow::setSessionText(string const& utf8)
{
    // sessionWhole is filled only when the name does not survive the trip through the code page.
    // If a letter becomes "?", converting back gives "?" and not the letter, so the whole name is
    // kept beside the field; otherwise it is emptied, which also drops that of an earlier name.
    string shown = codePageText(utf8);
    sessionWhole = utf8OfCodePage(shown) == utf8 ? string() : utf8;
    p.session->setText(shown);
}

void ConnectWindow::setBusy(bool on)
{
    // Set before the calls below, because they and what they lead to go by the new state.
    busy = on;
    bool ombra = login->ombraMode();
    IWindow* const controls[] = {p.address, p.login, p.password, p.session, p.note, p.group, p.keepPassword,
        p.autosave, p.openInNew, p.autoReconnect};
    for (IWindow* c : controls)
        c->setEnabled(!on);
    // In Ombra mode the agent stays locked even when the window is idle, as the session with it is
    // still up.
    p.agent->setEnabled(!on && !ombra);
    // A session chosen meanwhile would change the attempt under way.
    p.sessionBrowse->setButtonEnabled(kBrowseButton, !on);
    for (unsigned id : {connectmenu::kNewList, connectmenu::kOpenList})
        p.fileMenu->enable(id, !on);
    // The flag is unchanged, but the call is made again because busy has changed.
    enableListMenus(listMenusEnabled);
    p.toolsMenu->enable(connectmenu::kCheckUpdates, !on && !ombra);
    // The tables are hidden during an attempt, to keep other rows from being chosen; the log on
    // page 1 stays in view.
    p.deck->setVisible(!on || p.deck->getCurrentPage() == 1);
    p.buttons->setButtonVisible(connectbutton::kAddSet, !on);
    updateAgentRow();
    relayout();
}

void ConnectWindow::resetButtons()
{
    // Busy has to be off first, or onSelectionChanged below would return without setting the
    // buttons.
    setBusy(false);
    bool ombra = login->ombraMode();
    p.tabs->setTabVisible(1, !ombra);
    p.tabs->setTabVisible(2, ombra);
    clearStatusLine();
    for (int id : {connectbutton::kCancel, connectbutton::kReconnect, connectbutton::kUpgrade})
        p.buttons->setButtonVisible(id, false);
    onSelectionChanged();
    p.openInNew->setVisible(true);
    // buildLayout calls this before the window exists, when there is nothing to focus.
    if (isRealized())
        p.address->requestFocus();
    relayout();
}

void ConnectWindow::showButton(int id, bool show) { p.buttons->setButtonVisible(id, show); }
void ConnectWindow::setDefaultButton(int id) { p.buttons->setDefaultButton(id); }

void ConnectWindow::showOpenInNewWindow(bool show)
{
    p.openInNew->setVisible(show);
    relayout();
}

void ConnectWindow::showDeckPage(int page)
{
    p.deck->showPage(page);
    // setBusy may have hidden the deck, so choosing a page is not enough to make it seen.
    p.deck->setVisible(true);
    relayout();
}

void ConnectWindow::showOmbraNeighbours(bool show)
{
    // The two neighbour tabs take each other's place; the Managed tab is not touched.
    p.tabs->setTabVisible(1, !show);
    p.tabs->setTabVisible(2, show);
    if (show)
        p.tabs->selectTab(2);
    updateAgentRow();
}

void ConnectWindow::openOmbraNeighbours(uint32_t discoveryId)
{
    IGenericMap* shown = types->ombraNeighbours->createContainer();
    IObjectMap* map = types->ombraNeighbours->objectMap();
    // The filter and the refresh are set before the map is enabled, so that its first request
    // already carries the discovery id.
    map->setRequestFilter(new DiscoveryIdFilter(discoveryId));
    map->setRefresh(1000, 0);
    map->enable(true);
    // The table shows a filtered view over the full map. ombraShown holds the view until
    // closeOmbraNeighbours or detachTables lets it go.
    ombraShown = createFilteredMap(shown, types->activeOnly, map->getFactory(), false);
    p.ombraNeighbours->setMap(ombraShown);
}

void ConnectWindow::closeOmbraNeighbours()
{
    // The table lets go of the view before the map is emptied, so it does not follow the rows
    // being removed. Clearing the map makes the next agent's list start empty.
    p.ombraNeighbours->setMap(nullptr);
    ombraShown = nullptr;
    if (IObjectMap* map = types->ombraNeighbours->objectMap()) {
        map->disable();
        map->clear();
    }
}

bool ConnectWindow::autoReconnect() { return p.autoReconnect->isChecked(); }

void ConnectWindow::updateAgentRow()
{
    bool shown = advanced || login->ombraMode();
    // A hidden agent name would still be read by agentText and would keep the Connect To Ombra
    // button away, so it is emptied.
    if (!shown)
        p.agent->setText(string());
    // The list is changed when the row appears or goes, and once at the start whatever the state,
    // which agentEnumBound sees to. The text is put back because setting a list may change it.
    if (shown != p.agent->isVisible() || !agentEnumBound) {
        string text = p.agent->getText();
        p.agent->setEnum(shown ? madeMap(types->managed)->getEnum() : nullptr);
        p.agent->setText(text);
    }
    agentEnumBound = true;
    p.agent->setVisible(shown);
    agentSeparator->setVisible(shown);
    p.managed->setColumnVisibleByName("Ombra Agent", shown);
}

// Runs after a view has been loaded, since a stored view may bring back columns that the mode
// hides or hide those that must show.
void ConnectWindow::updateManagedColumns()
{
    p.managed->setColumnVisibleByName("Address", true);
    p.managed->setColumnVisibleByName("User", true);
    for (char const* name : {"Session", "Group", "Note"})
        p.managed->setColumnVisibleByName(name, advanced);
    p.managed->setColumnVisibleByName("Ombra Agent", advanced || login->ombraMode());
}

void ConnectWindow::saveManagedView(bool forAdvanced)
{
    // Slot 1 is the view of Advanced Mode, slot 0 the plain one. An empty slot gets a message here
    // on first use.
    Reference<IMessage>& view = managedView[forAdvanced ? 1 : 0];
    if (!view)
        view = createMessage();
    p.managed->save(view, 0x4000);
}

void ConnectWindow::loadManagedView(bool forAdvanced)
{
    // A mode that has no stored view yet takes over the table as it stands.
    if (IMessage* view = managedView[forAdvanced ? 1 : 0])
        p.managed->load(view);
}

void ConnectWindow::toggleAdvancedMode()
{
    // The layout is saved under the old mode before the flag flips; afterwards it would land in
    // the slot of the mode being entered and overwrite that one's view.
    saveManagedView(advanced);
    advanced = !advanced;
    p.toolsMenu->setChecked(connectmenu::kAdvancedMode, advanced);
    for (IWindow* w : {static_cast<IWindow*>(p.session), static_cast<IWindow*>(p.note),
             static_cast<IWindow*>(p.group), static_cast<IWindow*>(p.autosave)})
        w->setVisible(advanced);
    updateAgentRow();
    loadManagedView(advanced);
    updateManagedColumns();
    // The layout is done from a timer, after the messages that the changes above have posted.
    addTimer(1, relayoutListener, nullptr, false);
}

void ConnectWindow::onRelayoutTimer(IEvent*) { relayout(); }

void ConnectWindow::toggleLegacyMode()
{
    legacy = !legacy;
    p.toolsMenu->setChecked(connectmenu::kLegacyMode, legacy);
}

void ConnectWindow::updateZoomMenu()
{
    int dpi = getDpi();
    // Snapping one past the present DPI gives the next step if there is one. At the end of the
    // range the value does not grow, and the menu item is disabled.
    p.toolsMenu->enable(connectmenu::kZoomIn, snapDpi(dpi + 1) > dpi);
    p.toolsMenu->enable(connectmenu::kZoomOut, snapDpi(dpi - 1) < dpi);
}

void ConnectWindow::setZoomedDpi(int dpi)
{
    int current = getDpi();
    if (dpi == current)
        return;
    // The DPI without zoom, found by taking the zoom steps back. It goes to setDpi with the new
    // value, so that the zoom is counted from there.
    int starting = rescaleDPI(current, -getZoom());
    // Read before the change, so that the top left corner stays in place while the size follows
    // the contents. An embedded window is sized by its parent and is left alone.
    Rect before = getBounds();
    setDpi(dpi, starting);
    doDpiChange();
    if (isRealized() && !embedded) {
        Point size = clientAreaToFrame(computeSize(0, 0));
        setBounds(nullptr, Rect(before.left, before.top, before.left + size.x, before.top + size.y), 0);
    }
    relayout();
    updateZoomMenu();
}

void ConnectWindow::zoom(bool in)
{
    int dpi = getDpi();
    // One past the present value is enough, as snapDpi moves it on to the neighbouring step. At
    // the end of the range it gives the same DPI back, and setZoomedDpi returns at once.
    setZoomedDpi(snapDpi(in ? dpi + 1 : dpi - 1));
}

void ConnectWindow::onNeighbourRefresh(IEvent*)
{
    zq::message m;
    // detachTables sets the handler to null, so a click that arrives after it is dropped.
    if (requests)
        requests->sendCmd(1, kDiscoveryPath, m);
}

void ConnectWindow::onOmbraRefreshMenu(IEvent*) { login->refreshOmbraNeighbours(); }
