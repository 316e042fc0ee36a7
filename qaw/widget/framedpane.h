// The group box: an etched line with a heading across its top and one
// content window inside margins below it; an optional window (a check box)
// sits in the heading line in front of the text.
#pragma once

#include "core/geometry.h"
#include "core/string.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/widget.h"
#include "qaw/window/window.h"

class IFramedPane : public IWindow, public IFieldTable, public IStatic {
public:
    explicit IFramedPane(string const& title);
    ~IFramedPane() override;
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    // The content's label column, moved by the left margin and the frame line.
    unsigned minimumColumnWidth() override;
    void setColumnWidth(unsigned width) override;

    void setCenter(IWindow* w);
    void setTop(IWindow* w);
    void setMargins(Insets const& margins);
    Point getHeadingSize();
    // The client area from the line of the heading down.
    Rect getFrameRect();

private:
    Insets margins;
    Color color;
    Reference<IWindow> center;
    Reference<IWindow> top;
    IFieldTable* fieldTable = nullptr;  // part of center
    Point topSize;
};

IFramedPane* createFramedPane(string const& title);
