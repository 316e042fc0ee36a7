// What the user does to a table: mouse and keys, the selection, scrolling,
// column resizing and moving, row moves and drag and drop. Table's window
// overrides forward here; this object keeps the state of the interaction in
// progress, private, and reads and changes the table's shared state through
// `table`. Others read that state as InputMarks.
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
    // The scroll bars' events, and WM_VSCROLL and WM_HSCROLL (their codes
    // are the bars' event types; the thumb's position in the high word).
    void onVScroll(IEvent* event);
    void onHScroll(IEvent* event);
    void onScrollMessage(bool vertical, unsigned wParam);

    // ---- ITable's selection and listeners, forwarded by Table ----
    void selectAll();
    void setSingleSelection(bool on);
    void setActivateListener(EventListener* l, bool onClick);
    void removeActivateListener(EventListener* l);
    void addKeyBinding(unsigned key, EventListener* l, void* cookie);

    // ---- what the other units ask ----
    InputMarks marks() const;
    // Find moves the focus row alone; the selection stays.
    void moveFocus(int row);
    // The rows shrank to `count`: indexes past the end go to the last row.
    void clampRows(int count);
    // A hidden column loses a resize grip the pointer was on.
    void columnHidden(unsigned col);
    void stopTimers();

private:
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
    void scrollColumnsTo(int x);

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
