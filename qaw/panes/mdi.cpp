/*
 * Keeps movable, sizable and zoomable panes inside one parent area, drawing and hit-testing their
 * captions and borders in code. The area holds the panes as a front-first list whose order follows
 * activation, and each pane reports back to it when activated or destroyed. Pointer input reaches
 * a pane through its message handler, after the message filter has captured the mouse for a hover
 * near a border; presses set state flags that later moves and the release act on. A pane stores
 * both where the user put it and where it stands now, so bounds the code derives must go through
 * the derive path or they overwrite the user's choice.
 */
#include "qaw/panes/mdi.h"

#include "core/timer.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/focus.h"
#include "qaw/window/loop.h"
#include "qaw/window/windowdc.h"

namespace {

// The area constructed last. The key filter sends its keys there, and the destructor clears it
// only if no newer area has taken its place.
MDIArea* current = nullptr;

const int kSizeHintLimit = 16383;
const int kSizeCap = 16384;
const int kDeferErase = 0x2000;  // SWP_DEFERERASE

// Takes the frame's share off a size limit. Values below 1 or above 16383 pass through unchanged,
// and the rest stop at 0: with less = 7, 500 gives 493, 5 gives 0, and -1 and 20000 stay as they
// are.
int clampHint(int v, int less) { return v < 1 || v > kSizeHintLimit ? v : (v - less > 0 ? v - less : 0); }

// Names are compared as pointers, which works because they are integer resource ids and not text.
// The result is null for an id outside the table or when loading failed; a failed load is tried
// again on the next call.
ICursor* cursor(LPCSTR name)
{
    // Shared system cursors: loaded once, kept until exit.
    static struct {
        LPCSTR name;
        ICursor* cursor;
    } cache[] = {{MAKEINTRESOURCEA(32512), nullptr}, {MAKEINTRESOURCEA(32646), nullptr},
        {MAKEINTRESOURCEA(32645), nullptr}, {MAKEINTRESOURCEA(32644), nullptr},
        {MAKEINTRESOURCEA(32642), nullptr}, {MAKEINTRESOURCEA(32643), nullptr}};
    for (auto& c : cache) {
        if (c.name != name)
            continue;
        if (!c.cursor) {
            c.cursor = loadCursor(name);
            // The cache's own reference keeps the cursor alive between callers.
            if (c.cursor)
                c.cursor->addRef();
        }
        return c.cursor;
    }
    return nullptr;
}

LPCSTR const kArrow = MAKEINTRESOURCEA(32512);
LPCSTR const kSizeAll = MAKEINTRESOURCEA(32646);
LPCSTR const kSizeNS = MAKEINTRESOURCEA(32645);
LPCSTR const kSizeWE = MAKEINTRESOURCEA(32644);
LPCSTR const kSizeNWSE = MAKEINTRESOURCEA(32642);
LPCSTR const kSizeNESW = MAKEINTRESOURCEA(32643);

Point pointOf(LPARAM lParam)
{
    // The casts to short keep the sign: while the mouse is captured, a point left of or above the
    // client area is negative, and 0xFFFB must read as -5, not 65531.
    return Point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

// The caption buttons are painted in code: a 3D face with its glyph.
enum class Glyph { Close, Maximize, Restore };

void paintButton(IDC* dc, Rect const& r, Glyph glyph, bool hot, bool pressed)
{
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(r, face);
    // The face sinks only while the button is pressed and also marked hot; pressed without hot
    // draws the flat raised edge.
    bool sunken = pressed && hot;
    dc->drawEdge(r, sunken ? EDGE_SUNKEN : (hot ? EDGE_RAISED : BDR_RAISEDINNER), BF_RECT);
    Rect g = r;
    // The glyph keeps a quarter of the width free on each side: a 15 pixel button gives a margin
    // of 3 and a glyph 9 wide.
    int m = r.width() / 4;
    g.narrow(Insets(m, m, m, m));
    if (sunken)
        g.moveBy(1, 1);
    Reference<IPen> pen(createPen(PS_SOLID, dpiScale(1) > 1 ? 2 : 1, SysColor(COLOR_BTNTEXT)));
    dc->selectPen(pen);
    switch (glyph) {
    case Glyph::Close:
        dc->drawLine(g.left, g.top, g.right, g.bottom);
        dc->drawLine(g.left, g.bottom - 1, g.right, g.top - 1);
        break;
    case Glyph::Maximize:
        dc->drawRect(g);
        dc->drawLine(g.left, g.top + 1, g.right, g.top + 1);
        break;
    case Glyph::Restore: {
        // Two overlapping squares, each two thirds of the glyph: 9 wide gives 6. The back one must
        // be drawn first, as the front one is filled with the face colour to cover the lines
        // behind it.
        int s = g.width() * 2 / 3;
        Rect back(g.right - s, g.top, g.right, g.top + s);
        Rect front(g.left, g.bottom - s, g.left + s, g.bottom);
        dc->drawRect(back);
        Reference<IBrush> cover(createSolidBrush(SysColor(COLOR_BTNFACE)));
        dc->fillRect(front, cover);
        dc->drawRect(front);
        dc->drawLine(front.left, front.top + 1, front.right, front.top + 1);
        break;
    }
    }
}

}  // namespace

MDIArea* currentMDIArea() { return current; }

// ---- the area

MDIArea::MDIArea() { current = this; }

MDIArea::~MDIArea()
{
    if (current == this)
        current = nullptr;
}

void* MDIArea::cast(unsigned id)
{
    if (id == iid::MdiArea)
        return this;
    return IWindow::cast(id);
}

void MDIArea::realize(IWindow* parent)
{
    createLightCanvas(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0);
    // Panes are top windows, which the toolkit creates only when added to a
    // realized parent: create those added before, back to front.
    for (size_t i = panes.size(); i > 0; --i) {
        // The list is front first, so counting down creates the rearmost pane first. The index
        // runs one above the element because an unsigned count can't go below 0 to end the loop.
        IWindow* pane = panes[i - 1].get();
        if (!pane->isRealized())
            pane->create(this);
    }
}

void MDIArea::add(IWindow* child)
{
    // A new pane goes to the front of the list but does not become the active one; that takes
    // activatePane() or bringToFront(). Children that are not panes are left out of the list.
    if (child && child->cast(iid::MdiPane))
        panes.insert(panes.begin(), Reference<IWindow>(child));
    IWindow::add(child);
}

// A front-to-back snapshot. Later reordering does not disturb it, but the plain pointers do not
// keep the panes alive.
vector<IWindow*> MDIArea::getPanes()
{
    vector<IWindow*> out;
    for (auto& p : panes)
        out.push_back(p.get());
    return out;
}

void MDIArea::activatePane(IWindow* pane)
{
    // Climbs from the focused window to its top window. If that is already this pane, the focus is
    // left alone, so a click on the caption does not take it from the field being edited.
    IWindow* top = IWindow::getFocusWindow();
    while (top && !top->isTopWindow())
        top = top->getParent();
    if (top != pane)
        pane->requestFocus();
    bringToFront(pane);
}

// Returns panes.size() when the pane is not in the list; callers must test for that before using
// the index.
unsigned MDIArea::indexOf(IWindow* pane)
{
    unsigned at = 0;
    while (at < panes.size() && panes[at].get() != pane)
        ++at;
    return at;
}

void MDIArea::bringToFront(IWindow* pane)
{
    unsigned at = indexOf(pane);
    if (at == panes.size())
        return;
    // Erasing drops the list's reference, so this one holds the pane until it is inserted again.
    // Bringing C forward turns A B C into C A B.
    Reference<IWindow> keep = panes[at];
    panes.erase(panes.begin() + at);
    panes.insert(panes.begin(), keep);
    IWindow* previous = active;
    active = pane;
    // The caption colour depends on which pane is active, so both the old and the new one repaint.
    // The old one may be null.
    for (IWindow* w : {previous, pane}) {
        MdiChildFrame* frame = w ? static_cast<MdiChildFrame*>(w->cast(iid::MdiPane)) : nullptr;
        if (frame && frame->isRealized()) {
            Rect c = frame->captionRect();
            // One pixel wider on the left, top and right than the caption, to take in the edge
            // line that paint() draws around it.
            frame->invalidate(Rect(c.left - 1, c.top - 1, c.right + 1, c.bottom), false);
        }
    }
    if (pane->isRealized())
        SetWindowPos(pane->getHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void MDIArea::paneDestroyed(IWindow* pane)
{
    unsigned at = indexOf(pane);
    if (at == panes.size())
        return;
    Reference<IWindow> keep = panes[at];
    if (active == pane) {
        // Cleared before the next pane is activated, so bringToFront() does not treat the dying
        // pane as the previous active one.
        active = nullptr;
        // Picks the frontmost pane other than the dying one: index 1 if that one is in front, else
        // 0.
        if (panes.size() >= 2)
            activatePane(panes[at == 0 ? 1 : 0].get());
    }
    // Activating the next pane reordered the list.
    at = indexOf(pane);
    if (at < panes.size())
        panes.erase(panes.begin() + at);
}

// Forward sends the front pane to the end of the list and activates the next, A B C to B C A;
// backward activates the last one, giving C A B. Repeated steps therefore visit every pane instead
// of swapping two.
void MDIArea::cycle(bool forward)
{
    if (panes.size() < 2)
        return;
    if (forward) {
        Reference<IWindow> front = panes[0];
        panes.erase(panes.begin());
        panes.push_back(front);
        activatePane(panes[0].get());
    } else {
        activatePane(panes[panes.size() - 1].get());
    }
}

void MDIArea::layout()
{
    // A minimized main window offers no real room to fit panes into, so they keep their bounds
    // until a later layout.
    IWindow* main = getMainWindow();
    if (main && main->isMinimized())
        return;
    Rect client = getClientAreaBounds();
    for (auto& p : panes) {
        if (MdiChildFrame* frame = static_cast<MdiChildFrame*>(p->cast(iid::MdiPane)))
            frame->place(client);
    }
}

// A hint of -1 means no limit and gives the default 600 by 450; other values are raised to at
// least 300 by 160. So (-1, 100) gives (600, 160).
Point MDIArea::computeSize(int width, int height)
{
    int w = width == -1 ? 600 : width;
    int h = height == -1 ? 450 : height;
    return Point(w > 300 ? w : 300, h > 160 ? h : 160);
}

void MDIArea::dpiChanged()
{
    IWindow::dpiChanged();
    for (auto& p : panes) {
        if (MdiChildFrame* frame = static_cast<MdiChildFrame*>(p->cast(iid::MdiPane))) {
            // The pane takes in the new scale first, then its stored unscaled bounds are turned
            // into pixels at that scale.
            frame->doDpiChange();
            frame->restoreCurrentBounds();
        }
    }
}

void MDIArea::onFocus()
{
    // The area holds no focus itself while a pane is active; the pane's own onFocus() then picks
    // the field.
    if (active)
        active->requestFocus();
}

void MDIArea::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    Color shadow = SysColor(COLOR_BTNSHADOW);
    Reference<IPen> dark(createPen(shadow.brightness(70)));
    Reference<IPen> light(createPen(shadow.brightness(130)));
    dc->selectPen(dark);
    dc->drawTopLeftEdge(r);
    dc->selectPen(light);
    dc->drawLine(r.right - 1, r.top, r.right - 1, r.bottom);
    dc->drawLine(r.left, r.bottom - 1, r.right, r.bottom - 1);
    Reference<IBrush> fill(createSolidBrush(shadow));
    // Filled one pixel in on each side, so the edge lines just drawn survive.
    dc->fillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), fill);
}

