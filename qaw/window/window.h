// IWindow: the base of every window, pane, widget and hidden message window.
#pragma once

#include <windows.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
// Every window draws: the DC factories that take a window come with it.
#include "qaw/window/windowdc.h"

class EventListener;
class IBoundsContext;
class ICursor;
class IDC;
class IDragContext;
class IIcon;
struct WindowPrivate;

// Flags of the private record.
enum : unsigned short {
    WF_DESTROYED = 0x01,
    WF_VISIBLE = 0x02,
    WF_SHOWN = 0x04,
    WF_ENABLED = 0x08,
    WF_LIGHTWEIGHT = 0x10,
    WF_HAS_LIGHT_CHILDREN = 0x20,
    WF_TABSTOP = 0x80,
    WF_AUTO_EXPAND = 0x100,
};

// Size hints of computeSize: 0 preferred, 1..16383 a limit, SIZE_MAX_HINT the
// largest useful size, SIZE_FREE no constraint.
enum { SIZE_MAX_HINT = 16384, SIZE_FREE = -1 };

class IWindow : public virtual IBase {
public:
    IWindow();

    // Overridable behaviour, in the order of the window table.
    virtual void realize(IWindow* parent);
    virtual void destroyed();
    virtual void sysColorsChanged();
    virtual void showingWindow(bool shown);
    virtual void paint(IDC* dc);
    virtual bool onLButtonDown(int keys, Point const& p);
    virtual bool onLButtonUp(int keys, Point const& p);
    virtual bool onLButtonDblClick(int keys, Point const& p);
    virtual bool onRButtonDown(int keys, Point const& p);
    virtual bool onRButtonUp(int keys, Point const& p);
    virtual bool onMouseMove(int keys, Point const& p);
    virtual bool onMouseWheel(int keys, Point const& p, int delta);
    virtual ICursor* getCursor(Point const& p);
    virtual void activate();
    virtual void onFocus();
    virtual void onFocusLost();
    virtual void onChildFocus(IWindow* child);
    virtual bool onKeyDown(int key, int keyData);
    virtual bool onKeyUp(int key, int keyData);
    virtual bool onChar(char c, int keyData);
    ~IWindow() override;
    virtual void doRelayout();
    void* cast(unsigned id) override;
    // True when the message was handled and *result written.
    virtual bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void addBefore(IWindow* child, IWindow* before);
    virtual void add(IWindow* child);
    virtual void remove(IWindow* child);
    virtual bool isTopWindow();
    virtual IWindow* getTooltipWindow(Point const& p);
    virtual bool createDragImage(IDragContext* ctx, Point const& p);
    virtual void layout();
    virtual Point computeSize(int width, int height);
    virtual int getBaseline(int height);
    virtual void dpiChanged();
    virtual void doDpiChange();
    virtual void setEnabled(bool enabled);
    virtual bool setBounds(IBoundsContext* ctx, Rect const& r, int flags);
    virtual bool isMaximized();
    virtual void maximize(bool on);
    virtual Rect getRestoreBounds();
    virtual string getText();
    virtual void setText(string const& text);
    virtual Color getBackground();
    virtual Color getForeground();
    virtual void setBackground(Color const& c);
    virtual void setForeground(Color const& c);
    virtual int getDialogCode(MSG* msg);

    // Creation and binding.
    bool createWindow(
        IWindow* parent, string const& className, unsigned style, unsigned exStyle, void* createParam);
    bool createLightweight(IWindow* host);
    bool createAlienWindow(IWindow* parent, HWND hwnd);
    // Ready-made native kinds (window kinds unit).
    bool createCanvas(IWindow* parent, int style, int exStyle, bool doubleClicks, void* createParam);
    bool createLightCanvas(IWindow* parent, int style, int exStyle);
    bool createPane(IWindow* parent);
    void attachTo(HWND hwnd, bool setProperty);
    void detach();
    static IWindow* findWindow(HWND hwnd);
    static IWindow* findWindowAt(Point const& screenPoint);
    static IWindow* getFocusWindow();
    void create(IWindow* parent);
    void destroy();
    void destroyChildren();

    // Hierarchy.
    IWindow* getParent();
    IWindow* getTopParent();
    IWindow* getChild(IWindow* after);
    IWindow* getLastChild();
    unsigned getChildrenCount();
    void getVisibleChildren(vector<IWindow*>& out);
    void compactChildren();
    unsigned getZOrder();
    void setZOrder(unsigned position);
    void addDestroyListener(EventListener* l);
    void removeDestroyListener(EventListener* l);

