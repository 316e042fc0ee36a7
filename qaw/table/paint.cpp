// Table painting, TablePainter: header, rows, category headers, detail rows,
// the empty-table notice, drop markers and the drag image. Everything goes through one off-screen bitmap
// per paint; only rows inside the clip are painted.
#include <windows.h>

#include <algorithm>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/table.h"
#include "qaw/table/order.h"
#include "qaw/table/paint.h"
#include "qaw/widget/art.h"
#include "qaw/widget/label.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/window/windowdc.h"

namespace {

Color const kSelected(157, 192, 234);
Color const kRed(255, 0, 0);
Color const kBlack(0, 0, 0);

// Backs the hot row, and selected rows inside a drag image; selected rows in the window itself get
// the plain kSelected.
Color darkSelected() { return kSelected.brightness(80); }

// The category headers' font, made once for the whole process.
IFont* categoryFont()
{
    static IFont* font = keepForProcess(createFont(12, true, false, false, ANSI_CHARSET));
    return font;
}

// The dotted focus frame: a 2-pixel checker pattern in the text colour.
IBrush* focusBrush()
{
    static Reference<IBrush> brush;
    if (!brush) {
        // CreateBitmap expects each monochrome scan line padded to 16 bits, so every 8-pixel row
        // takes a WORD rather than a byte.
        static WORD const bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
        brush = new IBrush(CreatePatternBrush(pattern));
        // A pattern brush does not need its source bitmap once created, so the handle is freed
        // here; the brush itself lives on in the static.
        DeleteObject(pattern);
    }
    return brush;
}

struct SortIcons {
    Reference<IIcon> up, down;
};

// The icons are created on the first call, which paintHeader makes only once it has a sort arrow
// to draw.
SortIcons& sortIcons()
{
    static SortIcons icons {createArtIcon(Art::ArrowUp), createArtIcon(Art::ArrowDown)};
    return icons;
}

void fill(IDC* dc, Rect const& r, Color const& c)
{
    // Callers pass computed rectangles that may have collapsed to nothing; those return before a
    // brush is made.
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    Reference<IBrush> brush(createSolidBrush(c));
    dc->fillRect(r, brush);
}

// Selects its own pen and does not put the earlier one back. Code that draws with a pen of its
// own, such as paintDropMarkers, must select it after the last hLine or vLine call.
void hLine(IDC* dc, int x1, int x2, int y, Color const& c)
{
    Reference<IPen> pen(createPen(c));
    dc->selectPen(pen);
    dc->drawLine(x1, y, x2, y);
}

void vLine(IDC* dc, int x, int y1, int y2, Color const& c)
{
    Reference<IPen> pen(createPen(c));
    dc->selectPen(pen);
    dc->drawLine(x, y1, x, y2);
}

// Text clipped to [left, right) and vertically centred in [top, bottom).
void clippedText(IDC* dc, string const& text, int left, int right, int top, int bottom, Color const& colour)
{
    // Narrow columns can push the right edge past the left one. A 5-pixel header cell without an
    // arrow asks for left + 2 to left + 1, and nothing is drawn.
    if (text.empty() || right <= left)
        return;
    dc->setTextColor(colour);
    // Only the height is used, and measuring a fixed letter keeps every text in one font at the
    // same level. With a 20-pixel band and a 13-pixel font the text starts (20 - 13) / 2 = 3
    // pixels down.
    Point size = dc->getTextSize(string("W"));
    dc->drawText(left, top + (bottom - top - size.y) / 2, text, right - left, false, true);
}

// Word-wrapped, centred text; answers the height it took.
int centredText(IDC* dc, string const& text, Rect const& area, Color const& colour, bool measureOnly)
{
    RECT rc = {area.left, area.top, area.right, area.bottom};
    UINT flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    // DT_CALCRECT draws nothing: it wraps the text at the given width and moves rc.bottom to fit.
    // DT_NOPREFIX keeps an ampersand in the text as an ordinary character.
    DrawTextA(dc->getHandle(), text.c_str(), int(text.size()), &rc, flags | DT_CALCRECT);
    int height = rc.bottom - rc.top;
    if (!measureOnly) {
        // The measuring call may also have changed the width of rc, so the full width is set
        // again; otherwise DT_CENTER would centre within the measured text instead of the area.
        rc = {area.left, area.top, area.right, area.top + height};
        dc->setTextColor(colour);
        DrawTextA(dc->getHandle(), text.c_str(), int(text.size()), &rc, flags);
    }
    return height;
}

}  // namespace

// ---- the window's own messages ----

bool Table::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Before the paint starts, so that what a due reload invalidates is
    // painted now; the window's own paint then draws it.
    if (msg == WM_PAINT)
        sortIfNeeded();
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        input->onScrollMessage(msg == WM_VSCROLL, unsigned(wParam));
        *result = 0;
        return true;
    }
    // Each kNextSlice message runs one rows.nextSlice() call and is then finished, so other
    // messages can be handled between slices.
    if (msg == kNextSlice) {
        rows.nextSlice();
        *result = 0;
        return true;
    }
    // WM_PAINT ends up here as well, after the sort above, and the base class carries on with the
    // actual paint.
    return IWindow::onMsg(msg, wParam, lParam, result);
}

