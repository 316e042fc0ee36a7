/*
 * Builds the strip of filter rows above a table and turns them into the tests that decide which
 * table rows show. An edit in a row reaches its listeners, which recolour the field and mark the
 * panel changed; pressing the button goes through the host to the table, which asks the panel for
 * its tests, keeps them and passes those of data source 0 to that source. Rows and panel point at
 * each other, so a row's panel pointer is cleared before the row is let go. Row contents are also
 * saved to settings messages and restored from them, with listeners silenced so that restoring
 * does not count as editing.
 */
#include "qaw/table/filterpanel.h"

#include "core/convert/filter.h"
#include "core/settingsfile.h"
#include "qaw/gdi/icon.h"
#include "qaw/persist/settings.h"
#include "qaw/table/table.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"

namespace {

// Pixels around the rows, between rows and after each field of a row.
const Insets kMargins(1, 4, 1, 3);
const int kRowGap = 2;
const int kFieldGap = 6;
const int kButtonGap = 8;
// Settings messages of saved rows are looked up under this tag.
const unsigned kLookupTag = 0x4000;

int maxOf(int a, int b) { return a > b ? a : b; }

Color black() { return Color(0, 0, 0); }

// A filled enumeration change: everything may have changed.
void notifyReloaded(Notifier& n) { n.notify(createEnumEvent(IEnumEvent::Reloaded, 0xFFFFFFFF, false)); }

// Lowest byte first: 01 02 00 00 reads as 1 + 2 * 256 = 513. The casts come before the shifts
// because a byte promoted to int and shifted by 24 could reach the sign bit.
unsigned readLe32(unsigned char const* p)
{
    return p[0] | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// The inverse of unpackIds: each id becomes four bytes, lowest first, so 0x4000 is stored as 00 40
// 00 00. The length is passed explicitly because an id may contain zero bytes.
string packIds(vector<unsigned> const& ids)
{
    string out;
    for (unsigned id : ids) {
        char b[4] = {char(id & 0xFF), char((id >> 8) & 0xFF), char((id >> 16) & 0xFF), char(id >> 24)};
        out += string(b, 4);
    }
    return out;
}

// The "filters" array; a value that is not whole 4-byte ids is ignored, and
// at most kMaxSavedFilterRows ids are read.
bool unpackIds(string const* value, vector<unsigned>& out)
{
    // An empty value passes this check and gives true with no ids, so a caller that needs at least
    // one must test for that itself, as load does.
    if (!value || value->size() % 4 != 0)
        return false;
    // Read as unsigned bytes: a plain char of 0x80 or more could be negative and would spill ones
    // into the higher bytes of the id.
    unsigned char const* p = reinterpret_cast<unsigned char const*>(value->c_str());
    size_t n = value->size() / 4;
    if (n > kMaxSavedFilterRows)
        n = kMaxSavedFilterRows;
    for (size_t i = 0; i < n; ++i, p += 4)
        out.push_back(readLe32(p));
    return true;
}

// Loaded once per process: a module without the icons logs that once.
IIcon* rowIcon(int id)
{
    static bool loaded = false;
    static IIcon* icons[2] = {};
    if (!loaded) {
        // Set before loading, so a failed load is not tried again and the null icon is what later
        // calls get.
        loaded = true;
        icons[0] = loadIcon(GetModuleHandleA(nullptr), kFilterAddIcon);
        icons[1] = loadIcon(GetModuleHandleA(nullptr), kFilterRemoveIcon);
        for (IIcon* i : icons)
            if (i)
                i->addRef();  // kept for the life of the process
    }
    return icons[id == kFilterAddIcon ? 0 : 1];
}

}  // namespace

Color filterEditedColor() { return Color(0, 0, 255); }
Color filterErrorColor() { return Color(255, 0, 0); }

// ---- enumerations of a row's lists ----

// The table's columns that have a filter; only the device's own filters while
// the panel offers device filters only. One per panel, shared by its rows.
class FilterPanel::ColumnEnum : public IEnum {
public:
    // The panel pointer is not counted. The panel's destructor sets it to null, after which this
    // enumeration is simply empty for any list that still holds it.
    explicit ColumnEnum(FilterPanel* panel) : panel(panel) {}
    void getValues(vector<unsigned>& out) override
    {
        vector<FilterColumn> all;
        collect(all);
        for (FilterColumn const& c : all)
            out.push_back(c.index);
    }
    bool lookup(unsigned id, string* name) override
    {
        // Columns are collected afresh on each call, so an id that was offered earlier is not
        // found once its column is gone or ruled out by the device-only setting. A null name just
        // asks whether the id exists.
        vector<FilterColumn> all;
        collect(all);
        for (FilterColumn const& c : all)
            if (c.index == id) {
                if (name)
                    *name = c.name;
                return true;
            }
        return false;
    }
    string getSecondaryText(unsigned) override { return string(); }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return notifier.get(); }
    void changed() { notifyReloaded(*notifier); }

