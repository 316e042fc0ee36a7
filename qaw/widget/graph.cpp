/*
 * Draws the samples of a model as one-pixel bars with a legend that shows each series' latest
 * value. Each paint reads the model into a snapshot, draws the grid and then the bars, and the bar
 * pass also fills the legend texts and looks for the bar nearest the pointer. The mouse handlers
 * only record the pointer and ask for a repaint; while the button is held, paint reuses the
 * snapshot, so the cross-hair moves over a still picture. Series are matched to legend entries by
 * index, so entries have to be added in the model's order.
 */
#include "qaw/widget/graph.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"

namespace {

const Color kGridColor(212, 212, 212);
const Color kCrossColor(128, 128, 128);
const Color kBoxColor(220, 220, 220);
const int kColorBoxWidth = 14;

void fill(IDC* dc, Rect const& r, Color const& c)
{
    Reference<IBrush> brush(createSolidBrush(c));
    dc->fillRect(r, brush);
}

}  // namespace

// Legend.

void GraphLegend::realize(IWindow* parent) { createCanvas(parent, WS_CHILD | WS_BORDER, 0, false, nullptr); }

void GraphLegend::addEntry(string const& name, Color const& color)
{
    Entry e;
    e.name = name;
    e.color = color;
    entries.push_back(e);
}

// Only stores the text, and ignores an index without an entry. The caller has to invalidate the
// legend, as drawBars does once after all series.
void GraphLegend::setValueText(unsigned index, string const& text)
{
    if (index < entries.size())
        entries[index].value = text;
}

Point GraphLegend::computeSize(int, int)
{
    int wide = 0, tall = 16;
    Reference<IDC> dc(createWindowDC(this));
    if (dc) {
        dc->selectFont(getDefaultGUIFont());
        for (Entry const& e : entries) {
            Point s = dc->getTextSize(e.name + " 99");
            wide = s.x > wide ? s.x : wide;
            tall = s.y > tall ? s.y : tall;
        }
    }
    // Measured here only while still zero; after that paint alone widens it, so the legend does
    // not shrink when values get shorter.
    if (width == 0)
        width = wide;
    // Three entries with a width of 60 and a line height of 16 give a client area of 84 by 52, to
    // which the border is added.
    return clientAreaToFrame(Point(width + 24, tall * int(entries.size()) + 4));
}

void GraphLegend::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    fill(dc, client, SysColor(COLOR_WINDOW));
    // Also keeps the division by the entry count below from dividing by zero.
    if (entries.empty())
        return;
    Color text = SysColor(COLOR_WINDOWTEXT);
    Reference<IPen> pen(createPen(text));
    dc->selectPen(pen);
    dc->selectFont(getDefaultGUIFont());
    dc->setTextColor(text);
    dc->setBkMode(TRANSPARENT);
    Rect area = client;
    area.narrow(Insets(2, 2, 2, 2));
    int line = int(unsigned(area.height() > 0 ? area.height() : 0) / unsigned(entries.size()));
    int textHeight = dc->getTextSize(entries[0].name).y;
    int y = area.top + (line - textHeight) / 2;
    bool grown = false;
    for (Entry const& e : entries) {
        Rect box(Point(area.left, y), Point(kColorBoxWidth, textHeight));
        dc->drawRect(box);
        Rect inside = box;
        inside.narrow(Insets(1, 1, 1, 1));
        fill(dc, inside, e.color);
        string shown = e.name + " " + e.value;
        dc->textOut(area.left + 16, y, shown);
        int w = dc->getTextSize(shown).x;
        if (w > width) {
            width = w;
            grown = true;
        }
        y += line;
    }
    // Done after the loop, when the widest text is known. The width only grows, so the resizing
    // stops once the texts fit.
    if (grown) {
        Point size = computeSize(0, 0);
        Rect b = getBounds();
        setBounds(nullptr, Rect(b.topLeft(), size), 0);
    }
}

// Graph.

Graph::Graph(IGraphModel* model) : model(model), legend(new GraphLegend) { add(legend); }