void Table::paint(IDC* dc) { painter->paintTable(dc); }

bool Table::createDragImage(IDragContext* ctx, Point const& p) { return painter->createDragImage(ctx, p); }

// Paints from the back to the front: band, header, rows, notice, focus frame, drop markers,
// borders. The order matters, because the notice lies on the blank fill, the XOR markers need
// finished pixels beneath them, and the borders must not be covered by row fills.
void TablePainter::paintTable(IDC* dc)
{
    // onMsg sorts for WM_PAINT only. A paint that comes another way needs the order settled here,
    // before any row number or offset is read.
    host.sortIfNeeded();
    Rect client = host.clientArea();
    int width = client.right - client.left, height = client.bottom - client.top;
    Rect content = geometry.contentArea();
    dc->selectFont(getDefaultGUIFont());

    // The band of the filter panel and find bar.
    if (geometry.metrics().headerTop > 0) {
        fill(dc, Rect(0, 0, width, geometry.metrics().headerTop), SysColor(COLOR_BTNFACE));
        hLine(dc, 0, width, 0, SysColor(COLOR_BTNSHADOW));
        hLine(dc, 0, width, 1, SysColor(COLOR_3DLIGHT));
    }

    // Cell loops start at firstColumn with x = left - xOffset, so a column scrolled partly out
    // begins left of the area. With columns of 50 and 80 pixels and a scroll of 70, that is column
    // 1 with an offset of 20.
    int xOffset = 0;
    int firstColumn = geometry.firstColumnAt(geometry.getScrollX(), &xOffset);
    paintHeader(dc, Rect(content.left, content.top, content.right, content.top + geometry.headerHeight()),
        firstColumn, xOffset);

    // Rows.
    Rect rowsArea(content.left, content.top + geometry.headerHeight(), content.right, content.bottom);
    Rect clip = dc->getClipBox();
    // A metafile (printing) answers no clip box: everything is inside.
    if (clip.width() <= 0 || clip.height() <= 0)
        clip = client;
    // The first visible row may start above rowsArea, and the clip keeps it from painting over the
    // header. It is undone after the rows, since the markers and borders also draw outside this
    // area.
    int level = dc->save();
    dc->intersectClip(rowsArea);
    int y = rowsArea.top;
    bool heightsChanged = false;
    int scrollY = geometry.getScrollY();
    int top = 0;
    // A paint beside the rows (the scroll bar's after a bulk arrival) draws
    // none of them.
    bool rowsInClip = clip.left < rowsArea.right && clip.right > rowsArea.left &&
        clip.top < rowsArea.bottom && clip.bottom > rowsArea.top;
    int row = rows.empty() || !rowsInClip ? kNoRow : geometry.rowAtOffset(scrollY, &top);
    if (row != kNoRow) {
        // Here top is the row's offset in the scrolled content, so y can lie above the area. With
        // 20-pixel rows and a scroll of 50, row 2 has top 40 and starts 10 pixels above
        // rowsArea.top.
        y = rowsArea.top + top - scrollY;
        // Rows outside the clip are still walked, though not painted, because y for each row is
        // the sum of the heights before it.
        for (; row < int(rows.size()) && y < rowsArea.bottom; ++row) {
            Row const& r = rows[row];
            Rect rect(rowsArea.left, y, rowsArea.right, y + r.categoryHeight + r.height);
            int own = r.height;
            if (rect.bottom > clip.top && rect.top < clip.bottom) {
                // paintRow answers the height the row really took, without its category header, or
                // 0 if it could not be painted, in which case the stored height stands. If 20 was
                // stored and 60 comes back, 60 is stored and the next row starts 40 pixels lower
                // in this same paint.
                int painted = paintRow(dc, rect, row, firstColumn, xOffset, false);
                if (painted > 0 && painted != own) {
                    geometry.setRowHeight(row, painted);
                    own = painted;
                    heightsChanged = true;
                }
            }
            y += r.categoryHeight + own;
        }
    }
    // Blanks what lies under the last row. With no rows at all y is still rowsArea.top, so the
    // whole area is cleared before the notice is written on it.
    if (y < rowsArea.bottom && rowsInClip)
        fill(dc, Rect(rowsArea.left, y, rowsArea.right, rowsArea.bottom), SysColor(COLOR_WINDOW));
    dc->restore(level);

    paintEmptyNotice(dc, rowsArea);

    if (heightsChanged) {
        // The rows below moved: their pixels in the window are stale.
        host.repaintArea(Rect(rowsArea.left, y, rowsArea.right, rowsArea.bottom));
        // Row heights add up to the scroll range, so the bars are laid out again, once after the
        // loop and not for each changed row.
        geometry.layoutScrollBars();
    }

    ScrollBar* vBar = host.verticalBar();
    ScrollBar* hBar = host.horizontalBar();
    // Read after the layout above, so that the borders and the corner match the bars as they stand
    // now.
    bool vShown = vBar && vBar->isVisible(), hShown = hBar && hBar->isVisible();

    // Focus frame, inside the border lines so that its sides show: with
    // only its top and bottom it reads as two stray dotted lines.
    int focusRow = host.inputMarks().focusRow;
    if (focusRow >= 0 && focusRow < int(rows.size()) && host.focusShown()) {
        Rect r = geometry.rowRect(focusRow);
        // The frame goes round the row's own lines and leaves out the category header above them.
        r.top += rows[focusRow].categoryHeight;
        r.left += 1;
        // Without a vertical bar the table draws its own border at the right edge, and the frame
        // steps one pixel inside it. With the bar shown there is no such line to avoid.
        if (!vShown)
            r.right -= 1;
        int frameLevel = dc->save();
        dc->intersectClip(rowsArea);
        dc->frameRect(r, focusBrush());
        dc->restore(frameLevel);
    }

    paintDropMarkers(dc, content);

    // Borders.
    Color shadow = SysColor(COLOR_BTNSHADOW);
    vLine(dc, 0, content.top, content.bottom, shadow);
    if (!vShown)
        vLine(dc, width - 1, content.top, content.bottom, shadow);
    if (!hShown)
        hLine(dc, 0, width, height - 1, shadow);
    // Only with both bars shown is there a square at the bottom right that neither of them covers.
    if (vShown && hShown) {
        Rect corner(content.right, content.bottom, width, height);
        fill(dc, corner, SysColor(COLOR_BTNFACE));
        Reference<IBrush> edge(createSolidBrush(shadow));
        dc->frameRect(corner, edge);
    }
}