    FilterPanel* panel;

private:
    void collect(vector<FilterColumn>& out)
    {
        if (!panel)
            return;
        vector<FilterColumn> all;
        panel->getHost()->getFilterColumns(all);
        // The null test has to come first, because isHardFilter is called on the filter itself.
        for (FilterColumn const& c : all)
            if (c.filter && (!panel->isDeviceFiltersOnly() || c.filter->isHardFilter()))
                out.push_back(c);
    }
    // Counted apart: the combo boxes hold it.
    Reference<Notifier> notifier = new Notifier;
};

// The operators the row's chosen column offers, named by the operator table.
class FilterRow::OperatorEnum : public IEnum {
public:
    void getValues(vector<unsigned>& out) override { out.insert(out.end(), ops.begin(), ops.end()); }
    bool lookup(unsigned id, string* name) override
    {
        // An id is found only if the current filter offers it and the operator table has a
        // non-empty name for it.
        for (unsigned op : ops)
            if (op == id && *filterOperatorName(id)) {
                if (name)
                    *name = string(filterOperatorName(id));
                return true;
            }
        return false;
    }
    string getSecondaryText(unsigned) override { return string(); }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return notifier.get(); }
    // A null filter leaves the list empty. The notification comes last, so a list that reads again
    // in response sees the new operators and not the old ones.
    void setFilter(IFilter* filter)
    {
        ops.clear();
        if (filter)
            filter->getOperators(ops);
        notifyReloaded(*notifier);
    }

private:
    vector<unsigned> ops;
    // Counted apart: the combo boxes hold it.
    Reference<Notifier> notifier = new Notifier;
};

// ---- a row ----

// The value field's tooltip: why the row's value was not taken.
class FilterRow::RefusalTip : public ITooltipProvider {
public:
    explicit RefusalTip(FilterRow* row) : row(row) {}
    string getTooltipText() override
    {
        // The row's destructor clears the pointer, since an edit may keep the tooltip provider
        // longer than the row lives. A refusal takes precedence over a note.
        if (!row)
            return string();
        if (!row->refusal.empty())
            return row->refusal + "; the rows are filtered as before";
        return row->note;
    }
    FilterRow* row;
};

// Both value fields exist from the start and trade places by visibility, so choosing another
// column never creates or destroys a widget. The panel pointer is not counted and becomes null
// when the panel drops the row.
FilterRow::FilterRow(FilterPanel* panel, IEnum* columns) : panel(panel), columnEnum(columns)
{
    for (Color& c : colors)
        c = black();
    operators = new OperatorEnum;
    columnList = createComboBox(columns, false);
    operatorList = createComboBox(operators.get(), false);
    valueEdit = createTextEdit(false, true);
    valueList = createComboBox(nullptr, true);
    // With the list hidden, usesValueList is false, so a row without a column takes free text.
    valueList->setVisible(false);
    // A new row names no column and no operator until the user picks them.
    columnList->setAutoSelect(false);
    operatorList->setAutoSelect(false);
    buttons = createToolbar(false);
    Reference<IIcon> add(rowIcon(kFilterAddIcon)), remove(rowIcon(kFilterRemoveIcon));
    // Without the icons in the module the buttons carry short texts.
    if (add)
        buttons->addIconButton(kAddButton, string("Add"), add);
    else
        buttons->addButton(kAddButton, string("+"), nullptr, string("Add"));
    if (remove)
        buttons->addIconButton(kRemoveButton, string("Remove"), remove);
    else
        buttons->addButton(kRemoveButton, string("-"), nullptr, string("Remove"));
    IWindow::add(columnList);
    IWindow::add(operatorList);
    IWindow::add(valueEdit);
    IWindow::add(valueList);
    IWindow::add(buttons);

    columnListener = newMemberListener(this, &FilterRow::onColumnSelected);
    operatorListener = newMemberListener(this, &FilterRow::onOperatorSelected);
    // One listener serves the plain edit, a pick from the value list and typing in that list's own
    // edit; onValueChanged finds out which field is in use.
    valueListener = newMemberListener(this, &FilterRow::onValueChanged);
    buttonListener = newMemberListener(this, &FilterRow::onButton);
    columnList->addSelectListener(columnListener);
    operatorList->addSelectListener(operatorListener);
    valueEdit->addChangeListener(valueListener);
    valueList->addSelectListener(valueListener);
    // An editable list reports typing through its own edit.
    if (ITextEdit* typed = queryInterface<ITextEdit>(valueList->getEdit(), iid::TextEdit))
        typed->addChangeListener(valueListener);
    buttons->setButtonListener(kAddButton, buttonListener);
    buttons->setButtonListener(kRemoveButton, buttonListener);
    tip = new RefusalTip(this);
    valueEdit->setTooltipProvider(tip);
    if (ITextEdit* typed = queryInterface<ITextEdit>(valueList->getEdit(), iid::TextEdit))
        typed->setTooltipProvider(tip);
}

