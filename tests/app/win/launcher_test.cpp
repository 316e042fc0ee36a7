// The launcher through real window messages: entry order, the "More"
// overflow as it shrinks, the window manager's "Windows" group, popups opened
// by a click or by the pointer's timer (on a virtual clock), activation, a
// click passed on to the window under the pointer, Escape, focus loss and the
// debug switch.
#include "app/main/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/art.h"
#include "app/main/win/launcherwindow.h"
#include "core/launcher.h"
#include "core/settingsfile.h"
#include "core/trace.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/win/pump.h"
#include "tests/support/virtual_timers.h"

namespace {

struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// A plain entry that counts how often it was chosen.
struct Counted {
    Reference<Count> count = new Count;
    Reference<IMenuEntry> entry;
    explicit Counted(char const* text) : entry(createLauncherEntry(string(text), nullptr, count)) {}
    int chosen() const { return count->calls; }
};

// A native window that keeps the mouse messages it receives.
class Target : public IWindow {
public:
    void realize(IWindow* parent) override { createCanvas(parent, WS_CHILD | WS_VISIBLE, 0, false, nullptr); }
    bool onMsg(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) override
    {
        if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN && msg != WM_NCLBUTTONDOWN)
            return false;
        got.push_back(msg);
        at.push_back(Point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        *result = 0;
        return true;
    }
    std::vector<UINT> got;
    std::vector<Point> at;
};

std::vector<std::string> textsOf(IMenuEntry* group, bool shownOnly)
{
    std::vector<std::string> out;
    string text;
    for (unsigned i = 0; group && i < group->count(); ++i) {
        if (shownOnly && !group->isShown(i))
            continue;
        group->itemAt(i)->getText(text);
        out.push_back(text.c_str());
    }
    return out;
}

Point centre(Rect const& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

struct LauncherTest : WidgetTest {
    VirtualTimers timers;
    Launcher* launcher = nullptr;

    void SetUp() override
    {
        WidgetTest::SetUp();
        top->setVisible(true);
        launcher = static_cast<Launcher*>(createLauncher());
    }
    void TearDown() override
    {
        releaseLauncher();
        enableDebug(false);
        WidgetTest::TearDown();
    }
    // Realized at the top window's left, `rows` rows tall (plus a few pixels
    // that do not make a row).
    void show(int rows)
    {
        if (!launcher->isRealized())
            host(launcher, Rect(0, 0, 160, 100));
        if (!launcher->getRowHeight())
            launcher->computeSize(-1, -1);
        launcher->setVisible(true);
        int height = rows * launcher->getRowHeight() + 2 + launcher->getRowHeight() / 2;
        launcher->setBounds(nullptr, Rect(0, 0, 160, height), 0);
        launcher->layout();
    }
    LRESULT send(UINT msg, Point const& p, WPARAM keys = 0)
    {
        return launcher->sendMessage(msg, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    // The centre of a popup's item, in the launcher's coordinates.
    Point inPopup(int index)
    {
        Launcher* popup = launcher->getPopup();
        return launcher->fromScreen(popup->toScreen(centre(popup->rowRect(index))));
    }
    int indexOf(char const* text)
    {
        string t;
        IMenuEntry* root = launcher->getRoot();
        for (unsigned i = 0; i < root->count(); ++i) {
            root->itemAt(i)->getText(t);
            if (t == text)
                return static_cast<int>(i);
        }
        return -1;
    }
    Point rowOf(char const* text) { return centre(launcher->rowRect(indexOf(text))); }
    // "plain" and a "Group" of `one` and `two`, six rows tall; a click on
    // the group opens its popup.
    Launcher* openGroup(EventListener* plain, Counted& one, Counted& two)
    {
        ::launcher()->addToLauncher(plain, "plain", 0, 5);
        addLauncherGroupEntry(one.entry, "Group", 10);
        addLauncherGroupEntry(two.entry, "Group", 10);
        show(6);
        send(WM_LBUTTONDOWN, rowOf("Group"), MK_LBUTTON);
        return launcher->getPopup();
    }
};

TEST_F(LauncherTest, RootKeepsOrderAndGroupsSortTheirTextsAsSignedBytes)
{
    struct {
        char const* text;
        unsigned order;
    } const plain[] = {{"e", 50}, {"b", 10}, {"f", 50}, {"exit", 1000}, {"a", 0}, {"top", 10}};
    for (auto const& p : plain)
        EXPECT_TRUE(::launcher()->addToLauncher(nullptr, p.text, 0, p.order));
    // Equal orders keep their arrival; "More" stays last.
    EXPECT_EQ(textsOf(launcher->getRoot(), false),
        (std::vector<std::string> {"a", "b", "top", "e", "f", "exit", "More"}));
    // "More" takes the same entries in the same order.
    EXPECT_EQ(
        textsOf(launcher->getMore(), false), (std::vector<std::string> {"a", "b", "top", "e", "f", "exit"}));

    // Bytes above 0x7F compare as negative; upper case before lower case;
    // a prefix first; equal texts keep their arrival.
    std::vector<Reference<IMenuEntry>> entries;
    for (char const* text : {"beta", "alpha", "\xC3\xA9t\xC3\xA9", "Alpha", "al", "same", "z", "same"}) {
        entries.push_back(createLauncherEntry(string(text), nullptr, nullptr));
        addLauncherGroupEntry(entries.back(), "Tools", 5);
    }
    IMenuEntry* tools = launcher->findGroup("Tools");
    ASSERT_TRUE(tools);
    EXPECT_EQ(textsOf(tools, false),
        (std::vector<std::string> {
            "\xC3\xA9t\xC3\xA9", "Alpha", "al", "alpha", "beta", "same", "same", "z"}));
    EXPECT_EQ(tools->itemAt(5), entries[5].get());
    EXPECT_EQ(tools->itemAt(6), entries[7].get());
    // The group takes its place in root by its first order; it never goes to "More".
    EXPECT_EQ(indexOf("Tools"), 1);
    EXPECT_EQ(textsOf(launcher->getMore(), false).size(), 6u);
    // Adding to a group by producer also sorts; a new group has no icon.
    ::launcher()->addToLauncherGroup(nullptr, "Tools", "aa", 1);
    EXPECT_EQ(textsOf(tools, false)[2], "aa");
    EXPECT_EQ(tools->getIcon(), nullptr);
}

TEST_F(LauncherTest, PlainItemsOverflowIntoMoreFromTheBottomWhileGroupsStay)
{
    ::launcher()->addToLauncher(nullptr, "A", 0, 10);
    ::launcher()->addToLauncherGroup(nullptr, "Grp", "inside", 15);
    ::launcher()->addToLauncher(nullptr, "B", 0, 20);
    ::launcher()->addToLauncher(nullptr, "C", 0, 30);
    ::launcher()->addToLauncher(nullptr, "", 0, 1001);  // a spacer
    Reference<IMenuEntry> window(createLauncherEntry(string("w1"), nullptr, nullptr));
    addLauncherGroupEntry(window, "Windows", 1002);
    host(launcher, Rect(0, 0, 160, 100));
    launcher->computeSize(-1, -1);
    ASSERT_GT(launcher->getRowHeight(), 0);

    struct {
        int rows;
        std::vector<std::string> root, more;
    } const cases[] = {
        {9, {"A", "Grp", "B", "C", "", "Windows"}, {}},
        {6, {"A", "Grp", "B", "C", "", "Windows"}, {}},
        {5, {"A", "Grp", "B", "Windows", "More"}, {"C"}},
        {4, {"A", "Grp", "Windows", "More"}, {"B", "C"}},
        {3, {"Grp", "Windows", "More"}, {"A", "B", "C"}},
        {1, {"Grp", "Windows", "More"}, {"A", "B", "C"}},
        {6, {"A", "Grp", "B", "C", "", "Windows"}, {}},
    };
    for (auto const& c : cases) {
        show(c.rows);
        EXPECT_EQ(textsOf(launcher->getRoot(), true), c.root) << c.rows;
        EXPECT_EQ(textsOf(launcher->getMore(), true), c.more) << c.rows;
    }
    // Preferred height: every row without a limit; the groups and "More"
    // under any limit (the main window asks with 0).
    int em03 = emToPixels(0.3f), row = launcher->getRowHeight();
    EXPECT_EQ(launcher->computeSize(-1, -1).y, 7 * row + em03);
    EXPECT_EQ(launcher->computeSize(0, 0).y, 3 * row + em03);
    EXPECT_EQ(launcher->computeSize(5 * row + em03, 0).y, 5 * row + em03);
    // An empty "Windows" takes no row, so it pushes nothing into "More".
    removeLauncherGroupEntry("Windows", window);
    show(5);
    EXPECT_EQ(textsOf(launcher->getRoot(), true), (std::vector<std::string> {"A", "Grp", "B", "C", ""}));
    EXPECT_EQ(launcher->computeSize(-1, -1).y, 6 * row + em03);
}

TEST_F(LauncherTest, WindowsGroupComesWithTheFirstManagedWindowAndGoesWithTheLast)
{
    clearSettings();
    Reference<MDIArea> area = createMDIArea();
    host(area, Rect(170, 0, 390, 290));
    Reference<AreaHost> wmHost(new AreaHost(area));
    Reference<IMessage> session(createMessage());
    initWindowManager(wmHost, session);
    // The manager's spacer: a row without text, never in "More".
    EXPECT_EQ(textsOf(launcher->getRoot(), false), (std::vector<std::string> {"", "More"}));
    EXPECT_EQ(launcher->findGroup("Windows"), nullptr);

    Reference<MdiChildFrame> first(new MdiChildFrame("first", 0, 0)),
        second(new MdiChildFrame("second", 0, 0));
    first->setCenter(new FakeWindow(80, 40));
    second->setCenter(new FakeWindow(80, 40));
    openWindow(first.get(), "note");
    IMenuEntry* windows = launcher->findGroup("Windows");
    ASSERT_TRUE(windows);
    int at = indexOf("Windows");
    EXPECT_TRUE(launcher->getRoot()->isShown(at));
    openWindow(second.get(), "note");
    EXPECT_EQ(textsOf(windows, false), (std::vector<std::string> {"first", "second"}));

    first->destroy();
    pumpPending();
    EXPECT_EQ(textsOf(windows, false), (std::vector<std::string> {"second"}));
    EXPECT_TRUE(launcher->getRoot()->isShown(at));
    second->destroy();
    pumpPending();
    EXPECT_EQ(windows->count(), 0u);
    EXPECT_FALSE(launcher->getRoot()->isShown(at));
    // The next window brings it back, the same group in the same place.
    Reference<MdiChildFrame> third(new MdiChildFrame("third", 0, 0));
    third->setCenter(new FakeWindow(80, 40));
    openWindow(third.get(), "note");
    EXPECT_EQ(launcher->findGroup("Windows"), windows);
    EXPECT_TRUE(launcher->getRoot()->isShown(at));
    closeManagedWindows();
    releaseWindowManager();
    clearSettings();
    // A removal from a group that does not exist makes none.
    Reference<IMenuEntry> stray(createLauncherEntry(string("x"), nullptr, nullptr));
    removeLauncherGroupEntry("Nowhere", stray);
    EXPECT_EQ(launcher->findGroup("Nowhere"), nullptr);
}

TEST_F(LauncherTest, ClickOnGroupOpensItsPopupAndReleaseOnAnItemActivatesIt)
{
    Counted one("one"), two("two");
    Reference<Count> plain(new Count);
    // At once: no timer involved.
    Launcher* popup = openGroup(plain, one, two);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(launcher->getPopupIndex(), indexOf("Group"));
    EXPECT_FALSE(launcher->inHoverMode());
    EXPECT_TRUE(launcher->hasCapturedCursor());
    // Beside the group's row, unless the monitor pushed it.
    Rect row = launcher->rowRect(indexOf("Group"));
    EXPECT_EQ(popup->getBounds().getSize(), popup->computeSize(-1, -1));
    EXPECT_EQ(popup->toScreen(Point(0, 0)), launcher->toScreen(Point(row.right, row.top)));

    // Into the popup: its item lights, the group stays lit, nothing else opens.
    send(WM_MOUSEMOVE, inPopup(1), MK_LBUTTON);
    EXPECT_EQ(popup->getHovered(), 1);
    EXPECT_EQ(launcher->getHovered(), indexOf("Group"));
    timers.advance(1000);
    EXPECT_EQ(launcher->getPopup(), popup);
    send(WM_LBUTTONUP, inPopup(1));
    EXPECT_EQ(two.chosen(), 1);
    EXPECT_EQ(one.chosen(), 0);
    EXPECT_EQ(launcher->getPopup(), nullptr);
    EXPECT_EQ(launcher->getHovered(), -1);
    EXPECT_TRUE(launcher->inHoverMode());
    EXPECT_FALSE(launcher->hasCapturedCursor());

    // A plain item: pressed and released on it runs it; released off it, not.
    send(WM_LBUTTONDOWN, rowOf("plain"), MK_LBUTTON);
    send(WM_LBUTTONUP, rowOf("plain"));
    EXPECT_EQ(plain->calls, 1);
    send(WM_LBUTTONDOWN, rowOf("plain"), MK_LBUTTON);
    send(WM_MOUSEMOVE, rowOf("Group"), MK_LBUTTON);
    send(WM_LBUTTONUP, rowOf("Group"));
    EXPECT_EQ(plain->calls, 1);
    EXPECT_FALSE(launcher->inHoverMode());  // a lit group keeps the menu
}

TEST_F(LauncherTest, InClickModeThePointerOpensPopupsAfterTheDelay)
{
    Counted one("one");
    ::launcher()->addToLauncher(nullptr, "plain", 0, 5);
    ::launcher()->addToLauncher(nullptr, "other", 0, 6);
    addLauncherGroupEntry(one.entry, "Group", 10);
    show(6);
    // Hovering only lights, and holds the pointer while over an item.
    send(WM_MOUSEMOVE, rowOf("Group"));
    EXPECT_EQ(launcher->getHovered(), indexOf("Group"));
    EXPECT_TRUE(launcher->hasCapturedCursor());
    timers.advance(1000);
    EXPECT_EQ(launcher->getPopup(), nullptr);
    send(WM_MOUSEMOVE, Point(80, 2000));
    EXPECT_EQ(launcher->getHovered(), -1);
    EXPECT_FALSE(launcher->hasCapturedCursor());

    send(WM_LBUTTONDOWN, rowOf("plain"), MK_LBUTTON);
    send(WM_MOUSEMOVE, rowOf("Group"), MK_LBUTTON);
    timers.advance(199);
    EXPECT_EQ(launcher->getPopup(), nullptr);
    timers.advance(1);
    ASSERT_TRUE(launcher->getPopup());
    // Onto another item: its timer closes the group's popup.
    send(WM_MOUSEMOVE, rowOf("other"), MK_LBUTTON);
    EXPECT_TRUE(launcher->getPopup());
    timers.advance(200);
    EXPECT_EQ(launcher->getPopup(), nullptr);
}

TEST_F(LauncherTest, ClickOutsideClosesThePopupAndReachesTheClickedWindow)
{
    Counted one("one");
    addLauncherGroupEntry(one.entry, "Group", 10);
    show(4);
    Reference<Target> target(new Target);
    host(target, Rect(170, 150, 390, 290));
    // The click goes to whatever window is under the pointer on the screen:
    // other test programs share the display, so ours stays above theirs.
    SetWindowPos(top->getHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    send(WM_LBUTTONDOWN, rowOf("Group"), MK_LBUTTON);
    ASSERT_TRUE(launcher->getPopup());
    // The captured pointer reports the click in the launcher's coordinates.
    Point inTarget(30, 40);
    Point p = launcher->fromScreen(target->toScreen(inTarget));
    send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    EXPECT_EQ(launcher->getPopup(), nullptr);
    EXPECT_TRUE(launcher->inHoverMode());
    EXPECT_FALSE(launcher->hasCapturedCursor());
    pumpPending();
    ASSERT_EQ(target->got.size(), 1u);
    EXPECT_EQ(target->got[0], static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(target->at[0], inTarget);
    // In hover mode a click on no item goes nowhere.
    send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    pumpPending();
    EXPECT_EQ(target->got.size(), 1u);
}

TEST_F(LauncherTest, EscapeAndFocusLossCloseTheMenu)
{
    Counted one("one");
    addLauncherGroupEntry(one.entry, "Group", 10);
    show(4);
    MSG escape = {};
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_EQ(
        launcher->sendMessage(WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)), DLGC_WANTALLKEYS);
    MSG other = escape;
    other.wParam = VK_RETURN;
    EXPECT_EQ(launcher->sendMessage(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&other)), DLGC_STATIC);

    for (UINT msg : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_KILLFOCUS)}) {
        send(WM_LBUTTONDOWN, rowOf("Group"), MK_LBUTTON);
        ASSERT_TRUE(launcher->getPopup()) << msg;
        launcher->sendMessage(msg, msg == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
        EXPECT_EQ(launcher->getPopup(), nullptr) << msg;
        EXPECT_EQ(launcher->getHovered(), -1) << msg;
        EXPECT_TRUE(launcher->inHoverMode()) << msg;
        EXPECT_FALSE(launcher->hasCapturedCursor()) << msg;
    }
}

TEST_F(LauncherTest, CtrlShiftLeftClickTogglesTheDebugTraceOnly)
{
    Counted one("one");
    Reference<Count> plain(new Count);
    ::launcher()->addToLauncher(plain, "plain", 0, 5);
    addLauncherGroupEntry(one.entry, "Group", 10);
    show(4);
    enableDebug(false);
    struct {
        char const* row;
        WPARAM keys;
        bool debug;
    } const cases[] = {
        {"Group", MK_LBUTTON | MK_CONTROL | MK_SHIFT, true},
        {"plain", MK_LBUTTON | MK_CONTROL | MK_SHIFT, false},
        {"plain", MK_LBUTTON | MK_CONTROL, false},  // Ctrl alone is a plain click
    };
    for (auto const& c : cases) {
        send(WM_LBUTTONDOWN, rowOf(c.row), c.keys);
        send(WM_LBUTTONUP, rowOf(c.row), c.keys & ~MK_LBUTTON);
        EXPECT_EQ(isDebugging(), c.debug) << c.row << " " << c.keys;
        EXPECT_EQ(launcher->getPopup(), nullptr);
    }
    EXPECT_EQ(plain->calls, 1);
    EXPECT_EQ(one.chosen(), 0);
}

TEST_F(LauncherTest, PaintsSeparatorsTopLinesBannerAndTheLitRow)
{
    ::launcher()->addToLauncher(nullptr, "first", 0, 1);
    ::launcher()->addToLauncher(nullptr, "second", 0, 2);
    Reference<IBitmap> banner(createLauncherBanner());
    BITMAP b = {};
    ASSERT_TRUE(GetObject(banner->getHandle(), sizeof b, &b));
    Color bannerTop = Color(static_cast<unsigned>([&] {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, banner->getHandle());
        COLORREF c = GetPixel(dc, 0, 0);
        SelectObject(dc, old);
        DeleteDC(dc);
        return c;
    }()));
    host(launcher, Rect(0, 0, 160, 100));
    launcher->setBounds(nullptr, Rect(0, 0, 160, b.bmHeight + 60), 0);
    launcher->layout();
    send(WM_MOUSEMOVE, rowOf("first"));
    ASSERT_EQ(launcher->getHovered(), 0);
    int x0 = b.bmWidth + 4, row = launcher->getRowHeight(), x = x0 + 40;
    Color face = SysColor(COLOR_BTNFACE);
    Color light = SysColor(COLOR_BTNHIGHLIGHT);
    vector<Color> got =
        pixels({Point(x, 0), Point(x, 1), Point(x, 2 + 2 * row - 1), Point(x, 2 + 2 * row), Point(3, 3),
                   Point(3, b.bmHeight + 60 - 1), Point(x0 - 1, 5), Point(x0 - 1, 2 + row + 5)},
            launcher);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], face.brightness(73));
    EXPECT_EQ(got[1], face.brightness(112));
    EXPECT_EQ(got[2], face.brightness(115));  // the second row's separator
    EXPECT_EQ(got[3], face.brightness(92));
    EXPECT_EQ(got[4], bannerTop);  // the fill above the banner continues it
    EXPECT_NE(got[5], face);       // the banner itself at the bottom
    EXPECT_EQ(got[6], light);      // the raised edge of the hovered first row
    EXPECT_NE(got[7], light);      // the second row is not lit
}

