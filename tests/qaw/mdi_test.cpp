#include "qaw/panes/mdi.h"

#include <functional>

#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/textedit.h"
#include "qaw/window/loop.h"
#include "tests/qaw/widget_fixture.h"

namespace {

struct MdiTest : WidgetTest {
    Reference<MDIArea> area = createMDIArea();
    MdiChildFrame* panes[3] = {};

    void SetUp() override
    {
        WidgetTest::SetUp();
        host(area, Rect(0, 0, 400, 300));
        // Added back to front: A ends in front.
        char const* names[] = {"C", "B", "A"};
        for (int i = 0; i < 3; ++i) {
            MdiChildFrame* p = createMDIPane(string(names[i]), nullptr, 0, 0);
            p->setCenter(new FakeWindow(50, 30, true, true));
            area->add(p);
            p->setBounds(nullptr, Rect(20 + 10 * i, 20 + 10 * i, 220 + 10 * i, 170 + 10 * i), 0);
            p->setVisible(true);
            panes[2 - i] = p;
        }
        area->activatePane(panes[0]);
    }

    // A pane of two fields, active in the active top window.
    MdiChildFrame* activeFormPane(IWindow* first, IWindow* second)
    {
        MdiChildFrame* p = createMDIPane(string("F"), nullptr, 0, 0);
        Reference<FakeWindow> fields = new FakeWindow(100, 60, true, true);
        p->setCenter(fields);
        area->add(p);
        p->setBounds(nullptr, Rect(60, 60, 260, 210), 0);
        p->setVisible(true);
        fields->add(first);
        fields->add(second);
        first->setBounds(nullptr, Rect(0, 0, 80, 20), 0);
        second->setBounds(nullptr, Rect(0, 30, 80, 50), 0);
        top->setVisible(true);
        SetActiveWindow(top->getHandle());
        area->activatePane(p);
        return p;
    }

