// A test top window that gives its one child the whole client area, as the
// program's frames do, so that a pane which asks for a new layout gets it.
#pragma once

#include "tests/qaw/window_fakes.h"

class FillingTopWindow : public TopWindow {
public:
    explicit FillingTopWindow(unsigned style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN) : TopWindow(style) {}
    void layout() override
    {
        if (IWindow* child = getChild(nullptr)) {
            Rect area = getClientAreaBounds();
            child->setBounds(nullptr, Rect(0, 0, area.width(), area.height()), 0);
        }
    }
    // Any size from the child's least up: the test decides.
    Point computeSize(int width, int height) override
    {
        if (width >= SIZE_MAX_HINT || height >= SIZE_MAX_HINT)
            return Point(SIZE_MAX_HINT, SIZE_MAX_HINT);
        IWindow* child = getChild(nullptr);
        return child ? clientAreaToFrame(child->computeSize(0, 0)) : Point(0, 0);
    }
};
