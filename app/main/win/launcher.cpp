/*
 * Runs the launcher, a column of rows beside a banner, and the popups that its groups open.
 * Entries live in a tree of IMenuEntry objects: the root group holds plain items and groups, and
 * each popup is a second Launcher over one of those groups. The main launcher takes the mouse
 * input, holds the capture and passes points down to the popup through track, press and release.
 * Shared state holds the main launcher, the pictures and the window manager's adapter. Changes to
 * the tree go through changed(), which decides again which rows fit and which overflow into
 * "More".
 */
#include "app/main/launcher.h"

#include "app/art.h"
#include "app/main/win/launcherwindow.h"
#include "core/launcher.h"
#include "core/timer.h"
#include "core/trace.h"
#include "core/vector.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// The largest unsigned value, so "More" sorts behind items of any smaller order.
constexpr unsigned kMoreOrder = 0xFFFFFFFF;
constexpr unsigned kPopupDelay = 200;
char const* const kMoreName = "More";

// A plain item: a text, an optional icon and what choosing it does.
class LauncherEntry : public IMenuEntry {
public:
    LauncherEntry(string const& text, IIcon* icon, EventListener* listener)
        : text(text), icon(icon), listener(listener)
    {
    }
    // A plain item is a leaf: it has no children and refuses new ones, and its index conversions
    // return their argument unchanged.
    void getText(string& out) override { out = text; }
    IIcon* getIcon() override { return icon; }
    void setIcon(IIcon* newIcon) override { icon = newIcon; }
    bool isGroup() override { return false; }
    unsigned count() override { return 0; }
    IMenuEntry* itemAt(unsigned) override { return nullptr; }
    bool add(IMenuEntry*, unsigned) override { return false; }
    void remove(IMenuEntry*) override {}
    int shownToIndex(int n) override { return n; }
    int shownBefore(int index) override { return index; }
    void setShown(unsigned, bool) override {}
    bool isShown(unsigned) override { return true; }
    void choose() override
    {
        // An item without a listener does nothing when chosen. The event is held in a Reference
        // for the length of the delivery.
        if (listener) {
            Reference<IEvent> event(new IEvent);
            deliverEvent(listener, event);
        }
    }

protected:
    string text;
    Reference<IIcon> icon;
    Reference<EventListener> listener;
};

// A group: its items keep their order, and the items of every group but
// "More" stay sorted by text.
class LauncherGroup : public LauncherEntry {
public:
    LauncherGroup(string const& name, bool alphabetical)
        : LauncherEntry(name, nullptr, nullptr), alphabetical(alphabetical)
    {
    }
    bool isGroup() override { return true; }
    unsigned count() override { return items.size(); }
    IMenuEntry* itemAt(unsigned index) override
    {
        return index < items.size() ? items[index].entry.get() : nullptr;
    }
    bool add(IMenuEntry* entry, unsigned order) override
    {
        // Starts at the end, where an entry goes if nothing has to come after it.
        size_t at = items.size();
        if (alphabetical) {
            string newText, other;
            entry->getText(newText);
            // Stops at the first text greater than the new one, so equal texts keep their order of
            // arrival. The order number is stored but has no say here.
            for (at = 0; at < items.size(); ++at) {
                items[at].entry->getText(other);
                if (other.compare(newText) > 0)
                    break;
            }
        } else {
            // Steps back over higher orders only, so equal orders keep their order of arrival.
            // With orders 10, 20, 20, a new 20 goes to index 3 and a new 15 to index 1.
            while (at > 0 && items[at - 1].order > order)
                --at;
        }
        items.insert(items.begin() + at, Item {entry, order, true});
        return true;
    }
    void remove(IMenuEntry* entry) override
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].entry.get() == entry) {
                // Erasing shifts the later indices, so the loop must not go on. Entries are
                // matched by pointer, not by text.
                items.erase(items.begin() + i);
                return;
            }
    }
    int shownToIndex(int n) override
    {
        // Turns a visible row number into an index. With items shown, hidden, shown, row 1 gives
        // index 2: the first item brings n to 0, the hidden one is skipped and the third matches.
        // Past the last shown row the result is -1.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].shown && n-- == 0)
                return static_cast<int>(i);
        return -1;
    }
    int shownBefore(int index) override
    {
        // The reverse of shownToIndex: in the same list of shown, hidden, shown, index 2 has one
        // shown row before it.
        int n = 0;
        for (int i = 0; i < index && i < static_cast<int>(items.size()); ++i)
            n += items[i].shown ? 1 : 0;
        return n;
    }
    void setShown(unsigned index, bool shown) override
    {
        // Hiding keeps the item and its index in the list, so both stay valid when it is shown
        // again.
        if (index < items.size())
            items[index].shown = shown;
    }
    bool isShown(unsigned index) override { return index < items.size() && items[index].shown; }
    void choose() override {}

