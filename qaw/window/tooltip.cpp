// The tooltip filter, its hover timer and the tooltip window.
#include "qaw/window/tooltip.h"

#include "core/listener.h"
#include "core/stream.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/timer.h"

namespace {

// Shows a tooltip when the mouse has rested over a window for a second, and hides it again on the
// next real mouse move, button press or key press. tooltipFilter watches the messages and arms a
// one-shot timer; when that fires, hoverExpired asks the window under the cursor, then its
// parents, for a tooltip and hands it to showTooltipAt. These functions share one state record,
// which holds a counted reference to the tooltip but only a plain pointer to the hovered window.
// TooltipWindow measures its lines in computeSize and paints them with the line height found
// there.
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

void hoverExpired(IEvent*);

}  // namespace

bool tooltipFilter(MSG* msg)
{
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_MOUSEMOVE && m != WM_LBUTTONDOWN && m != WM_RBUTTONDOWN &&
        m != WM_MBUTTONDOWN)
        return false;
    TooltipState& t = tips();
    // Each watched message cancels the pending timer, so the second starts over. Removing a
    // listener that has no timer left finds no match and does nothing.
    if (t.hoverListener)
        removeTimer(t.hoverListener, nullptr);
    bool consumed = false;
    if (m == WM_MOUSEMOVE) {
        Point pt(msg->pt.x, msg->pt.y);
        // Windows also sends mouse moves when the cursor has not moved, for instance when a window
        // appears beneath it. Without this test a new tooltip would hide itself.
        if (t.tooltip && pt == t.remembered)
            return false;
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
        // The shared field is cleared before destroy(), so code that runs during it finds no
        // current tooltip, while the local reference keeps the object alive.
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
    // The one-shot timer is already gone. The dispatcher holds its own reference to the listener,
    // so it outlasts this call.
    t.hoverListener = nullptr;
    if (!w || w != t.hoverWindow)
        return;
    // The innermost window is asked first, with the point in its own coordinates, and the first
    // one to give a tooltip ends the search.
    for (IWindow* x = w; x; x = x->getParent()) {
        IWindow* tip = x->getTooltipWindow(x->fromScreen(p));
        if (!tip)
            continue;
        t.remembered = p;
        // System cursors are shared, so equal handles mean the same cursor. With the cursor at
        // (100, 200) the tooltip goes to (99, 204) over an I-beam and to (103, 216) otherwise.
        Point at = GetCursor() == LoadCursor(nullptr, IDC_IBEAM) ? Point(p.x - 1, p.y + 4)
                                                                 : Point(p.x + 3, p.y + 16);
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
    // Adding to a realized owner creates the native window, which computeSize needs for its device
    // context. Only then can it be sized, placed and shown.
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
    if (id == iid::Tooltip)
        return this;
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
    if (begin < text.size())
        lines.push_back(string(text, begin, text.size() - begin));
    if (isRealized()) {
        Point size = computeSize(-1, -1);
        SetWindowPos(
            getHandle(), nullptr, 0, 0, size.x, size.y, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE);
        invalidate(false);
    }
}

void TooltipWindow::realize(IWindow* parent)
{
    if (!createCanvas(
            parent, WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, false, nullptr))
        logStream << "ERROR: could not create tooltip window" << endl;
}

Point TooltipWindow::computeSize(int, int)
{
    Reference<IDC> dc = createWindowDC(this);
    dc->selectFont(getDefaultGUIFont());
    dc->setUtf8Text(utf8);
    int width = 0;
    for (unsigned i = 0; i < lines.size(); ++i) {
        Point s = dc->getTextSize(lines[i]);
        if (s.x > width)
            width = s.x;
        // The tallest line seen sets the height of all lines and stays for paint, so computeSize
        // has to run before painting.
        if (s.y > lineHeight)
            lineHeight = s.y;
    }
    // The margins are the dx and dy of paint, taken twice; changing one place without the other
    // clips or shifts the text.
    Point client(width + 2 * emToPixels(0.2f) + 2, (int)lines.size() * lineHeight + 2 * emToPixels(0.1f) + 2);
    return clientAreaToFrame(client);
}

void TooltipWindow::paint(IDC* dc)
{
    Rect area = getClientAreaBounds();
    Reference<IBrush> background = createSolidBrush(SysColor(COLOR_INFOBK));
    dc->fillRect(area, background);
    dc->setBkColor(SysColor(COLOR_INFOBK));
    dc->setTextColor(SysColor(COLOR_INFOTEXT));
    dc->selectFont(getDefaultGUIFont());
    int dx = emToPixels(0.2f) + 1, dy = emToPixels(0.1f) + 1;
    area.narrow(Insets(dx, dy, dx, dy));
    dc->setUtf8Text(utf8);
    for (unsigned i = 0; i < lines.size(); ++i)
        dc->textOut(area.left, area.top + (int)i * lineHeight, lines[i]);
    dc->setUtf8Text(false);
}

IWindow* createTooltip(string const& text, bool utf8)
{
    TooltipWindow* tip = new TooltipWindow;
    tip->setUtf8Text(utf8);
    tip->setVisible(false);
    tip->appendText(text);
    return tip;
}
