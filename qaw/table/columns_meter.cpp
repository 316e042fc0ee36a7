// Meter columns: a load value with its bar, and a short history of values as
// small vertical bars.
#include <limits.h>
#include <string.h>

#include "core/convert/convertor.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/vector.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/column.h"
#include "qaw/table/columns_private.h"
#include "qaw/window/tooltip.h"

namespace {

// Draws numbers as bars, in two kinds of column. One reads a signed 32-bit value and paints its
// text next to a horizontal bar; the other reads a vector of values and paints a row of small
// upright bars. Both add an offset to the value and scale the result against fullScale for
// drawing, while text and sort order use the value without the offset. Neither has a notifier or
// hands out a convertor. The colour below fills the horizontal bar, and the upright ones when no
// thresholds are given.
Color const kBarColour(63, 187, 239);

// A meter has no text of its own to offer beyond getText.
class MeterColumn : public ITableColumn {
public:
    INotifier* getNotifier() override { return nullptr; }
    IFont* getFont(void*) override { return getDefaultGUIFont(); }
    IConvertor* getConvertor() override { return nullptr; }
};

class PercentColumn : public MeterColumn {
public:
    PercentColumn(member const& m, unsigned scale, int offset, unsigned fullScale)
        : m(m),
          brush(createSolidBrush(kBarColour)),
          convertor(scale == 1 ? integerConvertor(INT_MIN, INT_MAX, 0, 0)
                               : fixedPointConvertor(scale, INT_MIN, INT_MAX, false)),
          offset(offset),
          fullScale(fullScale)
    {
    }

    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override
    {
        if (cell.width() < 6)
            return 0;
        dc->selectFont(getDefaultGUIFont());
        int32_t full = static_cast<int32_t>(fullScale);
        // The label is as wide as the text of the full-scale value, not of this row's value, so
        // the bars of all rows start at the same x.
        int labelWidth = dc->getTextSize(convertor->toString(&full)).x;
        Rect bar(cell.left + labelWidth + 5, cell.top + 1, cell.right, cell.bottom - 1);
        // Detail mode limits the bar to 100 pixels, however wide the cell is.
        if (detailMode && bar.width() > 100)
            bar.right = bar.left + 100;
        Rect label(cell.left, cell.top, cell.left + labelWidth, cell.bottom);
        // Passing false for leftAlign puts the number against the right edge of the label, next to
        // the bar.
        paintCellText(dc, getText(row), label, background, findText, false);

        uint32_t level = levelOf(row);
        if (fullScale && bar.width() > 0) {
            // Multiplied in 64 bits before dividing, so that large levels do not overflow: a bar
            // of 80 pixels at level 25 of 100 is filled for 20. The test above also keeps a
            // fullScale of 0 out of the division.
            int width = static_cast<int>(uint64_t(bar.width()) * level / fullScale);
            // A small level would round down to nothing: 1 of 100 on 80 pixels gives 0. It gets 2
            // pixels, so that only a level of 0 leaves the bar empty.
            if (level && width < 2)
                width = 2;
            if (width) {
                bar.right = bar.left + width;
                dc->fillRect(bar, brush);
            }
        }
        return cell.width();
    }
    IWindow* createTooltip(IDC*, void* row, Rect const&) override { return ::createTooltip(getText(row)); }
    bool isCompact() override { return true; }
    bool hasValue(void*) override { return true; }
    string getText(void* row) override { return convertor->toString(valueOf(row, m)); }
    // Compares the values themselves and not the clipped levels, so two values beyond full scale
    // still have an order.
    bool less(void* a, void* b) override { return valueAt(a) < valueAt(b); }
    bool sortKey(void* row, string& key) override
    {
        // The sign bit flipped puts negative numbers first.
        key = bigEndianKey(uint32_t(valueAt(row)) ^ 0x80000000u);
        return true;
    }
    bool sortNumber(void* row, uint64_t& key) override
    {
        // The same mapping as in sortKey: -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000, so
        // unsigned order equals signed order.
        key = uint32_t(valueAt(row)) ^ 0x80000000u;
        return true;
    }
    int getCategory(void* row) override
    {
        // Rounded down, so 59 of 1000 is 5 percent and falls in group 5, while 61 of 1000 is 6
        // percent and falls in group 10. The number returned is the group's upper limit; a
        // fullScale of 0 puts every row in group 5.
        uint64_t percent = fullScale ? uint64_t(levelOf(row)) * 100 / fullScale : 0;
        if (percent < 6)
            return 5;
        if (percent <= 10)
            return 10;
        if (percent <= 30)
            return 30;
        if (percent <= 50)
            return 50;
        return 100;
    }
    string getCategoryText(void* row) override { return integer2string(getCategory(row)) + "%"; }

private:
    int32_t valueAt(void* row)
    {
        int32_t v;
        memcpy(&v, valueOf(row, m), sizeof v);
        return v;
    }
    // offset + value within [0, fullScale]: a value below the meter's zero
    // shows an empty bar, not a full one.
    uint32_t levelOf(void* row)
    {
        // Added in 64 bits, so that offset and value cannot overflow. With offset 10 and fullScale
        // 100, a value of -15 gives 0, 20 gives 30 and 130 gives 100.
        int64_t level = int64_t(offset) + valueAt(row);
        if (level <= 0)
            return 0;
        return level < int64_t(fullScale) ? uint32_t(level) : fullScale;
    }