private:
    struct Item {
        Reference<IMenuEntry> entry;
        unsigned order;
        bool shown;
    };
    vector<Item> items;
    bool alphabetical;
};

// The window manager's entry of one window, shown under its current title.
class ManagedEntry : public LauncherEntry {
public:
    // The icon is taken once, here, while the text is asked for again each time it is needed. The
    // base text stays empty and there is no listener, because choose() activates the window
    // instead.
    explicit ManagedEntry(ILauncherEntry* managed)
        : LauncherEntry(string(), managed->getIcon(), nullptr), managed(managed)
    {
    }
    void getText(string& out) override { out = managed->getText(); }
    void choose() override { managed->activate(); }
    ILauncherEntry* getManaged() { return managed; }

private:
    Reference<ILauncherEntry> managed;
};

// Sprite number to icon; 0 is none.
IIcon* spriteOrNone(uint32_t icon) { return icon ? getSpriteIcon(int(icon)) : nullptr; }

// The program's launcher (core/launcher.h): the main launcher while there is
// one, nothing otherwise.
class MainLauncher : public ILauncher {
public:
    bool addToLauncher(EventListener* chosen, string const& text, uint32_t icon, unsigned order) override
    {
        Reference<IIcon> hold(spriteOrNone(icon));
        Reference<IMenuEntry> entry(createLauncherEntry(text, hold, chosen));
        return addLauncherEntry(entry, order);
    }
    void addToLauncherGroup(
        EventListener* chosen, string const& group, string const& text, unsigned order) override;
    void addLauncherGroupEntry(ILauncherEntry* entry, string const& group, unsigned order) override
    {
        Reference<ManagedEntry> wrapper(new ManagedEntry(entry));
        // The group finds entries by pointer, so the wrapper is remembered here for a later
        // removal, which knows only the managed entry.
        wrappers.push_back(wrapper);
        ::addLauncherGroupEntry(wrapper, group, order);
        // A group's icon is given once in the process; a launcher made later
        // (the next session) gets it with the group's entries.
        for (GroupIcon const& g : icons)
            if (g.group == group)
                setGroupIcon(group, g.icon);
    }
    void removeLauncherGroupEntry(string const& group, ILauncherEntry* entry) override
    {
        for (size_t i = 0; i < wrappers.size(); ++i)
            if (wrappers[i]->getManaged() == entry) {
                // This copy keeps the wrapper alive after it leaves the list and until the group
                // has let go of it.
                Reference<ManagedEntry> wrapper = wrappers[i];
                wrappers.erase(wrappers.begin() + i);
                ::removeLauncherGroupEntry(group, wrapper);
                return;
            }
    }
    void setLauncherGroupIcon(string const& group, uint32_t number) override
    {
        Reference<IIcon> icon(spriteOrNone(number));
        setGroupIcon(group, icon);
        // One record per group name: a second icon for the same group replaces the first instead
        // of adding another record.
        for (GroupIcon& g : icons)
            if (g.group == group) {
                g.icon = icon;
                return;
            }
        icons.push_back({group, icon});
    }
    void clear() { wrappers.clear(); }

private:
    void setGroupIcon(string const& group, IIcon* icon);
    struct GroupIcon {
        string group;
        Reference<IIcon> icon;
    };
    vector<Reference<ManagedEntry>> wrappers;
    vector<GroupIcon> icons;
};

// What every launcher shares: the main launcher and the pictures.
struct Shared {
    Reference<Launcher> main;
    MainLauncher manager;
    Reference<IIcon> arrow;
    Reference<IBitmap> banner;
    int bannerDpi = 0;
    Color bannerTop;
};

Shared& shared()
{
    static Shared state;
    return state;
}

