// The table window: its pane or tabs of panes, what it passes on, and its
// saved state in the settings store.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "api/window/tablewindow.h"
#include "core/provider.h"
#include "core/settingsfile.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/table/readout.h"
#include "qaw/widget/tabs.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/table_fixture.h"
#include "tests/support/process.h"
#include "tests/support/tempfolder.h"

namespace {

struct TableWindowTest : WidgetTest {
    Reference<MDIArea> area;

    void SetUp() override
    {
        WidgetTest::SetUp();
        clearSettings();
        area = createMDIArea();
        host(area, Rect(0, 0, 400, 300));
    }
    void TearDown() override
    {
        area = nullptr;
        clearSettings();
        WidgetTest::TearDown();
    }

    // A shown window; tabbed ones get `panes` panes with two columns each.
    Reference<ITableWindow> open(bool tabbed, unsigned panes = 0, vector<ITablePane*>* made = nullptr)
    {
        Reference<ITableWindow> w = createTableWindow(string("Interfaces"), tabbed);
        for (unsigned i = 0; i < panes; ++i) {
            w->addPane("Tab " + toDecimal(int32_t(i)));
            if (made)
                made->push_back(w->getPane());
            w->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
            w->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
        }
        MdiChildFrame* f = frame(w);
        area->add(f);
        f->setBounds(nullptr, Rect(0, 0, 380, 280), 0);
        f->setVisible(true);
        pumpPending();
        return w;
    }
    static MdiChildFrame* frame(ITableWindow* w)
    {
        return static_cast<MdiChildFrame*>(w->cast(iid::MdiPane));
    }
    static ITabbedPane* tabsUnder(IWindow* root)
    {
        for (IWindow* c = root->getChild(nullptr); c; c = root->getChild(c)) {
            if (ITabbedPane* t = static_cast<ITabbedPane*>(c->cast(iid::TabbedPane)))
                return t;
            if (ITabbedPane* t = tabsUnder(c))
                return t;
        }
        return nullptr;
    }
    static ITabbedPane* tabs(ITableWindow* w)
    {
        ITabbedPane* t = tabsUnder(frame(w));
        EXPECT_NE(t, nullptr);
        return t;
    }
    static vector<unsigned> ids(IMessage* m)
    {
        vector<unsigned> out;
        unpackArray32(m->get(kPanesKey), out);
        return out;
    }
    static string packed(IMessage* m)
    {
        char buffer[4096];
        int n = m->pack(buffer, sizeof buffer);
        return n < 0 ? string() : string(buffer, unsigned(n));
    }
};

TEST_F(TableWindowTest, PlainWindowSavesWhatItsPaneSaves)
{
    Reference<ITableWindow> w = open(false);
    ASSERT_NE(w->getPane(), nullptr);
    w->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
    Reference<IMessage> byWindow = createMessage(), byPane = createMessage();
    getPersistent(frame(w))->save(byWindow, 1);
    w->getPane()->save(byPane, 1);
    EXPECT_EQ(packed(byWindow), packed(byPane));
    EXPECT_EQ(byWindow->get(kPanesKey), nullptr);
    EXPECT_EQ(byWindow->get(kActiveKey), nullptr);
}

TEST_F(TableWindowTest, TabbedWindowKeepsEachPaneInSettingsOfItsOwn)
{
    Reference<ITableWindow> w = open(true, 3);
    tabs(w)->selectTab(2);
    Reference<IMessage> m = createMessage();
    w->save(m, 1);
    vector<unsigned> first = ids(m);
    ASSERT_EQ(first.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NE(first[i], 0u);
        EXPECT_NE(getSettings(first[i], nullptr, 0), nullptr);
        for (unsigned j = 0; j < i; ++j)
            EXPECT_NE(first[i], first[j]);
    }
    unsigned active = 99;
    EXPECT_TRUE(unpackData(m->get(kActiveKey), active));
    EXPECT_EQ(active, 2u);

    w->save(m, 1);
    EXPECT_EQ(ids(m), first);
}

TEST_F(TableWindowTest, LoadRestoresThePanesSavedAndTheSelectedTab)
{
    // Saved: pane i sorts on its Number column, descending when i is odd.
    vector<ITablePane*> panes;
    Reference<ITableWindow> saved = open(true, 3, &panes);
    for (unsigned i = 0; i < 3; ++i)
        panes[i]->getTable()->setSortCodes(vector<unsigned> {i % 2 ? 254u : 1u});
    tabs(saved)->selectTab(1);
    Reference<IMessage> m = createMessage();
    saved->save(m, 1);
    vector<unsigned> all = ids(m);
    ASSERT_EQ(all.size(), 3u);
    frame(saved)->destroy();
    vector<unsigned> fresh;
    panes.clear();
    Reference<ITableWindow> probe = open(true, 1, &panes);
    panes[0]->getTable()->getSortCodes(fresh);
    frame(probe)->destroy();

    vector<unsigned> up {1}, down {254};
    struct Case {
        char const* what;
        vector<unsigned> panes;
        vector<vector<unsigned>> codes;  // each pane's sort codes after the load
    } const cases[] = {
        {"all three", all, {up, down, up}},
        {"two ids for three panes", {all[0], all[1]}, {up, down, fresh}},
        // A damaged file: neither the base message nor a repeated id is
        // loaded, and an id without settings is skipped.
        {"base and repeated ids", {0, all[1], all[1]}, {fresh, down, fresh}},
        {"an id without settings", {all[0], 0xFFFFFF00, all[2]}, {up, fresh, up}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        panes.clear();
        Reference<ITableWindow> w = open(true, 3, &panes);
        Reference<IMessage> load = createMessage();
        load->set(kPanesKey, packArray32(c.panes));
        load->set(kActiveKey, packData(1u));
        getPersistent(frame(w))->load(load);
        EXPECT_EQ(tabs(w)->getSelectedTab(), 1);
        for (unsigned i = 0; i < 3; ++i) {
            vector<unsigned> codes;
            panes[i]->getTable()->getSortCodes(codes);
            EXPECT_EQ(codes, c.codes[i]) << "pane " << i;
        }
        frame(w)->destroy();
    }
}

TEST_F(TableWindowTest, SavingReplacesIdsThatWouldOverwriteOtherSettings)
{
    Reference<IMessage> base = getSettings(0, nullptr, 0);
    ASSERT_NE(base, nullptr);
    string before = packed(base);
    unsigned a = 0, b = 0;
    getSettings(0xFFFFFFFF, &a, 1);
    getSettings(0xFFFFFFFF, &b, 1);
    Reference<ITableWindow> w = open(true, 3);
    Reference<IMessage> m = createMessage();
    m->set(kPanesKey, packArray32(vector<unsigned> {0, a, a, b}));
    w->save(m, 1);
    vector<unsigned> got = ids(m);
    ASSERT_EQ(got.size(), 3u);  // the surplus id is dropped
    EXPECT_NE(got[0], 0u);
    EXPECT_EQ(got[1], a);
    EXPECT_NE(got[2], a);
    EXPECT_NE(got[2], 0u);
    EXPECT_NE(got[0], got[2]);
    EXPECT_EQ(packed(base), before);
}

TEST_F(TableWindowTest, ActiveTabOutOfRangeIsIgnored)
{
    Reference<ITableWindow> w = open(true, 2);
    tabs(w)->selectTab(1);
    Reference<IMessage> m = createMessage();
    for (string const& active : {packData(5u), packData(0xFFFFFFFFu), string("\x00", 1)}) {
        m->set(kActiveKey, active);
        getPersistent(frame(w))->load(m);
        EXPECT_EQ(tabs(w)->getSelectedTab(), 1);
    }
}

TEST_F(TableWindowTest, CastAnswersTheWindowTheToolbarAndTheFrame)
{
    Reference<ITableWindow> plain = open(false);
    EXPECT_EQ(plain->cast(iid::TableWindow), static_cast<ITableWindow*>(plain.get()));
    EXPECT_NE(plain->cast(iid::Toolbar), nullptr);
    EXPECT_EQ(plain->cast(iid::Toolbar), plain->getPane()->cast(iid::Toolbar));
    EXPECT_EQ(plain->cast(iid::Window), static_cast<IWindow*>(frame(plain)));

    // Tabbed without panes: nothing to pass on, and nothing happens.
    Reference<ITableWindow> tabbed = open(true);
    EXPECT_EQ(tabbed->getPane(), nullptr);
    EXPECT_EQ(tabbed->cast(iid::Toolbar), nullptr);
    EXPECT_EQ(tabbed->getTable(), nullptr);
    tabbed->setMap(nullptr);
    tabbed->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
}

TEST_F(TableWindowTest, DestroyingTheFrameUnregistersAndReleasesTheWindow)
{
    Reference<ITableWindow> w = open(true, 1);
    MdiChildFrame* f = frame(w);
    ASSERT_NE(getPersistent(f), nullptr);
    int held = w->getCount();
    f->destroy();
    pumpPending();
    EXPECT_EQ(getPersistent(f), nullptr);
    EXPECT_EQ(w->getCount(), held - 1);
}

// Table windows as the program opens them: through the window manager, from
// a producer that keeps nothing of the window it makes.
class TableKind : public IWindowProducer {
public:
    explicit TableKind(bool tabbed, int nameWidth = 100) : tabbed(tabbed), nameWidth(nameWidth) {}
    void* cast(unsigned id) override
    {
        return id == iid::WindowProducer ? static_cast<IWindowProducer*>(this) : nullptr;
    }
    IWindow* createWindow() override
    {
        ITableWindow* w = createTableWindow(string("Firewall"), tabbed);
        for (unsigned i = 0; i < (tabbed ? 2u : 1u); ++i) {
            if (tabbed)
                w->addPane("Tab " + toDecimal(int32_t(i)));
            w->addColumn(new FakeColumn(FakeColumn::Name), "Name", nameWidth, string(), true, nullptr, false);
            w->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
        }
        return queryInterface<IWindow>(w, iid::Window);
    }
    IWindow* createWindow(void*) override { return createWindow(); }
    string getType() override { return "firewall"; }
    string getSubtype() override { return string(); }
    unsigned getTypeId() override { return 1; }
    bool tabbed;
    int nameWidth;
};

struct ManagedTableTest : TableWindowTest {
    Reference<AreaHost> wmHost;
    Reference<IMessage> session = createMessage();

    void SetUp() override
    {
        TableWindowTest::SetUp();
        wmHost = new AreaHost(area);
        initWindowManager(wmHost, session);
    }
    void TearDown() override
    {
        closeManagedWindows();
        releaseWindowManager();
        TableWindowTest::TearDown();
    }
    // The tables of the one open window, in tab order.
    vector<ITable*> tables()
    {
        vector<ITable*> out;
        vector<IWindow*> panes = area->getPanes();
        EXPECT_EQ(panes.size(), 1u);
        if (!panes.empty())
            collect(panes[0], out);
        return out;
    }
    static void collect(IWindow* root, vector<ITable*>& out)
    {
        for (IWindow* c = root->getChild(nullptr); c; c = root->getChild(c)) {
            if (ITable* t = static_cast<ITable*>(c->cast(iid::Table)))
                out.push_back(t);
            else
                collect(c, out);
        }
    }
    static vector<string> names(ITable* t)
    {
        vector<string> out;
        vector<TableColumnInfo> columns = tableColumns(t);
        for (unsigned i = SYS_COLUMNS_CNT; i < columns.size(); ++i)
            out.push_back(columns[i].name);
        return out;
    }
    static TableColumnInfo column(ITable* t, unsigned col) { return tableColumns(t)[col]; }
    // The one open window's frame, dragged by (dx, dy) at its caption or,
    // with `edge`, at the middle of its right edge, as a user drags it.
    MdiChildFrame* drag(int dx, int dy, bool edge = false)
    {
        MdiChildFrame* f = frame();
        Rect c = f->captionRect();
        Rect client = f->getClientAreaBounds();
        Point at =
            edge ? Point(client.right - 1, client.height() / 2) : Point(c.left + 30, (c.top + c.bottom) / 2);
        f->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        f->sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + dx, at.y + dy));
        f->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x + dx, at.y + dy));
        pumpFor(50);
        return f;
    }
    MdiChildFrame* frame()
    {
        vector<IWindow*> panes = area->getPanes();
        EXPECT_EQ(panes.size(), 1u);
        return panes.empty() ? nullptr : static_cast<MdiChildFrame*>(panes[0]->cast(iid::MdiPane));
    }
    // In the header, at x.
    static void mouse(ITable* t, UINT msg, int x, WPARAM keys = 0)
    {
        t->sendMessage(msg, keys, MAKELPARAM(x, tableHeaderPoint(t, 0).y));
    }
};

