// The table view: the list control that shows the elements of a data source
// (core/tabledata.h) as rows and their fields as columns (qaw/table/column.h).
// Its owner supplies the data, the columns, the find edit and the status
// label, and loads and saves the view state.
#pragma once

#include "core/base.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/ole/ole.h"
#include "qaw/window/window.h"

class IFilter;
class IMenu;
class IMessage;
class IStatusText;
class ITableColumn;
class ITextEdit;
class ITable;

// Columns 0 to 3: position "#", flags, "_name" and "_value"; the data
// columns follow.
constexpr unsigned SYS_COLUMNS_CNT = 4;

// What activation, move and context-menu listeners receive.
class TableEvent : public IEvent {
public:
    // The source-0 element of the row, null for none.
    virtual void* getElement() = 0;
    // The data column under the mouse counted from the first data column, -1
    // elsewhere.
    virtual int getColumn() = 0;
    virtual int getReserved() = 0;
    // Key of the row a moved row goes before; -1 for the end or none.
    virtual int getTarget() = 0;
    virtual ITable* getTable() = 0;
    virtual bool isDoubleClick() = 0;
};

TableEvent* createTableEvent(ITable* table, void* element, int column, int target, bool doubleClick);

// What key-binding listeners receive.
class KeyEvent : public IEvent {
public:
    virtual void* getCookie() = 0;
    // The key code; bit 31 set when Ctrl was down.
    virtual unsigned getKey() = 0;
};

KeyEvent* createKeyEvent(void* cookie, unsigned key);

// The owner's entries in the context menu; their ids are above 4095.
class ITableMenuHooks : public virtual IBase {
public:
    virtual void fillMenu(TableEvent* event, IMenu* menu) = 0;
    virtual void onMenuCommand(TableEvent* event, unsigned id) = 0;
};

// Hides a row when it answers false.
typedef bool (*RowFilterFunction)(void* element, void* context, void* argument);

// Answered for iid::Table (and iid::Window).
class ITable : public IWindow, public IPasteHooks {
public:
    // Source 0 is cast(iid::TableData) of data; null leaves the table empty.
    virtual void setTableData(IBase* data) = 0;
    // A further source; null adds source 0 a second time.
    virtual void addTableData(IBase* data) = 0;
    virtual void setMenuHooks(ITableMenuHooks* hooks) = 0;
    virtual void setCopyHooks(ICopyHooks* hooks) = 0;
    virtual void setPasteHooks(IPasteHooks* hooks) = 0;
    virtual IBase* getTableData() = 0;
    virtual void setStatusLabel(IStatusText* status) = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void setFindEdit(ITextEdit* edit) = 0;
    virtual void setFindBar(IWindow* bar) = 0;
    virtual void setTreeRows(bool on) = 0;
    // The rows' texts are UTF-8 (device file names), shown as the names
    // they give on disk; the header's stay in the system's code page.
    virtual void setUtf8Text(bool on) = 0;
    virtual void setStrictOrder(bool on) = 0;
    virtual bool getStrictOrder() = 0;
    virtual void setFlagsColumnVisible(bool visible) = 0;
    virtual void setShowCategories(bool on) = 0;
    virtual bool getShowCategories() = 0;
    virtual void showFilter(bool show) = 0;
    virtual bool isFilterShown() = 0;
    virtual bool applyPendingFilters() = 0;
    virtual void setDetailMode(bool on) = 0;
    virtual bool getDetailMode() = 0;
    virtual void setCommentsAvailable(bool on) = 0;
    virtual void setDetailModeAllowed(bool allowed) = 0;
    // Data column k is code k ascending, 255 - k descending; primary first.
    virtual void setSortCodes(vector<unsigned> const& codes) = 0;
    virtual void getSortCodes(vector<unsigned>& codes) = 0;
    virtual void setRowFilter(RowFilterFunction function, void* context, void* argument) = 0;
    virtual void reload() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void addColumn(ITableColumn* column, string const& name, int width, string const& title,
        bool visible, IFilter* filter, bool trailing) = 0;
    virtual void addFilterColumn(string const& name, IFilter* filter) = 0;
    // index counts from the first data column.
    virtual void setColumnVisible(unsigned index, bool visible) = 0;
    virtual void setColumnVisibleByName(string const& name, bool visible) = 0;
    virtual void ensureVisible(unsigned key) = 0;
    // Keeps the last row in view while it is.
    virtual void setFollowTail(bool on) = 0;
    virtual bool getFollowTail() = 0;
    virtual void setVisibleRows(int count, bool fixed) = 0;
    virtual void setFlagsWidth(unsigned chars) = 0;
    virtual bool hasColumnFilter() = 0;
    virtual void setSingleSelection(bool on) = 0;
    virtual void selectAll() = 0;
    virtual bool hasSelection() = 0;
    // Ascending key order.
    virtual void getSelectedKeys(vector<unsigned>& keys) = 0;
    virtual bool hasMarked() = 0;
    virtual void getMarkedKeys(vector<unsigned>& keys) = 0;
    // kNoKey when no row is at the point's height.
    virtual unsigned keyAt(Point const& p, bool any) = 0;
    // Appends in display order; answers the vector's new size.
    virtual unsigned getSelectedKeysInOrder(vector<unsigned>& keys) = 0;
    virtual void setActivateListener(EventListener* l, bool onClick) = 0;
    virtual void removeActivateListener(EventListener* l) = 0;
    virtual void setMoveListener(EventListener* l) = 0;
    virtual void removeMoveListener(EventListener* l) = 0;
    virtual void addSelectionListener(EventListener* l) = 0;
    virtual void removeSelectionListener(EventListener* l) = 0;
    // key: a key code, bit 31 set for Ctrl.
    virtual void addKeyBinding(unsigned key, EventListener* l, void* cookie) = 0;
    virtual void load(IMessage* message) = 0;
    virtual void save(IMessage* message, unsigned tag) = 0;
};

// A new table (count 0).
ITable* createTable(bool strictOrder);

// The program-wide inline-comment setting that tables start with and follow
// until the user chooses otherwise for one table.
bool getInlineComments();
void setInlineComments(bool on);
INotifier* getInlineCommentsNotifier();
