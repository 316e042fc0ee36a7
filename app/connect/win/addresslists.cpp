// The connect window's File menu, the address-list part of its Tools menu,
// the two master-password panes, the sessions folder and the update check.
// Every list operation is a request to the address-list store [0, 1].
#include <windows.h>

#include "api/connection/handler.h"
#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/connect/win/connectwindow.h"
#include "app/connect/instances.h"
#include "app/connect/login.h"
#include "app/win/datafolder.h"
#include "app/local/addressstore.h"
#include "app/local/win/updater.h"
#include "app/sessionstart/address.h"
#include "app/sessionstart/params.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "core/timer.h"
#include "crypto/util.h"
#include "qaw/gdi/dpi.h"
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

namespace {

Color const kErrorColor(255, 0, 0);
Color const kNormalColor(0, 0, 0);

// A path is a zero-argument route to one part of the program: the local hop, the id of the part,
// then kPathEnd, which marks where the array stops.
unsigned const kStorePath[] = {kLocalHop, kAddressStoreId, kPathEnd};
unsigned const kUpdaterPath[] = {kLocalHop, kUpdaterId, kPathEnd};

// Pages of the Managed tab's deck.
enum ManagedPage { kTablePage = 0, kPromptPage = 1, kSetPasswordPage = 2 };

// The answer of a master-password pane: OK with the text, or Cancel.
class PasswordEvent : public IEvent {
public:
    PasswordEvent(bool cancelled, string const& text) : cancelled(cancelled), text(text) {}
    // The text may be a master password, so its bytes are overwritten before the string gives up
    // its memory.
    ~PasswordEvent() override { secureWipe(text.begin(), text.size()); }
    bool cancelled;
    string text;
};

// The file's name without its folder.
string fileName(string const& path)
{
    // Starting at -1 makes a path without a separator come back whole, since the cut then begins
    // at 0. In "C:\lists\a.cdb" the last separator is at 8, so the name starts at 9: "a.cdb". Both
    // kinds of slash count.
    int slash = -1;
    for (unsigned i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            slash = int(i);
    return path.substr(unsigned(slash + 1), path.size());
}

// The file's name without its folder and extension.
string baseName(string const& path)
{
    string name = fileName(path);
    // A dot at position 0 does not start an extension: ".cdb" stays as it is, while "home.old.cdb"
    // loses only its last part and becomes "home.old".
    int dot = name.rfind('.');
    return dot > 0 ? name.substr(0, unsigned(dot)) : name;
}

// Why the store did not read a list file ("holds more than 1048576
// addresses"), or empty when it read it.
string refusalIn(IEvent* event)
{
    vector<string> why = static_cast<MessageEvent*>(event)->getMessageRef().get(kErrorTexts);
    return why.empty() ? string() : why[0];
}

bool hasExtension(string const& path)
{
    // Searching from the end lets a separator settle the matter before a dot in a folder name is
    // met: "C:\my.lists\home" has no extension. The index is i - 1, so the unsigned counter stops
    // at 0 without wrapping, and an empty path gives false.
    for (unsigned i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '.')
            return true;
        if (c == '\\' || c == '/')
            return false;
    }
    return false;
}

string withExtension(string const& path, char const* extension)
{
    // An extension the user typed is kept, whatever it is: "home" becomes "home.cdb", but
    // "home.txt" stays "home.txt".
    return hasExtension(path) ? path : path + extension;
}

bool replyFailed(IEvent* event)
{
    return isError(static_cast<MessageEvent*>(event)->getMessage(), nullptr, nullptr);
}

DeckPane* managedDeck(ConnectWindow::Parts const& p)
{
    // The deck is found as the parent of the managed body, so the cast holds only while that body
    // sits directly in a DeckPane. Null means the tab has no body; callers check for it before
    // they switch or read pages.
    return p.managedBody ? static_cast<DeckPane*>(p.managedBody->getParent()) : nullptr;
}

// The hooks of the updater subscription's handler: every notification goes
// to the window.
class UpdaterHooks : public IHandlerHooks {
public:
    explicit UpdaterHooks(EventListener* listener) : listener(listener) {}
    void handleRequest(zq::message const& request) override
    {
        // The reference keeps the new event alive until its delivery has returned.
        Reference<IEvent> e = createMessageEvent(request);
        deliverEvent(listener, e);
    }
    Reference<EventListener> listener;
};

// The error text of a failed reply, empty when it has none.
string errorTextIn(IEvent* event)
{
    string text;
    // The result is ignored on purpose: only the text matters here, and it stays empty when
    // isError fills in nothing.
    isError(static_cast<MessageEvent*>(event)->getMessageRef(), nullptr, &text);
    return text;
}

// A file operation's reply: a failure is shown with the path.
class FileReply : public EventListener {
public:
    FileReply(ILoginForm* form, char const* failure, char const* notDone, string const& path)
        : form(form), failure(failure), notDone(notDone), path(path)
    {
    }
    void invoke(IEvent* event) override
    {
        // Success is silent; the user hears only of failures.
        if (!replyFailed(event))
            return;
        string why = refusalIn(event);
        // The list in use takes nothing and gives no copy while it is not
        // read: the store says which and why.
        string text = errorTextIn(event);
        // The most telling text wins. A refused list file gives "home.cfg holds more than 1048576
        // addresses: not imported", another error with a text gives "home.cfg not imported: " and
        // that text, and a failure without either gives the general sentence with the full path.
        if (!why.empty())
            form->showStatusError(fileName(path) + " " + why + ": " + notDone);
        else if (!text.empty())
            form->showStatusError(fileName(path) + " " + notDone + ": " + text);
        else
            form->showStatusError(failure + path);
    }

private:
    ILoginForm* form;
    char const* failure;
    char const* notDone;
    string path;
};

}  // namespace

