// gallery [folder]: builds every widget in its states (normal, focused,
// disabled, checked, pressed, overflowing), one page per family, and writes
// each page as <family>-<dpi>.png at 96 and 144 DPI into the folder.
#include <stdio.h>
#include <windows.h>

#include "core/vector.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/art.h"
#include "qaw/widget/framedpane.h"
#include "qaw/widget/label.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/menu.h"
#include "qaw/window/window.h"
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
};

// Holds one child at a fixed width: shows what a widget does with too little room.
class FixedWidth : public Pane {
public:
    FixedWidth(IWindow* child, int width) : width(width) { add(child); }
    Point computeSize(int, int) override
    {
        IWindow* child = getChild(nullptr);
        return Point(dpiScale(width), child ? child->computeSize(dpiScale(width), 0).y : 0);
    }
    int getBaseline(int h) override
    {
        IWindow* child = getChild(nullptr);
        return child ? child->getBaseline(h) : h;
    }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }

private:
    int width;
};

// What a page needs done once its windows exist (focus, a press, a selection).
struct Page {
    char const* name;
    IWindow* content;
    vector<void (*)(IWindow*)> afterRealize;
};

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

IWindow* labelsPage()
{
    StackPane* page = column();
    page->add(captioned("Label:", createLabel(string("Interface name"), true)));
    Label* grey = createLabel(string("Disabled label"), true);
    grey->setEnabled(false);
    page->add(captioned("Disabled:", grey));
    page->add(captioned("Overflowing:",
        new FixedWidth(createLabel(string("A label far too long for its place"), true), 110)));
    page->add(captioned("Right-aligned:", new FixedWidth(createLabel(string("Name:"), false), 110)));
    LinkLabel* link = new LinkLabel(string("Open the link"));
    page->add(captioned("Link:", link));
    LinkLabel* pressed = new LinkLabel(string("Pressed link"));
    pressed->onLButtonDown(0, Point());
    page->add(captioned("Pressed:", pressed));
    page->add(createSeparator(false));
    page->add(captioned("Static box:", createStaticBox(string("Welcome 10.0.0.1"), 0)));
    StaticBox* sized = createStaticBox(string("12 chars"), 12);
    page->add(captioned("12 chars wide:", sized));
    page->add(captioned("Overflowing:",
        new FixedWidth(createStaticBox(string("Wide text that cannot fit the box"), 0), 130)));
    StaticBox* disabled = createStaticBox(string("Read-only value"), 0);
    disabled->setEnabled(false);
    page->add(captioned("Disabled:", disabled));
    FlowPane* bars = row("Value and bars:");
    vector<int> thresholds = {40, 80};
    vector<string> names = {string("low"), string("medium"), string("high")};
    vector<Color> colors = {Color(0, 160, 0), Color(230, 160, 0), Color(210, 0, 0)};
    ValueText* value = createValueText(string("73%"), 0, 0, 100, thresholds, names, colors);
    int samples[] = {5, 20, 35, -1, 50, 65, 90, 100, 120, 75, 40, 10, 73};
    for (int s : samples)
        value->addValue(s);
    bars->add(new FixedWidth(value, 120));
    bars->add(createSeparator(true));
    bars->add(createLabel(string("after a vertical separator"), true));
    page->add(bars);
    return page;
}

StaticBox* focusedBox;
StaticBox* selectedBox;

IWindow* focusPage()
{
    StackPane* page = column();
    focusedBox = createStaticBox(string("Focused box"), 0);
    page->add(captioned("Focused:", focusedBox));
    selectedBox = createStaticBox(string("Selected text in a box"), 0);
    page->add(captioned("Selection:", selectedBox));
    return page;
}

void focusStates(IWindow*)
{
    focusedBox->requestFocus();
    selectedBox->setSelection(9, 13);
}

