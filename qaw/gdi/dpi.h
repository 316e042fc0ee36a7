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
// The 96-DPI unit that scales back to v where there is one (plain
// truncation would lose a pixel on every round trip), else dpiUnscale(v).
int dpiUnscaleExact(int v);
Rect dpiUnscaleExact(Rect const& r);

// Bounds kept in 96-DPI units, which survive a DPI change, beside the
// pixels they were given in: above 96 DPI not every pixel has a unit that
// scales back to it, so at the DPI they were given at, the very pixels
// come back.
struct DpiBounds {
    Rect units;
    Rect pixels;
    int dpi = 0;

    // Pixels at the current DPI.
    static DpiBounds ofPixels(Rect const& pixels);
    static DpiBounds ofUnits(Rect const& units);
    // At the current DPI.
    Rect toPixels() const;
    bool isEmpty() const { return units.isEmpty() && pixels.isEmpty(); }
};
int emToPixels(float ems);