// Carries the path of the copy until the store answers, because listPath goes on naming the list
// in use until the copy is known to be written.
class ConnectWindow::SaveAsReply : public EventListener {
public:
    SaveAsReply(ConnectWindow* window, string const& path) : window(window), path(path) {}
    void invoke(IEvent* event) override { window->onSavedAs(path, replyFailed(event), errorTextIn(event)); }

private:
    ConnectWindow* window;
    string path;
};

// Requests go through the window's own handler when it has one, else through the global one, so
// the code below need not care which is there.
Handler* ConnectWindow::requestHandler() { return requests ? requests.get() : getGlobalHandler(); }

// For commands whose outcome the window does not wait for: no listener is passed, so a failure is
// not reported here.
void ConnectWindow::sendToStore(unsigned command, zq::message& message)
{
    requestHandler()->sendCmd(command, kStorePath, message);
}

// Lists

void ConnectWindow::openAddressList(string const& path, string const& password)
{
    // An embedded window leaves its title alone. Otherwise "C:\lists\home.cdb" shows as "(home)"
    // after the program's title.
    if (!embedded)
        setText(string(kConnectTitle) + " (" + baseName(path) + ")");
    listPath = path;
    masterPassword = password;
    // The table is held and listOpenAnswered cleared before the request goes out. A load of the
    // previous list that finishes in between then finds the flag false in onManagedLoaded and
    // cannot release the table too early.
    holdManagedTable();
    listOpenAnswered = false;
    zq::message m;
    m.set(zq::string_id(1), path);
    m.set(zq::string_id(3), password);
    requestHandler()->requestCmd(3, kStorePath, m, listOpenedListener, 0);
}

void ConnectWindow::holdManagedTable()
{
    // Opening another list while the table is still held changes nothing here: one hold, ended by
    // one release, covers both. Without a table managedHeld stays false, which is why
    // releaseManagedTable may use p.managed unchecked.
    ITable* table = p.managed ? p.managed->getTable() : nullptr;
    if (managedHeld || !table)
        return;
    // Row by row, a list of thousands costs the table a sorted insert and
    // a repaint per page of the store's replies.
    managedHeld = true;
    // Without data the table no longer follows the map; releaseManagedTable gives the map back in
    // one step once it is filled.
    table->setTableData(nullptr);
}

void ConnectWindow::releaseManagedTable()
{
    if (!managedHeld)
        return;
    managedHeld = false;
    if (ITable* table = p.managed->getTable())
        table->setTableData(managedMap());
}