// A closed window leaves its column order, widths and detail mode to the
// next window of its kind, every tab its own.
TEST_F(ManagedTableTest, ReopeningAKindRestoresItsColumnsAndDetailMode)
{
    for (bool tabbed : {false, true}) {
        SCOPED_TRACE(tabbed ? "tabbed" : "plain");
        Reference<TableKind> kind = new TableKind(tabbed);
        openWindow(kind, nullptr);
        pumpPending();
        vector<ITable*> t = tables();
        ASSERT_EQ(t.size(), tabbed ? 2u : 1u);
        ITable* changed = t.back();
        if (tabbed)
            tabsUnder(area->getPanes()[0])->selectTab(1);
        changed->layout();
        pumpPending();
        unsigned name = SYS_COLUMNS_CNT, number = SYS_COLUMNS_CNT + 1;
        // "Name" dragged by its header behind "Number", then widened.
        int x = column(changed, name).left + 10;
        int end = column(changed, number).left + column(changed, number).pixelWidth + 5;
        mouse(changed, WM_LBUTTONDOWN, x, MK_LBUTTON);
        mouse(changed, WM_MOUSEMOVE, x + 20, MK_LBUTTON);
        mouse(changed, WM_MOUSEMOVE, end, MK_LBUTTON);
        mouse(changed, WM_LBUTTONUP, end);
        ASSERT_EQ(names(changed), (vector<string> {string("Number"), string("Name"), string("Comment")}));
        int edge = column(changed, number).left + column(changed, number).pixelWidth;
        mouse(changed, WM_LBUTTONDOWN, edge - 1, MK_LBUTTON);
        mouse(changed, WM_MOUSEMOVE, edge + 29, MK_LBUTTON);
        mouse(changed, WM_LBUTTONUP, edge + 29);
        int width = column(changed, number).width;
        ASSERT_NE(width, 60);
        changed->setDetailMode(true);

        area->getPanes()[0]->destroy();
        pumpPending();
        ASSERT_TRUE(area->getPanes().empty());
        openWindow(kind, nullptr);
        pumpPending();
        t = tables();
        ASSERT_EQ(t.size(), tabbed ? 2u : 1u);
        EXPECT_EQ(names(t.back()), (vector<string> {string("Number"), string("Name"), string("Comment")}));
        EXPECT_EQ(column(t.back(), number).width, width);
        EXPECT_TRUE(t.back()->getDetailMode());
        if (tabbed) {
            EXPECT_EQ(names(t[0]), (vector<string> {string("Name"), string("Number"), string("Comment")}));
            EXPECT_FALSE(t[0]->getDetailMode());
        }
        closeManagedWindows();
        pumpPending();
    }
}

