// The table object behind ITable: the state its units share and the member
// functions of all its units, one section per source file. The input and
// paint units keep their own work, private, in TableInput (input.h) and
// TablePainter (paint.h), which the overrides forward to; geometry.cpp
// measures for all of them. Rows are element pointers that
// the data sources keep; the table owns only its row records, path nodes,
// column entries and sort chain.
#pragma once

#include <stdint.h>

#include "core/convert/filter.h"
#include "core/listener.h"
#include "core/producer.h"
#include "core/string.h"
#include "core/tabledata.h"
#include "core/tree.h"
#include "core/vector.h"
#include "qaw/table/column.h"
#include "qaw/table/itable.h"
#include "qaw/table/readout.h"
#include "qaw/table/rowlist.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/textedit.h"

class ICursor;
class IDC;
class IFont;
class IIcon;
class LinkLabel;
class ScrollBar;
class TableInput;
class TablePainter;
struct SortBuffers;

// Index fields with nothing in them.
constexpr int kNoRow = -1;
// Posted to the table's window after a refresh that took a slice of the
// changes (WM_APP + 3: the other WM_APP messages go to other windows).
constexpr unsigned kNextSlice = 0x8003;
// Coordinates with nothing in them.
constexpr int kNoPoint = INT32_MIN;
// A dragged row drops into the gap this far below the pointer.
constexpr int kDropProbe = 8;
// The parent key of a top-level element.
constexpr unsigned kTopLevel = 0xFFFFFFFF;
// Status texts are cut to this many characters.
constexpr unsigned kStatusTextLimit = 80;
// What the sorts keep pays while the user clicks the headers one after
// another and while a device fills the table; a table left alone this long
// gives it back.
constexpr unsigned kSortKeepMs = 1000;

// One parent of hierarchical rows, shared by all its children's rows. The map
// entry dies with the last row that refers to it.
struct PathNode {
    int refs = 0;
    unsigned key = kTopLevel;
    // Root first, ending with this node's own key.
    vector<unsigned> ancestors;
};

// One row in display order; moved whole by the sort.
struct Row {
    void* element = nullptr;     // source 0; never null in a stored row
    PathNode* path = nullptr;    // hierarchical rows only
    uint16_t height = 0;         // own lines, comment, extra and detail lines
    uint8_t categoryHeight = 0;  // header painted above the row; 0 none
    // Where the sort's kept keys of the row are (order.cpp).
    unsigned slot = 0;
};

// One column, in display order.
struct ColumnEntry : public IBase {
    unsigned source = 0;
    // Null for "_name", "_value" and filter-only columns.
    Reference<ITableColumn> column;
    string name;
    string title;
    // The column this one follows in the default order.
    string predecessor;
    int defaultWidth = 0;  // 96-DPI units
    int width = 0;         // 96-DPI units
    int pixelWidth = 0;
    bool defaultVisible = false;
    bool visible = false;
    bool trailing = false;
    Reference<INotifier> notifier;
    bool notifierAsked = false;
    Reference<IFilter> filter;
};

// One level of the sort chain, the primary column first.
struct SortNode {
    Reference<ColumnEntry> column;
    bool ascending = true;
    SortNode* next = nullptr;  // owned
    Reference<ITableData> source0;
    // The column's own source when it is not source 0.
    Reference<ITableData> columnSource;
};

struct FilterEntry {
    Reference<IFilterTest> test;
    unsigned source = 0;
};

struct FindStep {
    string text;
    int row = kNoRow;
};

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

// The table's pixel metrics.
struct TableMetrics {
    int headerHeight = 0;
    int rowHeight = 0;
    // The header's top: the heights of the shown filter panel and find bar.
    int headerTop = 0;
    // All rows, category headers included.
    int rowsHeight = 0;
    // Label and value pairs on one line of detail mode.
    int pairsPerLine = 0;
};

