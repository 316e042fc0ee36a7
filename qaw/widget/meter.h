// A small vertical level bar in LED segments, 0 to 100 percent.
#pragma once

#include "core/string.h"
#include "qaw/window/window.h"

class Meter : public IWindow {
public:
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    IWindow* getTooltipWindow(Point const& p) override;

    // Values outside 0..100 are held at the nearer end.
    virtual void setValue(int percent);
    virtual void setTooltip(string const& text) { tooltip = text; }

    void setTooltipText(string const& text) { setTooltip(text); }
    void setLevel(int percent) { setValue(percent); }
    int getValue() const { return value; }
    // Segments lit in an area `height` pixels high.
    int litSegments(int height) const;

private:
    string tooltip;
    int value = 0;
};

Meter* createMeter();
