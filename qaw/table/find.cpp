// Find in table: the incremental search driven by the owner's find edit.
#include "qaw/table/table.h"

void Table::setFindEdit(ITextEdit* edit) { findEdit = edit; }

void Table::findText(string const&, bool) {}

void Table::clearFind() {}
