// Saved sessions: session files, each a settings file (".kvw") with the main
// window's settings, its placement, the open windows and the dashboard. The
// Session menu opens, saves and starts them; the file dialogs go through a
// replaceable seam. A session file is this session's own (written at close
// and by Save) only while this process holds it (sessionhold.h) and only
// when it was read: otherwise the session goes on without one and says why.
#include <windows.h>

#include <commdlg.h>

#include "api/object/error.h"
#include "app/win/datafolder.h"
#include "app/main/dashboard.h"
#include "app/main/win/mainwindow.h"
#include "app/main/win/sessionhold.h"
#include "app/sessionstart/address.h"
#include "app/sessionstart/params.h"
#include "core/hook.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/label.h"
#include "qaw/window/menu.h"
#include "qaw/window/placement.h"

namespace {

constexpr char kExtension[] = ".kvw";
constexpr unsigned kExtensionLength = 4;
// The dialogs' file name buffer, in characters.
constexpr unsigned kFileChars = 260;
constexpr char kNoticeTitle[] = "Session File";
constexpr char kSessionKept[] = "This window's session, its windows and its file stay as they were.";

}  // namespace

bool commonSessionFileDialog(
    HWND owner, bool save, string const& initialName, string const& initialFolder, string& chosen)
{
    wchar_t file[kFileChars] = {};
    std::wstring name = widen(initialName);
    if (name.size() < kFileChars)
        name.copy(file, name.size());
    std::wstring folder = widen(initialFolder);
    OPENFILENAMEW dialog;
    DWORD flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    prepareFileDialog(dialog, file, kFileChars, owner, save ? L"Save Session As" : L"Open Session",
        L"Korvel Session\0*.KVW\0", L"KVW", flags);
    dialog.lpstrInitialDir = folder.c_str();
    dialog.nFilterIndex = 1;
    if (!runFileDialog(dialog, save))
        return false;
    chosen = narrow(file);
    return true;
}

namespace {

Hook<SessionFileDialog> fileDialog("session file dialog");

}  // namespace

SessionFileDialog setSessionFileDialog(SessionFileDialog dialog) { return fileDialog.bind(dialog); }

string sessionNameOf(string const& given)
{
    if (given.size() > kExtensionLength && endsWithNoCase(given, kExtension))
        return given.substr(0, given.size() - kExtensionLength);
    return given;
}

string sessionDisplayName(string const& sessionName)
{
    size_t slash = sessionName.find_last_of("/\\");
    string shown = slash == string::npos ? sessionName : sessionName.substr(slash + 1);
    for (char& c : shown)
        if (c == '%')
            c = ':';
    return shown;
}

string sessionDialogFolder(string const& sessionName, string const& userDataFolder)
{
    size_t slash = sessionName.rfind('\\');
    if (slash != string::npos)
        return sessionName.substr(0, slash);
    return userDataFolder + "\\sessions";
}

namespace {

bool askSessionFile(MainWindow* window, bool save, string const& sessionName, string& chosen)
{
    string folder = sessionDialogFolder(sessionName, getUserDataFolder());
    return fileDialog()(window->getHandle(), save, sessionName + kExtension, folder, chosen);
}

string heldElsewhere(string const& file)
{
    return "The session " + sessionDisplayName(sessionNameOf(file)) + " is open in another Korvel.";
}

}  // namespace

void MainWindow::showSessionName()
{
    // The name is UTF-8, as the file is named; the box shows the system's
    // code page.
    sessionBox->setText(codePageText(sessionDisplayName(sessionName)));
    sessionBox->relayout();
    if (sessionName.empty()) {
        sessionMenu->setChecked(mainwindow::kAutosave, false);
        sessionMenu->enable(mainwindow::kAutosave, false);
    } else {
        sessionMenu->enable(mainwindow::kAutosave, true);
        sessionMenu->setChecked(mainwindow::kAutosave, !autosaveOff);
    }
}

