/*
 * Lays out a row or column of buttons and turns clicks, keys and menu choices into events for each
 * button's listener. The toolbar keeps one list: the first leftCount entries are the left or top
 * group, the rest the right or bottom group, each sorted by id. Input reaches a button, which
 * calls its listener through fire, either with -1 or with the chosen menu item. Text widths are
 * cached in the buttons; changes clear the measured flag, and the next size or layout request
 * measures again. A vertical bar that is too short moves buttons into the menu of its "More..."
 * button, whose choice runs the button left out.
 */
#include "qaw/widget/toolbar.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/widget.h"
#include "qaw/window/menu.h"

namespace {

// One set serves all toolbars, so a rebuild by one of them changes what the others paint with.
struct ToolbarPens {
    Reference<IPen> light;
    Reference<IPen> dark;
    Reference<IPen> frame;
};

// The references start out null, which is how initToolbarResources knows that nothing has been
// created yet.
ToolbarPens& pens()
{
    static ToolbarPens shared;
    return shared;
}

// The drop-down arrow, painted so that it scales with the icon size.
void drawDropArrow(IDC* dc, int x, int y, int size, Color const& c)
{
    Reference<IPen> pen(createPen(c));
    dc->selectPen(pen);
    // The | 1 makes the width odd, so that the arrow ends in a centred tip. Size 16 gives w = 9,
    // left = x + 3 and top = y + 5; the rows then shrink from x + 3..x + 12 at the top to x + 7..x
    // + 8 four rows lower.
    int w = size / 2 | 1;
    int left = x + (size - w) / 2;
    int top = y + (size - (w + 1) / 2) / 2;
    for (int i = 0; i <= w / 2; ++i)
        dc->drawLine(left + i, top + i, left + w - i, top + i);
}

// Changes the flag only; a caller whose flag shows on screen has to invalidate the button itself.
void markButton(ToolbarButton* b, unsigned char bit, bool on)
{
    if (on)
        b->flags |= bit;
    else
        b->flags &= static_cast<unsigned char>(~bit);
}

}  // namespace

// The light pen stands for all three: once it exists, a call without force does nothing. force
// rebuilds them after the system colours have changed.
void initToolbarResources(bool force)
{
    ToolbarPens& p = pens();
    if (p.light && !force)
        return;
    p.light = createPen(SysColor(COLOR_BTNFACE).brightness(105));
    p.dark = createPen(SysColor(COLOR_BTNFACE).brightness(95));
    p.frame = createPen(SysColor(COLOR_BTNSHADOW).brightness(75));
}

// ---- ToolbarEvent ----

ToolbarEvent::ToolbarEvent(Toolbar* toolbar, int buttonId, int menuChoice)
    : hold(static_cast<IBase*>(toolbar)), toolbar(toolbar), buttonId(buttonId), menuChoice(menuChoice)
{
}

Toolbar* ToolbarEvent::getToolbar() { return toolbar; }

// ---- ToolbarButton ----

ToolbarButton::ToolbarButton(int id, string const& text, string const& tooltip, bool framed, IIcon* icon)
    : id(id), icon(icon), text(text), tooltip(tooltip), flags(framed ? kButtonFramed : 0)
{
    // A button with neither icon nor text is a gap and stays out of the tab order. The flag
    // remembers the wish, because layout switches the window's own tab stop off while a button has
    // no place and restores it from the flag.
    if (hasContent()) {
        flags |= kButtonTabStop;
        setTabStop(true);
    }
}

void ToolbarButton::realize(IWindow* parent) { createLightweight(parent); }

void* ToolbarButton::cast(unsigned iidWanted)
{
    if (iidWanted == iid::DefaultAction)
        return static_cast<IDefaultAction*>(this);
    return IWindow::cast(iidWanted);
}

bool ToolbarButton::hasContent() const { return icon || !text.empty(); }

int ToolbarButton::getWidth()
{
    // maxExtent relies on this 0, since it also measures hidden buttons.
    if (!isVisible())
        return 0;
    if (!hasContent())
        return emToPixels(0.2f);
    // The 8 here and the 9 in getHeight match the padding paint takes off: e + 4 on the left, top
    // and right, e + 5 at the bottom.
    int w = 2 * emToPixels(0.1f) + 8;
    if (icon)
        w += emToPixels(1.0f);
    if (menu)
        w += emToPixels(0.7f);
    // textWidth comes from Toolbar::measureButtons; until that has run it adds nothing, so the
    // toolbar measures before it asks for sizes.
    if (!text.empty() && textWidth)
        w += textWidth + emToPixels(0.6f);
    return w;
}

