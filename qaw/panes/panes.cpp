// Layout panes.
#include "qaw/panes/panes.h"

#include "core/fatal.h"
#include "qaw/window/bounds.h"

namespace {

const int sizeCap = 16384;

bool isLimit(int hint) { return hint >= 1 && hint < sizeCap; }

int atLeast0(int v) { return v < 0 ? 0 : v; }

int cap(int v) { return v > sizeCap ? sizeCap : v; }

int maxOf(int a, int b) { return a > b ? a : b; }

int minOf(int a, int b) { return a < b ? a : b; }

Point limitTo(Point p, Point const& most) { return Point(minOf(p.x, most.x), minOf(p.y, most.y)); }

// The index-th child in list order, or null.
IWindow* childAt(IWindow* w, int index)
{
    if (index < 0)
        return nullptr;
    IWindow* c = w->getChild(nullptr);
    for (int i = 0; c && i < index; ++i)
        c = w->getChild(c);
    return c;
}

int visibleBaseline(IWindow* w, int height, int limit)
{
    int best = 0;
    int seen = 0;
    for (IWindow* c = w->getChild(nullptr); c && seen < limit; c = w->getChild(c)) {
        if (!c->isVisible())
            continue;
        best = maxOf(best, c->getBaseline(height));
        ++seen;
    }
    return best;
}

}  // namespace

void Pane::realize(IWindow* parent) { createLightweight(parent); }

IFieldTable* asFieldTable(IWindow* window)
{
    return window ? static_cast<IFieldTable*>(window->cast(iid::FieldTable)) : nullptr;
}

// ---- FlowPane ----

FlowPane::FlowPane(int gap, bool leftAligned, bool noBaseline)
    : gap(gap), leftAligned(leftAligned), baselineAlign(!noBaseline)
{
}

void* FlowPane::cast(unsigned id) { return id == iid::FlowPane ? this : IWindow::cast(id); }

void FlowPane::setInsets(Insets const& in) { insets = in; }

int FlowPane::widthFor(int hint, int height, int& ascent, int& descent)
{
    int width = 0;
    ascent = descent = 0;
    bool any = false;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        any = true;
        if (!c->isVisible())
            continue;
        Point s = c->computeSize(hint, height);
        width += s.x + gap;
        int b = baselineAlign ? c->getBaseline(s.y) : 0;
        ascent = maxOf(ascent, b);
        descent = maxOf(descent, s.y - b);
    }
    if (any)
        width += insets.left + insets.right - gap;
    return cap(width);
}

Point FlowPane::computeSize(int w, int h)
{
    int ascent, descent;
    int hint = w <= 0 || w >= sizeCap ? w : 0;
    int width = widthFor(hint, h, ascent, descent);
    int height = ascent + descent;
    if (getChild(nullptr))
        height += insets.top + insets.bottom;
    if (isLimit(w) && width < w) {
        int a2, d2;
        width = minOf(widthFor(sizeCap, h, a2, d2), w);
    }
    return Point(atLeast0(width), atLeast0(height));
}

int FlowPane::getBaseline(int h) { return baselineAlign ? visibleBaseline(this, h, 0x7FFFFFFF) : h; }

constexpr AssertPoint kChildWiderThanOffered {"qaw/panes", 92};

void FlowPane::layout()
{
    if (!getChild(nullptr))
        return;
    Rect client = getClientAreaBounds();
    int W = client.width(), H = client.height();
    int innerH = H - insets.top - insets.bottom;
    vector<IWindow*> shown;
    vector<Point> prefs;
    int total = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        if (!c->isVisible())
            continue;
        Point p = c->computeSize(0, 0);
        total += (shown.empty() ? 0 : gap) + p.x;
        shown.push_back(c);
        prefs.push_back(p);
    }
    if (shown.empty())
        return;
    int x = client.left + insets.left;
    int free = W - total - insets.left - insets.right;
    int stretch = 0;
    size_t last = shown.size() - 1;
    if (!leftAligned && free >= 1) {
        // The space the last child does not take goes before the first, so
        // the row ends at the right edge.
        Point s = shown[last]->computeSize(prefs[last].x + free, innerH);
        stretch = s.x - prefs[last].x;
        x += free - stretch;
        free = 0;
    } else if (free < 0) {
        free = 0;
    }
    int paneBaseline = getBaseline(innerH);
    Reference<IBoundsContext> batch(createBoundsContext());
    for (size_t i = 0; i < shown.size(); ++i) {
        int offer = i == last && stretch > 0 ? stretch : free;
        Point s = shown[i]->computeSize(prefs[i].x + offer, innerH);
        if (!(i == last && stretch > 0))
            free -= s.x - prefs[i].x;
        // A child wider than it was offered breaks the layout contract.
        if (free < 0)
            assertFailed(kChildWiderThanOffered);
        int y = baselineAlign ? client.top + insets.top + paneBaseline - shown[i]->getBaseline(s.y)
                              : client.top + (H - s.y) / 2;
        shown[i]->setBounds(batch, Rect(x, y, x + s.x, y + s.y), 0);
        x += s.x + gap;
    }
}