class Table : public ITable {
public:
    explicit Table(bool strictOrder);
    ~Table() override;
    Table(Table const&) = delete;
    Table& operator=(Table const&) = delete;

    // ---- table.cpp: construction, sources, rows, events, status, size ----
    void* cast(unsigned id) override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    void sysColorsChanged() override;
    void showingWindow(bool shown) override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;

    void setTableData(IBase* data) override;
    void addTableData(IBase* data) override;
    void setMenuHooks(ITableMenuHooks* hooks) override;
    void setCopyHooks(ICopyHooks* hooks) override;
    void setPasteHooks(IPasteHooks* hooks) override;
    IBase* getTableData() override;
    void setStatusLabel(IStatusText* status) override;
    void copy() override;
    void paste() override;
    void setFindBar(IWindow* bar) override;
    void setTreeRows(bool on) override;
    void setUtf8Text(bool on) override;
    void setStrictOrder(bool on) override;
    bool getStrictOrder() override { return strictOrder; }
    void setRowFilter(RowFilterFunction function, void* context, void* argument) override;
    void reload() override;
    void setPaused(bool paused) override;
    void setColumnVisible(unsigned index, bool visible) override;
    void setColumnVisibleByName(string const& name, bool visible) override;
    void ensureVisible(unsigned key) override;
    void setFollowTail(bool on) override;
    bool getFollowTail() override { return followTail; }
    void setVisibleRows(int count, bool fixed) override;
    bool hasColumnFilter() override;
    bool hasSelection() override;
    void getSelectedKeys(vector<unsigned>& keys) override;
    bool hasMarked() override;
    void getMarkedKeys(vector<unsigned>& keys) override;
    unsigned getSelectedKeysInOrder(vector<unsigned>& keys) override;
    void setMoveListener(EventListener* l) override;
    void removeMoveListener(EventListener* l) override;
    void addSelectionListener(EventListener* l) override;
    void removeSelectionListener(EventListener* l) override;

    // Source i, or null.
    ITableData* source(unsigned index);
    // The element of the column's source that matches a source-0 element;
    // null when that source lacks it.
    void* counterpart(ColumnEntry* entry, void* element);
    void* counterpart(unsigned sourceIndex, void* element);
    // The row showing the element with that key, kNoRow when none.
    int rowOfKey(unsigned key);
    unsigned keyOfRow(int row);
    // Row filter function and filter tests.
    bool isFilteredOut(void* element);
    void insertRow(void* element);
    void removeRow(int row);
    void clampIndexes();
    void onSourceEvent(IEvent* event);
    void onOtherSourceEvent(IEvent* event);
    void onColumnChanged(IEvent* event);
    void onInlineSettingChanged(IEvent* event);
    void onShowAllClicked(IEvent* event);
    void startListening();
    void stopListening();
    void observe(bool on);
    // Tells the selection listeners and updates the status text.
    void notifySelection();
    void updateStatusText();
    // Row and header heights from the em size.
    void updateMetrics();
    // "5 items out of 7 (2 selected)", at most kStatusTextLimit characters.
    static string formatStatusText(unsigned rows, unsigned total, unsigned selected);
    // Runs a reload that element events deferred (bulk arrivals). Everything
    // that reads rows outside an element event calls it (or sortIfNeeded)
    // first. Rows that are all still alive may wait a little (mayWait).
    void flushPendingReload();
    bool mayWait();
    size_t fillingSlice() const;
    void onCatchUp(IEvent* event);
    // Invalidates one pixel: the paint it brings runs what is due.
    void askPaint();
    // A due reload. While the source can tell what it did since the rows
    // were taken (changesSince), the rows stay: those of elements that went
    // or changed are taken out, and the changed and new elements filtered,
    // measured and placed (merged in by the sort, or where the source's
    // order puts them); anything else reloads whole.
    void refreshRows();
    // False, changing nothing, when the rows cannot be kept.
    bool applyChanges();
    // Places new rows for these elements among the kept rows, which were
    // what a reload at mark `since` gave less the rows taken out; answers the
    // first new row's index (kNoRow: none), kNoPoint when the source's order
    // does not match the kept rows (a circle of next keys).
    int mergeRows(vector<void*> const& elements, uint64_t since);
    int placeInSourceOrder(vector<void*> const& elements);
    // Rows for these elements, measured.
    vector<Row> measuredRows(vector<void*> const& elements);
    // Puts row j before kept row before[j] (ascending).
    void spliceRows(vector<Row> const& fresh, vector<unsigned> const& before);
    // Single element events wait for the next refresh too (a large table
    // over a source that tells its changes).
    bool coalescesEvents();
    bool fillsTable(ITableData* s);
    // Rows that just took this key's event keep a mark that holds.
    void followMark(unsigned key);
    // The rows stand at this mark of source 0 now; a listening table tells
    // the source it reads from there (readFrom).
    void takeMark(uint64_t mark);
    // What every reload does once its rows are in place. Rows that all went
    // in below the view (rowsSeen false) only grow the scroll bar's range.
    void finishReload(uint64_t started, unsigned oldCount, bool tailShown, bool rowsSeen = true);
    // Takes the column's notifier on first use and follows it while listening.
    void askNotifier(ColumnEntry* entry);

