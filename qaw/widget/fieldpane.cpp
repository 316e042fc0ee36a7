#include "qaw/widget/fieldpane.h"

#include "core/listener.h"
#include "qaw/gdi/dpi.h"
#include "qaw/widget/scrollbar.h"

namespace {

const int kLimit = SIZE_MAX_HINT;
const unsigned kNone = ~0u;
// Forms longer than this are measured on their first half: the rest scrolls.
const unsigned kMeasuredRows = 30;
// Full-width rows lower than this are separators and take no scroll step.
const int kSeparatorHeight = 5;
// Rows a page of the scroll bar moves.
const int kPageRows = 5;

int maxOf(int a, int b) { return a > b ? a : b; }
int minOf(int a, int b) { return a < b ? a : b; }

Point sizeOf(IWindow* w, int width, int height) { return w ? w->computeSize(width, height) : Point(); }

void hide(IWindow* w)
{
    if (w && w != kSameLabel)
        w->setBounds(nullptr, Rect(), 0);
}

}  // namespace

FieldPane::FieldPane(bool scrolling)
{
    int em = emToPixels(1.0f);
    margins = Insets(em, em, em - 1, em - 1);
    if (scrolling) {
        scrollBar = createScrollBar(true);
        scrollListener = newMemberListener(this, &FieldPane::onScroll);
        scrollBar->addListener(scrollListener);
        scrollBar->setVisible(false);
        IWindow::add(scrollBar.get());
    }
}

FieldPane::~FieldPane()
{
    if (scrollBar)
        scrollBar->removeListener(scrollListener);
}

void FieldPane::realize(IWindow* parent) { createLightweight(parent); }

void* FieldPane::cast(unsigned id)
{
    if (id == iid::FieldPane)
        return this;
    if (id == iid::FieldTable)
        return static_cast<IFieldTable*>(this);
    return IWindow::cast(id);
}

void FieldPane::setMargins(Insets const& m) { margins = m; }
void FieldPane::setExpand(bool on) { expand = on; }

bool FieldPane::isShownRow(Row const& r)
{
    if (r.value)
        return r.value->isVisible();
    if (isFull(r))
        return r.trailer && r.trailer->isVisible();
    return true;
}

int FieldPane::gap() { return emToPixels(0.3f); }

unsigned FieldPane::findRow(IWindow* window)
{
    if (!window)
        return kNone;
    for (unsigned i = 0; i < rows.size(); ++i)
        if (rows[i].value == window || rows[i].trailer == window)
            return i;
    return kNone;
}

void FieldPane::insertRow(Row const& row, unsigned at, bool before)
{
    unsigned n = static_cast<unsigned>(rows.size());
    // Unknown neighbours put the row at the end.
    unsigned index = at == kNone ? n : before ? at : at + 1;
    IWindow* next = nullptr;
    for (unsigned i = index; i < n && !next; ++i)
        next = rowWindow(rows[i]);
    if (isRealLabel(row.label))
        IWindow::add(row.label);
    // The tab order follows the rows.
    if (row.value)
        IWindow::addBefore(row.value, next);
    if (row.trailer)
        IWindow::addBefore(row.trailer, next);
    rows.insert(rows.begin() + index, row);
}

void FieldPane::addRowAfter(IWindow* label, IWindow* value, IWindow* trailer, IWindow* after)
{
    insertRow(Row {label, value, trailer}, findRow(after), false);
}

void FieldPane::addFullRowAfter(IWindow* window, IWindow* after)
{
    insertRow(Row {nullptr, nullptr, window}, findRow(after), false);
}

void FieldPane::addRowBefore(IWindow* label, IWindow* value, IWindow* trailer, IWindow* before)
{
    insertRow(Row {label, value, trailer}, findRow(before), true);
}

void FieldPane::addFullRowBefore(IWindow* window, IWindow* before)
{
    insertRow(Row {nullptr, nullptr, window}, findRow(before), true);
}

void FieldPane::setLabel(IWindow* value, IWindow* label)
{
    if (!value)
        return;
    for (Row& r : rows)
        if (r.value == value) {
            r.label = label;
            return;
        }
}

IWindow* FieldPane::getValueAbove(IWindow* value)
{
    if (!value)
        return nullptr;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].value == value)
            return rows[i - 1].value;
    return nullptr;
}

