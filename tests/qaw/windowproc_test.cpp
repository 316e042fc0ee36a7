// More of the window base and the loop under a real window procedure:
// placement, mouse capture and wheel routing, colour messages, scrolling,
// Ctrl+Tab and the end of the loop.
#include <gtest/gtest.h>

#include "qaw/window/loop.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "tests/qaw/window_fakes.h"
#include "tests/qaw/window_picture.h"
#include "tests/support/process.h"

namespace {

// A lightweight child that records the moves and wheel turns it is offered.
struct MouseChild : FakeWindow {
    int moves = 0, wheels = 0, delta = 0;
    Point at;
    bool takes = true;
    bool onMouseMove(int, Point const& p) override
    {
        ++moves;
        at = p;
        return takes;
    }
    bool onMouseWheel(int, Point const& p, int d) override
    {
        ++wheels;
        at = p;
        delta = d;
        return takes;
    }
};

struct WindowMore : ::testing::Test {
    Reference<TopWindow> top = new TopWindow;
    void SetUp() override { top->setBounds(nullptr, Rect(10, 10, 410, 310), 0); }
    void TearDown() override
    {
        if (top->isRealized())
            top->destroy();
        pumpPending();
    }
    MouseChild* child(Rect const& r)
    {
        MouseChild* c = new MouseChild;
        c->setBounds(nullptr, r, 0);
        top->add(c);
        return c;
    }
    void move(int x, int y) { top->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    // The wheel message carries screen coordinates.
    LRESULT wheel(int x, int y, short delta)
    {
        Point s = top->toScreen(Point(x, y));
        return top->sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(s.x, s.y));
    }
};

TEST_F(WindowMore, CaptureTakesEveryMouseMessageUntilItsOwnerReleasesIt)
{
    MouseChild* a = child(Rect(10, 10, 100, 100));
    MouseChild* b = child(Rect(200, 10, 300, 100));
    top->create(nullptr);

    a->captureCursor();
    EXPECT_TRUE(a->hasCapturedCursor());
    EXPECT_FALSE(b->hasCapturedCursor());
    EXPECT_EQ(GetCapture(), top->getHandle());
    move(250, 50);  // over b, but a holds the mouse
    EXPECT_EQ(a->moves, 1);
    EXPECT_EQ(a->at, Point(250, 50));
    EXPECT_EQ(b->moves, 0);
    wheel(250, 50, 120);
    EXPECT_EQ(a->wheels, 1);
    EXPECT_EQ(b->wheels, 0);

    b->releaseCursor();  // not the capture window: nothing changes
    EXPECT_TRUE(a->hasCapturedCursor());
    a->takes = false;  // the capture window's answer is final: no bubbling
    move(250, 50);
    EXPECT_EQ(a->moves, 2);
    EXPECT_EQ(b->moves, 0);

    a->releaseCursor();
    EXPECT_FALSE(a->hasCapturedCursor());
    EXPECT_EQ(GetCapture(), nullptr);
    move(250, 50);
    EXPECT_EQ(a->moves, 2);
    EXPECT_EQ(b->moves, 1);
}

TEST_F(WindowMore, WheelReachesTheChildUnderTheScreenPointWithASignedDelta)
{
    MouseChild* outer = child(Rect(100, 100, 300, 250));
    MouseChild* inner = new MouseChild;
    inner->setBounds(nullptr, Rect(150, 150, 200, 200), 0);
    outer->add(inner);
    MouseChild* other = child(Rect(10, 10, 50, 50));
    top->create(nullptr);

    EXPECT_EQ(wheel(160, 170, -240), 0);
    EXPECT_EQ(inner->wheels, 1);
    EXPECT_EQ(inner->delta, -240);
    EXPECT_EQ(inner->at, Point(160, 170));  // client coordinates of the host
    EXPECT_EQ(outer->wheels, 0);

    inner->takes = false;  // not taken: on to the lightweight parent
    wheel(160, 170, 120);
    EXPECT_EQ(inner->wheels, 2);
    EXPECT_EQ(outer->wheels, 1);
    EXPECT_EQ(outer->delta, 120);

    inner->takes = true;
    inner->setEnabled(false);  // a disabled child is skipped
    wheel(160, 170, 120);
    EXPECT_EQ(inner->wheels, 2);
    EXPECT_EQ(outer->wheels, 2);
    EXPECT_EQ(other->wheels, 0);
}

TEST_F(WindowMore, PlacementShowsAndHidesTheWindowAndItsChildren)
{
    FakeWindow* c = new FakeWindow;
    top->add(c);
    top->setVisible(false);
    top->create(nullptr);
    ASSERT_FALSE(top->isShown());
    ASSERT_FALSE(c->isShown());
    WINDOWPLACEMENT wp = {};
    EXPECT_FALSE(c->getWindowPlacement(&wp));  // lightweight: no placement of its own
    EXPECT_FALSE(c->setWindowPlacement(&wp));
    Reference<TopWindow> unrealized = new TopWindow;
    EXPECT_FALSE(unrealized->getWindowPlacement(&wp));
    EXPECT_FALSE(unrealized->setWindowPlacement(&wp));

    ASSERT_TRUE(top->getWindowPlacement(&wp));
    EXPECT_EQ(wp.length, 44u);
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT {30, 40, 330, 240};
    int layouts = c->layouts;
    ASSERT_TRUE(top->setWindowPlacement(&wp));
    pumpPending();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(top->isShown());
    EXPECT_TRUE(c->isShown());
    EXPECT_EQ(c->layouts, layouts + 1);
    EXPECT_TRUE(IsWindowVisible(top->getHandle()));
    EXPECT_EQ(top->getBounds(), Rect(30, 40, 330, 240));

    wp.showCmd = SW_HIDE;
    ASSERT_TRUE(top->setWindowPlacement(&wp));
    pumpPending();
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(top->isShown());
    EXPECT_FALSE(c->isShown());
    EXPECT_FALSE(IsWindowVisible(top->getHandle()));
}

// A native child with its own colours that counts system colour changes.
struct Coloured : ChildCanvas {
    Color getBackground() override { return Color(1, 2, 3); }
    Color getForeground() override { return Color(200, 100, 50); }
    void sysColorsChanged() override { ++changes; }
    int changes = 0;
};

TEST_F(WindowMore, ControlColourMessagePaintsTheControlsColoursAndKeepsTheBrush)
{
    Coloured* control = new Coloured;
    top->add(control);
    top->create(nullptr);
    HDC hdc = GetDC(control->getHandle());
    ASSERT_NE(hdc, nullptr);
    WPARAM w = reinterpret_cast<WPARAM>(hdc);
    LPARAM l = reinterpret_cast<LPARAM>(control->getHandle());
    LRESULT brush = DefWindowProcA(top->getHandle(), WM_CTLCOLORSTATIC, w, l);
    for (UINT msg : {WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORBTN}) {
        SetBkColor(hdc, RGB(9, 9, 9));
        SetTextColor(hdc, RGB(9, 9, 9));
        LRESULT r = top->sendMessage(msg, w, l);
        if (msg == WM_CTLCOLORSTATIC)
            EXPECT_EQ(r, brush);
        EXPECT_EQ(GetBkColor(hdc), RGB(1, 2, 3)) << msg;
        EXPECT_EQ(GetTextColor(hdc), RGB(200, 100, 50)) << msg;
    }
    // A control that is not ours keeps whatever the default procedure chose.
    HWND foreign =
        CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, top->getHandle(), nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    SetBkColor(hdc, RGB(9, 9, 9));
    EXPECT_EQ(top->sendMessage(WM_CTLCOLORSTATIC, w, reinterpret_cast<LPARAM>(foreign)), brush);
    EXPECT_NE(GetBkColor(hdc), RGB(1, 2, 3));
    DestroyWindow(foreign);
    ReleaseDC(control->getHandle(), hdc);
}

TEST_F(WindowMore, SystemColourChangeReachesShownNativeChildren)
{
    struct Top : TopWindow {
        void sysColorsChanged() override { ++changes; }
        int changes = 0;
    };
    Reference<Top> t = new Top;
    Coloured* shown = new Coloured;
    Coloured* hidden = new Coloured;
    t->add(shown);
    t->add(hidden);
    t->create(nullptr);
    hidden->setVisible(false);
    t->sendMessage(WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(t->changes, 1);
    EXPECT_EQ(shown->changes, 1);
    EXPECT_EQ(hidden->changes, 0);
    t->destroy();
}

// Records what each WM_PAINT had to paint and how often the background was
// erased.
struct Painted : TopWindow {
    Painted() : TopWindow(WS_POPUP) {}
    vector<Rect> painted;
    int erases = 0;
    bool onMsg(UINT msg, WPARAM, LPARAM, LRESULT* result) override
    {
        if (msg == WM_ERASEBKGND)
            ++erases;
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(getHandle(), &ps);
        painted.push_back(Rect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
        EndPaint(getHandle(), &ps);
        *result = 0;
        return true;
    }
    void settle()
    {
        pumpFor(50);
        ValidateRect(getHandle(), nullptr);
        painted.clear();
        erases = 0;
    }
};

bool covers(Rect const& outer, Rect const& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
        outer.bottom >= inner.bottom;
}

// Wine's ScrollWindowEx invalidates more than the uncovered strip, so only
// the strip's share is checked: painted before vScroll returns, erased only
// when asked.
TEST(WindowScroll, VerticalScrollRepaintsTheUncoveredStripAtOnce)
{
    Reference<Painted> w = new Painted;
    w->setBounds(nullptr, Rect(10, 10, 410, 310), 0);
    w->create(nullptr);
    Rect area(0, 0, 100, 100);
    const struct {
        int dy, flags;
        Rect strip;
        int erases;
    } cases[] = {
        {-10, SW_INVALIDATE, Rect(0, 90, 100, 100), 0},
        {10, SW_INVALIDATE | SW_ERASE, Rect(0, 0, 100, 10), 1},
        {-25, SW_ERASE, Rect(0, 75, 100, 100), 1},
    };
    for (auto const& t : cases) {
        w->settle();
        w->vScroll(t.dy, area, t.flags);
        ASSERT_EQ(w->painted.size(), 1u) << t.dy;
        EXPECT_TRUE(covers(w->painted[0], t.strip)) << t.dy;
        EXPECT_EQ(w->erases, t.erases) << t.dy;
    }
    w->settle();
    w->vScroll(-10, area, 0);  // nothing asked: nothing painted now
    EXPECT_TRUE(w->painted.empty());

    // The horizontal scroll leaves the invalidation to the system and paints
    // nothing itself.
    w->settle();
    w->hScroll(-10, area, SW_INVALIDATE);
    EXPECT_TRUE(w->painted.empty());
    RECT rc;
    ASSERT_TRUE(GetUpdateRect(w->getHandle(), &rc, FALSE));
    EXPECT_TRUE(covers(Rect(rc.left, rc.top, rc.right, rc.bottom), Rect(90, 0, 100, 100)));
    w->destroy();
    pumpPending();
}

const Color kRed(255, 0, 0), kBlue(0, 0, 255);

// Paints a red square at (8, 8)..(24, 24) of its bounds, over a blue client
// area when it is a canvas (whose class has no background).
struct Square : IWindow {
    enum Kind { Canvas, Pane, Light };
    explicit Square(Kind kind) : kind(kind) {}
    void realize(IWindow* parent) override
    {
        if (kind == Canvas)
            createCanvas(parent, WS_CHILD, 0, false, nullptr);
        else if (kind == Pane)
            createPane(parent);
        else
            createLightweight(parent);
    }
    void paint(IDC* dc) override
    {
        Rect b = kind == Light ? getBounds() : getClientAreaBounds();
        Reference<IBrush> blue(createSolidBrush(kBlue)), red(createSolidBrush(kRed));
        if (kind == Canvas)
            dc->fillRect(b, blue);
        dc->fillRect(Rect(b.left + 8, b.top + 8, b.left + 24, b.top + 24), red);
    }
    Kind kind;
};

// A pane that only holds a lightweight square.
struct Holder : IWindow {
    Holder() { add(new Square(Square::Light)); }
    void realize(IWindow* parent) override { createPane(parent); }
    void layout() override { getChild(nullptr)->setBounds(nullptr, getClientAreaBounds(), 0); }
};

// Every native window of our own classes, with lightweight children or
// without, paints through its paint message: its class background, then
// its own drawing, then its children's; printing draws the same picture.
TEST_F(WindowMore, EveryWindowOfOurClassesPaintsThroughItsOwnPaintMessage)
{
    top->create(nullptr);
    top->setVisible(true);
    Color face = SysColor(COLOR_BTNFACE);
    const struct {
        char const* name;
        IWindow* (*make)();
        Color corner;
    } cases[] = {
        {"canvas", [] { return static_cast<IWindow*>(new Square(Square::Canvas)); }, kBlue},
        {"pane", [] { return static_cast<IWindow*>(new Square(Square::Pane)); }, face},
        {"pane with a lightweight child", [] { return static_cast<IWindow*>(new Holder); }, face},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Reference<IWindow> w(c.make());
        top->add(w);
        w->setBounds(nullptr, Rect(10, 10, 50, 50), 0);
        w->setVisible(true);
        WindowPicture shown(w, WindowPicture::Screen);
        EXPECT_EQ(shown.at(16, 16), kRed);
        EXPECT_EQ(shown.at(2, 2), c.corner);
        EXPECT_EQ(shown.differences(WindowPicture(w, WindowPicture::Print)), 0u);
        // The paint fills the background in its buffer: nothing erases first.
        HDC dc = GetDC(w->getHandle());
        EXPECT_EQ(w->sendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
        ReleaseDC(w->getHandle(), dc);
        w->destroy();
    }
}

// A system control paints itself, on the screen and into a print.
TEST_F(WindowMore, SystemControlKeepsItsOwnPainting)
{
    struct Edit : IWindow {
        void realize(IWindow* parent) override { createWindow(parent, "EDIT", WS_CHILD, 0, nullptr); }
    };
    top->create(nullptr);
    top->setVisible(true);
    Reference<IWindow> edit(new Edit);
    top->add(edit);
    edit->setBounds(nullptr, Rect(10, 10, 110, 40), 0);
    edit->setVisible(true);
    edit->setText("MMMMMMMM");
    EXPECT_FALSE(WindowPicture(edit, WindowPicture::Screen).uniform());
    EXPECT_FALSE(WindowPicture(edit, WindowPicture::Print).uniform());
    edit->destroy();
}

bool ctrlTab(HWND hwnd, bool shift)
{
    setKeys(shift, true);
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    bool consumed = dialogKeyFilter(&msg);
    setKeys(false, false);
    return consumed;
}

// The keyboard part of a tabbed pane: remembers the directions asked.
struct Tabs : FakeWindow, IKeyboardNavigation {
    vector<bool> switches;
    void* cast(unsigned id) override
    {
        if (id == iid::KeyboardNavigation)
            return static_cast<IKeyboardNavigation*>(this);
        return FakeWindow::cast(id);
    }
    void switchTab(bool forward) override { switches.push_back(forward); }
};

// A native child that wants Tab for itself.
struct WantsTab : ChildCanvas {
    bool onMsg(UINT msg, WPARAM, LPARAM, LRESULT* result) override
    {
        if (msg != WM_GETDLGCODE)
            return false;
        *result = DLGC_WANTTAB;
        return true;
    }
};

TEST_F(WindowMore, CtrlTabSwitchesTheFirstShownTabbedPaneAndKeepsTheFocus)
{
    FakeWindow* plain = new FakeWindow;
    plain->setTabStop(true);
    top->add(plain);
    Tabs* hiddenTabs = new Tabs;
    top->add(hiddenTabs);
    Tabs* tabs = new Tabs;
    top->add(tabs);
    WantsTab* editor = new WantsTab;
    top->add(editor);
    top->create(nullptr);
    hiddenTabs->setVisible(false);
    ASSERT_TRUE(plain->requestFocus());

    EXPECT_TRUE(ctrlTab(top->getHandle(), false));
    EXPECT_TRUE(ctrlTab(top->getHandle(), true));
    ASSERT_EQ(tabs->switches.size(), 2u);
    EXPECT_TRUE(tabs->switches[0]);
    EXPECT_FALSE(tabs->switches[1]);
    EXPECT_TRUE(hiddenTabs->switches.empty());
    EXPECT_EQ(IWindow::getFocusWindow(), plain);

    // A window that wants Tab keeps Ctrl+Tab too.
    EXPECT_FALSE(ctrlTab(editor->getHandle(), false));
    EXPECT_EQ(tabs->switches.size(), 2u);

    tabs->setVisible(false);  // no shown tabbed pane: not consumed
    EXPECT_FALSE(ctrlTab(top->getHandle(), false));
    EXPECT_EQ(tabs->switches.size(), 2u);
}

TEST(MessageLoopEnd, QuitLogsExitingAndEndsWithTheQuitCode)
{
    HelperRun run = runHelper("quit");
    EXPECT_EQ(run.exitCode, 23) << run.output;
    size_t before = run.output.find("posted message");
    size_t exiting = run.output.find("exiting");
    EXPECT_NE(before, std::string::npos) << run.output;
    EXPECT_NE(exiting, std::string::npos) << run.output;
    EXPECT_LT(before, exiting) << run.output;
    EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
}

}  // namespace