// Answers every look-up of "firewall" at once with the one kind, while it
// stands.
class KindProvider : public IObjectProvider {
public:
    explicit KindProvider(IWindowProducer* kind) : kind(kind) { registerProvider("firewall", this); }
    ~KindProvider() override { unregisterProvider("firewall", this); }
    bool lookup(string const&, unsigned, IObjectConsumer* consumer) override
    {
        return consumer->consume(kind);
    }
    Reference<IWindowProducer> kind;
};

// The messages a settings file holds.
unsigned messagesIn(std::string const& file)
{
    unsigned n = 0;
    FILE* f = fopen(file.c_str(), "rb");
    if (!f)
        return 0;
    for (;;) {
        Reference<IMessage> m = createMessage();
        if (m->read(f) == 0)
            break;
        ++n;
    }
    fclose(f);
    return n;
}

// Saving the session again, in the same process or in the next one that
// loaded it, writes as many settings as the first save: a tabbed window's
// panes and its tables' filter rows included.
TEST_F(ManagedTableTest, SavingTheSessionAgainAddsNoSettings)
{
    TempFolder temp {"session"};
    std::string file = temp.file("grows.kvw");
    Reference<TableKind> kind = new TableKind(true);
    openWindow(kind, nullptr);
    pumpPending();
    for (ITable* t : tables())
        t->showFilter(true);
    auto save = [&] {
        saveOpenWindows(getSettings(0, nullptr, 0));
        EXPECT_TRUE(writeSettings(string(file.c_str()), nullptr));
        return messagesIn(file);
    };
    // The base, the window, its two panes and their filter rows.
    unsigned once = save();
    EXPECT_EQ(once, 6u);
    EXPECT_EQ(save(), once);
    EXPECT_EQ(save(), once);

    // As the next process: the session loaded, its window reopened.
    closeManagedWindows();
    pumpPending();
    releaseWindowManager();
    loadSettings(string(file.c_str()));
    KindProvider provider(kind);
    initWindowManager(wmHost, getSettings(0, nullptr, 0));
    pumpPending();
    vector<ITable*> t = tables();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(t[0]->isFilterShown());
    EXPECT_TRUE(t[1]->isFilterShown());
    EXPECT_EQ(save(), once);
    EXPECT_EQ(save(), once);
}

