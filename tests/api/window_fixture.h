// What the window tests share beyond the probe: the toolkit's message boxes
// that code under test shows on its own, found among the thread's top-level
// windows (answer them with clickButton on their toolbar); finding a widget
// inside a window; picking in a combo box with keys.
// The MDI host: the frames of object windows shown in an area of the test's
// top window, their buttons pressed with real clicks.
#pragma once

#include <windows.h>

#include "api/window/win/objectwindow.h"
#include "core/vector.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"
#include "tests/api/window_probe.h"
#include "tests/qaw/widget_fixture.h"

inline BOOL CALLBACK collectShownBox(HWND hwnd, LPARAM out)
{
    char name[32] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (IsWindowVisible(hwnd) && string(name) == string("dravenos_mbox"))
        if (IWindow* w = IWindow::findWindow(hwnd))
            reinterpret_cast<vector<MessageBoxWindow*>*>(out)->push_back(static_cast<MessageBoxWindow*>(w));
    return TRUE;
}

// The message and question boxes showing now.
inline vector<MessageBoxWindow*> shownBoxes()
{
    vector<MessageBoxWindow*> boxes;
    EnumThreadWindows(GetCurrentThreadId(), collectShownBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// The first window under w (itself included) that answers id.
inline void* findIn(IWindow* w, unsigned id)
{
    if (void* found = w->cast(id))
        return found;
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        if (void* found = findIn(c, id))
            return found;
    return nullptr;
}

// The user picks the value `index` places from the first in a combo box,
// with real keys: Home, then Right arrows.
inline void pickByKeys(ComboBox* box, int index)
{
    box->requestFocus();
    IWindow* host = box->getParent();
    while (host->isLightweight())
        host = host->getParent();
    host->sendMessage(WM_KEYDOWN, VK_HOME, 0);
    for (int i = 0; i < index; ++i)
        host->sendMessage(WM_KEYDOWN, VK_RIGHT, 0);
}

struct MdiWindowTest : WidgetTest {
    Reference<MDIArea> area = createMDIArea();

    void SetUp() override
    {
        WidgetTest::SetUp();
        setMainWindow(top);
        host(area, Rect(0, 0, 400, 300));
    }
    void TearDown() override
    {
        setMainWindow(nullptr);
        WidgetTest::TearDown();
    }

    // The window's frame, shown in the area; answers the frame.
    IWindow* show(IObjectWindow* window)
    {
        IWindow* frame = queryInterface<IWindow>(window, iid::Window);
        area->add(frame);
        frame->setBounds(nullptr, Rect(10, 10, 390, 290), 0);
        frame->setVisible(true);
        frame->layout();
        return frame;
    }
    static Toolbar* buttons(IObjectWindow* window) { return queryInterface<Toolbar>(window, iid::Toolbar); }
    void click(IObjectWindow* window, int id)
    {
        ASSERT_TRUE(buttons(window)->findButton(id));
        clickButton(buttons(window), id);
    }
};