    // ---- order.cpp: sort chain, strict order, hierarchy, categories ----
    void setShowCategories(bool on) override;
    bool getShowCategories() override;
    void setSortCodes(vector<unsigned> const& codes) override;
    void getSortCodes(vector<unsigned>& codes) override;

    // True when a sorts before b (source-0 elements).
    bool compareRows(void* a, void* b);
    // The source whose element keys break the chain's last ties (the last
    // node's source 0), null without a chain.
    ITableData* tieSource();
    int compareFrom(SortNode* node, void* a, void* b);
    // The row comparison the sort uses: hierarchical or plain.
    bool rowLess(Row const& a, Row const& b);
    void sortRows();
    // With byte keys, level by level for the rows the levels before leave
    // tied; false when the primary column has none.
    bool sortRowsByKeys();
    void shellSortRows();
    void releaseSortBuffers();
    // A sort or merge used the sort's buffers: a table left alone for
    // kSortKeepMs gives them back (onSortIdle), and the room its rows grew
    // into.
    void sortUsed();
    void onSortIdle(IEvent* event);
    // Forgets the columns' keys that sorts keep between header clicks.
    void dropKeptKeys();
    // Sorts new rows for a merge by the primary column's kept keys, which
    // it extends to them (keys for the kept rows are made when the ones kept
    // at mark `since` are gone and the batch is large); false when it
    // cannot, the kept keys dropped.
    bool sortFreshRows(vector<Row>& fresh, uint64_t since);
    // compareRows of two rows that sortFreshRows has keyed, -1, 0 or 1.
    int compareKept(Row const& a, Row const& b);
    // Sorts when the needs-sort flag is set; painting calls it first.
    void sortIfNeeded();
    bool isSorted();
    // Puts a new node in front of the chain; drops an older node of the
    // same column behind the second node.
    void pushSortNode(ColumnEntry* entry, bool ascending);
    void clearSortChain();
    // Where a new row goes (its element and path set).
    int insertPosition(Row const& row);
    int categoryOf(void* element);
    string categoryTextOf(void* element);
    void updateCategory(int row);
    void updateCategories();
    void clearCategories();
    // The path node of the element's parent, counted for the caller.
    PathNode* acquirePath(void* element);
    void releasePath(PathNode* node);
    void releaseAllPaths();
    void rebuildPaths();
    // A header click on column col (position or data column).
    void headerClicked(int col);
    void headerDoubleClicked(int col);
    // Strict order without touching the position column.
    void changeStrictOrder(bool on);
    // True while the source vouches (addedSince) that nothing changed since
    // the rows were taken, so that they are what a reload would give.
    bool rowsAreCurrent();
    // What a header click runs: a reload, or only the sort when the rows
    // are current.
    void reorderRows();

