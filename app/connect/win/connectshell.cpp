// The desktop side of the connect window: the standard file dialogs, the
// folder browser, the question and text boxes, the broadcast to the other
// instances, and the licence list of Show Credits.
#include <windows.h>
#include <commdlg.h>
#include <wctype.h>

#include <string>

#include "app/connect/win/connectwindow.h"
#include "app/connect/instances.h"
#include "app/win/datafolder.h"
#include "app/win/folderbrowser.h"
#include "core/hook.h"
#include "qaw/widget/msgbox.h"

namespace {

// One row of kPlans: everything chooseFile needs to know about a kind of dialog. save picks the
// save dialog over the open dialog.
struct DialogPlan {
    ListDialog dialog;
    bool save;
    wchar_t const* title;
    wchar_t const* filter;
    wchar_t const* extension;
    DWORD flags;
};

// The format is pairs of label and pattern, each ended by a zero, with one more zero after the
// last pair. The literal's own terminator supplies that last one, so the "\0" at the end must
// stay.
wchar_t const kListFilter[] = L"Korvel Addresses\0*.CDB\0All Files\0*.*\0";
wchar_t const kExportFilter[] = L"Korvel Loader Addresses\0*.KVX\0All Files\0*.*\0";
wchar_t const kSessionFilter[] = L"Korvel Session\0*.KVW\0All Files\0*.*\0";

// The saving rows ask before they overwrite a file; the opening rows demand a file that exists. A
// ListDialog value without a row makes chooseFile return false.
DialogPlan const kPlans[] = {
    {ListDialog::NewList, true, L"New Addresses List", kListFilter, L"CDB",
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST},
    {ListDialog::OpenList, false, L"Open Addresses List", kListFilter, L"CDB",
        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY},
    {ListDialog::SaveAs, true, L"Save Addresses As", kListFilter, L"CDB",
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST},
    {ListDialog::Import, false, L"Import Addresses From", kExportFilter, L"KVX",
        OFN_FILEMUSTEXIST | OFN_HIDEREADONLY},
    {ListDialog::Export, true, L"Export Addresses To", kExportFilter, L"KVX",
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST},
    {ListDialog::SessionBrowse, false, L"Open Session", kSessionFilter, L"KVW",
        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY},
};

ConnectShell defaultShell;
Hook<ConnectShell*> installed("connect shell");

// A window not yet realized has no handle to own a dialog, so null is returned and the dialog
// comes up without an owner.
HWND ownerOf(IWindow* owner)
{
    IWindow* top = owner ? owner->getTopParent() : nullptr;
    return top && top->isRealized() ? top->getHandle() : nullptr;
}

// The executable that runs a window's process, lower-cased; empty when
// it cannot be had.
std::wstring programOf(DWORD process)
{
    std::wstring path;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!h)
        return path;
    wchar_t buffer[MAX_PATH * 2];
    // The size counts characters, not bytes, and the call replaces it with the length written. A
    // path that does not fit makes the call fail and leaves the result empty.
    DWORD size = sizeof buffer / sizeof buffer[0];
    if (QueryFullProcessImageNameW(h, 0, buffer, &size))
        path.assign(buffer, size);
    CloseHandle(h);
    // Windows paths differ in case without naming different files, so isProgramWindow can compare
    // the lowered paths directly.
    for (wchar_t& c : path)
        c = towlower(c);
    return path;
}

}  // namespace

// path is written only after the dialog was confirmed; an unknown kind or a cancelled dialog
// leaves it as it was.
bool ConnectShell::chooseFile(IWindow* owner, ListDialog dialog, string const& initialName, string& path)
{
    DialogPlan const* plan = nullptr;
    for (DialogPlan const& p : kPlans)
        if (p.dialog == dialog)
            plan = &p;
    if (!plan)
        return false;
    // The buffer carries the suggested name in and the chosen path out, so it must outlive
    // runFileDialog. It holds 1040 characters with the terminator: a name of 1039 still fits, a
    // longer one is dropped and the dialog starts empty.
    wchar_t file[MAX_PATH * 4] = {};
    std::wstring initial = widen(initialName);
    if (initial.size() < sizeof file / sizeof file[0])
        wcscpy(file, initial.c_str());
    OPENFILENAMEW d;
    prepareFileDialog(d, file, sizeof file / sizeof file[0], ownerOf(owner), plan->title, plan->filter,
        plan->extension, plan->flags);
    if (!runFileDialog(d, plan->save))
        return false;
    path = narrow(file);
    return !path.empty();
}

bool ConnectShell::chooseFolder(IWindow* owner, string const& title, string const& start, string& path)
{
    return browseForFolder(ownerOf(owner), title, start, path);
}

void ConnectShell::ask(string const& title, string const& text, EventListener* answer)
{
    showQuestionBox(title, text, answer);
}

void ConnectShell::showText(string const& title, string const& text) { showBigMessageBox(title, text); }

void ConnectShell::broadcast(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Posting returns without waiting for the receivers. This process's own top-level windows
    // receive the message too, which is why ConnectWindow::onMsg tests for itself as the sender.
    PostMessageA(HWND_BROADCAST, msg, wParam, lParam);
}

ConnectShell* desktopConnectShell() { return &defaultShell; }

ConnectShell* setConnectShell(ConnectShell* shell) { return installed.bind(shell); }
ConnectShell* connectShell() { return installed(); }

// Any program can broadcast a registered message: a quit is obeyed only
// from a connect or main window of a process that runs our executable.
bool isProgramWindow(HWND window)
{
    char name[32] = {};
    if (!window || !IsWindow(window) || !GetClassNameA(window, name, sizeof name))
        return false;
    if (strcmp(name, "dravenos_connect") && strcmp(name, "dravenos_main"))
        return false;
    // If the window has gone meanwhile, the id stays 0, no process can be opened for it and the
    // answer is false.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
        return true;
    // An empty path means that the lookup failed. Without the test, two failed lookups would
    // compare equal and count as the same program.
    std::wstring theirs = programOf(process);
    return !theirs.empty() && theirs == programOf(GetCurrentProcessId());
}

unsigned interInstanceMessage()
{
    // Windows gives every process that registers this text the same id, so the text is the
    // agreement between instances: changing it cuts them off from those that use the old one.
    static unsigned id = RegisterWindowMessageA("Trelanic/Korvel/Upgrade");
    return id;
}

string creditsText()
{
    return "Korvel is built from its own sources and these libraries, linked into the program:\n"
           "\n"
           "zlib - Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler.\n"
           "  This software is provided 'as-is', without any express or implied warranty. Permission\n"
           "  is granted to anyone to use this software for any purpose, including commercial\n"
           "  applications, and to alter it and redistribute it freely, subject to the zlib licence.\n"
           "\n"
           "GCC runtime libraries (libstdc++, libgcc) - GNU General Public License version 3 with the\n"
           "  GCC Runtime Library Exception, version 3.1.\n"
           "\n"
           "mingw-w64 runtime and winpthreads - the mingw-w64 project; permissive licences, see the\n"
           "  COPYING files of the mingw-w64 distribution.\n";
}
