// The connect window's form in the settings file and from the parameters
// the process started with; the protected password setting.
#include <windows.h>

#include "api/window/tablepane.h"
#include "app/connect/win/connectwindow.h"
#include "app/connect/win/protecteddata.h"
#include "app/connect/login.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/address.h"
#include "app/sessionstart/params.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "crypto/util.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/tabs.h"
#include "qaw/widget/textedit.h"

namespace {

// Settings values: one byte is a bool, four bytes a u32.
bool boolSetting(IMessage* message, char const* key, bool def)
{
    // A value of any size other than one byte counts as missing, so def is returned for it just as
    // for an absent key; a stored false is told from an absent one by its size.
    string* value = message->get(key);
    return value && value->size() == 1 ? (*value)[0] != 0 : def;
}

// The length 1 is needed: built from "\0" as a plain C string the value would be empty, and
// boolSetting would then return its default instead of false.
void setBool(IMessage* message, char const* key, bool on) { message->set(key, string(on ? "\1" : "\0", 1)); }

bool textSetting(IMessage* message, char const* key, string& out)
{
    string* value = message->get(key);
    return value && unpackData(value, out);
}

void setTextSetting(IMessage* message, char const* key, string const& text)
{
    message->set(key, packData(text));
}

unsigned idSetting(IMessage* message, char const* key)
{
    // 0xFFFFFFFF means that no view id is stored. load skips such a view, and save registers a
    // managed view that still has this id.
    unsigned id = 0xFFFFFFFF;
    if (!unpackData(message->get(key), id))
        return 0xFFFFFFFF;
    return id;
}

// The message of a stored view id, made when missing.
IMessage* viewMessage(unsigned& id) { return getSettings(id, &id, 0x4000); }

}  // namespace

// Texts already in the address and login fields win over the stored ones. The advanced switch has
// to be settled before the table views are read, because toggleAdvancedMode saves and loads
// managed views itself and decides which slot is the current one.
void ConnectWindow::load(IMessage* message)
{
    string text;
    if (p.address->getText().empty() && textSetting(message, "addr", text))
        p.address->setText(text);
    if (p.login->getText().empty())
        p.login->setText(textSetting(message, "login", text) ? text : string("admin"));
    bool keep = boolSetting(message, "keeppwd", true);
    p.keepPassword->setChecked(keep);
    // The setting holds the protected form of the password. The plain copy is wiped as soon as the
    // field has its text.
    if (keep && textSetting(message, "pwd", text)) {
        string plain = unprotectSetting(text);
        p.password->setText(plain);
        secureWipe(plain.begin(), plain.size());
        passwordKept = true;
        // These are the stored address and login, not the fields' texts, which may differ when a
        // field was already filled. applyParameters compares against them to decide whether the
        // kept password still belongs to the form.
        keptAddress = textSetting(message, "addr", text) ? text : string();
        keptLogin = textSetting(message, "login", text) ? text : string();
    }
    if (textSetting(message, "note", text))
        p.note->setText(text);
    if (textSetting(message, "group", text))
        p.group->setText(text);
    if (textSetting(message, "ombra", text))
        p.agent->setText(text);
    p.autosave->setChecked(boolSetting(message, "autosave", true));
    // A name the form refuses (settings of an earlier build kept it) is not
    // taken back: it would refuse every start.
    string refusedSession;
    // The name is kept as UTF-8; older versions kept the form's text.
    if (textSetting(message, "session", text)) {
        string session = utf8OfKeptText(text);
        refusedSession = sessionNameProblem(session, string(), sessionsPath);
        if (refusedSession.empty())
            setSessionText(session);
    }
    p.openInNew->setChecked(boolSetting(message, "openinnew", false));
    p.autoReconnect->setChecked(boolSetting(message, "autorecon", true));
    // The toggles flip the current state, so they are called just when the stored state differs;
    // calling them regardless would turn a mode that is already right into the wrong one.
    if (boolSetting(message, "adv", false) != advanced)
        toggleAdvancedMode();
    if (boolSetting(message, "leg", false) != legacy)
        toggleLegacyMode();
    // The step count is signed but stored as a u32: save writes -1 as 0xFFFFFFFF, and the cast
    // through int32_t brings back -1. The current zoom is undone first to find the unzoomed DPI,
    // and the stored steps are applied to that.
    unsigned zoomSteps = 0;
    if (unpackData(message->get("zoom"), zoomSteps)) {
        int current = getDpi();
        int starting = rescaleDPI(current, -getZoom());
        int dpi = rescaleDPI(starting, int(int32_t(zoomSteps)));
        if (dpi != current)
            setZoomedDpi(dpi);
    }
    if (IPersistent* tabs = static_cast<IPersistent*>(p.tabs->cast(iid::Persistent)))
        tabs->load(message);
    // "man" belongs to the mode that was on when the settings were saved, "manalt" to the other.
    // With advanced on, man goes to slot 1 and manalt to slot 0.
    int mode = advanced ? 1 : 0;
    unsigned man = idSetting(message, "man");
    unsigned alt = idSetting(message, "manalt");
    // Just the current mode's view is put on the table. The other one waits in its slot until
    // toggleAdvancedMode loads it.
    if (man != 0xFFFFFFFF) {
        if (IMessage* view = getSettings(man, nullptr, 0x4000)) {
            managedView[mode] = view;
            managedViewId[mode] = man;
            p.managed->load(view);
        }
    }
    if (alt != 0xFFFFFFFF) {
        if (IMessage* view = getSettings(alt, nullptr, 0x4000)) {
            managedView[1 - mode] = view;
            managedViewId[1 - mode] = alt;
        }
    }
    neighbourViewId = idSetting(message, "neigh");
    if (IMessage* view =
            neighbourViewId != 0xFFFFFFFF ? getSettings(neighbourViewId, nullptr, 0x4000) : nullptr)
        p.neighbours->load(view);
    ombraViewId = idSetting(message, "rneigh");
    if (IMessage* view = ombraViewId != 0xFFFFFFFF ? getSettings(ombraViewId, nullptr, 0x4000) : nullptr)
        p.ombraNeighbours->load(view);
    p.deck->showPage(0);
    // updateButtons clears the status line, so a refused session name is reported after it; the
    // other way round the error would be wiped at once.
    updateButtons();
    if (!refusedSession.empty())
        refuseSession(refusedSession);
}

