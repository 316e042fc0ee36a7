// The main window's placement in the base settings message, and saving the
// settings with the open windows stored first.
#include "qaw/window/placement.h"

#include <stdlib.h>
#include <string.h>

#include "core/settingsfile.h"
#include "core/stream.h"
#include "core/vector.h"
#include "qaw/gdi/dpi.h"
#include "qaw/persist/settings.h"
#include "qaw/window/bounds.h"
#include "qaw/window/loop.h"

namespace {

const unsigned kPlacementSize = 44;

bool validPlacement(string* value, WINDOWPLACEMENT& wp)
{
    static_assert(sizeof(WINDOWPLACEMENT) == kPlacementSize, "stored placements are 44 bytes");
    if (!value || value->size() != kPlacementSize)
        return false;
    memcpy(&wp, value->c_str(), kPlacementSize);
    return wp.length == kPlacementSize;
}

Rect toRect(RECT const& r) { return Rect(r.left, r.top, r.right, r.bottom); }

RECT toRECT(Rect const& r) { return RECT {r.left, r.top, r.right, r.bottom}; }

Rect movedTo(Rect const& r, Point const& position)
{
    if (position == Point(0, 0))
        return r;
    return Rect(position, r.getSize());
}

bool fitsMonitor(Rect const& r)
{
    Rect area = workAreaNear(r);
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

Rect centredOnMonitor(Rect const& r)
{
    Rect area = workAreaNear(r);
    Point corner(area.left + (area.width() - r.width()) / 2, area.top + (area.height() - r.height()) / 2);
    return Rect(corner, r.getSize());
}

// The windows of the class that other processes of the program show: where
// each stands (its normal place, and the work area it fills when
// maximized), and the monitors on which one is maximized.
struct OthersOfClass {
    HWND self;
    char className[64];
    vector<Rect> places;
    vector<HMONITOR> maximizedOn;
};

BOOL CALLBACK addOtherOfClass(HWND window, LPARAM data)
{
    OthersOfClass* others = reinterpret_cast<OthersOfClass*>(data);
    char name[64];
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (window != others->self && process != GetCurrentProcessId() && IsWindowVisible(window) &&
        GetClassNameA(window, name, sizeof name) && !strcmp(name, others->className) &&
        GetWindowPlacement(window, &wp)) {
        others->places.push_back(toRect(wp.rcNormalPosition));
        if (IsZoomed(window)) {
            HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
            others->maximizedOn.push_back(monitor);
            MONITORINFO info;
            info.cbSize = sizeof info;
            if (GetMonitorInfoA(monitor, &info))
                others->places.push_back(toRect(info.rcWork));
        }
    }
    return TRUE;
}

OthersOfClass othersOf(IWindow* window)
{
    OthersOfClass others;
    others.self = window->getHandle();
    if (GetClassNameA(others.self, others.className, sizeof others.className))
        EnumWindows(addOtherOfClass, reinterpret_cast<LPARAM>(&others));
    return others;
}

// Less than a step of the cascade from another's corner (a start handed
// the connect window's place may be a pixel off), a window hides that
// one's caption as surely as at the very corner.
bool placeTaken(OthersOfClass const& others, Rect const& r, int step)
{
    for (Rect const& other : others.places)
        if (abs(other.left - r.left) < step && abs(other.top - r.top) < step)
            return true;
    return false;
}

// How far down a window's client area starts below its top edge, less the
// menu bar: what of a window under it shows its caption.
int captionDepth(HWND window)
{
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(
        &frame, DWORD(GetWindowLongA(window, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(window, GWL_EXSTYLE)));
    return -frame.top;
}

// A window that would open where another process of the program
// shows a window of its class (a session opened twice, the rows of Connect
// To All, each from the same form) would hide it: it moves on by a
// caption's height, as cascaded panes do, until it stands on its own.
// One that fills the work area (its first size at a high DPI) comes back to
// the same corner from every step of a cascade: it moves down (and right)
// by the depth of the other's caption and gives up as much of its size,
// down to its least, so that the other's caption shows above it.
Rect clearOfOthers(OthersOfClass const& others, Rect r, Point const& least)
{
    Rect area = workAreaNear(r);
    int step = GetSystemMetrics(SM_CYCAPTION);
    for (size_t round = 0; round < others.places.size() && placeTaken(others, r, step); ++round)
        r = cascadeStep(r, step, area);
    int depth = captionDepth(others.self);
    for (size_t round = 0; round < others.places.size() && placeTaken(others, r, step); ++round) {
        Rect next(r.left, r.top + depth, r.right < area.right ? r.right : area.right,
            r.bottom < area.bottom ? r.bottom : area.bottom);
        if (depth <= 0 || next.height() < least.y)
            break;
        // Right too where its least width allows: the other's edge shows.
        if (next.width() - depth >= least.x)
            next.left += depth;
        r = next;
    }
    return r;
}

// Maximized on the monitor where another's window is maximized, a window
// would stand exactly over it however clear their normal places are.
bool maximizedThere(OthersOfClass const& others, Rect const& normal)
{
    RECT r = toRECT(normal);
    HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    for (HMONITOR other : others.maximizedOn)
        if (other == monitor)
            return true;
    return false;
}

// A session saved maximized that opened in its normal place for another
// process's maximized window: the window, its normal place as it opened
// and as the file keeps it, at 96 DPI. Its file goes on saying maximized
// until the user maximizes the window himself.
struct OpenedNormal {
    HWND window;
    RECT placed;
    RECT stored;
};
OpenedNormal openedNormal = {};

}  // namespace

void mainWindowMaximized() { openedNormal = OpenedNormal(); }

void loadAllSettings(Point const& position)
{
    IWindow* main = getMainWindow();
    if (!main)
        return;
    IMessage* base = getSettings(0, nullptr, 0);
    if (!base)
        return;
    WINDOWPLACEMENT wp;
    if (validPlacement(base->get("winsize"), wp)) {
        Rect r = toRect(wp.rcNormalPosition);
        unpackRect(base->get("bounds"), r);
        main->setBounds(nullptr, movedTo(r, position), 0);

        int dpi = getWindowDpi(main);
        Rect stored = toRect(wp.rcNormalPosition);
        Rect normal = movedTo(Rect(stored, dpi / 96.0), position);
        // A window kept on a screen of fewer DPI has its place scaled with
        // its size; where that pushes it off the screen it would only be
        // fitted flush into a corner: it is centred instead.
        if (position == Point(0, 0) && fitsMonitor(stored) && !fitsMonitor(normal))
            normal = centredOnMonitor(normal);
        fitWindowInMonitor(normal, main->computeSize(0, 0));
        OthersOfClass others = othersOf(main);
        normal = clearOfOthers(others, normal, main->computeSize(0, 0));
        wp.rcNormalPosition = toRECT(normal);
        // It opens in its normal place instead, in front, and the other
        // still shows around it.
        bool instead = wp.showCmd == SW_SHOWMAXIMIZED && maximizedThere(others, normal);
        if (instead)
            wp.showCmd = SW_SHOWNORMAL;

        MONITORINFO info;
        info.cbSize = sizeof info;
        if (GetMonitorInfoA(MonitorFromRect(&wp.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &info))
            wp.ptMaxPosition = POINT {info.rcWork.left, info.rcWork.top};
        if (wp.showCmd == SW_SHOWMINIMIZED)
            wp.showCmd = SW_SHOWNORMAL;
        main->setWindowPlacement(&wp);
        openedNormal = OpenedNormal();
        WINDOWPLACEMENT now;
        now.length = sizeof now;
        if (instead && main->getWindowPlacement(&now))
            openedNormal = OpenedNormal {main->getHandle(), now.rcNormalPosition, toRECT(stored)};
    } else {
        openedNormal = OpenedNormal();
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        Point size = main->computeSize(-1, -1);
        Point corner((area.right - area.left - size.x) / 2, (area.bottom - area.top - size.y) / 2);
        if (position != Point(0, 0))
            corner = position;
        Rect r(corner, size);
        fitWindowInMonitor(r, main->computeSize(0, 0));
        main->setBounds(nullptr, clearOfOthers(othersOf(main), r, main->computeSize(0, 0)), 0);
        main->setVisible(true);
    }
    IPersistent* persistent = getPersistent(main);
    if (persistent)
        persistent->load(base);
}

void storeAllSettings()
{
    logStream << "App::saveAllSettings" << endl;
    IWindow* main = getMainWindow();
    IMessage* base = getSettings(0, nullptr, 0);
    if (main && base) {
        IPersistent* persistent = getPersistent(main);
        if (persistent)
            persistent->save(base, 0);
        WINDOWPLACEMENT wp;
        memset(&wp, 0, sizeof wp);
        wp.length = kPlacementSize;
        if (main->getWindowPlacement(&wp)) {
            int dpi = getWindowDpi(main);
            Rect normal = toRect(wp.rcNormalPosition);
            wp.rcNormalPosition = toRECT(Rect(normal, 96.0 / dpi));
            if (openedNormal.window && openedNormal.window == main->getHandle()) {
                wp.showCmd = SW_SHOWMAXIMIZED;
                // Where the user left it in place, the file's own normal
                // place, not the one beside the other's window.
                if (normal == toRect(openedNormal.placed))
                    wp.rcNormalPosition = openedNormal.stored;
            }
            base->set("winsize", string((char const*)&wp, kPlacementSize));
            // The key loadAllSettings reads back.
            base->set("bounds", packRect(main->getBounds()));
        }
    }
    logStream << "App::saveAllSettings done" << endl;
}

bool saveSettings(string const& fileName, string* why)
{
    storeAllSettings();
    IWindow* main = getMainWindow();
    return writeSettings(fileName, main && main->isRealized() ? main->getHandle() : nullptr, why);
}