// The listeners and the tooltip refer to this row without owning it. They are detached here
// because a widget that someone else still references could otherwise call into a destroyed row.
FilterRow::~FilterRow()
{
    columnList->removeSelectListener(columnListener);
    operatorList->removeSelectListener(operatorListener);
    valueEdit->removeChangeListener(valueListener);
    valueList->removeSelectListener(valueListener);
    if (ITextEdit* typed = queryInterface<ITextEdit>(valueList->getEdit(), iid::TextEdit))
        typed->removeChangeListener(valueListener);
    buttons->clearListeners();
    tip->row = nullptr;
}

void FilterRow::realize(IWindow* parent) { createLightweight(parent); }

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged. The device-only setting is not applied here, unlike in the column list. Null means no
// column chosen, no panel, or a column that is gone or has no filter.
FilterColumn const* FilterRow::findColumn(int index, vector<FilterColumn>& all)
{
    if (index < 0 || !panel)
        return nullptr;
    panel->getHost()->getFilterColumns(all);
    for (FilterColumn const& c : all)
        if (c.index == static_cast<unsigned>(index) && c.filter)
            return &c;
    return nullptr;
}

int FilterRow::getColumn()
{
    int id = -1;
    return columnList->getSelectedValue(id) ? id : -1;
}

int FilterRow::getOperator()
{
    int id = -1;
    return operatorList->getSelectedValue(id) ? id : -1;
}

// Visibility is the only record of which value field is in use; setUpValueField is what switches
// it.
bool FilterRow::usesValueList() { return valueList->isVisible(); }

string FilterRow::getValue()
{
    return usesValueList() ? valueList->getTrimmedText() : valueEdit->getTrimmedText();
}

// The colour is also kept in colors, which is where getFieldColor reads it.
void FilterRow::setColor(Field f, Color const& c)
{
    colors[f] = c;
    IWindow* w = f == kColumnField ? static_cast<IWindow*>(columnList.get())
        : f == kOperatorField      ? static_cast<IWindow*>(operatorList.get())
        : f == kValueEdit          ? static_cast<IWindow*>(valueEdit.get())
                                   : static_cast<IWindow*>(valueList.get());
    w->setForeground(c);
    w->invalidate(true);
}

// Also forgets the refusal and the note. buildTest does not clear them itself, so this must run
// before each build or an old message would survive.
void FilterRow::resetColors()
{
    for (int f = 0; f < kFieldCount; ++f)
        setColor(static_cast<Field>(f), black());
    refusal = string();
    note = string();
}

IEnum* FilterRow::getOperatorEnum() { return operators.get(); }

void FilterRow::operatorsChanged() { operators->setFilter(filter); }

// The value field suits the filter: its ready values in a list, or free text.
void FilterRow::setUpValueField(IFilter* f)
{
    IEnum* values = f ? f->getValueEnum() : nullptr;
    // Emptying a field can report a change like typing does. While quiet is set the listeners
    // ignore it, so switching fields does not mark the panel changed.
    quiet = true;
    if (values) {
        valueList->setEnum(values);
        valueList->setText(string());
        valueList->setVisible(true);
        valueEdit->setVisible(false);
    } else {
        valueEdit->setText(string());
        valueEdit->setVisible(true);
        valueList->setVisible(false);
    }
    // Always ends with quiet off, whatever it was before; a caller that wants silence afterwards
    // has to set it again, as restore does.
    quiet = false;
}

