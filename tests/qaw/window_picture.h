// The pixels of a window's client area as the window paints them itself:
// on the screen through its paint message, or printed into a bitmap through
// WM_PRINTCLIENT. Tests look at these; they never call drawing code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "qaw/window/window.h"

// A 32-bit bitmap of that size whose first row is its top: a pixel of it is
// 0x00RRGGBB at bits[y * width + x].
inline BITMAPINFO topDownInfo(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

class WindowPicture {
public:
    enum Road {
        Screen,  // invalidated and painted now, then read back from the window's DC
        Print,   // WM_PRINTCLIENT into a bitmap
    };

    WindowPicture(IWindow* window, Road road)
    {
        HWND hwnd = window->getHandle();
        RECT client;
        GetClientRect(hwnd, &client);
        width = client.right;
        height = client.bottom;
        if (width <= 0 || height <= 0)
            return;
        BITMAPINFO info = topDownInfo(width, height);
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // A colour no window paints: what stays of it was not painted.
        HBRUSH unpainted = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(memory, &client, unpainted);
        DeleteObject(unpainted);
        if (road == Screen) {
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            HDC screen = GetDC(hwnd);
            BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
            ReleaseDC(hwnd, screen);
        } else {
            SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        }
        GdiFlush();
        uint32_t const* p = static_cast<uint32_t const*>(bits);
        pixels.assign(p, p + size_t(width) * size_t(height));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }

    Color at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return Color();
        uint32_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
        return Color((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Every pixel alike (or no pixels): the window drew nothing to tell apart.
    bool uniform() const
    {
        for (uint32_t v : pixels)
            if ((v & 0xFFFFFF) != (pixels[0] & 0xFFFFFF))
                return false;
        return true;
    }
    // How many pixels differ from the other picture's (all of them when
    // the sizes differ).
    size_t differences(WindowPicture const& other) const
    {
        if (other.width != width || other.height != height)
            return pixels.size() > other.pixels.size() ? pixels.size() : other.pixels.size();
        size_t n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += (pixels[i] & 0xFFFFFF) != (other.pixels[i] & 0xFFFFFF);
        return n;
    }

    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
