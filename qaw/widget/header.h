// A titled section: the title on an etched line, an optional icon in the
// line, and one content window below. The title strip can be clicked.
#pragma once

#include "core/listener.h"
#include "core/string.h"
#include "qaw/panes/panes.h"
#include "qaw/window/window.h"

class Header : public IWindow, public IFieldTable {
public:
    explicit Header(string const& title);
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void add(IWindow* child) override;
    void paint(IDC* dc) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void dpiChanged() override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;

    virtual void setIcon(IIcon* icon);
    // One click listener only: a second one is a fault of the caller.
    virtual void setListener(EventListener* l);
    virtual void removeListener(EventListener* l);
    unsigned minimumColumnWidth() override;
    void setColumnWidth(unsigned width) override;

    void setClickListener(EventListener* l) { setListener(l); }
    void removeClickListener(EventListener* l) { removeListener(l); }

    // The title strip: (0, 0) for an empty title.
    Point getHeadingSize();
    bool isPressed() const { return pressed; }

private:
    bool inHeading(Point const& p);

    string title;
    Point headingSize;
    Reference<IWindow> content;
    IFieldTable* fieldTable = nullptr;  // part of content
    Reference<IIcon> icon;
    Reference<EventListener> listener;
    bool pressed = false;
};

Header* createHeader(string const& title);
