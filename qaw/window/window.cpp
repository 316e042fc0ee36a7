// IWindow: private record, child list, hierarchy, visibility, realization
// and destruction.
#include "qaw/window/window.h"

#include "core/fatal.h"
#include "core/listener.h"
#include "core/stream.h"
#include "core/tree.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/icon.h"
#include "qaw/window/loop.h"
#include "qaw/window/notifier.h"
#include "qaw/window/window_private.h"

namespace windowState {
// Keeps a tree of window objects in step with native windows, where a lightweight window has no
// handle of its own and borrows that of its host. create() realizes a window, then its children,
// and settles visibility last. A native window is taken down through DestroyWindow and onDestroy,
// while a lightweight one goes through the same duties inside destroy(). A parent's list holds a
// reference on each child in it, and a window made by createWindow or createLightweight holds its
// parent and itself until it is destroyed.
IWindow* focus = nullptr;
IWindow* capture = nullptr;
// Names the property that stores the object pointer on a native window. It is zero until the first
// createWindowClass, and findWindow finds nothing before that.
ATOM propertyAtom = 0;
DWORD processId = 0;
}  // namespace windowState

using namespace windowState;

namespace {

// The windows of this process that carry the property, by handle, so that
// dispatching a message finds its object without asking the window system:
// under Wine each GetPropA is a round trip to its server, and one came with
// every message dispatched. Hits are windows attached now; misses still ask.
SRWLOCK ownLock = SRWLOCK_INIT;
map<HWND, IWindow*>& ownWindows()
{
    // The map is never deleted, so it can still be used while static objects are destroyed at
    // process end.
    static map<HWND, IWindow*>* windows = new map<HWND, IWindow*>;
    return *windows;
}

void rememberOwn(HWND hwnd, IWindow* w)
{
    AcquireSRWLockExclusive(&ownLock);
    ownWindows()[hwnd] = w;
    ReleaseSRWLockExclusive(&ownLock);
}

IWindow* knownOwn(HWND hwnd)
{
    AcquireSRWLockShared(&ownLock);
    IWindow* const* w = ownWindows().get(hwnd);
    // The pointer is copied out while the lock is held, because the map entry may be erased as
    // soon as it is released.
    IWindow* found = w ? *w : nullptr;
    ReleaseSRWLockShared(&ownLock);
    return found;
}

}  // namespace

void forgetOwnWindow(HWND hwnd)
{
    AcquireSRWLockExclusive(&ownLock);
    ownWindows().erase(hwnd);
    ReleaseSRWLockExclusive(&ownLock);
}

// Also true when the focus is on a lightweight window that borrows this handle.
bool IWindow::focusOn(HWND hwnd) { return focus && focus->d->hwnd == hwnd; }

IWindow::IWindow() : d(new WindowPrivate())
{
    // Visible is only the window's own wish; WF_SHOWN stays clear until parentVisibilityChanged
    // finds that the parent is shown too.
    d->flags = WF_VISIBLE | WF_ENABLED;
    // Gives callPrevious a target for classes registered here; createWindow replaces it when the
    // class brings its own procedure.
    d->previous = DefWindowProcA;
}

constexpr AssertPoint kDestroyedWithHandle {"qaw/window", 376};

IWindow::~IWindow()
{
    if (d->parent) {
        IWindow* parent = d->parent;
        d->parent = nullptr;
        parent->remove(this);
        if (d->holdsParent)
            parent->release();
    }
    // The handle must have been given up by now, through destruction or detach(), or messages
    // could still reach a deleted object.
    if (d->hwnd)
        assertFailed(kDestroyedWithHandle);
    if (d->children) {
        vector<IWindow*>* list = d->children;
        // Cleared first, so that a child deleted below, whose destructor calls remove() on this
        // window, finds no list and leaves the loop's vector alone.
        d->children = nullptr;
        for (IWindow* child : *list)
            if (child)
                child->release();
        delete list;
    }
    if (d->accelerators)
        DestroyAcceleratorTable(d->accelerators);
    delete d;
}

// ---- overridable defaults ----

