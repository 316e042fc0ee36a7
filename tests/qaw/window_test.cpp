// The window base under a real window procedure (Wine + Xvfb).
#include <gtest/gtest.h>

#include "core/listener.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/bounds.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "tests/qaw/window_fakes.h"

namespace {

// Counts window events and answers them with a chosen result.
struct Recorder : EventListener {
    int calls = 0;
    LRESULT answer = 0;
    // Stays -1 until an event arrives, so a test can tell an id of 0 from no call at all.
    int controlId = -1;
    void invoke(IEvent* e) override
    {
        ++calls;
        // The cast is unchecked, so add this listener only where the event delivered is a
        // WindowEvent; the answer set below becomes what the sender of the message gets back.
        WindowEvent* w = static_cast<WindowEvent*>(e);
        controlId = w->getControlId();
        w->setResult(answer);
    }
};

// Keeps the last message seen. The unchecked cast to MsgEvent makes it fit for character listeners
// and null windows, not for places that deliver a WindowEvent.
struct MsgRecorder : EventListener {
    int calls = 0;
    WPARAM msg = 0;
    LPARAM param = 0;
    void invoke(IEvent* e) override
    {
        ++calls;
        MsgEvent* m = static_cast<MsgEvent*>(e);
        msg = m->getMsg();
        param = m->getParam();
    }
};

// The top window has bounds but no native handle yet: a test that needs one adds its children and
// then calls create(). TearDown destroys the window even where create() never ran, then drains the
// queue so that no message is left over for the next test.
struct WindowTest : ::testing::Test {
    Reference<TopWindow> top = new TopWindow;
    void SetUp() override { top->setBounds(nullptr, Rect(10, 10, 410, 310), 0); }
    void TearDown() override
    {
        top->destroy();
        pumpPending();
    }
    // Sent, not posted: the handlers have run when this returns, so the counters can be checked at
    // once. The coordinates are those of the client area.
    void click(int x, int y) { top->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
};

TEST_F(WindowTest, ClickReachesInnermostShownChildAndBubblesPastDisabled)
{
    FakeWindow* outer = new FakeWindow;
    FakeWindow* inner = new FakeWindow;
    FakeWindow* innermost = new FakeWindow;
    top->add(outer);
    outer->add(inner);
    inner->add(innermost);
    top->create(nullptr);
    // Lightweight bounds are in the client coordinates of the native host, not relative to the
    // parent. That is why (40, 40) lies in all three rectangles; were the offsets added up,
    // innermost would start at 60.
    outer->setBounds(nullptr, Rect(10, 10, 200, 200), 0);
    inner->setBounds(nullptr, Rect(20, 20, 100, 100), 0);
    innermost->setBounds(nullptr, Rect(30, 30, 60, 60), 0);
    ASSERT_TRUE(innermost->isLightweight());
    EXPECT_EQ(innermost->getHandle(), top->getHandle());
    EXPECT_EQ(top->findChild(Point(40, 40)), innermost);

    innermost->takesClicks = inner->takesClicks = true;
    click(40, 40);
    EXPECT_EQ(innermost->presses, 1);
    EXPECT_EQ(inner->presses, 0);

    innermost->setEnabled(false);  // disabled: the click bubbles to its parent
    click(40, 40);
    EXPECT_EQ(innermost->presses, 1);
    EXPECT_EQ(inner->presses, 1);

    inner->takesClicks = false;  // not taken: on to the next lightweight ancestor
    click(40, 40);
    EXPECT_EQ(inner->presses, 2);
    EXPECT_EQ(outer->presses, 1);

    innermost->setEnabled(true);
    innermost->setVisible(false);  // hidden children are not hit at all
    click(40, 40);
    EXPECT_EQ(innermost->presses, 1);
    EXPECT_EQ(inner->presses, 3);

    click(150, 150);  // outside inner: outer is the target
    EXPECT_EQ(inner->presses, 3);
    // One press bubbled up from inner in the third click, one more in the fourth, since inner
    // still declines, and the fifth hit outer directly.
    EXPECT_EQ(outer->presses, 3);
}

// The z-order is a slot number. Three adds fill slots 0, 1 and 2; removing the first empties slot
// 0 without moving the others, so w[1] stays at 1 although two children are left.
// getChild(nullptr) skips the hole.
TEST_F(WindowTest, RemovingFirstChildLeavesAHoleUntilCompacted)
{
    FakeWindow* w[3];
    for (auto& c : w)
        top->add(c = new FakeWindow);
    top->remove(w[0]);
    EXPECT_EQ(top->getChildrenCount(), 2u);
    EXPECT_EQ(top->getChild(nullptr), w[1]);
    EXPECT_EQ(w[1]->getZOrder(), 1u);
    // Compaction moves w[1] from slot 1 to slot 0, so a z-order remembered across a remove() may
    // be stale.
    top->remove(w[2]);  // its predecessor is occupied: the list is compacted
    EXPECT_EQ(w[1]->getZOrder(), 0u);
    EXPECT_EQ(top->getChild(w[1]), nullptr);
}

// isVisible() is the window's own flag, while isShown() also needs its ancestors shown. A child
// switched on under a hidden pane is therefore visible but not shown, and gets its layout once the
// pane appears.
TEST_F(WindowTest, ChildOfHiddenParentShowsWithIt)
{
    FakeWindow* pane = new FakeWindow;
    FakeWindow* child = new FakeWindow;
    top->add(pane);
    pane->add(child);
    top->create(nullptr);
    EXPECT_TRUE(child->isShown());
    pane->setVisible(false);
    child->setVisible(false);
    child->setVisible(true);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isShown());
    int layouts = child->layouts;
    pane->setVisible(true);
    EXPECT_TRUE(child->isShown());
    EXPECT_EQ(child->layouts, layouts + 1);
}

TEST_F(WindowTest, DestroyFiresListenersAndFreesTheSubtree)
{
    bool topGone = false, childGone = false;
    struct Top2 : TopWindow {
        bool* gone;
        ~Top2() override { *gone = true; }
    };
    Reference<Recorder> rec = new Recorder;
    {
        // No Reference is held here, so destroy() ends the object itself. The handle is saved
        // beforehand because t must not be touched afterwards.
        Top2* t = new Top2;
        t->gone = &topGone;
        FakeWindow* child = new FakeWindow;
        child->deleted = &childGone;
        t->add(child);
        t->create(nullptr);
        t->addDestroyListener(rec);
        child->addDestroyListener(rec);
        HWND handle = t->getHandle();
        EXPECT_EQ(IWindow::findWindow(handle), t);
        t->destroy();
        EXPECT_EQ(IWindow::findWindow(handle), nullptr);
    }
    // One call for the top window and one for its child, as both share the recorder.
    EXPECT_EQ(rec->calls, 2);
    EXPECT_TRUE(topGone);
    EXPECT_TRUE(childGone);
}

TEST_F(WindowTest, ControlReportsGoThroughTheNotifier)
{
    ChildCanvas* control = new ChildCanvas;
    top->add(control);
    top->create(nullptr);
    Reference<Recorder> any = new Recorder, code9 = new Recorder, code3 = new Recorder;
    WindowNotifier* n = getWindowNotifier();
    n->add(control, any, WM_COMMAND, 0);
    n->add(control, code9, WM_COMMAND, 9);
    n->add(control, code3, WM_COMMAND, 3);
    code9->answer = 42;
    // The low word is the control id, 5, and the high word the notification code, 9. A listener
    // added with code 0 hears any code, so two of the three are called; the result is 42 although
    // the other one answered 0.
    LRESULT r =
        top->sendMessage(WM_COMMAND, MAKEWPARAM(5, 9), reinterpret_cast<LPARAM>(control->getHandle()));
    EXPECT_EQ(any->calls, 1);
    EXPECT_EQ(code9->calls, 1);
    EXPECT_EQ(code3->calls, 0);
    EXPECT_EQ(any->controlId, 5);
    EXPECT_EQ(r, 42);

    Reference<Recorder> notify = new Recorder;
    n->add(control, notify, WM_NOTIFY, 0);
    // The header names the sending control, then its id and the code 77, which the listener added
    // with code 0 accepts.
    NMHDR header = {control->getHandle(), 1, 77};
    notify->answer = 7;
    EXPECT_EQ(top->sendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header)), 7);
    // 4 sends the message on to the previous procedure (DefWindowProc: 0).
    notify->answer = 4;
    EXPECT_EQ(top->sendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header)), 0);
    // The listener was called both times: an answer of 4 changes what happens after it, not
    // whether it is asked.
    EXPECT_EQ(notify->calls, 2);
}

