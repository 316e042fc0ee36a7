/*
 * Measures, fits and paints the text widgets and handles the mouse and keys of those that react to
 * them. A text widget measures itself on demand and keeps the result in cachedSize, where (0, 0)
 * means not measured yet; setText and dpiChanged put it back to that. Label and StaticBox also
 * keep a shortened copy of their text, which layout fits to the width and paint fits again when
 * setText has emptied it. Selection in a StaticBox counts characters of that shortened copy, while
 * copying takes them from the full text. ValueText draws its recent samples as bars beside the
 * text, newest at the right.
 */
#include "qaw/widget/label.h"

#include <windows.h>

#include "core/listener.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/loop.h"
#include "qaw/window/menu.h"
#include "qaw/window/notifier.h"

namespace {

// A window DC with the widgets' font selected, for measuring.
IDC* measuringDC(IWindow* w)
{
    IDC* dc = createWindowDC(w);
    if (dc)
        dc->selectFont(getDefaultGUIFont());
    return dc;
}

int textHeight(IDC* dc)
{
    TEXTMETRICA tm = {};
    dc->getTextMetrics(&tm);
    return tm.tmHeight;
}

// Width of "W" times the count by the line height, or the room the text's
// ink takes: a box drawn only as wide as the text measures cuts the glyphs
// that a font's small-size bitmaps draw wider or further apart ("X" for an
// empty text, so an empty box keeps one line's height).
Point boxedTextSize(IWindow* w, string const& text, unsigned widthInChars, TextInk& ink)
{
    Reference<IDC> dc(measuringDC(w));
    if (!dc)
        return Point();
    // A fixed width depends only on the font: 8 characters with a "W" of 11 pixels give 88,
    // whatever the text is.
    if (widthInChars)
        return Point(static_cast<int>(widthInChars) * dc->getTextSize(string("W")).x, textHeight(dc));
    string measured = text.empty() ? string("X") : text;
    Point size = dc->getTextSize(measured);
    // Room is added on both sides of the advance width: for ink that starts left of the origin and
    // for ink that ends past the last advance.
    return Point(leadingOverhang(measured) + size.x + ink.past(dc, measured), size.y);
}

void beginText(IDC* dc, Color const& c)
{
    dc->selectFont(getDefaultGUIFont());
    dc->setBkMode(TRANSPARENT);
    dc->setTextColor(c);
}

// Disabled text greys out, as native static controls do.
Color textColor(IWindow* w, Color const& c) { return w->isEnabled() ? c : Color(SysColor(COLOR_GRAYTEXT)); }

void fillFace(IDC* dc, Rect const& r)
{
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(r, face);
}

}  // namespace

// ---- Label ----

Label::Label(string const& text, bool alignLeft)
    : text(text), color(SysColor(COLOR_BTNTEXT)), alignLeft(alignLeft)
{
}

void Label::realize(IWindow* parent) { createLightweight(parent); }

// With two base classes the IStatic part has its own address inside the object. The static_cast
// applies that shift before the pointer becomes void*; a caller that turns it back into IStatic*
// would otherwise use the wrong address.
void* Label::cast(unsigned id)
{
    if (id == iid::Static)
        return static_cast<IStatic*>(this);
    return IWindow::cast(id);
}

Point Label::computeSize(int width, int height)
{
    // Without a DC the size stays (0, 0), so the next call measures again.
    if (cachedSize == Point(0, 0)) {
        Reference<IDC> dc(measuringDC(this));
        if (dc) {
            string measured = text.empty() ? string("X") : text;
            Point s = dc->getTextSize(measured);
            // The height leaves emTenth() + 2 pixels above and below the text. getBaseline and
            // paint use the same margin, so the three have to change together. With a text 13 high
            // and emTenth() 1, the height is 19 and the baseline 16, where the painted line of
            // text ends.
            cachedSize = Point(s.x + ink.past(dc, measured), s.y + 2 * emTenth() + 4);
        }
    }
    // The offered width acts as a minimum: a measured 50 gives 51 when 40 is offered and 80 when
    // 80 is offered.
    return Point(cachedSize.x + 1 > width ? cachedSize.x + 1 : width, cachedSize.y);
}

int Label::getBaseline(int) { return computeSize(0, 0).y - (emTenth() + 2); }