void IWindow::realize(IWindow*) {}
void IWindow::destroyed() {}
void IWindow::sysColorsChanged() {}
void IWindow::showingWindow(bool) {}
void IWindow::paint(IDC*) {}
bool IWindow::onLButtonDown(int, Point const&) { return false; }
bool IWindow::onLButtonUp(int, Point const&) { return false; }
bool IWindow::onLButtonDblClick(int, Point const&) { return false; }
bool IWindow::onRButtonDown(int, Point const&) { return false; }
bool IWindow::onRButtonUp(int, Point const&) { return false; }
bool IWindow::onMouseMove(int, Point const&) { return false; }
bool IWindow::onMouseWheel(int, Point const&, int) { return false; }

ICursor* IWindow::getCursor(Point const&)
{
    static ICursor* arrow = nullptr;
    if (!arrow) {
        // The extra reference keeps the static pointer valid for the life of the process. A failed
        // load is tried again at the next call.
        arrow = loadCursor(reinterpret_cast<char const*>(IDC_ARROW));
        if (arrow)
            arrow->addRef();
    }
    return arrow;
}

void IWindow::activate() {}

void IWindow::onFocus()
{
    if (d->flags & WF_HAS_LIGHT_CHILDREN)
        focusFirstChild(this);
}

void IWindow::onFocusLost() {}

void IWindow::onChildFocus(IWindow*)
{
    if (d->parent && !isTopWindow())
        d->parent->onChildFocus(this);
}

bool IWindow::onKeyDown(int, int) { return false; }
bool IWindow::onKeyUp(int, int) { return false; }

bool IWindow::onChar(char c, int keyData)
{
    // The cast keeps characters above 127 positive: 0xE9 is passed as 233, where a signed char
    // would give -23.
    Reference<IEvent> event(createMsgEvent(this, static_cast<unsigned char>(c), keyData));
    getWindowNotifier()->fire(this, WM_CHAR, 0, event);
    return false;
}

void* IWindow::cast(unsigned id) { return id == iid::Window ? this : nullptr; }

bool IWindow::onMsg(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

void IWindow::add(IWindow* child) { addBefore(child, nullptr); }

bool IWindow::isTopWindow() { return false; }
IWindow* IWindow::getTooltipWindow(Point const&) { return nullptr; }
bool IWindow::createDragImage(IDragContext*, Point const&) { return false; }
void IWindow::layout() {}
Point IWindow::computeSize(int, int) { return Point(0, 0); }
int IWindow::getBaseline(int height) { return height; }
void IWindow::dpiChanged() {}

void IWindow::doDpiChange()
{
    dpiChanged();
    for (IWindow* child = getChild(nullptr); child; child = getChild(child))
        child->doDpiChange();
}

bool IWindow::isMaximized() { return false; }
void IWindow::maximize(bool) {}
Rect IWindow::getRestoreBounds() { return getBounds(); }

string IWindow::getText()
{
    // A lightweight window's handle is its host's, so asking the system here would return the
    // host's text. Its own stays in the record, as does that of a window not yet created.
    if (!d->hwnd || (d->flags & WF_LIGHTWEIGHT))
        return d->text;
    int n = GetWindowTextLengthA(d->hwnd);
    if (n <= 0)
        return string();
    // One more character than the length leaves room for the terminator, which the resize drops:
    // "Open" takes a buffer of 5 and ends with size 4.
    string text(static_cast<uint32_t>(n) + 1, '\0');
    int got = GetWindowTextA(d->hwnd, text.data(), n + 1);
    text.resize(got > 0 ? static_cast<uint32_t>(got) : 0);
    return text;
}

void IWindow::setText(string const& text)
{
    if (!d->hwnd || (d->flags & WF_LIGHTWEIGHT))
        d->text = text;
    else
        SetWindowTextA(d->hwnd, text.c_str());
}

Color IWindow::getBackground() { return SysColor(COLOR_BTNFACE); }
Color IWindow::getForeground() { return SysColor(COLOR_BTNTEXT); }
void IWindow::setBackground(Color const&) {}
void IWindow::setForeground(Color const&) {}

int IWindow::getDialogCode(MSG* msg)
{
    // Without a native control to ask, the tab stop flag decides; DLGC_STATIC marks a window that
    // takes no keyboard input.
    if (!d->hwnd || (d->flags & WF_LIGHTWEIGHT))
        return (d->flags & WF_TABSTOP) ? 0 : DLGC_STATIC;
    return static_cast<int>(SendMessageA(d->hwnd, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg)));
}

// ---- handle map ----