// A window closed where the user put it and at the size he gave it opens
// there again, in detail mode too: that mode draws the label and value
// columns only, asks for no more room than they take, and is in place
// before the window is fitted to what it needs.
TEST_F(ManagedTableTest, AReopenedWindowStandsWhereItWasClosed)
{
    area->setBounds(nullptr, Rect(0, 0, 800, 700), 0);
    for (bool tabbed : {false, true})
        for (bool detail : {false, true}) {
            SCOPED_TRACE(tabbed ? "tabbed" : "plain");
            SCOPED_TRACE(detail ? "in detail mode" : "with its columns");
            // Its columns wider than its detail mode's labels and values.
            Reference<TableKind> kind = new TableKind(tabbed, 300);
            openWindow(kind, nullptr);
            pumpFor(50);
            drag(detail ? -20 : 40, 10);
            int columns = frame()->computeSize(0, 0).x;
            if (detail)
                for (ITable* t : tables())
                    t->setDetailMode(true);
            // Narrower than the columns in detail mode, wider with them.
            drag(detail ? -150 : 60, 0, true);
            Rect closed = frame()->getBounds();
            if (detail)
                ASSERT_LT(closed.width(), columns);
            frame()->destroy();
            pumpFor(50);
            openWindow(kind, nullptr);
            pumpFor(50);
            EXPECT_EQ(frame()->getBounds(), closed);
            // Rows arriving, a status line: the content lays itself out again.
            tables()[0]->relayout();
            pumpFor(50);
            EXPECT_EQ(frame()->getBounds(), closed);
            EXPECT_EQ(tables()[0]->getDetailMode(), detail);
            closeManagedWindows();
            pumpFor(50);
        }
}