MDIArea* createMDIArea() { return new MDIArea; }

// ---- the pane

MdiChildFrame::MdiChildFrame(string const& title, int hgap, int vgap)
    : content(createSurroundedPane(hgap, vgap))
{
    IWindow::setText(title);
    add(content);
    // A pane starts hidden, and realize() accordingly leaves out WS_VISIBLE.
    setVisible(false);
    // Made once and handed to each timer. An id of -1 means that no timer is pending.
    layoutListener = newMemberListener(this, &MdiChildFrame::layoutTimerFired);
    moveListener = newMemberListener(this, &MdiChildFrame::moveTimerFired);
}

MdiChildFrame::~MdiChildFrame()
{
    // A pending timer would call a listener bound to this object, so both must go before the
    // memory does.
    if (layoutTimer >= 0)
        removeTimerByID(static_cast<unsigned>(layoutTimer));
    if (moveTimer >= 0)
        removeTimerByID(static_cast<unsigned>(moveTimer));
}

void MdiChildFrame::realize(IWindow* parent)
{
    createLightCanvas(parent, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
}

void MdiChildFrame::destroyed()
{
    if (layoutTimer >= 0)
        removeTimerByID(static_cast<unsigned>(layoutTimer));
    layoutTimer = -1;
    stopMoving();
    lastFocus = nullptr;
    // The area drops its reference to the pane in paneDestroyed(), and the base class still has
    // work to do afterwards; this reference keeps the object alive until then.
    Reference<IWindow> self = keepAlive(static_cast<IWindow*>(this));
    if (MDIArea* a = area())
        a->paneDestroyed(this);
    IWindow::destroyed();
}

// Null when the pane has no parent or its parent is not an MDI area, so callers must check.
MDIArea* MdiChildFrame::area()
{
    IWindow* parent = getParent();
    return parent ? static_cast<MDIArea*>(parent->cast(iid::MdiArea)) : nullptr;
}

bool MdiChildFrame::isActivePane()
{
    MDIArea* a = area();
    return a && a->getActivePane() == this;
}

void* MdiChildFrame::cast(unsigned id)
{
    if (id == iid::Window || id == iid::MdiPane)
        return static_cast<IWindow*>(this);
    // The pane forwards the surrounded pane's operations, but it is not one:
    // a caller asking for that interface gets the content pane itself.
    return content->cast(id);
}

void MdiChildFrame::activate()
{
    if (MDIArea* a = area())
        a->bringToFront(this);
}

namespace {

// Counts a window as inside itself; a null window is inside nothing.
bool inside(IWindow* window, IWindow* ancestor)
{
    for (IWindow* w = window; w; w = w->getParent())
        if (w == ancestor)
            return true;
    return false;
}

}  // namespace

void MdiChildFrame::onFocus()
{
    // Activating the main window again (as closing a message box does) comes
    // here: the field that had the focus, the one an error named, keeps it.
    Reference<IWindow> last = lastFocus;
    // The remembered window may since have been destroyed, hidden, disabled or moved out of this
    // pane; in those cases the content gets the focus.
    if (last && last != this && last->isRealized() && !last->isDestroyed() && last->isShown() &&
        last->isEnabled() && inside(last, this)) {
        last->requestFocus();
        // The request may not have taken effect. If the focus did not arrive, control goes on to
        // the content pane.
        if (IWindow::getFocusWindow() == last.get())
            return;
    }
    // The content pane takes no keys of its own. It hands the focus on only
    // to lightweight children, so a pane that holds nothing but a native
    // window (a terminal view) gives it to that window's first tab stop here.
    content->requestFocus();
    if (IWindow::getFocusWindow() == content.get())
        focusFirstChild(content);
}

void MdiChildFrame::onChildFocus(IWindow* child)
{
    IWindow* now = IWindow::getFocusWindow();
    // Remembers the window that really has the focus, not the child passed in. The content pane is
    // left out, since returning to it would lose the field that was in use.
    if (now && now != content.get() && inside(now, this))
        lastFocus = now;
    IWindow::onChildFocus(child);
}

Point MdiChildFrame::captionSize()
{
    // The size is cached and (0, 0) marks it stale. Whatever changes the title, the font scale or
    // the caption window must reset it, or the buttons, the content and the hit tests keep the old
    // height.
    if (caption.x == 0 && caption.y == 0) {
        Reference<IDC> dc(createWindowDC(this));
        Point text(0, 0);
        if (dc) {
            dc->selectFont(getDefaultGUIFont());
            // A line high whatever the title holds: an untitled pane keeps
            // a caption to grab and its buttons whole.
            TEXTMETRICA tm = {};
            dc->getTextMetrics(&tm);
            Point title = dc->getTextSize(getText());
            text = Point(title.x, title.y > tm.tmHeight ? title.y : int(tm.tmHeight));
        }
        int h = text.y + 8;
        int w = text.x + 8;
        if (captionWindow) {
            Point c = captionWindow->computeSize(0, 0);
            // The caption grows to hold its window with 4 pixels to spare: text 13 high gives 21,
            // and a window 22 high raises that to 26.
            h = h > c.y + 4 ? h : c.y + 4;
            w = text.x + c.x + 12;
        }
        caption = Point(w, h);
    }
    return caption;
}

Rect MdiChildFrame::captionRect()
{
    Rect client = getClientAreaBounds();
    return Rect(2, 2, client.right - 2, 2 + captionSize().y);
}

// A square centred vertically, 3 pixels from the caption's right end. At scale 1, in a pane 300
// wide with a caption 21 high, it is (280, 5, 295, 20), and maximizeRect() puts its own at (263,
// 5, 278, 20).
Rect MdiChildFrame::closeRect()
{
    Rect c = captionRect();
    int s = dpiScale(15);
    int top = c.top + (c.height() - s) / 2;
    return Rect(c.right - 3 - s, top, c.right - 3, top + s);
}

Rect MdiChildFrame::maximizeRect()
{
    Rect r = closeRect();
    r.moveBy(-(r.width() + 2), 0);
    return r;
}

// Sets horizontal to -1 for left and 1 for right, vertical to -1 for top and 1 for bottom, and 0
// for neither. Both nonzero means a corner.
void MdiChildFrame::hitEdges(Point const& p, int& horizontal, int& vertical)
{
    horizontal = vertical = 0;
    Rect client = getClientAreaBounds();
    // A point outside the pane is on no edge of it: the pane holds the
    // capture from a hover on its border, and the pointer leaving it must
    // give the capture back, so a click there reaches the window under it.
    if (maximized || !client.includes(p))
        return;
    int zh, zv;
    // Over the caption the top band is thinner, which leaves more height to grab for a move, while
    // the side bands are wider.
    if (captionRect().includes(p) && !closeRect().includes(p)) {
        zh = emToPixels(0.6f);
        zv = emToPixels(0.4f);
    } else {
        zh = emToPixels(0.4f);
        zv = emToPixels(0.6f);
    }
    // The first pass decides whether the point is on an edge at all; the second repeats the test
    // with wider bands to find corners. With an em of 10 pixels, a point 3 from the left and 11
    // from the bottom is first on the left edge only, then, with bands of 12, on the bottom left
    // corner.
    for (int pass = 0; pass < 2; ++pass) {
        horizontal = p.x < client.left + zh ? -1 : (p.x >= client.right - zh ? 1 : 0);
        vertical = p.y < client.top + zv ? -1 : (p.y >= client.bottom - zv ? 1 : 0);
        if (!horizontal && !vertical)
            return;
        // On an edge: a corner reaches 1.2 em along the adjacent edge.
        zh = zv = emToPixels(1.2f);
    }
}

void MdiChildFrame::innerLayout()
{
    Rect inner = getClientAreaBounds();
    // These margins add up to 7 pixels each way, the same 7 that computeSize() uses; the two must
    // change together.
    inner.narrow(Insets(3, 3, 4, 4));
    if (captionWindow) {
        Point s = captionWindow->computeSize(0, 0);
        captionWindow->setBounds(nullptr, Rect(Point(inner.left + 1, inner.top + 1), s), 0);
    }
    inner.top += captionSize().y;
    // A pane shorter than its frame and caption gives the content an empty rectangle, not one
    // turned upside down.
    if (inner.bottom < inner.top)
        inner.bottom = inner.top;
    content->setBounds(nullptr, inner, 0);
}

void MdiChildFrame::layout()
{
    // Kept unscaled so that restoreCurrentBounds() can rebuild it after a change of scale. The
    // restore bounds are filled here only if nothing has set them yet.
    currentBounds = dpiUnscaleExact(getBounds());
    if (restoreBounds.isEmpty() && !maximized)
        restoreBounds = DpiBounds::ofPixels(getBounds());
    innerLayout();
}

Point MdiChildFrame::computeSize(int width, int height)
{
    int ch = captionSize().y;
    // Takes frame and caption off the limits, asks the content, and adds them back. With a caption
    // of 21, a limit of 400 by 300 reaches the content as 393 by 272, and an answer of 200 by 100
    // becomes 207 by 128.
    Point s = content->computeSize(clampHint(width, 7), clampHint(height, ch + 7));
    int w = s.x + 7, h = s.y + ch + 7;
    return Point(w < kSizeCap ? w : kSizeCap, h < kSizeCap ? h : kSizeCap);
}

void MdiChildFrame::dpiChanged()
{
    // Reset before the base call, so a layout made during it measures the caption anew.
    caption = Point(0, 0);
    IWindow::dpiChanged();
}

bool MdiChildFrame::setBounds(IBoundsContext* ctx, Rect const& r, int flags)
{
    bool ok = IWindow::setBounds(ctx, r, flags);
    // Bounds given from outside (the window manager opening or fitting the
    // pane) are where it is to stand; those it derives itself are not.
    if (!deriving && !maximized && !r.isEmpty())
        restoreBounds = DpiBounds::ofPixels(r);
    return ok;
}

void MdiChildFrame::deriveBounds(Rect const& r, int flags)
{
    // The old value is put back instead of false, so a nested call does not end the derived state
    // of the one around it.
    bool was = deriving;
    deriving = true;
    setBounds(nullptr, r, flags);
    deriving = was;
}

void MdiChildFrame::restoreCurrentBounds()
{
    if (!currentBounds.isEmpty())
        deriveBounds(dpiScale(currentBounds), kDeferErase);
}

// Fits the user's bounds into the area without changing them, so a larger area later gives the
// full size back. The limits on top and left keep the caption within reach when the area has
// shrunk.
Rect MdiChildFrame::restoredIn(Rect const& a)
{
    Rect target = restoreBounds.toPixels();
    if (target.width() > a.width())
        target.right = target.left + a.width();
    if (target.height() > a.height())
        target.bottom = target.top + a.height();
    int topLimit = a.bottom - captionSize().y;
    if (target.top > topLimit)
        target.top = topLimit;
    int leftLimit = a.right - dpiScale(16);
    if (target.left > leftLimit)
        target.left = leftLimit;
    return target;
}

void MdiChildFrame::place(Rect const& a)
{
    Rect target;
    if (maximized) {
        // A maximized pane takes the whole room whatever its content asks
        // for: a table answers its least size to any limit.
        Rect room(a.left - 2, a.top - 4, a.right + 3, a.bottom + 4);
        target = Rect(Point(-2, -3), room.getSize());
    } else {
        target = restoredIn(a);
        if (target == getBounds())
            return;
    }
    deriveBounds(target, kDeferErase);
}

void MdiChildFrame::maximize(bool on)
{
    if (on == maximized)
        return;
    // Must be set before place(), which chooses its branch by it. The restore bounds stay
    // untouched while maximized, so switching back finds the old position.
    maximized = on;
    if (MDIArea* a = area())
        place(a->getClientAreaBounds());
    if (isRealized())
        invalidate(maximizeRect(), false);
}

Rect MdiChildFrame::getRestoreBounds() { return restoreBounds.toPixels(); }

void MdiChildFrame::setText(string const& text)
{
    IWindow::setText(text);
    caption = Point(0, 0);
    if (isRealized())
        invalidate(captionRect(), false);
}

void MdiChildFrame::doRelayout()
{
    // Requests that come in while a timer is pending share it, so a burst of changes costs one
    // layout.
    if (layoutTimer < 0)
        layoutTimer = static_cast<int>(addTimer(1, layoutListener, nullptr, false));
}

void MdiChildFrame::layoutTimerFired(IEvent*)
{
    layoutTimer = -1;
    if (!isRealized())
        return;
    if (maximized) {
        // The area decides a maximized pane's bounds, so only its inside is laid out again.
        innerLayout();
        return;
    }
    // The content raises the pane from where the user put it and the size
    // he gave it, which stay the restore bounds: room a filter row or a
    // larger font took is given back once they are gone, and a zoom round
    // trip ends where it began. The pane grows only into room the area
    // has: moved, it would take its controls from under a still pointer. A
    // list left short scrolls.
    MDIArea* a = area();
    bool was = deriving;
    // Marks the growth as derived; otherwise setBounds() would record it as the size the user
    // chose.
    deriving = true;
    relayoutFrom(a && !restoreBounds.isEmpty() ? restoredIn(a->getClientAreaBounds()) : getBounds(), true);
    deriving = was;
    currentBounds = dpiUnscaleExact(getBounds());
    if (restoreBounds.isEmpty())
        restoreBounds = DpiBounds::ofPixels(getBounds());
}

void MdiChildFrame::moveTimerFired(IEvent*)
{
    moveTimer = -1;
    cursorSizeAll = true;
    // A still pointer sends no messages that would ask for a cursor, so it is set directly.
    if (moving)
        SetCursor(cursor(kSizeAll)->getHandle());
}

void MdiChildFrame::stopMoving()
{
    moving = false;
    cursorSizeAll = false;
    if (moveTimer >= 0)
        removeTimerByID(static_cast<unsigned>(moveTimer));
    moveTimer = -1;
}

// Another window took the pointer before the button came up here: the drag
// or press it began is over, or the next move seen without the button would
// still move or size the pane from where the press was.
void MdiChildFrame::pointerTaken()
{
    stopMoving();
    // Clearing the edges ends a sizing drag in the same way as stopMoving() ends a move.
    edgeH = edgeV = 0;
    doubleClicked = false;
    if (closePressed || maximizePressed) {
        closePressed = maximizePressed = false;
        invalidate(closeRect(), false);
        invalidate(maximizeRect(), false);
    }
}

void MdiChildFrame::setInsets(Insets const& insets) { content->setInsets(insets); }
void MdiChildFrame::setGaps(int hgap, int vgap) { content->setGaps(hgap, vgap); }
void MdiChildFrame::setCenter(IWindow* w) { content->setCenter(w); }
void MdiChildFrame::setTop(IWindow* w) { content->setTop(w); }
void MdiChildFrame::setBottom(IWindow* w) { content->setBottom(w); }
void MdiChildFrame::setLeft(IWindow* w) { content->setLeft(w); }
void MdiChildFrame::setRight(IWindow* w) { content->setRight(w); }

void MdiChildFrame::setCaptionWindow(IWindow* w)
{
    // The pane destroys the caption window it replaces; null just removes it. The cached caption
    // size includes that window, so it is reset before the layout.
    if (captionWindow)
        captionWindow->destroy();
    captionWindow = w;
    if (w)
        add(w);
    caption = Point(0, 0);
    relayout();
}

ICursor* MdiChildFrame::getCursor(Point const& p)
{
    if (moving)
        return cursor(kSizeAll);
    if (closePressed)
        return cursor(kArrow);
    // A sizing drag keeps the cursor of the edge it began on, even when the pointer has run ahead
    // of the border; without a drag the edges under the pointer decide.
    int h = edgeH, v = edgeV;
    if (!h && !v)
        hitEdges(p, h, v);
    // Equal signs are top left (-1, -1) or bottom right (1, 1); unequal ones are the other two
    // corners.
    if (h && v)
        return cursor(h == v ? kSizeNWSE : kSizeNESW);
    if (h)
        return cursor(kSizeWE);
    if (v)
        return cursor(kSizeNS);
    return cursor(kArrow);
}

bool MdiChildFrame::mouseDown(Point const& p)
{
    if (!getClientAreaBounds().includes(p)) {
        // Only a capture kept from a hover brings a press from outside: it
        // is not this pane's.
        releaseCursor();
        return false;
    }
    // Activation moves the focus and so can run other windows' handlers; this keeps the pane alive
    // until the press is done.
    Reference<IWindow> self = keepAlive(static_cast<IWindow*>(this));
    if (MDIArea* a = area())
        a->activatePane(this);
    int h, v;
    hitEdges(p, h, v);
    if (h || v) {
        edgeH = h;
        edgeV = v;
        // Kept in screen coordinates, because the pane's client coordinates shift as the pane
        // itself moves.
        dragStart = toScreen(p);
        startBounds = getBounds();
        captureCursor();
        return true;
    }
    // A press on the content or the caption window has activated the pane but is otherwise left to
    // normal handling.
    if (!captionRect().includes(p) || (captionWindow && captionWindow->getBounds().includes(p)))
        return false;
    if (closeRect().includes(p)) {
        closePressed = closeHot = true;
        invalidate(closeRect(), false);
        captureCursor();
        return true;
    }
    if (maximizeRect().includes(p)) {
        maximizePressed = maximizeHot = true;
        invalidate(maximizeRect(), false);
        captureCursor();
        return true;
    }
    // A maximized pane swallows the press on its caption but does not start a move.
    if (maximized)
        return true;
    moving = true;
    if (moveTimer >= 0)
        removeTimerByID(static_cast<unsigned>(moveTimer));
    moveTimer = static_cast<int>(addTimer(GetDoubleClickTime(), moveListener, nullptr, false));
    dragStart = toScreen(p);
    captureCursor();
    return true;
}

bool MdiChildFrame::mouseMove(Point const& p)
{
    MDIArea* a = area();
    Point s = toScreen(p);
    if (moving && a) {
        Rect client = a->getClientAreaBounds();
        Rect b = getBounds();
        int dx = s.x - dragStart.x, dy = s.y - dragStart.y;
        int ch = captionSize().y;
        // Limits the step so the caption can still be reached. In an area of 400 by 300 with a
        // caption of 21, the top stays within 0 to 279, the left at most 384 and the right at
        // least 44. The test against 0 comes last, so the top wins when the area is shorter than
        // the caption.
        if (b.top + dy > client.height() - ch)
            dy = client.height() - ch - b.top;
        if (b.top + dy < 0)
            dy = -b.top;
        if (b.left + dx > client.width() - 16)
            dx = client.width() - 16 - b.left;
        if (b.right + dx < 44)
            dx = 44 - b.right;
        b.moveBy(dx, dy);
        deriveBounds(b, kDeferErase);
        // A move keeps the size the user gave, not what the content took.
        Rect moved = getBounds();
        Point size = restoreBounds.isEmpty() ? moved.getSize() : restoreBounds.toPixels().getSize();
        restoreBounds = DpiBounds::ofPixels(Rect(moved.topLeft(), size));
        // Advances by the step actually made, not by the pointer's. A pointer that ran 50 pixels
        // past a limit must come back those 50 before the pane follows again.
        dragStart = Point(dragStart.x + dx, dragStart.y + dy);
        a->update();
        return true;
    }
    if (closePressed)
        return true;
    if ((edgeH || edgeV) && a) {
        // Sizing starts from the bounds at the press each time, so limits applied on one move do
        // not add up over the next.
        Rect r = startBounds;
        int dx = s.x - dragStart.x, dy = s.y - dragStart.y;
        if (edgeH < 0)
            r.left += dx;
        else if (edgeH > 0)
            r.right += dx;
        if (edgeV < 0)
            r.top += dy;
        else if (edgeV > 0)
            r.bottom += dy;
        fitWindowInsideRect(r, computeSize(0, 0), a->getClientAreaBounds());
        deriveBounds(r, kDeferErase);
        // deriveBounds() does not record the result, but here the user chose the size, so it is
        // stored explicitly.
        restoreBounds = DpiBounds::ofPixels(getBounds());
        a->update();
        return true;
    }
    bool onClose = closeRect().includes(p), onMaximize = maximizeRect().includes(p);
    if (onClose != closeHot) {
        closeHot = onClose;
        invalidate(closeRect(), false);
    }
    if (onMaximize != maximizeHot) {
        maximizeHot = onMaximize;
        invalidate(maximizeRect(), false);
    }
    int h, v;
    // Gives back the capture that the key filter took for a hover, once the pointer has left the
    // border.
    hitEdges(p, h, v);
    // A pressed maximize button keeps the capture, so its release still arrives.
    if (!h && !v && !maximizePressed && hasCapturedCursor())
        releaseCursor();
    return false;
}

bool MdiChildFrame::mouseUp(Point const& p)
{
    Reference<IWindow> self = keepAlive(static_cast<IWindow*>(this));
    if (doubleClicked) {
        doubleClicked = false;
        maximize(!maximized);
    } else if (moving) {
        stopMoving();
        releaseCursor();
    } else if (closePressed) {
        closePressed = false;
        releaseCursor();
        invalidate(closeRect(), false);
        // Letting go away from the button cancels the close. The reference at the top keeps the
        // object valid through destroy().
        if (closeRect().includes(p))
            destroy();
    } else if (maximizePressed) {
        maximizePressed = false;
        releaseCursor();
        maximize(!maximized);
    } else {
        // The capture is kept here; the next move gives it back if the pointer is no longer on an
        // edge.
        edgeH = edgeV = 0;
    }
    return true;
}

bool MdiChildFrame::doubleClick(Point const& p)
{
    if (!captionRect().includes(p) || closeRect().includes(p) || maximizeRect().includes(p))
        return false;
    if (captionWindow && captionWindow->getBounds().includes(p))
        return false;
    // Only noted here; the toggle waits for the button release, which mouseUp() checks for before
    // anything else.
    doubleClicked = true;
    return true;
}

bool MdiChildFrame::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    bool handled = false;
    switch (msg) {
    case WM_LBUTTONDOWN:
        handled = mouseDown(pointOf(lParam));
        break;
    case WM_MOUSEMOVE:
        handled = mouseMove(pointOf(lParam));
        break;
    case WM_LBUTTONUP:
        // A release is taken only if a press began here; others go on to the base class.
        handled = (moving || doubleClicked || closePressed || maximizePressed || edgeH || edgeV) &&
            mouseUp(pointOf(lParam));
        break;
    case WM_LBUTTONDBLCLK:
        handled = doubleClick(pointOf(lParam));
        break;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. When the pane takes it again itself, as a
        // press after a hover does, the drag state just set must survive.
        if (reinterpret_cast<HWND>(lParam) != getHandle())
            pointerTaken();
        break;
    default:
        return IWindow::onMsg(msg, wParam, lParam, result);
    }
    if (handled) {
        *result = 0;
        return true;
    }
    return IWindow::onMsg(msg, wParam, lParam, result);
}

