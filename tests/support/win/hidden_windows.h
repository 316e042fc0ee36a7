#pragma once
// The hidden message windows of this process, as a shutdown that closes
// applications finds them among its top-level windows.
#include <windows.h>

#include <string.h>

#include <vector>

inline std::vector<HWND> hiddenWindowsOfThisProcess()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND h, LPARAM list) -> BOOL {
            DWORD process = 0;
            char name[64] = "";
            GetWindowThreadProcessId(h, &process);
            GetClassNameA(h, name, sizeof name);
            if (process == GetCurrentProcessId() && strcmp(name, "dravenos_null") == 0)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
            return TRUE;
        },
        LPARAM(&found));
    return found;
}