// The window's own text holds what is shown, perhaps shortened, while the member text keeps the
// whole. getTooltipWindow compares the two to see whether anything was cut.
void Label::layout()
{
    Reference<IDC> dc(measuringDC(this));
    if (dc)
        IWindow::setText(dc->ellipsize(text, getClientAreaBounds().width() - ink.past(dc, text), nullptr));
}

void Label::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    beginText(dc, textColor(this, color));
    string shown = IWindow::getText();
    // After setText the shown text is empty until layout runs, so it is fitted here for this one
    // painting and not stored.
    if (shown.empty() && !text.empty())
        shown = dc->ellipsize(text, r.width() - ink.past(dc, text), nullptr);
    // Text is drawn with a transparent background, so the face has to be filled first or the old
    // text would show through.
    fillFace(dc, r);
    int x = r.left + leadingOverhang(shown);
    int y = r.bottom - textHeight(dc) - (emTenth() + 2);
    // Right-aligned, the last character's ink ends at the edge, not its
    // advance: the box it is drawn in cuts what passes it.
    if (!alignLeft) {
        // With the edge at 100, 2 pixels of ink past the advance and a text 60 wide, drawing
        // starts at 38. A text too wide for the label would start left of it, so x then stays at
        // the left edge.
        int start = r.right - ink.past(dc, shown) - dc->getTextSize(shown).x;
        x = start > x ? start : x;
    }
    dc->drawText(x, y, shown, r.right - x, false, true);
}

IWindow* Label::getTooltipWindow(Point const&)
{
    string shown = IWindow::getText();
    if (shown == text)
        return nullptr;
    return createTooltip(text);
}

void Label::setText(string const& s)
{
    if (s == text)
        return;
    text = s;
    // Empties the shown text so that paint does not go on drawing the old one.
    IWindow::setText(string());
    cachedSize = Point();
    invalidate(true);
}

void Label::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

// Both the size and the ink measurements belong to the font at the old resolution. The shown text
// stays as it is until layout fits it again.
void Label::dpiChanged()
{
    cachedSize = Point();
    ink.forget();
}

Label* createLabel(string const& text, bool alignLeft) { return new Label(text, alignLeft); }

// ---- LinkLabel ----

LinkLabel::LinkLabel(string const& text) : text(text) {}

void LinkLabel::realize(IWindow* parent) { createLightweight(parent); }

// Ignores the offered size and asks for just the extent of the text. The underline takes the last
// pixel row of that height, not an extra one.
Point LinkLabel::computeSize(int, int)
{
    if (cachedSize == Point(0, 0)) {
        Reference<IDC> dc(measuringDC(this));
        if (dc)
            cachedSize = dc->getTextSize(text);
    }
    return cachedSize;
}

void LinkLabel::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    Color c = pressed ? Color(255, 0, 255) : Color(0, 0, 255);
    beginText(dc, c);
    dc->textOut(r.left, r.top, text);
    Reference<IPen> pen(createPen(c));
    dc->selectPen(pen);
    dc->drawLine(r.left, r.bottom - 1, r.right, r.bottom - 1);
}

bool LinkLabel::onLButtonDown(int, Point const&)
{
    pressed = true;
    invalidate(true);
    return true;
}

bool LinkLabel::onLButtonUp(int, Point const&)
{
    // Cleared before the event goes out, so a listener that asks isPressed() gets false.
    pressed = false;
    invalidate(true);
    fireWidgetEvent(listener, this);
    return true;
}

ICursor* LinkLabel::getCursor(Point const&)
{
    // One cursor serves all link labels, and the added reference keeps it loaded between calls. A
    // failed load leaves null, and the next call tries again.
    static ICursor* hand = nullptr;
    if (!hand) {
        hand = loadCursor(MAKEINTRESOURCEA(32649));  // IDC_HAND
        if (hand)
            hand->addRef();
    }
    return hand;
}

void LinkLabel::setText(string const& s)
{
    if (s == text)
        return;
    text = s;
    cachedSize = Point();
    invalidate(true);
}

void LinkLabel::dpiChanged() { cachedSize = Point(); }

void LinkLabel::setListener(EventListener* l) { listener = l; }

// ---- StaticBox ----

StaticBox::StaticBox(string const& text, unsigned widthInChars)
    : color(SysColor(COLOR_BTNTEXT)), text(text), widthInChars(widthInChars)
{
}

void StaticBox::realize(IWindow* parent) { createLightweight(parent); }

void* StaticBox::cast(unsigned id)
{
    if (id == iid::Static)
        return static_cast<IStatic*>(this);
    return IWindow::cast(id);
}