TEST_F(WindowTest, KeysReachTheLightweightFocusWindow)
{
    struct Keyed : FakeWindow {
        int keys = 0;
        bool onKeyDown(int, int) override
        {
            ++keys;
            return true;
        }
    };
    Keyed* k = new Keyed;
    top->add(k);
    top->create(nullptr);
    // Focus is requested after create(). The child has no handle of its own, so keys are sent to
    // the top window, which passes them to the lightweight focus window.
    ASSERT_TRUE(k->requestFocus());
    EXPECT_TRUE(k->hasFocus());
    top->sendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(k->keys, 1);
    // Enabling takes the focus away from the focus window.
    k->setEnabled(true);
    EXPECT_FALSE(k->hasFocus());
    top->sendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(k->keys, 1);
}

TEST_F(WindowTest, CharacterIsReportedAsMsgEvent)
{
    FakeWindow* k = new FakeWindow;
    top->add(k);
    top->create(nullptr);
    Reference<MsgRecorder> rec = new MsgRecorder;
    getWindowNotifier()->add(k, rec, WM_CHAR, 0);
    ASSERT_TRUE(k->requestFocus());
    top->sendMessage(WM_CHAR, 0xE9, 3);
    EXPECT_EQ(rec->calls, 1);
    // getMsg() holds the character here, not the message number. 0xE9 is above 0x7F, so this also
    // catches a sign extension, which would give 0xFFFFFFE9.
    EXPECT_EQ(rec->msg, 0xE9u);
    EXPECT_EQ(rec->param, 3);
}

