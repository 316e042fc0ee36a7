// Table input through real window messages: keys and clicks on the
// selection, activation, the wheel, column resizing and moving, row moves on
// a virtual clock, drag and drop through the paste hooks, and tooltips.
#include <gtest/gtest.h>

#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dpi.h"
#include "qaw/ole/ole.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/window/focus.h"
#include "qaw/window/tooltip.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/geometry.h"
#include "tests/qaw/table_fixture.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/virtual_timers.h"

namespace {

struct Events : EventListener {
    vector<unsigned> elements;  // keys of the events' elements
    vector<int> targets;
    vector<int> columns;
    vector<bool> doubles;
    void invoke(IEvent* e) override
    {
        TableEvent* t = static_cast<TableEvent*>(e);
        elements.push_back(t->getElement() ? static_cast<FakeElement*>(t->getElement())->key : kNoKey);
        targets.push_back(t->getTarget());
        columns.push_back(t->getColumn());
        doubles.push_back(t->isDoubleClick());
    }
};

struct Keys : EventListener {
    vector<unsigned> keys;
    vector<void*> cookies;
    void invoke(IEvent* e) override
    {
        KeyEvent* k = static_cast<KeyEvent*>(e);
        keys.push_back(k->getKey());
        cookies.push_back(k->getCookie());
    }
};

struct InputTest : TableTest {
    Reference<Events> activations = new Events;
    Reference<Events> moves = new Events;
    Reference<CountingListener> selections = new CountingListener;

    void fill(unsigned n)
    {
        for (unsigned k = 1; k <= n; ++k)
            data->put(k, string("row") + toDecimal(int32_t(k)), int(k));
    }
    void make(unsigned n, bool strict = false, Rect const& r = Rect(0, 0, 380, 280))
    {
        if (strict)
            table->setStrictOrder(true);
        addNameAndNumber();
        fill(n);
        table->setTableData(data);
        table->addSelectionListener(selections);
        show(r);
        SetActiveWindow(top->getHandle());
        table->requestFocus();
    }
    // Painted: flags 24, Name 100, Number 60, C, D and E 150 each, in 380
    // pixels; three rows.
    void makeWide()
    {
        addNameAndNumber();
        for (char const* name : {"C", "D", "E"})
            table->addColumn(new FakeColumn(FakeColumn::Name), name, 150, string(), true, nullptr, false);
        fill(3);
        table->setTableData(data);
        show();
    }
    // A point inside row `row` (a display index), x in the first data column.
    Point rowPoint(int row, int dx = 0) { return rowPointOf(impl(), row, dx); }
    Point headerPoint(int x) { return Point(x, tableGeometry(impl()).contentArea().top + 3); }
    void mouse(UINT msg, Point const& p, WPARAM keys = 0)
    {
        table->sendMessage(msg, keys, MAKELPARAM(p.x, p.y));
    }
    void click(int row, WPARAM keys = 0) { clickRowOf(impl(), row, keys); }
    // WM_VSCROLL or WM_HSCROLL with a scroll bar code, as another program
    // or the bars' own owner sends it.
    void scroll(UINT msg, int code, int position = 0)
    {
        table->sendMessage(msg, MAKEWPARAM(code, position), 0);
    }
    void key(int vk, bool shift = false, bool ctrl = false)
    {
        setKeys(shift, ctrl);
        table->sendMessage(WM_KEYDOWN, WPARAM(vk), 1);
        table->sendMessage(WM_KEYUP, WPARAM(vk), 0xC0000001);
        setKeys(false, false);
    }
    // The table's own drop target operations.
    IPasteHooks* drop() { return static_cast<IPasteHooks*>(table.get()); }
    vector<unsigned> selectedKeys()
    {
        vector<unsigned> out;
        table->getSelectedKeys(out);
        return out;
    }
};

TEST_F(InputTest, KeysMoveTheFocusAndTheSelection)
{
    struct Step {
        int vk;
        bool shift, ctrl;
    };
    struct {
        char const* what;
        vector<Step> steps;
        vector<unsigned> selected;
        int focus;
    } const cases[] = {
        {"down from the top", {{VK_DOWN, false, false}}, {2}, 1},
        {"shift extends, shift back shrinks",
            {{VK_DOWN, true, false}, {VK_DOWN, true, false}, {VK_DOWN, true, false}, {VK_UP, true, false}},
            {1, 2, 3}, 2},
        {"ctrl moves only the focus", {{VK_DOWN, false, true}, {VK_DOWN, false, true}}, {1}, 2},
        {"ctrl+space toggles", {{VK_DOWN, false, true}, {VK_SPACE, false, true}}, {1, 2}, 1},
        {"end and home", {{VK_END, false, false}, {VK_HOME, true, false}}, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"up stops at the first row", {{VK_UP, false, false}, {VK_UP, false, false}}, {1}, 0},
        {"down stops at the last row", {{VK_END, false, false}, {VK_DOWN, false, false}}, {8}, 7},
    };
    make(8);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        click(0);
        for (Step const& s : c.steps)
            key(s.vk, s.shift, s.ctrl);
        EXPECT_EQ(selectedKeys(), c.selected);
        EXPECT_EQ(tableInputMarks(impl()).focusRow, c.focus);
        EXPECT_EQ(tableInputMarks(impl()).anchorRow, c.focus);
    }
    // Every change told the listeners.
    EXPECT_GT(selections->calls, 10);
}