// Draws the cells from firstColumn rightwards until the area is full. Each cell draws only its
// left separator, and the shadow line along the bottom is drawn once, before the cells.
void TablePainter::paintHeader(IDC* dc, Rect const& area, int firstColumn, int xOffset)
{
    Color face = SysColor(COLOR_BTNFACE), shadow = SysColor(COLOR_BTNSHADOW);
    Color light = SysColor(COLOR_BTNHIGHLIGHT);
    fill(dc, area, face);
    hLine(dc, area.left, area.right, area.bottom - 1, shadow);
    dc->setBkMode(TRANSPARENT);
    int arrowSize = dpiScale(16);
    int x = area.left - xOffset;
    for (unsigned c = unsigned(firstColumn); c < columns.size() && x < area.right; ++c) {
        // A column that is not painted must not advance x either, or the header would drift away
        // from the cells below it.
        if (!geometry.isColumnPainted(c))
            continue;
        ColumnEntry* entry = columns[c];
        int w = entry->pixelWidth;
        // The cell stops one pixel short of the area, which keeps its fill off the shadow line at
        // the bottom.
        Rect cell(x, area.top, x + w, area.bottom - 1);
        // A pressed column is tested first, so pressing column 0 shows even while the strict order
        // already gives it its sunken look.
        if (int(c) == host.inputMarks().pressedColumn) {
            fill(dc, cell, face.brightness(87));
        } else if (strictOrder && c == 0) {
            // The position column looks pressed while the order is strict.
            hLine(dc, cell.left, cell.right - 2, cell.bottom - 2, light);
            vLine(dc, cell.right - 2, cell.top, cell.bottom - 1, light);
        } else {
            hLine(dc, cell.left, cell.right, cell.top, light);
            vLine(dc, cell.left + 1, cell.top, cell.bottom, light);
        }
        vLine(dc, cell.left, cell.top, cell.bottom, shadow);

        // Sort arrows for the first two links of the chain.
        int arrow = 0;  // 1 primary, 2 secondary
        bool ascending = true;
        SortNode const* chain = order.chain();
        // No arrow is shown under a strict order, in a column narrower than one em, or without a
        // sort chain. With a chain of Name ascending, then Size descending, Name gets a normal up
        // arrow and Size a greyed down arrow; a third key would get none.
        if (!strictOrder && w >= emToPixels(1.0f) && chain) {
            if (chain->column.get() == entry) {
                arrow = 1;
                ascending = chain->ascending;
            } else if (chain->next && chain->next->column.get() == entry) {
                arrow = 2;
                ascending = chain->next->ascending;
            }
        }
        if (c == 0) {
            Point size = dc->getTextSize(entry->name);
            clippedText(dc, entry->name, cell.left + (w - size.x) / 2, cell.right, cell.top, cell.bottom,
                SysColor(COLOR_BTNTEXT));
        } else if (!entry->name.empty() && entry->name[0] != '_') {
            // Columns with an empty name or one starting with an underscore keep their cell but
            // show no text. A title is added in brackets, so name "Size" with title "KB" reads
            // "Size (KB)".
            string text = entry->name;
            if (!entry->title.empty())
                text += " (" + entry->title + ")";
            clippedText(dc, text, cell.left + 2, cell.left + w - (arrow ? 16 : 4), cell.top, cell.bottom,
                SysColor(COLOR_BTNTEXT));
        }
        if (arrow) {
            IIcon* icon = ascending ? sortIcons().up : sortIcons().down;
            int ix = cell.right - 1 - arrowSize, iy = cell.top + (cell.bottom - cell.top - arrowSize) / 2;
            // The second sort key shows a greyed arrow.
            if (arrow == 1)
                dc->drawIcon(ix, iy, icon, arrowSize);
            else
                dc->drawDisabledIcon(ix, iy, icon, arrowSize);
        }
        x += w;
    }
    // Closes the last cell on its right, as no further cell follows to draw that separator.
    if (x < area.right)
        vLine(dc, x, area.top, area.bottom - 1, shadow);
}

