// The context menu and the view modes it switches: detail mode and inline
// comments.
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/table.h"
#include "qaw/widget/widget.h"
#include "qaw/window/menu.h"
#include "qaw/window/windowdc.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// Ids 1 to 6 are fixed commands, and ids from 16 up stand for columns, so 16 is column 4, the
// first data column. Zero is left out because showContextMenu reads it as no choice made.
enum MenuId : unsigned {
    kMenuCategories = 1,
    kMenuDetailMode = 2,
    kMenuInlineComments = 3,
    kMenuShowColumns = 4,
    kMenuFind = 5,
    kMenuFindNext = 6,
    kMenuFirstColumn = 16,
    // Ids above this one belong to the owner's hooks.
    kMenuLastOwn = 4095,
};

}  // namespace

bool Table::isChoosableColumn(unsigned col)
{
    // The second test leaves out the last column, which setInlineComments and setCommentsAvailable
    // treat as the comment column: of 8 columns, only 4 to 6 can pass. Written as a sum, the bound
    // does not wrap when there are no columns.
    return col >= SYS_COLUMNS_CNT && col + 1 < columns.size() && columns[col]->column &&
        columns[col]->name != "Comment";
}

void Table::showContextMenu(int row, Point const& p)
{
    Reference<IMenu> menu(createPopupMenu());
    menu->addItem(kMenuCategories, "Show Categories", getShowCategories());
    if (detailModeAllowed)
        menu->addItem(kMenuDetailMode, "Detail Mode", detailMode);
    // Read once, so that the item's label and the comparison made after the choice use the same
    // value even if the setting changes while the menu is open.
    bool global = getInlineComments();
    if (commentsAvailable)
        menu->addItem(kMenuInlineComments, global ? "Don't Inline Comments" : "Inline Comments",
            inlineComments != global);
    menu->addSeparator(0);
    if (isWindowManagerActive()) {
        menu->addItem(kMenuShowColumns, "Show Columns...", false);
    } else {
        Reference<IMenu> sub(createPopupMenu());
        for (unsigned c = SYS_COLUMNS_CNT; c < columns.size(); ++c) {
            // The id comes from the column's index, not from a running count, so skipped columns
            // leave gaps and the default case can reverse it: column 6 gives id 18, and 18 - 16 +
            // 4 is 6 again.
            unsigned id = kMenuFirstColumn + (c - SYS_COLUMNS_CNT);
            if (isChoosableColumn(c) && id <= kMenuLastOwn)
                sub->addItem(id, columns[c]->name, columns[c]->visible);
        }
        menu->addSubmenu(0, "Show Columns", sub);
    }
    if (findEdit) {
        menu->addSeparator(0);
        menu->addItem(kMenuFind, "Find\tCtrl+F", false);
        menu->addItem(kMenuFindNext, "Find Next\tCtrl+G", false);
    }
    void* element = row >= 0 && row < int(rows.size()) ? rows[row].element : nullptr;
    Reference<TableEvent> event(createTableEvent(this, element, geometry->dataColumnAt(p.x), -1, false));
    // This reference makes fillMenu and onMenuCommand reach the same object, even if the owner
    // sets other hooks while the menu is open.
    Reference<ITableMenuHooks> hooks(menuHooks);
    if (hooks)
        hooks->fillMenu(event, menu);

    // The table's members are still used after the menu closes, so the table must outlive it.
    auto hold = keepAlive<IWindow>(this);
    unsigned id = unsigned(trackWidgetMenu(menu, this, toScreen(p)));
    if (id == 0)
        return;
    if (id > kMenuLastOwn) {
        if (hooks)
            hooks->onMenuCommand(event, id);
        return;
    }
    switch (id) {
    case kMenuCategories:
        setShowCategories(!getShowCategories());
        break;
    case kMenuDetailMode:
        setDetailMode(!detailMode);
        break;
    case kMenuInlineComments:
        // The old value is compared, so this must come before the switch. With the setting on and
        // the table on, the choice turns the table off and marks it as the user's; choosing again
        // brings both back into agreement and clears the mark.
        inlineCommentsByUser = inlineComments == global;
        setInlineComments(!inlineComments);
        break;
    case kMenuShowColumns:
        openColumnChooser();
        break;
    case kMenuFind:
        focusFindEdit();
        break;
    case kMenuFindNext:
        findText(findString, true);
        break;
    default:
        if (id >= kMenuFirstColumn) {
            unsigned c = id - kMenuFirstColumn + SYS_COLUMNS_CNT;
            if (isChoosableColumn(c))
                setColumnShown(c, !columns[c]->visible);
        }
        break;
    }
}

void Table::setColumnShown(unsigned col, bool visible)
{
    if (!isChoosableColumn(col) || columns[col]->visible == visible)
        return;
    // The input part is told while the column still counts as visible.
    if (!visible)
        input->columnHidden(col);
    columns[col]->visible = visible;
    invalidate(false);
    geometry->layoutScrollBars();
}

void Table::setDetailMode(bool on)
{
    if (!detailModeAllowed || detailMode == on || columns.size() < SYS_COLUMNS_CNT)
        return;
    // Row heights change with the mode, so the top row is noted first and scrolled back to once
    // both layouts are done.
    int top = geometry->topVisibleRow();
    detailMode = on;
    columns[2]->visible = on;
    columns[3]->visible = on;
    ColumnEntry* name = columns[2];
    if (on && name->width == 0) {
        // The label column fits the longest data column name and its colon.
        Reference<IDC> dc(createWindowDC(this));
        dc->selectFont(getDefaultGUIFont());
        int widest = 0;
        unsigned end = columns.size() - (inlineComments ? 0 : 1);
        for (unsigned c = SYS_COLUMNS_CNT; c < end; ++c) {
            // Text is measured in pixels and unscaled, so that 16 and 10 are added in the same
            // units. Labels of 70 (the first) and 80 give 86 and 80, hence a width of 96.
            int w = dpiUnscale(dc->getTextSize(columns[c]->name + ":").x);
            if (c == SYS_COLUMNS_CNT)
                w += 16;  // the row icon shares the first label
            if (w > widest)
                widest = w;
        }
        dc = nullptr;
        name->defaultWidth = name->width = 10 + widest;
        name->pixelWidth = dpiScale(name->width);
    }
    geometry->layoutDetail();
    geometry->layoutScrollBars();
    invalidate(false);
    if (top != kNoRow)
        geometry->scrollToTop(top);
}

bool Table::getDetailMode() { return detailMode; }

void Table::setDetailModeAllowed(bool allowed) { detailModeAllowed = allowed; }

void Table::setInlineComments(bool on)
{
    if (!commentsAvailable || inlineComments == on || columns.empty())
        return;
    int top = geometry->topVisibleRow();
    inlineComments = on;
    columns[columns.size() - 1]->visible = on;
    reload();
    relayout();
    if (top != kNoRow)
        geometry->scrollToTop(top);
}

void Table::setCommentsAvailable(bool on)
{
    if (commentsAvailable == on || columns.empty())
        return;
    commentsAvailable = on;
    ColumnEntry* comment = columns[columns.size() - 1];
    comment->filter = on ? createCommentFilter() : nullptr;
    // The inline choice outlasts a time without comments: it is kept in inlineComments and applies
    // again here.
    comment->visible = on && inlineComments;
    invalidate(false);
    geometry->layoutScrollBars();
}
