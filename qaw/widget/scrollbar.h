// The toolkit's own scroll bar, drawn and driven by us so that it scales with
// the DPI and lives as a lightweight child. It only reports what the user
// asks for: the owner answers each event by calling setPosition.
#pragma once

#include "core/listener.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class IIcon;

// What a scroll bar's listeners receive. The types are the Windows scroll
// codes, so that owners can treat both alike.
class ScrollEvent : public IEvent {
public:
    enum {
        LineBack = 0,
        LineForward = 1,
        PageBack = 2,
        PageForward = 3,
        ThumbReleased = 4,
        ThumbDragged = 5,
        ToStart = 6,  // not sent by the bar; list boxes take it from keys
        ToEnd = 7,
    };
    ScrollEvent(int type, int value) : type(type), value(value) {}
    int getType() const { return type; }
    int getValue() const { return value; }
    // Where the owner goes for this event, in its own lines: a line or a
    // page of `page` lines on from `position`, the thumb's value, 0 or
    // `end`. The owner bounds the result; other types keep `position`.
    int target(int position, int page, int end) const;

private:
    int type;
    int value;
};

// Vertical; HorizontalScrollBar only maps its axis.
class ScrollBar : public IWindow {
public:
    // The parts of the bar, as hit by the pointer.
    enum Part { None = 0, DecrementArrow, IncrementArrow, PageBackArea, PageForwardArea, Thumb };

    ScrollBar();
    ~ScrollBar() override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    void dpiChanged() override;
    void setEnabled(bool enabled) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;

    virtual void addListener(EventListener* l);
    virtual void removeListener(EventListener* l);
    virtual int getPosition() { return position; }
    virtual int getMinimum() { return minimum; }
    // The largest position plus the page, less one.
    virtual int getMaximum() { return maxPosition + page - 1; }
    virtual int getPage() { return page; }
    virtual void setPosition(int p);
    // A page of 0 or less leaves nothing to scroll; with autoHide the bar then hides.
    virtual void setRange(int min, int max, int page, bool autoHide = false);
    // Maps a point to the bar's axes and back: the second coordinate runs
    // along the bar.
    virtual Point toAxis(Point const& p) { return p; }
    virtual IIcon* decrementIcon();
    virtual IIcon* incrementIcon();

    // The names other callers know these by.
    void addScrollListener(EventListener* l) { addListener(l); }
    void removeScrollListener(EventListener* l) { removeListener(l); }
    int getPageSize() { return getPage(); }

    int getMaxPosition() const { return maxPosition; }
    int getThickness() const { return thickness; }
    Part getPressedPart() const { return pressedPart; }
    // A part's rectangle in client coordinates (empty for None).
    Rect partRect(Part part);
    Part partAt(Point const& p);

private:
    struct Track {
        int length;  // along the bar
        int thumbStart;
        int thumbLength;
        int travel;  // what the thumb can move: the track less the thumb
    };
    Track measure();
    Rect fromAxis(int start, int length);
    void fire(int type, int value);
    void armRepeat(unsigned milliseconds, bool repeat);
    void stopRepeat();
    void onRepeat(IEvent* event);
    void invalidateParts();

    int thickness;
    int position = 0;
    int minimum = 0;
    int maxPosition = 0;
    int page = 0;
    bool autoHide = false;
    Notifier listeners;
    Part pressedPart = None;
    int dragOffset = 0;
    int dragPosition = 0;
    Point lastPoint;
    int repeatTimer = -1;
    Reference<EventListener> repeatListener;
};

class HorizontalScrollBar : public ScrollBar {
public:
    Point toAxis(Point const& p) override { return Point(p.y, p.x); }
    IIcon* decrementIcon() override;
    IIcon* incrementIcon() override;
};

ScrollBar* createScrollBar(bool vertical);
