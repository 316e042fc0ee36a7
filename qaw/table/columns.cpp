// The convertor columns (plain, optional, secret), the pair and suffix
// columns built on them, the cell-text drawing every column shares and the
// default text search.
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/listener.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/column.h"
#include "qaw/table/columns_private.h"
#include "qaw/window/tooltip.h"

// Turns record fields into cell text. A field column asks its convertor for the text, font style,
// order and group of the value in a row, and TextColumn paints and builds the tooltip from the
// virtual getText and getFont, so overriding those changes both. The convertor column's showsText
// reads the value directly instead, so a column that changes getText has to override showsText
// too. Pair and suffix columns hold other columns and forward to them. The secret column reads the
// hide-passwords switch at each call and stores no copy of its state.
int ITableColumn::matchesText(void* row, string const& text)
{
    if (text.empty())
        return 0;
    // The result is an offset, not a yes or no: "bc" in "abcd" gives 1, a match at the very start
    // gives 0 and no match gives -1.
    uint32_t at = getText(row).find(text);
    return at == string::npos ? -1 : static_cast<int>(at);
}

bool ITableColumn::showsText(void* row, string const& lower) { return containsFolded(getText(row), lower); }

// Returns the width the text takes up, 0 for an empty text. The caller must select the font first,
// because each measurement here depends on the font currently in the DC.
int paintCellText(IDC* dc, string const& text, Rect const& cell, Color const& background,
    string const& findText, bool leftAlign)
{
    if (text.empty())
        return 0;
    int width = cell.width();
    Point size = dc->getTextSize(text);
    // Only a text that fits is moved to the right edge: 30 wide in a cell of 50 that ends at 200,
    // it starts at 170. A wider one starts at the left edge, so that its beginning stays visible.
    bool movedRight = !leftAlign && size.x <= width;
    int x = movedRight ? cell.right - size.x : cell.left;

    if (!findText.empty()) {
        // Only the cell text is lowered here, so findText must arrive in lower case or it is not
        // found. The offset found in the lowered copy is then used on the original text, which
        // relies on both having the same length.
        uint32_t at = toLowerCopy(text).find(findText);
        if (at != string::npos) {
            int start = at ? dc->getTextSize(text.substr(0, at)).x : 0;
            // Measured from the start of the text, as the match's own start is, so both edges of
            // the mark agree with where the whole text puts those characters.
            int end = dc->getTextSize(text.substr(0, at + findText.size())).x;
            Rect mark(x + start, cell.top + 1, x + end, cell.top + size.y);
            if (mark.right > cell.right)
                mark.right = cell.right;
            // After the clipping above, a match that begins past the right edge of the cell has no
            // width left and gets no mark.
            if (mark.left < mark.right) {
                Reference<IBrush> brush = createSolidBrush(background.brightness(75));
                // The mark has to be filled before the text is drawn, or it would cover the
                // letters.
                dc->fillRect(mark, brush);
            }
        }
    }

    if (movedRight) {
        dc->textOut(x, cell.top, text);
        return size.x;
    }
    return dc->drawTextAndMeasure(x, cell.top, text, width, true);
}

// Combines the full text, present only when the cell cuts it off, with the lines a derived column
// adds. When both are empty it returns null, so a text that fits and has nothing to add gets no
// tooltip.
IWindow* TextColumn::createTooltip(IDC* dc, void* row, Rect const& cell)
{
    string tip = fullTextTip(dc, row, cell);
    addExtraLines(row, tip);
    return tip.empty() ? nullptr : ::createTooltip(tip, dc->hasUtf8Text());
}

int TextColumn::paintCell(
    IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText, bool detailMode)
{
    dc->selectFont(getFont(row));
    // Detail mode forces left alignment, even for a column that is otherwise aligned right.
    return paintCellText(dc, getText(row), cell, background, findText, detailMode || leftAlign);
}

string TextColumn::fullTextTip(IDC* dc, void* row, Rect const& cell)
{
    // The same font as in paintCell must be selected before measuring: a bold text can be too wide
    // where the normal font would fit.
    dc->selectFont(getFont(row));
    string text = getText(row);
    // A text exactly as wide as the cell counts as fitting and gives no tip.
    return dc->getTextSize(text).x > cell.width() ? text : string();
}

void appendTipLine(string& tip, string const& line)
{
    if (line.empty())
        return;
    if (!tip.empty())
        tip += "\n";
    tip += line;
}

IFont* fontOfStyle(unsigned style)
{
    if (style == 1)
        return getDefaultBoldFont();
    if (style == 2)
        return getDefaultItalicFont();
    // Style 0 and each style without a case above end up here.
    return getDefaultGUIFont();
}

namespace {

// A record field shown through its convertor.
class ConvertorColumn : public TextColumn {
public:
    ConvertorColumn(bool leftAlign, member const& m, IConvertor* convertor)
        : TextColumn(leftAlign), m(m), convertor(convertor)
    {
    }