// Runs on every table paint, even with rows present, because it also keeps the link window's
// visibility in step with the table's state.
void TablePainter::paintEmptyNotice(IDC* dc, Rect const& area)
{
    bool showAll = false;
    ITableData* data = source0();
    IWindow* showAllLink = host.showAllLinkWindow();
    // Once there are rows, or no source to ask, a link left over from an earlier empty table has
    // to be hidden.
    if (!rows.empty() || !data) {
        if (showAllLink && showAllLink->isVisible())
            showAllLink->setVisible(false);
        return;
    }
    string notice = data->getNotice(&showAll);
    Rect box(area.left + 8, area.top + emToPixels(1.0f), area.right - 8, area.bottom);
    dc->setBkMode(TRANSPARENT);
    int height = 0;
    // The link goes with the source's notice only, never with the status text.
    bool link = showAll && !notice.empty();
    // The source's notice comes first, in red; its status text, in black, is asked for only when
    // the notice is empty. If both are empty, height stays 0 and nothing is drawn.
    if (!notice.empty())
        height = centredText(dc, notice, box, kRed, false);
    else if (!(notice = data->getStatusText()).empty())
        height = centredText(dc, notice, box, kBlack, false);
    if (showAllLink) {
        if (link) {
            Point size = showAllLink->computeSize(-1, -1);
            // Centres the link in the area: 300 pixels of area and a 100-pixel link leave 100 on
            // each side.
            int lx = area.left + (area.right - area.left - size.x) / 2;
            Rect bounds(lx, box.top + height + emTenthPixels(), lx + size.x,
                box.top + height + size.y + emTenthPixels());
            // The link is a window being changed during a paint, so it is moved only if its bounds
            // really differ, and the visibility below is handled likewise. Repeated paints then
            // leave a settled link alone.
            if (showAllLink->getBounds() != bounds)
                showAllLink->setBounds(nullptr, bounds, 0);
        }
        if (showAllLink->isVisible() != link)
            showAllLink->setVisible(link);
    }
}

// Handles two independent markers: a horizontal one between rows for a row drop, and a vertical
// one in the header for a column drop. The column marker needs both a dragged column and a drop
// index.
void TablePainter::paintDropMarkers(IDC* dc, Rect const& content)
{
    InputMarks const marks = host.inputMarks();
    if (marks.dropLine == kNoRow && (marks.draggedColumn == kNoRow || marks.columnDropIndex == kNoRow))
        return;
    Reference<IPen> pen(createPen(SysColor(COLOR_BTNSHADOW)));
    dc->selectPen(pen);
    // XOR mixes the pen with the pixels already there instead of covering them, so the rows and
    // header must be painted before this.
    int old = dc->setROP2(R2_XORPEN);
    // dropLine names a gap, not a row, so rows.size() is allowed and means after the last row.
    // With three rows, 3 puts the line at rowsHeight(); a smaller value puts it at the top of that
    // row, below its category header.
    if (marks.dropLine != kNoRow && marks.dropLine >= 0 && marks.dropLine <= int(rows.size())) {
        int rowsTop = content.top + geometry.headerHeight();
        int y = rowsTop - geometry.getScrollY() +
            (marks.dropLine < int(rows.size())
                    ? geometry.rowTop(marks.dropLine) + rows[marks.dropLine].categoryHeight
                    : geometry.rowsHeight());
        int x1 = content.left + 1, x2 = content.right - 1;
        // Three adjacent lines make one thick bar, and the two short strokes after the loop cap
        // its ends.
        for (int d = -1; d <= 1; ++d)
            dc->drawLine(x1, y + d, x2, y + d);
        dc->drawLine(x1, y - 3, x1, y + 4);
        dc->drawLine(x2 - 1, y - 3, x2 - 1, y + 4);
    }
    if (marks.draggedColumn != kNoRow && marks.columnDropIndex != kNoRow) {
        // Adds up the painted columns before the drop index from column 0, so the full scroll
        // offset is taken off here, not xOffset. Widths 40 and 60, index 2 and a scroll of 10 give
        // content.left + 90.
        int x = content.left - geometry.getScrollX();
        for (int c = 0; c < marks.columnDropIndex && c < int(columns.size()); ++c)
            if (geometry.isColumnPainted(unsigned(c)))
                x += columns[c]->pixelWidth;
        for (int d = -2; d <= 2; d += 2)
            dc->drawLine(x + d, content.top, x + d, content.top + geometry.headerHeight());
    }
    // paintTable draws its borders right after this, and in XOR mode they would come out in the
    // wrong colours.
    dc->setROP2(old);
}

// ---- one row ----