// The main launcher is gone: the window manager's calls go nowhere again.
void forgetMain(Launcher* launcher)
{
    // A launcher that is not the current main one changes nothing, so a second call after the main
    // one is gone is harmless.
    Shared& s = shared();
    if (s.main.get() != launcher)
        return;
    // The wrappers and the banner go with the launcher. The group icons and the arrow stay for the
    // next one.
    s.manager.clear();
    s.main = nullptr;
    s.banner = nullptr;
}

IBitmap* bannerFor(IDC* dc, Color& top)
{
    Shared& s = shared();
    // The banner is made again when the DPI differs from the one it was made for, and after
    // forgetMain has dropped it.
    if (!s.banner || s.bannerDpi != getDpi()) {
        s.banner = createLauncherBanner();
        s.bannerDpi = getDpi();
        vector<Color> corner;
        // Reads the banner's top left pixel. paint() uses that colour for the space above the
        // banner, so the two join without a seam at that corner.
        dc->getPixels(s.banner, vector<Point> {Point(0, 0)}, corner);
        s.bannerTop = corner.empty() ? Color() : corner[0];
    }
    top = s.bannerTop;
    return s.banner;
}

// The cast to short keeps the sign. While the pointer is captured, positions left of or above the
// window come in as negative numbers: 0xFFFB is -5, not 65531.
short loword(LPARAM lParam) { return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))); }
short hiword(LPARAM lParam) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))); }
Point pointOf(LPARAM lParam) { return Point(loword(lParam), hiword(lParam)); }
LPARAM lparamOf(Point const& p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

}  // namespace

Launcher::Launcher(IMenuEntry* root, bool isPopup)
    : isPopup(isPopup), root(root), hoverTimer(newMemberListener(this, &Launcher::hoverExpired))
{
    // Popups only open from a click, so they never hover.
    hoverMode = !isPopup;
    // Only the main launcher gets a "More" group. A popup shows a group that belongs to the main
    // launcher's tree, so adding one there would change that group.
    if (!isPopup)
        more = getGroup(kMoreName, kMoreOrder);
    if (!shared().arrow)
        shared().arrow = createGroupArrowIcon();
}

Launcher::~Launcher() {}

void Launcher::realize(IWindow* parent)
{
    createCanvas(parent, isPopup ? WS_POPUP : WS_CHILD, 0, false, nullptr);
}

void Launcher::destroyed()
{
    // The popup, the timer and the capture are given up while the tree is still in place. After
    // that root is null, which is why the other methods test it.
    closePopup();
    stopTimer();
    if (hasCapturedCursor())
        releaseCursor();
    root = nullptr;
    more = nullptr;
    if (!isPopup)
        forgetMain(this);
    IWindow::destroyed();
}

void Launcher::sysColorsChanged()
{
    shared().arrow = createGroupArrowIcon();
    IWindow::sysColorsChanged();
}

void Launcher::dpiChanged()
{
    // Zero marks the height as unknown, and the next measureRows() works it out again.
    rowHeight = 0;
    relayout();
}

bool Launcher::emptyText(IMenuEntry* entry)
{
    string text;
    entry->getText(text);
    return text.empty();
}

IMenuEntry* Launcher::findGroup(string const& name)
{
    string text;
    for (unsigned i = 0; root && i < root->count(); ++i) {
        root->itemAt(i)->getText(text);
        if (text == name)
            return root->itemAt(i);
    }
    return nullptr;
}

IMenuEntry* Launcher::getGroup(string const& name, unsigned order)
{
    // A group that already exists keeps its place: the order counts only when the group is made.
    if (IMenuEntry* found = findGroup(name))
        return found;
    if (!root)
        return nullptr;
    // "More" must follow order numbers rather than the alphabet, because layout() pairs its items
    // with those of the root from the end.
    Reference<IMenuEntry> group(createLauncherGroup(name, name != kMoreName));
    root->add(group, order);
    changed();
    return group;
}

void Launcher::showGroup(IMenuEntry* group, bool shown)
{
    for (unsigned i = 0; root && i < root->count(); ++i)
        if (root->itemAt(i) == group) {
            root->setShown(i, shown);
            changed();
            return;
        }
}

bool Launcher::addEntry(IMenuEntry* entry, unsigned order)
{
    if (!root || !entry)
        return false;
    // Holds the entry for the whole call, whatever the lists do with it.
    Reference<IMenuEntry> hold(entry);
    root->add(entry, order);
    // A plain item goes into both lists as the same object. layout() then shows it in one or the
    // other by the flags each list keeps for itself.
    if (more && !entry->isGroup())
        more->add(entry, order);
    changed();
    return true;
}