TEST_F(InputTest, SingleSelectionKeepsOneRow)
{
    make(6);
    table->setSingleSelection(true);
    click(1);
    key(VK_DOWN, true);
    key(VK_DOWN, true);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {4}));
    click(0, MK_SHIFT);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {1}));
    table->selectAll();
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {1}));
}

TEST_F(InputTest, ClicksSelectAndActivate)
{
    make(6);
    table->setActivateListener(activations, false);
    click(1);
    click(3, MK_SHIFT);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 3, 4}));
    click(5, MK_CONTROL);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 3, 4, 6}));
    click(2, MK_CONTROL);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 4, 6}));

    // A plain press on a selected row keeps the selection until the release.
    mouse(WM_LBUTTONDOWN, rowPoint(3), MK_LBUTTON);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 4, 6}));
    mouse(WM_LBUTTONUP, rowPoint(3));
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {4}));
    EXPECT_TRUE(activations->elements.empty());

    mouse(WM_LBUTTONDBLCLK, rowPoint(2), MK_LBUTTON);
    key(VK_RETURN);
    EXPECT_EQ(activations->elements, (vector<unsigned> {3, 4}));
    EXPECT_EQ(activations->doubles, (vector<bool> {true, false}));
    EXPECT_EQ(activations->columns[0], 0);  // the first data column

    // Activation on click follows every click.
    table->setActivateListener(activations, true);
    click(0);
    EXPECT_EQ(activations->elements.back(), 1u);
    // Below the last row nothing is selected.
    Rect c = tableGeometry(impl()).contentArea();
    mouse(WM_LBUTTONDOWN, Point(40, c.bottom - 3), MK_LBUTTON);
    mouse(WM_LBUTTONUP, Point(40, c.bottom - 3));
    EXPECT_TRUE(selectedKeys().empty());
}

TEST_F(InputTest, KeyBindingsGetTheCodeWithCtrlInBit31)
{
    make(3);
    Reference<Keys> bound = new Keys;
    int cookie = 0;
    table->addKeyBinding('K' | 0x80000000u, bound, &cookie);
    table->addKeyBinding(VK_DELETE, bound, nullptr);
    key('K', false, true);
    key('K');  // not bound without Ctrl
    key(VK_DELETE);
    key(VK_DELETE, true);  // Shift: never a binding
    EXPECT_EQ(bound->keys, (vector<unsigned> {'K' | 0x80000000u, VK_DELETE}));
    EXPECT_EQ(bound->cookies, (vector<void*> {&cookie, nullptr}));
}

