// A table view under test: a small data source whose elements the test edits
// and announces, plain columns over the elements' fields, and a fixture that
// hosts a created table in a popup window.
#pragma once

#include <gtest/gtest.h>

#include "core/enum.h"
#include "core/tree.h"
#include "qaw/table/column.h"
#include "qaw/table/itable.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/geometry.h"
#include "tests/qaw/table_access.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/toolbar.h"
#include "tests/qaw/filter_by_hand.h"
#include "tests/qaw/widget_fixture.h"

struct FakeElement {
    unsigned key = 0;
    string name;
    int number = 0;
    unsigned parent = kTopLevel;
    int position = -1;
    string comment;
    vector<string> extra;
    vector<IFlag*> flags;
};

// Elements in the source's own order; events are sent only when the test
// calls fire() (or the helpers that say so).
class FakeData : public ITableData {
public:
    ~FakeData() override
    {
        for (FakeElement* e : order)
            delete e;
    }
    void* cast(unsigned id) override
    {
        return id == iid::TableData ? static_cast<ITableData*>(this) : nullptr;
    }

    // Appends (or inserts before the element with key `before`) without an event.
    FakeElement* put(unsigned key, string const& name, int number = 0, unsigned before = kNoKey)
    {
        FakeElement* e = new FakeElement;
        e->key = key;
        e->name = name;
        e->number = number;
        unsigned at = order.size();
        for (unsigned i = 0; i < order.size(); ++i)
            if (order[i]->key == before)
                at = i;
        order.insert(order.begin() + at, e);
        byKey[key] = e;
        return e;
    }
    FakeElement* add(unsigned key, string const& name, int number = 0, unsigned before = kNoKey)
    {
        FakeElement* e = put(key, name, number, before);
        fire(IEnumEvent::Added, key);
        return e;
    }
    // Takes the element out and announces it; the element stays allocated
    // until the source dies, as a device object outlives its removal event.
    void drop(unsigned key)
    {
        for (unsigned i = 0; i < order.size(); ++i)
            if (order[i]->key == key) {
                gone.push_back(order[i]);
                order.erase(order.begin() + i);
                byKey.erase(key);
                break;
            }
        fire(IEnumEvent::Removed, key);
    }
    FakeElement* at(unsigned key)
    {
        FakeElement** e = byKey.get(key);
        return e ? *e : nullptr;
    }
    void fire(IEnumEvent::EventType type, unsigned key)
    {
        observers.notify(createEnumEvent(type, key, false));
    }

    void* find(unsigned key) override { return at(key); }
    unsigned keyOf(void* element) override { return static_cast<FakeElement*>(element)->key; }
    unsigned nextKey(void* element) override
    {
        for (unsigned i = 0; i + 1 < order.size(); ++i)
            if (order[i] == element)
                return order[i + 1]->key;
        return kNoKey;
    }
    unsigned getParentKey(void* element) override { return static_cast<FakeElement*>(element)->parent; }
    int getPosition(void* element) override { return static_cast<FakeElement*>(element)->position; }
    unsigned count() override { return order.size(); }
    IElementIterator* createIterator() override
    {
        ++iterations;
        return new Iterator(this);
    }
    string getNotice(bool* showAll) override
    {
        if (showAll)
            *showAll = noticeLink;
        return notice;
    }
    string getStatusText() override { return statusText; }
    void showAll() override { ++showAllCalls; }
    void getRowStyle(void* element, RowStyle& style) override
    {
        style.flags = static_cast<FakeElement*>(element)->flags;
    }
    string getComment(void* element) override { return static_cast<FakeElement*>(element)->comment; }
    void getExtraLines(void* element, vector<string>& out) override
    {
        for (string const& s : static_cast<FakeElement*>(element)->extra)
            out.push_back(s);
    }
    void addObserver(EventListener* l) override { observers.addListener(l); }
    void removeObserver(EventListener* l) override { observers.removeListener(l); }
    void setFilters(vector<IFilterTest*> const& tests) override
    {
        filters.clear();
        for (IFilterTest* t : tests)
            filters.push_back(t);
    }

    vector<FakeElement*> order;
    vector<FakeElement*> gone;
    map<unsigned, FakeElement*> byKey;
    Notifier observers;
    string notice;
    bool noticeLink = false;
    string statusText;
    int showAllCalls = 0;
    int iterations = 0;
    vector<Reference<IFilterTest>> filters;

private:
    class Iterator : public IElementIterator {
    public:
        explicit Iterator(FakeData* data) : data(data) {}
        void* next() override { return index < data->order.size() ? data->order[index++] : nullptr; }
        void reset() override { index = 0; }

    private:
        Reference<FakeData> data;
        unsigned index = 0;
    };
};

// A source that tells its growth: the elements appended since a mark, until
// anything else happens to it.
class GrowingData : public FakeData {
public:
    FakeElement* append(unsigned key, string const& name, int number)
    {
        FakeElement* e = put(key, name, number);
        grown.push_back(e);
        return e;
    }
    // Anything but an append: the rows a table keeps may be stale.
    void mutate()
    {
        ++epoch;
        grown.clear();
    }
    // A new element under an old key, in its place, without an event (as a
    // bulk notice replaces an object).
    void replace(unsigned key, string const& name, int number)
    {
        FakeElement* old = at(key);
        FakeElement* e = new FakeElement;
        e->key = key;
        e->name = name;
        e->number = number;
        for (FakeElement*& slot : order)
            if (slot == old)
                slot = e;
        byKey[key] = e;
        gone.push_back(old);
        mutate();
    }
    uint64_t getGrowthMark() override { return uint64_t(epoch) << 32 | grown.size(); }
    bool addedSince(uint64_t mark, vector<void*>& added) override
    {
        size_t from = size_t(mark & 0xFFFFFFFFu);
        if (mark >> 32 != epoch || from > grown.size())
            return false;
        for (size_t i = from; i < grown.size(); ++i)
            added.push_back(grown[i]);
        return true;
    }

