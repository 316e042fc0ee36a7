// Private record of IWindow and the process-wide window state, shared by the
// window units only.
#pragma once

#include "qaw/window/window.h"

struct WindowPrivate {
    unsigned short flags;
    short expandBlock;
    HWND hwnd;
    WNDPROC previous;
    HACCEL accelerators;
    string text;
    unsigned index;
    IWindow* parent;
    vector<IWindow*>* children;
    Rect bounds;
    bool holdsParent;  // the reference taken on the parent at realization
    bool holdsSelf;    // the reference standing for the native window or host binding
    // getDialogCode is answering this window's WM_GETDLGCODE: the message it
    // sends back to the window gets the native answer.
    bool answeringDialogCode;
};

namespace windowState {
extern IWindow* focus;
extern IWindow* capture;
extern ATOM propertyAtom;
extern DWORD processId;
}  // namespace windowState

// A window the system does not show has nothing to invalidate: all of it
// is painted when it shows. Asking costs a server round trip all the same,
// and a window being built would ask for each of its widgets.
inline bool hostHidden(HWND hwnd) { return !IsWindowVisible(hwnd); }

// Drops the handle from the windows known to carry the property: its native
// window is gone or its object let go of it (a later lookup asks the system).
void forgetOwnWindow(HWND hwnd);