// ---- GridPane ----

GridPane::GridPane(int hgap, int vgap, bool compact) : hgap(hgap), vgap(vgap), compact(compact), columns(1) {}

void* GridPane::cast(unsigned id) { return id == iid::GridPane ? this : IWindow::cast(id); }

void GridPane::setColumns(int n) { columns = n < 1 ? 1 : n; }

Point GridPane::computeSize(int w, int h)
{
    int n = static_cast<int>(getChildrenCount());
    if (n == 0)
        return Point(0, 0);
    int rows = (n + columns - 1) / columns;
    int cw = compact ? 0 : (isLimit(w) ? atLeast0((w + hgap) / columns - hgap) : w);
    int ch = isLimit(h) ? atLeast0((h + vgap) / rows - vgap) : h;
    int maxW = 0, maxH = 0, sized = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        Point s = c->computeSize(cw, ch);
        maxW = maxOf(maxW, s.x);
        maxH = maxOf(maxH, s.y);
        if (!(s == Point(0, 0)))
            ++sized;
    }
    if (sized == 1)
        return Point(maxOf(cw, maxW), maxH);
    return Point(maxOf(columns * (maxW + hgap) - hgap, cw), maxOf(rows * (maxH + vgap) - vgap, 0));
}

void GridPane::layout()
{
    int n = static_cast<int>(getChildrenCount());
    if (n == 0)
        return;
    Rect client = getClientAreaBounds();
    int W = client.width(), H = client.height();
    vector<IWindow*> cells;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c))
        if (!(c->computeSize(0, 0) == Point(0, 0)))
            cells.push_back(c);
    int rows = (n + columns - 1) / columns;
    int cellW = W, cellH = H;
    if (cells.size() != 1) {
        cellW = (W - hgap * (columns - 1)) / columns;
        cellH = (H - vgap * (rows - 1)) / rows;
    }
    Reference<IBoundsContext> batch(createBoundsContext());
    int x = client.left, y = client.top;
    for (size_t i = 0; i < cells.size(); ++i) {
        Point s = limitTo(cells[i]->computeSize(sizeCap, sizeCap), Point(cellW, cellH));
        cells[i]->setBounds(batch, Rect(Point(x, y), s), 0);
        if ((i + 1) % static_cast<size_t>(columns) == 0) {
            x = client.left;
            y += cellH + vgap;
        } else {
            x += cellW + hgap;
        }
    }
}

int GridPane::getBaseline(int h) { return visibleBaseline(this, h, columns); }

// ---- IGridRow ----

IGridRow::IGridRow(IGridRow* master, int gap, bool ownWidths)
    : master(nullptr), ownWidths(ownWidths), gap(gap)
{
    if (master)
        setMaster(master);
}

IGridRow::~IGridRow()
{
    for (IGridRow* row : rows)
        row->release();
}

void* IGridRow::cast(unsigned id) { return id == iid::GridRow ? this : IWindow::cast(id); }

void IGridRow::setMaster(IGridRow* m)
{
    master = m;
    m->addRow(this);
}

void IGridRow::addRow(IGridRow* row)
{
    if (master) {
        master->addRow(row);
        return;
    }
    row->addRef();
    rows.push_back(row);
}

Point IGridRow::getColumnSize(int column)
{
    IWindow* c = childAt(this, column);
    return c ? c->computeSize(0, 0) : Point(0, 0);
}

void IGridRow::setColumnWidth(int column, int width)
{
    if (column < 0)
        return;
    if (widths.size() < static_cast<size_t>(column) + 1)
        widths.resize(static_cast<size_t>(column) + 1, 0);
    widths[static_cast<size_t>(column)] = width;
}

