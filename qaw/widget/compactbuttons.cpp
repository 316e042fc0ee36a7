#include "qaw/widget/compactbuttons.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/widget.h"
#include "qaw/window/tooltip.h"

namespace {

// More zones than pixels would leave zones of no height.
const unsigned kMaxButtons = 16;

}  // namespace

CompactButtons::CompactButtons(IIcon* icon, IIcon* disabled, unsigned count)
    : icon(icon), disabledIcon(disabled ? disabled : icon)
{
    unsigned n = count < kMaxButtons ? count : kMaxButtons;
    buttons.resize(n);
}

void CompactButtons::realize(IWindow* parent) { createLightweight(parent); }

CompactButtons::Button* CompactButtons::button(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= buttons.size())
        return nullptr;
    return &buttons[static_cast<size_t>(index)];
}

void CompactButtons::setIcon(IIcon* i)
{
    icon = i;
    invalidate(true);
}

void CompactButtons::setButtonEnabled(int index, bool enabled)
{
    Button* b = button(index);
    if (!b || b->enabled == enabled)
        return;
    b->enabled = enabled;
    if (!enabled && (hot == index || pressed == index)) {
        hot = pressed = -1;
        if (hasCapturedCursor())
            releaseCursor();
    }
    invalidate(true);
}

void CompactButtons::setButtonTooltip(int index, string const& text)
{
    if (Button* b = button(index))
        b->tooltip = text;
}

void CompactButtons::addListener(int index, EventListener* l)
{
    Button* b = button(index);
    if (b && l)
        b->listeners->addListener(l);
}

void CompactButtons::removeListener(int index, EventListener* l)
{
    if (Button* b = button(index))
        b->listeners->removeListener(l);
}

Point CompactButtons::computeSize(int, int)
{
    int s = dpiScale(16), e = emTenth();
    cachedSize = Point(s + e, s + 2);
    return cachedSize;
}

int CompactButtons::getBaseline(int) { return computeSize(0, 0).y - emTenth() - 1; }

void CompactButtons::dpiChanged()
{
    cachedSize = Point();
    IWindow::dpiChanged();
}

int CompactButtons::buttonAt(Point const& p)
{
    if (buttons.empty())
        return -1;
    if (cachedSize == Point(0, 0))
        computeSize(0, 0);
    Rect client = getClientAreaBounds();
    if (!Rect(client.topLeft(), cachedSize).includes(p))
        return -1;
    int zone = cachedSize.y / static_cast<int>(buttons.size());
    if (zone <= 0)
        return -1;
    int i = (p.y - client.top) / zone;
    if (i >= static_cast<int>(buttons.size()))
        i = static_cast<int>(buttons.size()) - 1;
    return buttons[static_cast<size_t>(i)].enabled ? i : -1;
}

Rect CompactButtons::zoneRect(int index)
{
    if (!button(index))
        return Rect();
    if (cachedSize == Point(0, 0))
        computeSize(0, 0);
    Rect client = getClientAreaBounds();
    if (buttons.size() == 1)
        return Rect(client.topLeft(), cachedSize);
    int zone = cachedSize.y / static_cast<int>(buttons.size());
    int top = client.top + index * zone - 1;
    top = top > client.top ? top : client.top;
    return Rect(Point(client.left, top), Point(cachedSize.x, zone + 1));
}

void CompactButtons::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(client, face);
    int s = dpiScale(16);
    Point at(client.left, client.top + (client.height() - s) / 2);
    auto drawGrey = [&] {
        if (disabledIcon.get() != icon.get())
            dc->drawIcon(at, disabledIcon, s);
        else
            dc->drawDisabledIcon(at, icon, s);
    };
    if (!isEnabled()) {
        drawGrey();
        return;
    }
    dc->drawIcon(at, icon, s);
    // A disabled zone shows its part of the icon greyed.
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (buttons[static_cast<size_t>(i)].enabled)
            continue;
        Rect zone = zoneRect(i);
        int level = dc->save();
        dc->intersectClip(zone);
        dc->fillRect(zone, face);
        drawGrey();
        dc->restore(level);
    }
    int framed = pressed != -1 ? pressed : hot;
    if (framed == -1)
        return;
    Rect zone = zoneRect(framed);
    bool sunken = pressed == hot;
    Reference<IPen> light(createPen(SysColor(COLOR_BTNHIGHLIGHT)));
    Reference<IPen> shadow(createPen(SysColor(COLOR_BTNSHADOW)));
    dc->selectPen(sunken ? shadow : light);
    dc->drawTopLeftEdge(zone);
    dc->selectPen(sunken ? light : shadow);
    dc->drawBottomRightEdge(zone);
}

IWindow* CompactButtons::getTooltipWindow(Point const& p)
{
    Button* b = button(buttonAt(p));
    return b && !b->tooltip.empty() ? createTooltip(b->tooltip) : nullptr;
}

bool CompactButtons::onLButtonDown(int, Point const& p)
{
    if (!isEnabled())
        return true;
    pressed = buttonAt(p);
    if (pressed != -1 && hot == -1) {
        hot = pressed;
        captureCursor();
    }
    invalidate(true);
    return true;
}

bool CompactButtons::onLButtonDblClick(int keys, Point const& p) { return onLButtonDown(keys, p); }

bool CompactButtons::onMouseMove(int, Point const& p)
{
    if (!isEnabled())
        return false;
    int over = buttonAt(p);
    if (over == hot)
        return true;
    if (over != -1) {
        // The capture tells us when the pointer leaves.
        if (!hasCapturedCursor())
            captureCursor();
    } else if (pressed == -1 && hasCapturedCursor()) {
        releaseCursor();
    }
    hot = over;
    invalidate(true);
    return true;
}

bool CompactButtons::onLButtonUp(int, Point const& p)
{
    auto hold = keepAlive<CompactButtons>(this);
    int over = buttonAt(p);
    int was = pressed;
    pressed = -1;
    if (was != -1 && over == was) {
        if (hasCapturedCursor())
            releaseCursor();
        Reference<Notifier> listeners = button(was)->listeners;
        listeners->notify(createWidgetEvent(this));
        // Keep the hover while the pointer stays on the widget.
        if (isRealized() && !isDestroyed() && isShown())
            captureCursor();
    } else if (over == -1 && hasCapturedCursor()) {
        releaseCursor();
        hot = -1;
    }
    invalidate(true);
    return true;
}

CompactButtons* createCompactButtons(IIcon* icon, IIcon* disabledIcon, unsigned count)
{
    return new CompactButtons(icon, disabledIcon, count);
}
