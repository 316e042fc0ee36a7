// The filter panel above a table's header: rows that each name a column, an
// operator and a value, and a "Filter" button that turns the rows into the
// table's filter tests. The panel knows its table only through
// IFilterPanelHost, so it builds and tests without the table.
#pragma once

#include "core/base.h"
#include "core/enum.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class ComboBox;
class FilterPanel;
class IFilter;
class IMessage;
class ITextEdit;
class Toolbar;

// The ICON resources of a row's Add and Remove buttons (loadIcon); without
// them the buttons read "+" and "-".
constexpr int kFilterAddIcon = 329;
constexpr int kFilterRemoveIcon = 330;

// A data column the panel can offer: its index in the table, its name, its
// filter (never null) and the data source it reads.
struct FilterColumn {
    unsigned index;
    string name;
    IFilter* filter;
    unsigned source;
};

struct FilterEntry;

class IFilterPanelHost {
public:
    // The data columns that have a filter, in display order.
    virtual void getFilterColumns(vector<FilterColumn>& out) = 0;
    // The "Filter" button was pressed.
    virtual void filterButtonPressed() = 0;
    // The panel's preferred height may have changed.
    virtual void filterPanelResized() = 0;

protected:
    ~IFilterPanelHost() {}
};

// Settings ids the panel's rows are filed under: an id is free of any message
// while it is this value.
constexpr unsigned kNoSettings = 0xFFFFFFFF;
// Saved rows beyond this many are not read back: the list comes from a file.
constexpr unsigned kMaxSavedFilterRows = 64;

// Text colours of the fields: blue marks an edit not applied yet, red a field
// that stopped the apply.
Color filterEditedColor();
Color filterErrorColor();

class FilterRow : public IWindow {
public:
    enum Field { kColumnField, kOperatorField, kValueEdit, kValueList, kFieldCount };
    enum Outcome { kIgnored, kFailed, kBuilt };
    // Button ids of the row's toolbar.
    static constexpr int kAddButton = 1;
    static constexpr int kRemoveButton = 2;

    FilterRow(FilterPanel* panel, IEnum* columns);
    ~FilterRow() override;
    void realize(IWindow* parent) override;
    void layout() override;
    Point computeSize(int width, int height) override;

    // Editing as the user does it (the panel is marked as an edit says).
    void chooseColumn(int index);
    void chooseOperator(unsigned op);
    void typeValue(string const& text);

    // The chosen column's table index, -1 for none.
    int getColumn();
    // -1 when no operator is chosen.
    int getOperator();
    // The trimmed text of the shown value field.
    string getValue();
    bool usesValueList();
    Color getFieldColor(Field f) const { return colors[f]; }
    ComboBox* getColumnList() { return columnList; }
    ComboBox* getOperatorList() { return operatorList; }
    ITextEdit* getValueEdit() { return valueEdit; }
    ComboBox* getValueList() { return valueList; }
    Toolbar* getButtons() { return buttons; }
    // What the column and operator lists offer.
    IEnum* getColumnEnum() { return columnEnum; }
    IEnum* getOperatorEnum();

    // Its test from the chosen column's filter; the failing field turns red
    // and the row keeps why (its value field's tooltip).
    Outcome buildTest(FilterEntry& out);
    // Why the last build failed; empty when it did not.
    string const& getRefusal() const { return refusal; }
    // How the last build's value reads when that is past what the column
    // shows (its filter's readingNote); empty otherwise.
    string const& getNote() const { return note; }
    void resetColors();
    // Else the caret at the end of the edit's text, nothing selected.
    void focusValue(bool selectAll);
    // The operator list offers the chosen column's operators again.
    void operatorsChanged();
    int operatorListWidth();

    // Restoring a saved row: nothing is marked as edited.
    void restore(int column, int op, bool hasOp, string const& value);

private:
    friend class FilterPanel;
    class OperatorEnum;
    class RefusalTip;

    void setColor(Field f, Color const& c);
    void setUpValueField(IFilter* filter);
    FilterColumn const* findColumn(int index, vector<FilterColumn>& all);
    void onColumnSelected(IEvent*);
    void onOperatorSelected(IEvent*);
    void onValueChanged(IEvent*);
    void onButton(IEvent*);

    FilterPanel* panel;
    Reference<ComboBox> columnList;
    Reference<ComboBox> operatorList;
    Reference<ITextEdit> valueEdit;
    Reference<ComboBox> valueList;
    Reference<Toolbar> buttons;
    Reference<IEnum> columnEnum;
    Reference<OperatorEnum> operators;
    Reference<IFilter> filter;
    Reference<EventListener> columnListener;
    Reference<EventListener> operatorListener;
    Reference<EventListener> valueListener;
    Reference<EventListener> buttonListener;
    Reference<RefusalTip> tip;
    Color colors[kFieldCount];
    string refusal;
    string note;
    // Programmatic selections report through the same listeners as the user's.
    bool quiet = false;
};

class FilterPanel : public IWindow {
public:
    static constexpr int kFilterButton = 0;

    explicit FilterPanel(IFilterPanelHost* host);
    ~FilterPanel() override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    void layout() override;
    Point computeSize(int width, int height) override;

    // Shows the panel with one empty row; false when it was shown already.
    bool open();
    // Hides it and drops every row; false when it was hidden already.
    bool close();
    bool isOpen() const { return shown; }
    bool isChanged() const { return changed; }
    void markChanged();
    // The rows' tests in order. False when a row failed: its field is red, the
    // last failing value field has the focus (its text left unselected, so the
    // red shows) and the panel stays changed; otherwise the button is
    // disabled and the changed flag cleared.
    bool buildTests(vector<FilterEntry>& out);
    // Why the last failing row of the last build failed; empty when none did.
    string getRefusal();
    // The last row's note of the last build; empty when none has one.
    string getNote();
    // Offers only columns whose filter the device applies.
    void setDeviceFiltersOnly(bool on);
    bool isDeviceFiltersOnly() const { return deviceOnly; }
    // The table's columns changed: every column list reads them again.
    void columnsChanged();

    void save(IMessage* message, unsigned tag);
    // True when the saved list had at least one row (the rows are made then).
    bool load(IMessage* message);

    unsigned getRowCount() const { return static_cast<unsigned>(rows.size()); }
    FilterRow* getRow(unsigned i) { return i < rows.size() ? rows[i].get() : nullptr; }
    Toolbar* getButton() { return button; }
    IFilterPanelHost* getHost() { return host; }
    void pressFilterButton();

    // Row buttons.
    FilterRow* addRowAfter(FilterRow* row);
    void removeRow(FilterRow* row);
    void relayoutRows();

private:
    class ColumnEnum;
    FilterRow* insertRow(unsigned at);
    void dropRow(FilterRow* row);
    void onFilterButton(IEvent*);

    IFilterPanelHost* host;
    vector<Reference<FilterRow>> rows;
    Reference<Toolbar> button;
    Reference<EventListener> buttonListener;
    Reference<ColumnEnum> columns;
    bool shown = false;
    bool changed = false;
    bool deviceOnly = false;
};