TEST_F(WindowTest, AutoExpandAsksForTheFreeSizeUnlessBlocked)
{
    top->create(nullptr);
    struct Sized : TopWindow {
        vector<Point> asked;
        Point computeSize(int w, int h) override
        {
            asked.push_back(Point(w, h));
            return Point(100, 100);
        }
    };
    Reference<Sized> s = new Sized;
    s->setAutoExpand(true);
    s->blockAutoExpand(true);
    s->relayout();
    // While blocked, the window is asked with its present size, here 0 by 0 because it was never
    // given bounds. Unblocked, both hints are -1, which leaves the size free.
    EXPECT_EQ(s->asked[0], Point(0, 0));
    s->blockAutoExpand(false);
    // Without this, asked[0] below would still be the hint from the blocked pass.
    s->asked.clear();
    s->relayout();
    EXPECT_EQ(s->asked[0], Point(-1, -1));
}

TEST(WindowFrame, FrameOfAHugeClientAreaIsCapped)
{
    Reference<TopWindow> top = new TopWindow(WS_OVERLAPPEDWINDOW);
    // Set before create(), so this captioned window is never shown and never has to be hidden.
    top->setVisible(false);
    top->create(nullptr);
    Point frame = top->clientAreaToFrame(Point(20000, 20000));
    EXPECT_LE(frame.x, 16384);
    EXPECT_LE(frame.y, 16384);
    Point small = top->clientAreaToFrame(Point(100, 50));
    EXPECT_GT(small.x, 100);  // a caption and borders were added
    // The two conversions are inverse for sizes below the cap; the capped frame above can't lead
    // back to 20000.
    EXPECT_EQ(top->frameToClientArea(small), Point(100, 50));
    top->destroy();
}

