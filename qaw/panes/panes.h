// Layout panes: lightweight windows that only position their children.
#pragma once

#include "core/vector.h"
#include "qaw/window/window.h"

// A window that holds a column of field labels; nested forms line up their
// label columns through it.
class IFieldTable {
public:
    virtual unsigned minimumColumnWidth() = 0;
    virtual void setColumnWidth(unsigned width) = 0;
    virtual ~IFieldTable() {}
};

// Panes realize as lightweight children of their parent.
class Pane : public IWindow {
public:
    void realize(IWindow* parent) override;
};

// Children side by side in one row, aligned on their text baselines.
class FlowPane : public Pane {
public:
    FlowPane(int gap, bool leftAligned, bool noBaseline);
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    virtual void setInsets(Insets const& insets);

private:
    int widthFor(int hint, int height, int& ascent, int& descent);
    int gap;
    bool leftAligned;
    bool baselineAlign;
    Insets insets;
};

// Uniform cells, `columns` to a row.
class GridPane : public Pane {
public:
    GridPane(int hgap, int vgap, bool compact);
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    virtual void setColumns(int columns);

private:
    int hgap;
    int vgap;
    bool compact;
    int columns;
};

// Rows whose columns line up: linked rows share the master's column widths.
class IGridRow : public Pane {
public:
    IGridRow(IGridRow* master, int gap, bool ownWidths);
    ~IGridRow() override;
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    virtual void setMaster(IGridRow* master);
    virtual void addRow(IGridRow* row);
    virtual Point getColumnSize(int column);
    virtual void setColumnWidth(int column, int width);
    int getWidth(int column);

private:
    IGridRow* master;
    bool ownWidths;
    int gap;
    vector<IGridRow*> rows;  // counted by hand: the master holds its rows
    vector<int> widths;
};

// Border layout: top and bottom bands, left and right sides, a centre.
class SurroundedPane : public Pane, public IFieldTable {
public:
    SurroundedPane(int hgap, int vgap);
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    virtual void setInsets(Insets const& insets);
    virtual void setGaps(int hgap, int vgap);
    virtual void setCenter(IWindow* w);
    virtual void setTop(IWindow* w);
    virtual void setBottom(IWindow* w);
    virtual void setLeft(IWindow* w);
    virtual void setRight(IWindow* w);
    unsigned minimumColumnWidth() override;
    void setColumnWidth(unsigned width) override;

private:
    IWindow* top = nullptr;
    IWindow* bottom = nullptr;
    IWindow* left = nullptr;
    IWindow* right = nullptr;
    IWindow* centre = nullptr;
    Insets insets;
    int hgap;
    int vgap;
};

// Children top to bottom; the extra height goes to them in order.
class StackPane : public Pane {
public:
    StackPane(int gap, Insets const& insets);
    void layout() override;
    Point computeSize(int width, int height) override;

private:
    int gap;
    Insets insets;
};

// One page at a time.
class DeckPane : public Pane, public IFieldTable {
public:
    DeckPane();
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    virtual void showPage(int index);
    unsigned minimumColumnWidth() override;
    void setColumnWidth(unsigned width) override;
    int getCurrentPage() { return current; }

private:
    int current = -1;
};

// First and third child share the width equally around the second.
class BalancedPane : public Pane {
public:
    explicit BalancedPane(int gap);
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;

private:
    int gap;
};

FlowPane* createFlowPane(int gap, bool leftAligned, bool noBaseline);
GridPane* createGridPane(int hgap, int vgap, bool compact);
IGridRow* createGridRow(IGridRow* master, int gap, bool ownWidths);
SurroundedPane* createSurroundedPane(int hgap, int vgap);
StackPane* createStackPane(int gap, Insets const& insets);
DeckPane* createDeckPane();
BalancedPane* createBalancedPane(int gap);

// The field-table part of a window, or null.
IFieldTable* asFieldTable(IWindow* window);