    member m;
    Reference<IBrush> brush;
    Reference<IConvertor> convertor;
    int offset;
    unsigned fullScale;
};

class BarsColumn : public MeterColumn {
public:
    // Both arrays must hold count entries. They are copied here, so the caller need not keep them.
    BarsColumn(member const& m, int offset, int fullScale, int const* thresholds, unsigned const* colours,
        unsigned count)
        : m(m), offset(offset), fullScale(fullScale)
    {
        for (unsigned i = 0; i < count; i++) {
            brushes.push_back(Reference<IBrush>(createSolidBrush(Color(colours[i]))));
            this->thresholds.push_back(thresholds[i]);
        }
        // brushFor falls back on the last brush, so there must be at least one even without
        // thresholds.
        if (!count)
            brushes.push_back(Reference<IBrush>(createSolidBrush(kBarColour)));
    }

    // Newest value at the right; every second value leftwards while the
    // bars fit.
    int paintCell(IDC* dc, void* row, Rect const&, Color const&, string const&, bool) override;
    IWindow* createTooltip(IDC*, void*, Rect const&) override { return nullptr; }
    bool isCompact() override { return false; }
    bool hasValue(void* row) override { return !values(row).empty(); }
    string getText(void* row) override
    {
        vector<unsigned> const& v = values(row);
        // The newest value is the last in the vector; it is shown as a signed number.
        return v.empty() ? string() : integer2string(static_cast<int32_t>(v.back()));
    }
    bool less(void* a, void* b) override
    {
        vector<unsigned> const& x = values(a);
        vector<unsigned> const& y = values(b);
        // Compares from the oldest value on, and the first difference decides: {1, 5} comes before
        // {2}. When one history is the beginning of the other, the shorter comes first.
        size_t n = x.size() < y.size() ? x.size() : y.size();
        for (size_t i = 0; i < n; i++) {
            if (x[i] != y[i])
                return x[i] < y[i];
        }
        return x.size() < y.size();
    }
    bool sortKey(void* row, string& key) override
    {
        key = string();
        // The keys are joined oldest value first, to follow the order less uses.
        for (unsigned v : values(row))
            key += bigEndianKey(v);
        return true;
    }
    int getCategory(void*) override { return -1; }
    string getCategoryText(void*) override { return string(); }

private:
    vector<unsigned> const& values(void* row)
    {
        // Refers to the vector inside the row and copies nothing, so the result is valid only
        // while the row's vector is unchanged.
        return *static_cast<vector<unsigned> const*>(valueOf(row, m));
    }
    IBrush* brushFor(int64_t level)
    {
        // Takes the first threshold above the level, so thresholds must be in ascending order.
        // With 50 and 80, level 49 gets the first brush and 50 the second; 80 and more also get
        // the second, as the last one.
        for (size_t i = 0; i < thresholds.size(); i++) {
            if (level < thresholds[i])
                return brushes[i];
        }
        return brushes.back();
    }

    member m;
    int offset;
    int fullScale;
    vector<int> thresholds;
    vector<Reference<IBrush>> brushes;
};

int BarsColumn::paintCell(IDC* dc, void* row, Rect const& cell, Color const&, string const&, bool)
{
    vector<unsigned> const& v = values(row);
    int room = cell.height() - 2;
    int left = cell.right - 3;
    // Bars are 3 pixels wide and 4 apart. Five values draw the entries at 4, 2 and 0, as far as
    // they fit. With one entry left the step is 1, because taking 2 from the unsigned index would
    // wrap around instead of ending the loop.
    for (size_t i = v.size(); i > 0 && left >= cell.left; i -= i >= 2 ? 2 : i, left -= 4) {
        int64_t level = int64_t(offset) + static_cast<int32_t>(v[i - 1]);
        int64_t clipped = level < fullScale ? level : fullScale;
        // With 14 pixels of room, level 50 of 100 gives a height of 7. Levels of 0 or less come
        // out as 0 and are raised to 1 below, so each value drawn leaves a visible mark.
        int64_t height = clipped > 0 && fullScale > 0 && room > 0 ? clipped * room / fullScale : 0;
        if (height < 1)
            height = 1;
        int top = cell.bottom - static_cast<int>(height) - 1;
        // The colour comes from the level before clipping, so a value above full scale can still
        // reach a higher threshold.
        dc->fillRect(Rect(left, top, left + 3, top + static_cast<int>(height)), brushFor(level));
    }
    return cell.width();
}

}  // namespace

ITableColumn* createPercentColumn(member const& m, unsigned scale, int offset, unsigned fullScale)
{
    return new PercentColumn(m, scale, offset, fullScale);
}

ITableColumn* createBarsColumn(member const& m, int offset, int fullScale, int const* thresholds,
    unsigned const* colours, unsigned count)
{
    return new BarsColumn(m, offset, fullScale, thresholds, colours, count);
}