void Launcher::changed()
{
    // Before the window exists there is nothing to measure or repaint, so entries can be added to
    // the tree early.
    if (!isRealized())
        return;
    layout();
    invalidate(false);
}

// ---- measuring and layout ----

void Launcher::measureRows()
{
    // computeSize() sets rowHeight on its way; its result is not needed here.
    if (!rowHeight)
        computeSize(-1, -1);
}

// Rows the items need, "More" included: hidden groups (an empty "Windows")
// take none.
int Launcher::countRows()
{
    int n = 0;
    for (unsigned i = 0; root && i < root->count(); ++i) {
        IMenuEntry* item = root->itemAt(i);
        // A hidden plain item still counts, because layout() may have hidden it only for lack of
        // room. Counting just the shown ones would make the overflow feed on its own result.
        if (root->isShown(i) || !item->isGroup() || item == more.get())
            ++n;
    }
    return n;
}

Point Launcher::computeSize(int heightLimit, int)
{
    int widest = 0, tallest = 0;
    {
        Reference<IDC> dc(createWindowDC(this));
        dc->selectFont(getDefaultGUIFont());
        string text;
        for (unsigned i = 0; root && i < root->count(); ++i) {
            root->itemAt(i)->getText(text);
            Point size = dc->getTextSize(text);
            widest = size.x > widest ? size.x : widest;
            tallest = size.y > tallest ? size.y : tallest;
        }
    }
    int em12 = emToPixels(1.2f), em03 = emToPixels(0.3f);
    // A row is as high as the tallest text or 1.2 em, whichever is more, plus a margin of 0.3 em.
    rowHeight = (em12 > tallest ? em12 : tallest) + em03;
    int width = emToPixels(1.7f) + emToPixels(1.4f) + widest + 3;
    if (width < dpiScale(130))
        width = dpiScale(130);
    width += emToPixels(0.5f);
    int rows = 0;
    if (isPopup) {
        for (unsigned i = 0; root && i < root->count(); ++i)
            rows += root->isShown(i) ? 1 : 0;
    } else {
        rows = countRows();
        if (heightLimit != -1 && rows * rowHeight + em03 > heightLimit) {
            // Only items that have a twin in "More" can give up their rows. With 12 rows, 8 twins,
            // 20 pixels a row, a margin of 4 and a limit of 164, least is 4 and fitting is 160 /
            // 20 = 8, so 8 rows are asked for.
            int least = rows - static_cast<int>(more ? more->count() : 0);
            int fitting = (heightLimit - em03) / rowHeight;
            rows = least > fitting ? least : fitting;
            rows = rows > 0 ? rows : 0;
        }
    }
    return clientAreaToFrame(Point(width, rows * rowHeight + em03));
}

void Launcher::layout()
{
    if (isPopup || !root || !more)
        return;
    measureRows();
    // The 2 pixels are the top border, which paint(), hitTest() and rowRect() leave free as well.
    int fit = (getClientAreaBounds().height() - 2) / rowHeight;
    int n = countRows();
    int moreIndex = -1;
    for (unsigned i = 0; i < root->count(); ++i)
        if (root->itemAt(i) == more.get())
            moreIndex = static_cast<int>(i);
    // n includes "More" itself, which is needed only when the other n - 1 rows don't fit.
    bool moreShown = fit < n - 1;
    if (moreIndex >= 0)
        root->setShown(moreIndex, moreShown);
    // "More" takes up one of the rows when it is shown.
    int slots = fit - (moreShown ? 1 : 0);
    // Plain items overflow from the bottom up; their twins in "More" keep
    // the same order, so both lists are walked backwards in step.
    int twin = static_cast<int>(more->count()) - 1, k = 0;
    for (int i = static_cast<int>(root->count()) - 1; i >= 0; --i) {
        IMenuEntry* item = root->itemAt(i);
        if (i == moreIndex || item->isGroup())
            continue;
        // k counts the plain items already passed from the bottom. With 5 plain items and "More",
        // n is 6; if 4 rows fit, slots is 3. The last two items give 3 and 4, less than 5, and are
        // hidden; from k = 2 on they stay. That leaves 3 items and "More", which is 4 rows.
        bool stays = slots + k >= n - 1;
        root->setShown(i, stays);
        if (twin >= 0) {
            // The twin shows exactly when its item in the root is hidden, except that an item
            // without text never appears in "More".
            more->setShown(twin, !stays && !emptyText(more->itemAt(twin)));
            --twin;
        }
        ++k;
    }
}