void ConnectWindow::save(IMessage* message, int)
{
    // While a session with an agent is up and no target is pending, the values are taken from the
    // agent's parameters instead of the form.
    bool fromAgent = login->ombraMode() && !login->targetPending();
    if (!fromAgent) {
        string pwd;
        // managedBody is a page of the Managed tab's deck, so its parent gives the deck. While
        // page 1 shows there, the form's password is left out of the settings.
        DeckPane* managedDeck = p.managedBody ? static_cast<DeckPane*>(p.managedBody->getParent()) : nullptr;
        bool promptShown = managedDeck && managedDeck->getCurrentPage() == 1;
        if (p.keepPassword->isChecked() && masterPassword.empty() && !promptShown)
            pwd = p.password->getText();
        setTextSetting(message, "addr", p.address->getText());
        setTextSetting(message, "login", p.login->getText());
        // The key is written even when pwd is empty, which replaces a password stored earlier when
        // Keep Password is now off or a master password is set.
        setTextSetting(message, "pwd", protectSetting(pwd));
        setTextSetting(message, "note", p.note->getText());
        setTextSetting(message, "group", p.group->getText());
        setTextSetting(message, "ombra", p.agent->getText());
        setBool(message, "keeppwd", p.keepPassword->isChecked());
        setBool(message, "secure", true);
        setBool(message, "openinnew", p.openInNew->isChecked());
        setBool(message, "autorecon", p.autoReconnect->isChecked());
        setBool(message, "autosave", p.autosave->isChecked());
        setTextSetting(message, "session", sessionText());
    } else {
        zq::message const& agent = login->agentParameters();
        bool keep = agent.get(sessionparam::kKeepPassword);
        setTextSetting(message, "addr", agent.get(sessionparam::kConnectTo));
        setTextSetting(message, "login", agent.get(sessionparam::kLogin));
        setTextSetting(message, "pwd", keep ? protectSetting(agent.get(sessionparam::kPassword)) : string());
        setTextSetting(message, "note", agent.get(sessionparam::kNote));
        setTextSetting(message, "group", agent.get(sessionparam::kGroup));
        setTextSetting(message, "ombra", string());
        setBool(message, "keeppwd", keep);
        setBool(message, "secure", agent.get(sessionparam::kSecure));
        setBool(message, "openinnew", p.openInNew->isChecked());
        // The parameter says "do not save", the setting says "save", hence the negation.
        setBool(message, "autosave", !agent.get(sessionparam::kNoSave));
        setTextSetting(message, "session", agent.get(sessionparam::kSession));
    }
    setBool(message, "adv", advanced);
    setBool(message, "leg", legacy);
    message->set("zoom", packData(unsigned(getZoom())));
    if (IPersistent* tabs = static_cast<IPersistent*>(p.tabs->cast(iid::Persistent)))
        tabs->save(message, 0);
    int mode = advanced ? 1 : 0;
    // The table's present layout is copied into the current slot first, so that slot is filled
    // when the loop looks at it. A slot never used stays null, keeps the id 0xFFFFFFFF and is read
    // back as no view.
    saveManagedView(advanced);
    for (int m : {mode, 1 - mode}) {
        if (managedView[m] && managedViewId[m] == 0xFFFFFFFF)
            managedViewId[m] = registerSettings(managedView[m], 0x4000);
    }
    message->set("man", packData(managedViewId[mode]));
    message->set("manalt", packData(managedViewId[1 - mode]));
    // viewMessage may change the id passed to it, so both ids are written to the message after
    // these two calls.
    p.neighbours->save(viewMessage(neighbourViewId), 0x4000);
    p.ombraNeighbours->save(viewMessage(ombraViewId), 0x4000);
    message->set("neigh", packData(neighbourViewId));
    message->set("rneigh", packData(ombraViewId));
}

