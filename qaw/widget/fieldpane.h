// The form layout: a column of rows, each a label (right-aligned in a shared
// label column), a value window and an optional trailer after it, lined up on
// their baselines; or one window across the full width. When the rows do not
// fit, an optional scroll bar scrolls the form by whole rows.
#pragma once

#include <stdint.h>

#include "core/vector.h"
#include "qaw/panes/panes.h"
#include "qaw/window/window.h"

class IEvent;
class ScrollBar;

// In place of a label: the row shares the label of the row above it and
// shows it while that row is hidden.
inline IWindow* const kSameLabel = reinterpret_cast<IWindow*>(static_cast<uintptr_t>(16));

class FieldPane : public IWindow, public IFieldTable {
public:
    explicit FieldPane(bool scrolling);
    ~FieldPane() override;
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void remove(IWindow* child) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    bool onMouseWheel(int keys, Point const& p, int delta) override;
    void onChildFocus(IWindow* child) override;
    void dpiChanged() override;

    virtual void setMargins(Insets const& margins);
    virtual void setExpand(bool expand);
    // A row goes after (or before) the row whose value or trailer is the
    // given window; at the end when there is none. Any of the three may be
    // null; label may be kSameLabel.
    virtual void addRowAfter(IWindow* label, IWindow* value, IWindow* trailer, IWindow* after);
    virtual void addFullRowAfter(IWindow* window, IWindow* after);
    virtual void addRowBefore(IWindow* label, IWindow* value, IWindow* trailer, IWindow* before);
    virtual void addFullRowBefore(IWindow* window, IWindow* before);
    // The label must already be a child.
    virtual void setLabel(IWindow* value, IWindow* label);
    virtual IWindow* getValueAbove(IWindow* value);
    unsigned minimumColumnWidth() override;
    void setColumnWidth(unsigned width) override;

    // Scrolls as the scroll bar's codes do; other codes move by `step` rows.
    void scroll(int code, int position, int step);
    ScrollBar* getScrollBar() { return scrollBar.get(); }
    unsigned getRowCount() const { return static_cast<unsigned>(rows.size()); }
    Insets const& getMargins() const { return margins; }

private:
    struct Row {
        IWindow* label;  // or kSameLabel
        IWindow* value;
        IWindow* trailer;  // the window of a full-width row
    };
    static bool isFull(Row const& r) { return !r.label && !r.value; }
    static bool isRealLabel(IWindow* label) { return label && label != kSameLabel; }
    static bool isShownRow(Row const& r);
    static IWindow* rowWindow(Row const& r) { return r.value ? r.value : r.trailer; }
    unsigned findRow(IWindow* window);
    void insertRow(Row const& row, unsigned at, bool before);
    int gap();
    int labelColumn(int widest);
    // One layout pass; answers whether it is final.
    bool pass(bool fromScroll);
    void onScroll(IEvent* event);

    vector<Row> rows;
    // Per row, from the last pass: false for separators, which scroll with
    // their neighbours.
    vector<bool> takesStep;
    Reference<ScrollBar> scrollBar;
    Reference<EventListener> scrollListener;
    Insets margins;
    int columnWidth = 0;
    int trailerWidth = 0;
    bool expand = true;
    int wheelRest = 0;
};

FieldPane* createFieldPane(bool scrolling);
