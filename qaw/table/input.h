// What the user does to a table: mouse and keys, the selection, scrolling,
// column resizing and moving, row moves and drag and drop. Table's window
// overrides forward here; this object keeps the state of the interaction in
// progress, private; the table wires the rows, order, geometry, columns,
// key sets and modes it reads (and the selection it changes) and answers the
// rest as its TableInputHost. Others read that state as InputMarks.
#pragma once

#include <stdint.h>

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/tree.h"
#include "core/vector.h"
#include "qaw/table/columnentry.h"
#include "qaw/table/rowlist.h"

class ICopyHooks;
class ICursor;
class IDataObject;
class IPasteHooks;
class ITable;
class IWindow;
class ScrollBar;
class TableGeometry;
class TableOrder;
class TableRows;

// Coordinates with nothing in them.
constexpr int kNoPoint = INT32_MIN;

// What the painter draws of the interaction in progress, and all that other
// units and tests may read of it: rows and columns by display index, kNoRow
// for none.
struct InputMarks {
    int focusRow = kNoRow;
    int anchorRow = kNoRow;
    // The row a drop onto rows would land on.
    int hotRow = kNoRow;
    // The gap the drop line is painted in, and the gap a dragged row goes to.
    int dropLine = kNoRow;
    int dropRow = kNoRow;
    // The header button held down, the column dragged and where it would go.
    int pressedColumn = kNoRow;
    int draggedColumn = kNoRow;
    int columnDropIndex = kNoRow;
};

// What the input asks of its table.
class TableInputHost {
public:
    // The table as the window and the ITable its events and hooks name.
    virtual ITable* inputOwner() = 0;
    // Runs the reload and sort that are due.
    virtual void sortIfNeeded() = 0;
    virtual void repaint() = 0;
    virtual void repaintArea(Rect const& area) = 0;
    virtual void layoutChildren() = 0;
    virtual bool windowRealized() = 0;
    virtual bool windowFocused() = 0;
    virtual void takeFocus() = 0;
    virtual void capturePointer(bool on) = 0;
    // Null when not made.
    virtual ScrollBar* horizontalBar() = 0;
    virtual void* counterpartIn(unsigned sourceIndex, void* element) = 0;
    // The selection changed.
    virtual void notifySelection() = 0;
    // What the owner set; null when not.
    virtual EventListener* rowMoveListener() = 0;
    virtual ICopyHooks* dragCopyHooks() = 0;
    virtual IPasteHooks* dropPasteHooks() = 0;
    virtual bool hasMenuHooks() = 0;
    // The header.
    virtual void headerClicked(int col) = 0;
    virtual void headerDoubleClicked(int col) = 0;
    virtual void moveColumn(unsigned col, unsigned index) = 0;
    virtual void showContextMenu(int row, Point const& p) = 0;
    // Find.
    virtual bool hasFindEdit() = 0;
    virtual bool findEditFocused() = 0;
    virtual void focusFindEdit() = 0;
    virtual void findNextOrFocus() = 0;
    virtual void findText(string const& text, bool next) = 0;
    virtual void clearFind() = 0;

protected:
    ~TableInputHost() = default;
};

// A bound key: its listener and the cookie its event carries.
struct KeyBinding {
    Reference<EventListener> listener;
    void* cookie = nullptr;
};

class TableInput {
public:
    // The owner wires what the input reads and the selection it changes.
    TableInput(TableInputHost& host, TableRows& rows, TableOrder& order, TableGeometry& geometry,
        vector<Reference<ColumnEntry>> const& columns, set<unsigned>& selected, set<unsigned>& marked,
        string const& findString, bool const& strictOrder, bool const& utf8Text)
        : host(host),
          rows(rows),
          order(order),
          geometry(geometry),
          columns(columns),
          selected(selected),
          marked(marked),
          findString(findString),
          strictOrder(strictOrder),
          utf8Text(utf8Text)
    {
    }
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

    TableInputHost& host;
    TableRows& rows;
    TableOrder& order;
    TableGeometry& geometry;
    vector<Reference<ColumnEntry>> const& columns;
    set<unsigned>& selected;
    set<unsigned>& marked;
    string const& findString;
    bool const& strictOrder;
    bool const& utf8Text;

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
