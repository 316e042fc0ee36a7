// What the user does to a table: mouse and keys, the selection, scrolling,
// column resizing and moving, row moves and drag and drop. Table's window
// overrides forward here; this object keeps the state of the interaction in
// progress and reads and changes the table's shared state through `table`.
#pragma once

#include "qaw/table/table.h"

// A bound key: its listener and the cookie its event carries.
struct KeyBinding {
    Reference<EventListener> listener;
    void* cookie = nullptr;
};

class TableInput {
public:
    explicit TableInput(Table& table) : table(table) {}
    TableInput(TableInput const&) = delete;
    TableInput& operator=(TableInput const&) = delete;

    // ---- the window's input, forwarded by Table ----
    bool onLButtonDown(int keys, Point const& p);
    bool onLButtonUp(int keys, Point const& p);
    bool onLButtonDblClick(int keys, Point const& p);
    bool onRButtonUp(int keys, Point const& p);
    bool onMouseMove(int keys, Point const& p);
    bool onMouseWheel(int keys, Point const& p, int delta);
    ICursor* getCursor(Point const& p);
    void onFocus();
    void onFocusLost();
    bool onKeyDown(int key, int keyData);
    IWindow* getTooltipWindow(Point const& p);
    int canPaste(IDataObject* data, Point const& position);
    bool paste(IDataObject* data, Point const& position);
    void dragLeft(IDataObject* data);
    void selectAll();

    void onVScroll(IEvent* event);
    void onHScroll(IEvent* event);
    void stopTimers();

    // Hit testing in client coordinates. The row under a point (kNoRow in
    // the header, below the rows and, unless asked, on a category header).
    int rowAtPoint(Point const& p, bool withCategoryHeader);
    // The gap a dragged row drops into: the row at y + 8, 0 above the rows,
    // the row count below them.
    int gapAt(int y);
    // The painted column under x and its left edge; -1 when none.
    int columnAt(int x);
    int columnLeft(unsigned col);
    // The data column under x counted from the first data column, -1 elsewhere.
    int dataColumnAt(int x);
    bool inHeader(Point const& p);
    // The column whose right edge has a resize grip at the point, -1 none.
    int resizeGripAt(Point const& p);
    int lastVisibleRow();
    void scrollColumnsTo(int x);

    bool isRowSelected(int row);
    void setRowSelected(int row, bool on);
    // Empties both key sets, repainting the selected rows in view.
    void clearSelection();
    void selectOnly(int row);
    void invalidateRow(int row);
    void activateRow(int row, bool doubleClick, int column);
    // The move listener's event; targetRow is a gap (row count = the end).
    void fireMove(void* element, int column, int targetRow);
    // The end of every key that moves the focus row.
    void finishNavigation(int row, bool shift, bool ctrl);

    bool isResizing();
    bool outsideDragRect(Point const& p);
    void logColumnWidths();
    void rowDragStep(Point const& p);
    void columnDragStep(Point const& p, bool fromTimer);
    void setDragMarks(int hot, int gap);
    void armInputTimer(int& handle, unsigned ms, void* cookie);
    void onInputTimer(IEvent* event);

    Table& table;

    // listeners
    Reference<EventListener> activateListener;
    bool activateOnClick = false;
    map<unsigned, KeyBinding> keyBindings;
    Reference<EventListener> inputTimerListener;

    // selection and focus
    int anchorRow = kNoRow;
    int focusRow = kNoRow;
    bool toggling = false;
    bool singleSelection = false;

    // mouse
    Point pressPoint = Point(kNoPoint, kNoPoint);
    // The left button went down on a row (not the header or empty space).
    bool rowPress = false;
    Point lastMousePoint = Point(kNoPoint, kNoPoint);
    int wheelRemainder = 0;

    // row drag and drop
    int hotRow = kNoRow;
    int dropLine = kNoRow;
    int draggedRow = kNoRow;
    int dropRow = kNoRow;
    unsigned autoScrollTick = 0;
    int autoScrollSteps = 0;
    int rowScrollTimer = -1;

    // header: column press, move and resize
    int pressedColumn = kNoRow;
    int draggedColumn = kNoRow;
    int columnDropIndex = kNoRow;
    int columnScrollTimer = -1;
    int lastColumnDragX = kNoPoint;
    int resizeGripColumn = kNoRow;
    int resizeStartX = kNoPoint;
};
