#include "qaw/window/loop.h"

#include <stdlib.h>
#include <string.h>

#include "core/listener.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/persist/settings.h"
#include "qaw/window/timer.h"

namespace {

Reference<IWindow>& mainWindow()
{
    static Reference<IWindow>* window = new Reference<IWindow>;
    return *window;
}

IMessageHook* messageHook = nullptr;
bool (*mdiKeyFilter)(MSG*) = nullptr;

struct TooltipState {
    Reference<EventListener> hoverListener;
    Point remembered;
    Reference<IWindow> tooltip;
    IWindow* hoverWindow = nullptr;
};

TooltipState& tips()
{
    static TooltipState state;
    return state;
}

bool pressed(int key) { return GetKeyState(key) < 0; }

void hoverExpired(IEvent*);

}  // namespace

void processMessage(MSG* msg)
{
    if (messageHook && messageHook->filterMessage(msg)) return;
    IWindow* main = mainWindow();
    if (main && main->translateAccelerator(msg)) return;
    if (dialogKeyFilter(msg)) return;
    if (mdiKeyFilter && mdiKeyFilter(msg)) return;
    TranslateMessage(msg);
    if (tooltipFilter(msg)) return;
    DispatchMessageA(msg);
}

void pumpMessage()
{
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
        logStream << "exiting" << endl;
        exit((int)msg.wParam);
    }
    if (got > 0) processMessage(&msg);
}

IWindow* getMainWindow() { return mainWindow(); }

void setMainWindow(IWindow* window) { mainWindow() = window; }

void setMessageHook(IMessageHook* hook) { messageHook = hook; }

void removeMessageHook(IMessageHook* hook)
{
    if (messageHook == hook) messageHook = nullptr;
}

void setMdiKeyFilter(bool (*filter)(MSG*)) { mdiKeyFilter = filter; }

