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
    // The lines are UTF-8, not the system's code page.
    void setUtf8Text(bool on) { utf8 = on; }

private:
    vector<string> lines;
    int lineHeight;
    bool utf8 = false;
};

// utf8: the text is UTF-8 (a device file name), not the system's code page.
IWindow* createTooltip(string const& text, bool utf8 = false);
void showTooltipAt(IWindow* owner, IWindow* tip, Point const& position);
void showTooltipBelow(IWindow* owner, IWindow* tip);