// ---- painting ----

void Launcher::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    int width = client.width(), height = client.height();
    measureRows();
    Color face = SysColor(COLOR_BTNFACE);
    Reference<IBrush> faceBrush(createSolidBrush(face));
    dc->fillRect(Rect(0, 0, width, height), faceBrush);
    dc->setTextColor(SysColor(COLOR_BTNTEXT));
    dc->setBkMode(TRANSPARENT);
    dc->selectFont(getDefaultGUIFont());
    Reference<IPen> pen73(createPen(face.brightness(73))), pen112(createPen(face.brightness(112)));
    Reference<IPen> pen92(createPen(face.brightness(92))), pen115(createPen(face.brightness(115)));

    int x0 = 4;
    if (!isPopup) {
        Color top;
        if (IBitmap* banner = bannerFor(dc, top)) {
            Point size = dc->getBitmapSize(banner);
            dc->drawBitmap(Rect(2, height - size.y, 2 + size.x, height), banner);
            // Fills the strip above the banner only if the window is tall enough to leave one.
            if (height - size.y - 2 > 2) {
                Reference<IBrush> fill(createSolidBrush(top));
                dc->fillRect(Rect(2, 2, size.x + 2, height - size.y), fill);
            }
            x0 = size.x + 4;
        }
    }
    int x1 = width - (isPopup ? 4 : 2);
    int iconSize = dpiScale(16);
    // One font for every row: one text height, one indent.
    int textHeight = dc->getTextSize(string("M")).y;
    int textX = x0 + emToPixels(0.6f), iconTextX = textX + emToPixels(1.2f) - 2;
    // Only the rows in the clip box, and the pens switched once for all of them.
    Rect clip = dc->getClipBox();
    vector<int> bottoms;
    Rect lit;
    string text;
    int y = 2;
    for (unsigned i = 0; root && i < root->count() && y <= clip.bottom; ++i) {
        if (!root->isShown(i))
            continue;
        int top = y, bottom = y + rowHeight;
        y = bottom;
        // Noted before the clip test, so the frame is known even for a row that is skipped. The
        // pressed frame reaches one pixel lower than the hover frame.
        if (static_cast<int>(i) == hovered)
            lit = hoverMode ? Rect(x0 - 1, top, x1 + 1, bottom) : Rect(x0 - 1, top, x1 + 1, bottom + 1);
        if (bottom < clip.top)
            continue;
        bottoms.push_back(bottom);
        IMenuEntry* item = root->itemAt(i);
        IIcon* icon = item->getIcon();
        // Centres the icon in its row: with a row of 20 and an icon of 16, it starts 18 pixels
        // above the bottom and leaves 2 on either side.
        if (icon)
            dc->drawIcon(x0 + 2, bottom - (rowHeight - iconSize) / 2 - iconSize, icon, iconSize);
        item->getText(text);
        if (!text.empty())
            dc->textOut(icon ? iconTextX : textX, bottom - textHeight - 4, text);
        if (item->isGroup() && shared().arrow)
            dc->drawIcon(
                width - iconSize - 3, top + (rowHeight - iconSize) / 2 - 1, shared().arrow, iconSize);
    }
    dc->selectPen(pen115);
    for (int bottom : bottoms)
        dc->drawLine(x0, bottom - 1, x1, bottom - 1);
    dc->selectPen(pen92);
    for (int bottom : bottoms)
        dc->drawLine(x0, bottom, x1, bottom);
    // Drawn after the row lines, which would otherwise cut through the frame: raised while
    // hovering, sunken in click mode.
    if (!lit.isEmpty())
        dc->drawEdge(lit, hoverMode ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    if (isPopup) {
        dc->drawEdge(Rect(0, 0, width, height), EDGE_RAISED, BF_RECT);
    } else {
        dc->selectPen(pen73);
        dc->drawLine(0, 0, width, 0);
        dc->selectPen(pen112);
        dc->drawLine(0, 1, width, 1);
    }
    dc->restoreObjects();
}