// The filter row takes room of its own while it is shown; hidden again, it
// gives that room back, also when the window was moved in between.
TEST_F(ManagedTableTest, AFilterRowGrowsTheWindowOnlyWhileItIsShown)
{
    // Room below for the row.
    area->setBounds(nullptr, Rect(0, 0, 700, 700), 0);
    Reference<TableKind> kind = new TableKind(false);
    openWindow(kind, nullptr);
    pumpFor(50);
    ITable* t = tables()[0];
    Rect opened = frame()->getBounds();
    t->showFilter(true);
    pumpFor(50);
    ASSERT_GT(frame()->getBounds().height(), opened.height());
    t->showFilter(false);
    pumpFor(50);
    EXPECT_EQ(frame()->getBounds(), opened);

    t->showFilter(true);
    pumpFor(50);
    drag(15, 25);
    t->showFilter(false);
    pumpFor(50);
    EXPECT_EQ(
        frame()->getBounds(), Rect(opened.left + 15, opened.top + 25, opened.right + 15, opened.bottom + 25));
}

}  // namespace

TEST(TableWindowStops, ATabOnAWindowMadeWithoutTabsStopsTheProgram)
{
    HelperRun run = runHelper("windowstops", "addtab");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("made"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ASSERT in api/tablepane:1146"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("used"), std::string::npos) << run.output;
}
