// The table's own unit tests reach its state here only to set up what no
// message reaches: the reload clock's marks (a reload's measured cost and
// time), a row height no font gives, and a selection made while a batch of
// rows waits (any click would first bring the rows in). Everything else goes
// through ITable, the table's queries, the readout and window messages.
#pragma once

#include "qaw/table/geometry.h"
#include "qaw/table/table.h"

struct TableTestAccess {
    static set<unsigned>& selected(Table* t) { return t->selected; }
    static uint64_t& lastReloadAt(Table* t) { return t->rows.lastReloadAt; }
    static uint64_t& lastReloadCost(Table* t) { return t->rows.lastReloadCost; }
    static int& rowHeight(Table* t) { return t->geometry->line; }
};