void IWindow::attachTo(HWND hwnd, bool setProperty)
{
    // Another handle is let go first, so its property and map entry do not keep pointing here.
    // With setProperty false the new handle gets neither, and findWindow does not lead to this
    // object.
    if (hwnd != d->hwnd) {
        detach();
        d->hwnd = hwnd;
    }
    if (hwnd && setProperty) {
        SetPropA(hwnd, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(propertyAtom)), this);
        rememberOwn(hwnd, this);
    }
}

void IWindow::detach()
{
    if (d->hwnd && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(d->hwnd, GWLP_WNDPROC)) == windowProc)
        RemovePropA(d->hwnd, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(propertyAtom)));
    // The entry must go even when the property was not removed: the system reuses handle values,
    // and a stale entry would name the wrong object.
    if (d->hwnd)
        forgetOwnWindow(d->hwnd);
    d->hwnd = nullptr;
}

IWindow* IWindow::findWindow(HWND hwnd)
{
    if (!hwnd || !propertyAtom)
        return nullptr;
    if (IWindow* w = knownOwn(hwnd))
        return w;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // A property of another process's window may hold a pointer that means nothing in this address
    // space.
    if (pid != processId)
        return nullptr;
    return static_cast<IWindow*>(
        GetPropA(hwnd, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(propertyAtom))));
}

IWindow* IWindow::findWindowAt(Point const& screenPoint)
{
    IWindow* w = findWindow(windowFromPoint(screenPoint));
    if (!w || !w->isRealized())
        return nullptr;
    Point origin = w->toScreen(Point(0, 0));
    // The system only knows native windows, so findChild continues from there in client
    // coordinates. With the client origin at (300, 200), the screen point (310, 225) becomes (10,
    // 25).
    return w->findChild(Point(screenPoint.x - origin.x, screenPoint.y - origin.y));
}

IWindow* IWindow::getFocusWindow()
{
    if (focus)
        return focus;
    // The native focus may be on a control without an object, such as an inner part of a combo
    // box, so the nearest ancestor that has one is taken.
    for (HWND h = GetFocus(); h; h = GetParent(h))
        if (IWindow* w = findWindow(h))
            return w;
    return nullptr;
}

HWND windowFromPoint(Point const& p)
{
    POINT pt = {p.x, p.y};
    return WindowFromPoint(pt);
}

// ---- window classes ----

bool createWindowClass(
    string const& name, unsigned style, HBRUSH background, IIcon* icon, int windowExtra, int classExtra)
{
    logStream << "creating Window Class " << name << endl;
    // A class has to be registered here before the first window is created, since attachTo and
    // findWindow rely on both values.
    if (!propertyAtom) {
        propertyAtom = GlobalAddAtomA("trelanic_korvel");
        processId = GetCurrentProcessId();
    }
    if (icon)
        icon->addRef();  // the class keeps its icon for the life of the process
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.style = style;
    wc.lpfnWndProc = IWindow::windowProc;
    wc.cbClsExtra = classExtra;
    wc.cbWndExtra = windowExtra;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = icon ? icon->getSmallHandle() : nullptr;
    wc.hbrBackground = background;
    wc.lpszClassName = name.c_str();
    // Registration also fails, giving false, when the module has already registered the name.
    return RegisterClassA(&wc) != 0;
}

// ---- creation ----

bool IWindow::createWindow(
    IWindow* parent, string const& className, unsigned style, unsigned exStyle, void* createParam)
{
    // For a lightweight parent this is its host's handle, so the native child is created inside
    // the host.
    HWND parentHandle = parent ? parent->d->hwnd : nullptr;
    Rect const& b = d->bounds;
    // WS_VISIBLE is held back because parentVisibilityChanged shows the window later, once its
    // children exist and layout() has run.
    HWND hwnd = CreateWindowExA(exStyle, className.c_str(), d->text.c_str(), style & ~WS_VISIBLE, b.left,
        b.top, b.width(), b.height(), parentHandle, nullptr, GetModuleHandleA(nullptr),
        createParam ? createParam : this);
    if (!hwnd) {
        logStream << "ERROR: createWindow failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return false;
    }
    attachTo(hwnd, true);
    if (parent && !d->holdsParent) {
        d->parent = parent;
        parent->addRef();
        d->holdsParent = true;
    }
    // This reference stands for the native window: the object lives until onDestroy gives it back,
    // even if no one else holds it.
    if (!d->holdsSelf) {
        addRef();
        d->holdsSelf = true;
    }
    WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    // A class with its own procedure, such as a system control, is subclassed: messages come to
    // windowProc first, and callPrevious passes them on to the old one.
    if (proc != windowProc) {
        d->previous = proc;
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc));
    }
    // From here on the native window owns the text, and getText reads it there.
    d->text = string();
    // The style does not carry the flag, so a window disabled before its creation is disabled
    // natively now.
    if (!(d->flags & WF_ENABLED))
        setEnabled(false);
    return true;
}