int ToolbarButton::getHeight()
{
    if (!isVisible())
        return 0;
    if (!hasContent())
        return emToPixels(0.2f);
    return emToPixels(1.0f) + 2 * emToPixels(0.1f) + 9;
}

void ToolbarButton::paint(IDC* dc)
{
    if (!hasContent())
        return;
    Rect r = getClientAreaBounds();
    dc->setBkMode(TRANSPARENT);
    // Pressed and checked look the same. Either one drops the frame and the light and dark inner
    // edges; the default button's black outline stays.
    bool sunken = (flags & (kButtonPressed | kButtonChecked)) != 0;
    Color face = SysColor(COLOR_BTNFACE);
    Reference<IBrush> fill(createSolidBrush(sunken ? face.brightness(90) : face));
    dc->fillRect(r, fill);
    dc->drawEdge(r, sunken ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_RECT);
    Rect outline = r;
    outline.narrow(Insets(0, 0, 1, 1));
    if (flags & kButtonDefault) {
        Reference<IPen> black(createPen(Color(0, 0, 0)));
        dc->selectPen(black);
        dc->drawRect(outline);
    } else if ((flags & kButtonFramed) && !sunken) {
        dc->selectPen(pens().frame);
        dc->drawRect(outline);
    }
    if (!sunken) {
        Rect inner = r;
        inner.narrow(Insets(2, 2, 2, 2));
        dc->selectPen(pens().light);
        dc->drawTopLeftEdge(inner);
        dc->selectPen(pens().dark);
        dc->drawBottomRightEdge(inner);
    }
    int e = emToPixels(0.1f);
    Rect c = r;
    c.narrow(Insets(e + 4, e + 4, e + 4, e + 5));
    int s = dpiScale(16);
    if (icon) {
        // The icon is moved left by an eighth of its size, and the text area starts an eighth
        // before the icon's right edge. With s = 16 the icon covers c.left - 2 to c.left + 14, and
        // the rest begins at c.left + 12.
        int x = c.left - s / 8, y = c.top + (c.height() - s) / 2;
        if (isEnabled())
            dc->drawIcon(x, y, icon, s);
        else
            dc->drawDisabledIcon(x, y, icon, s);
        c.left += s - 2 * (s / 8);
    }
    Color ink = SysColor(isEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (!text.empty()) {
        dc->selectFont(getDefaultGUIFont());
        dc->setTextColor(ink);
        TEXTMETRICA tm = {};
        dc->getTextMetrics(&tm);
        int w = dc->getTextSize(text).x;
        // Centred across the space the icon leaves, but vertically in the whole button, not in the
        // padded area.
        dc->textOut(c.left + (c.width() - w) / 2, r.top + (r.height() - tm.tmHeight) / 2, text);
    } else if (menu) {
        drawDropArrow(dc, c.left, c.top + (c.height() - s) / 2, s, ink);
    }
    if (hasFocus()) {
        Rect f = r;
        f.narrow(Insets(2, 2, 3, 3));
        dc->drawFocusRect(f);
    }
}

// choice is the chosen menu item, or -1 for a plain click. The listener may replace itself or
// remove the button while it runs: the local reference covers the first, and the callers'
// keepAlive the second.
void ToolbarButton::fire(int choice)
{
    if (!listener)
        return;
    Reference<EventListener> hold(listener);
    Toolbar* bar = queryInterface<Toolbar>(getParent(), iid::Toolbar);
    Reference<IEvent> event(new ToolbarEvent(bar, id, choice));
    listener->invoke(event);
}

// The button can be removed while the menu is up or by the listener, hence the hold. With the left
// edge at 40, a click at 200 opens the menu at 180, while one at 90 opens it at 40.
void ToolbarButton::popUpMenu(int clickX)
{
    auto hold = keepAlive<ToolbarButton>(this);
    Rect r = getBounds();
    // A click far along a wide button opens the menu under the pointer.
    int x = clickX - r.left > 100 ? clickX - 20 : r.left;
    int choice = trackWidgetMenu(menu, this, toScreen(Point(x, r.bottom)));
    // onLButtonDown sets the pressed flag but takes no capture for a menu button, so it is cleared
    // here and not left to onLButtonUp.
    markButton(this, kButtonPressed, false);
    invalidate(true);
    // 0 means nothing was chosen, so a menu item with id 0 would never reach the listener.
    if (choice)
        fire(choice);
}

// The common path for keys, the default button, clickButton and the overflow menu. Passing the
// left edge as the click position lines the menu up with the button.
void ToolbarButton::performAction()
{
    if (menu) {
        popUpMenu(getBounds().left);
        return;
    }
    auto hold = keepAlive<ToolbarButton>(this);
    fire(-1);
}

// A menu opens on the press itself; a plain button captures the mouse and waits for the release,
// so that it also hears of one outside its bounds.
bool ToolbarButton::onLButtonDown(int, Point const& p)
{
    if (!hasContent())
        return false;
    flags |= kButtonPressed;
    invalidate(true);
    if (menu)
        popUpMenu(p.x);
    else
        captureCursor();
    return true;
}

// Windows sends the second press of a fast pair as a double click; without this, every other quick
// click would be lost.
bool ToolbarButton::onLButtonDblClick(int keys, Point const& p) { return onLButtonDown(keys, p); }

bool ToolbarButton::onLButtonUp(int, Point const& p)
{
    if (!hasContent())
        return false;
    auto hold = keepAlive<ToolbarButton>(this);
    bool wasPressed = (flags & kButtonPressed) != 0;
    if (wasPressed)
        releaseCursor();
    // Releasing outside the button cancels the click. The checked state flips before fire, so a
    // listener that asks isChecked gets the new state.
    if (wasPressed && getBounds().includes(p)) {
        if (flags & kButtonTabStop)
            requestFocus();
        if (flags & kButtonToggle)
            flags ^= kButtonChecked;
        fire(-1);
    }
    // Runs after the listener, which may have removed the button; the hold above keeps this object
    // valid until here.
    markButton(this, kButtonPressed, false);
    invalidate(true);
    return true;
}

bool ToolbarButton::onKeyDown(int key, int)
{
    if (!hasContent() || (key != VK_RETURN && key != VK_SPACE))
        return false;
    performAction();
    return true;
}

// paint draws the focus rectangle from hasFocus, so gaining and losing focus both need a repaint.
void ToolbarButton::onFocus() { invalidate(true); }
void ToolbarButton::onFocusLost() { invalidate(true); }

IWindow* ToolbarButton::getTooltipWindow(Point const&)
{
    return tooltip.empty() ? nullptr : createTooltip(tooltip);
}

// ---- Toolbar ----

Toolbar::Toolbar(bool vertical) : vertical(vertical), insets(2, 2, 2, 2)
{
    initToolbarResources(false);
    if (vertical) {
        // The overflow button goes into the right group, which doLayout places first, and so it
        // keeps its place at the bottom.
        addRightButton(kMoreId, string("More..."), nullptr, string());
        setButtonListener(kMoreId, newMemberListener(this, &Toolbar::onMore));
    }
}

// The overflow listener points back at the toolbar: drop it first.
Toolbar::~Toolbar() { clearListeners(); }

void Toolbar::realize(IWindow* parent) { createLightweight(parent); }

void Toolbar::sysColorsChanged() { initToolbarResources(true); }

void* Toolbar::cast(unsigned id)
{
    if (id == iid::Toolbar)
        return this;
    return IWindow::cast(id);
}

// The cached text widths are in pixels of the old resolution.
void Toolbar::dpiChanged() { measured = false; }

// With duplicate ids the first in the list wins. index is written only when a button is found, and
// the result is null otherwise.
ToolbarButton* Toolbar::findButton(int id, unsigned* index)
{
    for (unsigned i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->id == id) {
            if (index)
                *index = i;
            return buttons[i].get();
        }
    }
    return nullptr;
}

