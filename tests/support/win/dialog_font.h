// The font family the widgets' text is drawn in: the dialog font "MS Shell
// Dlg", which stands for Tahoma. A Wine prefix without Wine's own fonts
// resolves it to whatever fontconfig offers, and every picture of text then
// depends on the machine; tools/wine-env gives every prefix it sets up
// Wine's fonts.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string.h>

#include <vector>

#include "core/string.h"

#include "qaw/gdi/resources.h"

inline string dialogFontFamily()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, getDefaultGUIFont()->getHandle());
    string family;
    // The face asked for is what GetTextFace tells of a substitute; the
    // outline's own family is the font found.
    UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size) {
        std::vector<char> metrics(size);
        OUTLINETEXTMETRICA* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(metrics.data());
        if (GetOutlineTextMetricsA(dc, size, otm)) {
            size_t at = reinterpret_cast<size_t>(otm->otmpFamilyName);
            if (at < size)
                family = string(metrics.data() + at, uint32_t(strnlen(metrics.data() + at, size - at)));
        }
    } else {
        char face[LF_FACESIZE] = {};
        GetTextFaceA(dc, LF_FACESIZE, face);
        family = face;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return family;
}

// The family the dialog font must resolve to.
inline char const* const kDialogFontFamily = "Tahoma";
#endif
