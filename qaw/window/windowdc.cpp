/*
 * Each function turns a window object into its native handle and passes that to its native
 * counterpart.
 */
#include "qaw/window/windowdc.h"

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/window/window.h"

namespace {

// The null test comes first, so callers may pass no window at all.
HWND handleOf(IWindow* window) { return window && window->isRealized() ? window->getHandle() : nullptr; }

}  // namespace

IDC* wrapDC(IWindow* window, HDC hdc) { return wrapNativeDC(handleOf(window), hdc); }

IDC* createWindowDC(IWindow* window) { return createMeasuringDC(handleOf(window)); }

IDC* createWindowDCEx(IWindow* window, HRGN region, int flags)
{
    return createNativeWindowDCEx(handleOf(window), region, flags);
}

// Needs a non-null window: the handle is read directly, without handleOf.
IDC* createPaintDC(IWindow* window) { return createNativePaintDC(window->getHandle()); }

int getWindowDpi(IWindow* window) { return getNativeWindowDpi(handleOf(window)); }
