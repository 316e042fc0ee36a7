// Saved sessions: session files, each a settings file (".kvw") with the main
// window's settings, its placement, the open windows and the dashboard. The
// Session menu opens, saves and starts them; the file dialogs go through a
// replaceable seam.
#include <windows.h>

#include <commdlg.h>

#include "app/win/datafolder.h"
#include "app/main/dashboard.h"
#include "app/main/win/mainwindow.h"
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

}  // namespace

void MainWindow::showSessionName()
{
    sessionBox->setText(sessionDisplayName(sessionName));
    sessionBox->relayout();
    if (sessionName.empty()) {
        sessionMenu->setChecked(mainwindow::kAutosave, false);
        sessionMenu->enable(mainwindow::kAutosave, false);
    } else {
        sessionMenu->enable(mainwindow::kAutosave, true);
        sessionMenu->setChecked(mainwindow::kAutosave, !autosaveOff);
    }
}

void MainWindow::openSession()
{
    string chosen;
    if (!askSessionFile(this, false, sessionName, chosen)) {
        logStream << "GetOpenFileName failed" << endl;
        return;
    }
    closeManagedWindows();
    sessionName = sessionNameOf(chosen);
    if (IDashboard* board = dashboardOf(dashboard))
        board->removeAll();
    loadSettings(chosen);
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
    saveSettings(sessionName + kExtension);
}

void MainWindow::saveSessionAs()
{
    string chosen;
    if (!askSessionFile(this, true, sessionName, chosen)) {
        logStream << "GetSaveFileName failed" << endl;
        return;
    }
    sessionName = sessionNameOf(chosen);
    saveSettings(sessionName + kExtension);
    showSessionName();
}

void MainWindow::newSession()
{
    sessionName = string();
    showSessionName();
    clearSettings();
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
