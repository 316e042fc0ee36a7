// Table painting: header, rows, category headers, detail rows, the empty-table
// notice, drop markers and the drag image.
#include "qaw/table/table.h"

bool Table::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return IWindow::onMsg(msg, wParam, lParam, result);
}

bool Table::createDragImage(IDragContext* ctx, Point const& p) { return IWindow::createDragImage(ctx, p); }

void Table::paintTable(IDC*) {}

int Table::paintRow(IDC*, Rect const&, int, int, int, bool) { return 0; }

IWindow* Table::createCornerButton() { return nullptr; }
