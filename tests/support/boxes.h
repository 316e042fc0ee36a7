// Message and progress boxes in tests: found among the test's own windows
// and answered with real clicks. FindWindow searches the whole desktop,
// where other test programs run at the same time and open boxes of the same
// class and title.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "qaw/widget/msgbox.h"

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

// The open question or message box, if any.
inline MessageBoxWindow* openBox()
{
    HWND h = findOwnWindow("dravenos_mbox", nullptr);
    return h ? static_cast<MessageBoxWindow*>(IWindow::findWindow(h)) : nullptr;
}

// A real click on the box's button of that id.
inline void clickBoxButton(BoxWindow* box, int id)
{
    ToolbarButton* b = box->getToolbar()->findButton(id);
    ASSERT_TRUE(b) << id;
    Rect r = b->getBounds();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    box->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    box->sendMessage(WM_LBUTTONUP, 0, at);
}
