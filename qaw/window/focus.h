// Keyboard navigation among the children of a top window (Tab, arrows,
// Enter, Esc, Ctrl+F4, Ctrl+Tab) and the focus moves it makes.
#pragma once

#include <windows.h>

class IWindow;

// Answered for iid::DefaultAction by controls that the Enter key presses.
class IDefaultAction {
public:
    virtual bool isDefaultAction() = 0;
    virtual void performDefaultAction() = 0;
};

// Answered for iid::KeyboardNavigation by the tab-switching part of a tabbed
// pane (Ctrl+Tab, Ctrl+Shift+Tab).
class IKeyboardNavigation {
public:
    virtual void switchTab(bool forward) = 0;
};

bool dialogKeyFilter(MSG* msg);

bool tryFocus(IWindow* window, bool tabStopsOnly);
// Moves the focus from `current` to the next (or previous) child of parent
// that takes it, wrapping around; false when none does.
bool moveFocus(IWindow* parent, IWindow* current, bool forward, bool tabStopsOnly);
void focusFirstChild(IWindow* window);
bool focusNextChild(IWindow* parent, IWindow* current);
