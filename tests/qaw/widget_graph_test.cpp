// Graph window: bars, grid and legend as painted pixels, the model's window
// following the width, and the cross-hair through real mouse messages.
#include <gtest/gtest.h>

#include "core/convert/graphmodel.h"
#include "qaw/widget/graph.h"
#include "tests/qaw/widget_fixture.h"

namespace {

const Color kWhite(255, 255, 255);
const Color kGrid(212, 212, 212);
const Color kRed(255, 0, 0), kGreen(0, 160, 0), kBlue(0, 0, 255);

// The graph's client area as it prints itself.
struct Picture : WindowPicture {
    explicit Picture(Graph* g) : WindowPicture(g, WindowPicture::Print) {}
};

struct GraphTest : WidgetTest {
    Reference<IGraphModel> model = createSlidingGraphModel(3, "B");
    Reference<Graph> graph = createGraph(model);
    int W = 0, H = 0;
    void SetUp() override
    {
        WidgetTest::SetUp();
        graph->addSeries("red", kRed);
        graph->addSeries("green", kGreen);
        host(graph, Rect(0, 0, 204, 104));
        Rect c = graph->getClientAreaBounds();
        W = c.width();
        H = c.height();
        // Far from the legend in the bottom left corner.
        graph->getLegend()->setVisible(false);
    }
};

TEST_F(GraphTest, BarsTakeSeriesCountPlusOnePixelsEach)
{
    // Indices 100..104; series 2 has no legend entry and draws black.
    for (unsigned i = 100; i < 105; ++i) {
        model->setValue(0, i, 100);
        model->setValue(2, i, 50);
    }
    model->setValue(1, 104, 100);
    Picture p(graph);
    int barBottom = H - 2;
    // Sample k of series s sits at x = W - 5 x 4 + s + 4k + 1.
    for (int k = 0; k < 5; ++k) {
        int x0 = W - 20 + 4 * k + 1;
        EXPECT_EQ(p.at(x0, barBottom), kRed) << k;
        EXPECT_EQ(p.at(x0, 1), kRed) << k;  // the maximum reaches the top
        EXPECT_EQ(p.at(x0 + 2, barBottom), Color(0, 0, 0)) << k;
        EXPECT_NE(p.at(x0 + 2, 3), Color(0, 0, 0)) << k;  // half height
        EXPECT_EQ(p.at(x0 + 1, barBottom) == kGreen, k == 4) << k;
    }
    // Left of the samples only background and grid.
    Color left = p.at(W - 25, barBottom);
    EXPECT_TRUE(left == kWhite || left == kGrid);
    EXPECT_EQ(graph->getLegend()->getEntry(0).value, "100B");
    EXPECT_EQ(graph->getLegend()->getEntry(1).value, "100B");
}

TEST_F(GraphTest, GridFollowsTheIndicesDivisibleByFive)
{
    model->setValue(0, 7, 0);  // maximum 0: the grid alone
    Picture p(graph);
    // range.right = 8: lines from W - 4 x 3 leftwards every 20 pixels.
    for (int x = W - 12; x >= 0; x -= 20) {
        EXPECT_EQ(p.at(x, 2), kGrid) << x;
        EXPECT_EQ(p.at(x + 1, 2) == kGrid, false) << x;
    }
    for (int y = H - 20; y >= 0; y -= 20)
        EXPECT_EQ(p.at(W - 3, y), kGrid) << y;
    EXPECT_EQ(p.at(W - 3, H - 10), kWhite);
}

TEST_F(GraphTest, LayoutSetsTheModelWindowFromTheWidth)
{
    // 204 px less the client edge over 4 px per sample, under 300: 300 kept.
    for (unsigned i = 0; i < 400; ++i)
        model->setValue(0, i, i);
    EXPECT_EQ(model->getRange(), Rect(100, 0, 400, 0));
    graph->setBounds(nullptr, Rect(0, 0, 2004, 104), 0);
    graph->layout();
    for (unsigned i = 400; i < 700; ++i)
        model->setValue(0, i, i);
    Rect r = model->getRange();
    EXPECT_EQ(r.right - r.left, graph->getClientAreaBounds().width() / 4);
    EXPECT_EQ(graph->computeSize(0, 0), Point(200, 80));
    EXPECT_EQ(graph->computeSize(300, 90), Point(300, 90));
}

TEST_F(GraphTest, CrossHairFindsTheNearestBarAndFreezes)
{
    for (unsigned i = 0; i < 10; ++i) {
        model->setValue(0, 1000 + i, 10 * (i + 1));
        model->setValue(1, 1000 + i, 5);
    }
    // Sample 7 of series 0: x = W - 40 + 28 + 1.
    int x = W - 40 + 28 + 1;
    {
        Picture before(graph);
    }
    graph->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
    EXPECT_TRUE(graph->isTracking());
    {
        Picture p(graph);
    }
    EXPECT_EQ(graph->getCursor().x, x);
    EXPECT_EQ(graph->getCursorIndex(), 1007u);
    EXPECT_EQ(graph->getCursorValue(), 80u);
    // New samples do not move the frozen picture.
    model->setValue(0, 1010, 500);
    graph->sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 6));
    {
        Picture p(graph);
    }
    EXPECT_EQ(graph->getCursorIndex(), 1007u);
    graph->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, 6));
    EXPECT_FALSE(graph->isTracking());
}