// ---- hit testing ----

int Launcher::hitTest(Point const& p)
{
    Rect client = getClientAreaBounds();
    // y must be tested against 1 before the division below: with a row height of 20, (1 - 2) / 20
    // rounds to 0 and would hit the first row.
    if (!root || p.x < 0 || p.x >= client.width() || p.y <= 1 || p.y >= client.height())
        return -1;
    measureRows();
    int index = root->shownToIndex((p.y - 2) / rowHeight);
    // Rows without text can't be hovered over or chosen.
    if (index < 0 || emptyText(root->itemAt(index)))
        return -1;
    return index;
}

Rect Launcher::rowRect(int index)
{
    measureRows();
    // Matches hitTest(): with rows of 20 pixels and two shown rows before it, the top is 42, and
    // (42 - 2) / 20 is row 2 again. The extra pixel takes in the line under the row.
    int top = (root ? root->shownBefore(index) : 0) * rowHeight + 2;
    return Rect(0, top, getClientAreaBounds().width(), top + rowHeight + 1);
}

// ---- the pointer ----

void Launcher::setHovered(int index)
{
    if (hovered == index)
        return;
    hovered = index;
    invalidate(false);
}

void Launcher::startTimer()
{
    // Removing the old timer first starts the delay afresh, so the popup follows the pointer only
    // once it rests on a row.
    stopTimer();
    addTimer(kPopupDelay, hoverTimer, nullptr, false);
}

void Launcher::stopTimer() { removeTimer(hoverTimer, nullptr); }

void Launcher::hoverExpired(IEvent*)
{
    // openPopup() closes the old popup before it looks at the item, so resting on a plain item
    // closes an open group.
    if (hovered >= 0)
        openPopup(hovered);
}

// Goes through screen coordinates, since each window has its own origin. The popup must be open.
Point Launcher::toPopup(Point const& p) { return popup->fromScreen(toScreen(p)); }

void Launcher::openPopup(int index)
{
    closePopup();
    IMenuEntry* item = root ? root->itemAt(index) : nullptr;
    if (!item || !item->isGroup() || !isRealized())
        return;
    // The focus first: taken from a pane once the popup shows, it can bring
    // the main window up over the popup (Wine without a window manager).
    requestFocus();
    Reference<Launcher> window(new Launcher(item, true));
    add(window);
    // Measuring takes a DC from the popup's own window, so the window is added first and its
    // bounds are set afterwards.
    Point size = window->computeSize(-1, -1);
    Rect row = rowRect(index);
    Rect bounds(toScreen(Point(row.right, row.top)), size);
    fitWindowInMonitor(bounds, size);
    window->setBounds(nullptr, bounds, 0);
    window->setVisible(true);
    popup = window;
    popupIndex = index;
}

void Launcher::closePopup()
{
    if (!popup)
        return;
    // The members are cleared before the window is destroyed, so any call that comes back in
    // meanwhile finds no popup. The local reference keeps the object alive until then.
    Reference<Launcher> closing = popup;
    popup = nullptr;
    popupIndex = -1;
    closing->destroy();
}

void Launcher::closeMenu()
{
    setHovered(-1);
    stopTimer();
    closePopup();
}

void Launcher::endClickMode()
{
    // Back to hovering: the pointer is released and the frame is drawn raised again.
    hoverMode = true;
    if (hasCapturedCursor())
        releaseCursor();
    invalidate(false);
}

void Launcher::showPressed(int index)
{
    hoverMode = false;
    setHovered(index);
    // setHovered() does nothing if the row is already lit, but the frame still has to change from
    // raised to sunken.
    invalidate(false);
}

bool Launcher::track(Point const& p)
{
    // The popup is asked first. While the pointer is on one of its items, the row that opened it
    // stays lit and no timer may replace it.
    if (popup && popup->track(toPopup(p))) {
        stopTimer();
        setHovered(popupIndex);
        return true;
    }
    int index = hitTest(p);
    if (index >= 0) {
        bool moved = index != hovered;
        setHovered(index);
        if (!hoverMode) {
            // In click mode, a row whose popup is already open needs no timer. For another row the
            // delay starts on arrival, and again on a later move if no timer is running.
            if (popup && popupIndex == index)
                stopTimer();
            else if (moved || !hasTimer(hoverTimer, nullptr))
                startTimer();
        }
        return true;
    }
    // Between the rows and the popup, the row that opened the popup stays lit, so the pointer can
    // cross over without losing it.
    setHovered(popup ? popupIndex : -1);
    stopTimer();
    return false;
}

