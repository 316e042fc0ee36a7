// The message loop, its input pre-filters (keyboard navigation, tooltips),
// the main-window registry and the main window's saved placement.
#pragma once

#include <windows.h>

#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

// Installed with setMessageHook: sees every message before the filters.
class IMessageHook {
public:
    // True when the hook consumed the message.
    virtual bool filterMessage(MSG* msg) = 0;
};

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

// One step of the loop: waits for a message and runs it through the hook,
// the main window's accelerators, the key filters, TranslateMessage, the
// tooltip filter and DispatchMessage. WM_QUIT logs "exiting" and ends the
// process with the quit code.
void pumpMessage();
// The same for a message already taken from the queue (steps after
// GetMessage); for nested loops and tests.
void processMessage(MSG* msg);

IWindow* getMainWindow();
void setMainWindow(IWindow* window);

void setMessageHook(IMessageHook* hook);
void removeMessageHook(IMessageHook* hook);
// The MDI pane installs its key filter here; none consumes nothing.
void setMdiKeyFilter(bool (*filter)(MSG* msg));

bool dialogKeyFilter(MSG* msg);
bool tooltipFilter(MSG* msg);

bool tryFocus(IWindow* window, bool tabStopsOnly);
// Moves the focus from `current` to the next (or previous) child of parent
// that takes it, wrapping around; false when none does.
bool moveFocus(IWindow* parent, IWindow* current, bool forward, bool tabStopsOnly);
void focusFirstChild(IWindow* window);
bool focusNextChild(IWindow* parent, IWindow* current);

// A small top-most window showing lines of text.
class TooltipWindow : public IWindow {
public:
    TooltipWindow();
    ~TooltipWindow() override;
    void realize(IWindow* parent) override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    Point computeSize(int width, int height) override;
    void* cast(unsigned id) override;
    bool isTopWindow() override;
    // Appends the text's lines (cut at line feeds; a final line feed adds no
    // empty line).
    virtual void appendText(string const& text);
    vector<string> const& getLines() const { return lines; }

private:
    vector<string> lines;
    int lineHeight;
};

IWindow* createTooltip(string const& text);
void showTooltipAt(IWindow* owner, IWindow* tip, Point const& position);
void showTooltipBelow(IWindow* owner, IWindow* tip);

// The main window's placement from and to the base settings message.
void loadAllSettings(Point const& position);
void storeAllSettings();
