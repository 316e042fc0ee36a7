// The drawing-context factories and the DPI query for a window object; the
// native forms they use are in qaw/gdi.
#pragma once

#include <windows.h>

class IDC;
class IWindow;

// A plain wrapper over an HDC that the caller keeps owning.
IDC* wrapDC(IWindow* window, HDC hdc);
// The DC for measuring text in the window: createMeasuringDC, not for
// drawing. getWindow() is null for a null or unrealized window.
IDC* createWindowDC(IWindow* window);
IDC* createWindowDCEx(IWindow* window, HRGN region, int flags);
IDC* createPaintDC(IWindow* window);
// The window's DPI; the screen's for a null or unrealized window.
int getWindowDpi(IWindow* window);
