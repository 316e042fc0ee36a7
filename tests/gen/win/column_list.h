// A table pane that records the columns it is given, for the tests of the
// columns described types and their slots add.
#pragma once

#include <string>
#include <vector>

#include "api/window/tablepane.h"
#include "core/convert/filter.h"
#include "core/string.h"
#include "qaw/table/column.h"

namespace gentest {

// Records the columns added.
class ColumnList : public ITablePane {
public:
    // Holds the arguments of one addColumn call. The two strings are copied into std::string, so a
    // test can compare them after the caller's strings are gone.
    struct Added {
        Reference<ITableColumn> column;
        std::string caption;
        int width;
        // Filled from addColumn's title argument, while caption gets its name argument.
        std::string postfix;
        bool visible;
        // Derived from the same argument as filter, so it is true exactly when filter is not null.
        bool hasFilter;
        bool last;
        Reference<IFilter> filter;
    };
    void addColumn(ITableColumn* column, string const& name, int width, string const& title, bool visible,
        IFilter* filter, bool trailing) override
    {
        // The initializer goes by position and must follow the field order of Added. Swapping
        // visible and trailing would still compile and record the wrong flags.
        added.push_back(
            {column, std::string(name.c_str(), name.size()), width, std::string(title.c_str(), title.size()),
                visible, filter != nullptr, trailing, Reference<IFilter>(filter)});
    }
    // Filter-only columns leave no trace here; a test that needs them overrides this, as
    // FilterList does.
    void addFilterColumn(string const&, IFilter*) override {}
    void setColumnVisible(unsigned, bool) override {}
    void setColumnVisibleByName(string const&, bool) override {}
    void setRowSelector(ISelectorTest*, IEnum*) override {}
    void setRowSelectorFunctions(SelectorMatchFunction, SelectorApplyFunction, IEnum*) override {}
    void addToolWindow(IWindow*) override {}
    void setMargins(Insets const&) override {}
    void setMap(IGenericMap*) override {}
    void addTableData(IBase*) override {}
    void setMapSelector(IContainerMap*, IEnum*) override {}
    void addSelectorMap(IContainerMap*) override {}
    // Code that asks this pane for its map or table gets null.
    IGenericMap* currentMap() override { return nullptr; }
    ITable* getTable() override { return nullptr; }
    void setTreeRows(bool) override {}
    void addFreezeButton() override {}
    void setToolbar(IWindow*) override {}
    void addMenuEntry(string const&, EventListener*, bool) override {}
    void addStatusField(IObject*, member const&, IConvertor*, bool, int) override {}
    void setCopyHooks(ICopyHooks*) override {}
    void setPasteHooks(IPasteHooks*) override {}
    void load(IMessage*) override {}
    void save(IMessage*, unsigned) override {}
    void setPermissions(bool, bool) override {}
    void fillMenu(TableEvent*, IMenu*) override {}
    void onMenuCommand(TableEvent*, unsigned) override {}

    // In call order and not cleared by the pane, so a test that counts columns needs a fresh pane
    // for each slot.
    std::vector<Added> added;
};

}  // namespace gentest
