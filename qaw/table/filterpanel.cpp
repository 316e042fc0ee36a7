// The filter panel above the header and the filter tests it applies.
#include "qaw/table/table.h"

void Table::showFilter(bool) {}

bool Table::isFilterShown() { return false; }

bool Table::applyPendingFilters() { return false; }

void Table::createFilterPanel() {}

void Table::applyFilters() {}

void Table::saveFilters(IMessage*, unsigned) {}

bool Table::loadFilters(IMessage*) { return false; }

void Table::setDeviceFiltersOnly(bool) {}
