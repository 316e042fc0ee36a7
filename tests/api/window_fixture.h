// What the window tests share: the toolkit's message boxes that code under
// test shows on its own, found among the thread's top-level windows and
// answered with real clicks; clicks on lightweight widgets; finding a widget
// inside a window.
#pragma once

#include <windows.h>

#include "core/vector.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"

inline BOOL CALLBACK collectBox(HWND hwnd, LPARAM out)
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
    EnumThreadWindows(GetCurrentThreadId(), collectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// A real click on one of the box's buttons (IMessageBox::kOk, ...).
inline bool clickBoxButton(BoxWindow* box, int id)
{
    ToolbarButton* b = box->getToolbar()->findButton(id);
    if (!b)
        return false;
    Rect r = b->getBounds();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    box->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    box->sendMessage(WM_LBUTTONUP, 0, at);
    return true;
}

// Host of a lightweight window: the nearest native ancestor, whose client
// area holds the lightweight window's bounds.
inline void clickLightweight(IWindow* w)
{
    Rect r = w->getBounds();
    IWindow* host = w->getParent();
    while (host && host->isLightweight())
        host = host->getParent();
    if (!host)
        return;
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    host->sendMessage(WM_MOUSEMOVE, 0, at);
    host->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    host->sendMessage(WM_LBUTTONUP, 0, at);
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