void MdiChildFrame::paint(IDC* dc)
{
    Rect r = getClientAreaBounds();
    // A maximized pane hangs over the area's edges, so its outline is drawn 2 pixels further in.
    if (maximized)
        r.narrow(Insets(2, 2, 2, 2));
    Rect c = captionRect();
    Reference<IPen> outline(createPen(maximized ? SysColor(COLOR_BTNSHADOW) : Color(0, 0, 0)));
    dc->selectPen(outline);
    dc->drawRect(r);
    r.narrow(Insets(1, 1, 1, 1));
    if (!maximized) {
        Reference<IPen> light(createPen(SysColor(COLOR_BTNFACE).brightness(120)));
        dc->selectPen(light);
        dc->drawLine(r.left + 1, c.bottom, r.left + 1, r.bottom);
        dc->drawTopLeftEdge(r);
        Reference<IPen> dark(createPen(SysColor(COLOR_BTNSHADOW)));
        dc->selectPen(dark);
        dc->drawLine(r.right - 1, r.top, r.right - 1, r.bottom);
        dc->drawLine(r.left, r.bottom - 1, r.right, r.bottom - 1);
        r.narrow(Insets(1, 1, 1, 1));
    }
    Color bar = isActivePane() ? Color(57, 60, 198).brightness(110) : SysColor(COLOR_BTNFACE).brightness(80);
    Reference<IBrush> barBrush(createSolidBrush(bar));
    dc->fillRect(c, barBrush);
    Reference<IPen> edge(createPen(bar.brightness(130)));
    dc->selectPen(edge);
    dc->drawTopLeftEdge(Rect(c.left - 1, c.top - 1, c.right + 1, c.bottom));

    dc->selectFont(getDefaultGUIFont());
    dc->setBkMode(TRANSPARENT);
    dc->setTextColor(SysColor(COLOR_WINDOW));
    int x = c.left + 4;
    if (captionWindow)
        x += captionWindow->getBounds().width() + 4;
    // Keeps room for the two buttons. With a caption from 2 to 298 at scale 1 and no caption
    // window, x is 6 and the title gets 298 - 6 - 30 - 5 = 257 pixels; with nothing left it is not
    // drawn.
    int room = c.right - x - dpiScale(30) - 5;
    if (room > 0)
        dc->textOut(x, c.top + 5, dc->ellipsize(getText(), room, nullptr));

    paintButton(dc, closeRect(), Glyph::Close, closeHot, closePressed);
    paintButton(
        dc, maximizeRect(), maximized ? Glyph::Restore : Glyph::Maximize, maximizeHot, maximizePressed);

    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(Rect(r.left, c.bottom, r.right, r.bottom), face);
}

