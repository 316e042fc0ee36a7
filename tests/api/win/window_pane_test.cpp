// The table pane over a scripted map: its layout, the toolbar items a map
// shows, command states against selection, dynamic rows and permissions,
// and the commands as the map receives them, driven by clicks, keys,
// drags and context-menu choices sent as real window messages.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/container/maprows.h"
#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/window/objectwindow.h"
#include "api/window/tablepane.h"
#include "core/convert/filter.h"
#include "core/message.h"
#include "core/settingsfile.h"
#include "qaw/ole/ole.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/column.h"
#include "qaw/table/readout.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/toolbar.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/pane_support.h"
#include "tests/qaw/filter_by_hand.h"
#include "tests/qaw/widget_fixture.h"

using namespace tablePane;

namespace {

// Points at the running test's seen list between SetUp and TearDown and is null otherwise. Rows
// and maps share it, so the order of entries is the order in which requests arrived.
std::vector<std::string>* journal = nullptr;

void note(std::string const& what)
{
    // With no test's list attached the entry is dropped.
    if (journal)
        journal->push_back(what);
}

// One element of the fake map. Its fields are plain data that a test sets directly and that the
// pane reads and writes through RowPacker by field id.
class Row : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    // Opening a row's window is recorded; no window is made.
    IWindow* createWindow() override
    {
        note("open " + std::string(name.c_str()));
        return nullptr;
    }
    // Appends as many null entries as the count in flags and returns that count: with flags = 3
    // the list grows by three nulls and the answer is 3.
    unsigned getFlags(vector<IFlag*>& out) override
    {
        out.insert(out.end(), flags, nullptr);
        return flags;
    }
    string name;
    // Written by RowPacker::setValue and read by FakeMap::store, which turns it into "on" or "off"
    // in the journal.
    bool enabled = true;
    bool dynamic = false;
    unsigned flags = 0;
};

// Enabled (1) and comment (4) only when the map's type has them; every row
// answers the dynamic mark (2).
class RowPacker : public IPacker {
public:
    bool enabledField = true;
    bool commentField = true;
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const&, void*) override {}
    void pack(zq::message&, void const*) override {}
    bool setValue(uint32_t id, void* record, void const* value) override
    {
        // A false answer leaves the row untouched. Only the enabled mark can be written; the
        // dynamic mark can be read but is refused here.
        if (id != packerId::kEnabled || !enabledField)
            return false;
        // The void pointer was made from an IObject pointer, so it has to go back to IObject
        // first. A direct cast to Row would skip any adjustment between the base and the derived
        // object.
        static_cast<Row*>(static_cast<IObject*>(record))->enabled = *static_cast<bool const*>(value);
        return true;
    }
    bool getValue(uint32_t id, void const* record, void* out) override
    {
        Row const* row = static_cast<Row const*>(static_cast<IObject const*>(record));
        if (id == packerId::kDynamic)
            *static_cast<bool*>(out) = row->dynamic;
        else if (id == packerId::kEnabled && enabledField)
            *static_cast<bool*>(out) = row->enabled;
        else
            return false;
        return true;
    }
    // Tells which fields the type has, apart from any one row. The two switches let a test take
    // the enabled or the comment field away, while the dynamic mark is present in each case.
    bool has(uint32_t id) override
    {
        return id == packerId::kDynamic || (id == packerId::kEnabled && enabledField) ||
            (id == packerId::kComment && commentField);
    }
    bool isKey(uint32_t) override { return false; }
};

// One packer serves the rows and the maps of a test. SetUp makes a new one, so a switch turned off
// in one test is on again in the next.
Reference<RowPacker> packer;
IPacker* Row::getPacker() { return packer; }
// Creator handed to the object factory. The name "new" is what later shows in the journal as "open
// new". The result passes through IObject before it becomes a void pointer, matching the casts in
// RowPacker.
void* makeRow(zq::message const&)
{
    Row* row = new Row;
    row->name = "new";
    return static_cast<IObject*>(row);
}
// A second creator whose name differs, so that "open tunnel" in the journal proves which type was
// picked from a menu.
void* makeTunnel(zq::message const&)
{
    Row* row = new Row;
    row->name = "tunnel";
    return static_cast<IObject*>(row);
}

// Rows 1..n in order; every request is written to the journal.
class FakeMap : public IGenericMap, public MapRows {
public:
    // By default a map allows adding, removing and storing, and is neither ordered nor movable.
    // The can values for add and remove decide whether a button is shown, the may values whether
    // it is enabled. Tests that change a map already on show follow with policyChanged() or
    // setMap().
    struct Policy {
        bool canAdd = true, canRemove = true, mayAdd = true, mayRemove = true, canStore = true;
        bool readOnly = false, ordered = false, canMove = false;
    } policy;

    // Ids start at 1 while display rows start at 0, so display row 1 is id 2, named "row2". Keep
    // this offset in mind when reading the tables of cases below.
    explicit FakeMap(unsigned n) : factory(createObjectFactory(makeRow, 0x20))
    {
        for (unsigned id = 1; id <= n; ++id) {
            Reference<Row> row = new Row;
            row->name = "row" + string(std::to_string(id).c_str());
            row->setID(id);
            row->setOwner(this);
            rows.push_back(row);
        }
    }
    void* cast(unsigned id) override
    {
        // The cast to ITableData comes before the pointer turns into void, so the caller gets the
        // address of that base. Other ids go to the base class.
        return id == iid::TableData ? static_cast<ITableData*>(this) : IGenericMap::cast(id);
    }
    // Answers null for an id that is not in the map, as findObject does.
    Row* row(unsigned id) { return static_cast<Row*>(findObject(id)); }
    // Sends the same kind of event as state(), but to the separate list of policy listeners. The
    // reference keeps the event alive while the listeners run.
    void policyChanged()
    {
        Reference<IEvent> e = new ObjectMapEvent(this, mapEvent::kStateChanged, 0, false);
        policyListeners.notify(e);
    }
    void state(unsigned code)
    {
        Reference<IEvent> e = new ObjectMapEvent(this, mapEvent::kStateChanged, code, false);
        stateListeners.notify(e);
    }