Color TablePainter::rowBackground(int row, bool dragImage)
{
    // The hot row wins over the selection. Selection is looked up by the row's key, not by its
    // number.
    if (row == host.inputMarks().hotRow)
        return darkSelected();
    if (selected.contains(rows.keyOfRow(row)))
        return dragImage ? darkSelected() : kSelected;
    return SysColor(COLOR_WINDOW);
}

// The rectangle includes the category header, except for a drag image, but the answer covers only
// the row's own part. paintTable compares that answer with the stored height, so both must leave
// the header out.
int TablePainter::paintRow(IDC* dc, Rect const& rect, int row, int firstColumn, int xOffset, bool dragImage)
{
    ITableData* data = source0();
    if (!data || row < 0 || row >= int(rows.size()) || !rows[row].element)
        return 0;
    void* element = rows[row].element;
    Color background = rowBackground(row, dragImage);
    int top = rect.top;

    // A drag image leaves the category header out.
    int ch = dragImage ? 0 : rows[row].categoryHeight;
    if (ch > 0) {
        Rect header(rect.left, top, rect.right, top + ch);
        fill(dc, header, SysColor(COLOR_WINDOW));
        // The rule and its text scroll with the columns and span the view or all columns,
        // whichever is wider. With a scroll of 100, a 400-pixel view and 700 pixels of columns
        // they run from -100 to 600.
        int left = rect.left - geometry.getScrollX();
        int right = left + std::max(rect.right - rect.left, columnsWidth());
        Color shadow = SysColor(COLOR_BTNSHADOW);
        // Places the rule 7 pixels into the last row height of the header, and any extra height is
        // blank space above. A header of 40 with rows of 18 puts it at top + 29.
        int lineY = top + ch - geometry.rowHeight() + 7;
        hLine(dc, left + 2, right - 4, lineY, shadow.brightness(70));
        hLine(dc, left + 2, right - 4, lineY + 1, shadow);
        string text = " " + order.categoryTextOf(element) + " ";
        dc->selectFont(categoryFont());
        // The opaque background, with the spaces round the text, cuts a gap into the rule just
        // drawn. The normal font and transparent mode are set again before the row itself is
        // painted.
        dc->setBkMode(OPAQUE);
        dc->setBkColor(SysColor(COLOR_WINDOW));
        Point size = dc->getTextSize(text);
        clippedText(
            dc, text, left + 16, right - 16, lineY - size.y / 2, lineY + size.y - size.y / 2 + 1, kBlack);
        hLine(dc, rect.left, rect.right, top + ch - 1, SysColor(COLOR_3DLIGHT));
        top += ch;
    }

    RowStyle style;
    // The source fills in the style once per row, and every cell, icon and text line of that row
    // then uses it.
    data->getRowStyle(element, style);
    dc->selectFont(getDefaultGUIFont());
    dc->setBkMode(TRANSPARENT);
    Rect body(rect.left, top, rect.right, rect.bottom);
    int painted = detailMode ? paintDetailRow(dc, body, row, style, background, xOffset, firstColumn)
                             : paintNormalRow(dc, body, row, style, background, firstColumn, xOffset);
    return painted;
}

// Paints the comment and the source's extra lines from top downwards, one row height each, and
// answers the height used. Both row painters call it first and put their cells or pairs below;
// with no lines it answers 0.
int TablePainter::extraTextLines(
    IDC* dc, void* element, int left, int right, int top, Color const& background, Color const& textColour)
{
    ITableData* data = source0();
    vector<string> lines;
    // With inlineComments the comment is left out here, and paintDetailRow includes the last
    // column among its pairs instead.
    string comment = inlineComments ? string() : data->getComment(element);
    if (!comment.empty())
        lines.push_back(";;; " + comment);
    // Marks where the comment ends in the list: lines before this index take the row's text
    // colour, later ones are red.
    unsigned commentLines = lines.size();
    vector<string> extra;
    data->getExtraLines(element, extra);
    for (unsigned i = 0; i < extra.size(); ++i)
        lines.push_back("--- " + extra[i]);
    Reference<IBrush> brush(createSolidBrush(background));
    for (unsigned i = 0; i < lines.size(); ++i) {
        Rect line(left, top, right, top + geometry.rowHeight());
        dc->fillRect(line, brush);
        hLine(dc, left, right, line.bottom - 1, SysColor(COLOR_3DLIGHT));
        Rect text(left + emToPixels(1.2f), line.top, right - emToPixels(0.1f) - 1, line.bottom - 1);
        dc->setTextColor(i < commentLines ? textColour : kRed);
        paintCellText(dc, lines[i], text, background, findString, true);
        top += geometry.rowHeight();
    }
    return int(lines.size()) * geometry.rowHeight();
}

