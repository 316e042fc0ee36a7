// What a table pane adds to the map it shows: a map selector that picks the
// child map of one or more container maps (tables that exist once per parent
// object), a row selector that filters rows through a selector test and hands
// its value to new objects, status fields that show one member of an object,
// and the saved selection "sel" beside the table's own view state.
//
// The pane holds one PaneSelectors and forwards the operations of the same
// names to it; it lends what the selectors need through ISelectorHost.
#pragma once

#include <stdint.h>

#include "api/window/tablepane.h"
#include "core/base.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

class ComboBox;
class IConvertor;
class IContainerMap;
class IEnum;
class IGenericMap;
class IMessage;
class IObject;
class IObjectMap;
class IStatusBar;
class ITable;
class IWindow;
struct member;

// A new test (count 0) over two functions.
ISelectorTest* createFunctionSelectorTest(SelectorMatchFunction matches, SelectorApplyFunction apply);

// What the pane lends its selectors.
class ISelectorHost {
public:
    virtual ITable* selectorTable() = 0;
    // The pane's setMap (null empties the table).
    virtual void selectorSetMap(IObjectMap* map) = 0;
    virtual IGenericMap* selectorCurrentMap() = 0;
    // Adds a selector combo box to the find row, before the find box.
    virtual void addSelectorBox(IWindow* box) = 0;
    // The pane's status bar; a pane without one makes one at its bottom.
    virtual IStatusBar* selectorStatusBar() = 0;
    // The Filter button's pressed state; nothing without a toolbar.
    virtual void selectorFilterShown(bool shown) = 0;

protected:
    ~ISelectorHost() = default;
};

class StatusField;

class PaneSelectors {
public:
    explicit PaneSelectors(ISelectorHost& host);
    ~PaneSelectors();
    PaneSelectors(PaneSelectors const&) = delete;
    PaneSelectors& operator=(PaneSelectors const&) = delete;

    void setMapSelector(IContainerMap* container, IEnum* enumeration);
    void addSelectorMap(IContainerMap* container);
    void setRowSelector(ISelectorTest* test, IEnum* enumeration);
    void setRowSelectorFunctions(
        SelectorMatchFunction matches, SelectorApplyFunction apply, IEnum* enumeration);
    // width is the part's weight in the status bar.
    void addStatusField(IObject* object, member const& m, IConvertor* convertor, bool optional, int width);
    // Status part 0 holds the pane's item count: status fields start at 1.
    void reserveCountPart();
    // Gives a new object the row selector's value.
    void applyToNew(IObject* object);
    void load(IMessage* message);
    void save(IMessage* message, unsigned tag);
    // The pane's window is gone: every listener leaves what it observes.
    void teardown();

    ComboBox* getMapSelector() { return mapBox.get(); }
    ComboBox* getRowSelector() { return rowBox.get(); }
    uint32_t getSelectedValue() const { return selected; }

private:
    void mapSelected(IEvent* event);
    void applyMapSelection();
    void rowSelected(IEvent* event);
    void enumChanged(IEvent* event);
    void startWaiting(ComboBox* box, IEnum* values);
    void stopWaiting();
    void release();
    ComboBox* makeBox(IEnum* enumeration, EventListener* listener);
    static bool rowFilter(void* element, void* context, void* argument);

    ISelectorHost& host;
    vector<Reference<IContainerMap>> selectorMaps;
    Reference<ComboBox> mapBox;
    Reference<ComboBox> rowBox;
    Reference<EventListener> mapListener;
    Reference<EventListener> rowListener;
    Reference<ISelectorTest> test;
    Reference<IEnum> enumeration;
    uint32_t selected = 0;
    Reference<IEnum> mapEnum;
    // A loaded value that its enumeration does not know yet.
    Reference<EventListener> waitListener;
    Reference<ComboBox> waitBox;
    Reference<IEnum> waitEnum;
    // Entry 0 stands for the item count part when the pane has one.
    vector<Reference<StatusField>> statusFields;
};

// The saved selection's key.
extern char const kSelectionKey[];
