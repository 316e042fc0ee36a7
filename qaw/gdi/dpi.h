// The process-wide DPI state: current and starting DPI, zoom steps along the
// scale 72, 96, 120, 144, 192, and the em unit of gaps and sizes.
#pragma once

#include <windows.h>

#include "core/geometry.h"

// The DPI of a window by its native handle; the screen's for a null handle.
int getNativeWindowDpi(HWND window);

// How the DPI state finds the main window without knowing windows: the
// window layer installs a function that answers false when there is no main
// window, else true and the window's handle (null while it is unrealized).
typedef bool (*MainWindowHandleFn)(HWND* handle);
void setMainWindowHandleSource(MainWindowHandleFn source);

// The first use reads the main window's DPI (96 without a main window).
int initDpi();
int getDpi();
// currentDpi as it is: 0 before the first use of the DPI.
int peekDpi();
void setDpi(int dpi, int startingDpi);
int snapDpi(int dpi);
int rescaleDPI(int startingDpi, int zoom);
int getZoom();
int dpiScale(int v);
Rect dpiScale(Rect const& r);
int dpiUnscale(int v);
Rect dpiUnscale(Rect const& r);
int emToPixels(float ems);