void ConnectWindow::onManagedLoaded(IEvent* event)
{
    // Only a load that began after the store opened the file holds it.
    if (!managedHeld || !listOpenAnswered)
        return;
    // A reply that still carries STD_GETALLID leaves the table held, as the load is not over. One
    // without it ends the load, and so does a failed one: otherwise the table would stay empty
    // after an error.
    zq::message const& reply = static_cast<MessageEvent*>(event)->getMessageRef();
    if (replyFailed(event) || !reply.has(zq::STD_GETALLID))
        releaseManagedTable();
}

void ConnectWindow::onListOpened(IEvent* event)
{
    // Set for every answer, locked and refused lists included, so that a load finishing later may
    // release the table.
    listOpenAnswered = true;
    zq::message reply = static_cast<MessageEvent*>(event)->getMessage();
    // Field 2 says that the list needs a password. The early return matters: the lines below would
    // turn on the menus of a list that is still locked.
    if (reply.get(zq::bool_id(2))) {
        // Locked, the list is not refused (yet): the line of the one before goes.
        setListRefusal(string());
        showMasterPasswordPrompt();
        return;
    }
    // A list that was refused cannot be saved, imported into or exported, so its menus stay off.
    enableListMenus(refusalIn(event).empty());
    setManagedStatus(1, masterPassword.empty() ? string() : string("Encrypted"), false);
    showRefusal(event);
}

void ConnectWindow::showRefusal(IEvent* event)
{
    // The file stays as it is; the user goes on with another list.
    string why = refusalIn(event);
    // Called for lists that were read too: the empty text then takes away the refusal of the list
    // before. A refused one reads "home.cdb holds more than 1048576 addresses: not read; open or
    // make another list".
    setListRefusal(
        why.empty() ? string() : fileName(listPath) + " " + why + ": not read; open or make another list");
}

void ConnectWindow::setListRefusal(string const& text)
{
    // Worked out before listRefusal is overwritten, as it compares the status line with the old
    // text. Only a line that still shows that refusal is cleared; a newer message from something
    // else stays.
    bool shown = !listRefusal.empty() && p.status->getCellText(0) == "ERROR: " + listRefusal;
    listRefusal = text;
    if (!text.empty())
        showStatusError(text);
    else if (shown)
        clearStatusLine();
}

void ConnectWindow::rememberAddressList(string const& path)
{
    // The path is stored for the next start. Failing to write it is only logged, and the list is
    // opened for this session all the same.
    zq::bytes data(path.begin(), path.end());
    if (!replaceFile(pathFile(), data))
        logStream << "could not write " << pathFile() << "\n";
    // No password is known for a list picked by its file, so it is opened with an empty one; if it
    // is encrypted, the store's answer brings up the prompt.
    openAddressList(path, string());
}

void ConnectWindow::openInitialAddressList()
{
    // Asked before the lists are started, the window only notes the wish in initialListAsked.
    // Asked later, it loads a list only when none was opened yet, so a list already chosen is not
    // replaced.
    if (!listsStarted)
        initialListAsked = true;
    else if (listPath.empty())
        loadInitialAddressList();
}

void ConnectWindow::loadInitialAddressList()
{
    // A list named in the start parameters goes before the remembered one. It is opened directly,
    // not through rememberAddressList, so the stored path stays what it was.
    zq::message const& given = initialParameters;
    if (given.has(sessionparam::kAddressList)) {
        openAddressList(given.get(sessionparam::kAddressList), given.get(sessionparam::kMasterPassword));
        return;
    }
    string path = readFirstLine(pathFile());
    if (path.empty())
        path = getUserDataFolder() + "\\Addresses.cdb";
    // Looked up before the store is asked to open the path, so that nothing the store does with
    // the file can change the answer. With no file there, the addresses in korvel.cfg are
    // imported, and that request must follow the open so that they go to this list.
    bool exists = GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    openAddressList(path, string());
    if (!exists)
        importAddressFile(getUserDataFolder() + "\\korvel.cfg");
}