void FilterRow::onColumnSelected(IEvent*)
{
    if (quiet)
        return;
    // Must outlive c, which points into it.
    vector<FilterColumn> all;
    FilterColumn const* c = findColumn(getColumn(), all);
    // The value is about to be emptied: whether it was set decides the mark.
    bool hadValue = !getValue().empty();
    // Without a column the filter is null, which empties the operator list and brings back the
    // free text field.
    filter = c ? c->filter : nullptr;
    operators->setFilter(filter);
    setUpValueField(filter);
    setColor(kColumnField, filterEditedColor());
    // The operator width is shared by all rows, so new operators in this row can move the fields
    // of the others.
    if (panel)
        panel->relayoutRows();
    // A row whose value was already empty had no test to lose, so choosing its column leaves the
    // Filter button as it is.
    if (hadValue && panel)
        panel->markChanged();
}

void FilterRow::onOperatorSelected(IEvent*)
{
    if (quiet)
        return;
    setColor(kOperatorField, filterEditedColor());
    // An operator changes the result only together with a value; until one is entered there is
    // nothing to apply.
    if (!getValue().empty() && panel)
        panel->markChanged();
}

// Emptying the value counts as a change too, because the row's test then disappears at the next
// apply.
void FilterRow::onValueChanged(IEvent*)
{
    if (quiet)
        return;
    setColor(usesValueList() ? kValueList : kValueEdit, filterEditedColor());
    if (panel)
        panel->markChanged();
}

void FilterRow::onButton(IEvent* e)
{
    if (!panel)
        return;
    // Removing the row releases the panel's reference to it while this handler, called from the
    // row's own button, is still running.
    auto hold = keepAlive<IWindow>(this);
    int id = static_cast<ToolbarEvent*>(e)->getButtonId();
    if (id == kAddButton)
        panel->addRowAfter(this);
    else if (id == kRemoveButton)
        panel->removeRow(this);
}

void FilterRow::chooseColumn(int index) { columnList->selectValue(index); }
void FilterRow::chooseOperator(unsigned op) { operatorList->selectValue(static_cast<int>(op)); }

void FilterRow::typeValue(string const& text)
{
    if (usesValueList())
        valueList->setText(text);
    else
        valueEdit->setText(text);
    // Called directly so the edit is marked whether or not setText reports it. A second run only
    // sets the same colour and flag again.
    onValueChanged(nullptr);
}

// A column that no longer exists leaves the row untouched. The order matters: the operator list
// must be filled from the filter before an operator can be selected, and setUpValueField empties
// the value, so the text goes in last.
void FilterRow::restore(int column, int op, bool hasOp, string const& value)
{
    vector<FilterColumn> all;
    FilterColumn const* c = findColumn(column, all);
    if (!c)
        return;
    quiet = true;
    columnList->selectValue(column);
    filter = c->filter;
    operators->setFilter(filter);
    if (hasOp)
        operatorList->selectValue(op);
    quiet = false;
    setUpValueField(filter);
    // setUpValueField has turned quiet off, so it is raised again for the two texts. Both fields
    // get the value, but getValue reads only the visible one.
    quiet = true;
    valueEdit->setText(value);
    valueList->setText(value);
    quiet = false;
}

// A row without a column is ignored. With a column, the operator is checked before the value: no
// operator fails even if the value is empty, while an operator with an empty value is ignored.
// Only kBuilt fills out.
FilterRow::Outcome FilterRow::buildTest(FilterEntry& out)
{
    vector<FilterColumn> all;
    FilterColumn const* c = findColumn(getColumn(), all);
    if (!c)
        return kIgnored;
    string value = getValue();
    int op = getOperator();
    if (op < 0) {
        setColor(kOperatorField, filterErrorColor());
        refusal = "choose an operator for " + c->name;
        return kFailed;
    }
    if (value.empty())
        return kIgnored;
    Reference<IFilterTest> test(c->filter->createTest(static_cast<unsigned>(op), value));
    // A null test is how the filter refuses a value; the row then keeps the reason for its tooltip
    // and for the panel's getRefusal.
    if (!test) {
        setColor(usesValueList() ? kValueList : kValueEdit, filterErrorColor());
        refusal = filterRefusalText(c->name, value, c->filter);
        return kFailed;
    }
    out.test = test;
    out.source = c->source;
    note = c->filter->readingNote(static_cast<unsigned>(op), value);
    return kBuilt;
}

void FilterRow::focusValue(bool selectAll)
{
    if (usesValueList()) {
        valueList->requestFocus();
        return;
    }
    valueEdit->requestFocus();
    // Else the caret at the end: the edit selects its text as it takes the
    // focus, and a selection hides a red text.
    valueEdit->setSelection(selectAll ? 0 : -1, -1);
}