Point StaticBox::computeSize(int width, int)
{
    if (cachedSize == Point(0, 0)) {
        Insets in = textBoxInsets();
        Point base = boxedTextSize(this, text, widthInChars, ink);
        cachedSize = Point(base.x + in.left + in.right, base.y + in.top + in.bottom);
    }
    return Point(cachedSize.x > width ? cachedSize.x : width, cachedSize.y);
}

int StaticBox::getBaseline(int) { return computeSize(0, 0).y - (emTenth() + 2); }

void StaticBox::layout()
{
    Reference<IDC> dc(measuringDC(this));
    if (dc)
        displayText = fittedText(dc);
}

void StaticBox::updateDisplayText(IDC* dc)
{
    // The same text as layout gives it, so hits and highlights line up.
    if (displayText.empty() && !text.empty())
        displayText = fittedText(dc);
}

// The room is what paint leaves for the text: the client width less the insets and the leading
// overhang. A client width of 120 with insets of 4 on each side and no overhang gives 112.
string StaticBox::fittedText(IDC* dc)
{
    Insets in = textBoxInsets();
    int room = getClientAreaBounds().width() - in.left - in.right - leadingOverhang(text);
    return fitInk(dc, text, ink.past(dc, text), room);
}

void StaticBox::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    beginText(dc, textColor(this, color));
    updateDisplayText(dc);
    fillFace(dc, r);
    drawSunkenFrame(dc, r);
    Rect inner = r;
    inner.narrow(textBoxInsets());
    int y = inner.top + (inner.height() - textHeight(dc)) / 2;
    int x = inner.left + leadingOverhang(displayText);
    // The whole text is drawn first, and the selected part is then drawn over it with an opaque
    // highlight background.
    dc->drawText(x, y, displayText, inner.right - x, true, true);
    if (selStart != selEnd) {
        unsigned n = displayText.size();
        // selStart is where the drag began and selEnd follows the mouse, so a drag to the left
        // leaves selStart the larger.
        unsigned lo = selStart < selEnd ? selStart : selEnd;
        unsigned hi = selStart < selEnd ? selEnd : selStart;
        // Layout may have shortened the shown text since the selection was made, so both ends are
        // held to its present length.
        if (lo > n)
            lo = n;
        if (hi > n)
            hi = n;
        vector<int> ends;
        dc->getTextExtents(text, ends);
        // An extent is the distance from the start of the text to the right edge of a character.
        // With extents 7, 14 and 21 and lo 2, the highlight starts 14 pixels in.
        if (lo > 0 && lo - 1 < ends.size())
            x += ends[lo - 1];
        dc->setBkMode(OPAQUE);
        dc->setTextColor(SysColor(COLOR_HIGHLIGHTTEXT));
        dc->setBkColor(SysColor(COLOR_HIGHLIGHT));
        dc->drawText(x, y, displayText.substr(lo, hi - lo), inner.width(), true, true);
    }
    if (hasFocus()) {
        Rect f = r;
        f.narrow(Insets(2, 2, 3, 3));
        dc->drawFocusRect(f);
    }
}

// Gives the number of characters that end at or before x, searching from the last one backwards.
// With extents 7, 14 and 21 from a start of 0, x 15 gives 2 and x 6 gives 0. The start has to
// match the x at which paint draws, or clicks would land beside the characters.
unsigned StaticBox::hitPosition(int x)
{
    Reference<IDC> dc(measuringDC(this));
    if (!dc)
        return 0;
    int start = getClientAreaBounds().left + textBoxInsets().left + leadingOverhang(displayText);
    vector<int> ends;
    dc->getTextExtents(displayText, ends);
    unsigned pos = 0;
    for (unsigned n = displayText.size(); n >= 1; --n) {
        if (x >= start + ends[n - 1]) {
            pos = n;
            break;
        }
    }
    // Inside the ellipsis: the selection runs to the end of the text.
    unsigned len = displayText.size();
    // The last three characters of a shortened text are taken as the ellipsis. In "Conn..." the
    // length is 7, so positions 4 to 6 become 7. The test for a length of 3 keeps the unsigned len
    // - 3 from wrapping.
    if (displayText != text && len >= 3 && pos >= len - 3)

        pos = len;
    return pos;
}

void StaticBox::setSelection(unsigned start, unsigned end)
{
    unsigned n = displayText.size();
    selStart = start < n ? start : n;
    selEnd = end < n ? end : n;
    invalidate(true);
}

