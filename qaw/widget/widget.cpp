#include "qaw/widget/widget.h"

#include <string.h>
#include <windows.h>

#include "core/hook.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/menu.h"
#include "qaw/window/window.h"

namespace {

class WidgetEventImpl : public WidgetEvent {
public:
    // A source nobody counts yet is not held: the event's release would
    // delete it.
    explicit WidgetEventImpl(IBase* source) : source(source), hold(keepAlive(source)) {}
    IBase* getSource() override { return source; }

private:
    IBase* source;
    Reference<IBase> hold;
};

Hook<MenuChooser> menuChooser("menu chooser");

}  // namespace

WidgetEvent* createWidgetEvent(IBase* source) { return new WidgetEventImpl(source); }

void fireWidgetEvent(EventListener* listener, IBase* source)
{
    if (!listener)
        return;
    Reference<EventListener> hold(listener);
    Reference<IEvent> event(createWidgetEvent(source));
    listener->invoke(event);
}

int emTenth() { return emToPixels(0.1f); }

Insets textBoxInsets()
{
    int e = emTenth();
    return Insets(e + 2, e + 1, e + 2, e + 2);
}

void drawSunkenFrame(IDC* dc, Rect const& r)
{
    // Made once and kept: every boxed widget draws this frame on each paint.
    static IPen* light = nullptr;
    static IPen* shadow = nullptr;
    if (!light) {
        light = createPen(SysColor(COLOR_BTNHIGHLIGHT));
        light->addRef();
        shadow = createPen(SysColor(COLOR_BTNSHADOW));
        shadow->addRef();
    }
    dc->selectPen(light);
    dc->drawBottomRightEdge(r);
    Rect inner = r;
    inner.narrow(Insets(0, 0, 1, 1));
    dc->selectPen(shadow);
    dc->drawRect(inner);
}

Point sizeAroundContent(IWindow* content, Point const& extra, Point const& least, int width, int height)
{
    if (!content || !content->isVisible())
        return Point();
    Point s = content->computeSize(width, height);
    if (s.y == 0)
        return Point();
    Point r = s + extra;
    r.x = r.x > least.x ? r.x : least.x;
    r.y = r.y > least.y ? r.y : least.y;
    r.x = r.x < SIZE_MAX_HINT ? r.x : SIZE_MAX_HINT;
    r.y = r.y < SIZE_MAX_HINT ? r.y : SIZE_MAX_HINT;
    return Point(r.x > width ? r.x : width, r.y > 0 ? r.y : 0);
}

int leadingOverhang(string const& text) { return text.size() && text[0] == 'W' ? 1 : 0; }

namespace {

// Bytes of a text's end that must match for its ink to end as another's.
constexpr uint32_t kInkEnding = 8;

bool sameEnding(string const& a, string const& b)
{
    uint32_t n = a.size() < kInkEnding ? a.size() : kInkEnding;
    return a.size() == b.size() && memcmp(a.c_str() + a.size() - n, b.c_str() + b.size() - n, n) == 0;
}

}  // namespace

int TextInk::past(IDC* dc, string const& shown)
{
    int width = dc->getTextSize(shown).x;
    if (shown == text && width == advance)
        return reach;
    // A text as wide and as long as the last one, ending as it does, ends
    // its ink where that one did: a progress text whose figures count up is
    // drawn to find its ink only when its width changes.
    if (width != advance || !sameEnding(shown, text))
        reach = dc->getTrailingOverhang(shown);
    text = shown;
    advance = width;
    return reach;
}

string fitInk(IDC* dc, string const& text, int past, int room)
{
    if (dc->getTextSize(text).x + past <= room)
        return text;
    // ellipsize keeps a text one pixel wider than it is asked for.
    return dc->ellipsize(text, room - past - 1, nullptr);
}

int trackWidgetMenu(IMenu* menu, IWindow* owner, Point const& screenPoint)
{
    Reference<IMenu> hold(menu);
    return menuChooser()(menu, owner, screenPoint);
}

int userMenuChoice(IMenu* menu, IWindow* owner, Point const& screenPoint)
{
    return menu->track(owner, screenPoint);
}

MenuChooser setMenuChooser(MenuChooser chooser) { return menuChooser.bind(chooser); }

bool copyTextToClipboard(IWindow* owner, string const& text)
{
    if (!OpenClipboard(owner ? owner->getHandle() : nullptr))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    bool placed = false;
    if (block) {
        if (void* bytes = GlobalLock(block)) {
            memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            placed = SetClipboardData(CF_TEXT, block) != nullptr;
        }
        if (!placed)
            GlobalFree(block);
    }
    CloseClipboard();
    return placed;
}

string clipboardText(IWindow* owner)
{
    string out;
    if (!OpenClipboard(owner && owner->isRealized() ? owner->getHandle() : nullptr))
        return out;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        SIZE_T size = GlobalSize(h);
        if (char const* bytes = static_cast<char const*>(GlobalLock(h))) {
            // The block need not hold a terminating zero.
            SIZE_T n = 0;
            while (n < size && bytes[n])
                ++n;
            out = string(bytes, unsigned(n));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}