    // The owner.
    void addObserver(IObject*, EventListener*) override {}
    void removeObserver(IObject*, EventListener*) override {}
    // Records the row as it stands at the time of the call. The new enabled value must therefore
    // be in the row before the request is made; nothing is changed here.
    void store(IObject* o, EventListener*) override
    {
        note("store " + std::to_string(o->getID()) + (static_cast<Row*>(o)->enabled ? " on" : " off"));
    }
    void refresh(IObject*, uint32_t) override {}
    bool canStore() override { return policy.canStore; }
    string getTypeKey() override { return string("rows"); }
    void changed(IObject*) override {}

    bool canGetAll() override { return true; }
    bool canGetObject() override { return true; }
    bool canSet() override { return true; }
    bool canAdd() override { return policy.canAdd; }
    bool canRemove() override { return policy.canRemove; }
    bool canMove() override { return policy.canMove; }
    bool mayAdd() override { return policy.mayAdd; }
    bool mayRemove() override { return policy.mayRemove; }
    bool mayGetAll() override { return true; }
    bool mayMove() override { return policy.canMove; }
    unsigned getKeyValue() override { return 0; }
    bool isReadOnly() override { return policy.readOnly; }
    bool isOrdered() override { return policy.ordered; }
    IObjectFactory* getFactory() override { return factory; }
    IPacker* getPacker() override { return packer; }
    // Gives the new object its owner and id but does not add it to rows, so the number of rows
    // stays as the constructor made it.
    IObject* createObject(zq::message const& msg, unsigned id) override
    {
        IObject* o = factory->create(msg);
        o->setOwner(this);
        o->setID(id);
        return o;
    }
    // Appends to the list without clearing it first, in display order.
    void getIds(vector<unsigned>& out) override
    {
        for (auto& r : rows)
            out.push_back(r->getID());
    }
    IObject* findObject(unsigned id) override
    {
        for (auto& r : rows)
            if (r->getID() == id)
                return r;
        return nullptr;
    }
    // Never creates: an unknown id gives null, just as in findObject.
    IObject* getOrCreate(unsigned id) override { return findObject(id); }
    void clearView() override {}
    void reload(unsigned) override { note("reload"); }
    void cancelLoad() override {}
    void watchObject(IObject*) override {}
    void unwatchObject(IObject*) override {}
    // Recorded as a store, so the journal does not tell the two requests apart.
    void setObject(IObject* o, EventListener* l) override { store(o, l); }
    // Only records the request. The row stays in the map, which lets later cases in the same test
    // select and remove it again.
    void removeObject(IObject* o, EventListener*) override { note("remove " + std::to_string(o->getID())); }
    // Records the move and leaves the order of rows alone, so each drag in a test starts from
    // 1..n. A target of kNoKey means behind the last row and is written as "end".
    void moveObject(IObject* o, unsigned before, EventListener*) override
    {
        note("move " + std::to_string(o->getID()) + " before " +
            (before == kNoKey ? std::string("end") : std::to_string(before)));
    }
    void addPolicyListener(EventListener* l) override { policyListeners.addListener(l); }
    void removePolicyListener(EventListener* l) override { policyListeners.removeListener(l); }
    void addStateListener(EventListener* l) override { stateListeners.addListener(l); }
    void removeStateListener(EventListener* l) override { stateListeners.removeListener(l); }

    IObject* getObject(unsigned id) override { return findObject(id); }
    unsigned getId(IObject* o) override { return o->getID(); }
    // Answers kNoKey for the last row and for an object not in the map. The test i + 1 < size also
    // holds up for an empty map, where size - 1 would wrap around.
    unsigned nextId(IObject* o) override
    {
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].get() == o)
                return rows[i + 1]->getID();
        return kNoKey;
    }
    unsigned parentId(IObject*) override { return kNoKey; }
    // The zero-based display index, or kNoKey for an object that is not in the map.
    unsigned position(IObject* o) override
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].get() == o)
                return unsigned(i);
        return kNoKey;
    }
    unsigned getObjectCount() override { return unsigned(rows.size()); }
    string getErrorText(bool* link) override
    {
        // The caller may pass null when it does not want the link answer.
        if (link)
            *link = false;
        return string();
    }
    string getStatusText() override { return string(); }
    // Walks a copy of the ids taken now, which the iterator receives by move.
    IElementIterator* createIterator() override
    {
        vector<unsigned> ids;
        getIds(ids);
        return createIdIterator(this, std::move(ids));
    }
    void getRowStyle(IObject*, RowStyle&) override {}
    string getComment(IObject*) override { return string(); }
    void getExtraLines(IObject*, vector<string>&) override {}
    void setFilters(vector<IFilterTest*> const&) override {}
    void addObserver(EventListener* l) override { observers.addListener(l); }
    void removeObserver(EventListener* l) override { observers.removeListener(l); }

    // Public so that a test can add types to it or replace it. Both must happen before setMap()
    // for the pane to take them into account.
    Reference<IObjectFactory> factory;
    vector<Reference<Row>> rows;
    Notifier observers;
    Notifier policyListeners;
    Notifier stateListeners;