bool IWindow::createLightweight(IWindow* host)
{
    if (!host)
        return false;
    // The host may be lightweight itself; its handle is then already that of the nearest native
    // window.
    d->hwnd = host->d->hwnd;
    d->flags |= WF_LIGHTWEIGHT;
    if (!d->parent)
        d->parent = host;
    if (!d->holdsParent) {
        d->parent->addRef();
        d->holdsParent = true;
    }
    if (!d->holdsSelf) {
        addRef();
        d->holdsSelf = true;
    }
    return true;
}

// Unlike the other two ways of creation this takes no reference on the object itself, so the
// caller has to keep it alive.
bool IWindow::createAlienWindow(IWindow* parent, HWND hwnd)
{
    // The parent is recorded so that the reference taken on it is dropped
    // again when the object goes; the owner detaches the handle first.
    attachTo(hwnd, false);
    if (parent && !d->parent) {
        d->parent = parent;
        parent->addRef();
        d->holdsParent = true;
    }
    return true;
}

void IWindow::create(IWindow* parent)
{
    realize(parent);
    if (d->children) {
        // The list is looked up anew on each turn, since realizing a child can run code that adds
        // children or takes the whole list away.
        for (size_t i = 0; d->children && i < d->children->size(); ++i) {
            IWindow* child = (*d->children)[i];
            if (!child)
                continue;
            child->create(this);
            if (child->d->flags & WF_LIGHTWEIGHT)
                d->flags |= WF_HAS_LIGHT_CHILDREN;
        }
    }
    // Done after the children are realized, so that layout() and the first showing work on a
    // complete subtree. A top window does not depend on its parent being shown.
    if (parent && !isTopWindow())
        parentVisibilityChanged(parent->isShown());
    else
        parentVisibilityChanged(true);
}

// ---- destruction ----

void IWindow::releaseInput()
{
    if (capture == this) {
        // Cleared before ReleaseCapture, which sends a message at once; its handler must no longer
        // see this window as the capture. The same holds for the focus below.
        capture = nullptr;
        ReleaseCapture();
    }
    if (focus == this) {
        focus = nullptr;
        SetFocus(nullptr);
        onFocusLost();
    }
}

namespace {

// Tells the window's listeners that it goes, then forgets them.
void announceDestroy(IWindow* w)
{
    {
        Reference<IEvent> event(createWindowEvent(w, WM_DESTROY, 0));
        getWindowNotifier()->fire(w, WM_DESTROY, 0, event);
    }
    getWindowNotifier()->removeAll(w);
}

// Takes the window out of its parent's children and drops its hold on the
// parent.
void leaveParent(IWindow* w, WindowPrivate* d)
{
    IWindow* parent = d->parent;
    // remove() drops the list's reference on the window, so callers keep it alive across this
    // call. The hold on the parent goes last because it may be the one that deletes the parent.
    parent->remove(w);
    d->parent = nullptr;
    if (d->holdsParent) {
        d->holdsParent = false;
        parent->release();
    }
}

}  // namespace

void IWindow::destroy()
{
    if (!d->hwnd || (d->flags & WF_DESTROYED))
        return;
    if (!(d->flags & WF_LIGHTWEIGHT)) {
        // The system sends WM_DESTROY before this returns, and onDestroy does the rest. The object
        // may be deleted by then, so no member is touched afterwards.
        if (!DestroyWindow(d->hwnd))
            logStream << "DestroyWindow failed " << static_cast<unsigned>(GetLastError()) << endl;
        return;
    }
    auto hold = keepAlive(this);
    announceDestroy(this);
    // Set after the listeners have been told and before the children go, so a nested destroy()
    // returns at its first test.
    d->flags |= WF_DESTROYED;
    destroyChildren();
    releaseInput();
    destroyed();
    if (d->parent) {
        leaveParent(this, d);
        // Only the borrowed handle is forgotten. detach() would take the property and the map
        // entry away from the host.
        d->hwnd = nullptr;
        if (d->holdsSelf) {
            d->holdsSelf = false;
            release();
        }
    }
}

