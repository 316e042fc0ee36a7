// Pieces the column kinds share (qaw/table only).
#pragma once

#include "qaw/table/column.h"

// The value of member m in row.
inline void* valueOf(void* row, member const& m) { return static_cast<char*>(row) + m.offset; }

// The default GUI font for style 0, bold for 1, italic for 2.
IFont* fontOfStyle(unsigned style);
// Appends line to tip after a line break when tip is not empty; an empty
// line adds nothing.
void appendTipLine(string& tip, string const& line);

// A column that draws its own text with the shared cell-text drawing and
// offers it as a tooltip when the cell is too narrow for it.
class TextColumn : public ITableColumn {
public:
    explicit TextColumn(bool leftAlign) : leftAlign(leftAlign) {}

    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override;
    IWindow* createTooltip(IDC* dc, void* row, Rect const& cell) override;

protected:
    // More tooltip lines after the full text; none by default.
    virtual void addExtraLines(void* row, string& tip) {}
    // The cell text when it is wider than the cell, else empty.
    string fullTextTip(IDC* dc, void* row, Rect const& cell);

    bool leftAlign;
};