protected:
    // The map serves as its own source of rows for the MapRows base.
    IGenericMap* rowsOf() override { return this; }
};

// Counts how often it is called, to show that a menu entry reached its own listener and no other.
struct CountingListener : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// The full lengths of a menu's item texts (the shared chooser reads at most
// 127 bytes), then the usual answer.
std::vector<int> itemLengths;
// Takes the place of the shared chooser where a test needs text lengths. It measures first and
// then lets the shared chooser make the choice, so itemTexts is still filled.
int measuringChooser(IMenu* menu, IWindow*, Point const&)
{
    // Only the lengths of the latest menu are kept.
    itemLengths.clear();
    HMENU h = menu->getHandle();
    // Asked with no buffer, GetMenuStringA returns the text's length and copies nothing. Items are
    // addressed by position, so the entries line up with the order in the menu.
    for (int i = 0; i < GetMenuItemCount(h); ++i)
        itemLengths.push_back(GetMenuStringA(h, UINT(i), nullptr, 0, MF_BYPOSITION));
    return WidgetTest::chooser(menu);
}

// Builds a pane in a real top window and drives it through table, toolbar and menu helpers. A test
// calls make() first, acts, then compares take(), visible(), enabled() or titles() with what it
// expects.
struct PaneTest : WidgetTest {
    std::vector<std::string> seen;
    Reference<FakeMap> map;
    Reference<ITablePane> pane;
    Reference<Desk> windows;
    Reference<IMessage> session;

    void SetUp() override
    {
        top = new FillingTopWindow;
        WidgetTest::SetUp();
        packer = new RowPacker;
        journal = &seen;
        session = createMessage();
        // The area in which comment editors open; titles() reads its panes.
        windows = new Desk(Rect(420, 10, 820, 310));
        initWindowManager(windows, session);
    }
    // Undoes SetUp with the pane going first. Its window is destroyed while the map still exists,
    // because the pane is registered as a listener there. The journal and the packer are let go
    // only after the window manager has stopped, so late calls still find them.
    void TearDown() override
    {
        // Tests that destroy the window themselves also set pane to null, which keeps it from
        // being destroyed twice.
        if (pane)
            window()->destroy();
        pane = nullptr;
        map = nullptr;
        releaseCommentManager();
        closeManagedWindows();
        stopWindowManager();
        releaseWindowManager();
        windows = nullptr;
        journal = nullptr;
        packer = nullptr;
        WidgetTest::TearDown();
    }

    // Puts a pane with a Name column into the top window and shows a map of the given size. With
    // rows = 0 no map is made, but one left by an earlier call in the same test is shown again
    // until the test sets another.
    void make(bool editable, bool compact, unsigned rows = 0, IFilter* nameFilter = nullptr)
    {
        pane = createTablePane(editable, compact);
        pane->addColumn(new ObjectNameColumn, "Name", 100, string(), true, nameFilter, false);
        if (rows) {
            map = new FakeMap(rows);
            // The policy is settled before setMap() below, so the pane sees it from the start.
            adjust(map->policy);
        }
        top->add(window());
        top->layout();
        if (map)
            pane->setMap(map);
        pumpPending();
        // The top window is made active before the table asks for the focus, since the key helpers
        // aim at the table.
        SetActiveWindow(top->getHandle());
        pane->getTable()->requestFocus();
    }
    // Hook for derived fixtures that need another policy on the maps made by make().
    virtual void adjust(FakeMap::Policy&) {}

    IWindow* window() { return queryInterface<IWindow>(pane, iid::Window); }
    // Null for a pane made without a toolbar. visible(), enabled() and clickButton() need one.
    Toolbar* bar() { return queryInterface<Toolbar>(pane, iid::Toolbar); }
    ITable* table() { return pane->getTable(); }

    // The toolbar items that are visible, and those enabled among them.
    std::vector<int> visible()
    {
        std::vector<int> out;
        for (unsigned i = 0; i < bar()->getButtonCount(); ++i)
            if (bar()->getButton(i)->isVisible())
                out.push_back(bar()->getButton(i)->id);
        return out;
    }
    // Looks at six commands in this fixed order, whatever their order in the toolbar. Visibility
    // is not checked: Copy can be listed here although its button stays hidden until copy hooks
    // are set.
    std::vector<int> enabled()
    {
        std::vector<int> out;
        for (int id : {kAdd, kRemove, kEnable, kDisable, kComment, kCopy})
            if (bar()->findButton(id)->isEnabled())
                out.push_back(id);
        return out;
    }