int FilterRow::operatorListWidth() { return operatorList->computeSize(0, 0).x; }

// The offered size is ignored; the result is the sum of the natural widths plus three gaps (3 * 6
// = 18 pixels), and the tallest field's height. The value list is not measured, as it shares the
// edit's place.
Point FilterRow::computeSize(int, int)
{
    int h = columnList->computeSize(0, 0).y;
    h = maxOf(h, operatorList->computeSize(0, 0).y);
    h = maxOf(h, valueEdit->computeSize(0, 0).y);
    h = maxOf(h, buttons->computeSize(0, 0).y);
    int w = columnList->computeSize(0, 0).x + operatorListWidth() + valueEdit->computeSize(0, 0).x +
        buttons->computeSize(0, 0).x + 3 * kFieldGap;
    return Point(w, h);
}

void FilterRow::layout()
{
    Rect r = getClientAreaBounds();
    // Taking the widest operator list of all rows lines up the value fields from row to row.
    int opWidth = operatorListWidth();
    if (panel)
        for (unsigned i = 0; i < panel->getRowCount(); ++i)
            opWidth = maxOf(opWidth, panel->getRow(i)->operatorListWidth());
    // Centres a widget vertically at its own height: one 20 pixels high in a row of 30 starts (30
    // - 20) / 2 = 5 below the top.
    auto place = [&](IWindow* w, int x, int width) {
        int h = w->computeSize(width, 0).y;
        w->setBounds(
            nullptr, Rect(x, r.top + (r.height() - h) / 2, x + width, r.top + (r.height() - h) / 2 + h), 0);
    };
    int x = r.left;
    int colWidth = columnList->computeSize(0, 0).x;
    place(columnList, x, colWidth);
    x += colWidth + kFieldGap;
    place(operatorList, x, opWidth);
    x += opWidth + kFieldGap;
    int buttonsWidth = buttons->computeSize(0, 0).x;
    // The value field gets what is left. With the right edge at 400, buttons 40 wide and x at 200,
    // that is 400 - 40 - 6 - 200 = 154. A panel too narrow gives 0 instead of a negative width.
    int valueWidth = maxOf(0, r.right - buttonsWidth - kFieldGap - x);
    place(valueEdit, x, valueWidth);
    place(valueList, x, valueWidth);
    place(buttons, r.right - buttonsWidth, buttonsWidth);
}

// ---- the panel ----

FilterPanel::FilterPanel(IFilterPanelHost* host) : host(host)
{
    columns = new ColumnEnum(this);
    button = createToolbar(false);
    button->addButton(kFilterButton, string("Filter"), nullptr, string());
    // Disabled until markChanged; buildTests disables it again once every row has been read.
    button->setButtonEnabled(kFilterButton, false);
    buttonListener = newMemberListener(this, &FilterPanel::onFilterButton);
    button->setButtonListener(kFilterButton, buttonListener);
    IWindow::add(button);
    setVisible(false);
}

// Rows and the column enumeration may be referenced elsewhere and outlive the panel. They test
// their panel pointer before using it, so it is cleared here.
FilterPanel::~FilterPanel()
{
    button->clearListeners();
    columns->panel = nullptr;
    for (Reference<FilterRow>& r : rows)
        r->panel = nullptr;
}

void FilterPanel::realize(IWindow* parent) { createPane(parent); }

void FilterPanel::destroyed()
{
    for (Reference<FilterRow>& r : rows)
        r->panel = nullptr;
    rows.clear();
    IWindow::destroyed();
}

void FilterPanel::onFilterButton(IEvent*)
{
    // The host's work may release the panel, so it is held until the call returns.
    auto hold = keepAlive<IWindow>(this);
    host->filterButtonPressed();
}

void FilterPanel::pressFilterButton() { onFilterButton(nullptr); }

// The caller must hold a reference to the row, since removing it as a child may release another.
// The panel pointer is cleared first, so events raised while the row is torn down do not reach the
// panel.
void FilterPanel::dropRow(FilterRow* row)
{
    row->panel = nullptr;
    row->destroy();
    // An unrealized row is still a child.
    if (row->getParent() == this)
        IWindow::remove(row);
}

// The flag and the button's enabled state change together here and in buildTests;
// applyPendingFilters relies on the flag.
void FilterPanel::markChanged()
{
    changed = true;
    button->setButtonEnabled(kFilterButton, true);
}

