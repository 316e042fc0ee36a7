// The table pane: one object map in a table view, with a toolbar (Add,
// Remove, Enable, Disable, Comment, Filter, Copy, Paste), key bindings and a
// context menu for them, a find box and a status bar. The list windows, the
// query window and the table window embed one. Command states follow the
// selection, the map's policy and the permissions the pane is given.
//
// Objects are read and written through their packer under the fixed ids of
// packerId: enabled, dynamic (made by the device, never edited here) and
// comment.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "qaw/table/itable.h"

struct member;
class EventListener;
class IContainerMap;
class IConvertor;
class ICopyHooks;
class IEnum;
class IFilter;
class IGenericMap;
class IMenu;
class IMessage;
class IObject;
class IPasteHooks;
class ITableColumn;
class IWindow;

namespace tablePane {
// Toolbar item ids.
constexpr int kAdd = 1;
constexpr int kRemove = 2;
constexpr int kEditSeparator = 3;
constexpr int kEnable = 4;
constexpr int kDisable = 5;
constexpr int kStateSeparator = 6;
constexpr int kComment = 7;
constexpr int kCommentSeparator = 8;
constexpr int kFilter = 9;
constexpr int kFilterSeparator = 10;
constexpr int kCopy = 11;
constexpr int kPaste = 12;
constexpr int kClipboardSeparator = 13;
constexpr int kFreeze = 14;

// Context menu ids (the table keeps those below 4096).
constexpr unsigned kMenuSelectAll = 4096;
constexpr unsigned kMenuAdd = 4097;
constexpr unsigned kMenuRemove = 4098;
constexpr unsigned kMenuEnable = 4099;
constexpr unsigned kMenuDisable = 4100;
constexpr unsigned kMenuComment = 4101;
constexpr unsigned kMenuAddType = 8192;  // + index of the object type
constexpr unsigned kMenuEntry = 16384;   // + index of an addMenuEntry entry

// Object types listed in the Add menus, at most: a description may list any
// number, a menu stays usable only with a few hundred, and the context
// menu's ids of the types must stay below kMenuEntry.
constexpr unsigned kMaxAddTypes = 512;
static_assert(kMaxAddTypes <= kMenuEntry - kMenuAddType);
}  // namespace tablePane

// Decides which rows belong to a row selector's value and gives new objects
// that value.
class ISelectorTest : public virtual IBase {
public:
    virtual bool matches(void* element, IEnum* enumeration, unsigned value) = 0;
    virtual void apply(IObject* object, IEnum* enumeration, unsigned value) = 0;
};

typedef bool (*SelectorMatchFunction)(void* element, IEnum* enumeration, unsigned const& value);
typedef void (*SelectorApplyFunction)(IObject* object, IEnum* enumeration, unsigned const& value);

// What the description model fills a table with: the pane's operations,
// which the table window passes on to its pane.
class ITablePaneOperations : public virtual IBase {
public:
    virtual void addColumn(ITableColumn* column, string const& name, int width, string const& title,
        bool visible, IFilter* filter, bool trailing) = 0;
    virtual void addFilterColumn(string const& name, IFilter* filter) = 0;
    virtual void setColumnVisible(unsigned index, bool visible) = 0;
    virtual void setColumnVisibleByName(string const& name, bool visible) = 0;
    virtual void setRowSelector(ISelectorTest* test, IEnum* enumeration) = 0;
    virtual void setRowSelectorFunctions(
        SelectorMatchFunction matches, SelectorApplyFunction apply, IEnum* enumeration) = 0;
    // Into the top row, before the find row.
    virtual void addToolWindow(IWindow* window) = 0;
    virtual void setMargins(Insets const& insets) = 0;
    // Null empties the table.
    virtual void setMap(IGenericMap* map) = 0;
    virtual void addTableData(IBase* data) = 0;
    virtual void setMapSelector(IContainerMap* container, IEnum* enumeration) = 0;
    virtual void addSelectorMap(IContainerMap* container) = 0;
    virtual IGenericMap* currentMap() = 0;
    virtual ITable* getTable() = 0;
    virtual void setTreeRows(bool on) = 0;
    virtual void addFreezeButton() = 0;
    // Replaces the toolbar the commands drive; the layout stays as it is.
    virtual void setToolbar(IWindow* toolbar) = 0;
    // Context menu entry i has the id tablePane::kMenuEntry + i; its listener
    // receives the TableEvent.
    virtual void addMenuEntry(string const& text, EventListener* listener, bool needsObject) = 0;
    virtual void addStatusField(
        IObject* object, member const& m, IConvertor* convertor, bool optional, int width) = 0;
    virtual void setCopyHooks(ICopyHooks* hooks) = 0;
    virtual void setPasteHooks(IPasteHooks* hooks) = 0;
    virtual void load(IMessage* message) = 0;
    virtual void save(IMessage* message, unsigned tag) = 0;
    virtual void setPermissions(bool editAllowed, bool removeAllowed) = 0;
};

// iid::TablePane. cast also answers iid::Table (the table), iid::Toolbar and
// iid::StatusBar (null when the pane has none), iid::Persistent (its
// IPersistent), iid::DeckPane (the deck between the top row and the status
// bar: page 0 holds the table, and a page added there takes its place while
// shown); other ids go to the outer window (iid::Window gives it).
class ITablePane : public ITablePaneOperations {
public:
    virtual void fillMenu(TableEvent* event, IMenu* menu) = 0;
    virtual void onMenuCommand(TableEvent* event, unsigned id) = 0;
};

// A new pane (count 0). Editable panes get the editing commands; compact
// ones have no find box and no status bar, and a toolbar only when editable.
ITablePane* createTablePane(bool editable, bool compact);