// Positions in the shown text also hold in the full text up to the ellipsis. For "Connection"
// shown as "Conn...", a selection from 2 to 4 copies "nn", and one from 2 to 7 copies "nnection".
void StaticBox::copySelection()
{
    unsigned lo = selStart < selEnd ? selStart : selEnd;
    unsigned hi = selStart < selEnd ? selEnd : selStart;
    if (lo > text.size())
        lo = text.size();
    // A selection that reaches the ellipsis copies everything it hides.
    string copied = hi >= displayText.size() ? text.substr(lo) : text.substr(lo, hi - lo);
    copyTextToClipboard(this, copied);
}

bool StaticBox::onLButtonDown(int, Point const& p)
{
    // With a click listener the box acts as a button: the press is reported and starts no
    // selection, capture or focus change.
    if (clickListener) {
        fireWidgetEvent(clickListener, this);
        return true;
    }
    selecting = true;
    selStart = selEnd = hitPosition(p.x);
    invalidate(true);
    // The capture lets a drag that leaves the box go on extending the selection, until onLButtonUp
    // releases it.
    captureCursor();
    requestFocus();
    return true;
}

bool StaticBox::onMouseMove(int, Point const& p)
{
    if (selecting) {
        selEnd = hitPosition(p.x);
        invalidate(true);
    }
    return true;
}

bool StaticBox::onLButtonUp(int, Point const&)
{
    selecting = false;
    releaseCursor();
    return true;
}

bool StaticBox::onLButtonDblClick(int, Point const&)
{
    selStart = 0;
    // Ending at the length of the shown text makes copySelection take the full text, including
    // what the ellipsis hides.
    selEnd = displayText.size();
    invalidate(true);
    copySelection();
    return true;
}

bool StaticBox::onRButtonUp(int, Point const& p)
{
    enum { kCopy = 1, kCopyAll = 2 };
    Reference<IMenu> menu(createPopupMenu());
    menu->addItem(kCopy, string("Copy"), false);
    menu->addItem(kCopyAll, string("Copy All"), false);
    if (selStart == selEnd)
        menu->enable(kCopy, false);
    int choice = trackWidgetMenu(menu, this, toScreen(p));
    // Copy All selects everything and then shares the path of Copy, which drops the selection once
    // it is copied. If neither item is chosen, the selection stays.
    if (choice == kCopyAll) {
        selStart = 0;
        selEnd = displayText.size();
    }
    if (choice == kCopy || choice == kCopyAll) {
        copySelection();
        selStart = selEnd = 0;
        invalidate(true);
    }
    return true;
}

bool StaticBox::onKeyDown(int key, int keyData)
{
    // A negative key state means that Ctrl is down. The copy and select-all keys end here, while
    // other Ctrl combinations go on to the key listener.
    if (GetKeyState(VK_CONTROL) < 0) {
        if (key == 'C' || key == VK_INSERT) {
            copySelection();
            return true;
        }
        if (key == 'A') {
            selStart = 0;
            selEnd = displayText.size();
            invalidate(true);
            return true;
        }
    }
    if (keyListener) {
        // The handler may replace or clear the listener through setKeyListener, so this reference
        // keeps it alive until invoke returns.
        Reference<EventListener> hold(keyListener);
        Reference<IEvent> event(createMsgEvent(this, static_cast<WPARAM>(key), keyData));
        keyListener->invoke(event);
    }
    return true;
}

bool StaticBox::onChar(char c, int keyData)
{
    if (charListener) {
        Reference<EventListener> hold(charListener);
        // The cast stops a character above 127 from being sign-extended: byte 0xE9 arrives as 233,
        // not as a huge WPARAM.
        Reference<IEvent> event(createMsgEvent(this, static_cast<unsigned char>(c), keyData));
        charListener->invoke(event);
    }
    return true;
}

// The focus rectangle is drawn by paint, so gaining or losing the focus needs a repaint.
void StaticBox::onFocus() { invalidate(true); }
void StaticBox::onFocusLost() { invalidate(true); }

IWindow* StaticBox::getTooltipWindow(Point const&)
{
    string tip;
    // An empty shown text means that it has not been fitted yet, not that it was cut.
    if (!displayText.empty() && displayText != text)
        tip = text;
    if (tooltipProvider) {
        string extra = tooltipProvider->getTooltipText();
        if (!tip.empty() && !extra.empty())
            tip += '\n';
        tip += extra;
    }
    return tip.empty() ? nullptr : createTooltip(tip);
}