void ConnectWindow::newAddressList()
{
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::NewList, "Addresses", path)) {
        logStream << "GetSaveFileName failed\n";
        return;
    }
    // Only a list chosen takes a locked one's place: given up in the
    // dialog, the prompt stays.
    hideMasterPrompt();
    path = withExtension(path, ".cdb");
    // An empty file is put in place before the store opens it, so the new list starts without
    // addresses, even when the chosen name belonged to an existing file.
    if (!replaceFile(path, zq::bytes())) {
        showStatusError("could not create " + path);
        return;
    }
    rememberAddressList(path);
}

void ConnectWindow::openAddressListFile()
{
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::OpenList, string(), path)) {
        logStream << "GetOpenFileName failed\n";
        return;
    }
    // Only a list chosen takes a locked one's place: given up in the
    // dialog, the prompt stays.
    hideMasterPrompt();
    rememberAddressList(withExtension(path, ".cdb"));
}

void ConnectWindow::saveAddressListAs()
{
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::SaveAs, "Addresses", path)) {
        logStream << "GetSaveFileName failed\n";
        return;
    }
    path = withExtension(path, ".cdb");
    zq::message m;
    m.set(zq::string_id(1), path);
    // The copy is requested with the password of the list in use.
    m.set(zq::string_id(3), masterPassword);
    // A copy that could not be written stays the list it was: say so and
    // keep the list in use.
    requestHandler()->requestCmd(5, kStorePath, m, new SaveAsReply(this, path), 0);
}

void ConnectWindow::onSavedAs(string const& path, bool failed, string const& why)
{
    if (failed) {
        showStatusError(
            why.empty() ? "could not save addresses to " + path : fileName(path) + " not saved: " + why);
        return;
    }
    // Only now does the copy take the place of the list in use: its path is remembered and it is
    // opened like any other list, which also empties masterPassword until the user enters it
    // again.
    rememberAddressList(path);
}

void ConnectWindow::importAddresses()
{
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::Import, "addresses", path)) {
        logStream << "GetOpenFileName failed\n";
        return;
    }
    zq::message m;
    m.set(zq::string_id(1), path);
    // Each request gets a FileReply of its own, since the listener carries the path and the
    // wording for this one operation.
    requestHandler()->requestCmd(
        1, kStorePath, m, new FileReply(this, "could not import addresses from ", "not imported", path), 0);
}

void ConnectWindow::exportAddresses(bool withPasswords)
{
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::Export, "addresses", path)) {
        logStream << "GetSaveFileName failed\n";
        return;
    }
    path = withExtension(path, ".kvx");
    zq::message m;
    m.set(zq::string_id(1), path);
    m.set(zq::bool_id(7), withPasswords);
    requestHandler()->requestCmd(
        2, kStorePath, m, new FileReply(this, "could not export addresses to ", "not exported", path), 0);
}

// Master password

void ConnectWindow::setManagedStatus(unsigned field, string const& text, bool red)
{
    if (!p.managedStatus)
        return;
    // The colour is set with every text because the cell keeps its last one: without this,
    // "Encrypted" after "Bad password" would still be red.
    p.managedStatus->setCellColor(field, red ? kErrorColor : kNormalColor);
    p.managedStatus->setCellText(field, text);
}

void ConnectWindow::enableListMenus(bool enabled)
{
    // Remembered without regard to busy, so the state of the list is still known once the window
    // is no longer busy; an item is usable only when both allow it.
    listMenusEnabled = enabled;
    p.fileMenu->enable(connectmenu::kSaveAs, enabled && !busy);
    for (unsigned id :
        {connectmenu::kImportList, connectmenu::kExportList, connectmenu::kExportWithoutPasswords})
        p.toolsMenu->enable(id, enabled && !busy);
}

void ConnectWindow::focusManagedTable()
{
    if (ITable* table = p.managed->getTable())
        table->requestFocus();
}

void ConnectWindow::showManagedBody()
{
    if (DeckPane* deck = managedDeck(p))
        deck->showPage(kTablePage);
    relayout();
}