unsigned FieldPane::minimumColumnWidth()
{
    int widest = 0;
    for (Row const& r : rows) {
        if (isRealLabel(r.label))
            widest = maxOf(widest, r.label->computeSize(0, 0).x);
        if (isFull(r) && isShownRow(r))
            if (IFieldTable* nested = asFieldTable(r.trailer))
                widest = maxOf(widest, static_cast<int>(nested->minimumColumnWidth()));
    }
    return static_cast<unsigned>(widest + margins.left);
}

void FieldPane::setColumnWidth(unsigned width)
{
    columnWidth = width > static_cast<unsigned>(kLimit) ? kLimit : static_cast<int>(width);
}

int FieldPane::labelColumn(int widest)
{
    int w = maxOf(columnWidth, widest);
    // Nested forms line their label columns up with this one.
    for (Row const& r : rows)
        if (isFull(r) && isShownRow(r))
            if (IFieldTable* nested = asFieldTable(r.trailer))
                nested->setColumnWidth(static_cast<unsigned>(w));
    return w;
}

void FieldPane::remove(IWindow* child)
{
    if (getChildrenCount() == 0) {
        rows.clear();
        return;
    }
    IWindow::remove(child);
    if (!child)
        return;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& r = rows[i];
        IWindow** place = r.label == child ? &r.label
            : r.value == child             ? &r.value
            : r.trailer == child           ? &r.trailer
                                           : nullptr;
        if (!place)
            continue;
        *place = nullptr;
        if (!isRealLabel(r.label) && !r.value && !r.trailer)
            rows.erase(rows.begin() + static_cast<ptrdiff_t>(i));
        return;
    }
}

void FieldPane::dpiChanged()
{
    columnWidth = 0;
    trailerWidth = 0;
    IWindow::dpiChanged();
}

Point FieldPane::computeSize(int width, int height)
{
    if (rows.empty())
        return Point();
    int g = gap();
    vector<Point> labels;
    Point lastLabel;
    int widest = 0;
    trailerWidth = 0;
    for (Row const& r : rows) {
        Point l;
        if (isRealLabel(r.label))
            l = lastLabel = r.label->computeSize(0, 0);
        else if (r.label == kSameLabel)
            l = lastLabel;
        labels.push_back(l);
        widest = maxOf(widest, l.x);
        if (isFull(r) && isShownRow(r))
            if (IFieldTable* nested = asFieldTable(r.trailer))
                widest = maxOf(widest, static_cast<int>(nested->minimumColumnWidth()));
        if (r.value && r.trailer)
            trailerWidth = maxOf(trailerWidth, r.trailer->computeSize(0, 0).x);
    }
    int labelW = labelColumn(widest);
    if (labelW > 0)
        labelW += g;
    int valueW = width, fullW = width;
    if (width >= 1 && width != kLimit) {
        valueW = maxOf(0, width - labelW - margins.left - margins.right);
        fullW = maxOf(0, width - margins.left - margins.right);
    }
    unsigned budget = static_cast<unsigned>(rows.size());
    if (budget > kMeasuredRows)
        budget /= 2;
    int sum = 0, fullMax = 0, valueMax = 0, firstRows = 0, counted = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row const& r = rows[i];
        int rowH;
        if (isFull(r)) {
            if (!isShownRow(r))
                continue;
            Point s = r.trailer->computeSize(fullW, 0);
            fullMax = maxOf(fullMax, s.x);
            rowH = maxOf(s.y, labels[i].y);
        } else if (r.value) {
            if (!r.value->isVisible())
                continue;
            Point t;
            int hint = valueW;
            if (r.trailer) {
                Point ts = r.trailer->computeSize(trailerWidth, 0);
                t = Point(g / 2 + ts.x, ts.y);
                if (valueW >= 1 && valueW < kLimit)
                    hint = maxOf(0, valueW - t.x);
            }
            Point v = r.value->computeSize(hint, 0);
            valueMax = maxOf(valueMax, t.x + v.x);
            rowH = maxOf(labels[i].y, maxOf(t.y, v.y));
        } else {
            rowH = labels[i].y;
        }
        if (budget == 0)
            continue;
        sum += g + rowH;
        if (rowH > 4 && ++counted == 4)
            firstRows = sum;
        --budget;
    }
    int w = maxOf(labelW + valueMax, fullMax);
    int h = sum - g;
    if (w == 0 || h < 1)
        return Point();
    if (scrollBar)
        w += scrollBar->computeSize(0, 0).x + g;
    w += margins.left + margins.right;
    h += margins.top + margins.bottom;
    // A scrolling form is content with the height of its first four rows.
    if (scrollBar && height != SIZE_FREE && height < h)
        h = maxOf(margins.top + margins.bottom + firstRows - g, height);
    if (expand)
        return Point(maxOf(w, width), maxOf(h, height));
    return Point(w, h);
}

