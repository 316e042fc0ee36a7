/*
 * Lays out one content window below a clickable title strip and paints the strip as text and an
 * optional icon on an etched line. The strip's height from getHeadingSize is shared by layout,
 * computeSize and the hit test, and is cached until the DPI changes. A click is a press and a
 * release that both fall inside the strip; it goes to the single listener.
 */
#include "qaw/widget/header.h"

#include <windows.h>

#include "core/fatal.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/widget.h"

namespace {

const int kLimit = SIZE_MAX_HINT;

}  // namespace

Header::Header(string const& title) : title(title) {}

void Header::realize(IWindow* parent) { createLightweight(parent); }

void* Header::cast(unsigned id)
{
    // Answered only when the content is a field table, so a header around other content is not
    // taken for one.
    if (id == iid::FieldTable)
        return fieldTable ? static_cast<IFieldTable*>(this) : nullptr;
    return IWindow::cast(id);
}

void Header::add(IWindow* child)
{
    if (!child)
        return;
    // The window added last becomes the content, the only child that layout places.
    content = child;
    fieldTable = asFieldTable(child);
    IWindow::add(child);
}

void Header::setIcon(IIcon* i)
{
    icon = i;
    invalidate(true);
}

constexpr AssertPoint kSecondClickListener {"qaw/widget", 5390};

void Header::setListener(EventListener* l)
{
    // Replacing a listener takes a removal first; passing null is allowed and clears it.
    if (listener && l)
        assertFailed(kSecondClickListener);
    listener = l;
}

void Header::removeListener(EventListener* l)
{
    // A listener that is not the current one is ignored, so a late removal cannot drop its
    // successor.
    if (listener.get() == l)
        listener = nullptr;
}

unsigned Header::minimumColumnWidth() { return fieldTable ? fieldTable->minimumColumnWidth() : 0; }

void Header::setColumnWidth(unsigned width)
{
    if (fieldTable)
        fieldTable->setColumnWidth(width);
}

Point Header::getHeadingSize()
{
    // (0, 0) means not measured yet. An empty title keeps that value, and so has no strip to
    // click.
    if (headingSize == Point(0, 0) && !title.empty()) {
        Reference<IDC> dc(createWindowDC(this));
        if (dc) {
            dc->selectFont(getDefaultGUIFont());
            headingSize = Point(dc->getTextSize(" " + title + " ").x + 8, emToPixels(1.1f));
        }
    }
    return headingSize;
}

void Header::dpiChanged()
{
    headingSize = Point();
    IWindow::dpiChanged();
}

void Header::layout()
{
    if (!content)
        return;
    Rect r = getClientAreaBounds();
    // The half em left free at the bottom is the same one computeSize adds to the content's
    // height.
    r.narrow(Insets(0, getHeadingSize().y, 0, emToPixels(0.5f)));
    content->setBounds(nullptr, r, 0);
}

Point Header::computeSize(int width, int height)
{
    Point heading = getHeadingSize();
    int h = height;
    if (h >= 1 && h < kLimit)
        h = h - heading.y > 0 ? h - heading.y : 0;
    Point around = sizeAroundContent(content, Point(0, heading.y + emToPixels(0.5f)), heading, width, h);
    if (around != Point())
        return around;
    int x = heading.x + 8;
    return Point(x > width ? x : width, heading.y > height ? heading.y : height);
}

int Header::getBaseline(int) { return computeSize(0, 0).y - emTenth() - 2; }

void Header::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    dc->setBkMode(OPAQUE);
    dc->selectFont(getDefaultGUIFont());
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(client, face);
    Rect line = client;
    if (!title.empty()) {
        // The line runs through the middle of the title's letters.
        TEXTMETRICA tm = {};
        dc->getTextMetrics(&tm);
        line.top += tm.tmInternalLeading + (tm.tmAscent - tm.tmInternalLeading) / 2 - 1;
    }
    dc->drawEdge(line, EDGE_ETCHED, BF_TOP);
    int x = client.left + 6;
    if (icon) {
        int s = dpiScale(16), mid = x + dpiScale(12) / 2, b = dpiScale(13);
        // Clears the line behind the icon, whose transparent parts would otherwise show it.
        dc->fillRect(Rect(Point(mid - b / 2, line.top), Point(b, 2)), face);
        Point at(mid - s / 2, line.top - s / 2);
        if (isEnabled())
            dc->drawIcon(at, icon, s);
        else
            dc->drawDisabledIcon(at, icon, s);
        x += s;
    }
    if (!title.empty()) {
        dc->setBkColor(SysColor(COLOR_BTNFACE));
        dc->setTextColor(isEnabled() ? Color(0) : Color(SysColor(COLOR_GRAYTEXT)));
        dc->textOut(x, client.top, " " + title + " ");
    }
}

bool Header::inHeading(Point const& p)
{
    Rect client = getClientAreaBounds();
    client.bottom = client.top + getHeadingSize().y;
    return client.includes(p);
}

bool Header::onLButtonDown(int, Point const& p)
{
    if (!inHeading(p))
        return false;
    pressed = true;
    captureCursor();
    return true;
}

bool Header::onLButtonUp(int, Point const& p)
{
    if (!pressed)
        return false;
    // State and capture are reset before the event is fired, so the listener finds the header at
    // rest.
    pressed = false;
    releaseCursor();
    if (inHeading(p))
        fireWidgetEvent(listener, this);
    return true;
}

Header* createHeader(string const& title) { return new Header(title); }