bool IWindow::onDestroy(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto hold = keepAlive(this);
    announceDestroy(this);
    *result = callPrevious(WM_DESTROY, wParam, lParam);
    // Must be set before destroyChildren: lightweight children read it from their host to leave
    // their native children to the system.
    d->flags |= WF_DESTROYED;
    releaseInput();
    destroyChildren();
    destroyed();
    // The destructor insists on an empty handle, and the releases below may lead to it as soon as
    // the hold ends.
    detach();
    if (d->parent)
        leaveParent(this, d);
    if (d->holdsSelf) {
        d->holdsSelf = false;
        release();
    }
    return true;
}

void IWindow::destroyChildren()
{
    vector<IWindow*>* list = d->children;
    if (!list)
        return;
    // With the list taken off the window, a child's leaveParent finds nothing to remove. The
    // vector does not change under the loops, and each child is released just once.
    d->children = nullptr;
    // A lightweight window going on its own takes its native children with
    // it; when its host is going, the system destroys them.
    bool nativeToo = false;
    if (d->flags & WF_LIGHTWEIGHT) {
        IWindow* host = findWindow(d->hwnd);
        nativeToo = host && !(host->d->flags & WF_DESTROYED);
    }
    for (IWindow* child : *list) {
        if (!child)
            continue;
        if ((child->d->flags & WF_LIGHTWEIGHT) || nativeToo)
            child->destroy();
    }
    // Native children the system has yet to destroy survive this release through their hold on
    // themselves, which ends in their own onDestroy.
    for (IWindow* child : *list)
        if (child)
            child->release();
    delete list;
}

// ---- child list ----

void IWindow::insertChild(IWindow* child, unsigned position)
{
    if (!d->children)
        d->children = new vector<IWindow*>;
    vector<IWindow*>& list = *d->children;
    if (position > list.size())
        position = static_cast<unsigned>(list.size());
    // Only the new child's index is set. Inserting X at 1 into A, B gives A, X, B with B still
    // numbered 1, so an insertion before others must be followed by compactChildren.
    child->d->index = position;
    list.insert(list.begin() + position, child);
}

constexpr AssertPoint kSecondParent {"qaw/window", 661};

void IWindow::addBefore(IWindow* child, IWindow* before)
{
    if (child->d->parent) {
        logStream << "ERROR: adding window to more than one parent" << endl;
        assertFailed(kSecondParent);
    }
    child->d->index = 0;
    child->d->parent = this;
    // A top window knows its parent but is not in its list: it gets no reference here, and
    // getChild and the loops over children do not meet it.
    if (!child->isTopWindow()) {
        child->addRef();
        unsigned position = d->children ? static_cast<unsigned>(d->children->size()) : 0;
        // A null `before`, or one with another parent, means the end of the list.
        if (before && before->d->parent == this && before->d->index < position)
            position = before->d->index;
        insertChild(child, position);
        if (before)
            compactChildren();
    }
    // Before that the child just waits in the list, and create() realizes it together with the
    // parent.
    if (isRealized())
        child->create(this);
    if (child->d->flags & WF_LIGHTWEIGHT)
        d->flags |= WF_HAS_LIGHT_CHILDREN;
}

void IWindow::remove(IWindow* child)
{
    if (!d->children || !child)
        return;
    vector<IWindow*>& list = *d->children;
    unsigned i = child->d->index;
    // The index is trusted only if the slot really holds this child; a top window or a stranger is
    // thereby ignored.
    if (i >= list.size() || list[i] != child)
        return;
    // The slot is emptied, not erased, so readers of the list must skip nulls. Removing A and then
    // B from A, B, C leaves two empty slots before C, while removing C first closes the list up at
    // once.
    list[i] = nullptr;
    child->release();
    if (i > 0 && list[i - 1])
        compactChildren();
}

void IWindow::compactChildren()
{
    if (!d->children)
        return;
    vector<IWindow*>& list = *d->children;
    size_t out = 0;
    // Moves the remaining children forward in their order and renumbers them, which makes every
    // stored index match its slot again.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]) {
            list[out] = list[i];
            list[out]->d->index = static_cast<unsigned>(out);
            ++out;
        }
    }
    list.resize(out);
}