    vector<FakeElement*> grown;
    unsigned epoch = 1;
};

// A column over one field of FakeElement: the name compared as bytes, or the
// number. Categories: the name's first byte, or number / 10.
class FakeColumn : public ITableColumn {
public:
    enum Field { Name, Number };
    explicit FakeColumn(Field field) : field(field) {}

    int paintCell(IDC*, void*, Rect const&, Color const&, string const&, bool) override { return 0; }
    IWindow* createTooltip(IDC*, void*, Rect const&) override { return nullptr; }
    bool isCompact() override { return true; }
    bool hasValue(void*) override { return true; }
    string getText(void* row) override
    {
        FakeElement* e = static_cast<FakeElement*>(row);
        return field == Name ? e->name : toDecimal(int32_t(e->number));
    }
    bool less(void* a, void* b) override
    {
        FakeElement* x = static_cast<FakeElement*>(a);
        FakeElement* y = static_cast<FakeElement*>(b);
        if (field == Number)
            return x->number < y->number;
        return compareBytes(x->name.c_str(), x->name.size(), y->name.c_str(), y->name.size()) < 0;
    }
    INotifier* getNotifier() override { return nullptr; }
    int getCategory(void* row) override
    {
        FakeElement* e = static_cast<FakeElement*>(row);
        return field == Number ? e->number / 10 : (e->name.empty() ? -1 : (unsigned char)e->name[0]);
    }
    string getCategoryText(void* row) override { return getText(row); }
    IFont* getFont(void*) override { return nullptr; }
    IConvertor* getConvertor() override { return nullptr; }

    Field field;
};

// Records the events a listener receives.
struct CountingListener : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// Keeps the last status text instead of writing a status bar cell.
struct RecordingStatus : IStatusText {
    RecordingStatus() : IStatusText(createStatusBar(), 0) {}
    void setText(string const& text) override
    {
        last = text;
        ++writes;
    }
    string last;
    unsigned writes = 0;
};

// The rows as the table holds them, in display order (no due reload or
// sort runs).
inline vector<Row> rowsOf(Table* t)
{
    vector<Row> out;
    for (unsigned i = 0; i < t->rowCount(); ++i)
        out.push_back(t->rowAt(int(i)));
    return out;
}

// A point inside row `row` (a display index) of a shown table, x a few
// pixels into the first data column.
inline Point rowPointOf(Table* t, int row, int dx = 0)
{
    Rect c = tableGeometry(t).contentArea();
    int y = c.top + t->metrics().headerHeight + tableGeometry(t).rowTop(row) - tableGeometry(t).getScrollY() +
        t->rowAt(row).categoryHeight + 2;
    return Point(tableGeometry(t).columnLeft(SYS_COLUMNS_CNT) + 5 + dx, y);
}

// A left click on the row as the mouse sends it; keys adds MK_SHIFT or MK_CONTROL.
inline void clickRowOf(Table* t, int row, WPARAM keys = 0)
{
    Point p = rowPointOf(t, row);
    t->sendMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
}

// A click on the header over data column `column` (counted from the first
// data column) as the mouse sends it.
inline void clickHeaderOf(ITable* t, unsigned column)
{
    Point p = tableHeaderPoint(t, column);
    t->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// The second press of a double click there, which Windows sends as
// WM_LBUTTONDBLCLK after the first press's click.
inline void doubleClickHeaderOf(ITable* t, unsigned column)
{
    Point p = tableHeaderPoint(t, column);
    t->sendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// Fills row i of the filter panel (made as needed) as the user would:
// column, operator (none when negative), value.
inline void fillFilterRow(FilterPanel* panel, unsigned i, int column, int op, char const* value)
{
    while (panel->getRowCount() <= i)
        panel->getRow(panel->getRowCount() - 1)->getButtons()->clickButton(FilterRow::kAddButton);
    FilterRow* row = panel->getRow(i);
    row->chooseColumn(column);
    if (op >= 0)
        row->chooseOperator(static_cast<unsigned>(op));
    row->typeValue(string(value));
}

// Sort codes naming a column the table lacks leave it unsorted, as a view
// saved with more columns does: the rows keep their source's order.
inline void unsort(ITable* t) { t->setSortCodes({127}); }

struct TableTest : WidgetTest {
    Reference<FakeData> data = new FakeData;
    Reference<ITable> table;

    void SetUp() override
    {
        WidgetTest::SetUp();
        table = createTable(false);
    }
    void TearDown() override
    {
        table = nullptr;
        WidgetTest::TearDown();
    }

    Table* impl() { return static_cast<Table*>(table.get()); }
    // Columns "Name" and "Number" (data columns 0 and 1).
    void addNameAndNumber()
    {
        table->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
        table->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
    }
    // Hosts the table shown in the popup, which starts its listening.
    void show(Rect const& r = Rect(0, 0, 380, 280))
    {
        host(table, r);
        pumpPending();
    }
    // The keys of the rows in display order, after any pending work.
    vector<unsigned> keys()
    {
        impl()->sortIfNeeded();
        vector<unsigned> out;
        for (unsigned i = 0; i < impl()->rowCount(); ++i)
            out.push_back(static_cast<FakeElement*>(impl()->rowAt(int(i)).element)->key);
        return out;
    }
    // The names of the columns in display order.
    vector<string> columnNames()
    {
        vector<string> out;
        for (unsigned i = 0; i < impl()->columnCount(); ++i)
            out.push_back(impl()->columnEntry(i)->name);
        return out;
    }
};
