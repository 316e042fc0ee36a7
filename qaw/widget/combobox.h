// The drop-down chooser of one value of an enumeration: a box showing the
// chosen name beside a drop button, and a top-most list that opens under it
// (or above it when the screen is short below).
#pragma once

#include "core/enum.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class ComboBox;
class DropButton;
class ScrollBar;
class TextEdit;

// The open list. Rows are the enumeration's values, in its order or by name.
class DropList : public IWindow {
public:
    static constexpr int kMaxRows = 20;

    DropList(ComboBox* box, IEnum* values, int current, bool sortByName);
    ~DropList() override;
    void realize(IWindow* parent) override;
    bool isTopWindow() override { return true; }
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    void layout() override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onMouseWheel(int keys, Point const& p, int delta) override;
    void onFocus() override;
    void onFocusLost() override;

    // Reads the values again, keeping the current row where it can.
    void fill();
    // Highlights the value and scrolls its row into view.
    void setCurrent(int id);
    int getCurrent() const { return current; }
    int getFirstRow() const { return firstRow; }
    // The toolkit's bar inside the list at its right edge; hidden while every
    // row shows.
    ScrollBar* getScrollBar() { return scrollBar; }
    unsigned getRowCount() const { return values.size(); }
    // Whole rows in the client area; the pixels left over go to `rest`.
    int visibleRows(int* rest);
    void scrollBy(int rows);
    // The value at a client point, clamped to the rows; -1 without rows.
    int valueAt(Point const& p);

private:
    Rect contentRect();
    void scrollTo(int row);
    void configureScrollBar();
    void scrollIntoView(int row);
    void onScroll(IEvent* event);
    bool onBox(Point const& p);
    bool onScrollBar(Point const& p);

    ComboBox* box;
    Reference<IEnum> enumeration;
    Reference<ScrollBar> scrollBar;
    Reference<EventListener> scrollListener;
    vector<unsigned> values;
    int current;
    int rowHeight;
    int wheelRest = 0;
    int firstRow = 0;
    bool sortByName;
    bool clicking = false;
    bool scrolling = false;
};

class ComboBox : public IWindow {
public:
    ComboBox(IEnum* values, bool editable);
    ~ComboBox() override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void layout() override;
    void dpiChanged() override;
    void setEnabled(bool enabled) override;
    string getText() override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    void setBackground(Color const& c) override;
    int getDialogCode(MSG* msg) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onKeyDown(int key, int keyData) override;
    bool onChar(char c, int keyData) override;
    void onFocus() override;
    void onFocusLost() override;

    virtual void setEnum(IEnum* values);
    virtual void setGrowOnAdd(bool on);
    virtual void setSortByName(bool on);
    virtual void setWidthInChars(int chars);
    virtual void setAutoSelect(bool on);
    virtual bool isDroppedDown();
    virtual IWindow* getEdit();
    virtual void setCueText(string const& text);
    virtual void setFlat(bool on);
    virtual void getSelection(int& start, int& end);
    virtual void setSelection(int start, int end);
    virtual void selectValue(int id);
    virtual void selectFirst();
    virtual bool getSelectedValue(int& id);
    virtual void refresh();
    virtual void addSelectListener(EventListener* l);
    virtual void removeSelectListener(EventListener* l);
    virtual void addKeyListener(EventListener* l);
    virtual void removeKeyListener(EventListener* l);
    // The box, its edit or its open list has the focus.
    virtual bool hasFocus();
    virtual void addFocusListener(EventListener* l);
    virtual void removeFocusListener(EventListener* l);
    virtual void addBlurListener(EventListener* l);
    virtual void removeBlurListener(EventListener* l);

    // The names the value views use for the same operations.
    void setFlag2(bool on) { setSortByName(on); }
    void setMode(bool on) { setAutoSelect(on); }
    IWindow* getTextEdit() { return getEdit(); }
    void select(unsigned id) { selectValue(static_cast<int>(id)); }
    bool getValue(unsigned* out);
    void notifyChanged() { refresh(); }

    void openList(bool open);
    DropList* getList() { return list.get(); }
    int getSelectedId() const { return selectedValue; }
    // The value `delta` rows from the current one (the open list's, else the
    // selected); -1 when there is none.
    int moveSelection(int delta);
    // The next value after the current one whose name starts with `c`.
    bool typeAhead(char c);
    void setButtonPressed(bool on);
    Rect screenBounds();

private:
    void enumChanged(IEvent* e);
    void handleChange(int type, unsigned index, bool flag);
    string nameOf(int id);
    void fireFocusEvent(unsigned msg);
    bool needsFirst();
    // The first value with that name; -1 when none has it.
    int findByName(string const& name);

    Reference<IEnum> enumeration;
    Point cachedSize;
    Reference<INotifier> enumNotifier;
    Reference<EventListener> enumListener;
    Reference<DropButton> button;
    Reference<DropList> list;
    Reference<TextEdit> edit;
    bool autoSelect = true;
    bool growOnAdd = false;
    bool sortByName = false;
    int widthInChars = 0;
    int widestName = -1;
    bool flat = false;
    Color color;
    int selectedValue = -1;
    string text;
    // The focus may be reported again by the window system; listeners hear
    // each change once.
    bool focusReported = false;
};

// editable: a text edit takes the place of the shown name, and typed text
// that equals a value's name stands for that value.
ComboBox* createComboBox(IEnum* values, bool editable);
// The values of the enumeration, in its own order or stably by name in the
// natural order.
void orderedValues(IEnum* values, bool byName, vector<unsigned>& out);