void ConnectWindow::showMasterPasswordPrompt()
{
    enableListMenus(false);
    p.promptPassword->setText(string());
    // A wrong password before may have left the label red.
    p.promptLabel->setForeground(kNormalColor);
    // The list is locked: "Encrypted" waits for the unlock, and until then
    // the field tells how the prompt's answers went.
    setManagedStatus(1, string(), false);
    if (DeckPane* deck = managedDeck(p))
        deck->showPage(kPromptPage);
    // The list can turn out to be locked while another tab is in front, so the prompt's tab is
    // brought forward first.
    p.tabs->selectTab(0);
    relayout();
    if (isRealized())
        p.promptPassword->requestFocus();
}

void ConnectWindow::hideMasterPrompt()
{
    // Does nothing unless the prompt is the page in front, so an open set-password pane or the
    // table is left alone.
    DeckPane* deck = managedDeck(p);
    if (!deck || deck->getCurrentPage() != kPromptPage)
        return;
    enableListMenus(true);
    showManagedBody();
}

void ConnectWindow::showSetMasterPassword()
{
    p.newPassword->setText(string());
    p.confirmPassword->setText(string());
    p.confirmLabel->setForeground(kNormalColor);
    if (DeckPane* deck = managedDeck(p))
        deck->showPage(kSetPasswordPage);
    relayout();
    if (isRealized())
        p.newPassword->requestFocus();
}

void ConnectWindow::onSetMasterPasswordMenu(IEvent*) { showSetMasterPassword(); }

void ConnectWindow::onUnlock(string const& password)
{
    masterPassword = password;
    zq::message m;
    m.set(zq::string_id(3), password);
    // The same command 4 sets a password in onSetMasterPassword. Here the answer is awaited,
    // because it decides whether the prompt goes away.
    requestHandler()->requestCmd(4, kStorePath, m, unlockListener, 0);
}

void ConnectWindow::onUnlockReply(IEvent* event)
{
    // On a wrong password the prompt page stays and the list menus remain off, so the user can
    // simply try again.
    if (replyFailed(event)) {
        p.promptLabel->setForeground(kErrorColor);
        setManagedStatus(1, "Bad password", true);
        return;
    }
    // Unlocked, the list may still be refused (too many addresses).
    enableListMenus(refusalIn(event).empty());
    showManagedBody();
    // The prompt held the focus the form had: it goes back where the user
    // types next, the password once the address and login are there.
    focusFirstEmptyField();
    setManagedStatus(1, "Encrypted", false);
    showRefusal(event);
}

void ConnectWindow::onSetMasterPassword(string const& password)
{
    masterPassword = password;
    zq::message m;
    m.set(zq::string_id(3), password);
    sendToStore(4, m);
    // An empty password is allowed and leaves the field blank instead of "Encrypted".
    setManagedStatus(1, password.empty() ? string() : string("Encrypted"), false);
    // Setting a password ticks the box; setting an empty one leaves the box as the user had it.
    if (!password.empty())
        p.keepPassword->setChecked(true);
}

void ConnectWindow::onPasswordPane(IEvent* event)
{
    PasswordEvent* e = static_cast<PasswordEvent*>(event);
    DeckPane* deck = managedDeck(p);
    // Both panes answer through this method, and only the page in front tells which one did. It
    // must be read before showManagedBody turns to the table. The prompt, unlike the set pane,
    // stays up until onUnlockReply has the store's verdict.
    bool setting = deck && deck->getCurrentPage() == kSetPasswordPage;
    if (setting) {
        showManagedBody();
        focusManagedTable();
        if (!e->cancelled)
            onSetMasterPassword(e->text);
        return;
    }
    if (!e->cancelled)
        onUnlock(e->text);
}

void ConnectWindow::onPaneButton(IEvent* event)
{
    ToolbarEvent* t = static_cast<ToolbarEvent*>(event);
    DeckPane* deck = managedDeck(p);
    bool setting = deck && deck->getCurrentPage() == kSetPasswordPage;
    // Holds the event through the call below; when it goes out of scope the event can be freed and
    // its password text wiped.
    Reference<IEvent> answer;
    // Button 1 is Cancel and 0 is OK, as buildMasterPasswordPanes numbers them.
    if (t->getButtonId() == 1) {
        answer = new PasswordEvent(true, string());
    } else if (setting) {
        // Two different texts give no answer at all: the pane stays open with the focus on the
        // second field, whose label updateConfirmLabel has already turned red.
        if (p.newPassword->getText() != p.confirmPassword->getText()) {
            p.confirmPassword->requestFocus();
            return;
        }
        answer = new PasswordEvent(false, p.newPassword->getText());
    } else {
        answer = new PasswordEvent(false, p.promptPassword->getText());
    }
    onPasswordPane(answer);
}