// Puts the button before the first one of its group with a larger id, so equal ids keep the order
// they were added in: 20 added to 10, 20, 30 lands at index 2. An id of -1 takes the next free
// number from nextId, and the caller learns it from the result.
int Toolbar::insert(int id, string const& text, IIcon* icon, string const& tooltip, bool left)
{
    if (id == -1)
        id = nextId++;
    unsigned first = left ? 0 : leftCount;
    unsigned end = left ? leftCount : static_cast<unsigned>(buttons.size());
    unsigned at = end;
    for (unsigned i = first; i < end; ++i) {
        if (buttons[i]->id > id) {
            at = i;
            break;
        }
    }
    ToolbarButton* b = new ToolbarButton(id, text, tooltip, vertical, icon);
    buttons.insert(buttons.begin() + at, Reference<ToolbarButton>(b));
    add(b);
    // leftCount is the border between the groups and has to follow each insertion or removal on
    // the left.
    if (left)
        ++leftCount;
    if (!text.empty())
        measured = false;
    if (isRealized())
        layout();
    return id;
}

int Toolbar::addButton(int id, string const& text, IIcon* icon, string const& tooltip)
{
    return insert(id, text, icon, tooltip, true);
}

int Toolbar::addRightButton(int id, string const& text, IIcon* icon, string const& tooltip)
{
    return insert(id, text, icon, tooltip, false);
}

