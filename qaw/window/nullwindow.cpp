// Ready-made native window kinds: hidden message windows, canvases and panes.
#include "qaw/window/nullwindow.h"

#include "core/listener.h"
#include "qaw/window/notifier.h"
#include "qaw/window/window_private.h"
#include "qaw/window/window.h"

namespace {

bool nullClass = false;
bool canvasClass = false;
bool dblCanvasClass = false;
bool paneClass = false;

class NullWindow : public IWindow {
public:
    NullWindow(unsigned msg, EventListener* listener) : msg(msg), listener(listener) {}

    void realize(IWindow* parent) override
    {
        if (!nullClass) {
            nullClass = true;
            createWindowClass("dravenos_null", 0, nullptr, nullptr, 0, 0);
        }
        // A pop-up: an overlapped window, even one never shown, has Wine
        // work out its caption, frame and monitor on every step of its
        // creation, some 125 server round trips more, and a started program
        // makes several of these before its window settles.
        createWindow(parent, "dravenos_null", WS_POPUP, 0, nullptr);
    }

    bool onMsg(UINT m, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Asked to close with every other window of the process (taskkill,
        // a shutdown closing applications), it stays: its owner lives on
        // until the process ends, and the process ends when its own windows
        // close.
        if (m == WM_CLOSE && m != msg) {
            *result = 0;
            return true;
        }
        if (m != msg)
            return false;
        Reference<EventListener> hold(listener);
        Reference<IEvent> event(createMsgEvent(this, wParam, lParam));
        if (hold)
            hold->invoke(event);
        *result = 0;
        return true;
    }

private:
    unsigned msg;
    Reference<EventListener> listener;
};

}  // namespace

IWindow* createNullWindow(unsigned msg, EventListener* listener)
{
    NullWindow* w = new NullWindow(msg, listener);
    w->setVisible(false);
    w->create(nullptr);
    return w;
}

bool IWindow::createCanvas(IWindow* parent, int style, int exStyle, bool doubleClicks, void* createParam)
{
    char const* name = doubleClicks ? "dravenos_dbl_canvas" : "dravenos_canvas";
    bool& registered = doubleClicks ? dblCanvasClass : canvasClass;
    if (!registered) {
        registered = true;
        createWindowClass(name, doubleClicks ? CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS : CS_VREDRAW | CS_HREDRAW,
            nullptr, nullptr, 0, 0);
    }
    return createWindow(
        parent, name, static_cast<unsigned>(style), static_cast<unsigned>(exStyle), createParam);
}

bool IWindow::createLightCanvas(IWindow* parent, int style, int exStyle)
{
    return createCanvas(parent, style, exStyle, true, nullptr);
}

bool IWindow::createPane(IWindow* parent)
{
    if (!paneClass) {
        paneClass = true;
        createWindowClass("dravenos_pane", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr, 0, 0);
    }
    return createWindow(parent, "dravenos_pane", WS_CHILD | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, nullptr);
}