    Point rowPoint(int row) { return tableRowPoint(table(), row); }
    void mouse(UINT msg, Point const& p, WPARAM keys = 0) { tableMouse(table(), msg, p, keys); }
    // Takes display indexes, not ids: select({0, 2}) picks ids 1 and 3 in an unsorted, unfiltered
    // map.
    void select(std::vector<int> const& rows) { selectTableRows(table(), rows); }
    void key(int vk, bool ctrl = false) { pressTableKey(table(), vk, ctrl); }
    void clickButton(int id) { clickToolbarButton(bar(), id); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (IWindow* p : windows->area->getPanes())
            out.push_back(p->getText().c_str());
        return out;
    }
    // The context menu over a row (-1: below the rows); answers its texts.
    std::vector<std::string> contextMenu(int row, int choice = 0)
    {
        // For "no row" the point lies 5 pixels above the bottom of the client area, so the rows
        // must not fill the pane. With a height of 200 the click lands at y = 195.
        Point p = row < 0 ? Point(rowPoint(0).x, table()->getClientAreaBounds().height() - 5) : rowPoint(row);
        // The answer has to be set before the click, because the menu opens and is answered while
        // the click is being handled.
        chooseMenu(choice);
        mouse(WM_RBUTTONDOWN, p, MK_RBUTTON);
        mouse(WM_RBUTTONUP, p);
        // Back to choosing nothing, so a menu opened later in the test has no effect by accident.
        chooseMenu(0);
        std::vector<std::string> texts;
        for (string const& t : itemTexts)
            texts.push_back(t.c_str());
        return texts;
    }
    // Hands over the journal and leaves it empty. Calling it without using the result discards
    // what the preparation of a case recorded.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(seen);
        return out;
    }
};

TEST_F(PaneTest, ThePartsFollowEditableAndCompact)
{
    struct {
        bool editable, compact;
        bool toolbar, statusBar, findBox;
        std::vector<int> items;  // visible toolbar items without a map
    } const cases[] = {
        {false, true, false, false, false, {}},
        {true, true, true, false, false, {kFilter, kFilterSeparator}},
        {false, false, true, true, true, {}},
        {true, false, true, true, true, {kFilter, kFilterSeparator}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editable << c.compact);
        make(c.editable, c.compact);
        EXPECT_EQ(bar() != nullptr, c.toolbar);
        EXPECT_EQ(pane->cast(iid::StatusBar) != nullptr, c.statusBar);
        EXPECT_EQ(tableSettings(table()).findEdit, c.findBox);
        EXPECT_EQ(pane->cast(iid::Table), static_cast<void*>(pane->getTable()));
        EXPECT_NE(pane->cast(iid::Persistent), nullptr);
        if (bar()) {
            EXPECT_EQ(visible(), c.items);
            // Copy and paste hooks show their buttons only on an editable pane.
            pane->setCopyHooks(nullptr);
            // Null hooks are enough here: the call itself brings the buttons up, whether or not
            // there is anything to paste.
            pane->setPasteHooks(nullptr);
            // The expected list is the one from before plus the three clipboard items at its end,
            // which also pins their place in the toolbar.
            std::vector<int> after = c.items;
            if (c.editable)
                after.insert(after.end(), {kCopy, kPaste, kClipboardSeparator});
            EXPECT_EQ(visible(), after);
            // Freeze pauses the table while it is pressed.
            pane->addFreezeButton();
            clickButton(kFreeze);
            EXPECT_TRUE(tableSettings(table()).paused);
            clickButton(kFreeze);
            EXPECT_FALSE(tableSettings(table()).paused);
        }
        // Each case builds its own pane, so the window goes at the end of the round, and pane is
        // cleared for TearDown.
        window()->destroy();
        pane = nullptr;
    }
}

