// Finding a test's own top-level windows. FindWindow searches the whole
// desktop, where other test programs run at the same time and open boxes of
// the same class and title.
#pragma once
#include <windows.h>

inline HWND findOwnWindow(char const* windowClass, char const* title)
{
    DWORD self = GetCurrentProcessId();
    HWND h = nullptr;
    while ((h = FindWindowExA(nullptr, h, windowClass, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == self)
            return h;
    }
    return nullptr;
}
