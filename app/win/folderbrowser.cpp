#include "app/win/folderbrowser.h"

#include <shlobj.h>

#include <string>

#include "app/win/datafolder.h"

namespace {

// Not every system's browser reads its "Folder:" field when OK is pressed:
// some answer the selection (at first the desktop) whatever was typed. The
// program reads the field itself, in the dialog's window procedure, before
// the browser sees the OK.
struct FolderBrowse {
    std::wstring start;
    HWND field = nullptr;
    WNDPROC dialogProc = nullptr;
    // The selected folder's path (empty when it is none of the file
    // system) and the text the browser wrote in the field for it.
    std::wstring selected;
    std::wstring shown;
    // The typed folder that OK took.
    std::wstring typed;
};

wchar_t const kBrowseProperty[] = L"Korvel.FolderBrowse";

// Posted at a selection change: the browser may write the field after it
// tells the callback.
UINT fieldWrittenMessage()
{
    static UINT const id = RegisterWindowMessageW(L"Korvel.FolderFieldWritten");
    return id;
}

std::wstring windowText(HWND window)
{
    int n = GetWindowTextLengthW(window);
    if (n <= 0)
        return std::wstring();
    std::wstring text(size_t(n) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), n + 1)));
    return text;
}

std::wstring trimmed(std::wstring const& text)
{
    size_t begin = text.find_first_not_of(L" \t");
    if (begin == std::wstring::npos)
        return std::wstring();
    std::wstring t = text.substr(begin, text.find_last_not_of(L" \t") + 1 - begin);
    // The explorer copies a path in quotes; no folder's name holds one.
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"')
        t = t.substr(1, t.size() - 2);
    return t;
}

// The typed text as a full path: as it stands when it names its drive or a
// root ("C:\...", "\\server\share", "\..."), else under the selected folder;
// empty when it is neither.
std::wstring typedPath(std::wstring const& text, std::wstring const& selected)
{
    bool rooted = (text.size() >= 2 && text[1] == L':') || text[0] == L'\\' || text[0] == L'/';
    if (!rooted && selected.empty())
        return std::wstring();
    std::wstring path = rooted ? text : selected + (selected.back() == L'\\' ? L"" : L"\\") + text;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!n)
        return std::wstring();
    std::wstring full(n, L'\0');
    DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (!written || written >= n)
        return std::wstring();
    full.resize(written);
    // "C:\" keeps its separator; a folder's path ends without one.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

// The file system folder of a browser item. The desktop, the tree's root,
// stands for the user's desktop folder, whose entries the tree lists under
// it: a name typed there means one of those. Some browsers select nothing
// at first and tell of it as no item: that is the desktop they show at the
// top. Empty for an item outside the file system.
std::wstring folderOf(PCIDLIST_ABSOLUTE item)
{
    wchar_t path[MAX_PATH] = {};
    if (item && SHGetPathFromIDListW(item, path) && path[0])
        return path;
    bool desktop = !item || item->mkid.cb == 0;
    if (desktop &&
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return path;
    return std::wstring();
}

// OK was pressed: true lets the browser close. A typed folder that is there
// becomes the answer; one that is not is named, and the field keeps the
// focus with its text selected.
bool takeField(HWND dialog, FolderBrowse& b)
{
    b.typed.clear();
    std::wstring text = trimmed(windowText(b.field));
    if (text.empty() || text == b.shown)
        return true;
    std::wstring path = typedPath(text, b.selected);
    if (!path.empty() && folderExists(narrow(path.c_str()))) {
        b.typed = path;
        return true;
    }
    std::wstring message = L"There is no folder \"" + (path.empty() ? text : path) +
        L"\".\nType the path of a folder that exists, or choose one in the list.";
    MessageBoxW(dialog, message.c_str(), windowText(dialog).c_str(), MB_OK | MB_ICONWARNING);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(b.field), TRUE);
    return false;
}

LRESULT CALLBACK browseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    FolderBrowse* b = static_cast<FolderBrowse*>(GetPropW(dialog, kBrowseProperty));
    WNDPROC original = b->dialogProc;
    if (message == fieldWrittenMessage()) {
        b->shown = trimmed(windowText(b->field));
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && !takeField(dialog, *b))
        return 0;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(dialog, kBrowseProperty);
    }
    return CallWindowProcW(original, dialog, message, wParam, lParam);
}

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data)
{
    FolderBrowse* b = reinterpret_cast<FolderBrowse*>(data);
    if (message == BFFM_INITIALIZED) {
        b->field = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        if (b->field && SetPropW(dialog, kBrowseProperty, b))
            b->dialogProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(browseDialogProc)));
        // The browser starts on the desktop and may not tell of it.
        if (b->selected.empty())
            b->selected = folderOf(nullptr);
        if (!b->start.empty())
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(b->start.c_str()));
    } else if (message == BFFM_SELCHANGED) {
        b->selected = folderOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam));
        if (b->dialogProc)
            PostMessageW(dialog, fieldWrittenMessage(), 0, 0);
    }
    return 0;
}

}  // namespace

bool browseForFolder(HWND owner, string const& title, string const& start, string& folder)
{
    std::wstring caption = widen(title);
    FolderBrowse b;
    b.start = widen(start);
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&b);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return false;
    std::wstring path = b.typed.empty() ? folderOf(chosen) : b.typed;
    CoTaskMemFree(chosen);
    folder = narrow(path.c_str());
    return !folder.empty();
}
