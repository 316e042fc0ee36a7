#include "qaw/platform/systemdll.h"

#include <commctrl.h>

namespace {

struct CommonControls : SystemDll {
    CommonControls() : SystemDll(L"comctl32.dll") {}
    SYSTEM_FUNCTION(InitCommonControls);
};

}  // namespace

void restrictDllSearch() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

// The handle is kept for the process's life, as the table that holds it.
SystemDll::SystemDll(wchar_t const* name)
    : dll(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)), missing(dll == nullptr)
{
}

void initCommonControls()
{
    static CommonControls dll;
    if (dll.loaded())
        dll.InitCommonControls();
}
