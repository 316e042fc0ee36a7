// One column of a table, in display order: its column object, widths,
// visibility and filter. The table owns the entries; its units and the sort
// engine read them.
#pragma once

#include "core/base.h"
#include "core/convert/filter.h"
#include "core/listener.h"
#include "core/string.h"
#include "qaw/table/column.h"

// One column, in display order.
struct ColumnEntry : public IBase {
    unsigned source = 0;
    // Null for "_name", "_value" and filter-only columns.
    Reference<ITableColumn> column;
    string name;
    string title;
    // The column this one follows in the default order.
    string predecessor;
    int defaultWidth = 0;  // 96-DPI units
    int width = 0;         // 96-DPI units
    int pixelWidth = 0;
    bool defaultVisible = false;
    bool visible = false;
    bool trailing = false;
    Reference<INotifier> notifier;
    bool notifierAsked = false;
    Reference<IFilter> filter;
};

// The 16-bit hash a saved view state knows a column by (viewstate.cpp):
// stored in users' files, so it never changes.
unsigned columnNameHash(string const& name);
// How many leading characters of `typed` a column name matches, case-blind,
// with the name's white space skipped (the chooser's type-ahead).
unsigned typeAheadScore(string const& name, string const& typed);
