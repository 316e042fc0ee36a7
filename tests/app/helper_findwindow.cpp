// Finds another program's shown window from outside:
//
//   helper_findwindow CLASS [MS]
//
// waits up to MS milliseconds (default 20000) for a visible top-level window
// of the class and prints "WINDOW <title>" (exit 0); otherwise "NONE" (exit 1).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: helper_findwindow CLASS [MS]\n");
        return 2;
    }
    DWORD limit = argc > 2 ? DWORD(strtoul(argv[2], nullptr, 10)) : 20000;
    DWORD start = GetTickCount();
    do {
        for (HWND top = FindWindowExA(nullptr, nullptr, argv[1], nullptr); top;
             top = FindWindowExA(nullptr, top, argv[1], nullptr)) {
            if (!IsWindowVisible(top))
                continue;
            char title[512] = {};
            GetWindowTextA(top, title, sizeof title);
            printf("WINDOW %s\n", title);
            return 0;
        }
        Sleep(100);
    } while (GetTickCount() - start < limit);
    printf("NONE\n");
    return 1;
}