void IWindow::setZOrder(unsigned position)
{
    if (!d->parent || !d->parent->d->children)
        return;
    vector<IWindow*>& list = *d->parent->d->children;
    unsigned i = d->index;
    // The old slot is emptied first, so the window is not listed twice; the list's reference moves
    // along with it. The position counts slots before the gap closes: moving A to 2 in A, B, C
    // gives B, A, C, with A at index 1.
    if (i < list.size() && list[i] == this)
        list[i] = nullptr;
    d->parent->insertChild(this, position);
    d->parent->compactChildren();
}

unsigned IWindow::getZOrder() { return d->index; }

// ---- hierarchy ----

IWindow* IWindow::getParent() { return d->parent; }

IWindow* IWindow::getTopParent()
{
    IWindow* w = this;
    while (!w->isTopWindow() && w->d->parent)
        w = w->d->parent;
    return w;
}

IWindow* IWindow::getChild(IWindow* after)
{
    if (!d->children)
        return nullptr;
    vector<IWindow*>& list = *d->children;
    // Continues from the stored index, so `after` has to be a child in this list with its index up
    // to date.
    size_t i = after ? after->d->index + 1 : 0;
    for (; i < list.size(); ++i)
        if (list[i])
            return list[i];
    return nullptr;
}

IWindow* IWindow::getLastChild()
{
    if (!d->children)
        return nullptr;
    vector<IWindow*>& list = *d->children;
    for (size_t i = list.size(); i > 0; --i)
        if (list[i - 1])
            return list[i - 1];
    return nullptr;
}

unsigned IWindow::getChildrenCount()
{
    unsigned n = 0;
    if (d->children)
        for (IWindow* child : *d->children)
            if (child)
                ++n;
    return n;
}

void IWindow::getVisibleChildren(vector<IWindow*>& out)
{
    for (IWindow* child = getChild(nullptr); child; child = getChild(child)) {
        // A hidden or disabled child leaves out its whole subtree. The others come parent first,
        // in list order.
        if ((child->d->flags & (WF_SHOWN | WF_ENABLED)) == (WF_SHOWN | WF_ENABLED)) {
            out.push_back(child);
            child->getVisibleChildren(out);
        }
    }
}

void IWindow::addDestroyListener(EventListener* l) { getWindowNotifier()->add(this, l, WM_DESTROY, 0); }

void IWindow::removeDestroyListener(EventListener* l) { getWindowNotifier()->remove(this, l, WM_DESTROY, 0); }

// ---- state ----

unsigned short IWindow::getFlags() { return d->flags; }
bool IWindow::isRealized() { return d->hwnd != nullptr; }
bool IWindow::isDestroyed() { return (d->flags & WF_DESTROYED) != 0; }
bool IWindow::isLightweight() { return (d->flags & WF_LIGHTWEIGHT) != 0; }
bool IWindow::isVisible() { return (d->flags & WF_VISIBLE) != 0; }
bool IWindow::isShown() { return (d->flags & WF_SHOWN) != 0; }
bool IWindow::isEnabled() { return (d->flags & WF_ENABLED) != 0; }
bool IWindow::hasTabStop() { return (d->flags & WF_TABSTOP) != 0; }
void IWindow::setTabStop(bool on) { setFlag(WF_TABSTOP, on); }
void IWindow::setAutoExpand(bool on) { setFlag(WF_AUTO_EXPAND, on); }

void IWindow::blockAutoExpand(bool block)
{
    // A count rather than a flag, so blocks nest: two calls with true need two with false.
    d->expandBlock = static_cast<short>(d->expandBlock + (block ? -1 : 1));
}

void IWindow::setFlag(unsigned short flag, bool on)
{
    d->flags = static_cast<unsigned short>(on ? d->flags | flag : d->flags & ~flag);
}

void IWindow::setVisible(bool visible)
{
    if (isVisible() == visible)
        return;
    setFlag(WF_VISIBLE, visible);
    bool parentShown = !d->parent || isTopWindow() ? true : d->parent->isShown();
    parentVisibilityChanged(parentShown);
}