int Toolbar::addIconButton(int id, string const& tooltip, IIcon* icon)
{
    return addButton(id, string(), icon, tooltip);
}

int Toolbar::addRightIconButton(int id, string const& tooltip, IIcon* icon)
{
    return addRightButton(id, string(), icon, tooltip);
}

// A gap is a button without icon and text: it takes a little space, ignores input and becomes a
// separator in the overflow menu.
int Toolbar::addGap(int id) { return addButton(id, string(), nullptr, string()); }

int Toolbar::addRightGap(int id) { return addRightButton(id, string(), nullptr, string()); }

int Toolbar::addTextButton(int id, string const& text, EventListener* listener)
{
    Reference<EventListener> hold(listener);
    int got = addButton(id, text, nullptr, string());
    setButtonListener(got, listener);
    return got;
}

int Toolbar::addRightTextButton(int id, string const& text, EventListener* listener)
{
    Reference<EventListener> hold(listener);
    int got = addRightButton(id, text, nullptr, string());
    setButtonListener(got, listener);
    return got;
}

// False means that nothing was run, because there is no default button or it is hidden or
// disabled.
bool Toolbar::pressDefaultButton()
{
    if (!defaultButton || !defaultButton->isVisible() || !defaultButton->isEnabled())
        return false;
    defaultButton->performAction();
    return true;
}

// An id that no button has leaves the toolbar without a default button.
void Toolbar::setDefaultButton(int id)
{
    if (defaultButton) {
        markButton(defaultButton, kButtonDefault, false);
        defaultButton->invalidate(true);
    }
    defaultButton = findButton(id);
    if (defaultButton) {
        markButton(defaultButton, kButtonDefault, true);
        defaultButton->invalidate(true);
    }
}

bool Toolbar::hasDefaultButton() { return defaultButton != nullptr; }

void Toolbar::setInsets(Insets const& in) { insets = in; }

void Toolbar::setButtonEnabled(int id, bool enabled)
{
    if (ToolbarButton* b = findButton(id))
        b->setEnabled(enabled);
}

void Toolbar::removeButton(int id)
{
    unsigned index = 0;
    ToolbarButton* b = findButton(id, &index);
    if (!b)
        return;
    if (b == defaultButton)
        defaultButton = nullptr;
    // Erasing the entry gives up the list's reference, and b is still needed below.
    Reference<ToolbarButton> hold(b);
    buttons.erase(buttons.begin() + index);
    if (index < leftCount)
        --leftCount;
    b->destroy();
    // Taken out of the children only if destroy has not already detached it.
    if (b->getParent() == this)
        remove(b);
    layout();
}

void Toolbar::setButtonVisible(int id, bool visible)
{
    ToolbarButton* b = findButton(id);
    if (!b || b->isVisible() == visible)
        return;
    b->setVisible(visible);
    relayout();
}

void Toolbar::setButtonMenu(int id, IMenu* menu)
{
    Reference<IMenu> hold(menu);
    if (ToolbarButton* b = findButton(id))
        b->menu = menu;
}

void Toolbar::setButtonText(int id, string const& text)
{
    ToolbarButton* b = findButton(id);
    if (!b)
        return;
    // Empty text hides the button and keeps the stored text; storing it would turn a button
    // without an icon into a gap.
    if (text.empty()) {
        setButtonVisible(id, false);
        return;
    }
    measured = false;
    if (text == b->text)
        return;
    b->text = text;
    b->invalidate(true);
}

void Toolbar::setToggle(int id)
{
    if (ToolbarButton* b = findButton(id))
        b->flags |= kButtonToggle;
}

bool Toolbar::isChecked(int id)
{
    ToolbarButton* b = findButton(id);
    return b && (b->flags & kButtonChecked);
}

// Sets the state without calling the listener.
void Toolbar::setChecked(int id, bool checked)
{
    ToolbarButton* b = findButton(id);
    if (!b)
        return;
    markButton(b, kButtonChecked, checked);
    b->invalidate(true);
}