int IGridRow::getWidth(int column)
{
    return column >= 0 && static_cast<size_t>(column) < widths.size() ? widths[static_cast<size_t>(column)]
                                                                      : 0;
}

Point IGridRow::computeSize(int w, int h)
{
    if (!master) {
        int columns = static_cast<int>(getChildrenCount());
        for (int i = 0; i < columns; ++i) {
            int width = getColumnSize(i).x;
            for (IGridRow* row : rows)
                width = maxOf(width, row->getColumnSize(i).x);
            setColumnWidth(i, width);
            for (IGridRow* row : rows)
                row->setColumnWidth(i, width);
        }
    }
    int uniform = 0;
    if (!ownWidths)
        for (int v : widths)
            uniform = maxOf(uniform, v);
    int sum = 0, height = 0;
    size_t i = 0;
    for (IWindow* c = getChild(nullptr); c && i < widths.size(); c = getChild(c), ++i) {
        if (i > 0)
            sum += gap;
        Point s = c->computeSize(ownWidths ? widths[i] : uniform, h);
        sum += widths[i];
        height = maxOf(height, s.y);
    }
    return Point(maxOf(sum, w), height);
}

void IGridRow::layout()
{
    Rect client = getClientAreaBounds();
    int n = widths.empty() ? 1 : static_cast<int>(widths.size());
    int cellW = (client.width() + 1 - gap * n) / n;
    int x = client.left;
    size_t i = 0;
    for (IWindow* c = getChild(nullptr); c && i < widths.size(); c = getChild(c), ++i) {
        int width = ownWidths ? widths[i] : cellW;
        Point s = c->computeSize(width, client.height());
        c->setBounds(nullptr, Rect(Point(x, client.top), s), 0);
        x += width + gap;
    }
}

int IGridRow::getBaseline(int h)
{
    IWindow* c = getChild(nullptr);
    return c ? c->getBaseline(h) : 0;
}

// ---- SurroundedPane ----

SurroundedPane::SurroundedPane(int hgap, int vgap) : hgap(hgap), vgap(vgap) {}

void* SurroundedPane::cast(unsigned id)
{
    if (id == iid::SurroundedPane)
        return static_cast<IWindow*>(this);
    if (id == iid::FieldTable)
        return static_cast<IFieldTable*>(this);
    return IWindow::cast(id);
}

void SurroundedPane::setInsets(Insets const& in) { insets = in; }

void SurroundedPane::setGaps(int h, int v)
{
    hgap = h;
    vgap = v;
}

void SurroundedPane::setCenter(IWindow* w)
{
    centre = w;
    add(w);
}

void SurroundedPane::setTop(IWindow* w)
{
    top = w;
    add(w);
}

void SurroundedPane::setBottom(IWindow* w)
{
    bottom = w;
    add(w);
}

void SurroundedPane::setLeft(IWindow* w)
{
    left = w;
    add(w);
}

void SurroundedPane::setRight(IWindow* w)
{
    right = w;
    add(w);
}

Point SurroundedPane::computeSize(int w, int h)
{
    Point sides(0, 0), bands(0, 0);
    for (IWindow* side : {left, right}) {
        if (!side)
            continue;
        Point s = side->computeSize(0, -1);
        sides.x += s.x + hgap;
        sides.y = maxOf(sides.y, s.y);
    }
    for (IWindow* band : {top, bottom}) {
        if (!band)
            continue;
        Point s = band->computeSize(-1, 0);
        bands.y += s.y + vgap;
        bands.x = maxOf(bands.x, s.x);
    }
    Point c(0, 0);
    if (centre) {
        Point frame = clientAreaToFrame(Point(0, 0));
        int cw = isLimit(w) ? atLeast0(w - frame.x - sides.x - insets.right - insets.left) : w;
        int ch = isLimit(h) ? atLeast0(h - frame.y - bands.y - insets.bottom - insets.top) : h;
        c = centre->computeSize(cw, ch);
    }
    Point inner(atLeast0(c.x) + sides.x, maxOf(sides.y, c.y));
    int width = maxOf(bands.x, inner.x);
    int height = atLeast0(inner.y) + bands.y;
    return clientAreaToFrame(Point(width + insets.left + insets.right, height + insets.top + insets.bottom));
}

