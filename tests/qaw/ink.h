// A text's ink as a user sees it: the columns it covers, from its first
// inked column to its last, "#" for a column with ink and "." for one
// without. Drawn alone in a font, it is what a widget must show of the text;
// read from a window's picture, it is what the widget shows.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "core/geometry.h"
#include "core/string.h"
#include "tests/qaw/window_picture.h"

// The columns from the first "#" to the last; empty when there is none.
inline string trimInk(string const& columns)
{
    uint32_t first = columns.find('#');
    if (first == string::npos)
        return string();
    return columns.substr(first, columns.find_last_of('#') - first + 1);
}

// Columns of the area holding a pixel other than the background.
inline string inkIn(WindowPicture const& picture, Rect const& area, Color const& background)
{
    string columns;
    for (int x = area.left; x < area.right; ++x) {
        bool ink = false;
        for (int y = area.top; y < area.bottom && !ink; ++y)
            ink = picture.at(x, y) != background;
        columns += ink ? '#' : '.';
    }
    return trimInk(columns);
}

// The text drawn alone with TextOut from x = 0, in the font and colour on
// the background, with room to spare on both sides.
struct InkAlone {
    int advance = 0;  // the text's width as GDI measures it
    int first = 0;    // its first and last inked columns, from x = 0
    int last = -1;    // (first > last: no ink)
    string columns;   // trimmed, as inkIn gives them

    InkAlone(string const& text, HFONT font, Color const& background = Color(255, 255, 255),
        Color const& ink = Color(0, 0, 0))
    {
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFont = SelectObject(memory, font);
        SIZE size = {0, 0};
        GetTextExtentPoint32A(memory, text.c_str(), int(text.size()), &size);
        advance = size.cx;
        int margin = size.cy + 10;
        int width = size.cx + 2 * margin, height = size.cy + 2 * margin;
        BITMAPINFO info = topDownInfo(width, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        RECT all = {0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(background.value);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, ink.value);
        TextOutA(memory, margin, margin, text.c_str(), int(text.size()));
        GdiFlush();
        uint32_t const* p = static_cast<uint32_t const*>(bits);
        // A DIB pixel is 0x00RRGGBB, a colour reference 0x00BBGGRR.
        uint32_t plain =
            (uint32_t(background.red()) << 16) | (uint32_t(background.green()) << 8) | background.blue();
        string allColumns;
        for (int x = 0; x < width; ++x) {
            bool inked = false;
            for (int y = 0; y < height && !inked; ++y)
                inked = (p[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) != plain;
            allColumns += inked ? '#' : '.';
        }
        SelectObject(memory, oldBitmap);
        SelectObject(memory, oldFont);
        DeleteObject(bitmap);
        DeleteDC(memory);
        uint32_t f = allColumns.find('#');
        if (f != string::npos) {
            first = int(f) - margin;
            last = int(allColumns.find_last_of('#')) - margin;
        }
        columns = trimInk(allColumns);
    }

    // Columns the ink reaches past the advance (negative when it ends before).
    int pastAdvance() const { return last + 1 - advance; }
};