    bool isCompact() override { return true; }
    bool hasValue(void*) override { return true; }
    string getText(void* row) override { return convertor->toString(valueOf(row, m)); }
    bool showsText(void* row, string const& lower) override
    {
        void const* value = valueOf(row, m);
        // When the convertor can point to an existing string, it is searched in place and no text
        // is built. Otherwise the text goes into scratch, which the next call overwrites, so
        // nothing may keep a reference to it.
        if (string const* text = convertor->shownString(value))
            return containsFolded(*text, lower);
        convertor->toStringInto(value, scratch);
        return containsFolded(scratch, lower);
    }
    bool less(void* a, void* b) override { return convertor->less(valueOf(a, m), valueOf(b, m)); }
    bool sortKey(void* row, string& key) override { return convertor->sortKey(valueOf(row, m), key); }
    bool sortNumber(void* row, uint64_t& key) override { return convertor->sortNumber(valueOf(row, m), key); }
    INotifier* getNotifier() override { return convertor->getNotifier(); }
    int getCategory(void* row) override { return static_cast<int>(convertor->getCategory(valueOf(row, m))); }
    string getCategoryText(void* row) override { return convertor->getCategoryText(valueOf(row, m)); }
    IFont* getFont(void* row) override { return fontOfStyle(convertor->getStyle(valueOf(row, m))); }
    IConvertor* getConvertor() override { return convertor; }

protected:
    void addExtraLines(void* row, string& tip) override
    {
        // getText is virtual, so the convertor is given the text the derived column shows. In a
        // secret column with passwords hidden, that is the mask and not the password.
        appendTipLine(tip, convertor->getExtraText(getText(row)));
    }
    bool isSet(void* row) { return convertor->isSet(valueOf(row, m)); }

    member m;
    Reference<IConvertor> convertor;
    // The cell text find reads, its block kept from row to row.
    string scratch;
};

// Shows nothing for a value its convertor calls unset.
class OptionalColumn : public ConvertorColumn {
public:
    using ConvertorColumn::ConvertorColumn;

    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override
    {
        // Width 0 and no drawing for an unset value. The order is not overridden in this class, so
        // unset values are still compared by the convertor.
        if (!isSet(row))
            return 0;
        return ConvertorColumn::paintCell(dc, row, cell, background, findText, detailMode);
    }
    bool isCompact() override { return false; }
    bool hasValue(void* row) override { return isSet(row); }
    string getText(void* row) override { return isSet(row) ? ConvertorColumn::getText(row) : string(); }
    bool showsText(void* row, string const& lower) override
    {
        // An unset row has an empty text, and only an empty search text is found in that.
        return isSet(row) ? ConvertorColumn::showsText(row, lower) : lower.empty();
    }
    IFont* getFont(void* row) override
    {
        return isSet(row) ? ConvertorColumn::getFont(row) : getDefaultGUIFont();
    }
};

// While passwords are hidden every row shows the same mask, in one group and
// in no order, so neither the order nor the groups give a password away.
class SecretColumn : public ConvertorColumn {
public:
    // A table asks for the notifier once: it must carry the switch whatever
    // the switch says then, or the table never hears it change.
    SecretColumn(member const& m, IConvertor* convertor)
        : ConvertorColumn(true, m, convertor), notifier(switchAndValues(convertor->getNotifier()))
    {
    }

    string getText(void* row) override { return getHidePasswords() ? kMask : ConvertorColumn::getText(row); }
    bool showsText(void* row, string const& lower) override
    {
        // Searches the mask while passwords are hidden, so typing part of a password does not
        // reveal which rows contain it.
        return getHidePasswords() ? containsFolded(string(kMask), lower)
                                  : ConvertorColumn::showsText(row, lower);
    }
    string getCategoryText(void* row) override
    {
        return getHidePasswords() ? kMask : ConvertorColumn::getCategoryText(row);
    }
    // While passwords are hidden no row is less than another, which makes them all equal to a
    // sort. The two key methods below must refuse as well, or a sort by key would still expose the
    // order.
    bool less(void* a, void* b) override { return !getHidePasswords() && ConvertorColumn::less(a, b); }
    bool sortKey(void* row, string& key) override
    {
        return !getHidePasswords() && ConvertorColumn::sortKey(row, key);
    }
    bool sortNumber(void* row, uint64_t& key) override
    {
        return !getHidePasswords() && ConvertorColumn::sortNumber(row, key);
    }
    int getCategory(void* row) override
    {
        return getHidePasswords() ? -1 : ConvertorColumn::getCategory(row);
    }
    INotifier* getNotifier() override { return notifier; }

private:
    static INotifier* switchAndValues(INotifier* values)
    {
        INotifier* hideSwitch = getHidePasswordsNotifier();
        // When the convertor already reports through the switch's notifier, that one is enough and
        // is not joined with itself.
        return values == hideSwitch ? hideSwitch : joinNotifiers(hideSwitch, values);
    }

