// The message loop, its hook and the main-window registry. The loop runs the
// keyboard-navigation and tooltip filters, declared beside it.
#pragma once

#include <windows.h>

#include "qaw/window/focus.h"
#include "qaw/window/tooltip.h"
#include "qaw/window/window.h"

// Installed with setMessageHook: sees every message before the filters.
class IMessageHook {
public:
    // True when the hook consumed the message.
    virtual bool filterMessage(MSG* msg) = 0;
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
// What the DPI state knows of the main window (qaw/gdi/dpi.h): false without
// one, else true and its handle, null while it is unrealized.
bool mainWindowHandle(HWND* handle);

void setMessageHook(IMessageHook* hook);
void removeMessageHook(IMessageHook* hook);
// The toolkit's start-up installs the MDI panes' key filter here; none
// consumes nothing.
void setMdiKeyFilter(bool (*filter)(MSG* msg));