string StaticBox::getText() { return text; }

void StaticBox::setText(string const& s)
{
    if (s == text)
        return;
    text = s;
    // An empty shown text makes updateDisplayText fit the new text at the next paint, even if no
    // layout comes before it.
    displayText = string();
    cachedSize = Point();
    unsigned n = text.size();
    if (selStart > n)
        selStart = n;
    if (selEnd > n)
        selEnd = n;
    invalidate(true);
}

void StaticBox::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

void StaticBox::dpiChanged()
{
    cachedSize = Point();
    ink.forget();
}

// Releases the provider as soon as the window goes, so a box that is still referenced elsewhere no
// longer holds it.
void StaticBox::destroyed()
{
    tooltipProvider = nullptr;
    IWindow::destroyed();
}

void StaticBox::setClickListener(EventListener* l) { clickListener = l; }

void StaticBox::setCharListener(EventListener* l)
{
    charListener = l;
    // Characters and keys reach only the focused widget, so a box that listens for them has to be
    // reachable with Tab. Setting a null listener leaves the tab stop on.
    setTabStop(true);
}

void StaticBox::setKeyListener(EventListener* l)
{
    keyListener = l;
    setTabStop(true);
}

void StaticBox::setTooltipProvider(ITooltipProvider* provider) { tooltipProvider = provider; }

StaticBox* createStaticBox(string const& text, unsigned widthInChars)
{
    return new StaticBox(text, widthInChars);
}

// ---- ValueText ----

ValueText::ValueText(string const& text, int widthInChars, int offset, int maximum,
    vector<int> const& thresholds, vector<string> const& levelNames, vector<Color> const& colors)
    : color(SysColor(COLOR_BTNTEXT)),
      text(text),
      widthInChars(widthInChars),
      offset(offset),
      maximum(maximum),
      thresholds(thresholds),
      levelNames(levelNames)
{
    for (size_t i = 0; i < colors.size(); ++i)
        brushes.push_back(Reference<IBrush>(createSolidBrush(colors[i])));
    // levelOf falls back on brushes.size() - 1, which would wrap if there were no brush, so there
    // is at least one.
    if (brushes.empty())
        brushes.push_back(Reference<IBrush>(createSolidBrush(Color(63, 187, 239))));
}

void ValueText::realize(IWindow* parent) { createLightweight(parent); }

void* ValueText::cast(unsigned id)
{
    if (id == iid::Static)
        return static_cast<IStatic*>(this);
    return IWindow::cast(id);
}

Point ValueText::computeSize(int width, int)
{
    if (cachedSize == Point(0, 0)) {
        Point base =
            boxedTextSize(this, text, widthInChars > 0 ? static_cast<unsigned>(widthInChars) : 0, ink);
        // The text is drawn 3 pixels inside each side of the frame.
        cachedSize = Point(base.x + 6, base.y + 6);
    }
    return Point(cachedSize.x > width ? cachedSize.x : width, cachedSize.y);
}

// Picks the first threshold that value plus offset stays under, or the last brush when there is
// none. With offset 0, thresholds 50 and 80 and three brushes, 49 gives 0, 50 gives 1 and 80 gives
// 2; with two brushes 80 gives 1. The first match wins, so the thresholds have to ascend for each
// level to be reachable. The sum is made in long long because it may not fit an int.
unsigned ValueText::levelOf(int value) const
{
    long long v = static_cast<long long>(value) + offset;
    for (unsigned i = 0; i < thresholds.size(); ++i)
        if (v < thresholds[i])
            return i < brushes.size() ? i : static_cast<unsigned>(brushes.size() - 1);
    return static_cast<unsigned>(brushes.size() - 1);
}

int ValueText::barHeight(int value, int areaHeight) const
{
    // A maximum of 0 or less would divide by zero: every bar is then full.
    long long v = static_cast<long long>(value) + offset;
    if (maximum <= 0)
        return areaHeight > 1 ? areaHeight : 1;
    // Holding v between 0 and maximum keeps the bar within the area. With maximum 200 and a height
    // of 20, a v of 50 gives 5, while 3 gives 0 by integer division and is raised to 1 so that the
    // bar stays visible.
    if (v > maximum)
        v = maximum;
    if (v < 0)
        v = 0;
    long long h = v * areaHeight / maximum;
    return h > 1 ? static_cast<int>(h) : 1;
}

