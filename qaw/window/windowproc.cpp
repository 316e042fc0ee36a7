// The one window procedure of the program: default message processing,
// mouse dispatch to lightweight children, focus, painting and DPI changes.
#include "core/stream.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/notifier.h"
#include "qaw/window/window_private.h"
#include "qaw/window/window.h"

using namespace windowState;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

LRESULT CALLBACK IWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    IWindow* w;
    if (msg == WM_NCCREATE) {
        w = static_cast<IWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (!w)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        w->attachTo(hwnd, true);
    } else {
        w = findWindow(hwnd);
        if (!w)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // Keep the object alive while a handler closes its window.
    auto hold = keepAlive(w);
    LRESULT result = 0;
    if (msg == WM_MOUSEMOVE)
        w->updateCursor(wParam, lParam);
    if (!w->onMsg(msg, wParam, lParam, &result))
        w->processDefaultMsg(msg, wParam, lParam, &result);
    return result;
}

namespace {

Point pointOf(LPARAM lParam) { return Point(static_cast<long>(static_cast<DWORD>(lParam))); }

// Windows of our own classes (no previous procedure) are painted here, so
// one that draws can never stay blank; a system control paints itself.
bool paintedHere(WNDPROC previous) { return previous == DefWindowProcA; }

// The class background, then the window and its lightweight children: what
// the paint message draws, on the screen or into a print.
void paintClient(IWindow* w, IDC* dc)
{
    HBRUSH background = reinterpret_cast<HBRUSH>(GetClassLongPtrA(w->getHandle(), GCLP_HBRBACKGROUND));
    if (background) {
        Rect area = w->getClientAreaBounds();
        RECT rc = {area.left, area.top, area.right, area.bottom};
        FillRect(dc->getHandle(), &rc, background);
    }
    w->paintAll(dc);
}

// The handler of a mouse button or move message, or null.
IWindow::MouseHandler mouseHandlerOf(UINT msg)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        return &IWindow::onMouseMove;
    case WM_LBUTTONDOWN:
        return &IWindow::onLButtonDown;
    case WM_LBUTTONUP:
        return &IWindow::onLButtonUp;
    case WM_LBUTTONDBLCLK:
        return &IWindow::onLButtonDblClick;
    case WM_RBUTTONDOWN:
        return &IWindow::onRButtonDown;
    case WM_RBUTTONUP:
        return &IWindow::onRButtonUp;
    default:
        return nullptr;
    }
}

}  // namespace

// Keys go to the focus window, which may be a lightweight child sharing this
// native window.
bool IWindow::forwardKey(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (!focusOn(d->hwnd))
        return false;
    Reference<IWindow> target(focus);
    int key = static_cast<int>(wParam);
    int data = static_cast<int>(lParam);
    bool done = msg == WM_CHAR ? target->onChar(static_cast<char>(wParam), data)
        : msg == WM_KEYUP      ? target->onKeyUp(key, data)
                               : target->onKeyDown(key, data);
    if (done)
        *result = 0;
    return done;
}

// The keys a window wants are its getDialogCode's, so that dialog navigation
// leaves them to it (a table's Up and Down).
bool IWindow::answerDialogCode(LPARAM lParam, LRESULT* result)
{
    if (focusOn(d->hwnd) && focus->isLightweight()) {
        *result = focus->getDialogCode(reinterpret_cast<MSG*>(lParam));
        return true;
    }
    if (d->answeringDialogCode)
        return false;
    auto hold = keepAlive(this);
    d->answeringDialogCode = true;
    *result = getDialogCode(reinterpret_cast<MSG*>(lParam));
    d->answeringDialogCode = false;
    return true;
}

