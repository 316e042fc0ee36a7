// The cell-text drawing every column shares and the default text search.
#include "qaw/table/column.h"

#include "core/convert/convertor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"

int ITableColumn::matchesText(void* row, string const& text)
{
    if (text.empty())
        return 0;
    uint32_t at = getText(row).find(text);
    return at == string::npos ? -1 : static_cast<int>(at);
}

int paintCellText(IDC* dc, string const& text, Rect const& cell, Color const& background,
    string const& findText, bool leftAlign)
{
    if (text.empty())
        return 0;
    int width = cell.width();
    Point size = dc->getTextSize(text);
    bool movedRight = !leftAlign && size.x <= width;
    int x = movedRight ? cell.right - size.x : cell.left;

    if (!findText.empty()) {
        uint32_t at = toLowerCopy(text).find(findText);
        if (at != string::npos) {
            int start = at ? dc->getTextSize(text.substr(0, at)).x : 0;
            int end = dc->getTextSize(text.substr(0, at + findText.size())).x;
            Rect mark(x + start, cell.top + 1, x + end, cell.top + size.y);
            if (mark.right > cell.right)
                mark.right = cell.right;
            if (mark.left < mark.right) {
                Reference<IBrush> brush = createSolidBrush(background.brightness(75));
                dc->fillRect(mark, brush);
            }
        }
    }

    if (movedRight) {
        dc->textOut(x, cell.top, text);
        return size.x;
    }
    return dc->drawTextAndMeasure(x, cell.top, text, width, true);
}