// The text lines come first and the single line of cells below them. The answer is the sum of
// both, so two text lines at a row height of 18 give 54.
int TablePainter::paintNormalRow(IDC* dc, Rect const& body, int row, RowStyle const& style,
    Color const& background, int firstColumn, int xOffset)
{
    void* element = rows[row].element;
    int scrollX = geometry.getScrollX();
    int top = body.top;
    // The text lines start at the scrolled left edge of column 0, hence the full scroll offset,
    // while the cells below start at firstColumn with xOffset.
    top += extraTextLines(dc, element, body.left - scrollX,
        std::max(body.right, body.left - scrollX + columnsWidth()), top, background, style.color);

    Rect line(body.left, top, body.right, top + geometry.rowHeight());
    Reference<IBrush> brush(createSolidBrush(background));
    Color grid = SysColor(COLOR_3DLIGHT);
    int iconSize = dpiScale(16);
    int firstData = firstDataColumn();
    int x = body.left - xOffset;
    dc->setTextColor(style.color);
    for (unsigned c = unsigned(firstColumn); c < columns.size() && x < body.right; ++c) {
        if (!columns[c]->visible)
            continue;
        ColumnEntry* entry = columns[c];
        int w = entry->pixelWidth;
        Rect cell(x, line.top, x + w, line.bottom - 1);
        dc->fillRect(cell, brush);
        int left = cell.left;
        if (int(c) == firstData) {
            // Indents by depth, one step for each ancestor in the path, so two ancestors shift the
            // cell's content by two steps. A strict order shows the rows flat.
            if (!strictOrder && rows[row].path)
                left += emToPixels(1.2f) * int(rows[row].path->ancestors.size());
            // The icon is drawn only if it still fits after the indent, and only then does the
            // text move right to make room for it.
            if (style.icon && cell.right - left >= iconSize) {
                int iy = cell.top + (cell.bottom - cell.top - iconSize) / 2;
                if (style.enabled)
                    dc->drawIcon(left + 1, iy, style.icon, iconSize);
                else
                    dc->drawDisabledIcon(left + 1, iy, style.icon, iconSize);
                left += iconSize + 2;
            }
        }
        // A column may belong to another source than the row's element, so its matching element is
        // looked up first. Without one the cell keeps just its background.
        void* value = entry->column ? host.counterpartIn(entry->source, element) : nullptr;
        if (value && cell.right - 3 > left + 2) {
            // Set again for each cell, so that a colour chosen by one column's paintCell does not
            // carry over into the next.
            dc->setTextColor(style.color);
            paintCell(
                dc, entry, value, Rect(left + 2, cell.top, cell.right - 3, cell.bottom), background, false);
            host.askNotifier(entry);
        }
        vLine(dc, cell.right - 1, line.top, line.bottom, grid);
        x += w;
    }
    // Extends the row's background past the last column, so a selected or hot row is coloured to
    // the right edge.
    if (x < body.right)
        dc->fillRect(Rect(x, line.top, body.right, line.bottom - 1), brush);
    hLine(dc, body.left, body.right, line.bottom - 1, grid);
    return line.bottom - body.top;
}