bool IWindow::onPaintMessage(UINT msg, WPARAM wParam, LRESULT* result)
{
    if (!paintedHere(d->previous))
        return false;
    if (msg == WM_ERASEBKGND) {
        *result = 1;  // the paint fills the background in its buffer
        return true;
    }
    // WM_PRINTCLIENT: a capture or a test's DC gets what a paint draws,
    // straight into it.
    if (!wParam)
        return false;
    Reference<IDC> dc(wrapDC(this, reinterpret_cast<HDC>(wParam)));
    if (dc)
        paintClient(this, dc);
    *result = 0;
    return true;
}

// Only windows whose WM_DESTROY did not reach onDestroy get here.
void IWindow::onFinalDestroy(LRESULT* result)
{
    if (d->hwnd)
        forgetOwnWindow(d->hwnd);
    d->hwnd = nullptr;
    *result = 0;
    if (d->holdsSelf) {
        d->holdsSelf = false;
        release();
    }
}

bool IWindow::processDefaultMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_DESTROY:
        return onDestroy(wParam, lParam, result);
    case WM_NCDESTROY:
        onFinalDestroy(result);
        return true;
    case WM_ACTIVATE:
        if (wParam == 0 && focus) {
            IWindow* lost = focus;
            focus = nullptr;
            lost->onFocusLost();
        }
        break;
    case WM_SETFOCUS:
        onSetFocus(wParam, lParam, result);
        break;
    case WM_KILLFOCUS:
        if (onKillFocus(wParam, lParam, result))
            return true;
        break;
    case WM_PAINT:
        if (onPaint(wParam, lParam, result))
            return true;
        break;
    case WM_PRINTCLIENT:
    case WM_ERASEBKGND:
        if (onPaintMessage(msg, wParam, result))
            return true;
        break;
    case WM_SYSCOLORCHANGE:
        onSysColorChange(wParam, lParam, result);
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            *result = 1;
            return true;
        }
        break;
    case WM_GETMINMAXINFO:
        onGetMinMaxInfo(wParam, lParam, result);
        break;
    case WM_WINDOWPOSCHANGED:
        onWindowPosChanged(wParam, lParam, result);
        break;
    case WM_NOTIFY:
        if (onNotify(wParam, lParam, result))
            return true;
        break;
    case WM_COMMAND:
        if (onCommand(wParam, lParam, result))
            return true;
        break;
    case WM_GETDLGCODE:
        if (answerDialogCode(lParam, result))
            return true;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (forwardKey(msg, wParam, lParam, result))
            return true;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        *result = callPrevious(msg, wParam, lParam);
        onCtlColor(wParam, lParam, result);
        return true;
    case WM_MOUSEWHEEL:
        if (processMouseWheel(
                LOWORD(wParam), fromScreen(pointOf(lParam)), static_cast<short>(HIWORD(wParam)))) {
            *result = 0;
            return true;
        }
        break;
    case WM_DPICHANGED:
        onDpiChanged(wParam, lParam, result);
        break;
    default:
        if (MouseHandler mouse = mouseHandlerOf(msg);
            mouse && processMouseMsg(static_cast<int>(wParam), pointOf(lParam), mouse)) {
            *result = 0;
            return true;
        }
        break;
    }
    if (!d->hwnd)
        return true;  // the window went away while handling the message
    *result = callPrevious(msg, wParam, lParam);
    return true;
}

// ---- mouse ----

namespace {

// From the target upwards: enabled windows are asked; lightweight ones pass
// the event on to their parent when they do not take it.
template <class Call> bool bubble(IWindow* target, Call call)
{
    for (IWindow* w = target; w; w = w->getParent()) {
        if (w->isEnabled() && call(w))
            return true;
        if (!w->isLightweight())
            return false;
    }
    return false;
}

}  // namespace

bool IWindow::processMouseMsg(int keys, Point const& p, MouseHandler handler)
{
    if (capture) {
        Reference<IWindow> hold(capture);
        return (capture->*handler)(keys, p);
    }
    Reference<IWindow> target(findMouseWindow(p));
    return bubble(target, [&](IWindow* w) { return (w->*handler)(keys, p); });
}

