#include "qaw/widget/meter.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/tooltip.h"

namespace {

// One LED segment: two lit rows and a dark seam.
const int kSegment = 3;
const Color kUnlit(49, 109, 25);
const Color kLit(66, 223, 66);
const Color kSeam(49, 81, 25);

}  // namespace

void Meter::realize(IWindow* parent) { createLightweight(parent); }

void Meter::setValue(int percent)
{
    int v = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (v == value)
        return;
    // The link's level changes at every tick while it is busy; the bar is
    // painted again only when it lights another number of segments.
    int height = getClientAreaBounds().height() - 2;
    int before = litSegments(height);
    value = v;
    if (!isRealized() || height <= 0 || litSegments(height) != before)
        invalidate(true);
}

Point Meter::computeSize(int, int) { return Point(emToPixels(1.0f) - 1, emToPixels(1.0f) + 1); }

int Meter::litSegments(int height) const
{
    int rows = height / kSegment;
    int lit = rows * value / 100;
    lit = lit < rows ? lit : rows;
    // Any level at all shows one segment.
    if (value != 0 && lit < 1 && rows > 0)
        lit = 1;
    return lit;
}

void Meter::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    Color face = SysColor(COLOR_BTNFACE);
    Reference<IPen> shade(createPen(face.brightness(92)));
    Reference<IPen> light(createPen(face.brightness(110)));
    dc->selectPen(shade);
    dc->drawTopLeftEdge(r);
    dc->selectPen(light);
    dc->drawBottomRightEdge(r);
    r.narrow(Insets(1, 1, 1, 1));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    Reference<IBrush> unlit(createSolidBrush(kUnlit));
    Reference<IBrush> lit(createSolidBrush(kLit));
    dc->fillRect(r, unlit);
    int rows = r.height() / kSegment;
    int top = r.top + (rows - litSegments(r.height())) * kSegment;
    dc->fillRect(Rect(r.left, top, r.right, r.bottom), lit);
    Reference<IPen> seam(createPen(kSeam));
    dc->selectPen(seam);
    for (int y = r.top; y < r.bottom; y += kSegment)
        dc->drawLine(r.left, y, r.right, y);
}

IWindow* Meter::getTooltipWindow(Point const&) { return tooltip.empty() ? nullptr : createTooltip(tooltip); }

Meter* createMeter() { return new Meter; }