bool dialogKeyFilter(MSG* msg)
{
    if (msg->message != WM_KEYDOWN) return false;
    HWND hwnd = msg->hwnd;
    IWindow* start = nullptr;
    while (hwnd) {
        start = IWindow::findWindow(hwnd);
        if (start || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) break;
        hwnd = GetParent(hwnd);
    }
    if (!start) return false;
    Reference<IWindow> top = start->getTopParent();
    if (!top) return false;

    bool haveCode = false;
    LRESULT code = 0;
    auto dialogCode = [&]() {
        if (!haveCode) code = SendMessageA(msg->hwnd, WM_GETDLGCODE, 0, (LPARAM)msg);
        haveCode = true;
        return code;
    };

    bool ctrl = pressed(VK_CONTROL);
    bool shift = pressed(VK_SHIFT);
    switch (msg->wParam) {
    case VK_RETURN: {
        if (dialogCode() & DLGC_WANTALLKEYS) return false;
        vector<IWindow*> list;
        list.push_back(top);
        top->getVisibleChildren(list);
        for (unsigned i = 0; i < list.size(); ++i) {
            IDefaultAction* action = static_cast<IDefaultAction*>(list[i]->cast(iid::DefaultAction));
            if (action && action->isDefaultAction()) {
                action->performDefaultAction();
                return true;
            }
        }
        return false;
    }
    case VK_TAB: {
        if (dialogCode() & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return false;
        if (!ctrl) {
            Reference<IWindow> current = IWindow::getFocusWindow();
            return moveFocus(top, current, !shift, true);
        }
        vector<IWindow*> list;
        top->getVisibleChildren(list);
        for (unsigned i = 0; i < list.size(); ++i) {
            IKeyboardNavigation* tabs =
                static_cast<IKeyboardNavigation*>(list[i]->cast(iid::KeyboardNavigation));
            if (tabs) {
                tabs->switchTab(!shift);
                return true;
            }
        }
        return false;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (dialogCode() & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
        Reference<IWindow> current = IWindow::getFocusWindow();
        moveFocus(top, current, msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN, false);
        return false;
    }
    case VK_F4:
        if (!ctrl) return false;
        [[fallthrough]];
    case VK_ESCAPE:
        if ((dialogCode() & DLGC_WANTALLKEYS) || top.get() == getMainWindow()) return false;
        top->destroy();
        return true;
    default:
        return false;
    }
}

bool tryFocus(IWindow* window, bool tabStopsOnly)
{
    bool qualifies = tabStopsOnly ? window->hasTabStop() : !(window->getDialogCode(nullptr) & DLGC_STATIC);
    if (!qualifies) return false;
    window->requestFocus();
    if (window->getDialogCode(nullptr) & DLGC_HASSETSEL) window->sendMessage(EM_SETSEL, 0, -1);
    return true;
}

bool moveFocus(IWindow* parent, IWindow* current, bool forward, bool tabStopsOnly)
{
    vector<IWindow*> list;
    parent->getVisibleChildren(list);
    unsigned n = list.size();
    if (n == 0) return false;
    unsigned start = 0;
    while (start < n && list[start] != current) ++start;
    if (start == n) {
        if (tryFocus(list[0], tabStopsOnly)) return true;
        start = 0;
    }
    unsigned i = start;
    for (unsigned step = 1; step < n; ++step) {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        if (tryFocus(list[i], tabStopsOnly)) return true;
    }
    return false;
}

void focusFirstChild(IWindow* window)
{
    vector<IWindow*> list;
    window->getVisibleChildren(list);
    for (unsigned i = 0; i < list.size(); ++i) {
        if (tryFocus(list[i], true)) return;
    }
}

bool focusNextChild(IWindow* parent, IWindow* current) { return moveFocus(parent, current, true, false); }

bool tooltipFilter(MSG* msg)
{
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_MOUSEMOVE && m != WM_LBUTTONDOWN && m != WM_RBUTTONDOWN && m != WM_MBUTTONDOWN)
        return false;
    TooltipState& t = tips();
    if (t.hoverListener) removeTimer(t.hoverListener, nullptr);
    bool consumed = false;
    if (m == WM_MOUSEMOVE) {
        Point pt(msg->pt.x, msg->pt.y);
        if (t.tooltip && pt == t.remembered) return false;
        if (msg->wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) {
            // A drag: only hide the tooltip.
        } else if (t.tooltip && t.tooltip->isRealized() && t.tooltip->getHandle() == msg->hwnd) {
            t.hoverWindow = nullptr;
            consumed = true;
        } else {
            t.hoverWindow = IWindow::findWindowAt(pt);
            if (t.hoverWindow) {
                t.hoverListener = new FunctionListener(hoverExpired);
                addTimer(1000, t.hoverListener, nullptr, false);
            }
        }
    }
    if (t.tooltip) {
        Reference<IWindow> tip = t.tooltip;
        t.tooltip = nullptr;
        tip->destroy();
    }
    return consumed;
}

namespace {

void hoverExpired(IEvent*)
{
    TooltipState& t = tips();
    POINT cursor;
    GetCursorPos(&cursor);
    Point p(cursor.x, cursor.y);
    IWindow* w = IWindow::findWindowAt(p);
    t.hoverListener = nullptr;
    if (!w || w != t.hoverWindow) return;
    for (IWindow* x = w; x; x = x->getParent()) {
        IWindow* tip = x->getTooltipWindow(x->fromScreen(p));
        if (!tip) continue;
        t.remembered = p;
        Point at = GetCursor() == LoadCursor(nullptr, IDC_IBEAM) ? Point(p.x - 1, p.y + 4) : Point(p.x + 3, p.y + 16);
        showTooltipAt(x, tip, at);
        return;
    }
}

}  // namespace

void showTooltipAt(IWindow* owner, IWindow* tip, Point const& position)
{
    TooltipState& t = tips();
    t.tooltip = tip;
    t.hoverWindow = owner;
    owner->add(tip);
    Point size = tip->computeSize(-1, -1);
    Rect r(position, size);
    fitWindowInMonitor(r, size);
    tip->setBounds(nullptr, r, 0);
    tip->setVisible(true);
}

void showTooltipBelow(IWindow* owner, IWindow* tip)
{
    POINT cursor;
    GetCursorPos(&cursor);
    tips().remembered = Point(cursor.x, cursor.y);
    Rect bounds = owner->getBounds();
    showTooltipAt(owner, tip, owner->toScreen(Point(bounds.left, bounds.bottom)));
}

TooltipWindow::TooltipWindow() : lineHeight(0) {}

TooltipWindow::~TooltipWindow() {}

void* TooltipWindow::cast(unsigned id)
{
    if (id == iid::Tooltip) return this;
    return IWindow::cast(id);
}

bool TooltipWindow::isTopWindow() { return true; }

void TooltipWindow::appendText(string const& text)
{
    unsigned begin = 0;
    for (unsigned i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(string(text, begin, i - begin));
            begin = i + 1;
        }
    }
    if (begin < text.size()) lines.push_back(string(text, begin, text.size() - begin));
    if (isRealized()) {
        Point size = computeSize(-1, -1);
        SetWindowPos(getHandle(), nullptr, 0, 0, size.x, size.y, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE);
        invalidate(false);
    }
}

void TooltipWindow::realize(IWindow* parent)
{
    if (!createCanvas(parent, WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, false, nullptr))
        logStream << "ERROR: could not create tooltip window" << endl;
}

