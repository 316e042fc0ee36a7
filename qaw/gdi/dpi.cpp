// Process-wide DPI state, the zoom scale and the em unit.
#include "qaw/gdi/dpi.h"

#include <windows.h>

#include "core/stream.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"

namespace {

int currentDpi = 0;
int startingDpi = 0;
int emSize = 0;
MainWindowHandleFn mainWindowHandle = nullptr;

// The DPI steps, closed by an end mark larger than every real DPI.
const int dpiSteps[] = {72, 96, 120, 144, 192, 2147483647};
const int lastStep = 4;

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);

// Looked up once: user32 is loaded for the life of the process, and older
// systems without the function fall back to the screen's DPI.
GetDpiForWindowFn dpiForWindow()
{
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
    emSize = 0;
}

int snapDpi(int v)
{
    int best = absDiff(v, dpiSteps[0]);
    for (int i = 1; i <= lastStep + 1; ++i) {
        int dist = absDiff(v, dpiSteps[i]);
        if (dist > best) {
            int j = i - 1;
            if (dpiSteps[j] > v)
                return j == 0 ? dpiSteps[0] : dpiSteps[j - 1];
            if (dpiSteps[j] < v)
                return dpiSteps[j + 1 > lastStep ? lastStep : j + 1];
            return dpiSteps[j];
        }
        best = dist;
    }
    return dpiSteps[lastStep];
}

int rescaleDPI(int starting, int zoom)
{
    logStream << "rescaleDPI starting-dpi=" << starting << ", zoom=" << zoom;
    int b = snapDpi(starting);
    for (int i = 0; i < zoom; ++i)
        b = snapDpi(b + 1);
    for (int i = 0; i > zoom; --i)
        b = snapDpi(b - 1);
    logStream << " result=" << b << endl;
    return b;
}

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

int emToPixels(float ems)
{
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
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}