// The launcher and a group's popup are painted through their own paint
// messages: what reaches the screen is what they print, not one block.
TEST_F(LauncherTest, LauncherAndItsPopupPaintThroughTheirOwnPaintMessages)
{
    Counted one("one"), two("two");
    Launcher* popup = openGroup(nullptr, one, two);
    ASSERT_TRUE(popup);
    for (Launcher* w : {launcher, popup}) {
        SCOPED_TRACE(w == popup ? "popup" : "launcher");
        WindowPicture shown(w, WindowPicture::Screen);
        ASSERT_GT(shown.width, 0);
        EXPECT_FALSE(shown.uniform());
        EXPECT_EQ(shown.differences(WindowPicture(w, WindowPicture::Print)), 0u);
    }
    send(WM_LBUTTONUP, inPopup(0));
}

// Each picture at 16, 24 and 32 pixels on white, as rows of colours.
std::vector<std::vector<unsigned>> drawn(IIcon* icon, int size)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon->getHandle(size), size, size, 0, nullptr, DI_NORMAL);
    std::vector<std::vector<unsigned>> rows(size, std::vector<unsigned>(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            rows[y][x] = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return rows;
}

TEST(LauncherArt, EveryPictureAtEverySizeAndRedoMirrorsUndo)
{
    for (int id : {kProgramIconId, kUndoIconId, kRedoIconId, kGroupArrowId}) {
        Reference<IIcon> icon(loadArtIcon(id));
        ASSERT_TRUE(icon) << id;
        for (int size : {16, 24, 32}) {
            std::vector<std::vector<unsigned>> rows = drawn(icon, size);
            int inked = 0;
            for (auto const& r : rows)
                for (unsigned c : r)
                    inked += c != 0xFFFFFF ? 1 : 0;
            // Something drawn, and not a filled square.
            EXPECT_GE(inked, size) << id << " at " << size;
            EXPECT_LT(inked, size * size) << id << " at " << size;
        }
    }
    // The banner is a bitmap and other numbers have no picture.
    for (int id : {kLauncherBannerId, 0, 401, -1})
        EXPECT_EQ(Reference<IIcon>(loadArtIcon(id)).get(), nullptr) << id;
    Reference<IIcon> undo(createUndoIcon()), redo(createRedoIcon());
    for (int size : {16, 24, 32}) {
        std::vector<std::vector<unsigned>> u = drawn(undo, size), r = drawn(redo, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(u[y][x], r[y][size - 1 - x]) << size << ": " << x << "," << y;
    }
}

}  // namespace