int FieldPane::getBaseline(int height)
{
    for (Row const& r : rows) {
        if (!isShownRow(r))
            continue;
        if (r.value) {
            int b = r.value->getBaseline(height);
            if (isRealLabel(r.label))
                b = maxOf(b, r.label->getBaseline(height));
            if (r.trailer)
                b = maxOf(b, r.trailer->getBaseline(height));
            return b;
        }
        if (isFull(r))
            return r.trailer->getBaseline(height);
    }
    return 0;
}

bool FieldPane::pass(bool fromScroll)
{
    bool scrolling = scrollBar && scrollBar->isVisible();
    int pos = scrolling ? scrollBar->getPosition() : 0;
    int g = gap();
    int labelW = labelColumn(maxOf(0, static_cast<int>(minimumColumnWidth()) - margins.left));
    Rect client = getClientAreaBounds();
    int W = client.width() - margins.left - margins.right;
    int H = client.height() - margins.top - margins.bottom;
    int bottomEdge = client.top + margins.top + H;
    if (scrolling) {
        Point s = scrollBar->computeSize(0, H);
        scrollBar->setBounds(
            nullptr, Rect(Point(client.right - margins.right - s.x, client.top + margins.top), s), 0);
        W -= s.x + g;
    }
    int labelRight = client.left + margins.left + labelW;
    int valueX = labelRight, valueW = W - labelW;
    if (labelW != 0) {
        valueX += g;
        valueW -= g;
    }
    int y = client.top + margins.top;
    int k = 0, last = -1;
    size_t first = rows.size();
    IWindow* pending = nullptr;
    vector<int> heights(rows.size(), 0);
    takesStep.assign(rows.size(), true);
    for (size_t i = 0; i < rows.size(); ++i) {
        Row const& r = rows[i];
        if (!isShownRow(r)) {
            hide(r.label);
            hide(r.value);
            hide(r.trailer);
            if (isRealLabel(r.label))
                pending = r.label;
            continue;
        }
        if (k == pos && first == rows.size())
            first = i;
        if (isFull(r)) {
            bool lastRow = i + 1 == rows.size();
            Point s = r.trailer->computeSize(kLimit, lastRow ? kLimit : 0);
            s = Point(minOf(s.x, W), minOf(s.y, bottomEdge - y));
            s = r.trailer->computeSize(s.x, s.y);
            s = Point(minOf(s.x, W), minOf(s.y, kLimit));
            bool separator = s.y < kSeparatorHeight;
            heights[i] = s.y;
            takesStep[i] = !separator;
            if (y + s.y > bottomEdge && last == -1)
                last = k;
            int step = k + 1;
            if (step > pos && (last == -1 || step <= last)) {
                r.trailer->setBounds(nullptr, Rect(Point(client.left + margins.left, y), s), 0);
                y += s.y + g;
            } else {
                hide(r.trailer);
            }
            if (!separator)
                ++k;
            pending = nullptr;
            continue;
        }
        IWindow* label = r.label == kSameLabel ? pending : r.label;
        Point l = sizeOf(label, 0, 0);
        int vh = sizeOf(r.value, 0, 0).y;
        Point t = sizeOf(r.trailer, trailerWidth, 0);
        int rowH = maxOf(l.y, maxOf(t.y, vh));
        heights[i] = rowH;
        if (y + rowH > bottomEdge && last == -1)
            last = k;
        int step = k + 1;
        if (step <= pos || (last != -1 && step > last)) {
            hide(label);
            hide(r.value);
            hide(r.trailer);
        } else {
            int baseline = 0;
            for (IWindow* w : {label, r.value, r.trailer})
                if (w)
                    baseline = maxOf(baseline, w->getBaseline(rowH));
            if (label)
                label->setBounds(
                    nullptr, Rect(Point(labelRight - l.x, y + baseline - label->getBaseline(l.y)), l), 0);
            int valueRight = valueX;
            if (r.value) {
                int hint = valueW - (r.trailer ? t.x + g : 0);
                Point v = r.value->computeSize(hint, vh);
                Point size(minOf(v.x, hint), minOf(v.y, kLimit));
                r.value->setBounds(
                    nullptr, Rect(Point(valueX, y + baseline - r.value->getBaseline(vh)), size), 0);
                valueRight = valueX + size.x;
            }
            if (r.trailer)
                r.trailer->setBounds(nullptr,
                    Rect(Point(valueRight + g / 2, y + baseline - r.trailer->getBaseline(t.y)), t), 0);
            y += rowH + g;
        }
        pending = nullptr;
        ++k;
    }
    int placedPos = pos;
    if (!fromScroll) {
        // Free space at the bottom takes back rows from above.
        for (size_t j = first; j-- > 0 && pos > 0;) {
            if (heights[j] == 0 || !takesStep[j])
                continue;
            if (y + heights[j] > bottomEdge)
                break;
            y += heights[j] + g;
            --pos;
        }
    }
    if (!scrollBar)
        return true;
    int fit = last == -1 ? k : minOf(k, last);
    bool wasVisible = scrollBar->isVisible();
    if (fit - pos == k) {
        if (wasVisible) {
            scrollBar->setPosition(0);
            scrollBar->setVisible(false);
            if (IWindow* top = getTopParent())
                top->blockAutoExpand(false);
            return false;
        }
    } else {
        scrollBar->setRange(0, k - 1, fit - pos);
        scrollBar->setPosition(pos);
        if (!wasVisible) {
            scrollBar->setVisible(true);
            if (IWindow* top = getTopParent())
                top->blockAutoExpand(true);
            return false;
        }
    }
    return pos == placedPos;
}

