// The table's own unit tests reach its state here, and only to set up what
// no message reaches (a silent selection, the reload timing marks, squeezed
// columns) or to read children and marks that no query gives; everything
// else goes through ITable, the table's queries and window messages.
#pragma once

#include "qaw/table/geometry.h"
#include "qaw/table/order.h"
#include "qaw/table/table.h"

struct TableTestAccess {
    static set<unsigned>& selected(Table* t) { return t->selected; }
    static uint64_t& lastReloadAt(Table* t) { return t->rows.lastReloadAt; }
    static uint64_t& lastReloadCost(Table* t) { return t->rows.lastReloadCost; }
    static int& rowHeight(Table* t) { return t->geometry->line; }
    static vector<Reference<ColumnEntry>>& columns(Table* t) { return t->columns; }
    static TableOrder const& order(Table* t) { return *t->order; }
    static vector<FilterEntry>& filters(Table* t) { return t->filters; }
    static EventListener* moveListener(Table* t) { return t->moveListener.get(); }
    static string& findString(Table* t) { return t->findString; }
    static vector<FindStep>& findHistory(Table* t) { return t->findHistory; }
    static ScrollBar* vScroll(Table* t) { return t->vScroll.get(); }
    static ScrollBar* hScroll(Table* t) { return t->hScroll.get(); }
    static IWindow* cornerButton(Table* t) { return t->cornerButton.get(); }
    static LinkLabel* showAllLink(Table* t) { return t->showAllLink.get(); }
};
