// Small windows for the toolkit tests.
#pragma once

#include "qaw/window/window.h"
#include "tests/support/win/pump.h"

// A lightweight window of a fixed preferred size; elastic directions take
// whatever limit they are offered. It records the hints it was asked with
// and the mouse presses it saw.
class FakeWindow : public IWindow {
public:
    FakeWindow(int w = 0, int h = 0, bool elasticW = false, bool elasticH = false)
        : prefW(w), prefH(h), elasticW(elasticW), elasticH(elasticH)
    {
    }
    ~FakeWindow() override
    {
        if (deleted)
            *deleted = true;
    }

    void realize(IWindow* parent) override { createLightweight(parent); }
    Point computeSize(int w, int h) override
    {
        hints.push_back(Point(w, h));
        int width = elasticW && w > prefW ? (w > 16384 ? 16384 : w) : prefW;
        int height = elasticH && h > prefH ? (h > 16384 ? 16384 : h) : prefH;
        return Point(width, height);
    }
    int getBaseline(int h) override { return baseline >= 0 ? baseline : h; }
    bool onLButtonDown(int, Point const&) override
    {
        ++presses;
        return takesClicks;
    }
    void layout() override { ++layouts; }
    void dpiChanged() override { ++dpiChanges; }

    int prefW, prefH;
    bool elasticW, elasticH;
    int baseline = -1;
    bool takesClicks = false;
    int presses = 0;
    int layouts = 0;
    int dpiChanges = 0;
    bool* deleted = nullptr;
    vector<Point> hints;
};

// A native top-level window of the test class, with a real window procedure.
// A popup by default: Wine waits up to 2 s for a window manager that Xvfb
// does not have whenever a captioned (managed) window is hidden.
class TopWindow : public IWindow {
public:
    explicit TopWindow(unsigned style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN) : style(style) {}
    void realize(IWindow* parent) override;
    bool isTopWindow() override { return true; }
    unsigned style;
};

// A native child canvas (a control as far as WM_COMMAND/WM_NOTIFY go).
class ChildCanvas : public IWindow {
public:
    explicit ChildCanvas(bool doubleClicks = true) : doubleClicks(doubleClicks) {}
    void realize(IWindow* parent) override
    {
        createCanvas(parent, WS_CHILD | WS_VISIBLE, 0, doubleClicks, nullptr);
    }
    bool doubleClicks;
};

// Shift and Ctrl as the message loop's key filters will see them.
inline void setKeys(bool shift, bool ctrl)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
}