Point TooltipWindow::computeSize(int, int)
{
    Reference<IDC> dc = createWindowDC(this);
    dc->selectFont(getDefaultGUIFont());
    int width = 0;
    for (unsigned i = 0; i < lines.size(); ++i) {
        Point s = dc->getTextSize(lines[i]);
        if (s.x > width) width = s.x;
        if (s.y > lineHeight) lineHeight = s.y;
    }
    Point client(width + 2 * emToPixels(0.2f) + 2, (int)lines.size() * lineHeight + 2 * emToPixels(0.1f) + 2);
    return clientAreaToFrame(client);
}

bool TooltipWindow::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg != WM_PAINT) return false;
    Reference<IDC> dc = createPaintDC(this);
    Rect area = getClientAreaBounds();
    Reference<IBrush> background = createSolidBrush(SysColor(COLOR_INFOBK));
    dc->fillRect(area, background);
    dc->setBkColor(SysColor(COLOR_INFOBK));
    dc->setTextColor(SysColor(COLOR_INFOTEXT));
    dc->selectFont(getDefaultGUIFont());
    int dx = emToPixels(0.2f) + 1, dy = emToPixels(0.1f) + 1;
    area.narrow(Insets(dx, dy, dx, dy));
    for (unsigned i = 0; i < lines.size(); ++i) {
        string const& line = lines[i];
        TextOutA(dc->getHandle(), area.left, area.top + (int)i * lineHeight, line.c_str(), (int)line.size());
    }
    *result = 0;
    return true;
}

IWindow* createTooltip(string const& text)
{
    TooltipWindow* tip = new TooltipWindow;
    tip->setVisible(false);
    tip->appendText(text);
    return tip;
}

namespace {

const unsigned placementSize = 44;

bool validPlacement(string* value, WINDOWPLACEMENT& wp)
{
    static_assert(sizeof(WINDOWPLACEMENT) == placementSize, "stored placements are 44 bytes");
    if (!value || value->size() != placementSize) return false;
    memcpy(&wp, value->c_str(), placementSize);
    return wp.length == placementSize;
}

Rect toRect(RECT const& r) { return Rect(r.left, r.top, r.right, r.bottom); }

RECT toRECT(Rect const& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

Rect movedTo(Rect const& r, Point const& position)
{
    if (position == Point(0, 0)) return r;
    return Rect(position, r.getSize());
}

}  // namespace

void loadAllSettings(Point const& position)
{
    IWindow* main = getMainWindow();
    if (!main) return;
    IMessage* base = getSettings(0, nullptr, 0);
    if (!base) return;
    WINDOWPLACEMENT wp;
    if (validPlacement(base->get("winsize"), wp)) {
        Rect r = toRect(wp.rcNormalPosition);
        unpackRect(base->get("bounds"), r);
        main->setBounds(nullptr, movedTo(r, position), 0);

        int dpi = getWindowDpi(main);
        Rect normal = movedTo(Rect(toRect(wp.rcNormalPosition), dpi / 96.0), position);
        fitWindowInMonitor(normal, main->computeSize(0, 0));
        wp.rcNormalPosition = toRECT(normal);

        MONITORINFO info;
        info.cbSize = sizeof info;
        if (GetMonitorInfoA(MonitorFromRect(&wp.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &info))
            wp.ptMaxPosition = POINT{info.rcWork.left, info.rcWork.top};
        if (wp.showCmd == SW_SHOWMINIMIZED) wp.showCmd = SW_SHOWNORMAL;
        main->setWindowPlacement(&wp);
    } else {
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        Point size = main->computeSize(-1, -1);
        Point corner((area.right - area.left - size.x) / 2, (area.bottom - area.top - size.y) / 2);
        if (position != Point(0, 0)) corner = position;
        Rect r(corner, size);
        fitWindowInMonitor(r, main->computeSize(0, 0));
        main->setBounds(nullptr, r, 0);
        main->setVisible(true);
    }
    IPersistent* persistent = getPersistent(main);
    if (persistent) persistent->load(base);
}

void storeAllSettings()
{
    logStream << "App::saveAllSettings" << endl;
    IWindow* main = getMainWindow();
    IMessage* base = getSettings(0, nullptr, 0);
    if (main && base) {
        IPersistent* persistent = getPersistent(main);
        if (persistent) persistent->save(base, 0);
        WINDOWPLACEMENT wp;
        memset(&wp, 0, sizeof wp);
        wp.length = placementSize;
        if (main->getWindowPlacement(&wp)) {
            int dpi = getWindowDpi(main);
            wp.rcNormalPosition = toRECT(Rect(toRect(wp.rcNormalPosition), 96.0 / dpi));
            base->set("winsize", string((char const*)&wp, placementSize));
            base->set("pos", packRect(main->getBounds()));
        }
    }
    logStream << "App::saveAllSettings done" << endl;
}
