// Another process's main window, for the tests of where a main window opens
// beside it:
//
//   helper_otherwindow LEFT TOP RIGHT BOTTOM [maximized]
//
// shows a window of the main window's class, titled "Other Korvel", at
// that rectangle (then maximized on its monitor when asked), without taking
// the activation, and keeps it until it is sent WM_CLOSE or a minute has
// passed. Prints "SHOWN" once it shows.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/main/win/mainwindow.h"

namespace {

// Never outlives a test that failed to close it.
constexpr UINT kLifeMs = 60000;

LRESULT CALLBACK otherProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER || msg == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: helper_otherwindow LEFT TOP RIGHT BOTTOM [maximized]\n");
        return 2;
    }
    int left = atoi(argv[1]), top = atoi(argv[2]), right = atoi(argv[3]), bottom = atoi(argv[4]);
    bool maximized = argc > 5 && strcmp(argv[5], "maximized") == 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = otherProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = mainwindow::kClassName;
    if (!RegisterClassA(&wc))
        return 3;
    HWND window = CreateWindowExA(0, mainwindow::kClassName, "Other Korvel", WS_OVERLAPPEDWINDOW, left, top,
        right - left, bottom - top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return 3;
    ShowWindow(window, maximized ? SW_MAXIMIZE : SW_SHOWNOACTIVATE);
    SetTimer(window, 1, kLifeMs, nullptr);
    printf("SHOWN\n");
    fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