bool Launcher::press(Point const& p)
{
    if (popup && popup->press(toPopup(p)))
        return true;
    setHovered(-1);
    int index = hitTest(p);
    if (index < 0)
        return false;
    setHovered(index);
    // Called for plain items too, since it closes a popup left open by another row.
    openPopup(index);
    return true;
}

Launcher::Release Launcher::release(Point const& p, Reference<IMenuEntry>& chosen)
{
    if (popup) {
        Release inPopup = popup->release(toPopup(p), chosen);
        if (inPopup != Release::NotHere)
            return inPopup;
    }
    int index = hitTest(p);
    // A release counts only on the row that is lit.
    if (index < 0 || index != hovered)
        return Release::NotHere;
    IMenuEntry* item = root->itemAt(index);
    // Letting go on a group leaves its popup open, so a click followed by a second click works as
    // well as press, drag and release.
    if (item->isGroup())
        return Release::KeepOpen;
    chosen = item;
    return Release::Activate;
}

void Launcher::mouseMoved(Point const& p)
{
    bool over = track(p);
    // While it hovers over an item the launcher holds the pointer, so that it
    // sees it leave.
    if (hoverMode && over && !hasCapturedCursor())
        captureCursor();
    else if (hoverMode && !over && hasCapturedCursor())
        releaseCursor();
}

void Launcher::buttonDown(UINT msg, WPARAM wParam, Point const& p)
{
    if (msg == WM_LBUTTONDOWN && toggleDebugOnClick(static_cast<unsigned>(wParam)))
        return;
    // A press on an item starts click mode: the capture now stays until the menu ends, so clicks
    // outside also arrive here.
    if (press(p)) {
        hoverMode = false;
        requestFocus();
        if (!hasCapturedCursor())
            captureCursor();
        invalidate(false);
        return;
    }
    // While only hovering there is no menu to end, and a press that misses every item is ignored.
    if (hoverMode)
        return;
    // The popup is closed and the capture released before the click is handed on, so the window
    // below receives it with the menu out of the way.
    closeMenu();
    endClickMode();
    passOn(msg, wParam, p);
}

void Launcher::buttonUp(Point const& p)
{
    Reference<IMenuEntry> chosen;
    Release r = release(p, chosen);
    if (r == Release::KeepOpen)
        return;
    if (r == Release::NotHere) {
        // A release off the lit row closes the menu only if that row is a plain item. With a group
        // lit, or nothing, the state stays as it is.
        IMenuEntry* item = hovered >= 0 && root ? root->itemAt(hovered) : nullptr;
        if (!item || item->isGroup())
            return;
    }
    // Choosing an entry can run code that destroys this launcher, so it is held until the method
    // returns.
    auto hold = keepAlive<Launcher>(this);
    // The menu ends before the action runs, so the action starts with no popup and no captured
    // pointer. chosen holds its own reference to the entry.
    closeMenu();
    endClickMode();
    if (chosen)
        chosen->choose();
}

void Launcher::focusLost()
{
    closeMenu();
    endClickMode();
}

// A click outside the open menu goes on to the window it was meant for.
void Launcher::passOn(UINT msg, WPARAM wParam, Point const& p)
{
    Point screen = toScreen(p);
    HWND target = windowFromPoint(screen);
    if (!target || target == getHandle())
        return;
    // Asks the target which part of it was hit. Client clicks need client coordinates; clicks on a
    // title bar or border need the hit code and screen coordinates.
    LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, lparamOf(screen));
    if (hit == HTCLIENT) {
        POINT client = {screen.x, screen.y};
        ScreenToClient(target, &client);
        PostMessageA(target, msg, wParam, lparamOf(Point(client.x, client.y)));
        return;
    }
    UINT nc = msg == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN
        : msg == WM_RBUTTONDOWN     ? WM_NCRBUTTONDOWN
                                    : WM_NCMBUTTONDOWN;
    PostMessageA(target, nc, static_cast<WPARAM>(hit), lparamOf(screen));
}

