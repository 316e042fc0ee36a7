// The graph window: the series of a graph model as thin bars, newest at the
// right, over a light grid, with a legend of names, colours and latest
// values. Holding the left button shows a cross-hair on the nearest bar with
// its time and value; the picture stands still meanwhile.
#pragma once

#include <stdint.h>

#include "core/convert/graphmodel.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class GraphLegend : public IWindow {
public:
    struct Entry {
        string name;
        Color color;
        string value;
    };

    void realize(IWindow* parent) override;
    Point computeSize(int width, int height) override;
    void paint(IDC* dc) override;

    void addEntry(string const& name, Color const& color);
    void setValueText(unsigned index, string const& text);
    unsigned getEntryCount() const { return unsigned(entries.size()); }
    Entry const& getEntry(unsigned index) const { return entries[index]; }

private:
    vector<Entry> entries;
    int width = 0;  // the widest entry text measured so far
};

class Graph : public IWindow {
public:
    explicit Graph(IGraphModel* model);
    void realize(IWindow* parent) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void paint(IDC* dc) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;

    // Series i is drawn in the colour of entry i.
    virtual void addSeries(string const& name, Color const& color);

    GraphLegend* getLegend() { return legend; }
    IGraphModel* getModel() { return model; }
    bool isTracking() const { return tracking; }
    // The bar under the cross-hair: its position, index and value; x and y
    // are -1 until one is found.
    Point getCursor() const { return Point(cursorX, cursorY); }
    unsigned getCursorIndex() const { return cursorIndex; }
    uint64_t getCursorValue() const { return cursorValue; }

private:
    void takeSnapshot(int width);
    void drawBars(IDC* dc, int width, int height);
    void drawCrossHair(IDC* dc, int width, int height);
    Color seriesColor(unsigned i);

    Reference<IGraphModel> model;
    Reference<GraphLegend> legend;
    Rect range;
    uint64_t maximum = 0;
    // The samples of the right end of the range that fit the window:
    // snapshot[i][k] is series i at index snapFirst + k.
    vector<vector<uint64_t>> snapshot;
    unsigned snapFirst = 0;
    bool snapshotTaken = false;
    // The bars of one series, kept between paints.
    vector<POINT> barPoints;
    vector<DWORD> barCounts;
    bool tracking = false;
    Point pointer;
    int cursorX = -1;
    int cursorY = -1;
    unsigned cursorIndex = 0;
    uint64_t cursorValue = 0;
};

Graph* createGraph(IGraphModel* model);
