// The status bar: a line of sunken text cells that share the bar's width by
// weight, and the status text, a handle that writes into one cell.
#pragma once

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

// Cells are found by id; an operation naming an id acts on the first cell
// with it and does nothing when there is none.
class IStatusBar : public IWindow {
public:
    static const int kDefaultWeight = 6;

    IStatusBar();
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    IWindow* getTooltipWindow(Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;

    virtual void setInsets(Insets const& insets);
    virtual void addCell(unsigned id);
    virtual void removeCell(unsigned id);
    virtual void removeAllCells();
    virtual void setCellText(unsigned id, string const& text);
    virtual void setCellColor(unsigned id, Color const& color);
    // A weight below 0 counts as 0.
    virtual void setCellWeight(unsigned id, int weight);
    virtual void setCellListener(unsigned id, EventListener* listener);
    virtual void removeCellListener(unsigned id, EventListener* listener);
    // Tells the listener of the cell under p; always true.
    virtual bool doubleClickCell(int keys, Point const& p);
    // The cells' texts are UTF-8 (a device's file names), shown as the
    // wide calls draw them; off, the system's code page.
    void setUtf8Text(bool on);

    // The names other callers use for the same operations.
    void setMargins(Insets const& insets) { setInsets(insets); }
    void addField(unsigned id) { addCell(id); }
    void setFieldText(unsigned id, string const& text) { setCellText(id, text); }
    void setFieldColor(unsigned id, Color const& color) { setCellColor(id, color); }
    void setFieldWidth(unsigned id, int weight) { setCellWeight(id, weight); }

    unsigned getCellCount() const { return unsigned(cells.size()); }
    // The cell's bounds from the last layout; empty for an unknown id.
    Rect getCellBounds(unsigned id);
    string getCellText(unsigned id);
    // Black for an unknown id.
    Color getCellColor(unsigned id);
    // Index of the cell under p, -1 for none.
    int hitTest(Point const& p);

private:
    struct Cell {
        unsigned id;
        string text;
        Color color;
        int weight;
        Rect bounds;
        Reference<EventListener> listener;
    };
    Cell* find(unsigned id);
    void changed();

    vector<Cell> cells;
    Insets insets;
    bool utf8 = false;
};

IStatusBar* createStatusBar();

// Writes into the cell `id` of a bar that it keeps alive.
class IStatusText : public IBase {
public:
    IStatusText(IStatusBar* bar, unsigned id) : bar(bar), id(id) {}
    virtual void setText(string const& text) { bar->setCellText(id, text); }
    virtual void setColor(Color const& color) { bar->setCellColor(id, color); }

private:
    Reference<IStatusBar> bar;
    unsigned id;
};

IStatusText* createStatusText(IStatusBar* bar, unsigned id);
