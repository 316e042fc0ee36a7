// Cursors: icons whose 16-pixel handle is a cursor handle.
#pragma once

#include <windows.h>

#include "qaw/gdi/icon.h"

// Destroying the icon destroys the cursor: DestroyIcon and DestroyCursor are
// one operation for a cursor handle.
class ICursor : public IIcon {
public:
    explicit ICursor(HCURSOR handle) : IIcon(handle, nullptr, nullptr, nullptr) {}
    HCURSOR getHandle() { return getSmallHandle(); }
};

// From a CURSOR resource (32 x 32); null after logging when missing.
ICursor* loadCursor(HINSTANCE instance, int id);
// A shared system cursor (IDC_ARROW, IDC_IBEAM ...); null when unknown.
ICursor* loadCursor(char const* name);
// The tables' drag cursor: the arrow carrying a box, hot spot at its tip.
ICursor* createDragCursor();