void ConnectWindow::onConfirmChange(IEvent*) { updateConfirmLabel(); }

void ConnectWindow::updateConfirmLabel()
{
    // Two empty fields count as equal, so OK then sets an empty password.
    bool equal = p.newPassword->getText() == p.confirmPassword->getText();
    p.confirmLabel->setForeground(equal ? kNormalColor : kErrorColor);
}

void ConnectWindow::buildMasterPasswordPanes(IWindow* managedPage)
{
    Reference<EventListener> buttons = newMemberListener(this, &ConnectWindow::onPaneButton);
    kept.push_back(buttons.get());
    // Makes the title row and the button bar but does not add the bar: rows appear in the order
    // they are added, so the caller adds it after the password fields.
    auto pane = [&](char const* title, bool withCancel, Toolbar*& bar) {
        FieldPane* fields = createFieldPane(false);
        int m = emToPixels(0.6f);
        fields->setMargins(Insets(m, m, m, m));
        fields->addFullRowAfter(createHeader(string(title)), nullptr);
        bar = createToolbar(false);
        bar->addTextButton(0, "OK", buttons);
        if (withCancel)
            bar->addTextButton(1, "Cancel", buttons);
        return fields;
    };
    auto masked = [&](FieldPane* fields, Label* label) {
        ITextEdit* e = createTextEdit(false, false);
        e->setWidthInChars(30);
        e->setPasswordChar('*');
        // Keeps the masked text from being copied out of the field in clear.
        static_cast<TextEdit*>(e)->setCopyBlocked(true);
        fields->addRowAfter(label, e, nullptr, nullptr);
        return e;
    };

    Toolbar* promptBar = nullptr;
    // The prompt has no Cancel button: it is left by unlocking the list or by choosing another one
    // from the File menu.
    FieldPane* prompt = pane("Master Password", false, promptBar);
    p.promptLabel = createLabel("Password:", false);
    p.promptPassword = masked(prompt, p.promptLabel);
    prompt->addFullRowAfter(promptBar, nullptr);
    p.masterPrompt = prompt;
    p.promptButtons = promptBar;
    prompt->setVisible(false);
    // The prompt is added before the set pane, the same order in which ManagedPage numbers the two
    // pages.
    managedPage->add(prompt);

    Toolbar* setBar = nullptr;
    FieldPane* setPane = pane("Set Master Password", true, setBar);
    p.newPassword = masked(setPane, createLabel("Password:", false));
    p.confirmLabel = createLabel("Confirm:", false);
    p.confirmPassword = masked(setPane, p.confirmLabel);
    // Both fields share the listener, because a change in either can make or break the match.
    Reference<EventListener> confirm = newMemberListener(this, &ConnectWindow::onConfirmChange);
    p.newPassword->addChangeListener(confirm);
    p.confirmPassword->addChangeListener(confirm);
    setPane->addFullRowAfter(setBar, nullptr);
    p.setPasswordPane = setPane;
    p.setPasswordButtons = setBar;
    setPane->setVisible(false);
    managedPage->add(setPane);
}

void ConnectWindow::onAddressListNotify(IEvent* event)
{
    ObjectMapEvent* e = static_cast<ObjectMapEvent*>(event);
    // Changes to single entries are passed over; only a reload or a change of state can bring news
    // of the store's own condition.
    if (e->getKind() != mapEvent::kReloaded && e->getKind() != mapEvent::kStateChanged)
        return;
    // One request at a time: ten events that arrive before its reply still cause a single request.
    if (storeCheckPending)
        return;
    // The store reports its error text and a password mismatch with every
    // GETALL; one small request reads them after the map has changed.
    storeCheckPending = true;
    zq::message m;
    requestHandler()->requestCmd(zq::CMD_GETALL, kStorePath, m, storeStateListener, 0);
}

