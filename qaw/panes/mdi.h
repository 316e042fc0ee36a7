// The MDI area and its panes: movable, resizable child frames drawn by the
// toolkit, kept in z-order inside one area of the main window.
#pragma once

#include <windows.h>

#include "core/listener.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/panes.h"
#include "qaw/window/window.h"

class IIcon;

class MDIArea : public IWindow {
public:
    MDIArea();
    ~MDIArea() override;
    void* cast(unsigned id) override;
    void realize(IWindow* parent) override;
    void add(IWindow* child) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    void onFocus() override;
    void paint(IDC* dc) override;

    // Gives the pane the focus (unless it already holds it) and brings it to
    // the front.
    virtual void activatePane(IWindow* pane);

    // Front to back.
    vector<IWindow*> getPanes();
    IWindow* getActivePane() { return active; }
    // Forward: the front pane goes to the back; backward: the last comes forward.
    void cycle(bool forward);
    void bringToFront(IWindow* pane);
    void paneDestroyed(IWindow* pane);

private:
    unsigned indexOf(IWindow* pane);

    vector<Reference<IWindow>> panes;
    IWindow* active = nullptr;
};

class MdiChildFrame : public IWindow {
public:
    MdiChildFrame(string const& title, int hgap, int vgap);
    ~MdiChildFrame() override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    ICursor* getCursor(Point const& p) override;
    void activate() override;
    void onFocus() override;
    void onChildFocus(IWindow* child) override;
    void doRelayout() override;
    void* cast(unsigned id) override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool isTopWindow() override { return true; }
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    bool isMaximized() override { return maximized; }
    void maximize(bool on) override;
    Rect getRestoreBounds() override;
    bool setBounds(IBoundsContext* ctx, Rect const& r, int flags) override;
    void setText(string const& text) override;
    void paint(IDC* dc) override;

    virtual void setInsets(Insets const& insets);
    virtual void setGaps(int hgap, int vgap);
    virtual void setCenter(IWindow* w);
    virtual void setTop(IWindow* w);
    virtual void setBottom(IWindow* w);
    virtual void setLeft(IWindow* w);
    virtual void setRight(IWindow* w);
    virtual void setCaptionWindow(IWindow* w);

    // Geometry in client coordinates.
    Rect captionRect();
    Rect closeRect();
    Rect maximizeRect();
    // The edges a point lies on: -1 left/top, 1 right/bottom, 0 none.
    void hitEdges(Point const& p, int& horizontal, int& vertical);
    // Places the pane in its area's client rectangle.
    void place(Rect const& area);
    // The restore bounds at the current DPI, kept inside the area as
    // placing keeps them.
    Rect restoredIn(Rect const& area);
    // The 96-DPI copy of the current bounds taken back after a DPI change.
    void restoreCurrentBounds();
    bool isActivePane();

private:
    Point captionSize();
    // setBounds that leaves the restore bounds as they are.
    void deriveBounds(Rect const& r, int flags);
    void innerLayout();
    MDIArea* area();
    void stopMoving();
    void pointerTaken();
    void layoutTimerFired(IEvent*);
    void moveTimerFired(IEvent*);
    bool mouseDown(Point const& p);
    bool mouseMove(Point const& p);
    bool mouseUp(Point const& p);
    bool doubleClick(Point const& p);

    Reference<SurroundedPane> content;
    // The window inside that had the focus last: the pane gives it back.
    Reference<IWindow> lastFocus;
    Reference<IWindow> captionWindow;
    Point caption;
    bool moving = false;
    bool doubleClicked = false;
    int moveTimer = -1;
    bool closePressed = false, closeHot = false, maximizePressed = false, maximizeHot = false;
    Point dragStart;
    int edgeH = 0, edgeV = 0;
    Rect startBounds;
    DpiBounds restoreBounds;
    bool maximized = false;
    Rect currentBounds;
    // The pane is setting bounds of its own making.
    bool deriving = false;
    int layoutTimer = -1;
    Reference<EventListener> layoutListener;
    Reference<EventListener> moveListener;
    bool cursorSizeAll = false;
};

// A new, empty area; it becomes the process's current MDI area.
MDIArea* createMDIArea();
// A new hidden pane whose content is createSurroundedPane(hgap, vgap); the
// icon is not used.
MdiChildFrame* createMDIPane(string const& title, IIcon* icon, int hgap, int vgap);
// The area the key filter works on, or null.
MDIArea* currentMDIArea();
// The message loop's pre-filter: resize cursors over a pane's children near
// its border, F4 closes the active pane, Ctrl+Tab and F6 cycle the panes.
bool mdiKeyFilter(MSG* msg);
