// Whether the Wine prefix has the symbol font that the title-bar buttons of
// top-level windows are drawn with; without it they read "0 1 r".
// tools/wine-env gives every prefix it sets up a copy.
#pragma once
#include <windows.h>

inline bool hasCaptionFont()
{
    LOGFONTW want = {};
    want.lfHeight = -13;
    want.lfCharSet = SYMBOL_CHARSET;
    lstrcpyW(want.lfFaceName, L"Marlett");
    HFONT font = CreateFontIndirectW(&want);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    WCHAR face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return lstrcmpW(face, L"Marlett") == 0;
}