// Runs after the settings are loaded, so a parameter that is present replaces the stored value,
// even with an empty text. A session name is preferred to a session file.
void ConnectWindow::applyParameters(zq::message const& params)
{
    initialParameters = params;
    if (params.has(sessionparam::kConnectTo))
        p.address->setText(params.get(sessionparam::kConnectTo));
    if (params.has(sessionparam::kLogin))
        p.login->setText(params.get(sessionparam::kLogin));
    // A kept password is good just for the address and login it was stored with. Settings for host
    // "a" started with a parameter for host "b" leave the password empty. The fields are compared,
    // so the address and login must be set above first.
    if (params.has(sessionparam::kPassword))
        p.password->setText(params.get(sessionparam::kPassword));
    else if (passwordKept && (p.address->getText() != keptAddress || p.login->getText() != keptLogin))
        p.password->setText(string());
    // A session name is UTF-8; the form shows it in the system's code page.
    if (params.has(sessionparam::kSession))
        setSessionText(params.get(sessionparam::kSession));
    else if (params.has(sessionparam::kSessionFile))
        setSessionText(params.get(sessionparam::kSessionFile));
    if (params.has(sessionparam::kNote))
        p.note->setText(params.get(sessionparam::kNote));
    if (params.has(sessionparam::kGroup))
        p.group->setText(params.get(sessionparam::kGroup));
    // This parameter is itself a packed message; the agent field takes the address inside it.
    if (params.has(sessionparam::kOmbra))
        p.agent->setText(zq::message(params.get(sessionparam::kOmbra)).get(sessionparam::kConnectTo));
    if (params.has(sessionparam::kAutoReconnect))
        p.autoReconnect->setChecked(params.get(sessionparam::kAutoReconnect));

    // The sessions folder is the first line of a file of its own. Without one, a "sessions" folder
    // in the user's data folder is made; the result of CreateDirectoryW is not looked at, so a
    // folder that already exists changes nothing.
    string folder = readFirstLine(sessionPathFile());
    if (!folder.empty()) {
        setSessionsFolder(folder);
    } else {
        string data = getUserDataFolder();
        folder = data + "\\sessions";
        CreateDirectoryW(widen(folder).c_str(), nullptr);
        sessionsPath = data;
        moveSessionsFolder(folder);
    }
    // The form and the sessions folder are settled by now. formToParameters reads both, so a call
    // to it from here on sees the final values.
    login->applyParameters(params);
    // The window was shown with its placement, before the form was filled.
    focusFirstEmptyField();
}