TEST_F(InputTest, WheelScrollsByRowHeightsEvenForTallRows)
{
    make(60);
    Table* t = impl();
    struct {
        int rowHeight;
        vector<int> deltas;
        int scrolled;  // pixels down
    } const cases[] = {
        {20, {-120}, 20},
        {20, {-40, -40, -40}, 20},
        // Taller than a notch: the pixels-per-unit form would divide by zero.
        {200, {-120}, 200},
        {200, {-60}, 100},
        {200, {-120, 120}, 0},
    };
    for (auto const& c : cases) {
        TableTestAccess::rowHeight(t) = c.rowHeight;
        table->reload();
        scroll(WM_VSCROLL, SB_TOP);
        // Every case ends on whole notches, so no remainder carries over.
        for (int d : c.deltas)
            table->sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, d), MAKELPARAM(50, 50));
        EXPECT_EQ(tableGeometry(t).getScrollY(), c.scrolled) << c.rowHeight;
    }
}

TEST_F(InputTest, ScrollBarAndKeysKeepTheFocusRowInView)
{
    make(100);
    Table* t = impl();
    int h = t->metrics().rowHeight;
    scroll(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(tableGeometry(t).getScrollY(), h);
    scroll(WM_VSCROLL, SB_THUMBTRACK, 5 * h + h / 2);
    EXPECT_EQ(tableGeometry(t).getScrollY(), 5 * h);  // whole rows, toward zero
    scroll(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(tableGeometry(t).getScrollY(), t->metrics().rowsHeight - tableGeometry(t).visibleHeight());

    click(tableGeometry(t).topVisibleRow() + 1);
    key(VK_HOME);
    EXPECT_EQ(tableGeometry(t).getScrollY(), 0);
    key(VK_NEXT);
    int last = tableInputMarks(t).focusRow;
    EXPECT_TRUE(tableGeometry(t).isRowVisible(last));
    EXPECT_FALSE(tableGeometry(t).isRowVisible(last + 1));
    key(VK_NEXT);
    EXPECT_GT(tableInputMarks(t).focusRow, last);
    EXPECT_TRUE(tableGeometry(t).isRowVisible(tableInputMarks(t).focusRow));
    key(VK_END);
    EXPECT_EQ(tableInputMarks(t).focusRow, 99);
    EXPECT_TRUE(tableGeometry(t).isRowVisible(99));
}

TEST_F(InputTest, HeaderGripResizesAndDragMovesColumns)
{
    make(3);
    Table* t = impl();
    unsigned name = SYS_COLUMNS_CNT, number = SYS_COLUMNS_CNT + 1;
    int edge = tableGeometry(t).columnLeft(name) + t->columnEntry(name)->pixelWidth;
    int before = t->columnEntry(name)->pixelWidth;
    // The grip reaches 3 pixels left and 2 right of the edge; the cursor says so.
    HCURSOR sizer = LoadCursor(nullptr, IDC_SIZEWE), arrow = LoadCursor(nullptr, IDC_ARROW);
    struct {
        int dx;
        HCURSOR cursor;
    } const grip[] = {{-4, arrow}, {-3, sizer}, {0, sizer}, {2, sizer}, {3, arrow}};
    for (auto const& g : grip)
        EXPECT_EQ(static_cast<ITable*>(t)->getCursor(headerPoint(edge + g.dx))->getHandle(), g.cursor)
            << g.dx;
    EXPECT_EQ(static_cast<ITable*>(t)->getCursor(rowPoint(0))->getHandle(), arrow);
    mouse(WM_LBUTTONDOWN, headerPoint(edge - 1), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, headerPoint(edge + 29), MK_LBUTTON);
    mouse(WM_LBUTTONUP, headerPoint(edge + 29));
    EXPECT_EQ(t->columnEntry(name)->pixelWidth, before + 30);
    EXPECT_EQ(t->columnEntry(name)->width, dpiUnscale(before + 30));
    // Never below 6 pixels.
    edge = tableGeometry(t).columnLeft(name) + t->columnEntry(name)->pixelWidth;
    mouse(WM_LBUTTONDOWN, headerPoint(edge), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, headerPoint(edge - 500), MK_LBUTTON);
    mouse(WM_LBUTTONUP, headerPoint(edge - 500));
    EXPECT_EQ(t->columnEntry(name)->pixelWidth, 6);

    // "Number" dragged far left lands before the first data column.
    int x = tableGeometry(t).columnLeft(number) + 10;
    mouse(WM_LBUTTONDOWN, headerPoint(x), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, headerPoint(x - 40), MK_LBUTTON);
    // While dragged, the table's own drag cursor, not a stand-in.
    HCURSOR dragging = static_cast<ITable*>(t)->getCursor(headerPoint(x - 40))->getHandle();
    EXPECT_NE(dragging, arrow);
    EXPECT_NE(dragging, LoadCursor(nullptr, IDC_SIZEALL));
    mouse(WM_MOUSEMOVE, headerPoint(1), MK_LBUTTON);
    mouse(WM_LBUTTONUP, headerPoint(1));
    EXPECT_EQ(t->columnEntry(name)->name, string("Number"));
    EXPECT_EQ(t->columnEntry(number)->name, string("Name"));
}

TEST_F(InputTest, RowMovesInStrictOrderScrollOnTheTimer)
{
    VirtualTimers clock;
    make(40, true, Rect(0, 0, 380, 150));
    table->setMoveListener(moves);
    Table* t = impl();
    click(0);
    // The gap is the row 8 pixels under the pointer: row 3.
    Point from = rowPoint(0);
    mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Point over(from.x, rowPoint(3).y - 8);
    mouse(WM_MOUSEMOVE, over, MK_LBUTTON);
    EXPECT_EQ(tableInputMarks(t).dropLine, 3);
    mouse(WM_LBUTTONUP, over);
    ASSERT_EQ(moves->elements.size(), 1u);
    EXPECT_EQ(moves->elements[0], 1u);
    EXPECT_EQ(moves->targets[0], 4);            // the key of the row it goes before
    EXPECT_EQ(tableInputMarks(t).focusRow, 2);  // where the moved row will stand
    EXPECT_EQ(tableInputMarks(t).dropLine, kNoRow);

    // Held below the rows' area, the view follows every 200 ms.
    Rect c = tableGeometry(t).contentArea();
    mouse(WM_LBUTTONDOWN, rowPoint(0), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, Point(from.x, c.bottom + 20), MK_LBUTTON);
    int y0 = tableGeometry(t).getScrollY();
    EXPECT_GT(y0, 0);
    clock.advance(199);
    EXPECT_EQ(tableGeometry(t).getScrollY(), y0);
    clock.advance(1);
    EXPECT_GT(tableGeometry(t).getScrollY(), y0);
    int gap = tableInputMarks(t).dropRow;
    mouse(WM_LBUTTONUP, Point(from.x, c.bottom + 20));
    EXPECT_EQ(clock.size(), 0u);
    EXPECT_EQ(moves->targets.back(), int(tableKeyOfRow(t, gap)));
}

struct Hooks : IPasteHooks {
    int answer = 0;
    int drops = 0;
    int left = 0;
    int canPaste(IBase*, IDataObject*, Point const&) override { return answer; }
    bool paste(IBase*, IDataObject*, Point const&) override { return ++drops, true; }
    void dragLeft(IBase*, IDataObject*) override { ++left; }
};

struct NoCopy : ICopyHooks {
    bool fill(IBase*, IDataObject*) override { return true; }
    bool complete(IDataObject*) override { return true; }
    void released(IDataObject*) override {}
};

TEST_F(InputTest, DragOverMarksRowsAndDropsThroughTheHooks)
{
    make(10, true);
    table->setMoveListener(moves);
    Table* t = impl();
    Reference<NoCopy> copy = new NoCopy;
    IDataObject* data = createDataObject(copy);
    addSource(data, static_cast<IWindow*>(table.get()));
    addTarget(data, static_cast<IWindow*>(table.get()));
    ASSERT_TRUE(isLocalCopy(data));

    // Without paste hooks, local data in strict order moves with a line.
    click(1);
    Point p = rowPoint(4);
    EXPECT_EQ(drop()->canPaste(table, data, p), DROPEFFECT_MOVE);
    EXPECT_EQ(tableInputMarks(t).dropLine, tableGeometry(t).gapAt(p.y));
    EXPECT_EQ(tableInputMarks(t).hotRow, kNoRow);
    // Over the selected row itself nothing happens.
    EXPECT_EQ(drop()->canPaste(table, data, Point(p.x, rowPoint(1).y - 8)), 0);
    EXPECT_TRUE(drop()->paste(table, data, p));
    ASSERT_EQ(moves->elements.size(), 1u);
    EXPECT_EQ(moves->elements[0], 2u);
    EXPECT_EQ(moves->targets[0], int(tableKeyOfRow(t, tableGeometry(t).gapAt(p.y))));
    EXPECT_EQ(tableInputMarks(t).dropLine, kNoRow);

    // With hooks, their answer decides: 0x40 marks the row under the point.
    Reference<Hooks> hooks = new Hooks;
    table->setPasteHooks(hooks);
    hooks->answer = 0x40 | DROPEFFECT_COPY;
    EXPECT_EQ(drop()->canPaste(table, data, p), DROPEFFECT_COPY);
    EXPECT_EQ(tableInputMarks(t).hotRow, 4);
    EXPECT_EQ(tableInputMarks(t).dropLine, kNoRow);
    drop()->dragLeft(table, data);
    EXPECT_EQ(hooks->left, 1);
    EXPECT_EQ(tableInputMarks(t).hotRow, kNoRow);
    EXPECT_TRUE(drop()->paste(table, data, p));
    EXPECT_EQ(hooks->drops, 1);
    EXPECT_EQ(tableInputMarks(t).focusRow, 4);
    // Above the rows nothing is accepted.
    EXPECT_EQ(drop()->canPaste(table, data, headerPoint(20)), 0);
    data->Release();
}

TEST_F(InputTest, DragOverAutoScrollSpeedsUp)
{
    VirtualTimers clock;
    make(200, true);
    Reference<NoCopy> copy = new NoCopy;
    IDataObject* data = createDataObject(copy);
    Table* t = impl();
    Rect c = tableGeometry(t).contentArea();
    Point low(40, c.bottom - 5);
    vector<int> steps;
    drop()->canPaste(table, data, low);
    for (int i = 0; i < 10; ++i) {
        int y = tableGeometry(t).getScrollY();
        clock.advance(300);
        drop()->canPaste(table, data, low);
        steps.push_back(tableGeometry(t).getScrollY() - y);
    }
    EXPECT_EQ(steps, (vector<int> {1, 1, 2, 2, 4, 4, 4, 4, 8, 8}));
    // Sooner than 300 ms, or at a new point, nothing moves.
    int y = tableGeometry(t).getScrollY();
    clock.advance(100);
    drop()->canPaste(table, data, low);
    drop()->canPaste(table, data, Point(41, low.y));
    EXPECT_EQ(tableGeometry(t).getScrollY(), y);
    data->Release();
}

TEST_F(InputTest, TooltipsOfHeaderAndCells)
{
    make(3);
    Table* t = impl();
    // The position column comes with strict order and stays when a click on
    // its header leaves strict order.
    table->setStrictOrder(true);
    mouse(WM_LBUTTONDOWN, headerPoint(tableGeometry(t).columnLeft(0) + 3), MK_LBUTTON);
    mouse(WM_LBUTTONUP, headerPoint(tableGeometry(t).columnLeft(0) + 3));
    ASSERT_FALSE(table->getStrictOrder());
    ASSERT_TRUE(t->columnEntry(0)->visible);
    Reference<IWindow> tip(table->getTooltipWindow(headerPoint(tableGeometry(t).columnLeft(0) + 3)));
    ASSERT_NE(tip, nullptr);
    TooltipWindow* w = static_cast<TooltipWindow*>(tip.get());
    EXPECT_EQ(w->getLines(), (vector<string> {string("press to active strict ordering mode")}));
    // A header name that fits needs no tooltip; a squeezed one does.
    unsigned name = SYS_COLUMNS_CNT;
    EXPECT_EQ(table->getTooltipWindow(headerPoint(tableGeometry(t).columnLeft(name) + 3)), nullptr);
    // Squeezed by its grip to 12 pixels.
    int edge = tableGeometry(t).columnLeft(name) + t->columnEntry(name)->pixelWidth;
    mouse(WM_LBUTTONDOWN, headerPoint(edge - 1), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, headerPoint(edge - 1 - (t->columnEntry(name)->pixelWidth - 12)), MK_LBUTTON);
    mouse(WM_LBUTTONUP, headerPoint(edge - 1 - (t->columnEntry(name)->pixelWidth - 12)));
    ASSERT_EQ(t->columnEntry(name)->pixelWidth, 12);
    Reference<IWindow> squeezed(table->getTooltipWindow(headerPoint(tableGeometry(t).columnLeft(name) + 3)));
    ASSERT_NE(squeezed, nullptr);
    EXPECT_EQ(static_cast<TooltipWindow*>(squeezed.get())->getLines(), (vector<string> {string("Name")}));
}

TEST_F(InputTest, HorizontalStepsGoByColumns)
{
    makeWide();
    Table* t = impl();
    ASSERT_EQ(tableGeometry(t).contentArea().width(), 380);
    ASSERT_TRUE(tableChildren(t).horizontal.shown);
    struct {
        int from, type, to;
    } const cases[] = {
        {0, SB_LINERIGHT, 24},
        {24, SB_LINERIGHT, 124},
        {130, SB_LINERIGHT, 184},  // 54 pixels of Number still shown
        {175, SB_LINERIGHT, 334},  // only 9: past C as well
        {130, SB_LINELEFT, 24},    // 6 hidden: the previous column
        {150, SB_LINELEFT, 124},   // 26 hidden: its own start
        {0, SB_PAGERIGHT, 334},
        {334, SB_PAGELEFT, 0},
        {0, SB_RIGHT, 334},  // the range makes room up to D
        {200, SB_LEFT, 0},
        {10, SB_THUMBTRACK, 10},
        {10, SB_THUMBTRACK, 5000},
    };
    for (auto const& c : cases) {
        scroll(WM_HSCROLL, SB_THUMBPOSITION, c.from);
        scroll(WM_HSCROLL, c.type, c.to);
        EXPECT_EQ(tableGeometry(t).getScrollX(), c.to == 5000 ? 334 : c.to) << c.from << " " << c.type;
    }
    // Hit testing follows the scroll position.
    scroll(WM_HSCROLL, SB_THUMBPOSITION, 124);
    EXPECT_EQ(tableGeometry(t).columnAt(tableGeometry(t).contentArea().left + 1), int(SYS_COLUMNS_CNT) + 1);
    EXPECT_EQ(tableGeometry(t).dataColumnAt(tableGeometry(t).contentArea().left + 1), 1);
}

TEST_F(InputTest, LayoutStacksThePanelHeaderAndBars)
{
    make(100);
    Table* t = impl();
    EXPECT_EQ(t->metrics().headerTop, 0);
    table->showFilter(true);
    int panel = tableFilterPanel(t)->getBounds().height();
    EXPECT_GT(panel, 0);
    EXPECT_EQ(t->metrics().headerTop, panel);
    EXPECT_EQ(tableGeometry(t).contentArea().top, panel);
    TableChildren children = tableChildren(t);
    Rect bar = children.vertical.bounds;
    EXPECT_EQ(bar.top, panel + t->metrics().headerHeight);
    EXPECT_EQ(bar.right, t->getClientAreaBounds().right);
    EXPECT_EQ(children.corner.height(), t->metrics().headerHeight + 1);
    // A click in the rows still finds its row below the panel.
    click(2);
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {tableKeyOfRow(t, 2)}));
    // Focus arriving with no focus row takes the first one.
    table->showFilter(false);
    SetFocus(nullptr);
    Reference<ITable> fresh = createTable(false);
    fresh->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
    fresh->setTableData(data);
    host(fresh, Rect(0, 290, 380, 400));
    pumpPending();
    Table* f = static_cast<Table*>(fresh.get());
    EXPECT_EQ(tableInputMarks(f).focusRow, kNoRow);
    fresh->requestFocus();
    EXPECT_EQ(tableInputMarks(f).focusRow, 0);
    top->remove(fresh.get());
}

