#include "qaw/gdi/cursor.h"

#include <string.h>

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

namespace {

// The drag cursor, as the pointer arrow carrying a dashed box; drawn here
// like the program's other pictures, so no resource section is needed.
// "X" black, "o" white, anything else shows what lies below.
char const* const kDragCursorRows[] = {
    "X",
    "XX",
    "XoX",
    "XooX",
    "XoooX",
    "XooooX",
    "XoooooX",
    "XooooooX",
    "XoooooooX",
    "XooooooooX",
    "XoooooXXXXX",
    "XooXooX",
    "XoX XooX",
    "XX  XooX",
    "X    XooX",
    "     XooX",
    "      XooX  XX XX XX",
    "      XooX  X      X",
    "       XX          ",
    "            X      X",
    "                    ",
    "            X      X",
    "            XX XX XX",
};

}  // namespace

ICursor* createDragCursor()
{
    // Monochrome cursor planes, 32 x 32, one bit a pixel: AND 1 with XOR 0
    // shows the screen, AND 0 with XOR 0 black, AND 0 with XOR 1 white.
    BYTE andPlane[32 * 4];
    BYTE xorPlane[32 * 4] = {};
    memset(andPlane, 0xFF, sizeof andPlane);
    for (size_t y = 0; y < sizeof kDragCursorRows / sizeof *kDragCursorRows; ++y)
        for (size_t x = 0; x < 32 && kDragCursorRows[y][x]; ++x) {
            char c = kDragCursorRows[y][x];
            if (c != 'X' && c != 'o')
                continue;
            BYTE bit = BYTE(0x80 >> (x % 8));
            andPlane[y * 4 + x / 8] &= BYTE(~bit);
            if (c == 'o')
                xorPlane[y * 4 + x / 8] |= bit;
        }
    HCURSOR h = CreateCursor(GetModuleHandleA(nullptr), 0, 0, 32, 32, andPlane, xorPlane);
    return h ? new ICursor(h) : nullptr;
}
