// Process-wide DPI state, the zoom scale and the em unit.
#include "qaw/gdi/dpi.h"

#include <windows.h>

#include "core/stream.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"

namespace {

// 0 means not read yet: initDpi() then reads the DPI, while peekDpi() hands out the 0 as it is.
int currentDpi = 0;
int startingDpi = 0;
int emSize = 0;
MainWindowHandleFn mainWindowHandle = nullptr;

// The DPI steps, closed by an end mark larger than every real DPI.
const int kDpiSteps[] = {72, 96, 120, 144, 192, 2147483647};
const int kLastStep = 4;

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);

// Looked up once: user32 is loaded for the life of the process, and older
// systems without the function fall back to the screen's DPI.
GetDpiForWindowFn dpiForWindow()
{
    // Kept apart from fn, so a failed lookup is remembered too and not repeated at each call.
    static bool looked = false;
    static GetDpiForWindowFn fn = nullptr;
    if (!looked) {
        looked = true;
        HMODULE user32 = LoadLibraryExA("user32.dll", nullptr, 0);
        if (user32)
            fn = reinterpret_cast<GetDpiForWindowFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    }
    return fn;
}

// Computed in 64 bits and capped: the distance from -1 to the end mark is 2147483648, one more
// than an int holds.
int absDiff(int a, int b)
{
    long long d = static_cast<long long>(a) - b;
    return d < 0 ? (d < -2147483647 ? 2147483647 : static_cast<int>(-d))
                 : (d > 2147483647 ? 2147483647 : static_cast<int>(d));
}

// False without a main window; else its handle, null while unrealized.
bool mainHandle(HWND* handle)
{
    *handle = nullptr;
    return mainWindowHandle && mainWindowHandle(handle);
}

}  // namespace

void setMainWindowHandleSource(MainWindowHandleFn source) { mainWindowHandle = source; }

int getNativeWindowDpi(HWND window)
{
    GetDpiForWindowFn fn = dpiForWindow();
    if (fn && window)
        return static_cast<int>(fn(window));
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int initDpi()
{
    if (currentDpi)
        return currentDpi;
    HWND main = nullptr;
    // An unrealized main window gives a null handle, so the screen's DPI is read instead. The
    // result stays until setDpi() replaces it.
    currentDpi = mainHandle(&main) ? snapDpi(getNativeWindowDpi(main)) : 96;
    logStream << "DPI=" << currentDpi << endl;
    if (startingDpi == 0)
        startingDpi = currentDpi;
    return currentDpi;
}

int getDpi() { return initDpi(); }

int peekDpi() { return currentDpi; }

void setDpi(int dpi, int starting)
{
    currentDpi = dpi;
    startingDpi = starting;
    logStream << "DPI CHANGED to " << dpi << endl;
    // The em was measured at the old DPI; 0 makes the next emToPixels() measure again.
    emSize = 0;
}

// A step answers itself. A value off the steps goes to the neighbour beyond its nearest step,
// which lets callers move by adding or subtracting 1: 97 is nearest to 96 and gives 120, 95 gives
// 72. Past the ends it stays put: 71 gives 72, 193 gives 192.
int snapDpi(int v)
{
    int best = absDiff(v, kDpiSteps[0]);
    for (int i = 1; i <= kLastStep + 1; ++i) {
        int dist = absDiff(v, kDpiSteps[i]);
        if (dist > best) {
            int j = i - 1;
            if (kDpiSteps[j] > v)
                return j == 0 ? kDpiSteps[0] : kDpiSteps[j - 1];
            if (kDpiSteps[j] < v)
                return kDpiSteps[j + 1 > kLastStep ? kLastStep : j + 1];
            return kDpiSteps[j];
        }
        best = dist;
    }
    return kDpiSteps[kLastStep];
}

int rescaleDPI(int starting, int zoom)
{
    logStream << "rescaleDPI starting-dpi=" << starting << ", zoom=" << zoom;
    // From 96 with zoom 2: 97 snaps to 120, then 121 to 144. Zooming past 72 or 192 stays there.
    int b = snapDpi(starting);
    for (int i = 0; i < zoom; ++i)
        b = snapDpi(b + 1);
    for (int i = 0; i > zoom; --i)
        b = snapDpi(b - 1);
    logStream << " result=" << b << endl;
    return b;
}

// Counts the steps from the starting DPI to the current one, negative when zoomed out: 96 to 144
// passes 120 and gives 2, 96 to 72 gives -1.
int getZoom()
{
    int a = snapDpi(startingDpi);
    int b = getDpi();
    int steps = 0;
    if (a < b) {
        while (b > a) {
            int next = snapDpi(b - 1);
            ++steps;
            if (next == b)
                break;
            b = next;
        }
        return steps;
    }
    while (b < a) {
        int next = snapDpi(b + 1);
        ++steps;
        if (next == b)
            break;
        b = next;
    }
    return -steps;
}

// The product is taken in 64 bits and truncated toward zero: 5 at 120 DPI is 6.25 and gives 6.
int dpiScale(int v) { return static_cast<int>(static_cast<long long>(v) * getDpi() / 96); }

int dpiUnscale(int v) { return static_cast<int>(static_cast<long long>(v) * 96 / getDpi()); }

Rect dpiScale(Rect const& r)
{
    return Rect(dpiScale(r.left), dpiScale(r.top), dpiScale(r.right), dpiScale(r.bottom));
}

Rect dpiUnscale(Rect const& r)
{
    return Rect(dpiUnscale(r.left), dpiUnscale(r.top), dpiUnscale(r.right), dpiUnscale(r.bottom));
}

int dpiUnscaleExact(int v)
{
    // At 120 DPI, 7 unscales to 5, which scales back to 6; the next unit, 6, scales to 7 and is
    // taken. For 4 neither 3 nor 4 scales back, so 3 stays.
    int u = dpiUnscale(v);
    int step = v < 0 ? -1 : 1;
    return dpiScale(u) != v && dpiScale(u + step) == v ? u + step : u;
}

Rect dpiUnscaleExact(Rect const& r)
{
    return Rect(
        dpiUnscaleExact(r.left), dpiUnscaleExact(r.top), dpiUnscaleExact(r.right), dpiUnscaleExact(r.bottom));
}

DpiBounds DpiBounds::ofPixels(Rect const& pixels)
{
    DpiBounds b;
    b.units = dpiUnscaleExact(pixels);
    b.pixels = pixels;
    b.dpi = getDpi();
    return b;
}

DpiBounds DpiBounds::ofUnits(Rect const& units)
{
    // dpi stays 0, which getDpi() never returns, so toPixels() scales the units.
    DpiBounds b;
    b.units = units;
    return b;
}

Rect DpiBounds::toPixels() const { return dpi == getDpi() ? pixels : dpiScale(units); }

int emToPixels(float ems)
{
    // Without a DC the em stays 0, the result is 0 and the next call tries again.
    if (emSize == 0) {
        HWND main = nullptr;
        mainHandle(&main);
        Reference<IDC> dc(createMeasuringDC(main));
        if (dc) {
            dc->selectFont(getDefaultGUIFont());
            emSize = dc->getTextSize(string("M")).y;
        }
        logStream << "EMS=" << emSize << endl;
    }
    float v = ems * static_cast<float>(emSize);
    // Rounds halves away from zero: 6.5 gives 7, -6.5 gives -7.
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}