TEST_F(WindowTest, DpiChangeKeepsZoomAndReachesTheSubtree)
{
    FakeWindow* child = new FakeWindow;
    top->add(child);
    top->create(nullptr);
    // Fixes a known starting point: 96 DPI on a 96 DPI monitor, so no zoom.
    setDpi(96, 96);
    Reference<IFont> font = createFont(11, false, false, false, DEFAULT_CHARSET);
    // Creates the native font before the change, so the check below shows that an existing font
    // follows the new DPI.
    HFONT before = font->getHandle();
    ASSERT_NE(before, nullptr);

    RECT suggested = {20, 30, 620, 480};
    // The message carries the new DPI in both words and the proposed window rectangle, which the
    // window must adopt.
    top->sendMessage(0x02E0, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(getDpi(), 144);
    EXPECT_EQ(child->dpiChanges, 1);
    EXPECT_EQ(top->getBounds(), Rect(20, 30, 620, 480));
    HFONT after = font->getHandle();
    LOGFONTW lf;
    ASSERT_NE(GetObjectW(after, sizeof lf, &lf), 0);
    // 11 * 144 / 96 is 16.5, cut to 16; the minus sign marks a character height rather than a cell
    // height.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(font->getHandle(), after);

    // One step of zoom survives a move to a 120 DPI monitor: 144.
    setDpi(120, 96);
    // 120 on a 96 DPI monitor is one step of 24 above it. Keeping that step on a 120 DPI monitor
    // gives 120 + 24 = 144.
    top->sendMessage(0x02E0, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(getDpi(), 144);
    EXPECT_EQ(getZoom(), 1);
    // The DPI belongs to the process, not to the window, so it is put back for the tests that
    // follow.
    setDpi(96, 96);
}

TEST_F(WindowTest, NcDestroyDropsTheNativeReference)
{
    bool gone = false;
    struct Stubborn : TopWindow {
        bool* gone;
        ~Stubborn() override { *gone = true; }
        // Handles WM_DESTROY itself, so only WM_NCDESTROY can let go.
        bool onMsg(UINT msg, WPARAM, LPARAM, LRESULT* result) override
        {
            if (msg != WM_DESTROY)
                return false;
            *result = 0;
            return true;
        }
    };
    Stubborn* s = new Stubborn;
    s->gone = &gone;
    s->create(nullptr);
    // The one reference is held by the native window, as s is a plain pointer.
    EXPECT_EQ(s->getCount(), 1);
    HWND handle = s->getHandle();
    EXPECT_EQ(IWindow::findWindow(handle), s);
    // Goes straight to the system instead of through destroy(). From here on s is gone, so the
    // checks use the flag and the saved handle.
    DestroyWindow(handle);
    EXPECT_TRUE(gone);
    // The process's own record of its windows lets go of the handle too.
    EXPECT_EQ(IWindow::findWindow(handle), nullptr);
}

TEST(NullWindow, DeliversOnlyItsOwnMessage)
{
    Reference<MsgRecorder> ra = new MsgRecorder, rb = new MsgRecorder;
    Reference<IWindow> a = createNullWindow(WM_APP + 1, ra);
    // Both windows use the same message number, so delivery has to go by window as well.
    Reference<IWindow> b = createNullWindow(WM_APP + 1, rb);
    ASSERT_TRUE(a->isRealized());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(IsWindowVisible(a->getHandle()));
    PostMessageA(a->getHandle(), WM_APP + 1, 11, 22);
    pumpPending();
    EXPECT_EQ(ra->calls, 1);
    EXPECT_EQ(rb->calls, 0);
    // As with characters, getMsg() is the wParam and getParam() the lParam of the message.
    EXPECT_EQ(ra->msg, 11u);
    EXPECT_EQ(ra->param, 22);
    a->sendMessage(WM_APP + 2, 0, 0);
    EXPECT_EQ(ra->calls, 1);
    a->destroy();
    b->destroy();
}

// A shutdown that closes applications (taskkill, the Restart Manager) asks
// every top-level window of the process to close, the hidden ones too: a
// hidden window stays and serves its owner on; only destroy() ends it.
TEST(NullWindow, StaysWhenAskedToClose)
{
    Reference<MsgRecorder> r = new MsgRecorder;
    Reference<IWindow> w = createNullWindow(WM_APP + 1, r);
    HWND handle = w->getHandle();
    PostMessageA(handle, WM_CLOSE, 0, 0);
    pumpPending();
    EXPECT_TRUE(IsWindow(handle));
    ASSERT_TRUE(w->isRealized());
    // A handle that still exists is not enough: this shows that the window also still delivers to
    // its listener after the close request.
    PostMessageA(handle, WM_APP + 1, 3, 4);
    pumpPending();
    EXPECT_EQ(r->calls, 1);
    w->destroy();
    EXPECT_FALSE(IsWindow(handle));
}

TEST(Canvas, OnlyTheDoubleClickKindGetsDoubleClicks)
{
    Reference<TopWindow> top = new TopWindow;
    ChildCanvas* dbl = new ChildCanvas(true);
    ChildCanvas* plain = new ChildCanvas(false);
    top->add(dbl);
    top->add(plain);
    top->create(nullptr);
    EXPECT_EQ(dbl->getClass(), string("dravenos_dbl_canvas"));
    EXPECT_EQ(plain->getClass(), string("dravenos_canvas"));
    // Double clicks are a style of the window class, not of a single window, so the two kinds of
    // canvas need two classes.
    EXPECT_TRUE(GetClassLongPtrA(dbl->getHandle(), GCL_STYLE) & CS_DBLCLKS);
    EXPECT_FALSE(GetClassLongPtrA(plain->getHandle(), GCL_STYLE) & CS_DBLCLKS);
    top->destroy();
}

TEST(Fit, RectanglesAreMovedIntoTheArea)
{
    // The area used below is 1000 by 700. The first case sticks out 50 to the left and moves right
    // by 50; the second ends 100 too far right and moves back by 100. The third is 1200 wide, more
    // than the area, so it is cut to 1000.
    struct {
        Rect in;
        // The least size, applied per direction: 10 by 10 grows to 50 by 40. It outranks the area,
        // so a minimum width of 1200 leaves the result wider than 1000.
        Point min;
        Rect out;
    } cases[] = {
        {Rect(-50, 10, 150, 110), Point(0, 0), Rect(0, 10, 200, 110)},
        {Rect(900, 0, 1100, 100), Point(0, 0), Rect(800, 0, 1000, 100)},
        {Rect(100, 0, 1300, 100), Point(0, 0), Rect(0, 0, 1000, 100)},
        {Rect(10, 650, 20, 800), Point(0, 0), Rect(10, 550, 20, 700)},
        {Rect(10, 10, 20, 20), Point(50, 40), Rect(10, 10, 60, 50)},
        {Rect(0, 0, 10, 10), Point(1200, 0), Rect(0, 0, 1200, 10)},
    };
    for (auto const& t : cases) {
        // A copy, because the function changes the rectangle in place.
        Rect r = t.in;
        fitWindowInTheRect(r, t.min, Rect(0, 0, 1000, 700));
        EXPECT_EQ(r, t.out) << t.in.left << "," << t.in.top;
    }
}

TEST(Center, WithoutOwnerCentresInTheWorkAreaAndShrinks)
{
    Reference<TopWindow> w = new TopWindow;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The width is far beyond the screen and shrinks to the work area. The height of 100 fits, so
    // it is centred: in a work area 700 high starting at 0, the top would be 300.
    centerWindow(w, 100000, 100, nullptr);
    Rect b = w->getBounds();
    EXPECT_EQ(b.width(), work.right - work.left);
    EXPECT_EQ(b.top, work.top + (work.bottom - work.top - 100) / 2);
}

}  // namespace