    string order()
    {
        string s;
        for (IWindow* w : area->getPanes())
            s = s + w->getText();
        return s;
    }
    bool key(WPARAM vk, bool shift, bool ctrl)
    {
        setKeys(shift, ctrl);
        MSG msg = {};
        msg.hwnd = top->getHandle();
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        bool consumed = mdiKeyFilter(&msg);
        setKeys(false, false);
        return consumed;
    }
    // Mouse messages to a pane, in its client coordinates.
    void mouse(MdiChildFrame* p, UINT msg, int x, int y)
    {
        p->sendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    Point center(Rect const& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    string activeName() { return area->getActivePane() ? area->getActivePane()->getText() : string("-"); }
};

TEST_F(MdiTest, CyclingAndClosingFollowTheZOrder)
{
    EXPECT_EQ(order(), "ABC");
    EXPECT_TRUE(key(VK_TAB, false, true));
    EXPECT_EQ(order(), "BCA");
    EXPECT_EQ(activeName(), "B");
    EXPECT_TRUE(key(VK_TAB, true, true));  // back: the last comes forward
    EXPECT_EQ(order(), "ABC");
    EXPECT_EQ(activeName(), "A");
    EXPECT_TRUE(key(VK_F6, false, false));
    EXPECT_EQ(activeName(), "B");
    EXPECT_FALSE(key(VK_TAB, false, false));  // plain Tab is the dialog's

    // F4 closes the active pane; the second in z-order takes over.
    EXPECT_TRUE(key(VK_F4, false, false));
    EXPECT_EQ(order(), "CA");
    EXPECT_EQ(activeName(), "C");
    EXPECT_TRUE(key(VK_F4, false, false));
    EXPECT_TRUE(key(VK_F4, false, false));
    EXPECT_EQ(order(), "");
    EXPECT_EQ(activeName(), "-");
    EXPECT_TRUE(key(VK_F4, false, false));  // nothing left: still consumed, nothing happens
}

// A pane that holds only a native window (a terminal view) must still hand
// it the keys when the pane is activated: its content pane passes the focus
// on to lightweight children only.
TEST_F(MdiTest, ActivatingAPaneFocusesItsNativeTabStop)
{
    MdiChildFrame* p = createMDIPane(string("N"), nullptr, 0, 0);
    Reference<ChildCanvas> canvas = new ChildCanvas;
    canvas->setTabStop(true);
    p->setCenter(canvas);
    area->add(p);
    p->setBounds(nullptr, Rect(60, 60, 260, 210), 0);
    p->setVisible(true);
    area->activatePane(p);
    EXPECT_EQ(IWindow::getFocusWindow(), canvas.get());
    EXPECT_EQ(GetFocus(), canvas->getHandle());

    // Back to a pane of lightweight windows and forth again: the same.
    area->activatePane(panes[0]);
    EXPECT_NE(IWindow::getFocusWindow(), canvas.get());
    area->activatePane(p);
    EXPECT_EQ(IWindow::getFocusWindow(), canvas.get());
}

// A field asked for while the window is inactive keeps the focus, though
// activating the window on the way hands it to the pane's first field.
TEST_F(MdiTest, AFieldAskedForInAnInactiveWindowTakesTheFocus)
{
    Reference<IWindow> first = createTextEdit(false, false);
    Reference<IWindow> second = createTextEdit(false, false);
    activeFormPane(first, second);
    ASSERT_EQ(IWindow::getFocusWindow(), first.get());

    // Another window takes the activation, as another program's may.
    HWND other = CreateWindowExW(
        0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 500, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(IWindow::getFocusWindow(), nullptr);
    second->requestFocus();
    EXPECT_EQ(IWindow::getFocusWindow(), second.get());
    EXPECT_EQ(GetActiveWindow(), top->getHandle());
    DestroyWindow(other);
}

// A form names its invalid field (the focus goes there) and shows a box;
// closing the box activates the main window again, whose activation focuses
// the MDI area: the pane gives the focus back to the named field, not to
// its first one. Switching panes back and forth does the same.
TEST_F(MdiTest, APaneGivesTheFocusBackToTheFieldThatHadIt)
{
    Reference<IWindow> first = createTextEdit(false, false);
    Reference<IWindow> second = createTextEdit(false, false);
    MdiChildFrame* p = activeFormPane(first, second);
    ASSERT_EQ(IWindow::getFocusWindow(), first.get());
    second->requestFocus();

    Reference<MessageBoxWindow> box(showMessageBox(string("Wrong MTU"), string("Error in MTU"), nullptr));
    ASSERT_NE(IWindow::getFocusWindow(), second.get());
    MSG m = {};
    m.hwnd = GetFocus();
    m.message = WM_KEYDOWN;
    m.wParam = VK_RETURN;
    processMessage(&m);
    ASSERT_FALSE(box->isRealized());
    SetActiveWindow(top->getHandle());
    area->requestFocus();
    EXPECT_EQ(IWindow::getFocusWindow(), second.get());

    area->activatePane(panes[0]);
    ASSERT_NE(IWindow::getFocusWindow(), second.get());
    area->activatePane(p);
    EXPECT_EQ(IWindow::getFocusWindow(), second.get());
}

TEST_F(MdiTest, CaptionDragKeepsThePaneReachable)
{
    MdiChildFrame* a = panes[0];
    Point grab = center(a->captionRect());
    grab.x -= 40;
    mouse(a, WM_LBUTTONDOWN, grab.x, grab.y);
    mouse(a, WM_MOUSEMOVE, grab.x - 2000, grab.y);
    EXPECT_EQ(a->getBounds().right, 44);
    mouse(a, WM_MOUSEMOVE, grab.x - 2000, grab.y + 5000);
    Rect b = a->getBounds();
    EXPECT_EQ(b.top, area->getClientAreaBounds().height() - a->captionRect().height());
    mouse(a, WM_LBUTTONUP, grab.x, grab.y);
    // The restore bounds followed the drag (at 96 DPI they are the bounds).
    EXPECT_EQ(a->getRestoreBounds(), a->getBounds());
}

// A pane without a title (a service that names none) has a caption as high
// as a titled one's, its buttons whole inside it, and a press on it moves
// the pane.
TEST_F(MdiTest, AnUntitledPaneHasAWholeCaptionThatMovesIt)
{
    MdiChildFrame* p = createMDIPane(string(), nullptr, 0, 0);
    p->setCenter(new FakeWindow(50, 30, true, true));
    area->add(p);
    p->setBounds(nullptr, Rect(60, 60, 260, 210), 0);
    p->setVisible(true);
    area->activatePane(p);
    Rect caption = p->captionRect();
    EXPECT_EQ(caption.height(), panes[1]->captionRect().height());
    for (Rect const& button : {p->closeRect(), p->maximizeRect()}) {
        EXPECT_GE(button.top, caption.top);
        EXPECT_LE(button.bottom, caption.bottom);
    }
    Rect before = p->getBounds();
    Point grab = center(caption);
    grab.x -= 40;
    mouse(p, WM_LBUTTONDOWN, grab.x, grab.y);
    mouse(p, WM_MOUSEMOVE, grab.x + 7, grab.y + 12);
    mouse(p, WM_LBUTTONUP, grab.x + 7, grab.y + 12);
    EXPECT_EQ(p->getBounds(), Rect(before.left + 7, before.top + 12, before.right + 7, before.bottom + 12));
}

// A press on a pane whose pointer another window takes before the release
// (a box, a menu, the launcher) ends there: a later move seen without the
// button leaves the pane where it stood, and a new drag moves it as usual.
TEST_F(MdiTest, APressEndsWhenAnotherWindowTakesThePointer)
{
    MdiChildFrame* a = panes[0];
    // Where each press lands, found on the pane as it stands.
    auto caption = [&] { return Point(center(a->captionRect()).x - 40, center(a->captionRect()).y); };
    auto topEdge = [&] { return Point(caption().x, a->getClientAreaBounds().top + 1); };
    auto corner = [&] {
        Rect r = a->getClientAreaBounds();
        return Point(r.right - 2, r.bottom - 2);
    };
    auto maximizeButton = [&] { return center(a->maximizeRect()); };
    struct Case {
        char const* what;
        std::function<Point()> at;
    } const cases[] = {
        {"caption", caption},
        {"top edge", topEdge},
        {"bottom right corner", corner},
        {"maximize button", maximizeButton},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Rect before = a->getBounds();
        Point at = c.at();
        mouse(a, WM_LBUTTONDOWN, at.x, at.y);
        SetCapture(top->getHandle());
        ReleaseCapture();
        a->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 7, at.y + 12));
        a->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x + 7, at.y + 12));
        EXPECT_EQ(a->getBounds(), before);
        EXPECT_FALSE(a->isMaximized());
        EXPECT_EQ(order(), "ABC");
    }
    Rect before = a->getBounds();
    Point grab = caption();
    mouse(a, WM_LBUTTONDOWN, grab.x, grab.y);
    mouse(a, WM_MOUSEMOVE, grab.x + 7, grab.y + 12);
    mouse(a, WM_LBUTTONUP, grab.x + 7, grab.y + 12);
    EXPECT_EQ(a->getBounds().topLeft(), before.topLeft() + Point(7, 12));
}