// The index may be at most the row count; that value appends, placing the row just before the
// button. No layout is done, so callers follow up with relayoutRows.
FilterRow* FilterPanel::insertRow(unsigned at)
{
    Reference<FilterRow> row(new FilterRow(this, columns.get()));
    IWindow* before = at < rows.size() ? rows[at].get() : nullptr;
    // Drawing and tab order follow the rows.
    if (before)
        IWindow::addBefore(row, before);
    else
        IWindow::addBefore(row, button);
    rows.insert(rows.begin() + at, row);
    return row;
}

bool FilterPanel::open()
{
    if (shown)
        return false;
    shown = true;
    setVisible(true);
    insertRow(0);
    relayoutRows();
    return true;
}

bool FilterPanel::close()
{
    if (!shown)
        return false;
    shown = false;
    vector<Reference<FilterRow>> gone;
    // Emptied before any row is dropped, so code that runs during the teardown sees no rows
    // instead of half-removed ones.
    gone.swap(rows);
    for (Reference<FilterRow>& r : gone) {
        if (!r->getValue().empty())
            markChanged();
        dropRow(r);
    }
    setVisible(false);
    return true;
}

FilterRow* FilterPanel::addRowAfter(FilterRow* row)
{
    // A row that is not found gets the new one at the end; otherwise it goes right below, so index
    // 1 of three rows gives position 2.
    unsigned at = static_cast<unsigned>(rows.size());
    for (unsigned i = 0; i < rows.size(); ++i)
        if (rows[i] == row)
            at = i + 1;
    FilterRow* added = insertRow(at);
    relayoutRows();
    added->focusValue(false);
    return added;
}

void FilterPanel::removeRow(FilterRow* row)
{
    unsigned i = 0;
    while (i < rows.size() && rows[i] != row)
        ++i;
    if (i == rows.size())
        return;
    // Erasing the row from the list may release the last reference, yet dropRow still needs it.
    auto hold = keepAlive(row);
    if (!row->getValue().empty())
        markChanged();
    // Focus moves before the row is destroyed: to the row below, or above if it was the last. Of
    // three rows, removing index 0 focuses index 1, and so does removing index 2.
    if (rows.size() > 1)
        rows[i + 1 < rows.size() ? i + 1 : i - 1]->focusValue(false);
    rows.erase(rows.begin() + i);
    dropRow(row);
    // An open panel keeps at least one row, so removing the last one replaces it with an empty
    // one.
    if (rows.empty())
        insertRow(0)->focusValue(false);
    relayoutRows();
    invalidate(true);
}

// Every row is tried even after a failure, so all failing fields turn red at once; if rows 1 and 3
// fail, both are red and row 3 gets the focus. After a false result out may hold the tests of the
// good rows, and the caller must not apply them.
bool FilterPanel::buildTests(vector<FilterEntry>& out)
{
    FilterRow* lastFailed = nullptr;
    for (Reference<FilterRow>& r : rows)
        r->resetColors();
    for (Reference<FilterRow>& r : rows) {
        FilterEntry f;
        FilterRow::Outcome o = r->buildTest(f);
        if (o == FilterRow::kBuilt)
            out.push_back(f);
        else if (o == FilterRow::kFailed)
            lastFailed = r;
    }
    if (lastFailed) {
        lastFailed->focusValue(false);
        return false;
    }
    changed = false;
    button->setButtonEnabled(kFilterButton, false);
    return true;
}

string FilterPanel::getNote()
{
    string said;
    for (Reference<FilterRow>& r : rows)
        if (!r->getNote().empty())
            said = r->getNote();
    return said;
}

// The last refusal wins, which matches the row that buildTests focused.
string FilterPanel::getRefusal()
{
    string why;
    for (Reference<FilterRow>& r : rows)
        if (!r->getRefusal().empty())
            why = r->getRefusal();
    return why;
}

void FilterPanel::setDeviceFiltersOnly(bool on)
{
    if (on == deviceOnly)
        return;
    deviceOnly = on;
    columns->changed();
}

void FilterPanel::columnsChanged() { columns->changed(); }

void FilterPanel::relayoutRows()
{
    // The rows are placed in the current bounds first; then the host is told, as it may give the
    // panel another height.
    layout();
    host->filterPanelResized();
}

