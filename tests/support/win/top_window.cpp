// The test top window of tests/qaw/window_fakes.h, shared by every Windows
// test program that hosts widgets.
#include "tests/qaw/window_fakes.h"

void TopWindow::realize(IWindow* parent)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        createWindowClass(
            "korvel_test_top", CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr, 0, 0);
    }
    createWindow(parent, "korvel_test_top", style, 0, nullptr);
}