void ConnectWindow::onStoreState(IEvent* event)
{
    // Cleared first, so that the next change of the map can ask again whatever this reply holds.
    storeCheckPending = false;
    zq::message reply = static_cast<MessageEvent*>(event)->getMessage();
    vector<string> errors = reply.get(kErrorTexts);
    // Only the first error has room in the field; a reply without errors blanks the text of an
    // earlier one.
    if (!errors.empty())
        setManagedStatus(2, "ERROR: " + errors[0], true);
    else
        setManagedStatus(2, string(), true);
    if (reply.get(zq::bool_id(2)))
        showMasterPasswordPrompt();
}

// Sessions folder

void ConnectWindow::setSessionsFolder(string const& path)
{
    // The window and the store must name the same folder, so both are set together.
    sessionsPath = path;
    zq::message m;
    m.set(zq::string_id(1), path);
    sendToStore(6, m);
}

bool ConnectWindow::moveSessionsFolder(string const& path)
{
    bool ok = true;
    vector<string> names;
    // With no folder before, the same folder again or one that cannot be listed, nothing is moved
    // and the result stays true. The paths are compared as plain text.
    if (!sessionsPath.empty() && sessionsPath != path && listDirectory(sessionsPath, names)) {
        for (string const& name : names) {
            // Only session files move. The extension is matched without regard to case, and
            // settings.cfg.kvw is left behind in the old folder.
            if (!endsWithNoCase(name, ".kvw") || name == "settings.cfg.kvw")
                continue;
            string from = sessionsPath + "\\" + name;
            string to = path + "\\" + name;
            // MOVEFILE_COPY_ALLOWED lets the move cross to another volume, which a plain rename
            // cannot; the other flag replaces a session of the same name in the new folder. One
            // failure does not stop the rest.
            if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                    MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)) {
                logStream << "could not move " << from << " to " << to << "\n";
                ok = false;
            }
        }
    }
    // The new folder is taken even when some files stayed behind; the false result only lets the
    // caller tell the user.
    setSessionsFolder(path);
    zq::bytes data(path.begin(), path.end());
    if (!replaceFile(sessionPathFile(), data))
        logStream << "could not write " << sessionPathFile() << "\n";
    return ok;
}

void ConnectWindow::browseSessionsFolder()
{
    string path;
    if (!connectShell()->chooseFolder(this, "Select Sessions Folder:", sessionsPath, path))
        return;
    if (!moveSessionsFolder(path))
        showStatusError("could not move every session to " + path);
}

void ConnectWindow::browseSession()
{
    string session = sessionText();
    // The dialog needs a session to start from, so the choice of no session is replaced by "<own>"
    // for finding the starting file; the form's field is not touched.
    if (session == "<none>")
        session = "<own>";
    string start = sessionFileToOpen(sessionsPath, session, p.address->getTrimmedText(), fileIsThere);
    string path;
    if (!connectShell()->chooseFile(this, ListDialog::SessionBrowse, start, path)) {
        logStream << "GetOpenFileName failed\n";
        return;
    }
    string name = sessionTextOf(sessionsPath, path);
    // The picked file is checked as the text the field would hold, and a name with a problem is
    // reported while the field keeps its old value.
    string problem = sessionNameProblem(name, p.address->getTrimmedText(), sessionsPath);
    if (!problem.empty()) {
        showStatusError(problem);
        return;
    }
    setSessionText(name);
}

// Update check and upgrade

void ConnectWindow::startUpdateCheck()
{
    // Ends a check that is still running, so a second start does not leave the first handler and
    // its hooks behind.
    endUpdateCheck();
    // The hooks must exist before the handler that calls them. The window owns them and deletes
    // them in endUpdateCheck.
    updaterHooks = new UpdaterHooks(updaterListener);
    updaterHandler = createHandler(updaterHooks, kAnyHandlerId);
    zq::message m;
    updaterHandler->subscribe(updaterListener, kUpdaterPath, m);
    showDeckPage(1);
    setBusy(true);
    p.buttons->setButtonVisible(connectbutton::kCancel, true);
    for (int id : {connectbutton::kConnect, connectbutton::kConnectToOmbra, connectbutton::kConnectToAll})
        p.buttons->setButtonVisible(id, false);
}