    // ---- viewstate.cpp: column identity and saved view state ----
    void addColumn(ITableColumn* column, string const& name, int width, string const& title, bool visible,
        IFilter* filter, bool trailing) override;
    void addFilterColumn(string const& name, IFilter* filter) override;
    void load(IMessage* message) override;
    void save(IMessage* message, unsigned tag) override;

    static unsigned columnNameHash(string const& name);
    int findColumnByHash(unsigned hash);
    void moveColumn(unsigned col, unsigned index);
    // Places an entry as addColumn does.
    void insertColumn(ColumnEntry* entry);
    ColumnEntry* newColumn(ITableColumn* column, string const& name, int width, bool visible);
    void setColumnWidth(ColumnEntry* entry, int width);

    // ---- syscolumns.cpp: position, flags and comment columns ----
    void setFlagsColumnVisible(bool visible) override;
    void setFlagsWidth(unsigned chars) override;

    void createSystemColumns();
    // The comment column's filter while comments are available.
    IFilter* createCommentFilter();

    // ---- paint.cpp ----
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool createDragImage(IDragContext* ctx, Point const& p) override;
    // Also the paint of printing and of the gallery's captures.
    void paint(IDC* dc) override;

    // ---- find.cpp ----
    void setFindEdit(ITextEdit* edit) override;
    void findText(string const& text, bool next);
    void clearFind();

    // Ctrl+F, "/" and the menu's "Find".
    void focusFindEdit();
    // F3: the next match when there is a find text, else the find edit.
    void findNextOrFocus();
    bool rowShowsText(int row, string const& text);
    void onFindEditChanged(IEvent* event);
    void onFindEditFocused(IEvent* event);
    void onFindEditKey(IEvent* event);

    // ---- menu.cpp: context menu and view modes ----
    void setDetailMode(bool on) override;
    bool getDetailMode() override;
    void setCommentsAvailable(bool on) override;
    void setDetailModeAllowed(bool allowed) override;
    void showContextMenu(int row, Point const& p);
    void setInlineComments(bool on);
    void updateDetailLayout();
    // Menu, chooser and setColumnVisible: data columns with a column object,
    // never "Comment".
    void setColumnShown(unsigned col, bool visible);

    // Data columns the menu and the chooser offer: with a column object,
    // never "Comment".
    bool isChoosableColumn(unsigned col);
    int computePairsPerLine();

    // ---- chooser.cpp ----
    void openColumnChooser();
    void applyColumnChooser();

    void onChooserClosed(IEvent* event);
    // How many leading characters of `typed` a column name matches,
    // case-blind, with the name's white space skipped (the chooser's type-ahead).
    static unsigned typeAheadScore(string const& name, string const& typed);
    // The open chooser's "Columns" window, or null.
    IWindow* getColumnChooserWindow();

