// The table object behind ITable: the state its units share and the member
// functions of all its units, one section per source file. The rows, order,
// input, paint and geometry units keep their own state, private, in
// TableRows (rows.h), TableOrder (order.h), TableInput (input.h),
// TablePainter (paint.h) and TableGeometry (geometry.h), which the overrides
// forward to: the rows follow source 0, the order sorts them, the geometry
// measures for all of them. Each is given the state it reads when made and
// asks the rest through its host interface (TableRowsHost, TableOrderHost,
// TableGeometryHost, TablePainterHost, TableInputHost), which the table
// answers privately; none is its friend. The readout (readout.h) asks
// through TableReadoutHost, which the table answers for iid::TableReadout.
// Rows are element pointers
// that the data sources keep; the table owns only its row records, path
// nodes, column entries and sort chain.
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
#include "qaw/table/columnentry.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/itable.h"
#include "qaw/table/order.h"
#include "qaw/table/paint.h"
#include "qaw/table/readout.h"
#include "qaw/table/rows.h"
#include "qaw/table/sorter.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/textedit.h"

class ICursor;
class IDC;
class IFont;
class FilterPanel;
class IIcon;
class LinkLabel;
class ScrollBar;
class TableGeometry;
class TableInput;
class TableOrder;
class TablePainter;

// Posted to the table's window after a refresh that took a slice of the
// changes (WM_APP + 3: the other WM_APP messages go to other windows).
constexpr unsigned kNextSlice = 0x8003;
// A dragged row drops into the gap this far below the pointer.
constexpr int kDropProbe = 8;
// Status texts are cut to this many characters.
constexpr unsigned kStatusTextLimit = 80;
// What the sorts keep pays while the user clicks the headers one after
// another and while a device fills the table; a table left alone this long
// gives it back.
constexpr unsigned kSortKeepMs = 1000;
// While a device fills a large table, the count under its rows is written at
// most this often (milliseconds), as a progress box's text is.
constexpr unsigned kFillingStatusMs = 100;

struct FilterEntry {
    Reference<IFilterTest> test;
    unsigned source = 0;
};

struct FindStep {
    string text;
    int row = kNoRow;
};