void Toolbar::clickButton(int id)
{
    ToolbarButton* b = findButton(id);
    if (b && b->isVisible() && b->isEnabled())
        b->performAction();
}

void Toolbar::setButtonListener(int id, EventListener* listener)
{
    // Taken before the lookup, so the listener is held even when no button has this id.
    Reference<EventListener> hold(listener);
    if (ToolbarButton* b = findButton(id))
        b->listener = listener;
}

void Toolbar::clearButtonListener(int id)
{
    if (ToolbarButton* b = findButton(id))
        b->listener = nullptr;
}

void Toolbar::clearListeners()
{
    for (unsigned i = 0; i < buttons.size(); ++i)
        buttons[i]->listener = nullptr;
}

// Changes the flag only; the window's tab stop follows at the next doLayout. The flag also decides
// whether a mouse click takes the focus.
void Toolbar::setButtonTabStop(int id, bool on)
{
    if (ToolbarButton* b = findButton(id))
        markButton(b, kButtonTabStop, on);
}

// In a vertical bar all buttons get the widest text's width, at least 5 em; in a horizontal one
// each keeps its own. Hidden buttons are measured too, so showing one needs no new measurement.
// Without a device context measured stays false, and the next request tries again.
void Toolbar::measureButtons()
{
    Reference<IDC> dc(createWindowDC(this));
    if (!dc)
        return;
    dc->selectFont(getDefaultGUIFont());
    int widest = emToPixels(5.0f);
    for (unsigned i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->text.empty())
            continue;
        int w = dc->getTextSize(buttons[i]->text).x;
        if (vertical)
            widest = w > widest ? w : widest;
        else
            buttons[i]->textWidth = w;
    }
    if (vertical)
        for (unsigned i = 0; i < buttons.size(); ++i)
            buttons[i]->textWidth = widest;
    measured = true;
}

// Adds up the visible buttons' widths or heights with 2 pixels between them. limited gives the
// least a bar can shrink to: with more than four buttons besides "More...", the first three plus
// "More...".
int Toolbar::sumExtent(int (ToolbarButton::*measure)(), bool limited)
{
    if (buttons.empty())
        return 0;
    ToolbarButton* more = findButton(kMoreId);
    unsigned n = static_cast<unsigned>(buttons.size()) - (more ? 1 : 0);
    bool leftOut = limited && more && n > 4;
    if (leftOut)
        n = 3;
    // Each button adds its size plus 2, so starting at -2 cancels the surplus: three of 20 give
    // 64. If none is visible the sum stays -2.
    int sum = -2;
    unsigned counted = 0;
    for (unsigned i = 0; i < buttons.size() && counted < n; ++i) {
        if (buttons[i].get() == more)
            continue;
        // Hidden buttons count towards n as well, though they add no size.
        ++counted;
        if (buttons[i]->isVisible())
            sum += (buttons[i]->*measure)() + 2;
    }
    if (leftOut)
        sum += (more->*measure)() + 2;
    return sum;
}

int Toolbar::maxExtent(int (ToolbarButton::*measure)())
{
    int best = 0;
    for (unsigned i = 0; i < buttons.size(); ++i) {
        int m = (buttons[i]->*measure)();
        best = m > best ? m : best;
    }
    return best;
}

// -1 for a dimension means that no size is given. A vertical bar then asks for the height of all
// its buttons without "More..."; given a height, it asks for the shrunken minimum or that height,
// whichever is larger.
Point Toolbar::computeSize(int width, int height)
{
    if (!measured)
        measureButtons();
    int horizontalInsets = insets.left + insets.right, verticalInsets = insets.top + insets.bottom;
    if (!vertical) {
        int w = sumExtent(&ToolbarButton::getWidth, false) + horizontalInsets;
        int tallest = maxExtent(&ToolbarButton::getHeight);
        int limit = height == -1 ? SIZE_MAX_HINT
                                 : (tallest + verticalInsets > height ? tallest + verticalInsets : height);
        // The bar is at least 8 high plus insets, unless the given height is smaller and the
        // buttons leave room to shrink: with no visible button, insets of 4 in all and height 6,
        // the result is 6, not 12.
        int h = (tallest > 8 ? tallest : 8) + verticalInsets;
        return Point(w > width ? w : width, h < limit ? h : limit);
    }
    int w = width == -1 ? SIZE_MAX_HINT : maxExtent(&ToolbarButton::getWidth) + horizontalInsets;
    if (width != -1 && width > w)
        w = width;
    int h;
    if (height == -1) {
        h = sumExtent(&ToolbarButton::getHeight, false) + verticalInsets;
        // The sum can be -2 when no button counts and the insets are 0.
        if (h < 0)
            h = -1;
    } else {
        h = sumExtent(&ToolbarButton::getHeight, true) + verticalInsets;
        h = h > height ? h : height;
    }
    return Point(w, h);
}