// Lays a row out as the two system cells on the left and name and value pairs to their right,
// perLine to a line. The number of lines depends on which columns have values, so the height is
// known only at the end and is returned for paintTable to store.
int TablePainter::paintDetailRow(IDC* dc, Rect const& body, int row, RowStyle const& style,
    Color const& background, int xOffset, int firstColumn)
{
    void* element = rows[row].element;
    Reference<IBrush> brush(createSolidBrush(background));
    Color grid = SysColor(COLOR_3DLIGHT);
    int x = body.left - xOffset;
    int top = body.top;

    // Every line is filled whole, down to its last pixel row: the paint
    // buffer is shared, and any pixel left out shows what it held before.
    // Columns 0 and 1 as cells at the left of the first line.
    dc->fillRect(Rect(body.left, top, body.right, top + geometry.rowHeight()), brush);
    for (unsigned c = unsigned(firstColumn); c < 2 && c < columns.size(); ++c) {
        ColumnEntry* entry = columns[c];
        if (!entry->visible)
            continue;
        Rect cell(x, top, x + entry->pixelWidth, top + geometry.rowHeight() - 1);
        void* value = entry->column ? host.counterpartIn(entry->source, element) : nullptr;
        if (value) {
            dc->setTextColor(style.color);
            paintCell(dc, entry, value, Rect(cell.left + 2, cell.top, cell.right - 3, cell.bottom),
                background, false);
        }
        x += entry->pixelWidth;
    }
    int pairLeft = x;
    // Every pair uses the width of column 2 for its name and of column 3 for its value, which
    // keeps pairs aligned from line to line. A missing column counts as 0.
    int nameWidth = columns.size() > 2 ? columns[2]->pixelWidth : 0;
    int valueWidth = columns.size() > 3 ? columns[3]->pixelWidth : 0;
    // Must be at least 1, because it is used as a divisor below.
    int perLine = std::max(geometry.metrics().pairsPerLine, 1);
    int right = std::max(body.right, pairLeft + perLine * (nameWidth + valueWidth));

    // Comment and extra lines come first in the pair area.
    int extra = extraTextLines(dc, element, pairLeft, right, top, background, style.color);
    int lineTop = top + extra;
    if (extra > 0) {
        // The first line's system cells stay on the first line; below them,
        // beside the other text lines, is blank; pairs start below the text
        // lines.
        dc->fillRect(Rect(body.left, top + geometry.rowHeight(), pairLeft, lineTop), brush);
        dc->fillRect(Rect(body.left, lineTop, right, lineTop + geometry.rowHeight()), brush);
    }
    int iconSize = dpiScale(16);
    int iconShift = 0;
    if (style.icon && nameWidth >= iconSize) {
        int iy = lineTop + (geometry.rowHeight() - 1 - iconSize) / 2;
        if (style.enabled)
            dc->drawIcon(pairLeft + 1, iy, style.icon, iconSize);
        else
            dc->drawDisabledIcon(pairLeft + 1, iy, style.icon, iconSize);
        iconShift = iconSize + 2;
    }

    Color labelColour = style.color.brightness(130);
    // Unless comments are inline the last column is left out, since extraTextLines has already
    // shown the comment.
    unsigned last = columns.size() - (inlineComments ? 0 : 1);
    // The next free position on the current line. It goes back to 0 when a line is full.
    int slot = 0;
    bool anyPair = false;
    bool lineStarted = true;  // the first line is already filled
    for (unsigned c = firstDataColumn(); c < last; ++c) {
        ColumnEntry* entry = columns[c];
        if (!entry->column)
            continue;
        void* value = host.counterpartIn(entry->source, element);
        // Columns without a value take no slot, so the pairs that follow close up.
        if (!value || !entry->column->hasValue(value))
            continue;
        bool newLine = false;
        if (int(c) == geometry.firstPackedColumn()) {
            // Picks the slot from which the remaining columns end exactly at the end of a line.
            // With 10 columns, 3 per line and c = 8, two remain: 3 - 2 = 1, so they take slots 1
            // and 2. With c = 7 three remain, the result is 3, and that becomes slot 0.
            int target = perLine - int((columns.size() - c) % unsigned(perLine));
            if (target == perLine)
                target = 0;
            // A slot already passed on this line can only be reached on the next one: with slot 2
            // and target 1 a new line starts, with slot 1 and target 1 the line goes on. The very
            // first pair stays on the line that is already there.
            if (target < slot || slot == 0)
                newLine = true;
            if (newLine && anyPair) {
                lineTop += geometry.rowHeight();
                lineStarted = false;
            }
            slot = target;
        } else if (slot == 0 && anyPair) {
            // The previous pair filled its line. The new line is begun only now that another value
            // has turned up, so a full last line leaves no blank one after it.
            newLine = true;
            lineTop += geometry.rowHeight();
            lineStarted = false;
        }
        if (!lineStarted) {
            dc->fillRect(Rect(body.left, lineTop, right, lineTop + geometry.rowHeight()), brush);
            lineStarted = true;
        }
        int slotLeft = pairLeft + slot * (nameWidth + valueWidth);
        // Only the first pair makes room for the icon. Its label starts later and is narrower by
        // the same amount, so the value beside it stays in line with those below.
        int labelLeft = slotLeft + (anyPair ? 0 : iconShift);
        int labelWidth = nameWidth - (anyPair ? 0 : iconShift);
        clippedText(dc, entry->name + ":", labelLeft + 2, labelLeft + 2 + std::max(labelWidth - 10, 1),
            lineTop, lineTop + geometry.rowHeight() - 1, labelColour);
        if (valueWidth > 8) {
            Rect cell(slotLeft + nameWidth, lineTop, slotLeft + nameWidth + valueWidth - 8,
                lineTop + geometry.rowHeight() - 1);
            dc->setTextColor(style.color);
            paintCell(dc, entry, value, cell, background, true);
            host.askNotifier(entry);
        }
        anyPair = true;
        if (++slot >= perLine)
            slot = 0;
    }
    // At least one line is counted even if no pair was painted. One text line and five pairs at
    // two per line, with rows of 18, make 18 + 3 * 18 = 72.
    int bottom = lineTop + geometry.rowHeight();
    // Grid lines for the two system cells only.
    int gx = body.left - xOffset;
    for (unsigned c = unsigned(firstColumn); c < 2 && c < columns.size(); ++c) {
        if (!columns[c]->visible)
            continue;
        gx += columns[c]->pixelWidth;
        vLine(dc, gx - 1, body.top, bottom, grid);
    }
    hLine(dc, body.left, body.right, bottom - 1, grid);
    return bottom - body.top;
}

void TablePainter::paintCell(
    IDC* dc, ColumnEntry* entry, void* value, Rect const& cell, Color const& background, bool detail)
{
    // The flag is on only while a column paints its value, so headers and labels drawn on the same
    // dc are not affected.
    dc->setUtf8Text(utf8Text);
    entry->column->paintCell(dc, value, cell, background, findString, detail);
    dc->setUtf8Text(false);
}

int TablePainter::firstDataColumn() { return int(SYS_COLUMNS_CNT); }

// The full width of the painted columns, regardless of scrolling. It can be smaller than the view,
// so callers take the larger of the two.
int TablePainter::columnsWidth()
{
    int w = 0;
    for (unsigned c = 0; c < columns.size(); ++c)
        if (geometry.isColumnPainted(c))
            w += columns[c]->pixelWidth;
    return w;
}

int TablePainter::emTenthPixels() { return emToPixels(0.1f); }

// ---- drag image ----