bool IWindow::processMouseWheel(int keys, Point const& p, int delta)
{
    if (capture) {
        Reference<IWindow> hold(capture);
        return capture->onMouseWheel(keys, p, delta);
    }
    Reference<IWindow> target(findMouseWindow(p));
    return bubble(target, [&](IWindow* w) { return w->onMouseWheel(keys, p, delta); });
}

IWindow* IWindow::findMouseWindow(Point const& p)
{
    if (capture && capture->d->hwnd == d->hwnd)
        return capture;
    return findChild(p);
}

IWindow* IWindow::findChild(Point const& p)
{
    IWindow* w = this;
    while (w->d->flags & WF_HAS_LIGHT_CHILDREN) {
        IWindow* next = nullptr;
        for (IWindow* child = w->getChild(nullptr); child; child = w->getChild(child)) {
            unsigned short f = child->d->flags;
            if ((f & WF_SHOWN) && (f & WF_LIGHTWEIGHT) && child->d->bounds.includes(p)) {
                next = child;
                break;
            }
        }
        if (!next)
            break;
        w = next;
    }
    return w;
}

void IWindow::updateCursor(WPARAM, LPARAM lParam)
{
    IWindow* w = capture ? capture : findChild(pointOf(lParam));
    ICursor* cursor = w->getCursor(pointOf(lParam));
    if (cursor)
        SetCursor(cursor->getHandle());
}

void IWindow::captureCursor()
{
    capture = this;
    SetCapture(getHandle());
}

void IWindow::releaseCursor()
{
    if (capture == this) {
        capture = nullptr;
        ReleaseCapture();
    }
}

bool IWindow::hasCapturedCursor() { return d->hwnd && GetCapture() == d->hwnd && capture == this; }

void IWindow::showCursor(bool show) { ShowCursor(show); }

// ---- focus ----

void IWindow::activateTopParent() { getTopParent()->activate(); }

bool IWindow::hasFocus() { return focus == this; }

bool IWindow::requestFocus()
{
    if (focus == this || !d->hwnd)
        return true;
    if (!isEnabled())
        return false;
    auto hold = keepAlive(this);
    IWindow* previous = focus;
    focus = this;
    bool sameNative = false;
    if (previous) {
        sameNative = previous->d->hwnd == d->hwnd;
        previous->onFocusLost();
    }
    if (!sameNative && GetFocus() != d->hwnd) {
        HWND was = SetFocus(d->hwnd);
        if (was != d->hwnd) {
            // WM_SETFOCUS completed the change, unless activating an inactive
            // top-level window on the way handed the focus to another window
            // of this native one (a pane's first field): this one was asked for.
            IWindow* other = focus;
            if (other == this || GetFocus() != d->hwnd || (other && other->d->hwnd != d->hwnd) ||
                (d->flags & WF_DESTROYED))
                return true;
            focus = this;
            if (other)
                other->onFocusLost();
        }
    }
    if (focus != this)
        return true;
    onFocus();
    if (d->parent)
        d->parent->onChildFocus(this);
    activateTopParent();
    return true;
}

bool IWindow::onSetFocus(WPARAM, LPARAM, LRESULT*)
{
    if (d->flags & WF_DESTROYED)
        return false;
    if (!focus || focus->d->hwnd != d->hwnd) {
        IWindow* previous = focus;
        focus = this;
        if (previous)
            previous->onFocusLost();
    }
    if (focus) {
        Reference<IWindow> hold(focus);
        focus->onFocus();
        // As requestFocus does: the panes above learn where the focus went,
        // though it came with the native window's focus.
        if (focus == hold.get() && hold->d->parent)
            hold->d->parent->onChildFocus(hold);
        if (focus)
            focus->activateTopParent();
    }
    return false;
}

