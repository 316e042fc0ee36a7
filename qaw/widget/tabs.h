// Tabbed panes: containers that show one of several pages at a time. The
// tabbed pane draws a strip of headers with a "..." menu when they do not
// fit, switches on Ctrl+Tab and keeps the selected tab under "tab" in the
// settings; the one-tab pane only shows the selected page's title in a band.
#pragma once

#include <stdint.h>

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/focus.h"
#include "qaw/window/window.h"

class IMessage;

// Answered for iid::TabbedPane.
class ITabbedPane : public IWindow {
public:
    // The page's window (iid::Window) becomes the tab; tabs stay sorted by
    // order, equal orders in the order added. Answers the tab's index.
    virtual int addTab(string const& title, IBase* page, uint32_t order) = 0;
    // The first tab with exactly that title, or null.
    virtual IWindow* findTab(string const& title) = 0;
    virtual void selectNext(bool forward) = 0;
    virtual void selectTab(int index) = 0;
    // -1 when none.
    virtual int getSelectedTab() = 0;
    virtual unsigned getTabCount() = 0;
    virtual void setTabVisible(int index, bool shown) = 0;
    // Only when none is set yet.
    virtual void setTabListener(EventListener* listener) = 0;
    // Only when it is the one set.
    virtual void removeTabListener(EventListener* listener) = 0;
    virtual void load(IMessage* settings) = 0;
    virtual void save(IMessage* settings, int flags) = 0;

    // The names other callers use for the same operations.
    int addTab(string const& title, IBase* page) { return addTab(title, page, 0); }
    int getSelectedIndex() { return getSelectedTab(); }
    void setTabEnabled(int index, bool enabled) { setTabVisible(index, enabled); }
    void setSelectionListener(EventListener* l) { setTabListener(l); }
    void removeSelectionListener(EventListener* l) { removeTabListener(l); }
    void loadState(IMessage* settings) { load(settings); }
    void saveState(IMessage* settings, int flags) { save(settings, flags); }
};

class TabbedPane : public ITabbedPane, public IKeyboardNavigation {
public:
    TabbedPane();
    ~TabbedPane() override;
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;

    int addTab(string const& title, IBase* page, uint32_t order) override;
    IWindow* findTab(string const& title) override;
    void selectNext(bool forward) override;
    void selectTab(int index) override;
    int getSelectedTab() override { return selected; }
    unsigned getTabCount() override { return unsigned(tabs.size()); }
    void setTabVisible(int index, bool shown) override;
    void setTabListener(EventListener* listener) override;
    void removeTabListener(EventListener* listener) override;
    void load(IMessage* settings) override;
    void save(IMessage* settings, int flags) override;
    void switchTab(bool forward) override { selectNext(forward); }

    using ITabbedPane::addTab;
    // The tab under p (host coordinates): its index, getTabCount() for "...",
    // -1 for none.
    int hitTest(Point const& p);
    // Header rectangles in host coordinates, "..." last when they overflow.
    vector<Rect> getHeaderRects();
    int getFirstShown() { return buildCache(), firstShown; }
    int getLastShown() { return buildCache(), lastShown; }
    bool overflows() { return buildCache(), cache.size() > tabs.size(); }
    IWindow* getTabWindow(unsigned index) { return index < tabs.size() ? tabs[index].window.get() : nullptr; }
    string getTabTitle(unsigned index) { return index < tabs.size() ? tabs[index].title : string(); }

private:
    struct Tab {
        string title;
        Reference<IWindow> window;
        uint32_t order;
        bool shown;
        bool empty;
    };
    // The headers as laid out from the strip's start, "..." last, in client
    // coordinates.
    vector<Rect> measureHeaders();
    void buildCache();
    void dropCache();
    Insets padding();
    void drawHeader(IDC* dc, Rect const& r, string const& text);
    void showMenu(Rect dots);

    vector<Tab> tabs;
    vector<Rect> cache;  // client coordinates
    int firstShown = 0;
    int lastShown = -1;
    int selected = -1;
    int pressed = -1;
    Reference<EventListener> listener;
};

// One page at a time under a dark band with its title; the caller switches.
class OneTabPane : public ITabbedPane {
public:
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    void onFocus() override;

    int addTab(string const& title, IBase* page, uint32_t order) override;
    IWindow* findTab(string const& title) override;
    void selectNext(bool forward) override;
    void selectTab(int index) override;
    int getSelectedTab() override { return selected; }
    unsigned getTabCount() override { return unsigned(tabs.size()); }
    void setTabVisible(int, bool) override {}
    void setTabListener(EventListener*) override {}
    void removeTabListener(EventListener*) override {}
    void load(IMessage*) override {}
    void save(IMessage*, int) override {}

    using ITabbedPane::addTab;

private:
    struct Tab {
        string title;
        IWindow* window;  // held as a child of the pane
        uint32_t order;
    };
    Point headerSize();

    vector<Tab> tabs;
    int selected = -1;
    Point header;  // 0 until measured
};

TabbedPane* createTabbedPane();
OneTabPane* createOneTabPane();
