// gallery [folder [prefix]]: builds every widget in its states (normal, focused,
// disabled, checked, pressed, overflowing), one page per family, and writes
// each page as <family>-<dpi>.png at 96 and 144 DPI into the folder.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "api/connection/win/platform.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/message.h"
#include "core/vector.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/label.h"
#include "qaw/window/window.h"
#include "tests/support/login_rights.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/png.h"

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
        createWindow(parent, "korvel_gallery", WS_POPUP | WS_CLIPCHILDREN, 0, nullptr);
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

void paintNativeChildren(HWND parent, HWND top, HDC memory);

// A native window paints into its own device context: paint it into the
// page's bitmap at its place, then its children.
void paintWindowAt(HWND window, HWND top, HDC memory)
{
    IWindow* w = IWindow::findWindow(window);
    if (!w || !IsWindowVisible(window))
        return;
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, top, reinterpret_cast<POINT*>(&r), 2);
    int saved = SaveDC(memory);
    IntersectClipRect(memory, r.left, r.top, r.right, r.bottom);
    SetViewportOrgEx(memory, r.left, r.top, nullptr);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpiA(cls, "Edit") == 0) {
        // A system control paints itself: have it print into the bitmap.
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    } else {
        Reference<IDC> dc(wrapDC(w, memory));
        w->paintAll(dc);
    }
    RestoreDC(memory, saved);
    paintNativeChildren(window, top, memory);
}

// The children, bottom of the z-order first.
void paintNativeChildren(HWND parent, HWND top, HDC memory)
{
    HWND first = GetWindow(parent, GW_CHILD);
    if (!first)
        return;
    for (HWND child = GetWindow(first, GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV))
        paintWindowAt(child, top, memory);
}

struct OwnedSearch {
    HWND top;
    vector<HWND> found;
};

BOOL CALLBACK collectOwned(HWND w, LPARAM data)
{
    OwnedSearch* s = reinterpret_cast<OwnedSearch*>(data);
    if (w != s->top && GetWindow(w, GW_OWNER) == s->top)
        s->found.push_back(w);
    return TRUE;
}

// Popups the page owns (a launcher's cascading menu) are top-level windows:
// paint them too, where they stand over the page.
void paintOwnedPopups(HWND top, HDC memory)
{
    OwnedSearch search = {top, {}};
    EnumThreadWindows(GetCurrentThreadId(), collectOwned, reinterpret_cast<LPARAM>(&search));
    for (HWND popup : search.found)
        paintWindowAt(popup, top, memory);
}

bool capture(IWindow* top, string const& path)
{
    Rect area = top->getClientAreaBounds();
    int w = area.width(), h = area.height();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!memory || !bitmap || !bits)
        return false;
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT rc = {0, 0, w, h};
    FillRect(memory, &rc, GetSysColorBrush(COLOR_BTNFACE));
    {
        Reference<IDC> dc(wrapDC(top, memory));
        top->paintAll(dc);
    }
    paintNativeChildren(top->getHandle(), top->getHandle(), memory);
    paintOwnedPopups(top->getHandle(), memory);
    GdiFlush();
    vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint8_t const* p = static_cast<uint8_t const*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        rgb[i * 3] = p[i * 4 + 2];
        rgb[i * 3 + 1] = p[i * 4 + 1];
        rgb[i * 3 + 2] = p[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return writePng(path, w, h, rgb);
}

bool shoot(GalleryPage const& page, string const& folder, int dpi)
{
    Reference<GalleryWindow> top(new GalleryWindow);
    IWindow* content = page.make();
    top->add(content);
    Point size = content->computeSize(0, 0);
    top->create(nullptr);
    top->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
    content->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
    ShowWindow(top->getHandle(), SW_SHOWNOACTIVATE);
    if (page.after)
        page.after(top);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    char name[64];
    snprintf(name, sizeof name, "/%s-%d.png", page.name, dpi);
    string path = folder + name;
    bool ok = capture(top, path);
    printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    top->destroy();
    return ok;
}

}  // namespace

GalleryPage::GalleryPage(char const* name, IWindow* (*make)(), void (*after)(IWindow*))
    : name(name), make(make), after(after)
{
    registry().push_back(this);
}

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
    installWindowsPlatform();
    // The pictures show what a user with every right sees.
    grantLoginRights(0xFFFFFFFF);
    string folder(argc > 1 ? argv[1] : ".");
    CreateDirectoryA(folder.c_str(), nullptr);
    bool ok = true;
    // A second argument keeps the pages whose names start with it.
    string only(argc > 2 ? argv[2] : "");
    for (int dpi : {96, 144}) {
        setDpi(dpi, dpi);
        for (GalleryPage const* page : registry())
            if (strncmp(page->name, only.c_str(), only.size()) == 0)
                ok = shoot(*page, folder, dpi) && ok;
    }
    return ok ? 0 : 1;
}

string readDescription(char const* name)
{
    string path = KORVEL_DESCRIPTIONS_DIR;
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
