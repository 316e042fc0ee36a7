// Hidden message windows: one window message turned into listener calls.
#pragma once

#include <windows.h>

class EventListener;
class IWindow;

// A new, realized, invisible top-level window whose message `msg` invokes the
// listener with a MsgEvent(window, wParam, lParam). Post `msg` to getHandle().
// WM_CLOSE leaves it as it is; only destroy() ends it.
IWindow* createNullWindow(unsigned msg, EventListener* listener);