void FieldPane::layout()
{
    if (!isVisible())
        return;
    if (!pass(false))
        pass(false);
}

void FieldPane::scroll(int code, int position, int step)
{
    if (!scrollBar)
        return;
    int current = scrollBar->getPosition();
    switch (code) {
    case ScrollEvent::LineBack:
        step = -1;
        break;
    case ScrollEvent::LineForward:
        step = 1;
        break;
    case ScrollEvent::PageBack:
        step = -kPageRows;
        break;
    case ScrollEvent::PageForward:
        step = kPageRows;
        break;
    case ScrollEvent::ThumbReleased:
    case ScrollEvent::ThumbDragged:
        step = position - current;
        break;
    case ScrollEvent::ToStart:
        step = -current;
        break;
    case ScrollEvent::ToEnd:
        step = scrollBar->getMaximum() - current;
        break;
    default:
        break;
    }
    long long target = static_cast<long long>(current) + step;
    long long largest = static_cast<long long>(scrollBar->getMaximum()) - scrollBar->getPage() + 1;
    target = target < largest ? target : largest;
    target = target > 0 ? target : 0;
    if (target == current)
        return;
    scrollBar->setPosition(static_cast<int>(target));
    if (!pass(true))
        pass(true);
}

void FieldPane::onScroll(IEvent* event)
{
    ScrollEvent* e = static_cast<ScrollEvent*>(event);
    scroll(e->getType(), e->getValue(), 0);
}

bool FieldPane::onMouseWheel(int, Point const&, int delta)
{
    if (scrollBar) {
        wheelRest += delta;
        int steps = wheelRest / WHEEL_DELTA;
        wheelRest -= steps * WHEEL_DELTA;
        // Only a shown bar has a range to move in.
        if (steps && scrollBar->isVisible())
            scroll(-1, 0, -steps);
    }
    return true;
}

void FieldPane::onChildFocus(IWindow* child)
{
    // Outer scrolling panes bring this pane into view in turn.
    IWindow::onChildFocus(child);
    if (!child || !child->getBounds().isEmpty() || !scrollBar || !scrollBar->isVisible())
        return;
    int index = -1, k = 0, visible = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row const& r = rows[i];
        if (!isShownRow(r) || (i < takesStep.size() && !takesStep[i]))
            continue;
        IWindow* w = rowWindow(r);
        if (r.value == child && index == -1)
            index = k;
        if (w && !w->getBounds().isEmpty())
            ++visible;
        ++k;
    }
    if (index == -1)
        return;
    int pos = scrollBar->getPosition();
    if (index < pos)
        pos = index;
    else if (index < pos + visible)
        return;
    else
        pos = index + 1 - visible;
    scrollBar->setPosition(pos);
    layout();
}

FieldPane* createFieldPane(bool scrolling) { return new FieldPane(scrolling); }
