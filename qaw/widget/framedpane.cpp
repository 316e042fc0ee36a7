/*
 * Measures, places and paints a box with a heading line above one content window. computeSize and
 * layout both reserve the margins plus the taller of the heading text and the optional heading
 * window, so a change to one has to be matched in the other. Both also refresh topSize, which
 * getFrameRect and paint read later. Column width calls are passed on to the content when it is a
 * field table.
 */
#include "qaw/widget/framedpane.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"

namespace {

const int kHeadingIndent = 8;
const int kTextIndent = 6;
const int kLimit = SIZE_MAX_HINT;

}  // namespace

IFramedPane::IFramedPane(string const& title) : margins(6, 6, 5, 5), color(0) { setText(title); }

IFramedPane::~IFramedPane() {}

void IFramedPane::realize(IWindow* parent) { createLightweight(parent); }

void* IFramedPane::cast(unsigned id)
{
    if (id == iid::FramedPane)
        return this;
    // The cast matters because the result travels as void*: it moves the pointer to the IStatic
    // part before the type is lost.
    if (id == iid::Static)
        return static_cast<IStatic*>(this);
    // Answered only when the content is a field table itself, so a box around other content is not
    // taken for one.
    if (id == iid::FieldTable)
        return fieldTable ? static_cast<IFieldTable*>(this) : nullptr;
    return IWindow::cast(id);
}

void IFramedPane::setCenter(IWindow* w)
{
    if (!w)
        return;
    center = w;
    add(w);
    fieldTable = static_cast<IFieldTable*>(w->cast(iid::FieldTable));
}

void IFramedPane::setTop(IWindow* w)
{
    if (!w)
        return;
    top = w;
    add(w);
}

void IFramedPane::setMargins(Insets const& m) { margins = m; }

void IFramedPane::setText(string const& text)
{
    if (text == IWindow::getText())
        return;
    IWindow::setText(text);
    invalidate(true);
}

void IFramedPane::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

unsigned IFramedPane::minimumColumnWidth()
{
    if (!fieldTable)
        return 0;
    return fieldTable->minimumColumnWidth() + static_cast<unsigned>(margins.left) + 2;
}

void IFramedPane::setColumnWidth(unsigned width)
{
    if (!fieldTable)
        return;
    // Signed 64-bit arithmetic keeps a narrow width from wrapping: with a left margin of 6, a
    // width of 88 gives the content 80, and 5 gives -3, which becomes 0.
    long long w = static_cast<long long>(width) - margins.left - 2;
    fieldTable->setColumnWidth(w > 0 ? static_cast<unsigned>(w) : 0);
}

Point IFramedPane::getHeadingSize()
{
    Reference<IDC> dc(createWindowDC(this));
    int w = 0;
    if (dc) {
        dc->selectFont(getDefaultGUIFont());
        w = dc->getTextSize(" " + IWindow::getText() + " ").x;
    }
    return Point(w + kHeadingIndent, emToPixels(1.1f));
}

Rect IFramedPane::getFrameRect()
{
    Rect r = getClientAreaBounds();
    int h = getHeadingSize().y;
    r.top += (topSize.y > h ? topSize.y : h) / 2;
    return r;
}

void IFramedPane::layout()
{
    Rect client = getClientAreaBounds();
    Point heading = getHeadingSize();
    int h = heading.y;
    if (top) {
        // Must come before the test below: the heading window follows the content's visibility and
        // is hidden when there is no content.
        top->setVisible(center && center->isVisible());
        if (top->isVisible()) {
            topSize = top->computeSize(0, 0);
            h = topSize.y > h ? topSize.y : h;
            Point origin(client.left + kHeadingIndent, client.top + (h - topSize.y) / 2);
            top->setBounds(nullptr, Rect(origin, topSize), 0);
        }
    }
    if (center) {
        Rect r = client;
        r.narrow(margins);
        r.top += h;
        center->setBounds(nullptr, r, 0);
    }
}

Point IFramedPane::computeSize(int width, int height)
{
    Point heading = getHeadingSize();
    Point u = heading;
    if (top) {
        topSize = top->computeSize(0, 0);
        u = Point(
            (heading.x > 0 ? heading.x : 0) + topSize.x + 3, topSize.y > heading.y ? topSize.y : heading.y);
    }
    Point m(margins.left + margins.right, margins.top + margins.bottom + u.y);
    int w = width, h = height;
    // Values below 1 or from kLimit up are passed on unreduced. With the default margins, 6 left
    // and 5 right, a width of 200 leaves 189.
    if (w >= 1 && w < kLimit)
        w = w - m.x > 0 ? w - m.x : 0;
    if (h >= 1 && h < kLimit)
        h = h - m.y > 0 ? h - m.y : 0;
    Point around = sizeAroundContent(center, m, u, w, h);
    // A zero size falls through to the heading, which then sets the minimum.
    if (around != Point())
        return around;
    int x = heading.x + kHeadingIndent;
    return Point(x > width ? x : width, heading.y > height ? heading.y : height);
}

void IFramedPane::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    dc->setBkMode(OPAQUE);
    dc->selectFont(getDefaultGUIFont());
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(client, face);
    Rect f = getFrameRect();
    dc->drawEdge(f, EDGE_ETCHED, BF_TOP);
    // The title's opaque background in the face colour wipes out the etched line behind it, so the
    // line has to be drawn first.
    dc->setBkColor(SysColor(COLOR_BTNFACE));
    dc->setTextColor(color);
    int x = client.left + kTextIndent;
    if (top && top->isVisible()) {
        // The line breaks behind the heading window.
        dc->fillRect(Rect(Point(f.left + kTextIndent, f.top), Point(topSize.x + 3, 2)), face);
        x += topSize.x + 3;
    }
    dc->textOut(x, client.top - 1, " " + IWindow::getText() + " ");
}

IFramedPane* createFramedPane(string const& title) { return new IFramedPane(title); }