// Rows stack with a gap between them: two rows of 20 need 20 + 2 + 20 = 42 pixels, plus the
// margins. The button stands beside them, so it only sets a minimum height, which also covers a
// panel without rows.
Point FilterPanel::computeSize(int, int)
{
    int h = 0, w = 0;
    for (unsigned i = 0; i < rows.size(); ++i) {
        Point s = rows[i]->computeSize(0, 0);
        h += s.y + (i ? kRowGap : 0);
        w = maxOf(w, s.x);
    }
    Point b = button->computeSize(0, 0);
    h = maxOf(h, b.y);
    return Point(kMargins.left + w + kButtonGap + b.x + kMargins.right, kMargins.top + h + kMargins.bottom);
}

void FilterPanel::layout()
{
    Rect r = getClientAreaBounds();
    Point b = button->computeSize(0, 0);
    int right = r.right - kMargins.right;
    button->setBounds(nullptr, Rect(right - b.x, r.top + kMargins.top, right, r.top + kMargins.top + b.y), 0);
    int rowsRight = right - b.x - kButtonGap;
    int y = r.top + kMargins.top;
    for (Reference<FilterRow>& row : rows) {
        int h = row->computeSize(0, 0).y;
        row->setBounds(nullptr, Rect(r.left + kMargins.left, y, rowsRight, y + h), 0);
        // Called even if the bounds stay the same, because the shared operator width depends on
        // the other rows.
        row->layout();
        y += h + kRowGap;
    }
}

// Reuses the ids of the previous save, so a row is written to the same settings message again.
// With three saved ids and two rows the third id is dropped; with four rows the fourth starts as
// kNoSettings and getSettings supplies its id.
void FilterPanel::save(IMessage* message, unsigned tag)
{
    if (!message)
        return;
    vector<unsigned> ids;
    unpackIds(message->get(string(kFilterRowsKey)), ids);
    if (ids.size() > rows.size())
        ids.resize(rows.size());
    while (ids.size() < rows.size())
        ids.push_back(kNoSettings);
    for (unsigned i = 0; i < rows.size(); ++i) {
        unsigned id = ids[i];
        IMessage* m = getSettings(id, &id, tag + 1);
        if (!m)
            continue;
        ids[i] = id;
        FilterRow* row = rows[i];
        int column = row->getColumn();
        string name;
        if (column < 0 || !columns->lookup(static_cast<unsigned>(column), &name))
            continue;
        int op = row->getOperator();
        // The column is stored by name, not index, so load can find it after the table's columns
        // have moved.
        m->set(string("col"), name);
        m->set(string("op"), packData(static_cast<unsigned>(op < 0 ? 0 : op)));
        m->set(string("val"), row->getValue());
    }
    message->set(string(kFilterRowsKey), packIds(ids));
}

// Restored rows are not marked as changed, so this alone does not make applyPendingFilters apply
// them; applyFilters has to be called. A missing, malformed or empty list returns false and leaves
// the panel as it was.
bool FilterPanel::load(IMessage* message)
{
    vector<unsigned> ids;
    if (!message || !unpackIds(message->get(string(kFilterRowsKey)), ids) || ids.empty())
        return false;
    if (!shown) {
        // Shown without open, which would insert a row of its own; the loop below adds just as
        // many as the list needs.
        shown = true;
        setVisible(true);
    }
    while (rows.size() < ids.size())
        insertRow(static_cast<unsigned>(rows.size()));
    vector<FilterColumn> all;
    host->getFilterColumns(all);
    for (unsigned i = 0; i < ids.size(); ++i) {
        IMessage* m = ids[i] == kNoSettings ? nullptr : getSettings(ids[i], nullptr, kLookupTag);
        string* col = m ? m->get(string("col")) : nullptr;
        // A row that cannot be restored stays in place, empty, so that row i still belongs to id i
        // when save matches them by position.
        if (!col)
            continue;
        int column = -1;
        // The search does not stop at the first match, so among columns with the same name the
        // last one with a filter is taken.
        for (FilterColumn const& c : all)
            if (c.name == *col && c.filter)
                column = static_cast<int>(c.index);
        if (column < 0)
            continue;
        string* op = m->get(string("op"));
        // Only a value of exactly four bytes counts as an operator; otherwise the row is restored
        // with none selected.
        bool hasOp = op && op->size() == 4;
        unsigned opValue = 0;
        if (hasOp)
            opValue = readLe32(reinterpret_cast<unsigned char const*>(op->c_str()));
        string* val = m->get(string("val"));
        rows[i]->restore(column, static_cast<int>(opValue), hasOp, val ? *val : string());
    }
    relayoutRows();
    return true;
}

// ---- the table's side ----