struct MenuHooks : ITableMenuHooks {
    int fills = 0;
    void fillMenu(TableEvent*, IMenu*) override { ++fills; }
    void onMenuCommand(TableEvent*, unsigned) override {}
};

TEST_F(InputTest, RightButtonSelectsTheRowUnderItOnlyWithMenuHooks)
{
    make(6);
    click(1);
    click(3, MK_SHIFT);
    mouse(WM_RBUTTONDOWN, rowPoint(5), MK_RBUTTON);
    mouse(WM_RBUTTONUP, rowPoint(5));
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 3, 4}));  // no hooks: nothing

    chooseMenu(0);
    table->setMenuHooks(new MenuHooks);
    mouse(WM_RBUTTONUP, rowPoint(2));  // already selected: the selection stays
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {2, 3, 4}));
    EXPECT_EQ(tableInputMarks(impl()).focusRow, 2);
    mouse(WM_RBUTTONUP, rowPoint(5));
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {6}));
    EXPECT_EQ(tableInputMarks(impl()).focusRow, 5);
    mouse(WM_RBUTTONUP, headerPoint(40));  // the header band: nothing
    EXPECT_EQ(selectedKeys(), (vector<unsigned> {6}));
}

TEST_F(InputTest, DraggedColumnScrollsTheHeaderOnTheTimer)
{
    VirtualTimers clock;
    makeWide();
    Table* t = impl();
    // Name dragged to the right edge, where D is cut off.
    int x = tableGeometry(t).columnLeft(SYS_COLUMNS_CNT) + 10;
    Rect c = tableGeometry(t).contentArea();
    mouse(WM_LBUTTONDOWN, headerPoint(x), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, headerPoint(c.right - 2), MK_LBUTTON);
    int first = tableGeometry(t).getScrollX();
    EXPECT_GT(first, 0);
    // Small moves while the timer runs change nothing; the timer goes on.
    mouse(WM_MOUSEMOVE, headerPoint(c.right - 12), MK_LBUTTON);
    EXPECT_EQ(tableGeometry(t).getScrollX(), first);
    clock.advance(400);
    EXPECT_GT(tableGeometry(t).getScrollX(), first);
    clock.advance(5000);
    int last = tableGeometry(t).getScrollX();
    EXPECT_EQ(last, 334);  // the end of the range
    mouse(WM_LBUTTONUP, headerPoint(c.right - 12));
    EXPECT_EQ(clock.size(), 0u);
    // Dropped right of every column, yet still before the comment column.
    EXPECT_EQ(columnNames().back(), string("Comment"));
    EXPECT_EQ(columnNames()[t->columnCount() - 2], string("Name"));
}