TEST_F(MdiTest, CaptionButtonsActOnRelease)
{
    MdiChildFrame* a = panes[0];
    // Maximize released away from its button still toggles.
    Point m = center(a->maximizeRect());
    mouse(a, WM_LBUTTONDOWN, m.x, m.y);
    EXPECT_FALSE(a->isMaximized());
    mouse(a, WM_MOUSEMOVE, m.x - 60, m.y + 40);
    mouse(a, WM_LBUTTONUP, m.x - 60, m.y + 40);
    EXPECT_TRUE(a->isMaximized());
    EXPECT_EQ(a->getBounds().topLeft(), Point(-2, -3));
    m = center(a->maximizeRect());
    mouse(a, WM_LBUTTONDOWN, m.x, m.y);
    mouse(a, WM_LBUTTONUP, m.x, m.y);
    EXPECT_FALSE(a->isMaximized());
    EXPECT_EQ(a->getBounds(), Rect(40, 40, 240, 190));

    // Close released away from its button does nothing; on it, it closes.
    Point c = center(a->closeRect());
    mouse(a, WM_LBUTTONDOWN, c.x, c.y);
    mouse(a, WM_LBUTTONUP, c.x - 50, c.y + 30);
    EXPECT_EQ(order(), "ABC");
    mouse(a, WM_LBUTTONDOWN, c.x, c.y);
    mouse(a, WM_LBUTTONUP, c.x, c.y);
    EXPECT_EQ(order(), "BC");
    EXPECT_EQ(activeName(), "B");
}