// The panel of one table: it offers the table's data columns that have a
// filter and hands the button to the table.
class TableFilterPanel : public FilterPanel, private IFilterPanelHost {
public:
    // The panel is its own host. The base constructor may only store the pointer, because the host
    // part and the table are not set up yet at that point.
    explicit TableFilterPanel(Table* table) : FilterPanel(this), table(table) {}

private:
    void getFilterColumns(vector<FilterColumn>& out) override
    {
        // The system columns come first and are skipped, but the index handed out still counts
        // them, as it is the table's own column index.
        for (unsigned i = SYS_COLUMNS_CNT; i < table->columnCount(); ++i) {
            ColumnEntry const* c = table->columnEntry(i);
            if (c->filter)
                out.push_back({i, c->name, c->filter.get(), c->source});
        }
    }
    void filterButtonPressed() override { table->applyFilters(); }
    void filterPanelResized() override
    {
        table->relayout();
        static_cast<ITable*>(table)->layout();
        table->invalidate(false);
    }

    Table* table;
};

// Null when the table has no panel, which the callers below check for.
FilterPanel* Table::getFilterPanel() { return static_cast<FilterPanel*>(filterPanel.get()); }

void Table::createFilterPanel()
{
    filterPanel = new TableFilterPanel(this);
    add(filterPanel);
}

void Table::showFilter(bool show)
{
    FilterPanel* panel = getFilterPanel();
    if (!panel)
        return;
    // Reloading and moving the focus can run other code, so the table is held until the end.
    auto hold = keepAlive<IWindow>(this);
    if (show) {
        if (!panel->open())
            return;
    } else {
        if (!panel->close())
            return;
        if (!filterRefusal.empty() || !filterNote.empty()) {
            filterRefusal = string();
            filterNote = string();
            updateStatusText();
        }
        // Hiding the panel also removes its filtering; the reload is skipped if nothing was
        // filtered.
        if (!filters.empty()) {
            filters.clear();
            if (ITableData* s = source(0))
                s->setFilters(vector<IFilterTest*>());
            reload();
        }
    }
    relayout();
    layout();
    invalidate(false);
    // Focus is set after the layout. On hiding it returns to the table, since the fields that may
    // have had it are gone.
    if (show)
        panel->getRow(0)->focusValue(false);
    else
        requestFocus();
}

bool Table::isFilterShown() { return getFilterPanel() && getFilterPanel()->isOpen(); }

// True means an apply was attempted, not that it succeeded: a refused value gives true as well.
bool Table::applyPendingFilters()
{
    FilterPanel* panel = getFilterPanel();
    if (!panel || !panel->isOpen() || !panel->isChanged())
        return false;
    panel->pressFilterButton();
    return true;
}

void Table::applyFilters()
{
    FilterPanel* panel = getFilterPanel();
    if (!panel)
        return;
    auto hold = keepAlive<IWindow>(this);
    vector<FilterEntry> built;
    if (!panel->buildTests(built)) {
        // A value not read leaves the rows as the last apply filtered them:
        // dropping its row would show a table that looks filtered and is not.
        filterRefusal = panel->getRefusal();
        updateStatusText();
        return;
    }
    string note = panel->getNote();
    // The status text is refreshed only if an earlier refusal goes away or the note differs from
    // the one shown.
    bool told = !filterRefusal.empty() || note != filterNote;
    filterRefusal = string();
    filterNote = note;
    bool hadFilters = !filters.empty();
    // The old tests now sit in built and live until the function returns, which is after the data
    // source has been given its new list of plain pointers.
    filters.swap(built);
    if (told)
        updateStatusText();
    // The source gets only the tests for its own columns; those for other sources stay in filters.
    // An empty list is passed too, which is how earlier filters are taken off it.
    if (ITableData* s = source(0)) {
        vector<IFilterTest*> own;
        for (FilterEntry const& f : filters)
            if (f.source == 0)
                own.push_back(f.test.get());
        s->setFilters(own);
    }
    // Removing the last filter needs a reload as much as adding one; only none before and none now
    // can skip it.
    if (hadFilters || !filters.empty())
        reload();
}

// A hidden panel has no rows, so it saves an empty list; loadFilters then returns false and the
// panel stays hidden.
void Table::saveFilters(IMessage* message, unsigned tag)
{
    if (FilterPanel* panel = getFilterPanel())
        panel->save(message, tag);
}

bool Table::loadFilters(IMessage* message)
{
    FilterPanel* panel = getFilterPanel();
    return panel && panel->load(message);
}

void Table::setDeviceFiltersOnly(bool on)
{
    if (FilterPanel* panel = getFilterPanel())
        panel->setDeviceFiltersOnly(on);
}