void SurroundedPane::layout()
{
    Rect r = getClientAreaBounds();
    r.narrow(insets);
    Reference<IBoundsContext> batch(createBoundsContext());
    if (top) {
        Point pref = top->computeSize(0, 0), most = top->computeSize(sizeCap, sizeCap);
        int height = minOf(most.y, atLeast0(pref.y));
        int width = minOf(most.x, maxOf(r.width(), pref.x));
        top->setBounds(batch, Rect(r.left, r.top, r.left + width, r.top + height), 0);
        r.top += height + vgap;
    }
    if (bottom) {
        Point pref = bottom->computeSize(0, 0), most = bottom->computeSize(sizeCap, sizeCap);
        int height = minOf(most.y, atLeast0(pref.y));
        int width = minOf(most.x, maxOf(r.width(), pref.x));
        r.bottom -= height + vgap;
        bottom->setBounds(batch, Rect(Point(r.left, r.bottom + vgap), Point(width, height)), 0);
    }
    if (left) {
        Point pref = left->computeSize(0, 0), most = left->computeSize(sizeCap, sizeCap);
        int width = minOf(most.x, atLeast0(pref.x));
        int height = minOf(most.y, maxOf(r.height(), pref.y));
        left->setBounds(batch, Rect(Point(r.left, r.top), Point(width, height)), 0);
        r.left += width + hgap;
    }
    if (right) {
        Point pref = right->computeSize(0, 0), most = right->computeSize(sizeCap, sizeCap);
        int width = minOf(most.x, atLeast0(pref.x));
        int height = minOf(most.y, maxOf(r.height(), pref.y));
        r.right -= width + hgap;
        right->setBounds(batch, Rect(Point(r.right + hgap, r.top), Point(width, height)), 0);
    }
    if (centre) {
        Point most = centre->computeSize(sizeCap, sizeCap);
        centre->setBounds(batch, Rect(r.topLeft(), limitTo(r.getSize(), most)), 0);
    }
}

int SurroundedPane::getBaseline(int h)
{
    for (IWindow* w : {top, centre, bottom})
        if (w)
            return w->getBaseline(h) + insets.top;
    return insets.top;
}

unsigned SurroundedPane::minimumColumnWidth()
{
    IFieldTable* t = asFieldTable(centre);
    return t ? t->minimumColumnWidth() + static_cast<unsigned>(insets.left) : 0;
}

void SurroundedPane::setColumnWidth(unsigned width)
{
    IFieldTable* t = asFieldTable(centre);
    if (t)
        t->setColumnWidth(static_cast<unsigned>(atLeast0(static_cast<int>(width) - insets.left)));
}

// ---- StackPane ----

StackPane::StackPane(int gap, Insets const& insets) : gap(gap), insets(insets) {}

Point StackPane::computeSize(int w, int h)
{
    if (w != -1)
        w = atLeast0(w - insets.left - insets.right);
    if (h != -1)
        h = atLeast0(h - insets.top - insets.bottom);
    int sum = 0, width = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        Point s = c->computeSize(w, h == -1 ? -1 : atLeast0(h - sum));
        sum += s.y + gap;
        width = maxOf(width, s.x);
    }
    return Point(insets.left + insets.right + width, sum + insets.top + insets.bottom - gap);
}

void StackPane::layout()
{
    Rect r = getClientAreaBounds();
    r.narrow(insets);
    vector<Point> prefs;
    int used = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        Point p = limitTo(c->computeSize(r.width(), 0), r.getSize());
        used += (prefs.empty() ? 0 : gap) + p.y;
        prefs.push_back(p);
    }
    int extra = atLeast0(r.height() - used);
    int y = r.top;
    size_t i = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c), ++i) {
        Point size = prefs[i];
        if (extra > 0) {
            bool last = getChild(c) == nullptr;
            Point s = last ? c->computeSize(r.width(), prefs[i].y + extra) : c->computeSize(r.width(), -1);
            size = Point(minOf(s.x, r.width()), minOf(s.y, prefs[i].y + extra));
            extra -= atLeast0(size.y - prefs[i].y);
        }
        c->setBounds(nullptr, Rect(Point(r.left, y), size), 0);
        y += size.y + gap;
    }
}

// ---- DeckPane ----

DeckPane::DeckPane() {}

void* DeckPane::cast(unsigned id)
{
    if (id == iid::DeckPane)
        return static_cast<IWindow*>(this);
    if (id == iid::FieldTable)
        return static_cast<IFieldTable*>(this);
    return IWindow::cast(id);
}