MdiChildFrame* createMDIPane(string const& title, IIcon*, int hgap, int vgap)
{
    return new MdiChildFrame(title, hgap, vgap);
}

// ---- the key filter

bool mdiKeyFilter(MSG* msg)
{
    // The border bands can reach over the pane's children, which would receive the mouse
    // themselves. Capturing on hover sends the following moves and the press to the pane; an
    // existing capture is left alone.
    if (msg->message == WM_MOUSEMOVE && !GetCapture()) {
        IWindow* w = IWindow::findWindow(msg->hwnd);
        IWindow* top = w ? w->getTopParent() : nullptr;
        MdiChildFrame* pane = top ? static_cast<MdiChildFrame*>(top->cast(iid::MdiPane)) : nullptr;
        if (!pane)
            return false;
        POINT pt = {static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
        // The message holds coordinates of the window it was sent to, while hitEdges() expects the
        // pane's.
        MapWindowPoints(msg->hwnd, pane->getHandle(), &pt, 1);
        int h, v;
        pane->hitEdges(Point(pt.x, pt.y), h, v);
        if (!h && !v)
            return false;
        pane->captureCursor();
        return true;
    }
    // Keys pressed with Alt are passed on, so Alt+F4 does not close a pane here.
    if ((msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !current || GetKeyState(VK_MENU) < 0)
        return false;
    // The key is consumed even when no pane is active.
    if (msg->wParam == VK_F4) {
        if (IWindow* active = current->getActivePane())
            active->destroy();
        return true;
    }
    if ((msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) || msg->wParam == VK_F6) {
        // A nonnegative key state means Shift is up, which cycles forward; with Shift held it goes
        // backward.
        current->cycle(GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    return false;
}