// Asked as dialog navigation asks (the message to the table's window) and
// as a lightweight host asks; Down then stays with the table, though a tab
// stop follows it.
TEST_F(InputTest, DialogNavigationLeavesArrowsToTheTable)
{
    make(2);
    Reference<FakeWindow> next = new FakeWindow;
    next->setTabStop(true);
    top->add(next);
    next->setBounds(nullptr, Rect(0, 290, 80, 310), 0);
    table->requestFocus();
    MSG m = {};
    m.hwnd = table->getHandle();
    m.message = WM_KEYDOWN;
    struct {
        WPARAM key;
        bool all;
    } const cases[] = {{VK_UP, true}, {VK_DOWN, true}, {VK_ESCAPE, false}, {VK_TAB, false}};
    for (auto const& c : cases) {
        m.wParam = c.key;
        EXPECT_EQ((table->getDialogCode(&m) & DLGC_WANTALLKEYS) == DLGC_WANTALLKEYS, c.all) << c.key;
        LRESULT asked = table->sendMessage(WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&m));
        EXPECT_EQ((asked & DLGC_WANTALLKEYS) == DLGC_WANTALLKEYS, c.all) << c.key;
    }
    m.wParam = VK_DOWN;
    EXPECT_FALSE(dialogKeyFilter(&m));
    EXPECT_EQ(IWindow::getFocusWindow(), table.get());
}

}  // namespace
