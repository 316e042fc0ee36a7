// The terminal emulator's window: paints a TerminalScreen's cells, scrolls
// through its history, turns keys into the bytes a VT102 sends, and selects,
// copies and pastes text. The owner feeds it received bytes with write() and
// gets everything to send through the output listener.
#pragma once

#include "api/terminal/screen.h"
#include "api/terminal/viewrules.h"
#include "core/listener.h"
#include "qaw/window/window.h"

// What a TerminalView answers besides iid::Window, so that a window holding
// one can be searched for it.
constexpr unsigned kTerminalViewIid = 1040;

class TerminalView : public IWindow {
public:
    // The normal font's size at 96 DPI.
    static constexpr int kFontSize = 12;

    // Installs the screen's output listener: typed keys, pasted text and the
    // screen's replies, one event per byte sequence.
    virtual void setOutputListener(EventListener* listener) = 0;
    // Called after every layout that followed a change of the client size.
    virtual void setResizeListener(EventListener* listener) = 0;
    // Received bytes: through the screen, then the changed cells repainted.
    virtual void write(string const& bytes) = 0;
    virtual int getColumns() = 0;
    virtual int getRows() = 0;

    virtual TerminalScreen& getScreen() = 0;
    // The absolute line shown at the top (history lines count from 0).
    virtual uint32_t getFirstShownLine() = 0;
    // The user keeps the view away from the live screen.
    virtual bool isHoldingView() = 0;
    virtual bool hasSelection() = 0;
    virtual TerminalPosition getSelectionStart() = 0;
    virtual TerminalPosition getSelectionEnd() = 0;
    // Selects from start to end (end exclusive), as a drag would.
    virtual void select(TerminalPosition start, TerminalPosition end) = 0;
    // Shows the line at the top, clamped; the view holds unless it is the
    // live screen.
    virtual void scrollTo(int line) = 0;
    // Width and height of a character cell in pixels.
    virtual Point getCellSize() = 0;
    virtual void copySelection() = 0;
    virtual void paste() = 0;
};

TerminalView* createTerminalView();

// What a BEL byte plays, at most as often as the screen lets it ring: a
// hook (core/hook.h) the start-up binds to playTerminalBell; tests script
// it. Answers the one before.
typedef void (*TerminalBell)();
TerminalBell setTerminalBell(TerminalBell bell);
// The system's beep: 600 Hz for 50 ms.
void playTerminalBell();