IWindow* framedPage()
{
    StackPane* page = column();
    IFramedPane* plain = createFramedPane(string("Addresses"));
    StackPane* inner = createStackPane(emToPixels(0.3f), Insets());
    inner->add(captioned("Address:", createStaticBox(string("192.168.88.1/24"), 0)));
    inner->add(captioned("Network:", createStaticBox(string("192.168.88.0"), 0)));
    plain->setCenter(inner);
    page->add(plain);
    IFramedPane* withTop = createFramedPane(string("With a heading window"));
    withTop->setTop(createLabel(string("[x]"), true));
    withTop->setCenter(captioned("Comment:", createStaticBox(string("Uplink"), 0)));
    page->add(withTop);
    IFramedPane* empty = createFramedPane(string());
    empty->setCenter(createLabel(string("Untitled group"), true));
    page->add(empty);
    return page;
}

Toolbar* bar;
Toolbar* commandColumn;

IWindow* toolbarPage()
{
    StackPane* page = column();
    bar = createToolbar(false);
    bar->addIconButton(1, string("Add"), createArtIcon(Art::Add));
    bar->addIconButton(2, string("Remove"), createArtIcon(Art::Remove));
    bar->addIconButton(3, string("Disabled"), createArtIcon(Art::Settings));
    bar->setButtonEnabled(3, false);
    bar->addGap(4);
    bar->addButton(5, string("Checked"), nullptr, string());
    bar->setToggle(5);
    bar->setChecked(5, true);
    bar->addButton(6, string("Pressed"), nullptr, string());
    bar->addButton(7, string("Focused"), nullptr, string());
    bar->addButton(8, string("Disabled"), nullptr, string());
    bar->setButtonEnabled(8, false);
    bar->addIconButton(9, string("Drop-down"), createArtIcon(Art::Placeholder));
    Reference<IMenu> menu(createPopupMenu());
    menu->addItem(1, string("First"), false);
    bar->setButtonMenu(9, menu);
    bar->addButton(10, string("Menu"), nullptr, string());
    bar->setButtonMenu(10, menu);
    bar->addRightButton(20, string("Default"), nullptr, string());
    bar->setDefaultButton(20);
    page->add(bar);
    FlowPane* columns = createFlowPane(emToPixels(0.6f), true, true);
    commandColumn = createToolbar(true);
    char const* names[] = {"Apply", "Cancel", "Copy", "Remove", "Comment", "Torch"};
    for (int i = 0; i < 6; ++i)
        commandColumn->addButton(i + 1, string(names[i]), nullptr, string());
    commandColumn->setDefaultButton(1);
    columns->add(commandColumn);
    Toolbar* fits = createToolbar(true);
    fits->addButton(1, string("OK"), nullptr, string());
    fits->addButton(2, string("Cancel"), nullptr, string());
    columns->add(fits);
    page->add(columns);
    return page;
}

void toolbarStates(IWindow*)
{
    bar->findButton(6)->flags |= kButtonPressed;
    bar->findButton(7)->requestFocus();
    // Too short for six buttons: the rest go under "More...".
    Rect r = commandColumn->getBounds();
    int h = commandColumn->getButton(0)->getHeight();
    commandColumn->setBounds(nullptr, Rect(r.left, r.top, r.right, r.top + 4 * (h + 2) + 2), 0);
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

bool shoot(Page const& page, string const& folder, int dpi)
{
    Reference<GalleryWindow> top(new GalleryWindow);
    top->add(page.content);
    Point size = page.content->computeSize(0, 0);
    top->create(nullptr);
    top->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
    page.content->setBounds(nullptr, Rect(0, 0, size.x, size.y), 0);
    ShowWindow(top->getHandle(), SW_SHOWNOACTIVATE);
    for (auto step : page.afterRealize)
        step(top);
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

int main(int argc, char** argv)
{
    string folder(argc > 1 ? argv[1] : ".");
    CreateDirectoryA(folder.c_str(), nullptr);
    bool ok = true;
    for (int dpi : {96, 144}) {
        setDpi(dpi, dpi);
        Page pages[] = {
            {"labels", labelsPage(), {}},
            {"focus", focusPage(), {focusStates}},
            {"framed", framedPage(), {}},
            {"toolbar", toolbarPage(), {toolbarStates}},
        };
        for (Page const& page : pages)
            ok = shoot(page, folder, dpi) && ok;
    }
    return ok ? 0 : 1;
}