bool Launcher::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_MOUSEACTIVATE:
        // A popup must not take activation when clicked: if the main launcher lost the focus,
        // WM_KILLFOCUS would close the menu.
        if (!isPopup)
            return false;
        *result = MA_NOACTIVATE;
        return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        *result = 0;
        // A popup swallows the mouse messages it gets itself; its items are reached through the
        // main launcher's calls.
        if (isPopup)
            return true;
        if (msg == WM_MOUSEMOVE)
            mouseMoved(pointOf(lParam));
        else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP)
            buttonUp(pointOf(lParam));
        else
            buttonDown(msg, wParam, pointOf(lParam));
        return true;
    case WM_KEYDOWN:
        // Escape ends the menu in the same way as losing the focus.
        if (isPopup || wParam != VK_ESCAPE)
            return false;
        focusLost();
        *result = 0;
        return true;
    case WM_GETDLGCODE: {
        MSG* m = reinterpret_cast<MSG*>(lParam);
        // For WM_GETDLGCODE, lParam is null or points to the message in question. Claiming Escape
        // keeps the dialog manager from treating it as Cancel, so it arrives as WM_KEYDOWN.
        bool escape = m && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
        *result = escape ? DLGC_WANTALLKEYS : DLGC_STATIC;
        return true;
    }
    case WM_KILLFOCUS:
        if (!isPopup)
            focusLost();
        return false;
    default:
        return false;
    }
}

// ---- the process's main launcher ----

IMenuEntry* createLauncherEntry(string const& text, IIcon* icon, EventListener* listener)
{
    return new LauncherEntry(text, icon, listener);
}

IMenuEntry* createLauncherGroup(string const& name, bool alphabetical)
{
    return new LauncherGroup(name, alphabetical);
}

IWindow* createLauncher()
{
    Shared& s = shared();
    // Later calls return the same launcher until it is released. Its root is a nameless group
    // sorted by order number.
    if (!s.main)
        s.main = new Launcher(createLauncherGroup(string(), false), false);
    return s.main;
}

IWindow* getLauncher() { return shared().main; }

ILauncher* mainLauncher() { return &shared().manager; }

void releaseLauncher()
{
    // Keeps the launcher alive while destroying it clears the shared reference.
    Reference<Launcher> main = shared().main;
    if (!main)
        return;
    if (main->isRealized())
        main->destroy();
    // Needed for a launcher that was never realized, since destroy() is skipped for it. After a
    // normal destruction this call finds nothing left to do.
    forgetMain(main);
}

bool addLauncherEntry(IMenuEntry* entry, unsigned order)
{
    Launcher* main = shared().main;
    return main && main->addEntry(entry, order);
}

void MainLauncher::addToLauncherGroup(
    EventListener* chosen, string const& group, string const& text, unsigned order)
{
    Launcher* main = shared().main;
    if (!main)
        return;
    Reference<IMenuEntry> entry(createLauncherEntry(text, nullptr, chosen));
    if (IMenuEntry* g = main->getGroup(group, order)) {
        g->add(entry, order);
        main->changed();
    }
}

void addLauncherGroupEntry(IMenuEntry* entry, string const& group, unsigned order)
{
    Reference<IMenuEntry> hold(entry);
    Launcher* main = shared().main;
    IMenuEntry* g = main ? main->getGroup(group, order) : nullptr;
    if (!g)
        return;
    g->add(entry, order);
    // The first entry brings back a group that was hidden when its last entry left.
    if (g->count() == 1)
        main->showGroup(g, true);
    main->changed();
}

void removeLauncherGroupEntry(string const& group, IMenuEntry* entry)
{
    Launcher* main = shared().main;
    // Only looks the group up: a removal never makes an empty group.
    IMenuEntry* g = main ? main->findGroup(group) : nullptr;
    if (!g)
        return;
    g->remove(entry);
    // An empty group is hidden, not removed, so it keeps its place and its icon for the next
    // entry.
    if (g->count() == 0)
        main->showGroup(g, false);
    main->changed();
}

void MainLauncher::setGroupIcon(string const& group, IIcon* icon)
{
    Reference<IIcon> hold(icon);
    Launcher* main = shared().main;
    // The group is made here, with order 0, if it doesn't exist yet. A later order passed with an
    // entry won't move it.
    if (IMenuEntry* g = main ? main->getGroup(group, 0) : nullptr) {
        g->setIcon(icon);
        main->changed();
    }
}