    // State and geometry.
    bool isRealized();
    bool isDestroyed();
    bool isLightweight();
    bool isVisible();
    void setVisible(bool visible);
    bool isShown();
    void parentVisibilityChanged(bool parentShown);
    bool isEnabled();
    bool hasTabStop();
    void setTabStop(bool on);
    void setAutoExpand(bool on);
    void blockAutoExpand(bool block);
    void relayout();
    // What doRelayout does, sized from these bounds instead of the current
    // ones: a window that keeps a size of its own grows from that. A window
    // laid out in place keeps its top left corner where the parent has no
    // room for it to grow: it reaches the parent's far edges at most (or
    // where it reached before) and its content gets less than it asks for.
    void relayoutFrom(Rect const& from, bool inPlace = false);
    Rect getBounds();
    Rect getClientAreaBounds();
    Point clientAreaToFrame(Point const& size);
    Point frameToClientArea(Point const& size);
    Point toScreen(Point const& p);
    Point fromScreen(Point const& p);
    bool getWindowPlacement(void* wp);
    bool setWindowPlacement(void* wp);
    bool isMinimized();
    bool isActive();
    IWindow* findChild(Point const& p);
    IWindow* findMouseWindow(Point const& p);
    unsigned short getFlags();

    // Native window access.
    HWND getHandle();
    LONG_PTR getLong(int index);
    LONG_PTR setLong(int index, LONG_PTR value);
    LONG_PTR getStyle();
    void setStyle(LONG_PTR style);
    LONG_PTR getExStyle();
    string getClass();
    LRESULT sendMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool postMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void update();
    bool invalidate(bool erase);
    bool invalidate(Rect const& r, bool erase);
    void vScroll(int dy, Rect const& r, int flags);
    void hScroll(int dx, Rect const& r, int flags);
    void lockUpdate();
    static void unlockUpdate();
    void createAccelerators(vector<ACCEL> const& table);
    bool translateAccelerator(MSG* msg);
    string getTrimmedText();

    // Input.
    bool requestFocus();
    bool hasFocus();
    void captureCursor();
    void releaseCursor();
    bool hasCapturedCursor();
    static void showCursor(bool show);
    void updateCursor(WPARAM wParam, LPARAM lParam);
    typedef bool (IWindow::*MouseHandler)(int keys, Point const& p);
    bool processMouseMsg(int keys, Point const& p, MouseHandler handler);
    bool processMouseWheel(int keys, Point const& p, int delta);
    void paintAll(IDC* dc);
    void activateTopParent();

    // Message handlers of the default processing.
    bool onDestroy(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onPaint(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onSetFocus(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onKillFocus(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onCommand(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onCtlColor(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onGetMinMaxInfo(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onWindowPosChanged(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onSysColorChange(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool onDpiChanged(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool processDefaultMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The previous procedure's answer (CallWindowProcA).
    LRESULT callPrevious(UINT msg, WPARAM wParam, LPARAM lParam);

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    IWindow(IWindow const&) = delete;
    IWindow& operator=(IWindow const&) = delete;

protected:
    void setFlag(unsigned short flag, bool on);

private:
    // The focus window shares the native window `hwnd`.
    static bool focusOn(HWND hwnd);
    // Parts of the default processing.
    bool forwardKey(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool answerDialogCode(LPARAM lParam, LRESULT* result);
    bool onPaintMessage(UINT msg, WPARAM wParam, LRESULT* result);
    void onFinalDestroy(LRESULT* result);
    void releaseInput();
    void insertChild(IWindow* child, unsigned position);
    WindowPrivate* d;
};

// Registers a window class with the single window procedure.
bool createWindowClass(
    string const& name, unsigned style, HBRUSH background, IIcon* icon, int windowExtra, int classExtra);
void fitWindowInTheRect(Rect& r, Point const& minSize, Rect const& area);
void fitWindowInMonitor(Rect& r, Point const& minSize);
// fitWindowInTheRect for a window that must stay inside the area (a pane in
// its MDI area): its least size counts only as far as the area reaches.
void fitWindowInsideRect(Rect& r, Point const& minSize, Rect const& area);
// The next place of a cascade: right and down by step; past the area's right
// (bottom) edge it starts again at the area's left (top), keeping its size.
Rect cascadeStep(Rect const& r, int step, Rect const& area);
HWND windowFromPoint(Point const& p);