void ConnectWindow::endUpdateCheck()
{
    // Done before the early return, so a pending upgrade step is dropped even when no handler is
    // open.
    removeTimer(upgradeTimerListener, nullptr);
    if (!updaterHandler)
        return;
    zq::message m;
    updaterHandler->unsubscribe(updaterListener, kUpdaterPath, m);
    // The handler is closed and let go before its hooks are deleted, since it calls into them.
    updaterHandler->close();
    updaterHandler = nullptr;
    delete updaterHooks;
    updaterHooks = nullptr;
}

void ConnectWindow::onUpdaterNotify(IEvent* event)
{
    zq::message m = static_cast<MessageEvent*>(event)->getMessage();
    vector<zq::flat_message> objects = m.get(zq::STD_OBJS);
    // News comes either as a list of objects or as one message with the fields at its top;
    // wrapping the latter as a list of one lets the loop below serve both.
    if (objects.empty() && (m.has(upd::Status) || m.has(upd::Changelog)))
        objects.push_back(zq::flat_message(m));
    for (zq::flat_message const& f : objects) {
        zq::message o(f);
        if (o.has(upd::Changelog))
            p.log->setText(o.get(upd::Changelog));
        if (o.has(upd::Status))
            showStatus(o.get(upd::Status));
        // The button is only ever shown here, so a later object without the field does not take it
        // away again.
        if (o.get(upd::Newer))
            p.buttons->setButtonVisible(connectbutton::kUpgrade, true);
    }
    relayout();
}

void ConnectWindow::onUpgradeClicked()
{
    p.buttons->setButtonVisible(connectbutton::kCancel, false);
    p.buttons->setButtonVisible(connectbutton::kUpgrade, false);
    // The count starts from 0 before the broadcast goes out, so that only windows answering this
    // question are in it.
    instances = 0;
    HWND self = embedded ? nullptr : getHandle();
    connectShell()->broadcast(
        interInstanceMessage(), instancemsg::kWhoIsThere, reinterpret_cast<LPARAM>(self));
    // Both waits of the upgrade share one timer listener; upgradeStep tells it what comes next.
    // The second gives other windows time to answer before confirmUpgrade looks at the count.
    upgradeStep = kConfirmStep;
    addTimer(1000, upgradeTimerListener, nullptr, false);
}

void ConnectWindow::onUpgradeTimer(IEvent*)
{
    if (upgradeStep == kConfirmStep)
        confirmUpgrade();
    else
        startUpgrade();
}

void ConnectWindow::confirmUpgrade()
{
    logStream << "active windows=" << instances << "\n";
    // With no other window open there is nothing to close and nothing to ask.
    if (instances == 0) {
        startUpgrade();
        return;
    }
    connectShell()->ask("Confirm Upgrade",
        "To upgrade Korvel, all Korvel instances needs to be closed. Proceed?", upgradeAnswerListener);
}

void ConnectWindow::onUpgradeReply(IEvent* event)
{
    onUpgradeAnswer(static_cast<AnswerEvent*>(event)->getAnswer());
}

void ConnectWindow::onUpgradeAnswer(bool yes)
{
    // Declining ends the update check as well and leaves through the login's own cancel path.
    if (!yes) {
        endUpdateCheck();
        login->onCancel();
        return;
    }
    HWND self = embedded ? nullptr : getHandle();
    connectShell()->broadcast(interInstanceMessage(), instancemsg::kQuit, reinterpret_cast<LPARAM>(self));
    // The other windows get a second to act on kQuit; the timer then takes the other branch of
    // onUpgradeTimer and starts the upgrade.
    upgradeStep = kStartStep;
    addTimer(1000, upgradeTimerListener, nullptr, false);
}

void ConnectWindow::startUpgrade()
{
    zq::message m;
    // The check's own handler is used while it is open; otherwise the command still reaches the
    // updater through the handler for ordinary requests.
    if (updaterHandler)
        updaterHandler->sendCmd(1, kUpdaterPath, m);
    else
        requestHandler()->sendCmd(1, kUpdaterPath, m);
}

void ConnectWindow::showCredits() { connectShell()->showText("Dravenos Credits", creditsText()); }
