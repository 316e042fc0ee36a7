#include "qaw/gdi/cursor.h"

#include "core/stream.h"

ICursor* loadCursor(HINSTANCE instance, int id)
{
    HANDLE h = LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_CURSOR, 32, 32, LR_VGACOLOR);
    if (!h) {
        logStream << "Cursor not found instance=" << static_cast<void*>(instance) << ", id=" << id << endl;
        return nullptr;
    }
    return new ICursor(static_cast<HCURSOR>(h));
}

ICursor* loadCursor(char const* name)
{
    HCURSOR h = LoadCursorA(nullptr, name);
    return h ? new ICursor(h) : nullptr;
}