TEST_F(MdiTest, AMaximizedPaneTakesTheRoomWhateverItsContentAsks)
{
    // Content that answers its least size to every limit, as a table does.
    MdiChildFrame* list = createMDIPane("List", nullptr, 0, 0);
    list->setCenter(new FakeWindow(50, 30));
    area->add(list);
    list->setBounds(nullptr, Rect(30, 30, 130, 110), 0);
    list->setVisible(true);
    area->activatePane(list);
    Rect room(Point(-2, -3), Point(400 + 5, 300 + 8));
    for (int dpi : {96, 144}) {
        setDpi(dpi, dpi);
        area->dpiChanged();
        // By its button, and back.
        Point m = center(list->maximizeRect());
        mouse(list, WM_LBUTTONDOWN, m.x, m.y);
        mouse(list, WM_LBUTTONUP, m.x, m.y);
        EXPECT_TRUE(list->isMaximized());
        EXPECT_EQ(list->getBounds(), room) << dpi;
        m = center(list->maximizeRect());
        mouse(list, WM_LBUTTONDOWN, m.x, m.y);
        mouse(list, WM_LBUTTONUP, m.x, m.y);
        EXPECT_FALSE(list->isMaximized());
        EXPECT_EQ(list->getBounds(), dpiScale(Rect(30, 30, 130, 110))) << dpi;
        // By a double click on its caption.
        Point t(list->captionRect().left + 10, center(list->captionRect()).y);
        mouse(list, WM_LBUTTONDBLCLK, t.x, t.y);
        mouse(list, WM_LBUTTONUP, t.x, t.y);
        EXPECT_EQ(list->getBounds(), room) << dpi;
        // The area's own layout keeps it so.
        area->setBounds(nullptr, Rect(0, 0, 400, 300), 0);
        area->layout();
        EXPECT_EQ(list->getBounds(), room) << dpi;
        list->maximize(false);
    }
    setDpi(96, 96);
    area->dpiChanged();
}

TEST_F(MdiTest, DoubleClickOnTheCaptionTogglesAtRelease)
{
    MdiChildFrame* a = panes[0];
    Point t = center(a->captionRect());
    t.x -= 40;
    mouse(a, WM_LBUTTONDOWN, t.x, t.y);
    mouse(a, WM_LBUTTONUP, t.x, t.y);
    mouse(a, WM_LBUTTONDBLCLK, t.x, t.y);
    EXPECT_FALSE(a->isMaximized());
    mouse(a, WM_LBUTTONUP, t.x, t.y);
    EXPECT_TRUE(a->isMaximized());

    // On the close button a double click is nothing.
    Point c = center(a->closeRect());
    mouse(a, WM_LBUTTONDBLCLK, c.x, c.y);
    mouse(a, WM_LBUTTONUP, c.x, c.y);
    EXPECT_TRUE(a->isMaximized());
    EXPECT_EQ(order(), "ABC");
}