bool TablePainter::createDragImage(IDragContext* ctx, Point const& p)
{
    // Answers false if there is nothing to show: no context, no selection, no rows, or, further
    // down, no selected row in view.
    if (!ctx || selected.empty() || rows.empty())
        return false;
    Rect content = geometry.contentArea();
    int rowsTop = content.top + geometry.headerHeight();
    int scrollY = geometry.getScrollY();
    int top = 0;
    int row = geometry.rowAtOffset(scrollY, &top);
    int first = kNoRow, last = kNoRow;
    int firstY = 0, lastY = 0;
    // Walks the rows in view just as paintTable does, noting the first and last selected one and
    // their vertical extent. Selected rows scrolled out of view do not enlarge the image.
    for (int y = rowsTop + top - scrollY; row != kNoRow && row < int(rows.size()) && y < content.bottom;
         ++row) {
        int h = rows[row].categoryHeight + rows[row].height;
        if (selected.contains(rows.keyOfRow(row))) {
            if (first == kNoRow) {
                first = row;
                firstY = y + rows[row].categoryHeight;
            }
            last = row;
            lastY = y + h;
        }
        y += h;
    }
    if (first == kNoRow)
        return false;
    // Reaches 200 pixels to the right of the pointer but never beyond the content: at p.x = 150
    // that is 350, or the content width if smaller.
    int width = std::min(p.x + 200, content.right - content.left);
    Rect bounds(content.left, firstY, content.left + width, lastY + 7);
    // The second argument is the pointer's position within the image. The painting below keeps
    // using the table's own coordinates, as bounds does.
    Reference<IDC> dc(
        ctx->createImage(bounds, Point(p.x - bounds.left, p.y - bounds.top), Color(255, 0, 255)));
    if (!dc)
        return false;
    fill(dc, bounds, SysColor(COLOR_WINDOW));
    dc->selectFont(getDefaultGUIFont());
    int xOffset = 0;
    int firstColumn = geometry.firstColumnAt(geometry.getScrollX(), &xOffset);
    int y = firstY;
    for (int r = first; r <= last; ++r) {
        // firstY already lies below the first row's category header, so only later rows add
        // theirs. Unselected rows in between also advance y: with rows 3 and 5 selected, row 4
        // leaves a gap of its height.
        if (r != first)
            y += rows[r].categoryHeight;
        if (selected.contains(rows.keyOfRow(r))) {
            paintRow(
                dc, Rect(bounds.left, y, bounds.right, y + rows[r].height), r, firstColumn, xOffset, true);
        }
        y += rows[r].height;
    }
    return true;
}

// ---- corner button ----

namespace {

// The square between the scroll bars: a push button that opens the context
// menu for no row.
class CornerButton : public IWindow {
public:
    explicit CornerButton(TablePainterHost* host) : host(host) {}
    void realize(IWindow* parent) override { createLightweight(parent); }
    void paint(IDC* dc) override
    {
        Rect r = getClientAreaBounds();
        Color face = SysColor(COLOR_BTNFACE);
        fill(dc, r, pressed ? face.brightness(87) : face);
        if (!pressed) {
            hLine(dc, r.left, r.right - 1, r.top, SysColor(COLOR_BTNHIGHLIGHT));
            vLine(dc, r.left, r.top, r.bottom - 1, SysColor(COLOR_BTNHIGHLIGHT));
        }
        hLine(dc, r.left, r.right, r.bottom - 1, SysColor(COLOR_BTNSHADOW));
        vLine(dc, r.right - 1, r.top, r.bottom, SysColor(COLOR_BTNSHADOW));
        // One icon shared by all corner buttons, created at the first paint.
        static Reference<IIcon> icon(createArtIcon(Art::Settings));
        // Shrinks the icon to leave a pixel on each side of a small button: 12 pixels across gives
        // 10. At 2 pixels or less none is drawn.
        int size = std::min(dpiScale(16), std::min(r.width(), r.height()) - 2);
        if (size > 0)
            dc->drawIcon(r.left + (r.width() - size) / 2, r.top + (r.height() - size) / 2, icon, size);
    }
    bool onLButtonDown(int, Point const&) override
    {
        pressed = true;
        // With the mouse captured, the release arrives here even if the pointer has left the
        // button, so pressed cannot stay set.
        captureCursor();
        invalidate(false);
        return true;
    }
    bool onLButtonUp(int, Point const& p) override
    {
        if (!pressed)
            return true;
        // The pressed state and the capture are given up before the position is checked, so the
        // button springs back whether or not the menu opens.
        pressed = false;
        releaseCursor();
        invalidate(false);
        Rect r = getClientAreaBounds();
        // Releasing outside the button cancels the click.
        if (!r.includes(p))
            return true;
        // The menu opens at the button's bottom left, in the table's terms.
        Rect b = getBounds();
        // The button may be dropped by its owner while the menu is open; this reference keeps it
        // alive until openMenuAt has returned.
        auto hold = keepAlive<IWindow>(this);
        host->openMenuAt(Point(b.left, b.bottom));
        return true;
    }

private:
    TablePainterHost* host;  // not counted: the table owns the button
    bool pressed = false;
};

}  // namespace

// The button stores the address of host, so the host has to outlive it.
IWindow* TablePainter::createCornerButton() { return new CornerButton(&host); }
