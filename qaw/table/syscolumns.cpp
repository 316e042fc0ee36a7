// The table's own columns: the position "#", the flags, the two label-width
// columns of detail mode and the "Comment" column with its filter. They read
// the table's source 0 instead of an element's fields.
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/geometry.h"
#include "qaw/table/columns_private.h"
#include "qaw/table/table.h"
#include "qaw/window/flags.h"
#include "qaw/window/tooltip.h"

namespace {

// What the three share. The table owns its columns, so its sources outlive
// them.
class SystemColumn : public TextColumn {
public:
    // Keeps a reference to the table's source list, not a copy, so after setTableData swaps the
    // sources the next read already sees the new source 0.
    SystemColumn(vector<Reference<ITableData>> const& sources, bool leftAlign)
        : TextColumn(leftAlign), sources(sources)
    {
    }
    // No notifier: askNotifier stores the null, and observe then has nothing to attach for these
    // columns.
    INotifier* getNotifier() override { return nullptr; }
    int getCategory(void*) override { return -1; }
    string getCategoryText(void*) override { return string(); }
    IFont* getFont(void*) override { return getDefaultGUIFont(); }
    IConvertor* getConvertor() override { return nullptr; }

protected:
    // Looked up afresh on each call and null while the table has no source, so callers test it
    // before use.
    ITableData* data() { return sources.empty() ? nullptr : sources[0].get(); }
    vector<Reference<ITableData>> const& sources;
};

// The source answers -1 for a row without a position; such a row has no value and shows an empty
// text.
class PositionColumn : public SystemColumn {
public:
    explicit PositionColumn(vector<Reference<ITableData>> const& sources) : SystemColumn(sources, false) {}
    bool isCompact() override { return true; }
    bool hasValue(void* row) override { return position(row) != -1; }
    string getText(void* row) override
    {
        int p = position(row);
        return p == -1 ? string() : toDecimal(int32_t(p));
    }
    // Has to agree with getText: a row without a position shows nothing, so just the empty search
    // text matches it.
    bool showsText(void* row, string const& lower) override
    {
        int p = position(row);
        if (p == -1)
            return lower.empty();
        // The digits in a local buffer: find asks this of every row.
        char digits[12];
        // Counts the characters written so far, filled in from the buffer's end. For 305, '5' goes
        // to digits[11], '0' to digits[10] and '3' to digits[9]; n is then 3 and the text starts
        // at digits + 9.
        uint32_t n = 0;
        // Negated as unsigned, because negating the smallest int would overflow. Its 11
        // characters, "-2147483648", still fit the buffer.
        uint32_t v = p < 0 ? 0u - uint32_t(p) : uint32_t(p);
        // The body runs before the test so that position 0 gives "0" and not an empty text.
        do {
            digits[sizeof digits - 1 - n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (p < 0)
            digits[sizeof digits - 1 - n++] = '-';
        return containsFolded(digits + sizeof digits - n, n, lower);
    }
    // The cast turns -1 into the largest unsigned value, so rows without a position come after the
    // others: 5 against -1 compares 5 with 4294967295.
    bool less(void* a, void* b) override { return unsigned(position(a)) < unsigned(position(b)); }

private:
    int position(void* row)
    {
        ITableData* s = data();
        return s && row ? s->getPosition(row) : -1;
    }
};

// While inline comments are off the column claims no values, yet getText still returns the comment
// and less still orders by it.
class CommentColumn : public SystemColumn {
public:
    // Takes the mode by reference, so that switching it on the table needs no new column.
    CommentColumn(vector<Reference<ITableData>> const& sources, bool const& inlineShown)
        : SystemColumn(sources, true), inlineShown(inlineShown)
    {
    }
    bool isCompact() override { return false; }
    bool hasValue(void* row) override { return inlineShown && !getText(row).empty(); }
    string getText(void* row) override
    {
        ITableData* s = data();
        return s && row ? s->getComment(row) : string();
    }
    bool less(void* a, void* b) override
    {
        string ta = getText(a), tb = getText(b);
        return compareBytes(ta.c_str(), ta.size(), tb.c_str(), tb.size()) < 0;
    }

private:
    // The table's own mode, which lives as long as the table's columns.
    bool const& inlineShown;
};

// The content is drawn, not written: the text is empty, and paintCell and createTooltip each ask
// source 0 for the row's style to reach its flags.
class FlagsColumn : public SystemColumn {
public:
    explicit FlagsColumn(vector<Reference<ITableData>> const& sources) : SystemColumn(sources, true) {}
    bool isCompact() override { return true; }
    bool hasValue(void*) override { return true; }
    string getText(void*) override { return string(); }
    // Calls every pair equal, so a sort by this column leaves the order to whatever breaks ties.
    bool less(void*, void*) override { return false; }

    // Returns the width used, 0 without a source or row. A flag's width is known once draw returns
    // it, so the fit is tested after drawing. In a cell from 10 to 34, three flags of 8 bring x to
    // 18, 26 and 34; the third touches the right edge and already counts as not fitting.
    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const&, bool) override
    {
        RowStyle style;
        ITableData* s = data();
        if (!s || !row)
            return 0;
        s->getRowStyle(row, style);
        int x = cell.left;
        for (IFlag* flag : style.flags) {
            if (!flag)
                continue;
            dc->setTextColor(flag->getColor());
            x += flag->draw(dc, Point(x, cell.top));
            if (x >= cell.right) {
                // Flags that do not fit give way to an ellipsis.
                Reference<IBrush> brush = createSolidBrush(background);
                // Wipes the flags drawn before the overflow was noticed, to two pixels past the
                // right edge, so that the ellipsis stands on plain background.
                dc->fillRect(Rect(cell.left, cell.top, cell.right + 2, cell.bottom), brush);
                dc->setTextColor(style.color);
                dc->drawText(cell.left, cell.top, "...", cell.width(), false, true);
                return cell.width();
            }
        }
        return x - cell.left;
    }

    IWindow* createTooltip(IDC*, void* row, Rect const&) override
    {
        RowStyle style;
        ITableData* s = data();
        if (!s || !row)
            return nullptr;
        s->getRowStyle(row, style);
        string tip;
        for (IFlag* flag : style.flags) {
            if (!flag)
                continue;
            string text = flag->getText();
            if (text.empty())
                continue;
            // The separator waits for a text already in place, so skipped flags leave no stray
            // comma: "a", "" and "b" give "a, b".
            if (!tip.empty())
                tip += ", ";
            tip += text;
        }
        // The leading :: is needed because this method hides the global function of the same name.
        // No flag text means no tooltip.
        return tip.empty() ? nullptr : ::createTooltip(tip);
    }
};

// "contains" and "contains not" over the element's comment. The test keeps
// the source it reads, so it outlives the table's sources being replaced.
class CommentTest : public IFilterTest {
public:
    CommentTest(ITableData* source, string const& value, bool negated)
        : source(source), value(value), negated(negated)
    {
    }
    // A missing source counts as an empty comment, which fails "contains x" and passes "contains
    // not x". An empty value is found in every comment.
    bool matches(void const* record) override
    {
        string comment = source ? source->getComment(const_cast<void*>(record)) : string();
        bool found = comment.find(value) != string::npos;
        // With negated false the result is found itself; with negated true it is the opposite.
        return found != negated;
    }

private:
    Reference<ITableData> source;
    string value;
    bool negated;
};

// Reads the live source list when a test is made; a test made earlier stays with the source it was
// given.
class CommentFilter : public IFilter {
public:
    explicit CommentFilter(vector<Reference<ITableData>> const& sources) : sources(sources) {}
    void getOperators(vector<unsigned>& out) override
    {
        out.push_back(filterOp::kContains);
        out.push_back(filterOp::kContainsNot);
    }
    // Null for an operator that getOperators does not offer.
    IFilterTest* createTest(unsigned op, string const& value) override
    {
        if (op != filterOp::kContains && op != filterOp::kContainsNot)
            return nullptr;
        return new CommentTest(
            sources.empty() ? nullptr : sources[0].get(), value, op == filterOp::kContainsNot);
    }

private:
    vector<Reference<ITableData>> const& sources;
};

}  // namespace

// The order is fixed: setStrictOrder takes columns[0] to be "#", and the flags setters take
// columns[1]. The list must be empty when this runs.
void Table::createSystemColumns()
{
    columns.push_back(newColumn(new PositionColumn(sources), "#", 24, false));
    columns.push_back(newColumn(new FlagsColumn(sources), string(), 24, true));
    // The two label-width entries carry no column object, so code walking the list must check
    // entry->column before using it.
    columns.push_back(newColumn(nullptr, "_name", 0, false));
    columns.push_back(newColumn(nullptr, "_value", 120, false));
    columns.push_back(newColumn(new CommentColumn(sources, inlineComments), "Comment", 100, false));
    // Starts at 1, as the first column has no predecessor. "_name" gets an empty one, because the
    // flags column is nameless.
    for (unsigned i = 1; i < columns.size(); ++i)
        columns[i]->predecessor = columns[i - 1]->name;
}

IFilter* Table::createCommentFilter() { return new CommentFilter(sources); }

void Table::setFlagsColumnVisible(bool visible)
{
    columns[1]->visible = visible;
    geometry->layoutScrollBars();
    invalidate(false);
}

// Zero hides the column. Otherwise the width is the count times the width of an "X", plus 6, in
// units free of the screen's scaling: 3 characters of 8 units give 30.
void Table::setFlagsWidth(unsigned chars)
{
    ColumnEntry* flags = columns[1];
    if (chars == 0) {
        flags->visible = false;
    } else {
        Reference<IDC> dc = createWindowDC(this);
        dc->selectFont(getDefaultGUIFont());
        // Multiplied in 64 bits, so a huge count cannot wrap round to a small width before the
        // limit of 4096 is applied.
        long long units = (long long)chars * dpiUnscale(dc->getTextSize("X").x) + 6;
        int width = int(units > 4096 ? 4096 : units);
        flags->defaultWidth = width;
        setColumnWidth(flags, width);
    }
    geometry->layoutScrollBars();
    invalidate(false);
}
