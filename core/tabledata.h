// The rows a table shows: the interface every data source answers for
// iid::TableData, the row style it fills and its element iterator. Elements
// are opaque pointers that the source keeps alive; the table never frees one.
#pragma once

#include <stdint.h>

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

class IFilterTest;
class IFlag;
class IIcon;

constexpr unsigned kNoKey = 0xFFFFFFFF;

// Filled by getRowStyle; the table initialises it before the call. The flags
// and the icon belong to the element and live as long as it does.
struct RowStyle {
    vector<IFlag*> flags;
    IIcon* icon = nullptr;
    Color color;
    bool enabled = true;
};

// One change a source made to its elements, for a reader that catches up
// later (changesSince): the kind as IEnumEvent counts them (0 added,
// 1 changed, 2 removed, 3 moved), the element's key, and the element itself;
// a removed one by its address only, as it may be gone.
struct ElementChange {
    unsigned kind;
    unsigned key;
    void* element;
};

// What changesSince would tell, counted (countChangesSince).
struct ChangeCount {
    size_t changes = 0;
    size_t added = 0;
    size_t removed = 0;
};

// next() answers the elements in the source's order, then null.
class IElementIterator : public virtual IBase {
public:
    virtual void* next() = 0;
    virtual void reset() = 0;
};

// Observers receive IEnumEvents (core/enum.h): 0 added, 1 changed, 2 removed,
// 3 moved, 4 everything reloaded (key kNoKey), 5 state changed.
class ITableData : public virtual IBase {
public:
    virtual void* find(unsigned key) = 0;
    virtual unsigned keyOf(void* element) = 0;
    // The key of the element after this one in the source's order, or kNoKey.
    virtual unsigned nextKey(void* element) = 0;
    virtual unsigned getParentKey(void* element) = 0;
    // -1 when the source has no order of its own.
    virtual int getPosition(void* element) = 0;
    virtual unsigned count() = 0;
    virtual IElementIterator* createIterator() = 0;
    // Shown in red when the table is empty; *showAll asks for the link that
    // calls showAll(). Most sources have none.
    virtual string getNotice(bool* showAll)
    {
        if (showAll)
            *showAll = false;
        return string();
    }
    virtual string getStatusText() = 0;
    virtual void showAll() = 0;
    virtual void getRowStyle(void* element, RowStyle& style) = 0;
    virtual string getComment(void* element) = 0;
    virtual void getExtraLines(void* element, vector<string>& out) = 0;
    virtual void addObserver(EventListener* listener) = 0;
    virtual void removeObserver(EventListener* listener) = 0;
    // Row tests of the table's filter panel, for sources that filter by
    // themselves.
    virtual void setFilters(vector<IFilterTest*> const& tests) = 0;
    // Growth without a whole reload. A mark stands for the elements at one
    // moment; addedSince appends the elements added after it, in the order
    // they came, and answers true only while the source has done nothing
    // else since: no element removed, replaced, changed or moved, nor one
    // added in a place that moves another. A source that cannot tell keeps
    // these defaults and is reloaded whole.
    //
    // A mark counts: its high 32 bits name an epoch (a reload starts a new
    // one), its low bits the changes made in it, so a mark k changes after
    // another of its epoch is that one plus k.
    virtual uint64_t getGrowthMark() { return 0; }
    virtual bool addedSince(uint64_t mark, vector<void*>& added) { return false; }
    // Every change since a mark of getGrowthMark, in the order made; false
    // when the source cannot tell (then the reader reloads whole). By
    // default the additions of addedSince.
    virtual bool changesSince(uint64_t mark, vector<ElementChange>& changes)
    {
        vector<void*> added;
        if (!addedSince(mark, added))
            return false;
        for (void* e : added)
            changes.push_back(ElementChange {0, keyOf(e), e});
        return true;
    }
    // changesSince counted, for a reader that asks how far behind it is
    // and would otherwise copy every change to count them.
    virtual bool countChangesSince(uint64_t mark, ChangeCount& count)
    {
        vector<ElementChange> changes;
        if (!changesSince(mark, changes))
            return false;
        count = ChangeCount();
        for (ElementChange const& c : changes) {
            ++count.changes;
            count.added += c.kind == 0;
            count.removed += c.kind == 2;
        }
        return true;
    }
    // A reader of changesSince tells the mark it will read from next, and
    // forgets itself when it reads no more: a source that keeps its changes
    // for its readers then keeps only those they still need.
    virtual void readFrom(void const* /*reader*/, uint64_t /*mark*/) {}
    virtual void forgetReader(void const* /*reader*/) {}
};