void Graph::realize(IWindow* parent)
{
    createCanvas(parent, WS_CHILD | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, false, nullptr);
}

void Graph::addSeries(string const& name, Color const& color) { legend->addEntry(name, color); }

Color Graph::seriesColor(unsigned i)
{
    // A series without a legend entry is drawn in black.
    return i < legend->getEntryCount() ? legend->getEntry(i).color : Color(0, 0, 0);
}

void Graph::layout()
{
    Rect client = getClientAreaBounds();
    Point size = legend->computeSize(0, 0);
    legend->setBounds(nullptr, Rect(Point(2, client.height() - size.y - 3), size), 0);
    if (model) {
        // A sample takes one column per series and a blank one: with 2 series, a width of 300
        // holds 100 samples.
        long long per = (long long)model->getSeriesCount() + 1;
        model->setWindow(unsigned(client.width() > 0 ? client.width() / per : 0));
    }
    invalidate(false);
}

Point Graph::computeSize(int width, int height)
{
    return Point(width > 200 ? width : 200, height > 80 ? height : 80);
}

void Graph::takeSnapshot(int width)
{
    snapshotTaken = true;
    range = model->getRange();
    maximum = model->getMaxValue();
    unsigned n = model->getSeriesCount();
    long long length = range.right > range.left ? (long long)range.right - range.left : 0;
    // Only the newest samples that fit the window are read and kept.
    long long fits = width / ((long long)n + 1) + 1;
    // One sample more than fits is kept, for a group cut off at the left edge. With 2 series, a
    // width of 300 and a range from 0 to 500, 101 fit, 399 are skipped and snapFirst is 399.
    long long skip = length > fits ? length - fits : 0;
    snapFirst = unsigned(range.left) + unsigned(skip);
    unsigned count = unsigned(length - skip);
    snapshot.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        snapshot[i].resize(count);
        if (count)
            model->getValues(i, snapFirst, count, snapshot[i].data());
    }
}

void Graph::drawBars(IDC* dc, int width, int height)
{
    long long n = (long long)snapshot.size();
    long long step = n + 1;
    long long length = range.right > range.left ? (long long)range.right - range.left : 0;
    long long skip = (long long)(snapFirst - unsigned(range.left));
    // The column where the range's first sample would start, often far left of the window. In 64
    // bits, since length times step can exceed an int.
    long long x0 = width - length * step;
    int barSpace = height - 2;
    int bestDistance = -1;
    for (long long i = 0; i < n; ++i) {
        vector<uint64_t> const& s = snapshot[size_t(i)];
        uint64_t latest = s.empty() ? IGraphModel::noSample : s.back();
        legend->setValueText(
            unsigned(i), latest == IGraphModel::noSample ? string() : model->formatValue(latest));
        Reference<IPen> pen(createPen(seriesColor(unsigned(i))));
        dc->selectPen(pen);
        // One call per series: thousands of separate lines cost far more.
        barPoints.clear();
        barCounts.clear();
        for (size_t k = 0; k < s.size(); ++k) {
            uint64_t v = s[k];
            // A missing sample leaves a gap, while a real zero still gets its entry in the bar
            // list.
            if (v == IGraphModel::noSample)
                continue;
            // The added 1 puts the blank column at the left of each group. With 2 series, a width
            // of 300 and 500 samples, x0 is -1200 and the last sample's bars stand at 298 and 299.
            long long x = x0 + i + (skip + (long long)k) * step + 1;
            if (x < 0 || x >= width)
                continue;
            int X = int(x);
            int y = barSpace - graphBarHeight(v, maximum, barSpace);
            barPoints.push_back(POINT {X, height - 1});
            barPoints.push_back(POINT {X, y});
            barCounts.push_back(2);
            // A bar also answers to the column on its right, so several series can match; the one
            // whose top is nearest the pointer wins, and the earlier series on a tie.
            if (tracking && X <= pointer.x && pointer.x <= X + 1) {
                int d = y > pointer.y ? y - pointer.y : pointer.y - y;
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    cursorX = X;
                    cursorY = y;
                    cursorIndex = snapFirst + unsigned(k);
                    cursorValue = v;
                }
            }
        }
        if (!barCounts.empty())
            PolyPolyline(dc->getHandle(), barPoints.data(), barCounts.data(), DWORD(barCounts.size()));
    }
    legend->invalidate(false);
}