    // ---- input.cpp: mouse, keys, selection, scrolling, drag and drop ----
    // The overrides forward to `input` (input.h), whose state is its own:
    // the other units and tests read it here.
    InputMarks inputMarks();
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onRButtonUp(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onMouseWheel(int keys, Point const& p, int delta) override;
    ICursor* getCursor(Point const& p) override;
    void onFocus() override;
    void onFocusLost() override;
    bool onKeyDown(int key, int keyData) override;
    bool onChar(char c, int keyData) override;
    IWindow* getTooltipWindow(Point const& p) override;
    int getDialogCode(MSG* msg) override;
    int canPaste(IBase* target, IDataObject* data, Point const& position) override;
    bool paste(IBase* target, IDataObject* data, Point const& position) override;
    void dragLeft(IBase* target, IDataObject* data) override;

    void setSingleSelection(bool on) override;
    void selectAll() override;
    void setActivateListener(EventListener* l, bool onClick) override;
    void removeActivateListener(EventListener* l) override;
    void addKeyBinding(unsigned key, EventListener* l, void* cookie) override;

    // ---- geometry.cpp: column positions, row heights, hit testing, scroll extents ----
    void layout() override;
    unsigned keyAt(Point const& p, bool any) override;

    // The client area below the filter panel and find bar, less the shown
    // scroll bars: header and rows.
    Rect contentArea();
    // Visible and, in detail mode, one of columns 0 to 3.
    bool isColumnPainted(unsigned col);
    // The first painted column at a horizontal scroll position and the
    // pixels of it scrolled out; columns.size() past the end.
    int firstColumnAt(int scrollX, int* offset);
    // The row with its category header, in client coordinates.
    Rect rowRect(int row);
    // Recomputes the row's height (lines, comment, extra and detail lines)
    // and keeps the total height.
    void updateRowHeight(int row);
    void setRowHeight(int row, int height);
    // Pixel offset of the row's top (its category header included) from the
    // top of the first row.
    int rowTop(int row);
    // The row at a pixel offset from the top of the first row; *top gets its
    // top. kNoRow below the last row.
    int rowAtOffset(int y, int* top);
    void resetScrollCache();
    // Height of the rows' area.
    int visibleHeight();
    // The top visible row, kNoRow when there are no rows.
    int topVisibleRow();
    // The last row shown whole (the last row when the rows end in view).
    int lastVisibleRow();
    // The row is shown whole.
    bool isRowVisible(int row);

    // Hit testing in client coordinates. The row under a point (kNoRow in
    // the header, below the rows and, unless asked, on a category header).
    int rowAtPoint(Point const& p, bool withCategoryHeader);
    // The gap a dragged row drops into: the row at y + kDropProbe, 0 above
    // the rows, the row count below them.
    int gapAt(int y);
    // The painted column under x; -1 when none.
    int columnAt(int x);
    // The left edge of column col (painted or not) at the scroll position.
    int columnLeft(unsigned col);
    // The data column under x counted from the first data column, -1 elsewhere.
    int dataColumnAt(int x);
    bool inHeader(Point const& p);
    // The column whose right edge has a resize grip at the point, -1 none.
    int resizeGripAt(Point const& p);

    // Lays out the scroll bars and their ranges after rows or columns changed.
    void layoutScrollBars();
    // Sum of the painted columns' widths as the horizontal scroll range.
    int horizontalRange(int width);
    int getScrollY();
    int getScrollX();
    void scrollTo(int y);
    void scrollRowIntoView(int row);
    // Scrolls so that the row is at the top again (after a layout change).
    void scrollToTop(int row);

    // ---- filterpanel.cpp ----
    void showFilter(bool show) override;
    bool isFilterShown() override;
    bool applyPendingFilters() override;

    void createFilterPanel();
    void applyFilters();
    void saveFilters(IMessage* message, unsigned tag);
    // True when the saved list had at least one row.
    bool loadFilters(IMessage* message);
    void setDeviceFiltersOnly(bool on);
    class FilterPanel* getFilterPanel();

    // ---- what the other units, tests and tools read of the state ----
    unsigned rowCount() { return rows.size(); }
    // A copy of the row; an empty row outside the rows.
    Row rowAt(int row);
    unsigned columnCount() { return columns.size(); }
    // Null outside the columns.
    ColumnEntry const* columnEntry(unsigned col);
    bool showsInlineComments() { return inlineComments; }
    TableMetrics metrics();
    // Element events wait for the next paint or query to bring their rows in.
    bool reloadDue() { return reloadPending; }
    TableSettings settings();

private:
    // The table's other units, which work on its state.
    friend class TableInput;
    friend class TablePainter;
    // The table's own unit tests, which set up states that no message
    // reaches (a silent selection, the reload timing marks, squeezed
    // columns) and read children and marks no query gives.
    friend struct TableTestAccess;

    // ---- fields ----

    // sources
    vector<Reference<ITableData>> sources;
    Reference<EventListener> source0Observer;
    Reference<EventListener> catchUpListener;
    Reference<EventListener> otherSourcesObserver;

    // rows
    map<unsigned, PathNode> paths;
    RowList<Row> rows;
    set<unsigned> selected;
    set<unsigned> marked;

    // listeners
    Reference<EventListener> moveListener;
    vector<Reference<EventListener>> selectionListeners;
    Reference<EventListener> cellChangeListener;
    Reference<EventListener> commentSettingListener;

    // columns
    vector<Reference<ColumnEntry>> columns;

    // modes
    bool strictOrder = false;
    int visibleRows = 15;
    bool fixedRows = false;
    bool treeRows = false;
    bool utf8Text = false;
    RowFilterFunction rowFilter = nullptr;
    void* rowFilterContext = nullptr;
    void* rowFilterArgument = nullptr;
    int totalHeight = 0;
    int scrollCacheY = 0;
    int scrollCacheRow = 0;
    bool showCategories = false;
    bool detailMode = false;
    bool inlineComments = false;
    bool commentsAvailable = false;
    bool detailModeAllowed = true;
    bool inlineCommentsByUser = false;
    int pairsPerLine = 0;
    int firstPackedColumn = -1;

    // interaction
    bool followTail = false;

    // metrics
    int headerHeight = 0;
    int rowHeight = 0;
    int topOffset = 0;

    // children
    Reference<ScrollBar> vScroll;
    Reference<ScrollBar> hScroll;
    Reference<IWindow> cornerButton;
    Reference<LinkLabel> showAllLink;
    Reference<IStatusText> status;
    Reference<IWindow> filterPanel;
    Reference<IWindow> findBar;
    Reference<ITextEdit> findEdit;

    // hooks
    Reference<ITableMenuHooks> menuHooks;
    Reference<ICopyHooks> copyHooks;
    Reference<IPasteHooks> pasteHooks;

    // state bits
    bool listening = false;
    bool paused = false;
    bool pathsDirty = false;
    bool needsSort = false;
    // Element events (batches, and single events of a large shown table)
    // whose rows are due; the next paint or query brings them in once.
    bool reloadPending = false;
    // When the last reload ended and what it cost (timerNow milliseconds):
    // a device that keeps sending holds paints off, so a due reload runs
    // anyway once it has waited a few times its own cost.
    uint64_t lastReloadAt = 0;
    uint64_t lastReloadCost = 0;
    // Source 0's mark (getGrowthMark), held while the rows are exactly what
    // a reload at that mark gives: the changes since it are all the rows
    // miss (changesSince).
    uint64_t growthMark = 0;
    bool growthKnown = false;
    // Elements a whole walk would take at the mark, filtered ones included.
    uint64_t growthWalked = 0;
    // A large table's refreshes were held to kFillingEvery while the source
    // announced more elements than the rows had.
    bool filling = false;
    // The last refresh took a slice of the changes and posted kNextSlice for
    // the next.
    bool sliceLeft = false;
    // Slices changed rows in the view that are not painted yet.
    bool slicesUnpainted = false;
    bool dropTargetRegistered = false;

    // find
    Reference<EventListener> findChangeListener;
    Reference<EventListener> findFocusListener;
    Reference<EventListener> findKeyListener;
    string findString;
    vector<FindStep> findHistory;

    // filters
    vector<FilterEntry> filters;

    // chooser
    Reference<IWindowProducer> chooser;
    Reference<EventListener> chooserClosedListener;

    // sort chain (owned list)
    SortNode* sortChain = nullptr;
    // What the keyed sort keeps from one sort to the next (owned).
    SortBuffers* sortBuffers = nullptr;
    Reference<EventListener> sortIdleListener;
    uint64_t lastSortUse = 0;

    // mouse, keys, selection and drag state (owned)
    TableInput* input = nullptr;
    // drawing (owned)
    TablePainter* painter = nullptr;
};