string MainWindow::loadSessionFile(string const& file)
{
    bool held = holdSessionFile(file);
    string problem = loadSettings(file);
    string notice;
    if (!problem.empty()) {
        notice = problem +
            ": it was not read. This window keeps no session file and leaves that one "
            "as it is: Session > Save As... gives it one.";
    } else if (!held) {
        // Read, so the windows come back as they were, but written only by
        // the process that holds it.
        forgetSettingsFile();
        notice = heldElsewhere(file) +
            " This window keeps no session file: Session > Save As... gives it one of its own.";
    }
    if (!notice.empty()) {
        // No file of this session now: none held either, the one before
        // included.
        releaseSessionFile();
        sessionName = string();
    }
    return notice;
}

string MainWindow::notSavedText(string const& why) const
{
    return "The session was not saved in " + settingsFileName() + ": " + why + ".";
}

bool MainWindow::saveSessionFile(string const& file)
{
    if (!holdSessionFile(file)) {
        showError(kNoticeTitle,
            codePageText(heldElsewhere(file) +
                " It was not saved here: Session > Save As... "
                "saves this window's session under another name."));
        return false;
    }
    string why;
    if (saveSettings(file, &why))
        return true;
    string notice = "The session was not saved in " + file + ": " + why + ". The file stays as it was.";
    // Save As took the hold of the new file: the session stays on its own.
    string own = sessionName.empty() ? string() : sessionName + kExtension;
    if (own.empty()) {
        releaseSessionFile();
    } else if (own != file && !holdSessionFile(own)) {
        releaseSessionFile();
        forgetSettingsFile();
        notice += " " + heldElsewhere(own) + " This window keeps no session file now.";
        sessionName = string();
        showSessionName();
    }
    showError(kNoticeTitle, codePageText(notice));
    return false;
}

void MainWindow::showSessionNotice(string const& notice)
{
    showSessionName();
    if (!notice.empty())
        showError(kNoticeTitle, codePageText(notice));
}

void MainWindow::openSession()
{
    string chosen;
    if (!askSessionFile(this, false, sessionName, chosen)) {
        logStream << "GetOpenFileName failed" << endl;
        return;
    }
    // The file is read, and taken from any other process, before anything
    // of the session in use goes: a file refused leaves it as it was.
    SettingsRead read;
    string problem = readSettings(chosen, read);
    if (!problem.empty()) {
        showError(kNoticeTitle, codePageText(problem + ": it was not opened. " + kSessionKept));
        return;
    }
    if (!holdSessionFile(chosen)) {
        showError(
            kNoticeTitle, codePageText(heldElsewhere(chosen) + " It was not opened here. " + kSessionKept));
        return;
    }
    closeManagedWindows();
    sessionName = sessionNameOf(chosen);
    if (IDashboard* board = dashboardOf(dashboard))
        board->removeAll();
    useSettings(read);
    if (IMessage* base = getSettings(0, nullptr, 0))
        load(base);
    showSessionName();
}

void MainWindow::saveSession()
{
    if (sessionName.empty()) {
        saveSessionAs();
        return;
    }
    saveSessionFile(sessionName + kExtension);
}

void MainWindow::saveSessionAs()
{
    string chosen;
    if (!askSessionFile(this, true, sessionName, chosen)) {
        logStream << "GetSaveFileName failed" << endl;
        return;
    }
    if (!saveSessionFile(sessionNameOf(chosen) + kExtension))
        return;
    sessionName = sessionNameOf(chosen);
    showSessionName();
}

void MainWindow::newSession()
{
    sessionName = string();
    showSessionName();
    clearSettings();
    releaseSessionFile();
}

void MainWindow::letGoOfSession()
{
    // The new process takes the session over; nothing here writes it again.
    forgetSettingsFile();
    releaseSessionFile();
}

void MainWindow::handOverSession(zq::message& params) const
{
    // Open and Save As change the session after the start: the new process
    // must come back to the one in use, not to the one the start named.
    if (sessionNameOf(params.get(sessionparam::kSessionFile)) == sessionName)
        return;
    if (sessionName.empty()) {
        params.set(sessionparam::kSession, string("<none>"));
        params.set(sessionparam::kSessionFile, string());
        return;
    }
    string file = sessionName + kExtension;
    params.set(sessionparam::kSessionFile, file);
    params.set(sessionparam::kSession, sessionTextOf(readFirstLine(sessionPathFile()), file));
}