void ValueText::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    fillFace(dc, r);
    drawSunkenFrame(dc, r);
    // The same 3 pixels on each side that computeSize adds around the text.
    r.narrow(Insets(3, 3, 3, 3));
    beginText(dc, textColor(this, color));
    Point size = dc->getTextSize(text);
    dc->drawText(
        r.left + leadingOverhang(text), r.top + (r.height() - size.y) / 2, text, r.width(), true, true);
    Rect bars = r;
    bars.left += size.x + 3;
    int x = r.right - emToPixels(0.3f);
    // Runs from the newest sample back, 4 pixels a step for a bar of 3 and a gap of 1, and stops
    // at the text. Older samples that find no room are not drawn.
    for (size_t i = history.size(); i > 0 && x >= bars.left; --i, x -= 4) {
        int value = history[i - 1];
        // A gap draws nothing but still takes its step, because continue runs the loop's x -= 4.
        // The mark is compared before the offset is added.
        if (value == -1)
            continue;
        int h = barHeight(value, bars.height());
        dc->fillRect(Rect(x, bars.bottom - h - 1, x + 3, bars.bottom - 1), brushes[levelOf(value)]);
    }
}

void ValueText::addValue(int value)
{
    history.push_back(value);
    // Keeps the latest 100 samples by dropping the oldest.
    if (history.size() > 100)
        history.erase(history.begin());
    invalidate(true);
}

// Adds the level name of the newest sample, found with the same comparison as in levelOf. With
// text "72", a last sample of 72, offset 0, thresholds 50 and 80 and names "low" and "medium", the
// tip is "72 (medium)". Without samples it is the text alone.
IWindow* ValueText::getTooltipWindow(Point const&)
{
    string tip = text;
    if (!history.empty()) {
        long long v = static_cast<long long>(history[history.size() - 1]) + offset;
        tip += " (";
        for (unsigned i = 0; i < thresholds.size(); ++i) {
            if (v < thresholds[i]) {
                if (i < levelNames.size())
                    tip += levelNames[i];
                break;
            }
        }
        tip += ")";
    }
    return tip.empty() ? nullptr : createTooltip(tip);
}

string ValueText::getText() { return text; }

void ValueText::setText(string const& s)
{
    if (s == text)
        return;
    text = s;
    cachedSize = Point();
    invalidate(true);
}

void ValueText::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

void ValueText::dpiChanged()
{
    cachedSize = Point();
    ink.forget();
}

ValueText* createValueText(string const& text, int widthInChars, int offset, int maximum,
    vector<int> const& thresholds, vector<string> const& levelNames, vector<Color> const& colors)
{
    return new ValueText(text, widthInChars, offset, maximum, thresholds, levelNames, colors);
}

// ---- Separator and Spacer ----

void Separator::realize(IWindow* parent) { createLightweight(parent); }

Point Separator::computeSize(int width, int height)
{
    // Two one-pixel lines with a margin of emTenth() on either side. With emTenth() 1 the
    // thickness is 4, and the narrowing in paint leaves exactly the 2 pixels for the lines.
    int thickness = 2 * (emTenth() + 1);
    if (vertical)
        return Point(thickness, height > 0 ? height : 0);
    return Point(width > 0 ? width : 0, thickness);
}

void Separator::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    fillFace(dc, r);
    int e = emTenth();
    r.narrow(vertical ? Insets(e, 1, e, 1) : Insets(1, e, 1, e));
    Color face = SysColor(COLOR_BTNFACE);
    Reference<IPen> light(createPen(face.brightness(150)));
    Reference<IPen> dark(createPen(face.brightness(80)));
    dc->selectPen(light);
    if (vertical)
        dc->drawLine(r.left, r.top, r.left, r.bottom);
    else
        dc->drawLine(r.left, r.top, r.right, r.top);
    dc->selectPen(dark);
    if (vertical)
        dc->drawLine(r.left + 1, r.top, r.left + 1, r.bottom);
    else
        dc->drawLine(r.left, r.top + 1, r.right, r.top + 1);
}

Separator* createSeparator(bool vertical) { return new Separator(vertical); }

void Spacer::realize(IWindow* parent) { createLightweight(parent); }

// The offered size is taken as it is, except that a negative one counts as 0.
Point Spacer::computeSize(int width, int height)
{
    return Point(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

int Spacer::getBaseline(int) { return 0; }

Spacer* createSpacer() { return new Spacer; }
