// The process-wide DPI state: current and starting DPI, zoom steps along the
// scale 72, 96, 120, 144, 192, and the em unit of gaps and sizes.
#pragma once

#include "core/geometry.h"

class IWindow;

int getWindowDpi(IWindow* window);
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
