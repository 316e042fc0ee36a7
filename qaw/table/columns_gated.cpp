// Gated columns: an inner column for the rows a condition lets through and
// nothing for the others, which sort before them.
#include "core/fatal.h"
#include "core/listener.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/column.h"
#include "qaw/table/columns_private.h"

namespace {

// Wraps an inner column and asks the virtual shown(row) before forwarding to it; a hidden row gets
// no drawing, tooltip, text or group. The derived classes differ mainly in how they answer shown:
// from a state byte, a 32-bit field, a predicate or a test object. less, sortKey and sortNumber
// each put hidden rows first and must keep agreeing on that. The answer is computed afresh at each
// call, so it has to stay the same for a row while a sort is running.
class GatedColumn : public ITableColumn {
public:
    explicit GatedColumn(ITableColumn* inner) : inner(inner) {}

    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override
    {
        return shown(row) ? inner->paintCell(dc, row, cell, background, findText, detailMode) : 0;
    }
    IWindow* createTooltip(IDC* dc, void* row, Rect const& cell) override
    {
        return shown(row) ? inner->createTooltip(dc, row, cell) : nullptr;
    }
    bool isCompact() override { return false; }
    bool hasValue(void* row) override { return shown(row) && inner->hasValue(row); }
    string getText(void* row) override { return shown(row) ? inner->getText(row) : string(); }
    bool less(void* a, void* b) override
    {
        // Nothing sorts before a hidden row, not even another hidden one, so hidden rows are equal
        // to each other. Testing b first is what keeps two hidden rows from each being less than
        // the other.
        if (!shown(b))
            return false;
        return !shown(a) || inner->less(a, b);
    }
    // Hidden rows share the empty key, which sorts before every non-empty one.
    bool sortKey(void* row, string& key) override
    {
        if (!shown(row)) {
            key.clear();
            return true;
        }
        if (!inner->sortKey(row, key))
            return false;
        // In place: a sort asks for a key per row.
        key.insert(0, "\x01", 1);
        return true;
    }
    // Hidden rows are 0, the shown ones their inner number plus one. The
    // inner column is asked for every row, so that the answer is the
    // column's, not the row's.
    bool sortNumber(void* row, uint64_t& key) override
    {
        // The largest number has no room for the plus one: it would wrap to 0 and land among the
        // hidden rows. Since the inner column is also asked for hidden rows, it must be able to
        // read its field there.
        if (!inner->sortNumber(row, key) || key == UINT64_MAX)
            return false;
        // An inner 0 becomes 1 and so stays behind the hidden rows' 0.
        key = shown(row) ? key + 1 : 0;
        return true;
    }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    int getCategory(void* row) override { return shown(row) ? inner->getCategory(row) : -1; }
    string getCategoryText(void* row) override { return shown(row) ? inner->getCategoryText(row) : string(); }
    IFont* getFont(void* row) override { return shown(row) ? inner->getFont(row) : getDefaultGUIFont(); }
    IConvertor* getConvertor() override { return nullptr; }

protected:
    virtual bool shown(void* row) = 0;

    Reference<ITableColumn> inner;
};

// A value with a presence byte: 0 absent, 1 present, 2 present but stale
// (greyed).
class FlaggedColumn : public GatedColumn {
public:
    FlaggedColumn(member const& state, ITableColumn* inner) : GatedColumn(inner), state(state) {}

    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override
    {
        // stateOf reads a single byte, so a wider state field would be read only in part.
        ASSERT(state.type && state.type->size == 1);
        uint8_t flag = stateOf(row);
        if (!flag)
            return 0;
        // Each non-zero state other than 2 is painted normally.
        if (flag != 2)
            return inner->paintCell(dc, row, cell, background, findText, detailMode);
        // The DC keeps its text colour between calls, so the old one is put back, or whatever is
        // drawn next would be grey too. Only the drawing differs for a stale value: its text and
        // order are those of a present one.
        Color previous = dc->getTextColor();
        dc->setTextColor(SysColor(COLOR_BTNSHADOW));
        int width = inner->paintCell(dc, row, cell, background, findText, detailMode);
        dc->setTextColor(previous);
        return width;
    }

protected:
    bool shown(void* row) override { return stateOf(row) != 0; }

private:
    uint8_t stateOf(void* row) { return *static_cast<uint8_t const*>(valueOf(row, state)); }

    member state;
};

class SelectorColumn : public GatedColumn {
public:
    SelectorColumn(member const& m, unsigned selector, ITableColumn* inner)
        : GatedColumn(inner), m(m), selector(selector)
    {
    }

protected:
    bool shown(void* row) override
    {
        uint32_t value;
        // Copied bytewise, so the field needs no particular alignment, but it must be at least
        // four bytes long.
        memcpy(&value, valueOf(row, m), sizeof value);
        return value == selector;
    }

private:
    member m;
    uint32_t selector;
};

class PredicateColumn : public GatedColumn {
public:
    PredicateColumn(ITableColumn* inner, RowPredicate predicate) : GatedColumn(inner), predicate(predicate) {}

protected:
    // Called without a null check, for painting as well as for each comparison in a sort, so the
    // predicate should be quick.
    bool shown(void* row) override { return predicate(row); }

private:
    RowPredicate predicate;
};

class RowTestColumn : public GatedColumn {
public:
    RowTestColumn(ITableColumn* inner, IRowTest* test) : GatedColumn(inner), test(test) {}

protected:
    bool shown(void* row) override { return test->test(row); }

private:
    // The reference keeps the test object alive as long as the column.
    Reference<IRowTest> test;
};

}  // namespace

ITableColumn* createFlaggedColumn(member const& state, ITableColumn* inner)
{
    return new FlaggedColumn(state, inner);
}

ITableColumn* createSelectorColumn(member const& selectorMember, unsigned selector, ITableColumn* inner)
{
    return new SelectorColumn(selectorMember, selector, inner);
}

ITableColumn* createPredicateColumn(RowPredicate predicate, ITableColumn* inner)
{
    return new PredicateColumn(inner, predicate);
}

ITableColumn* createRowTestColumn(IRowTest* test, ITableColumn* inner)
{
    return new RowTestColumn(inner, test);
}
