// Batches of window moves and centring a window over its owner.
#pragma once

#include <windows.h>

#include "core/base.h"
#include "core/geometry.h"

class IWindow;

// One deferred-positioning batch; releasing the last reference moves every
// window of the batch at once.
class IBoundsContext : public virtual IBase {
public:
    virtual HDWP getHandle() = 0;
    virtual void setHandle(HDWP handle) = 0;
    virtual void flush() = 0;
};

IBoundsContext* createBoundsContext();

// The work area of the monitor nearest to the rectangle; empty when there is
// no monitor to ask.
Rect workAreaNear(Rect const& r);

// Places `window` (width x height, shrunk to the work area) centred over
// `over`, or over the work area when `over` is null or hidden.
void centerWindow(IWindow* window, int width, int height, IWindow* over);