class Table final : public ITable,
                    private TableRowsHost,
                    private TableInputHost,
                    private TableOrderHost,
                    private TableGeometryHost,
                    private TablePainterHost,
                    private TableReadoutHost {
public:
    explicit Table(bool strictOrder);
    ~Table() override;
    Table(Table const&) = delete;
    Table& operator=(Table const&) = delete;

    // ---- what the tools drive and read ----
    // Steps below ITable that the gallery and the benchmarks time or show
    // one at a time, and what they read of the rows and columns. The rest
    // is private: tests reach it through window messages, ITable and the
    // readout (readout.h).
    // A header click on column col (position or data column).
    void headerClicked(int col) override;
    // Strict order without touching the position column.
    void changeStrictOrder(bool on);
    // A due reload (rows.h).
    void refreshRows() { rows.refresh(); }
    void findText(string const& text, bool next) override;
    void clearFind() override;
    void setInlineComments(bool on);
    void openColumnChooser();
    FilterPanel* getFilterPanel() override;
    // "5 items out of 7 (2 selected)", at most kStatusTextLimit characters.
    static string formatStatusText(unsigned rows, unsigned total, unsigned selected);
    // Sorts when the needs-sort flag is set; painting calls it first.
    void sortIfNeeded() override;
    unsigned rowCount() override { return rows.size(); }
    // A copy of the row; an empty row outside the rows.
    Row rowAt(int row) override { return rows.at(row); }
    unsigned columnCount() override { return columns.size(); }
    // Null outside the columns.
    ColumnEntry const* columnEntry(unsigned col) override;
    TableMetrics metrics() override;
    // Element events wait for the next paint or query to bring their rows in.
    bool reloadDue() override { return rows.due(); }

private:
    // The column chooser and the filter panel, which call these.
    friend class ColumnChooser;
    friend class TableFilterPanel;
    // Data columns the menu and the chooser offer: with a column object,
    // never "Comment".
    bool isChoosableColumn(unsigned col);
    // Menu, chooser and setColumnVisible: data columns with a column object,
    // never "Comment".
    void setColumnShown(unsigned col, bool visible);
    void applyFilters();

    // ---- inner steps the input, menu and chooser run ----
    void headerDoubleClicked(int col) override;
    void startListening();
    void stopListening();
    void showContextMenu(int row, Point const& p) override;
    void moveColumn(unsigned col, unsigned index) override;
    void setColumnWidth(ColumnEntry* entry, int width);

    // ---- what the readout asks of its table ----
    int rowOfKey(unsigned key) override { return rows.rowOfKey(key); }
    unsigned keyOfRow(int row) override { return rows.keyOfRow(row); }
    ITableData* source(unsigned index) override;
    // The element of the column's source that matches a source-0 element;
    // null when that source lacks it.
    void* counterpart(ColumnEntry* entry, void* element);
    // The interaction in progress, whose state is TableInput's (input.h).
    InputMarks inputMarks() override;
    TableSettings settings() override;
    TableChildren children() override;
    // Where the rows and columns are (the readout's points).
    TableGeometry& measures() override { return *geometry; }

    // The ITable and IWindow overrides: other folders call them through
    // those interfaces, never through Table.

    // ---- table.cpp: construction, sources, listening, selection, status, size ----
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

    // ---- order.cpp: sort chain, strict order, hierarchy, categories ----
    void setShowCategories(bool on) override;
    bool getShowCategories() override;
    void setSortCodes(vector<unsigned> const& codes) override;
    void getSortCodes(vector<unsigned>& codes) override;

    // ---- viewstate.cpp: column identity and saved view state ----
    void addColumn(ITableColumn* column, string const& name, int width, string const& title, bool visible,
        IFilter* filter, bool trailing) override;
    void addFilterColumn(string const& name, IFilter* filter) override;
    void load(IMessage* message) override;
    void save(IMessage* message, unsigned tag) override;

    // ---- syscolumns.cpp: position, flags and comment columns ----
    void setFlagsColumnVisible(bool visible) override;
    void setFlagsWidth(unsigned chars) override;

    // ---- paint.cpp ----
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool createDragImage(IDragContext* ctx, Point const& p) override;
    // Also the paint of printing and of the gallery's captures.
    void paint(IDC* dc) override;

    // ---- find.cpp ----
    void setFindEdit(ITextEdit* edit) override;

    // ---- menu.cpp: context menu and view modes ----
    void setDetailMode(bool on) override;
    bool getDetailMode() override;
    void setCommentsAvailable(bool on) override;
    void setDetailModeAllowed(bool allowed) override;

    // ---- input.cpp: mouse, keys, selection, scrolling, drag and drop ----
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

    // ---- geometry.cpp, through `geometry` (geometry.h) ----
    void layout() override;
    unsigned keyAt(Point const& p, bool any) override;

    // ---- filterpanel.cpp ----
    void showFilter(bool show) override;
    bool isFilterShown() override;
    bool applyPendingFilters() override;

    // ---- table.cpp: construction, sources, listening, selection, status, size ----
    void* counterpart(unsigned sourceIndex, void* element);
    // Row filter function and filter tests.
    bool isFilteredOut(void* element) override;

    // Tells the selection listeners and updates the status text.
    void notifySelection() override;
    // The comment column's filter while comments are available.
    IFilter* createCommentFilter();

    // ---- what the rows ask of their table ----
    IBase* rowsOwner() override { return this; }
    bool filtersReadOtherSources() override;
    bool windowShown() override { return isShown(); }
    bool windowOnScreen() override { return isRealized() && isShown(); }
    void paintNow() override { update(); }
    bool postNextSlice() override;

    // ---- what the painter asks of its table ----
    void repaintArea(Rect const& area) override { invalidate(area, false); }
    IWindow* showAllLinkWindow() override;
    bool focusShown() override;
    void openMenuAt(Point const& p) override { showContextMenu(-1, p); }

    // ---- what the input asks of its table ----
    ITable* inputOwner() override { return this; }
    void layoutChildren() override { layout(); }
    bool windowRealized() override { return isRealized(); }
    bool windowFocused() override { return hasFocus(); }
    void takeFocus() override { requestFocus(); }
    void capturePointer(bool on) override;
    EventListener* rowMoveListener() override { return moveListener.get(); }
    ICopyHooks* dragCopyHooks() override { return copyHooks.get(); }
    IPasteHooks* dropPasteHooks() override { return pasteHooks.get(); }
    bool hasMenuHooks() override { return menuHooks.get() != nullptr; }
    bool hasFindEdit() override { return findEdit.get() != nullptr; }
    bool findEditFocused() override;

    // ---- what the geometry asks of its table ----
    Rect clientArea() override { return getClientAreaBounds(); }
    void repaint() override { invalidate(false); }
    ScrollBar* verticalBar() override { return vScroll.get(); }
    ScrollBar* horizontalBar() override { return hScroll.get(); }
    IWindow* cornerBox() override { return cornerButton.get(); }
    IWindow* filterPanelWindow() override { return filterPanel.get(); }
    IWindow* findBarWindow() override { return findBar.get(); }
    void* counterpartIn(unsigned sourceIndex, void* element) override
    {
        return counterpart(sourceIndex, element);
    }
    void clampIndexes() override;
    void onColumnChanged(IEvent* event);
    void onInlineSettingChanged(IEvent* event);
    void onShowAllClicked(IEvent* event);
    void observe(bool on);
    void updateStatusText() override;
    // Invalidates one pixel: the paint it brings runs what is due.
    void askPaint() override;
    // Takes the column's notifier on first use and follows it while listening.
    void askNotifier(ColumnEntry* entry) override;

    // ---- order.cpp: strict order and header clicks, through `order` (order.h) ----
    // What a header click runs: a reload, or only the sort when the rows
    // are current.
    void reorderRows();

    // ---- viewstate.cpp: column identity and saved view state ----
    int findColumnByHash(unsigned hash);
    // Places an entry as addColumn does.
    void insertColumn(ColumnEntry* entry);
    ColumnEntry* newColumn(ITableColumn* column, string const& name, int width, bool visible);

    // ---- syscolumns.cpp: position, flags and comment columns ----
    void createSystemColumns();

    // ---- find.cpp ----

    // Ctrl+F, "/" and the menu's "Find".
    void focusFindEdit() override;
    // F3: the next match when there is a find text, else the find edit.
    void findNextOrFocus() override;
    bool rowShowsText(int row, string const& text);
    void onFindEditChanged(IEvent* event);
    void onFindEditFocused(IEvent* event);
    void onFindEditKey(IEvent* event);

    // ---- menu.cpp: context menu and view modes ----

    // ---- chooser.cpp ----

    void onChooserClosed(IEvent* event);

    // ---- input.cpp: mouse, keys, selection, scrolling, drag and drop ----

    // ---- filterpanel.cpp ----
    void createFilterPanel();
    void saveFilters(IMessage* message, unsigned tag);
    // True when the saved list had at least one row.
    bool loadFilters(IMessage* message);
    void setDeviceFiltersOnly(bool on) override;

    // The table's own unit tests, which set up states that no message
    // reaches (a silent selection, the reload timing marks, squeezed
    // columns) and read children and marks no query gives.
    friend struct TableTestAccess;

    // ---- fields ----

    // sources
    vector<Reference<ITableData>> sources;
    Reference<EventListener> source0Observer;
    Reference<EventListener> otherSourcesObserver;

    // rows, and how they follow source 0
    TableRows rows {*this, sources, selected, marked, treeRows, followTail, listening};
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
    bool treeRows = false;
    bool utf8Text = false;
    RowFilterFunction rowFilter = nullptr;
    void* rowFilterContext = nullptr;
    void* rowFilterArgument = nullptr;
    bool detailMode = false;
    bool inlineComments = false;
    bool commentsAvailable = false;
    bool detailModeAllowed = true;
    bool inlineCommentsByUser = false;

    // interaction
    bool followTail = false;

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
    bool dropTargetRegistered = false;

    // find
    Reference<EventListener> findChangeListener;
    Reference<EventListener> findFocusListener;
    Reference<EventListener> findKeyListener;
    string findString;
    vector<FindStep> findHistory;

    // filters
    vector<FilterEntry> filters;
    // Why the last apply left them as they were (in red), or how a value it
    // took reads past what its column shows; either follows the row count.
    string filterRefusal;
    string filterNote;
    bool statusInRed = false;

    // chooser
    Reference<IWindowProducer> chooser;
    Reference<EventListener> chooserClosedListener;

    // mouse, keys, selection and drag state (owned)
    TableInput* input = nullptr;
    // drawing (owned)
    TablePainter* painter = nullptr;
    // measuring (owned)
    TableGeometry* geometry = nullptr;
    // the sort chain, paths and categories (owned)
    TableOrder* order = nullptr;
};