int Toolbar::getBaseline(int)
{
    int b;
    if (!vertical)
        b = computeSize(-1, 0).y - insets.bottom;
    else
        b = buttons.empty() ? 0 : buttons[0]->getHeight();
    // The amount taken off is paint's bottom padding, so the baseline is the lower edge of the
    // button's content.
    return b - (emToPixels(0.1f) + 5);
}

// Places the right or bottom group first, from the far edge inwards, because what it leaves limits
// the top group of a vertical bar. Returns true if a button of that group did not fit; a
// horizontal bar does not check and returns false.
bool Toolbar::doLayout(bool showMore)
{
    if (!measured)
        measureButtons();
    Rect r = getClientAreaBounds();
    r.narrow(insets);
    int right = r.right, bottom = r.bottom;
    // Counting down with i - 1 as the index keeps the unsigned i from wrapping below zero when
    // leftCount is 0.
    for (unsigned i = static_cast<unsigned>(buttons.size()); i > leftCount; --i) {
        ToolbarButton* b = buttons[i - 1].get();
        bool more = b->id == kMoreId;
        if ((more && !showMore) || !b->isVisible()) {
            if (more) {
                b->setBounds(nullptr, Rect(), 0);
                b->setTabStop(false);
            }
            continue;
        }
        if (vertical) {
            int h = b->getHeight();
            // With bottom at 200 and a height of 30, the last button gets 170 to 200 and the next
            // one ends at 168.
            b->setBounds(nullptr, Rect(r.left, bottom - h, right, bottom), 0);
            bottom -= h + 2;
        } else {
            int w = b->getWidth();
            b->setBounds(nullptr, Rect(right - w, r.top, right, bottom), 0);
            right -= w + 2;
        }
        b->setTabStop((b->flags & kButtonTabStop) != 0);
    }
    bool overflow = false;
    int x = r.left, y = r.top;
    for (unsigned i = 0; i < leftCount; ++i) {
        ToolbarButton* b = buttons[i].get();
        if (!b->isVisible())
            continue;
        if (vertical) {
            int h = b->getHeight();
            // After the first button that does not fit, the later ones are left out too, even if
            // smaller, so the overflow menu continues the bar's order.
            if (!overflow && y + h <= bottom) {
                b->setBounds(nullptr, Rect(r.left, y, r.right, y + h), 0);
                b->setTabStop((b->flags & kButtonTabStop) != 0);
                y += h + 2;
            } else {
                b->setBounds(nullptr, Rect(), 0);
                b->setTabStop(false);
                overflow = true;
            }
        } else {
            int w = b->getWidth();
            b->setBounds(nullptr, Rect(x, r.top, x + w, r.bottom), 0);
            b->setTabStop((b->flags & kButtonTabStop) != 0);
            x += w + 2;
        }
    }
    return overflow;
}

// Tries without "More..." first. If something is left out, a second pass makes room for that
// button, which may push out more, and only then is the menu built from the result.
void Toolbar::layout()
{
    if (!doLayout(false))
        return;
    doLayout(true);
    Reference<IMenu> menu(createPopupMenu());
    bool any = false;
    for (unsigned i = 0; i < leftCount; ++i) {
        ToolbarButton* b = buttons[i].get();
        // Visible with empty bounds is doLayout's mark for a button that was left out.
        if (!b->isVisible() || !b->getBounds().isEmpty())
            continue;
        if (!b->text.empty()) {
            // The item carries the button's id, which onMore uses to find the button again.
            menu->addItem(static_cast<unsigned>(b->id), b->text, false);
            any = true;
        } else if (!b->icon && any) {
            // any keeps a separator from opening the menu.
            menu->addSeparator(0);
        }
    }
    setButtonMenu(kMoreId, menu);
}

// The cast relies on this listener being attached to a toolbar button, whose fire passes a
// ToolbarEvent. A choice that matches no button is ignored.
void Toolbar::onMore(IEvent* event)
{
    ToolbarButton* b = findButton(static_cast<ToolbarEvent*>(event)->getMenuChoice());
    if (b)
        b->performAction();
}

Toolbar* createToolbar(bool vertical) { return new Toolbar(vertical); }