TEST_F(MdiTest, ResizeCursorsNearTheBorder)
{
    MdiChildFrame* a = panes[0];
    Rect r = a->getClientAreaBounds();
    struct {
        Point at;
        LPCSTR cursor;
    } const cases[] = {
        {Point(r.left + 1, r.height() / 2), MAKEINTRESOURCEA(32644)},   // IDC_SIZEWE
        {Point(r.left + 1, r.bottom - 2), MAKEINTRESOURCEA(32643)},     // IDC_SIZENESW
        {Point(r.right - 2, r.bottom - 2), MAKEINTRESOURCEA(32642)},    // IDC_SIZENWSE
        {Point(r.width() / 2, r.bottom - 1), MAKEINTRESOURCEA(32645)},  // IDC_SIZENS
        {Point(r.width() / 2, r.height() / 2), MAKEINTRESOURCEA(32512)},
    };
    for (auto const& c : cases) {
        ICursor* got = a->getCursor(c.at);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->getHandle(), LoadCursorA(nullptr, c.cursor)) << c.at.x << "," << c.at.y;
    }

    // Beside the pane, however near, is on no edge of it.
    for (Point const& p :
        {Point(-1, r.height() / 2), Point(r.right, r.height() / 2), Point(r.width() / 2, -1),
            Point(r.width() / 2, r.bottom), Point(-3, -3), Point(r.right + 2, r.bottom + 2)}) {
        int h = 7, v = 7;
        a->hitEdges(p, h, v);
        EXPECT_EQ(h, 0) << p.x << "," << p.y;
        EXPECT_EQ(v, 0) << p.x << "," << p.y;
    }

    // Dragging the right edge resizes; the restore bounds follow.
    Point edge(r.right - 2, r.height() / 2);
    mouse(a, WM_LBUTTONDOWN, edge.x, edge.y);
    mouse(a, WM_MOUSEMOVE, edge.x + 30, edge.y);
    mouse(a, WM_LBUTTONUP, edge.x + 30, edge.y);
    EXPECT_EQ(a->getBounds(), Rect(40, 40, 270, 190));
    EXPECT_EQ(a->getRestoreBounds(), Rect(40, 40, 270, 190));
    // A maximized pane has no resize zones.
    a->maximize(true);
    EXPECT_EQ(a->getCursor(Point(1, 60))->getHandle(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
}

// The pointer routed as the window system routes it: to the window holding
// the capture, else to the front pane under it, else to the area; through
// the message loop's filters. The point is in the area's coordinates.
struct PointerTest : MdiTest {
    void pointer(UINT msg, Point at, WPARAM keys = 0)
    {
        HWND target = GetCapture();
        if (!target) {
            target = area->getHandle();
            for (IWindow* p : area->getPanes())
                if (p->getBounds().includes(at)) {
                    target = p->getHandle();
                    break;
                }
        }
        POINT pt = {at.x, at.y};
        MapWindowPoints(area->getHandle(), target, &pt, 1);
        MSG m = {};
        m.hwnd = target;
        m.message = msg;
        m.wParam = keys;
        m.lParam = MAKELPARAM(pt.x, pt.y);
        processMessage(&m);
    }
};

// A pane takes the capture while the pointer is on its border, so that it
// shows the resize cursors and takes the press; once the pointer has left
// the pane, a press there belongs to what lies under it and resizes nothing.
TEST_F(PointerTest, APaneLetsThePointerGoOnceItLeaves)
{
    // A alone: left of it lies the bare area.
    panes[1]->destroy();
    panes[2]->destroy();
    MdiChildFrame* a = panes[0];
    Rect placed = a->getBounds();
    int midY = (placed.top + placed.bottom) / 2;
    Point inside(placed.left + 40, midY), border(placed.left + 1, midY), away(placed.left - 12, midY);
    Point corner(placed.left + 1, placed.bottom - 1);
    enum How { Hover, CornerResize, PressAtOnce };
    struct {
        char const* what;
        How how;
    } const cases[] = {
        {"hover over the border", Hover},
        {"after a corner resize", CornerResize},
        {"a press outside with no move before it", PressAtOnce},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        a->setBounds(nullptr, placed, 0);
        pointer(WM_MOUSEMOVE, inside);
        ASSERT_EQ(GetCapture(), nullptr);
        pointer(WM_MOUSEMOVE, border);
        ASSERT_EQ(GetCapture(), a->getHandle());
        Rect now = placed;
        if (c.how == CornerResize) {
            pointer(WM_MOUSEMOVE, corner);
            pointer(WM_LBUTTONDOWN, corner, MK_LBUTTON);
            pointer(WM_MOUSEMOVE, Point(corner.x - 5, corner.y + 7), MK_LBUTTON);
            pointer(WM_LBUTTONUP, Point(corner.x - 5, corner.y + 7));
            now = Rect(placed.left - 5, placed.top, placed.right, placed.bottom + 7);
            ASSERT_EQ(a->getBounds(), now);
        }
        if (c.how != PressAtOnce) {
            pointer(WM_MOUSEMOVE, Point(now.left - 2, now.bottom - 1));
            pointer(WM_MOUSEMOVE, away);
            EXPECT_EQ(GetCapture(), nullptr);
        }
        pointer(WM_LBUTTONDOWN, away, MK_LBUTTON);
        pointer(WM_MOUSEMOVE, Point(away.x - 20, away.y + 20), MK_LBUTTON);
        pointer(WM_LBUTTONUP, Point(away.x - 20, away.y + 20));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(a->getBounds(), now);
        pointer(WM_MOUSEMOVE, Point(away.x - 20, away.y + 20));
        EXPECT_EQ(a->getBounds(), now);
    }
}

TEST_F(MdiTest, MaximizedCaptionIsBlueOnlyWhenActive)
{
    MdiChildFrame* a = panes[0];
    MdiChildFrame* b = panes[1];
    a->maximize(true);
    b->maximize(true);
    auto captionColor = [this](MdiChildFrame* p) {
        Rect c = p->captionRect();
        return pixels({Point(c.right - 2 * dpiScale(15) - 20, c.bottom - 2)}, p)[0];
    };
    Color blue = Color(57, 60, 198).brightness(110);
    Color grey = SysColor(COLOR_BTNFACE).brightness(80);
    EXPECT_EQ(captionColor(a), blue);
    EXPECT_EQ(captionColor(b), grey);
    area->activatePane(b);
    EXPECT_EQ(captionColor(a), grey);
    EXPECT_EQ(captionColor(b), blue);
}

TEST_F(MdiTest, PanesKeepTheirPlacesAcrossADpiChange)
{
    MdiChildFrame* a = panes[0];
    a->layout();  // the 96-DPI copy of the bounds
    setDpi(144, 144);
    area->dpiChanged();
    EXPECT_EQ(a->getBounds(), Rect(60, 60, 360, 285));
    setDpi(96, 96);
    area->dpiChanged();
    EXPECT_EQ(a->getBounds(), Rect(40, 40, 240, 190));
}

// Zooming in makes a pane's content larger than the room left below it: the
// pane stands where the area places it, its caption inside, and its
// delayed layout does not move it. Zooming out again brings it back to where
// the user had put it, to the pixel, at every step of the DPI scale.
TEST_F(MdiTest, AZoomRoundTripLeavesPanesWhereTheyWere)
{
    MdiChildFrame* list = createMDIPane("List", nullptr, 0, 0);
    list->setCenter(new FakeWindow(150, 120));
    area->add(list);
    list->setVisible(true);
    for (int dpi : {96, 120, 144}) {
        setDpi(dpi, dpi);
        area->dpiChanged();
        Rect placed(Point(dpiScale(133), dpiScale(90)), list->computeSize(0, 0));
        list->setBounds(nullptr, placed, 0);
        list->relayout();
        pumpFor(50);
        EXPECT_EQ(list->getBounds(), placed) << dpi;
        for (int zoomed : {dpi + 48, 192}) {
            setDpi(zoomed, dpi);
            area->dpiChanged();
            area->layout();
            list->relayout();
            pumpFor(50);
            Rect zoomedIn = list->getBounds();
            EXPECT_EQ(zoomedIn.topLeft(), list->restoredIn(area->getClientAreaBounds()).topLeft()) << zoomed;
            EXPECT_LE(zoomedIn.top + list->captionRect().bottom, 300) << zoomed;
            setDpi(dpi, dpi);
            area->dpiChanged();
            area->layout();
            list->relayout();
            pumpFor(50);
            EXPECT_EQ(list->getBounds(), placed) << dpi << " " << zoomed;
        }
    }
    setDpi(96, 96);
    area->dpiChanged();
}

// Above 96 DPI not every pixel has a 96-DPI unit that scales back to it: a
// pane dragged onto any pixel stays there when its content lays itself out
// again, and comes back there after a zoom round trip.
TEST_F(MdiTest, APaneStaysOnEveryPixelItIsDraggedTo)
{
    MdiChildFrame* list = createMDIPane("List", nullptr, 0, 0);
    list->setCenter(new FakeWindow(150, 120));
    area->add(list);
    list->setVisible(true);
    auto relayout = [&](int dpi, int startingDpi) {
        setDpi(dpi, startingDpi);
        area->dpiChanged();
        area->layout();
        list->relayout();
        pumpFor(50);
    };
    for (int dpi : {120, 144}) {
        relayout(dpi, dpi);
        list->setBounds(nullptr, Rect(Point(20, 20), list->computeSize(0, 0)), 0);
        // A pixel at a time right and down: through every pixel of a unit.
        for (int step = 0; step < 5; ++step) {
            Point grab = center(list->captionRect());
            mouse(list, WM_LBUTTONDOWN, grab.x, grab.y);
            mouse(list, WM_MOUSEMOVE, grab.x + 1, grab.y + 1);
            mouse(list, WM_LBUTTONUP, grab.x + 1, grab.y + 1);
            Rect dragged = list->getBounds();
            ASSERT_EQ(dragged.topLeft(), Point(21 + step, 21 + step));
            relayout(dpi, dpi);
            EXPECT_EQ(list->getBounds(), dragged) << dpi << " DPI, step " << step;
            relayout(192, dpi);
            relayout(dpi, dpi);
            EXPECT_EQ(list->getBounds(), dragged) << dpi << " DPI, step " << step << ", zoomed";
        }
    }
    setDpi(96, 96);
    area->dpiChanged();
}

// A pane's content grows (a filter row shown, a wider field) where the area
// has no room for the pane to grow: the pane keeps its place, so its
// controls stay under a still pointer, and grows only into the room there
// is, its content getting less. Once the content shrinks back the pane
// stands as it stood.
TEST_F(MdiTest, GrowthWithoutRoomLeavesThePaneInPlace)
{
    Reference<FakeWindow> content = new FakeWindow(150, 120);
    MdiChildFrame* list = createMDIPane("List", nullptr, 0, 0);
    list->setCenter(content);
    area->add(list);
    list->setVisible(true);
    Rect client = area->getClientAreaBounds();
    Point least = list->computeSize(0, 0);
    struct {
        char const* where;
        Point at;
        Point growth;
        Point reach;  // the bottom right corner the pane then has
    } cases[] = {
        {"at the bottom", Point(100, client.bottom - least.y), Point(0, 22),
            Point(100 + least.x, client.bottom)},
        {"10 px above the bottom", Point(100, client.bottom - least.y - 10), Point(0, 22),
            Point(100 + least.x, client.bottom)},
        {"at the right edge", Point(client.right - least.x, 40), Point(30, 22),
            Point(client.right, 40 + least.y + 22)},
        {"with room", Point(20, 20), Point(30, 22), Point(20 + least.x + 30, 20 + least.y + 22)},
        {"below the bottom", Point(100, client.bottom - 40), Point(0, 22),
            Point(100 + least.x, client.bottom - 40 + least.y)},
    };
    for (auto const& c : cases) {
        Rect placed(c.at, least);
        list->setBounds(nullptr, placed, 0);
        content->prefW += c.growth.x;
        content->prefH += c.growth.y;
        content->relayout();
        pumpFor(50);
        EXPECT_EQ(list->getBounds(), Rect(c.at.x, c.at.y, c.reach.x, c.reach.y)) << c.where;
        content->prefW -= c.growth.x;
        content->prefH -= c.growth.y;
        content->relayout();
        pumpFor(50);
        EXPECT_EQ(list->getBounds(), placed) << c.where << ", shrunk back";
    }
}

TEST_F(MdiTest, PlacingRespectsTheArea)
{
    MdiChildFrame* a = panes[0];
    // An area smaller than the restore bounds clips the size; the caption
    // stays inside and the left edge at most 16 px from the right, each by
    // moving only that edge.
    area->setBounds(nullptr, Rect(0, 0, 150, 100), 0);
    EXPECT_EQ(a->getBounds(), Rect(40, 40, 190, 140));
    area->setBounds(nullptr, Rect(0, 0, 50, 40), 0);
    EXPECT_EQ(a->getBounds(), Rect(34, 40 - a->captionRect().height(), 90, 80));
    EXPECT_EQ(a->getRestoreBounds(), Rect(40, 40, 240, 190));
    // The cast answers the pane for the window and pane ids, the content for
    // the surrounded pane's own id.
    EXPECT_EQ(a->cast(iid::MdiPane), static_cast<IWindow*>(a));
    EXPECT_NE(a->cast(iid::SurroundedPane), nullptr);
    EXPECT_NE(a->cast(iid::SurroundedPane), static_cast<void*>(static_cast<IWindow*>(a)));
    EXPECT_EQ(area->cast(iid::MdiArea), area.get());
}

}  // namespace