Point DeckPane::computeSize(int w, int h)
{
    Point size(0, 0);
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        if (!c->isVisible())
            continue;
        Point s = c->computeSize(w, h);
        size = Point(maxOf(size.x, s.x), maxOf(size.y, s.y));
    }
    return size;
}

void DeckPane::layout()
{
    IWindow* page = childAt(this, current);
    for (IWindow* c = getChild(nullptr); c; c = getChild(c)) {
        if (c == page)
            c->setBounds(nullptr, getClientAreaBounds(), 0);
        c->setVisible(c == page);
    }
}

int DeckPane::getBaseline(int h) { return visibleBaseline(this, h, 0x7FFFFFFF); }

void DeckPane::showPage(int index)
{
    if (index == current)
        return;
    IWindow* old = childAt(this, current);
    current = -1;
    if (old) {
        old->setVisible(false);
        old->setBounds(nullptr, Rect(0, 0, 0, 0), 0);
    }
    if (IWindow* page = childAt(this, index)) {
        current = index;
        page->setVisible(true);
    }
    relayout();
}

unsigned DeckPane::minimumColumnWidth()
{
    unsigned width = 0;
    for (IWindow* c = getChild(nullptr); c; c = getChild(c))
        if (IFieldTable* t = asFieldTable(c))
            width = t->minimumColumnWidth() > width ? t->minimumColumnWidth() : width;
    return width;
}

void DeckPane::setColumnWidth(unsigned width)
{
    for (IWindow* c = getChild(nullptr); c; c = getChild(c))
        if (IFieldTable* t = asFieldTable(c))
            t->setColumnWidth(width);
}

// ---- BalancedPane ----

BalancedPane::BalancedPane(int gap) : gap(gap) {}

Point BalancedPane::computeSize(int w, int h)
{
    IWindow* first = childAt(this, 0);
    IWindow* second = childAt(this, 1);
    IWindow* third = childAt(this, 2);
    Point middle(gap, 0);
    if (second) {
        Point s = second->computeSize(0, 0);
        middle = Point(2 * gap + s.x, s.y);
    }
    int sideHint = isLimit(w) ? atLeast0((w - middle.x) / 2) : w;
    Point sides(0, 0);
    for (IWindow* c : {first, third}) {
        if (!c)
            continue;
        Point s = c->computeSize(sideHint, h);
        sides = Point(maxOf(sides.x, s.x), maxOf(sides.y, s.y));
    }
    return Point(cap(middle.x + 2 * sides.x), maxOf(middle.y, sides.y));
}

void BalancedPane::layout()
{
    IWindow* first = childAt(this, 0);
    if (!first)
        return;
    IWindow* second = childAt(this, 1);
    IWindow* third = childAt(this, 2);
    Rect client = getClientAreaBounds();
    int W = client.width(), H = client.height();
    Point m = second ? second->computeSize(0, 0) : Point(0, 0);
    int rest = W - m.x - 2 * gap;
    Reference<IBoundsContext> batch(createBoundsContext());
    Point f = first->computeSize((rest + 1) / 2, H);
    first->setBounds(batch, Rect(Point(client.left, client.top + (H - f.y) / 2), f), 0);
    if (third) {
        Point t = third->computeSize(rest / 2, H);
        third->setBounds(batch, Rect(Point(client.left + W - rest / 2, client.top + (H - t.y) / 2), t), 0);
    }
    if (second)
        second->setBounds(
            batch, Rect(Point(client.left + (rest + 1) / 2 + gap, client.top + (H - m.y) / 2), m), 0);
}

int BalancedPane::getBaseline(int h) { return visibleBaseline(this, h, 0x7FFFFFFF); }

// ---- factories ----

FlowPane* createFlowPane(int gap, bool leftAligned, bool noBaseline)
{
    return new FlowPane(gap, leftAligned, noBaseline);
}

GridPane* createGridPane(int hgap, int vgap, bool compact) { return new GridPane(hgap, vgap, compact); }

IGridRow* createGridRow(IGridRow* master, int gap, bool ownWidths)
{
    return new IGridRow(master, gap, ownWidths);
}

SurroundedPane* createSurroundedPane(int hgap, int vgap) { return new SurroundedPane(hgap, vgap); }

StackPane* createStackPane(int gap, Insets const& insets) { return new StackPane(gap, insets); }

DeckPane* createDeckPane() { return new DeckPane; }

BalancedPane* createBalancedPane(int gap) { return new BalancedPane(gap); }
