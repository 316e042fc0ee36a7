// What the action, query and doit windows share: the outer pane (an MDI
// frame, or a plain pane when an action window is embedded), the toolbar of
// buttons at its right, a status bar made on demand, the commit pattern that
// checks and stores the form before running a command, and the window's
// reference to itself, held until the outer window goes.
#pragma once

#include "api/window/objectwindow.h"
#include "core/listener.h"

class IStatusBar;
class MdiChildFrame;
class SurroundedPane;
class Toolbar;

// A listener that calls its window until the window cuts it loose: replies
// and completions that outlive the window fall on the floor.
template <class T> class WindowListener : public EventListener {
public:
    typedef void (T::*Method)(IEvent*);
    WindowListener(T* target, Method method) : target(target), method(method) {}
    void invoke(IEvent* event) override
    {
        if (target)
            (target->*method)(event);
    }
    void detach() { target = nullptr; }
    bool isLive() const { return target != nullptr; }

private:
    T* target;
    Method const method;
};

class CommandWindow : public ObjectWindowBase {
public:
    // 1007 the pane, 3 the toolbar, 1006 the window; the rest goes to the
    // outer window.
    void* cast(unsigned id) override;
    void addBottom(IWindow*) override {}
    void setTitleView(char const*, IView*, string const&) override {}
    // An empty text hides the button.
    void setButtonText(int id, string const& text) override;

protected:
    CommandWindow() {}
    ~CommandWindow() override;

    // The outer pane titled with the object's name (kept in `name`, cut to
    // the shown-text bound): an MDI frame, or a surrounded pane with gaps
    // (hgap, 0) when not framed. Holds the window until the outer window is
    // destroyed.
    void makeFrame(IObject* object, bool framed, bool autoExpand, int hgap);
    void setFrameTitle(string const& title);
    void setCenter(IWindow* window);
    void setTop(IWindow* window);
    void setRight(IWindow* window);
    void setBottom(IWindow* window);

    // A vertical toolbar; clicks reach buttonClicked.
    Toolbar* makeToolbar();
    void addButton(int id, string const& text);
    virtual void buttonClicked(int id) = 0;

    IStatusBar* makeStatusBar();
    // A cell after the existing ones, of the given weight (0: the default);
    // answers its id.
    unsigned addCell(int width);
    // A cell with a view that loads the value into it with the form.
    void addStatusCell(void const* value, IConvertor* convertor, bool hideUnset, int width);
    void setStatusText(unsigned cell, string const& text);

    // Checks and stores the form, then calls formStored: at once when the
    // form is valid; after the pending host-name checks when there are some;
    // never when a view is invalid (its error is shown). Asking again while
    // checks run still calls formStored once.
    void checkAndStore();
    virtual void formStored() {}
    // Forgets a request that waits for checks and cancels the checks.
    void cancelPendingChecks();

    // The action and query windows: button 1 starts, button 2 (when there
    // is one) stops. While running, Start is disabled, Stop is the default
    // button and the title ends in " (Running)"; a window made to close when
    // stopped closes on the first state in which it does not run.
    static constexpr int kStartButton = 1;
    static constexpr int kStopButton = 2;
    // The listener to give the action or query (cut loose at teardown).
    EventListener* followRunning();
    void showState(bool running);

    // Runs once when the outer window goes; the window lets go of itself
    // after it.
    virtual void teardown() {}
    void closeFrame();

    Reference<IWindow> frame;
    MdiChildFrame* mdi = nullptr;
    SurroundedPane* plain = nullptr;
    Reference<Toolbar> toolbar;
    Reference<IStatusBar> statusBar;
    unsigned statusCells = 0;
    string name;  // bounded
    bool closeWhenStopped = false;

private:
    void frameDestroyed(IEvent*);
    void clicked(IEvent* event);
    void checksDone(IEvent*);
    void runningChanged(IEvent* event);

    Reference<IBase> self;
    Reference<EventListener> destroyListener;
    Reference<EventListener> clickListener;
    Reference<WindowListener<CommandWindow>> checksListener;
    Reference<WindowListener<CommandWindow>> runningListener;
    bool waitingForChecks = false;
};

// The outer gap of these windows: 0.4 em in pixels.
int commandWindowGap();
