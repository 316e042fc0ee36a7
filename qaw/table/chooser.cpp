// The column chooser window.
#include "qaw/table/table.h"

void Table::openColumnChooser() {}

void Table::applyColumnChooser() {}