TEST_F(PaneTest, TheMapDecidesTheItemsShown)
{
    // In the read-only case Add stays because canAdd is true, while the state and comment items go
    // although the type has both fields.
    struct {
        char const* what;
        bool canAdd, canRemove, readOnly, enabledField, commentField;
        std::vector<int> items;
    } const cases[] = {
        {"everything", true, true, false, true, true,
            {kAdd, kRemove, kEditSeparator, kEnable, kDisable, kStateSeparator, kComment, kCommentSeparator,
                kFilter, kFilterSeparator}},
        {"remove only, no fields", false, true, false, false, false,
            {kRemove, kEditSeparator, kFilter, kFilterSeparator}},
        {"read-only", true, false, true, true, true, {kAdd, kEditSeparator, kFilter, kFilterSeparator}},
        {"comments but no state", false, false, false, false, true,
            {kComment, kCommentSeparator, kFilter, kFilterSeparator}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        make(true, false);
        map = new FakeMap(3);
        // The map's policy and the packer's fields are all set before setMap(), which is when the
        // pane works out its items.
        map->policy.canAdd = c.canAdd;
        map->policy.canRemove = c.canRemove;
        map->policy.readOnly = c.readOnly;
        packer->enabledField = c.enabledField;
        packer->commentField = c.commentField;
        pane->setMap(map);
        EXPECT_EQ(visible(), c.items);
        // The table's comment setting follows the field alone: in the read-only case it is true
        // while the Comment button is hidden.
        EXPECT_EQ(tableSettings(table()).commentsAvailable, c.commentField);
        // Taking the map away hides them all again.
        pane->setMap(nullptr);
        EXPECT_EQ(visible(), (std::vector<int> {kFilter, kFilterSeparator}));
        EXPECT_EQ(pane->currentMap(), nullptr);
        window()->destroy();
        pane = nullptr;
    }
}

TEST_F(PaneTest, CommandStatesFollowSelectionDynamicRowsAndPermissions)
{
    // The rows column holds display indexes and the dynamic column ids, so {1} with {2} means the
    // same row. One plain row in the selection is enough for Enable and Disable. Without edit
    // permission Add and Copy go as well, and only Remove is left.
    struct {
        char const* what;
        std::vector<int> rows;          // display indexes selected
        std::vector<unsigned> dynamic;  // ids of dynamic rows
        bool mayRemove, canStore, editAllowed, removeAllowed;
        std::vector<int> enabled;
    } const cases[] = {
        {"nothing selected", {}, {}, true, true, true, true, {kAdd}},
        {"one row", {1}, {}, true, true, true, true, {kAdd, kRemove, kEnable, kDisable, kComment, kCopy}},
        {"two rows: no comment", {0, 2}, {}, true, true, true, true,
            {kAdd, kRemove, kEnable, kDisable, kCopy}},
        {"one dynamic row", {1}, {2}, true, true, true, true, {kAdd, kRemove, kCopy}},
        {"a dynamic and a plain row", {0, 1}, {2}, true, true, true, true,
            {kAdd, kRemove, kEnable, kDisable, kCopy}},
        {"removal not allowed by the device", {1}, {}, false, true, true, true,
            {kAdd, kEnable, kDisable, kComment, kCopy}},
        {"the map cannot store", {1}, {}, true, false, true, true, {kAdd, kRemove, kCopy}},
        {"no edit permission", {1}, {}, true, true, false, true, {kRemove}},
        {"no remove permission", {1}, {}, true, true, true, false,
            {kAdd, kEnable, kDisable, kComment, kCopy}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        make(true, false, 4);
        // Marked before the selection is made, since the states are worked out from the rows
        // selected.
        for (unsigned id : c.dynamic)
            map->row(id)->dynamic = true;
        map->policy.mayRemove = c.mayRemove;
        map->policy.canStore = c.canStore;
        map->policyChanged();
        pane->setPermissions(c.editAllowed, c.removeAllowed);
        select(c.rows);
        EXPECT_EQ(enabled(), c.enabled);
        window()->destroy();
        pane = nullptr;
    }
}

namespace {

// Copies the selected rows' keys as the clipboard's data and records what a
// paste receives.
struct KeyHooks : ICopyHooks, IPasteHooks {
    // Lies in the range Windows keeps for an application's private clipboard formats, which need
    // no registration.
    static unsigned format() { return CF_PRIVATEFIRST + 3; }
    // Writes up to eight keys into a block of fixed size padded with zeros. It answers false when
    // the source has no table or nothing is selected, so no empty data is offered.
    bool fill(IBase* source, IDataObject* data) override
    {
        ITable* table = static_cast<ITable*>(source->cast(iid::Table));
        vector<unsigned> keys;
        if (table)
            table->getSelectedKeys(keys);
        unsigned out[8] = {};
        for (size_t i = 0; i < keys.size() && i < 8; ++i)
            out[i] = keys[i];
        return !keys.empty() && setData(data, format(), out, sizeof out);
    }
    bool complete(IDataObject*) override { return true; }
    void released(IDataObject*) override {}
    int canPaste(IBase*, IDataObject* data, Point const&) override { return hasData(data, format()) ? 1 : 0; }
    bool paste(IBase* target, IDataObject* data, Point const&) override
    {
        // Noted before the data is read, so the target is known even if reading fails.
        pastedInto = target;
        unsigned keys[8] = {};
        if (!getData(data, format(), keys, sizeof keys))
            return false;
        pasted.assign(keys, keys + 8);
        // Drops the padding: {1, 3, 0, 0, 0, 0, 0, 0} becomes {1, 3}. That works because row ids
        // start at 1 and zero is never a key.
        while (!pasted.empty() && pasted.back() == 0)
            pasted.pop_back();
        return true;
    }
    void dragLeft(IBase*, IDataObject*) override {}
    std::vector<unsigned> pasted;
    IBase* pastedInto = nullptr;
};

}  // namespace

TEST_F(PaneTest, CopyAndPasteCarryTheSelectedRowsThroughTheClipboard)
{
    // The OLE clipboard needs OLE initialized on this thread. The test ends in reverse order: the
    // clipboard lets go of the data object, the window is destroyed, then OLE is closed.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    make(true, false, 3);
    Reference<KeyHooks> hooks = new KeyHooks;
    pane->setCopyHooks(hooks);
    pane->setPasteHooks(hooks);
    select({0, 2});
    clickButton(kCopy);
    clickButton(kPaste);
    std::vector<unsigned> keys;
    // The expected keys are read from the rows shown at these positions, in the order of display.
    for (int row : {0, 2})
        keys.push_back(static_cast<IObject*>(tableRowElement(table(), row))->getID());
    EXPECT_EQ(hooks->pasted, keys);
    EXPECT_EQ(hooks->pastedInto, static_cast<IBase*>(pane->getTable()));
    // Another selection pastes what was copied, not what is selected now.
    select({1});
    // Cleared so that the second comparison cannot pass on the result of the first paste.
    hooks->pasted.clear();
    clickButton(kPaste);
    EXPECT_EQ(hooks->pasted, keys);
    OleSetClipboard(nullptr);
    window()->destroy();
    pane = nullptr;
    OleUninitialize();
}

TEST_F(PaneTest, TheDevicesPolicyChangesTheStatesAtOnce)
{
    make(true, false, 3);
    select({0});
    EXPECT_EQ(enabled(), (std::vector<int> {kAdd, kRemove, kEnable, kDisable, kComment, kCopy}));
    map->policy.mayAdd = false;
    map->policy.mayRemove = false;
    // The selection is not touched again: the event alone must bring the states up to date.
    map->policyChanged();
    EXPECT_EQ(enabled(), (std::vector<int> {kEnable, kDisable, kComment, kCopy}));
    // After the window is gone the map no longer reaches the pane.
    window()->destroy();
    // The fixture still holds the map, so its listener lists can be read after the window is gone.
    EXPECT_EQ(map->policyListeners.size(), 0u);
    EXPECT_EQ(map->stateListeners.size(), 0u);
    pane = nullptr;
}

TEST_F(PaneTest, ButtonsAndKeysReachTheMap)
{
    make(true, false, 4);
    // Id 3 is display row 2, the one that Disable has to leave out in the third case.
    map->row(3)->dynamic = true;
    // The cases share one pane and one map, so changes to enabled carry over. Row 1 goes on with
    // Ctrl+E and off with keypad minus; row 2 goes off with Disable and on again with Ctrl+E. The
    // two checks after the loop rest on that order.
    struct {
        char const* what;
        std::vector<int> rows;
        int button;  // clicked, or 0 for the key
        int vk;
        bool ctrl;
        std::vector<std::string> requests;
    } const cases[] = {
        {"remove two", {0, 3}, kRemove, 0, false, {"remove 1", "remove 4"}},
        {"delete key", {1}, 0, VK_DELETE, false, {"remove 2"}},
        {"disable skips the dynamic row", {1, 2}, kDisable, 0, false, {"store 2 off"}},
        {"ctrl+E", {0, 1}, 0, 'E', true, {"store 1 on", "store 2 on"}},
        {"keypad minus", {0}, 0, VK_SUBTRACT, false, {"store 1 off"}},
        {"F5 reloads", {}, 0, VK_F5, false, {"reload"}},
        {"insert opens a new object", {}, 0, VK_INSERT, false, {"open new"}},
        {"add button", {}, kAdd, 0, false, {"open new"}},
        {"double click opens", {}, -1, 0, false, {"open row2"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.rows);
        // Selecting comes first and anything it recorded is thrown away, so only the command
        // itself is compared.
        take();
        if (c.button > 0)
            clickButton(c.button);
        else if (c.button < 0)
            mouse(WM_LBUTTONDBLCLK, rowPoint(1), MK_LBUTTON);
        else
            key(c.vk, c.ctrl);
        EXPECT_EQ(take(), c.requests);
    }
    EXPECT_FALSE(map->row(1)->enabled);
    EXPECT_TRUE(map->row(2)->enabled);
}

TEST_F(PaneTest, DisabledCommandsDoNothing)
{
    make(true, false, 3);
    map->policy.mayRemove = false;
    map->policyChanged();
    select({0});
    take();
    key(VK_DELETE);
    // Display row 1 is id 2, made dynamic before it is selected so that its commands are disabled.
    map->row(2)->dynamic = true;
    select({1});
    key('M', true);  // comment: disabled for a dynamic row
    key('E', true);
    pane->setPermissions(false, false);
    key(VK_INSERT);
    EXPECT_EQ(take(), std::vector<std::string> {});
}

TEST_F(PaneTest, CommentOpensTheEditorOfTheFirstSelectedRow)
{
    make(true, false, 3);
    select({1, 2});
    key('M', true);  // two rows: Comment is disabled
    EXPECT_EQ(titles(), std::vector<std::string> {});
    select({1});
    key('M', true);
    EXPECT_EQ(titles(), std::vector<std::string> {"Comment for row2"});
    contextMenu(0, int(kMenuComment));
    // The right click on row 0 also selected it, so the button acts on the same object and brings
    // up no second editor.
    clickButton(kComment);  // the row 0 editor again: one per object
    std::vector<std::string> open = titles();
    // Sorted because the order of the panes is not what is being checked.
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string> {"Comment for row1", "Comment for row2"}));
}

TEST_F(PaneTest, TheAddMenuListsTheTypes)
{
    // The types are added after make() has already shown the map, so setMap() is called once more
    // below to have the pane read them. The last argument decides whether a type is listed:
    // "Hidden" appears in no menu.
    make(true, false, 2);
    map->factory->addType(7, "Tunnel", makeTunnel, true);
    map->factory->addType(8, "Hidden", makeTunnel, false);
    map->factory->addType(9, string(std::string(1000, 'x').c_str()), makeRow, true);
    pane->setMap(map);
    take();
    setMenuChooser(measuringChooser);
    // Choice 1 is the first item, Tunnel, as the journal confirms below.
    chooseMenu(1);
    clickButton(kAdd);
    chooseMenu(0);
    ASSERT_EQ(itemTexts.size(), 2u);
    EXPECT_EQ(itemTexts[0], string("Tunnel"));
    // A description's name is cut before it reaches a menu.
    EXPECT_GT(itemLengths[1], 200);
    // Together with the lower bound above, this shows that the text of 1000 characters is
    // shortened to the limit but not lost.
    EXPECT_LE(itemLengths[1], int(kMaxShownText));
    EXPECT_EQ(take(), std::vector<std::string> {"open tunnel"});

    // The context menu's Add submenu: ids from 8192, in the same order.
    contextMenu(0, int(kMenuAddType));
    // The second id is the type with the long name, made by makeRow and so recorded as "open new".
    // The hidden type between the two uses up no id.
    contextMenu(0, int(kMenuAddType) + 1);
    EXPECT_EQ(take(), (std::vector<std::string> {"open tunnel", "open new"}));
}

TEST_F(PaneTest, TypesAndEntriesFromTheDescriptionAreBounded)
{
    make(true, false, 1);
    Reference<CountingListener> entry = new CountingListener;
    pane->addMenuEntry("Entry", entry, false);
    // The loop runs one past the limit, so kMaxAddTypes + 1 types are offered and the menu must
    // show exactly kMaxAddTypes.
    for (unsigned i = 0; i <= kMaxAddTypes; ++i)
        map->factory->addType(100 + i, "T", makeTunnel, true);
    pane->addMenuEntry(string(std::string(1000, 'y').c_str()), entry, false);
    pane->setMap(map);
    // Nothing is chosen: the Add menu is opened only to count its items.
    chooseMenu(0);
    clickButton(kAdd);
    EXPECT_EQ(itemTexts.size(), size_t(kMaxAddTypes));
    take();
    // A description's entry text is cut as well.
    setMenuChooser(measuringChooser);
    // Picks the first entry, while itemLengths.back() measures the second one, whose long text
    // ends the menu. Both share one listener, and the single choice gives one call.
    contextMenu(0, int(kMenuEntry));
    EXPECT_GT(itemLengths.back(), 200);
    EXPECT_LE(itemLengths.back(), int(kMaxShownText));
    EXPECT_EQ(entry->calls, 1);
    EXPECT_EQ(take(), std::vector<std::string> {});
}

TEST_F(PaneTest, TheContextMenuOffersWhatTheMapAndRowAllow)
{
    // Three rows leave room below them, which the "no row" case needs for its click.
    make(true, false, 3);
    map->row(3)->dynamic = true;
    Reference<CountingListener> always = new CountingListener, onRow = new CountingListener;
    pane->addMenuEntry("Always", always, false);
    pane->addMenuEntry("On a row", onRow, true);
    struct {
        char const* what;
        int row;
        std::vector<std::string> own;  // the pane's part of the menu
    } const cases[] = {
        {"a plain row", 0,
            {"", "Select All\tCtrl+A", "", "Add\tINS", "", "Remove\tDEL", "Enable\tCtrl+E", "Disable\tCtrl+D",
                "Comment\tCtrl+M", "", "Always", "On a row"}},
        {"a dynamic row", 2,
            {"", "Select All\tCtrl+A", "", "Add\tINS", "", "Remove\tDEL", "", "Always", "On a row"}},
        {"no row", -1, {"", "Select All\tCtrl+A", "", "Add\tINS", "", "Always"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = contextMenu(c.row);
        // The table puts its own items first, so only the end of the menu is compared. This check
        // keeps the subtraction below from reaching before the start of the list.
        ASSERT_GE(texts.size(), c.own.size());
        EXPECT_EQ(std::vector<std::string>(texts.end() - c.own.size(), texts.end()), c.own);
    }
    // Choices act on the selection (the row clicked), the entries get the event.
    take();
    // Row 1 on display is id 2, hence "store 2 off" and "remove 2".
    contextMenu(1, int(kMenuDisable));
    contextMenu(1, int(kMenuRemove));
    contextMenu(-1, int(kMenuRemove));  // no row under the pointer: nothing
    // Entries are numbered in the order they were added, so + 1 is "On a row" and + 2 is past the
    // end.
    contextMenu(1, int(kMenuEntry) + 1);
    contextMenu(1, int(kMenuEntry) + 2);  // no such entry
    EXPECT_EQ(take(), (std::vector<std::string> {"store 2 off", "remove 2"}));
    EXPECT_EQ(onRow->calls, 1);
    EXPECT_EQ(always->calls, 0);
    contextMenu(0, int(kMenuSelectAll));
    vector<unsigned> keys;
    table()->getSelectedKeys(keys);
    EXPECT_EQ(keys.size(), 3u);
}

// Same fixture with maps whose rows have a fixed order and can be moved. adjust() runs inside
// make(), before the pane sees the map.
struct OrderedPaneTest : PaneTest {
    void adjust(FakeMap::Policy& p) override
    {
        p.ordered = true;
        p.canMove = true;
    }
    void drag(int from, int to) { dragTableRows(table(), from, to); }
};

TEST_F(OrderedPaneTest, DroppedRowsMoveLastFirst)
{
    make(true, false, 6);
    // Moving from the last row back lets each move name a row already in place. Rows 4, 5 and 6
    // dropped before 2 give 1 4 5 6 2 3. With rows 1, 3 and 5 dropped before 6, row 5 already
    // stands there, so only 3 and 1 move, giving 2 4 1 3 5 6.
    struct {
        char const* what;
        std::vector<int> rows;
        int from, to;
        std::vector<std::string> moves;
    } const cases[] = {
        {"three rows before a row above", {3, 4, 5}, 4, 1,
            {"move 6 before 2", "move 5 before 6", "move 4 before 5"}},
        {"a block onto one of its own rows", {1, 2, 3}, 1, 2, {}},
        {"scattered rows, the last already in place", {0, 2, 4}, 2, 5,
            {"move 3 before 5", "move 1 before 3"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.rows);
        take();
        drag(c.from, c.to);
        EXPECT_EQ(take(), c.moves);
    }
}

TEST_F(PaneTest, OnlyAMovableOrderedMapGetsTheMoveHandler)
{
    // Strict order follows ordered alone; the move handler needs both values.
    struct {
        bool ordered, canMove;
        bool strict, mover;
    } const cases[] = {
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (auto const& c : cases) {
        make(true, false);
        map = new FakeMap(2);
        map->policy.ordered = c.ordered;
        map->policy.canMove = c.canMove;
        pane->setMap(map);
        EXPECT_EQ(table()->getStrictOrder(), c.strict);
        EXPECT_EQ(tableSettings(table()).moveListener, c.mover);
        window()->destroy();
        pane = nullptr;
    }
    // A map that cannot move, shown after one that could, takes no moves.
    make(true, false, 2);
    // make() has shown this map as not movable, so it is set again after the change.
    map->policy.ordered = map->policy.canMove = true;
    pane->setMap(map);
    Reference<FakeMap> fixed = new FakeMap(2);
    // Replacing the map must also take away the handler set for the previous one.
    pane->setMap(fixed);
    EXPECT_FALSE(tableSettings(table()).moveListener);
}

namespace {

// "contains" over a row's name, as a text field's filter offers it.
struct NameFilter : IFilter {
    struct Test : IFilterTest {
        explicit Test(string const& part) : part(part) {}
        bool matches(void const* record) override
        {
            // toString() is not const, so the const of the record has to be removed to ask for the
            // name. The record is an IObject pointer, as in RowPacker.
            IObject* object = static_cast<IObject*>(const_cast<void*>(record));
            // Matches case exactly, and an empty part matches every name.
            return strstr(object->toString().c_str(), part.c_str()) != nullptr;
        }
        string part;
    };
    void getOperators(vector<unsigned>& out) override { out.push_back(filterOp::kContains); }
    IFilterTest* createTest(unsigned op, string const& value) override
    {
        // Null for operators other than the one that getOperators offers.
        return op == filterOp::kContains ? new Test(value) : nullptr;
    }
};

}  // namespace

// Rows "web", "dns", "ping" and "gre", some selected, then the filter panel
// opened with the Filter button and Name contains "ping" applied through its
// own fields: a selected row the filter hides leaves the selection, so the
// commands reach only what the user sees. The toolbar's states and the
// status line follow what is shown; Remove and Disable, clicked or pressed,
// act on shown rows only; with the panel closed again the hidden row is back
// and not selected.
TEST_F(PaneTest, CommandsReachOnlyTheRowsTheFilterShows)
{
    struct {
        char const* what;
        std::vector<int> rows;  // display rows selected
        std::vector<int> enabled;
        char const* filtered;
        std::vector<std::string> requests;  // Remove, Disable, Delete, Ctrl+D
        char const* unfiltered;
    } const cases[] = {
        {"web alone, hidden", {0}, {kAdd}, "1 item out of 4", {}, "4 items"},
        {"web hidden, ping shown", {0, 2}, {kAdd, kRemove, kEnable, kDisable, kComment, kCopy},
            "1 item out of 4 (1 selected)", {"remove 3", "store 3 off", "remove 3", "store 3 off"},
            "4 items (1 selected)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        make(true, false, 4, new NameFilter);
        char const* names[] = {"web", "dns", "ping", "gre"};
        // The names change after the map is on show; the filter asks each row for its current name
        // when it is tested.
        for (unsigned id = 1; id <= 4; ++id)
            map->row(id)->name = names[id - 1];
        IStatusBar* status = queryInterface<IStatusBar>(pane, iid::StatusBar);
        select(c.rows);
        clickButton(kFilter);
        ASSERT_TRUE(table()->isFilterShown());
        filterByHand(tableFilterPanel(table()), 0, "ping");
        // Lets the table finish applying the filter before rows and states are read.
        tableCatchUp(table());
        // Only "ping", id 3, is left, which is why the requests expected below name 3.
        ASSERT_EQ(tableRowCount(table()), 1u);
        EXPECT_EQ(enabled(), c.enabled);
        EXPECT_EQ(status->getCellText(0), string(c.filtered));
        take();
        // The fake map keeps a removed row, so the same row is still there for the Disable and the
        // two keys that follow.
        clickButton(kRemove);
        clickButton(kDisable);
        // The text was typed into the filter panel, so the focus has to return to the table for
        // the keys to reach its commands.
        table()->requestFocus();
        key(VK_DELETE);
        key('D', true);
        EXPECT_EQ(take(), c.requests);

        // The second click closes the panel, which also lifts the filter: the count is 4 again.
        clickButton(kFilter);
        ASSERT_FALSE(table()->isFilterShown());
        EXPECT_EQ(tableRowCount(table()), 4u);
        EXPECT_EQ(status->getCellText(0), string(c.unfiltered));
        window()->destroy();
        pane = nullptr;
    }
}

TEST_F(PaneTest, AnUnavailableTableOpensTheFilterPanel)
{
    make(true, false, 2);
    pane->addFilterColumn("Name", nullptr);
    // The first code must leave the panel closed; the next one is the one that opens it.
    map->state(0xFE000D);
    EXPECT_FALSE(table()->isFilterShown());
    map->state(0xFE000E);
    // Stated against hasColumnFilter() so that it holds either way: with a column filter the panel
    // must open, without one it must stay closed. The button's check mark has to agree.
    EXPECT_EQ(table()->isFilterShown(), table()->hasColumnFilter());
    EXPECT_EQ(bar()->isChecked(kFilter), table()->hasColumnFilter());
}

TEST_F(PaneTest, TheFlagsColumnShowsWhenASampleObjectHasFlags)
{
    // Two creators that differ only in the flag count of the object they make, 0 or 3.
    struct Flagged {
        static void* none(zq::message const&) { return static_cast<IObject*>(new Row); }
        static void* three(zq::message const&)
        {
            Row* row = new Row;
            row->flags = 3;
            return static_cast<IObject*>(row);
        }
    };
    for (auto creator : {Flagged::three, Flagged::none}) {
        make(true, false);
        map = new FakeMap(1);
        // Replaced before setMap(), as the pane takes its sample from the factory. The map's own
        // row has no flags in either round, so the column's visibility can only come from that
        // sample.
        map->factory = createObjectFactory(creator);
        pane->setMap(map);
        EXPECT_EQ(tableColumns(table())[1].visible, creator == Flagged::three);
        window()->destroy();
        pane = nullptr;
    }
}

}  // namespace
