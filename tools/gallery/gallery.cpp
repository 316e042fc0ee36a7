// gallery [prefix]: builds every widget in its states (normal, focused,
// disabled, checked, pressed, overflowing), one page per family, at 96 and
// 144 DPI, shows each page as a real window and asks its driver
// (tools/gallery/capture.py) to take the picture from the screen: what the
// windows painted through their own paint messages, with their frames, menus
// and popups. The driver answers on standard input once it has the picture.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "app/main/win/seams.h"
#include "core/convert/device.h"
#include "core/message.h"
#include "core/vector.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/label.h"
#include "qaw/window/window.h"
#include "tests/support/win/caption_font.h"
#include "tests/support/login_rights.h"
#include "tools/gallery/gallery.h"
#include "tests/support/source_root.h"

namespace {

class GalleryWindow : public IWindow {
public:
    void realize(IWindow* parent) override
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            createWindowClass(
                "korvel_gallery", CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr, 0, 0);
        }
        createWindow(
            parent, "korvel_gallery", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, nullptr);
    }
    bool isTopWindow() override { return true; }
    // A page that relayouts (widgets made on a view's first load) keeps its size.
    Point computeSize(int width, int height) override
    {
        IWindow* page = getChild(nullptr);
        return page ? page->computeSize(width, height) : Point();
    }
    void layout() override
    {
        if (IWindow* page = getChild(nullptr))
            page->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

vector<GalleryPage const*>& registry()
{
    static vector<GalleryPage const*> pages;
    return pages;
}

vector<TopSlot*>& slots()
{
    static vector<TopSlot*> all;
    return all;
}

// Runs what is queued, then keeps the queue going a little longer: the
// system copies what windows painted to the screen while their thread is
// idle.
void settle(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (GetTickCount() - start >= ms)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

BOOL CALLBACK collectShown(HWND w, LPARAM data)
{
    if (IsWindowVisible(w))
        reinterpret_cast<vector<HWND>*>(data)->push_back(w);
    return TRUE;
}

vector<HWND> shownTopWindows()
{
    vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), collectShown, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK collectChildren(HWND w, LPARAM data)
{
    if (IsWindowVisible(w))
        reinterpret_cast<vector<HWND>*>(data)->push_back(w);
    return TRUE;
}

// A window's client area on the screen, relative to the picture's corner.
Rect clientOnScreen(HWND w, RECT const& picture)
{
    RECT r;
    GetClientRect(w, &r);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return Rect(r.left - picture.left, r.top - picture.top, r.right - picture.left, r.bottom - picture.top);
}

// A window of one of our own classes: the toolkit paints it.
bool ours(HWND w)
{
    return IWindow::findWindow(w) &&
        GetClassLongPtrA(w, GCLP_WNDPROC) == reinterpret_cast<ULONG_PTR>(IWindow::windowProc);
}

void describe(char const* kind, HWND w, RECT const& picture)
{
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    Rect c = clientOnScreen(w, picture);
    printf("gallery: %s %s %d %d %d %d\n", kind, cls, c.left, c.top, c.width(), c.height());
}

// Tells the driver what to take (the rectangle around every window the page
// shows) and which windows of ours stand in it, then waits for its answer.
bool capture(string const& name)
{
    vector<HWND> tops = shownTopWindows();
    if (tops.empty())
        return false;
    RECT picture = {};
    for (HWND top : tops) {
        RECT r;
        GetWindowRect(top, &r);
        UnionRect(&picture, &picture, &r);
    }
    printf("gallery: shot %s %ld %ld %ld %ld\n", name.c_str(), picture.left, picture.top,
        picture.right - picture.left, picture.bottom - picture.top);
    for (HWND top : tops) {
        if (ours(top))
            describe("top", top, picture);
        vector<HWND> children;
        EnumChildWindows(top, collectChildren, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children)
            if (ours(child))
                describe("window", child, picture);
    }
    printf("gallery: end\n");
    fflush(stdout);
    char answer[256];
    if (!fgets(answer, sizeof answer, stdin))
        return false;
    return strncmp(answer, "ok", 2) == 0;
}

// What stands over the page (popups, boxes, a menu) comes to the front, in
// its order, and the driver takes the picture.
bool take(HWND page, string const& name)
{
    // The page may have been activated after them. Raising is what the
    // display follows; lowering the page would not reach it.
    vector<HWND> tops = shownTopWindows();
    for (size_t i = tops.size(); i-- > 0;)
        if (tops[i] != page)
            SetWindowPos(tops[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    settle(100);
    return capture(name);
}

// The page whose menu is open, and the answer of its picture.
struct MenuShot {
    HWND page = nullptr;
    string name;
    bool ok = false;
    bool taken = false;
} menuShot;

// A popup menu of this thread is shown.
bool menuShown()
{
    char cls[16];
    for (HWND w : shownTopWindows())
        if (GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "#32768") == 0)
            return true;
    return false;
}

// Runs inside the menu's own loop once the menu has shown and painted.
void CALLBACK takeInMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (menuShot.taken || !menuShown())
        return;
    KillTimer(nullptr, timer);
    menuShot.taken = true;
    settle(200);
    menuShot.ok = take(menuShot.page, menuShot.name);
    EndMenu();
}

bool shoot(GalleryPage const& page, int dpi)
{
    // Every page shows what a user with every right sees, secrets hidden as
    // a session starts: the main window's page logs in and changes both.
    grantLoginRights(0xFFFFFFFF);
    setHidePasswords(true);
    Reference<GalleryWindow> top(new GalleryWindow);
    IWindow* content = page.make();
    top->add(content);
    Point size = content->computeSize(0, 0);
    char name[64];
    snprintf(name, sizeof name, "%s-%d", page.name, dpi);
    top->setText(name);
    top->create(nullptr);
    Point frame = top->clientAreaToFrame(size);
    top->setBounds(nullptr, Rect(0, 0, frame.x, frame.y), 0);
    content->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
    ShowWindow(top->getHandle(), SW_SHOWNOACTIVATE);
    settle(0);
    if (page.after)
        page.after(top);
    settle(0);
    // Rows a form made on its first load change the page's size; a layout
    // may take a second round to settle.
    for (int round = 0; round < 3; ++round) {
        Point now = content->computeSize(0, 0);
        if (now == size)
            break;
        size = now;
        frame = top->clientAreaToFrame(size);
        top->setBounds(nullptr, Rect(0, 0, frame.x, frame.y), 0);
        content->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
        settle(0);
    }
    for (TopSlot* slot : slots())
        slot->place();
    UpdateWindow(top->getHandle());
    settle(300);
    bool ok;
    if (page.menu) {
        menuShot = MenuShot();
        menuShot.page = top->getHandle();
        menuShot.name = name;
        UINT_PTR timer = SetTimer(nullptr, 0, 100, takeInMenu);
        page.menu(top);
        KillTimer(nullptr, timer);
        settle(0);
        // A menu that never opened leaves no picture.
        ok = menuShot.taken && menuShot.ok;
        if (!menuShot.taken)
            printf("%s: the menu did not open\n", name);
    } else {
        ok = take(top->getHandle(), name);
    }
    top->destroy();
    settle(0);
    return ok;
}

}  // namespace

TopSlot::TopSlot(IWindow* window, Point size) : window(window), size(size)
{
    if (!window->isRealized())
        window->create(nullptr);
    slots().push_back(this);
}

TopSlot::~TopSlot()
{
    for (size_t i = 0; i < slots().size(); ++i)
        if (slots()[i] == this)
            slots().erase(slots().begin() + i);
    window->destroy();
}

void TopSlot::realize(IWindow* parent) { createLightweight(parent); }

// Never below the window's least size: its children would be laid out past
// its edges.
Point TopSlot::computeSize(int, int)
{
    Point least = window->computeSize(0, 0);
    if (size == Point())
        return least;
    Point wanted(dpiScale(size.x), dpiScale(size.y));
    return Point(wanted.x > least.x ? wanted.x : least.x, wanted.y > least.y ? wanted.y : least.y);
}

int TopSlot::getBaseline(int) { return GetSystemMetrics(SM_CYCAPTION) - 2; }

void TopSlot::place()
{
    if (!isShown())
        return;
    Rect r = getBounds();
    window->setBounds(nullptr, Rect(toScreen(r.topLeft()), r.getSize()), 0);
    window->setVisible(true);
}

GalleryPage::GalleryPage(
    char const* name, IWindow* (*make)(), void (*after)(IWindow*), void (*menu)(IWindow*))
    : name(name), make(make), after(after), menu(menu)
{
    registry().push_back(this);
}

IWindow* AreaPage::make(IWindow* window, int width, int height)
{
    shown = window;
    Point least = window ? window->computeSize(0, 0) : Point();
    int w = dpiUnscale(least.x) + 1, h = dpiUnscale(least.y) + 1;
    bounds = Rect(8, 8, 8 + (w > width ? w : width), 8 + (h > height ? h : height));
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    if (window)
        area->add(window);
    // A margin of 8 around the window, and the area's own frame.
    page->add(new AreaHolder(area, bounds.right + 12, bounds.bottom + 16));
    return page;
}

void AreaPage::place()
{
    if (!shown)
        return;
    shown->setBounds(nullptr, dpiScale(bounds), 0);
    shown->setVisible(true);
}

void AreaHost::getWindowArea(Rect& out) { out = area->getClientAreaBounds(); }

IWindow* AreaHost::getWindowContainer() { return area; }

void AreaHost::activateWindow(IWindow* window) { area->activatePane(window); }

FlowPane* row(char const* caption)
{
    FlowPane* r = createFlowPane(emToPixels(0.6f), true, false);
    r->add(createLabel(string(caption), true));
    return r;
}

IWindow* captioned(char const* caption, IWindow* w)
{
    FlowPane* r = row(caption);
    r->add(w);
    return r;
}

StackPane* column()
{
    int m = emToPixels(0.6f);
    return createStackPane(emToPixels(0.3f), Insets(m, m, m, m));
}

int main(int argc, char** argv)
{
    // The program's own start-up: the pictures show its wiring.
    installProgramSeams();
    // Title bars whose buttons read "0 1 r" are no picture of the program.
    if (!hasCaptionFont()) {
        printf("the Wine prefix has no Marlett font: set it up with tools/wine-env\n");
        return 1;
    }
    bool ok = true;
    // An argument keeps the pages whose names start with it.
    string only(argc > 1 ? argv[1] : "");
    for (int dpi : {96, 144}) {
        setDpi(dpi, dpi);
        for (GalleryPage const* page : registry())
            if (strncmp(page->name, only.c_str(), only.size()) == 0)
                ok = shoot(*page, dpi) && ok;
    }
    return ok ? 0 : 1;
}

string readDescription(char const* name)
{
    string path = sourceRoot().c_str();
    path += "/tools/devsim/descriptions/";
    path += name;
    string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

vector<Service*> const& describedServices()
{
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        string labels = readDescription("labels.txt");
        loadLabelTree(labels.c_str(), labels.size());
        for (char const* file :
            {"system.txt", "interfaces.txt", "ip.txt", "tools.txt", "switch.txt", "numbers.txt", "times.txt",
                "addresses.txt", "structured.txt", "groups.txt", "setup.txt", "files.txt", "torch.txt"}) {
            string text = readDescription(file);
            JSNodeReader* reader = new JSNodeReader;  // kept: services refer to its tree
            reader->feed(text.c_str(), uint32_t(text.size()));
            loadServices(reader->finish());
        }
        setupServices();
    }
    return allServices();
}

Service* describedService(char const* group, char const* name)
{
    describedServices();
    return getService(group, name);
}

CType* describedType(char const* text)
{
    JSNodeReader* reader = new JSNodeReader;
    reader->feed(text, uint32_t(strlen(text)));
    CType* type = new CType;
    type->read(reader->finish());
    type->resolve();
    return type;
}

CMap* describedList(char const* text)
{
    JSNodeReader* reader = new JSNodeReader;
    reader->feed(text, uint32_t(strlen(text)));
    CType* type = createContainer(reader->finish());
    if (!type || !type->isListed())
        return nullptr;
    type->resolve();
    type->setLabel(emptySkin());
    return static_cast<CMap*>(type);
}

zq::message simulatorIdentity()
{
    zq::message m;
    m.set(zq::string_id(1), string("devsim"));
    m.set(zq::string_id(2), string("7.1"));
    return m;
}

zq::message simulatorResources()
{
    zq::message m;
    m.set(zq::string_id(1), string("7.1"));
    m.set(zq::string_id(2), string("DV-Sim"));
    m.set(zq::string_id(3), string("x86"));
    m.set(zq::u32_id(4), 3725u);
    m.set(zq::u32_id(5), 7u);
    m.set(zq::u32_id(6), 200u * 1024 * 1024);
    m.set(zq::u32_id(7), 372500u);
    return m;
}

void answer(IObject* object, zq::message const& reply)
{
    IPacker* packer = object ? object->getPacker() : nullptr;
    if (!packer)
        return;
    packer->unpack(reply, object);
    if (IObjectOwner* owner = object->getOwner())
        owner->changed(object);
}
