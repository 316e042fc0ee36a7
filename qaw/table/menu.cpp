// The context menu and the view modes it switches: detail mode and inline
// comments.
#include "qaw/table/table.h"

void Table::setDetailMode(bool) {}

bool Table::getDetailMode() { return detailMode; }

void Table::setCommentsAvailable(bool) {}

void Table::setDetailModeAllowed(bool allowed) { detailModeAllowed = allowed; }

void Table::showContextMenu(int, Point const&) {}

void Table::setInlineComments(bool) {}

void Table::updateDetailLayout() {}

void Table::setColumnShown(unsigned, bool) {}