    static constexpr char const* kMask = "*****";
    Reference<INotifier> notifier;
};

// Two columns in one cell: "first<separator>second".
class PairColumn : public TextColumn {
public:
    PairColumn(ITableColumn* first, ITableColumn* second, string const& separator)
        : TextColumn(true),
          first(first),
          second(second),
          separator(separator),
          notifier(joinNotifiers(first->getNotifier(), second->getNotifier()))
    {
    }

    bool isCompact() override { return first->isCompact() || second->isCompact(); }
    bool hasValue(void* row) override { return first->hasValue(row) || second->hasValue(row); }
    string getText(void* row) override
    {
        string a = first->getText(row);
        string b = second->getText(row);
        // The separator appears only between two non-empty texts: "a" and "b" with "/" give "a/b",
        // while an empty first or second part leaves the other one alone.
        if (a.empty())
            return b;
        if (!b.empty()) {
            a += separator;
            a += b;
        }
        return a;
    }
    bool less(void* a, void* b) override
    {
        if (first->less(a, b))
            return true;
        // The second column decides only when neither first value is less than the other. The pair
        // (1, 9) comes before (2, 3) on the first part alone, and (1, 3) before (1, 9) on the
        // second.
        return !first->less(b, a) && second->less(a, b);
    }
    INotifier* getNotifier() override { return notifier; }
    int getCategory(void*) override { return -1; }
    string getCategoryText(void*) override { return string(); }
    IFont* getFont(void*) override { return getDefaultGUIFont(); }
    IConvertor* getConvertor() override { return nullptr; }

protected:
    // One more line when either part has an extra text: each part's extra
    // text, or its own text where it has none, run together.
    void addExtraLines(void* row, string& tip) override
    {
        string line;
        bool extra = false;
        ITableColumn* parts[2] = {first, second};
        for (ITableColumn* part : parts) {
            string text = part->getText(row);
            IConvertor* convertor = part->getConvertor();
            string more = convertor ? convertor->getExtraText(text) : string();
            extra = extra || !more.empty();
            // Parts are joined without the separator: "a" with the extra text "x" and "b" with
            // none give "xb". A part without a convertor, such as a nested pair, contributes its
            // own text.
            line += more.empty() ? text : more;
        }
        // Without any extra text the line would only repeat the parts' own texts, so it is
        // dropped.
        if (extra)
            appendTipLine(tip, line);
    }

private:
    Reference<ITableColumn> first;
    Reference<ITableColumn> second;
    string separator;
    Reference<INotifier> notifier;
};

// The inner column with a unit after its text.
class SuffixColumn : public TextColumn {
public:
    SuffixColumn(ITableColumn* inner, string const& suffix) : TextColumn(true), inner(inner), suffix(suffix)
    {
    }

    bool isCompact() override { return inner->isCompact(); }
    bool hasValue(void* row) override { return inner->hasValue(row); }
    string getText(void* row) override { return withSuffix(inner->getText(row)); }
    bool less(void* a, void* b) override { return inner->less(a, b); }
    // Keys come from the inner column, so rows are ordered by value and the suffix has no
    // influence.
    bool sortKey(void* row, string& key) override { return inner->sortKey(row, key); }
    bool sortNumber(void* row, uint64_t& key) override { return inner->sortNumber(row, key); }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    int getCategory(void* row) override { return inner->getCategory(row); }
    string getCategoryText(void* row) override { return withSuffix(inner->getCategoryText(row)); }
    IFont* getFont(void* row) override { return inner->getFont(row); }
    // The inner convertor is not handed out, because the text of this column carries the suffix
    // and is not the convertor's. In a pair, this part therefore adds its own text and no extra
    // text.
    IConvertor* getConvertor() override { return nullptr; }

private:
    string withSuffix(string text)
    {
        // An empty text stays empty, so a row without a value does not show a lone unit.
        if (!text.empty())
            text += suffix;
        return text;
    }

    Reference<ITableColumn> inner;
    string suffix;
};

}  // namespace

ITableColumn* createColumn(member const& m, IConvertor* convertor, bool leftAlign)
{
    return new ConvertorColumn(leftAlign, m, convertor);
}

ITableColumn* createOptionalColumn(member const& m, IConvertor* convertor, bool leftAlign)
{
    return new OptionalColumn(leftAlign, m, convertor);
}

ITableColumn* createSecretColumn(member const& m, IConvertor* convertor)
{
    // A secret column is always aligned left; the constructor passes that on itself.
    return new SecretColumn(m, convertor);
}

ITableColumn* createPairColumn(ITableColumn* first, ITableColumn* second, string const& separator)
{
    return new PairColumn(first, second, separator);
}

ITableColumn* createSuffixColumn(ITableColumn* inner, string const& suffix)
{
    return new SuffixColumn(inner, suffix);
}
