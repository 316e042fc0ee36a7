// Cursors: icons whose 16-pixel handle is a cursor handle.
#pragma once

#include <windows.h>

class ICursor;
class IIcon;

ICursor* loadCursor(HINSTANCE instance, int id);
// A shared system cursor (IDC_ARROW, IDC_IBEAM ...); null when unknown.
ICursor* loadCursor(char const* name);
HCURSOR getCursorHandle(ICursor* cursor);