void IWindow::parentVisibilityChanged(bool parentShown)
{
    // Shown means visible itself and under a shown parent. If the result is unchanged the subtree
    // is left alone, as it depends only on this value.
    bool shown = parentShown && isVisible();
    if (shown == isShown())
        return;
    setFlag(WF_SHOWN, shown);
    bool native = d->hwnd && !(d->flags & WF_LIGHTWEIGHT);
    // Hiding starts with the outer window and showing ends with it, so the children are not seen
    // appearing or vanishing one by one.
    if (!shown && native)
        ShowWindow(d->hwnd, SW_HIDE);
    for (IWindow* child = getChild(nullptr); child; child = getChild(child))
        child->parentVisibilityChanged(shown);
    if (shown) {
        layout();
        // SW_SHOWNA shows the window without activating it, so the active window stays as it is.
        if (native)
            ShowWindow(d->hwnd, SW_SHOWNA);
    }
    // A lightweight window is painted on its host, so the host's area must be redrawn both to show
    // it and to clear it away.
    if ((d->flags & WF_LIGHTWEIGHT) && d->hwnd && !hostHidden(d->hwnd)) {
        RECT rc = {d->bounds.left, d->bounds.top, d->bounds.right, d->bounds.bottom};
        InvalidateRect(d->hwnd, &rc, FALSE);
    }
    showingWindow(shown);
    if (!shown && focus == this) {
        focus = nullptr;
        SetFocus(nullptr);
        onFocusLost();
    }
}

void IWindow::setEnabled(bool enabled)
{
    setFlag(WF_ENABLED, enabled);
    if (!d->hwnd)
        return;
    // On a lightweight window the handle is the host's, and this call would enable or disable the
    // whole host.
    if (!(d->flags & WF_LIGHTWEIGHT))
        EnableWindow(d->hwnd, enabled);
    releaseInput();
    invalidate(false);
}

// ---- native access ----

constexpr AssertPoint kNoHandle {"qaw/window", 564};

// Callers need a realized window. For a lightweight one this is the host's handle, so the style,
// long and message calls built on it act on the host.
HWND IWindow::getHandle()
{
    if (!d->hwnd)
        assertFailed(kNoHandle);
    return d->hwnd;
}

LONG_PTR IWindow::getLong(int index) { return GetWindowLongPtrA(getHandle(), index); }
LONG_PTR IWindow::setLong(int index, LONG_PTR value) { return SetWindowLongPtrA(getHandle(), index, value); }
LONG_PTR IWindow::getStyle() { return getLong(GWL_STYLE); }
void IWindow::setStyle(LONG_PTR style) { setLong(GWL_STYLE, style); }
LONG_PTR IWindow::getExStyle() { return getLong(GWL_EXSTYLE); }

string IWindow::getClass()
{
    char name[256];
    int n = GetClassNameA(getHandle(), name, sizeof name);
    return string(name, n > 0 ? static_cast<uint32_t>(n) : 0);
}

LRESULT IWindow::sendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(getHandle(), msg, wParam, lParam);
}

bool IWindow::postMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(getHandle(), msg, wParam, lParam) != 0;
}

void IWindow::update()
{
    if (d->hwnd)
        UpdateWindow(d->hwnd);
}

// The system allows one locked window at a time, and passing null unlocks it, which is why
// unlockUpdate needs no handle.
void IWindow::lockUpdate() { LockWindowUpdate(getHandle()); }
void IWindow::unlockUpdate() { LockWindowUpdate(nullptr); }

void IWindow::createAccelerators(vector<ACCEL> const& table)
{
    if (d->accelerators)
        DestroyAcceleratorTable(d->accelerators);
    // The system copies the entries and does not write to them, so the const_cast does no harm and
    // the vector need not outlive the call.
    d->accelerators =
        CreateAcceleratorTableA(const_cast<ACCEL*>(table.data()), static_cast<int>(table.size()));
}

bool IWindow::translateAccelerator(MSG* msg)
{
    if (!d->hwnd || !d->accelerators)
        return false;
    return TranslateAcceleratorA(d->hwnd, d->accelerators, msg) != 0;
}

string IWindow::getTrimmedText()
{
    string text = getText();
    uint32_t first = text.find_first_not_of(" \t");
    if (first == string::npos)
        return string();
    uint32_t last = text.find_last_not_of(" \t");
    // Both ends are inclusive, hence the + 1: "  ab " has first 2 and last 3, giving 2 characters.
    // Only spaces and tabs are cut; line ends stay.
    return text.substr(first, last - first + 1);
}

LRESULT IWindow::callPrevious(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Goes to the procedure that createWindow displaced, or to DefWindowProcA if there was none.
    return CallWindowProcA(d->previous, d->hwnd, msg, wParam, lParam);
}