TEST_F(WidgetTest, LegendWithoutEntriesIsTheBareFrame)
{
    Reference<IGraphModel> model(createDataRateGraphModel(1));
    Reference<Graph> graph(createGraph(model));
    host(graph, Rect(0, 0, 300, 100));
    GraphLegend* legend = graph->getLegend();
    Point frame = legend->computeSize(0, 0);
    EXPECT_EQ(legend->frameToClientArea(frame), Point(24, 4));
}

TEST_F(WidgetTest, ArrayModelGraphPaintsOnlyWhatTheDataHolds)
{
    // A last sample cut short: drawn as one sample, read no further.
    vector<uint32_t> words = {1, 30, 2, 0x80000000u, 5};
    Reference<IGraphModel> model(createArrayGraphModel(&words, 2, nullptr, 0, 0));
    Reference<Graph> graph(createGraph(model));
    graph->addSeries("a", kBlue);
    host(graph, Rect(0, 0, 204, 104));
    graph->getLegend()->setVisible(false);
    Picture p(graph);
    int W = graph->getClientAreaBounds().width(), H = graph->getClientAreaBounds().height();
    EXPECT_EQ(model->getRange(), Rect(0, 0, 1, 0));
    EXPECT_EQ(p.at(W - 2, H - 2), kBlue);  // x = W - 1 x 3 + 0 + 1
}

// One series over `length` indices with a single sample at the oldest.
struct OneBar : IGraphModel {
    unsigned index = 0, length = 1;
    uint64_t value = 0, top = 100;
    unsigned getSeriesCount() override { return 1; }
    Rect getRange() override { return Rect(int(index), 0, int(index + length), 0); }
    uint64_t getMaxValue() override { return top; }
    void setWindow(unsigned) override {}
    uint64_t getValue(unsigned, unsigned i) override { return i == index ? value : noSample; }
    string formatValue(uint64_t) override { return "value"; }
    string formatTime(unsigned) override { return "12:00:00"; }
    void setValue(unsigned, unsigned, uint64_t) override {}
};

TEST_F(WidgetTest, CrossHairBoxesStayInsideTheGraph)
{
    const Color kBox(220, 220, 220);
    Reference<OneBar> model(new OneBar);
    Reference<Graph> graph(createGraph(model));
    host(graph, Rect(0, 0, 304, 204));
    graph->getLegend()->setVisible(false);
    int W = graph->getClientAreaBounds().width(), H = graph->getClientAreaBounds().height();
    // Rows and columns checked are the boxes' margins, never a glyph.
    struct {
        uint64_t value;
        unsigned length;  // the bar stands at x = W - 2 x length + 1
        bool valueAbove, timeBottom, timeRight;
    } const cases[] = {
        {50, 1, false, false, false},                   // value box left of the line, time box at the top
        {100, 1, false, true, false},                   // at the top: the time box moves to the bottom
        {1, 1, true, false, false},                     // near the bottom: the value box goes above the line
        {50, unsigned(W - 4) / 2, false, false, true},  // near the left edge: time box to the right
    };
    for (auto const& c : cases) {
        model->value = c.value;
        model->length = c.length;
        {
            Picture before(graph);  // the snapshot that pressing freezes
        }
        int x = W - 2 * int(c.length) + 1;
        graph->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        Picture p(graph);
        graph->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        ASSERT_EQ(graph->getCursor().x, x) << c.value;
        int y = graph->getCursor().y;
        EXPECT_EQ(p.at(x, y > H / 2 ? 3 : H - 3), Color(128, 128, 128)) << c.value;  // the vertical line
        if (!c.timeRight) {
            // Value box: left of the line near the right edge; below it
            // unless that runs off the bottom.
            EXPECT_EQ(p.at(x - 6, c.valueAbove ? y - 1 : y + 1), kBox) << c.value;
        }
        int tx = c.timeRight ? x + 3 : x - 3;
        EXPECT_EQ(p.at(tx, c.timeBottom ? H - 1 : 0), kBox) << c.value;
        EXPECT_NE(p.at(tx, c.timeBottom ? 0 : H - 1), kBox) << c.value;
    }
}

}  // namespace