void Graph::drawCrossHair(IDC* dc, int width, int height)
{
    Reference<IPen> pen(createPen(kCrossColor));
    dc->selectPen(pen);
    dc->drawLine(cursorX, 0, cursorX, height);
    dc->drawLine(0, cursorY, width, cursorY);
    dc->selectFont(getDefaultGUIFont());
    dc->setBkMode(OPAQUE);
    dc->setBkColor(kBoxColor);
    dc->setTextColor(SysColor(COLOR_WINDOWTEXT));

    string value = model->formatValue(cursorValue);
    Point t = dc->getTextSize(value);
    Point box = t + Point(4, 2);
    int x = width - box.x;
    // The value box sits at the right edge unless the vertical line would cross it. With a width
    // of 300 and a box of 40, x is 260; a cursor at 270 moves the box to 227, 3 pixels clear of
    // the line.
    if (x < cursorX)
        x = cursorX - box.x - 3;
    int y = cursorY + 1;
    if (y + box.y > height)
        y = cursorY - t.y - 2;
    fill(dc, Rect(Point(x, y), box), kBoxColor);
    dc->textOut(x + 2, y + 1, value);

    string time = model->formatTime(cursorIndex);
    t = dc->getTextSize(time);
    box = t + Point(4, 2);
    x = cursorX - box.x;
    if (x < 0)
        x = cursorX + 1;
    // The time goes at the top, or at the bottom when the horizontal line runs through that strip.
    y = cursorY < box.y ? height - box.y : 0;
    fill(dc, Rect(Point(x, y), box), kBoxColor);
    dc->textOut(x + 2, y + 1, time);
}

void Graph::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    int W = client.width(), H = client.height();
    fill(dc, client, SysColor(COLOR_WINDOW));
    if (!model)
        return;
    // Tracking freezes the picture, once there is one.
    if (!tracking || !snapshotTaken)
        takeSnapshot(W);
    if (range.right <= range.left)
        return;
    long long n = (long long)snapshot.size();
    long long step = (n + 1) * 5;
    Reference<IPen> grid(createPen(kGridColor));
    dc->selectPen(grid);
    // The offset ties the grid to sample numbers, so it moves left with the bars. With 2 series
    // and a right end of 503, the first line is 9 pixels from the edge and the next 15 further on;
    // at 504 the first is at 12.
    for (long long x = W - (n + 1) * (unsigned(range.right) % 5); x >= 0; x -= step)
        dc->drawLine(int(x), 0, int(x), H);
    for (long long y = H - step; y >= 0; y -= step)
        dc->drawLine(0, int(y), W, int(y));
    // Without a maximum there is no scale for the bars, so only the grid is shown.
    if (maximum == 0)
        return;
    // Cleared so that a bar found in an earlier paint does not get a cross-hair when none is under
    // the pointer now.
    if (tracking)
        cursorX = cursorY = -1;
    drawBars(dc, W, H);
    if (tracking && cursorX >= 0 && cursorY >= 0)
        drawCrossHair(dc, W, H);
}

bool Graph::onLButtonDown(int, Point const& p)
{
    tracking = true;
    pointer = p;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // window, so tracking cannot get stuck.
    captureCursor();
    invalidate(false);
    return true;
}

bool Graph::onMouseMove(int, Point const& p)
{
    if (!tracking)
        return false;
    pointer = p;
    invalidate(false);
    return true;
}

bool Graph::onLButtonUp(int, Point const& p)
{
    if (!tracking)
        return false;
    tracking = false;
    releaseCursor();
    invalidate(false);
    return true;
}

Graph* createGraph(IGraphModel* model) { return new Graph(model); }
