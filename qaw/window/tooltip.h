// The tooltip filter of the message loop, its hover timer and the tooltip
// window.
#pragma once

#include <windows.h>

#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

bool tooltipFilter(MSG* msg);

// A small top-most window showing lines of text.
class TooltipWindow : public IWindow {
public:
    TooltipWindow();
    ~TooltipWindow() override;
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    void* cast(unsigned id) override;
    bool isTopWindow() override;
    // Appends the text's lines (cut at line feeds; a final line feed adds no
    // empty line).
    virtual void appendText(string const& text);
    vector<string> const& getLines() const { return lines; }

private:
    vector<string> lines;
    int lineHeight;
};

IWindow* createTooltip(string const& text);
void showTooltipAt(IWindow* owner, IWindow* tip, Point const& position);
void showTooltipBelow(IWindow* owner, IWindow* tip);