bool IWindow::onKillFocus(WPARAM, LPARAM, LRESULT* result)
{
    if (d->flags & WF_DESTROYED)
        return false;
    if (focusOn(d->hwnd)) {
        IWindow* lost = focus;
        focus = nullptr;
        lost->onFocusLost();
        if (!d->hwnd) {
            *result = 0;
            return true;
        }
    }
    return false;
}

// ---- painting ----

bool IWindow::onPaint(WPARAM, LPARAM, LRESULT* result)
{
    if (!paintedHere(d->previous))
        return false;
    Reference<IDC> screen(createPaintDC(this));
    if (screen) {
        // Drawn off screen and copied once: nothing flickers between the
        // background and what paints over it.
        Reference<IDC> dc(createBitmapDC(screen, getClientAreaBounds()));
        if (dc)
            paintClient(this, dc);
    }
    *result = 0;
    return true;
}

void IWindow::paintAll(IDC* dc)
{
    if (getBounds().getSize() == Point(0, 0))
        return;
    paint(dc);
    if (!(d->flags & WF_HAS_LIGHT_CHILDREN))
        return;
    int outer = dc->save();
    dc->intersectClip(getClientAreaBounds());
    for (IWindow* child = getChild(nullptr); child; child = getChild(child)) {
        unsigned short f = child->d->flags;
        if ((f & WF_SHOWN) && (f & WF_LIGHTWEIGHT)) {
            // Each child starts with this window's objects, not a sibling's.
            int level = dc->save();
            child->paintAll(dc);
            dc->restore(level);
        }
    }
    dc->restore(outer);
}

// ---- control reports ----

bool IWindow::onCommand(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    IWindow* control = findWindow(reinterpret_cast<HWND>(lParam));
    if (!control)
        return false;
    Reference<WindowEvent> event(createWindowEvent(control, WM_COMMAND, HIWORD(wParam)));
    event->setControlId(LOWORD(wParam));
    getWindowNotifier()->fire(control, WM_COMMAND, HIWORD(wParam), event);
    *result = event->getResult();
    return true;
}

bool IWindow::onNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    IWindow* control = header ? findWindow(header->hwndFrom) : nullptr;
    if (!control)
        return false;
    int code = static_cast<int>(header->code);
    Reference<WindowEvent> event(createWindowEvent(control, WM_NOTIFY, code));
    event->setData(lParam);
    getWindowNotifier()->fire(control, WM_NOTIFY, code, event);
    *result = event->getResult();
    // 4 asks for the control's own default processing.
    return *result != 4;
}

bool IWindow::onCtlColor(WPARAM wParam, LPARAM lParam, LRESULT*)
{
    IWindow* control = findWindow(reinterpret_cast<HWND>(lParam));
    if (!control)
        return false;
    Reference<IDC> dc(wrapDC(control, reinterpret_cast<HDC>(wParam)));
    dc->setBkColor(control->getBackground());
    dc->setTextColor(control->getForeground());
    return true;
}

bool IWindow::onSysColorChange(WPARAM wParam, LPARAM lParam, LRESULT*)
{
    sysColorsChanged();
    invalidate(false);
    for (IWindow* child = getChild(nullptr); child; child = getChild(child))
        if (child->isShown() && child->d->hwnd && !child->isLightweight())
            SendMessageA(child->d->hwnd, WM_SYSCOLORCHANGE, wParam, lParam);
    return false;
}

bool IWindow::onDpiChanged(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    int dpi = HIWORD(wParam);
    if (!d->parent) {
        int zoom = getZoom();
        logStream << "onDPI change cur zoom=" << zoom << endl;
        setDpi(rescaleDPI(dpi, zoom), dpi);
    }
    doDpiChange();
    if (!d->parent && lParam) {
        RECT const* r = reinterpret_cast<RECT const*>(lParam);
        setBounds(nullptr, Rect(r->left, r->top, r->right, r->bottom), 0);
    }
    *result = 0;
    return false;
}
