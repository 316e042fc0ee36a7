// The table view: 1,000 interface rows in plain, detail, category and
// inline-comment modes.
#include <windows.h>

#include "qaw/gdi/dpi.h"
#include "qaw/table/table.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/tablerows.h"

namespace {

// Holds the table at a fixed size (96-DPI units).
class TableFrame : public Pane {
public:
    TableFrame(IWindow* child, int width, int height) : width(width), height(height) { add(child); }
    Point computeSize(int, int) override { return Point(dpiScale(width), dpiScale(height)); }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }

private:
    int width, height;
};

Table* makeTable()
{
    Table* table = static_cast<Table*>(createTable(false));
    addDemoColumns(table);
    Reference<DemoRows> rows(new DemoRows(1000));
    static_cast<ITable*>(table)->setTableData(rows);
    static_cast<ITable*>(table)->setCommentsAvailable(true);
    return table;
}

IWindow* framed(Table* table) { return new TableFrame(table, 640, 330); }

Table* shownTable;

}  // namespace

void clickTableRow(ITable* t, int row, unsigned keys)
{
    tableCatchUp(t);
    if (row < 0 || row >= int(tableRowCount(t)))
        return;
    Point p = tableRowPoint(t, row);
    t->sendMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
}

namespace {

// A selection of three rows with the focus on the middle one.
void selectSome(IWindow*)
{
    Table* t = shownTable;
    if (!t || t->rowCount() < 8)
        return;
    // As the user does it: a click, a Ctrl+click and a Shift+click on the
    // row between them, which takes the focus.
    clickTableRow(t, 6, 0);
    clickTableRow(t, 4, MK_CONTROL);
    clickTableRow(t, 5, MK_SHIFT);
}

IWindow* plainPage()
{
    shownTable = makeTable();
    return framed(shownTable);
}

IWindow* detailPage()
{
    shownTable = makeTable();
    static_cast<ITable*>(shownTable)->setDetailMode(true);
    return framed(shownTable);
}

IWindow* categoriesPage()
{
    shownTable = makeTable();
    vector<unsigned> codes;
    codes.push_back(1);  // by type
    static_cast<ITable*>(shownTable)->setSortCodes(codes);
    static_cast<ITable*>(shownTable)->setShowCategories(true);
    return framed(shownTable);
}

IWindow* commentsPage()
{
    shownTable = makeTable();
    shownTable->setInlineComments(true);
    return framed(shownTable);
}

IWindow* filterPage()
{
    shownTable = makeTable();
    static_cast<ITable*>(shownTable)->showFilter(true);
    return framed(shownTable);
}

}  // namespace

GalleryPage tablePlain("table-plain", plainPage, selectSome);
GalleryPage tableDetail("table-detail", detailPage, selectSome);
GalleryPage tableCategories("table-categories", categoriesPage, selectSome);
GalleryPage tableComments("table-comments", commentsPage, selectSome);
GalleryPage tableFilter("table-filter", filterPage, selectSome);
