// Scroll bars, headers, meters and compact buttons, driven through real
// mouse messages on a test window and timed by the virtual clock.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/art.h"
#include "qaw/widget/compactbuttons.h"
#include "qaw/widget/header.h"
#include "qaw/widget/meter.h"
#include "qaw/widget/scrollbar.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/process.h"
#include "tests/support/virtual_timers.h"

namespace {

// Keeps the type and the value of one event at the same index of two vectors, so types.back() and
// values.back() describe the same report. The cast is unchecked: add this listener only to scroll
// bars.
struct ScrollLog : EventListener {
    vector<int> types;
    vector<int> values;
    void invoke(IEvent* e) override
    {
        ScrollEvent* s = static_cast<ScrollEvent*>(e);
        types.push_back(s->getType());
        values.push_back(s->getValue());
    }
};

// Counts reports and remembers the source of the last one. The source is a plain pointer that
// keeps nothing alive, so compare it only while the widget still exists.
struct Clicks : EventListener {
    int count = 0;
    IBase* source = nullptr;
    void invoke(IEvent* e) override
    {
        ++count;
        source = static_cast<WidgetEvent*>(e)->getSource();
    }
};

Point centre(Rect const& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

struct ScrollBarTest : WidgetTest {
    VirtualTimers timers;
    // Each bar of a test that gets this listener adds to the same log, so a test clears it by hand
    // before counting a new gesture.
    Reference<ScrollLog> log = new ScrollLog;

    // A vertical bar 200 pixels long at (20, 20) of the host.
    ScrollBar* hostBar(bool vertical, int min, int max, int page)
    {
        ScrollBar* bar = createScrollBar(vertical);
        bar->setRange(min, max, page);
        bar->addListener(log);
        // The bar is asked for its thickness, so the hosted rectangle fits it at another DPI too.
        int t = bar->getThickness();
        host(bar, vertical ? Rect(20, 20, 20 + t, 220) : Rect(20, 20, 220, 20 + t));
        return bar;
    }
    void mouse(UINT msg, Point const& p) { press(msg, p.x, p.y); }
};

TEST_F(ScrollBarTest, RangeKeepsThePositionWithinTheLargestPosition)
{
    // The largest position is maximum - page + 1, here 99 - 10 + 1 = 90, and the asked position is
    // held between min and that: 200 becomes 90, -5 becomes 0. The row with a page of 0 expects a
    // maximum of -1, and the same sum gives -1 - 0 + 1 = 0.
    struct {
        int min, max, page;
        int asked;
        int position, maximum, largest;
    } cases[] = {
        {0, 99, 10, 50, 50, 99, 90},
        {0, 99, 10, 200, 90, 99, 90},
        {0, 99, 10, -5, 0, 99, 90},
        {10, 99, 10, 0, 10, 99, 90},
        // A page of 0 leaves nothing to scroll.
        {0, 99, 0, 40, 0, -1, 0},
        // The page covers the range.
        {0, 9, 10, 3, 0, 9, 0},
    };
    for (auto const& c : cases) {
        // This bar is never hosted, so the Reference is what keeps it alive; it lets go at the end
        // of each round.
        Reference<ScrollBar> bar(createScrollBar(true));
        bar->setRange(c.min, c.max, c.page);
        bar->setPosition(c.asked);
        EXPECT_EQ(bar->getPosition(), c.position) << c.max << "/" << c.page << " at " << c.asked;
        EXPECT_EQ(bar->getMaximum(), c.maximum);
        EXPECT_EQ(bar->getMaxPosition(), c.largest);
        EXPECT_EQ(bar->getPageSize(), c.page);
    }
    // Extreme ranges do not overflow the largest position.
    Reference<ScrollBar> wide(createScrollBar(true));
    // INT_MAX - 1 + 1 fits in an int. Adding the 1 before taking off the page, or subtracting min
    // from max, would overflow.
    wide->setRange(INT_MIN, INT_MAX, 1);
    EXPECT_EQ(wide->getMaxPosition(), INT_MAX);
}

TEST_F(ScrollBarTest, ThumbFollowsPositionAndNeverGetsShorterThanTwelvePixels)
{
    if (dpiScale(16) != 16)
        GTEST_SKIP() << "hand-computed at 96 DPI";
    // Along a 200-pixel bar with 16-pixel arrows the thumb can use 170 pixels
    // from 15 on.
    struct {
        // Length is 170 * page / (max + 1), at least 12, and start is 15 + (170 - length) *
        // position / largest position, both rounded down. For 99/10 the length is 17, so 153
        // pixels are left to travel: position 45 gives 76.5, cut to 76. For 999/1 the length would
        // be 0 and becomes 12, which leaves 158, so the last position starts at 15 + 158 = 173. A
        // page that covers the range, or a page of 0, fills all 170.
        int max, page, position;
        int start, length;
    } cases[] = {
        {99, 10, 0, 15, 17},
        {99, 10, 90, 168, 17},
        {99, 10, 45, 15 + 76, 17},
        {999, 1, 0, 15, 12},
        {999, 1, 999, 173, 12},
        {99999, 5, 50000, 15 + 79, 12},
        {9, 10, 0, 15, 170},
        {99, 0, 0, 15, 170},
    };
    for (auto const& c : cases) {
        ScrollBar* bar = hostBar(true, 0, c.max, c.page);
        bar->setPosition(c.position);
        // The rectangle is in the coordinates of the host window, not of the bar, hence the 20
        // taken off below.
        Rect thumb = bar->partRect(ScrollBar::Thumb);
        EXPECT_EQ(thumb.top - 20, c.start) << c.max << "/" << c.page << " at " << c.position;
        EXPECT_EQ(thumb.height(), c.length) << c.max << "/" << c.page << " at " << c.position;
        EXPECT_EQ(thumb.width(), 16);
        // The next case hosts a new bar at the same place, so this one has to go first.
        top->remove(bar);
    }
    // The horizontal bar is the same along x.
    ScrollBar* across = hostBar(false, 0, 99, 10);
    across->setPosition(90);
    // Same numbers as the vertical row for position 90: start 168 and length 17, so the end is at
    // 185.
    EXPECT_EQ(across->partRect(ScrollBar::Thumb), Rect(20 + 168, 20, 20 + 185, 36));
    EXPECT_EQ(across->computeSize(100, 0), Point(100, 16));
    // With no width given, the bar asks for its two 16-pixel arrows and no track.
    EXPECT_EQ(across->computeSize(0, 0), Point(32, 16));
    EXPECT_EQ(across->partAt(Point(25, 25)), ScrollBar::DecrementArrow);
    EXPECT_EQ(across->partAt(Point(215, 25)), ScrollBar::IncrementArrow);
    // x = 100 lies 80 pixels into the bar, past the first arrow but before the thumb at 168, so it
    // pages back.
    EXPECT_EQ(across->partAt(Point(100, 25)), ScrollBar::PageBackArea);
}

// A new range repaints the bar only when it moves or resizes the thumb: a
// table that grows below its view sets one at every refresh.
TEST_F(ScrollBarTest, ANewRangeRepaintsOnlyAThumbThatMoves)
{
    // Worked at 96 DPI. In the first row both ranges ask for less than one pixel, so the thumb
    // stays 12 long at the top. From 99 to 199 it goes from 17 to 12. At the bottom, position
    // 99900 is the last one of the old range, at pixel 173, but about half way along the new one,
    // near pixel 93. In the last row the thumb grows from 17 to the full 170.
    struct {
        char const* what;
        int max, page, position;
        int newMax, newPage;
        bool repaints;
    } cases[] = {
        {"the smallest thumb at the top stays", 99999, 100, 0, 199999, 100, false},
        {"the same range", 999, 10, 500, 999, 10, false},
        {"a thumb that gets shorter", 99, 10, 0, 199, 10, true},
        {"a thumb at the bottom moves up", 99999, 100, 99900, 199999, 100, true},
        {"a range that now fits the page", 99, 10, 0, 9, 10, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollBar* bar = hostBar(true, 0, c.max, c.page);
        // A hidden window gathers no update region, so without this no case could show a repaint.
        ShowWindow(top->getHandle(), SW_SHOWNA);
        bar->setPosition(c.position);
        // setPosition may have invalidated the thumb. Emptying the update region here leaves
        // setRange as the only possible cause of a repaint.
        ValidateRect(top->getHandle(), nullptr);
        bar->setRange(0, c.newMax, c.newPage);
        // The result alone tells whether anything waits to be painted; the null rectangle and
        // FALSE mean that nothing is copied or erased.
        EXPECT_EQ(GetUpdateRect(top->getHandle(), nullptr, FALSE) != 0, c.repaints);
        top->remove(bar);
    }
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAfter200MsThenEvery50AndOnceMoreOnRelease)
{
    ScrollBar* bar = hostBar(true, 0, 99, 10);
    bar->setPosition(40);
    Point down = centre(bar->partRect(ScrollBar::IncrementArrow));
    mouse(WM_LBUTTONDOWN, down);
    // The press itself reports nothing. The first event comes from the timer or from the release,
    // whichever is earlier.
    EXPECT_TRUE(log->types.empty());
    timers.advance(199);
    EXPECT_TRUE(log->types.empty());
    timers.advance(1);
    EXPECT_EQ(log->types.size(), 1u);
    timers.advance(50);
    EXPECT_EQ(log->types.size(), 2u);
    // 350 ms after the press: events at 200, 250, 300 and 350 make four.
    timers.advance(100);
    EXPECT_EQ(log->types.size(), 4u);
    mouse(WM_LBUTTONUP, down);
    // Four timed events and one more for the release.
    EXPECT_EQ(log->types, (vector<int>(5, ScrollEvent::LineForward)));
    EXPECT_EQ(timers.size(), 0u);
    // The bar never moves its own thumb: the owner does.
    EXPECT_EQ(bar->getPosition(), 40);

    // A click shorter than the first delay sends exactly one event, on release.
    log->types.clear();
    Point up = centre(bar->partRect(ScrollBar::DecrementArrow));
    mouse(WM_LBUTTONDOWN, up);
    timers.advance(150);
    mouse(WM_LBUTTONUP, up);
    EXPECT_EQ(log->types, (vector<int> {ScrollEvent::LineBack}));

    // Leaving the part stops the repeat and the release outside sends nothing;
    // coming back starts the first delay again.
    log->types.clear();
    Point page = centre(bar->partRect(ScrollBar::PageForwardArea));
    mouse(WM_LBUTTONDOWN, page);
    // The bar is 16 pixels wide at 96 DPI and starts at x = 20, so x = 100 is well beside it while
    // the button stays down.
    mouse(WM_MOUSEMOVE, Point(100, 100));
    timers.advance(1000);
    EXPECT_TRUE(log->types.empty());
    mouse(WM_MOUSEMOVE, page);
    timers.advance(199);
    EXPECT_TRUE(log->types.empty());
    timers.advance(1);
    EXPECT_EQ(log->types, (vector<int> {ScrollEvent::PageForward}));
    mouse(WM_MOUSEMOVE, Point(100, 100));
    mouse(WM_LBUTTONUP, Point(100, 100));
    // The one event is the timed one from before the pointer left; the release outside adds none.
    EXPECT_EQ(log->types.size(), 1u);
    EXPECT_EQ(timers.size(), 0u);
}

TEST_F(ScrollBarTest, DraggingTheThumbReportsPositionsWithoutMovingIt)
{
    if (dpiScale(16) != 16)
        GTEST_SKIP() << "hand-computed at 96 DPI";
    ScrollBar* bar = hostBar(true, 0, 99, 10);
    Rect thumb = bar->partRect(ScrollBar::Thumb);
    // Any point of the thumb will do as a grip, because the drag is measured from where the button
    // went down. Here it is 5 pixels below the thumb's top.
    Point grip(28, thumb.top + 5);
    mouse(WM_LBUTTONDOWN, grip);
    EXPECT_EQ(bar->getPressedPart(), ScrollBar::Thumb);
    // The thumb travels 153 pixels over 90 positions.
    struct {
        int dy;
        int position;
    } moves[] = {{17, 10}, {76, 45}, {153, 90}, {1000, 90}, {-50, 0}, {8, 5}};
    for (auto const& m : moves) {
        mouse(WM_MOUSEMOVE, Point(grip.x, grip.y + m.dy));
        EXPECT_EQ(log->types.back(), ScrollEvent::ThumbDragged);
        EXPECT_EQ(log->values.back(), m.position) << m.dy;
    }
    EXPECT_EQ(bar->getPosition(), 0);
    // Unlike a held arrow, a held thumb runs no repeat timer.
    EXPECT_EQ(timers.size(), 0u);
    // The release reports a position worked out from its own point, 8 pixels below the grip.
    mouse(WM_LBUTTONUP, Point(grip.x, grip.y + 8));
    EXPECT_EQ(log->types.back(), ScrollEvent::ThumbReleased);
    EXPECT_EQ(log->values.back(), 5);
}

TEST_F(ScrollBarTest, ThumbThatFillsItsTrackCannotBeDragged)
{
    // Nothing to scroll: the drag would divide by a travel of 0.
    for (int page : {0, 10, 500}) {
        log->types.clear();
        ScrollBar* bar = hostBar(true, 0, 9, page);
        Rect thumb = bar->partRect(ScrollBar::Thumb);
        mouse(WM_LBUTTONDOWN, centre(thumb));
        mouse(WM_MOUSEMOVE, Point(28, thumb.bottom - 2));
        mouse(WM_MOUSEMOVE, Point(28, 5));
        mouse(WM_LBUTTONUP, Point(28, 5));
        // The two moves send nothing, but the release still reports once, so an owner waiting for
        // the end of a drag gets it.
        EXPECT_EQ(log->types, (vector<int> {ScrollEvent::ThumbReleased})) << page;
        EXPECT_EQ(log->values.back(), 0);
        top->remove(bar);
    }
    // A bar shorter than the smallest thumb.
    log->types.clear();
    ScrollBar* stub = createScrollBar(true);
    stub->setRange(0, 99, 10);
    stub->addListener(log);
    // 40 pixels less 15 at each end leave a track of 10, shorter than the smallest thumb of 12.
    host(stub, Rect(20, 20, 36, 60));
    Rect thumb = stub->partRect(ScrollBar::Thumb);
    // The thumb must be cut to the track: it may overlap the lower arrow by one pixel, as on a
    // long bar, and no more.
    EXPECT_LE(thumb.bottom, 60 - 16 + 1);
    // No expectation follows this drag; the test passes if the bar gets through it with no room to
    // travel.
    mouse(WM_LBUTTONDOWN, Point(28, 40));
    mouse(WM_MOUSEMOVE, Point(28, 10));
    mouse(WM_LBUTTONUP, Point(28, 10));
}

TEST_F(ScrollBarTest, AutoHideAndDisabledBars)
{
    ScrollBar* bar = hostBar(true, 0, 99, 10);
    // With autoHide a range that cannot scroll hides the bar, and the next range that can scroll
    // has to show it again.
    bar->setRange(0, 9, 0, true);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->getPosition(), 0);
    bar->setRange(0, 99, 10, true);
    EXPECT_TRUE(bar->isVisible());
    // Without autoHide a page of 0 keeps the bar.
    bar->setRange(0, 9, 0, false);
    EXPECT_TRUE(bar->isVisible());

    // Gives the bar something to scroll again, so that the silence below can only come from its
    // being disabled.
    bar->setRange(0, 99, 10);
    bar->setEnabled(false);
    Point down = centre(bar->partRect(ScrollBar::IncrementArrow));
    mouse(WM_LBUTTONDOWN, down);
    // Well past the first delay of 200 ms, so a repeat timer started by mistake would have
    // reported by now.
    timers.advance(500);
    mouse(WM_LBUTTONUP, down);
    EXPECT_TRUE(log->types.empty());
    EXPECT_EQ(timers.size(), 0u);
}

TEST_F(ScrollBarTest, ListenersMayLeaveWhileCalled)
{
    // Removes itself from inside its own call, which changes the bar's listener list while the bar
    // is going through it.
    struct Leaver : EventListener {
        ScrollBar* bar = nullptr;
        int calls = 0;
        void invoke(IEvent*) override
        {
            ++calls;
            bar->removeListener(this);
        }
    };
    ScrollBar* bar = hostBar(true, 0, 99, 10);
    // This Reference keeps the listener alive after the bar has dropped it, so its count can still
    // be read at the end.
    Reference<Leaver> leaver = new Leaver;
    leaver->bar = bar;
    bar->addListener(leaver);
    Point down = centre(bar->partRect(ScrollBar::IncrementArrow));
    // The clock stands still, so each click sends only its release event. The log hears both, the
    // leaver just the first.
    for (int i = 0; i < 2; ++i) {
        mouse(WM_LBUTTONDOWN, down);
        mouse(WM_LBUTTONUP, down);
    }
    EXPECT_EQ(leaver->calls, 1);
    EXPECT_EQ(log->types.size(), 2u);
}

// ---- Header ----

int textWidth(char const* text)
{
    // Measures with the real default font on a screen DC, so the expected widths follow the
    // machine's font and DPI instead of being fixed numbers.
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    return dc->getTextSize(string(text)).x;
}

TEST_F(WidgetTest, HeaderSizesItsHeadingAndContent)
{
    int hh = emToPixels(1.1f), half = emToPixels(0.5f);
    Reference<Header> header(createHeader(string("General")));
    // The title is measured with a space on either side, and 8 pixels are added to that.
    Point heading(textWidth(" General ") + 8, hh);
    EXPECT_EQ(header->getHeadingSize(), heading);
    EXPECT_EQ(header->computeSize(0, 0), Point(heading.x + 8, hh));
    FakeWindow* content = new FakeWindow(200, 40);
    header->add(content);
    // Height is the heading, the content's 40 and half an em below the content.
    EXPECT_EQ(header->computeSize(0, 0), Point(200, 40 + hh + half));
    // A limit reaches the content less the heading.
    header->computeSize(300, 100);
    // Only the heading is taken off the height passed on. The half em below the content is not,
    // although layout does leave it free.
    EXPECT_EQ(content->hints.back(), Point(300, 100 - hh));
    EXPECT_EQ(header->getBaseline(0), 40 + hh + half - emToPixels(0.1f) - 2);
    host(header, Rect(10, 10, 310, 110));
    header->layout();
    EXPECT_EQ(content->getBounds(), Rect(10, 10 + hh, 310, 110 - half));
    // A narrow content still shows the whole heading.
    content->prefW = 5;
    // With content the least width is the heading itself; the extra 8 pixels of an empty header
    // are not added.
    EXPECT_EQ(header->computeSize(0, 0).x, heading.x);

    Reference<Header> empty(createHeader(string()));
    EXPECT_EQ(empty->getHeadingSize(), Point(0, 0));
}

TEST_F(WidgetTest, HeaderTitleStripReportsClicks)
{
    int hh = emToPixels(1.1f);
    Header* header = createHeader(string("General"));
    header->add(new FakeWindow(200, 40));
    host(header, Rect(10, 10, 310, 110));
    Reference<Clicks> clicks = new Clicks;
    header->setClickListener(clicks);
    // y = 12 is two pixels into the title strip, which starts at the header's top edge of 10.
    press(WM_LBUTTONDOWN, 30, 12);
    EXPECT_TRUE(header->isPressed());
    press(WM_LBUTTONUP, 30, 12);
    EXPECT_EQ(clicks->count, 1);
    EXPECT_EQ(clicks->source, static_cast<IBase*>(header));
    // Released outside the strip: no click.
    press(WM_LBUTTONDOWN, 30, 12);
    press(WM_LBUTTONUP, 30, 10 + hh + 20);
    EXPECT_EQ(clicks->count, 1);
    // Removing another listener keeps this one.
    Reference<Clicks> other = new Clicks;
    header->removeClickListener(other);
    press(WM_LBUTTONDOWN, 30, 12);
    press(WM_LBUTTONUP, 30, 12);
    EXPECT_EQ(clicks->count, 2);
    // The listener was set with setClickListener, yet removeListener takes it off as well.
    header->removeListener(clicks);
    press(WM_LBUTTONDOWN, 30, 12);
    press(WM_LBUTTONUP, 30, 12);
    EXPECT_EQ(clicks->count, 2);

    // An empty title has no strip to click.
    Header* bare = createHeader(string());
    host(bare, Rect(10, 150, 310, 200));
    Reference<Clicks> none = new Clicks;
    bare->setListener(none);
    // Even the top row of the header must not count as a strip when the heading has no height.
    press(WM_LBUTTONDOWN, 30, 150);
    press(WM_LBUTTONUP, 30, 150);
    EXPECT_EQ(none->count, 0);
    EXPECT_FALSE(bare->isPressed());
}

TEST(Header, SecondClickListenerStopsTheProcess)
{
    // The assertion ends the process that hits it, so the calls run in a helper program and its
    // exit code and output are examined here.
    HelperRun run = runHelper("header");
    EXPECT_NE(run.exitCode, 0) << run.output;
    // Setting a new listener after the old one was removed is allowed, so the helper must get past
    // that step first.
    EXPECT_NE(run.output.find("replaced after removal"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ASSERT in qaw/widget"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("5390"), std::string::npos) << run.output;
    // The helper must be gone before it can print this; finding the text would mean the assertion
    // let it carry on.
    EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
}

// ---- Meter ----

TEST_F(WidgetTest, MeterLightsSegmentsFromTheBottom)
{
    // One segment per full 10 percent, rounded down, so 55 lights 5 and 99 lights 9. Values from 1
    // to 9 are the exception: they light one segment, so that a small level differs from none.
    // Values outside 0 to 100 are held to the ends.
    struct {
        int value;
        int lit;  // of 10 segments
    } cases[] = {{0, 0}, {1, 1}, {9, 1}, {10, 1}, {55, 5}, {99, 9}, {100, 10}, {250, 10}, {-20, 0}};
    for (auto const& c : cases) {
        Reference<Meter> m(createMeter());
        m->setValue(c.value);
        // The argument is a height in rows; 30 rows hold 10 segments of 3.
        EXPECT_EQ(m->litSegments(30), c.lit) << c.value;
        EXPECT_LE(m->getValue(), 100);
        EXPECT_GE(m->getValue(), 0);
    }
    Reference<Meter> m(createMeter());
    // The size comes from the em alone; the 500 by 500 offered is ignored.
    EXPECT_EQ(m->computeSize(500, 500), Point(emToPixels(1.0f) - 1, emToPixels(1.0f) + 1));
    EXPECT_EQ(m->litSegments(0), 0);
    m->setTooltipText(string("Level"));
    Reference<IWindow> tip(m->getTooltipWindow(Point()));
    EXPECT_TRUE(tip);

    // One percent lights the lowest segment only.
    Meter* shown = createMeter();
    host(shown, Rect(20, 20, 32, 52));  // 30 rows inside the frame: 10 segments
    shown->setValue(1);
    Color lit(66, 223, 66), unlit(49, 109, 25);
    // The rows inside the frame run from 21 to 50, and the lowest segment of three takes 48 to 50.
    // Rows 50 and 49 must be lit, while row 46, in the segment above, and row 22, near the top,
    // must not.
    vector<Color> px = pixels({Point(25, 50), Point(25, 49), Point(25, 47), Point(25, 46), Point(25, 22)});
    EXPECT_EQ(px[0], lit);
    EXPECT_EQ(px[1], lit);
    EXPECT_EQ(px[3], unlit);
    EXPECT_EQ(px[4], unlit);
    shown->setValue(0);
    EXPECT_EQ(pixels({Point(25, 50)})[0], unlit);
}

// The link's level changes at every tick while it is busy: the bar paints
// again only when another number of its segments lights.
TEST_F(WidgetTest, MeterPaintsAgainOnlyWhenItsLitSegmentsChange)
{
    Meter* meter = createMeter();
    host(meter, Rect(20, 20, 32, 52));  // 30 rows inside the frame: 10 segments
    // Each step starts from the value of the one before, so the order matters. 55, 56 and 59 all
    // light 5 segments, 60 and 61 light 6, 0 lights none, and 1 and 9 light one.
    struct {
        int value;
        bool repaints;
    } const steps[] = {
        {55, true}, {56, false}, {59, false}, {60, true}, {61, false}, {0, true}, {1, true}, {9, false}};
    for (auto const& s : steps) {
        // Paints whatever is pending, so that an update region found after setValue was caused by
        // it.
        UpdateWindow(top->getHandle());
        meter->setValue(s.value);
        RECT r;
        EXPECT_EQ(GetUpdateRect(top->getHandle(), &r, FALSE) != 0, s.repaints) << s.value;
        // The value is stored even when nothing is painted again.
        EXPECT_EQ(meter->getValue(), s.value);
    }
}

// ---- Compact buttons ----

struct CompactTest : WidgetTest {
    Reference<IIcon> arrows = createArtIcon(Art::UpDown);
    CompactButtons* buttons = nullptr;
    Reference<Clicks> upper = new Clicks;
    Reference<Clicks> lower = new Clicks;
    Point upperPoint, lowerPoint;
    void SetUp() override
    {
        // The base class goes first, since hosting the buttons needs its test window.
        WidgetTest::SetUp();
        buttons = createCompactButtons(arrows, nullptr, 2);
        buttons->addListener(0, upper);
        buttons->addListener(1, lower);
        Point s = buttons->computeSize(0, 0);
        // The widget gets exactly its preferred size, so the two points set below lie two pixels
        // inside its top and its bottom edge.
        host(buttons, Rect(Point(40, 40), s));
        upperPoint = Point(42, 42);
        lowerPoint = Point(42, 40 + s.y - 2);
    }
    void click(Point const& p)
    {
        // The move comes first, as it would with a real mouse, so the zone under the pointer is
        // known before the press.
        press(WM_MOUSEMOVE, p.x, p.y);
        press(WM_LBUTTONDOWN, p.x, p.y);
        press(WM_LBUTTONUP, p.x, p.y);
    }
};

TEST_F(CompactTest, TwoZonesSplitTheIconAndEachFiresItsListeners)
{
    int s = dpiScale(16);
    EXPECT_EQ(buttons->computeSize(0, 0), Point(s + emToPixels(0.1f), s + 2));
    EXPECT_EQ(buttons->buttonAt(upperPoint), 0);
    EXPECT_EQ(buttons->buttonAt(lowerPoint), 1);
    EXPECT_EQ(buttons->buttonAt(Point(39, 42)), -1);
    // At 96 DPI the widget is 18 high and zone is 9. The upper zone covers rows 40 to 49 and the
    // lower one starts at 48, so the two rectangles share two rows.
    int zone = (s + 2) / 2;
    EXPECT_EQ(buttons->zoneRect(0), Rect(40, 40, 40 + s + emToPixels(0.1f), 40 + zone + 1));
    EXPECT_EQ(buttons->zoneRect(1).top, 40 + zone - 1);
    click(upperPoint);
    EXPECT_EQ(upper->count, 1);
    EXPECT_EQ(lower->count, 0);
    click(lowerPoint);
    EXPECT_EQ(lower->count, 1);
    EXPECT_EQ(buttons->getPressed(), -1);
    // Pressed on one zone, released on the other: nothing.
    press(WM_LBUTTONDOWN, upperPoint.x, upperPoint.y);
    press(WM_LBUTTONUP, lowerPoint.x, lowerPoint.y);
    // Still the two clicks from before: a press and a release on different zones count for
    // neither.
    EXPECT_EQ(upper->count + lower->count, 2);
}

TEST_F(CompactTest, DisabledZoneNeitherHighlightsNorFires)
{
    if (dpiScale(16) != 16)
        GTEST_SKIP() << "pixels placed at 96 DPI";
    // Rows 5 and 10 of the icon (one pixel down in the widget) cross the
    // wide ends of the two arrows.
    Point upperArrow(47, 46), lowerArrow(47, 51);
    EXPECT_EQ(pixels({upperArrow, lowerArrow}), (vector<Color> {Color(0), Color(0)}));
    buttons->setButtonEnabled(1, false);
    vector<Color> px = pixels({upperArrow, lowerArrow});
    EXPECT_EQ(px[0], Color(0));
    // The lower arrow is neither black nor the colour of the background, so a disabled arrow is
    // drawn in another colour and not left out.
    EXPECT_NE(px[1], Color(0));
    EXPECT_NE(px[1], Color(SysColor(COLOR_BTNFACE)));
    press(WM_MOUSEMOVE, lowerPoint.x, lowerPoint.y);
    EXPECT_EQ(buttons->getHot(), -1);
    click(lowerPoint);
    EXPECT_EQ(lower->count, 0);
    press(WM_MOUSEMOVE, upperPoint.x, upperPoint.y);
    EXPECT_EQ(buttons->getHot(), 0);
    // The whole widget disabled.
    buttons->setButtonEnabled(1, true);
    buttons->setEnabled(false);
    click(upperPoint);
    click(lowerPoint);
    EXPECT_EQ(upper->count + lower->count, 0);
}

TEST_F(CompactTest, IndexesOutsideTheButtonsAreIgnored)
{
    Reference<Clicks> stray = new Clicks;
    // -1 is what buttonAt returns for a miss, and 2 is the first index past the two buttons.
    for (int i : {-1, 2, 1000, INT_MIN}) {
        buttons->setButtonEnabled(i, false);
        buttons->setButtonTooltip(i, string("x"));
        buttons->addListener(i, stray);
        buttons->removeListener(i, stray);
        EXPECT_EQ(buttons->zoneRect(i), Rect());
    }
    buttons->setButtonText(0, string("Up"));
    // Setting a text is enough to give the upper button a tooltip. The lower one has none, which
    // also shows that the tooltips set above for bad indexes did not land on it.
    Reference<IWindow> tip(buttons->getTooltipWindow(upperPoint));
    EXPECT_TRUE(tip);
    EXPECT_FALSE(buttons->getTooltipWindow(lowerPoint));
    click(upperPoint);
    click(lowerPoint);
    EXPECT_EQ(upper->count + lower->count, 2);
    EXPECT_EQ(stray->count, 0);
    // A count too large for the icon's pixels is held to what can be hit.
    Reference<CompactButtons> many(createCompactButtons(arrows, nullptr, 1u << 30));
    // The count is cut to 16 here: zone 15 is the last with any height and zone 16 does not exist.
    EXPECT_GE(many->zoneRect(15).height(), 1);
    EXPECT_EQ(many->zoneRect(16), Rect());
}

TEST_F(WidgetTest, BarsMeasureAgainAfterADpiChange)
{
    Reference<Header> header(createHeader(string("General")));
    Reference<IIcon> arrows(createArtIcon(Art::UpDown));
    Reference<CompactButtons> buttons(createCompactButtons(arrows, nullptr, 2));
    Reference<ScrollBar> bar(createScrollBar(true));
    // Plain pointers for the loops; the References above own the widgets.
    IWindow* widgets[] = {header, buttons, bar};
    vector<Point> before;
    for (IWindow* w : widgets)
        before.push_back(w->computeSize(0, 0));
    int dpi = getDpi();
    // One and a half times the current value, for example 144 instead of 96.
    setDpi(dpi * 3 / 2, dpi);
    for (size_t i = 0; i < 3; ++i) {
        // None of these widgets is hosted, so each is told of the change by hand.
        widgets[i]->doDpiChange();
        Point after = widgets[i]->computeSize(0, 0);
        EXPECT_GT(after.x, before[i].x) << i;
        EXPECT_GT(after.y, before[i].y) << i;
    }
    EXPECT_EQ(bar->getThickness(), dpiScale(16));
    // The DPI is shared by the whole process, so it must be put back for later tests. The sizes
    // must then return exactly, with no rounding left over from the way up.
    setDpi(dpi, dpi);
    for (size_t i = 0; i < 3; ++i) {
        widgets[i]->doDpiChange();
        EXPECT_EQ(widgets[i]->computeSize(0, 0), before[i]) << i;
    }
}

}  // namespace
