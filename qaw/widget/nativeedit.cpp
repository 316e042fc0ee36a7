#include "qaw/widget/nativeedit.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/notifier.h"

namespace {

bool keyDown(int key) { return GetKeyState(key) < 0; }

// The control's own margins beside the text, set with every font: the ones
// it picks from a font are its own to choose, and the width in characters
// must know them.
int textMargin() { return dpiScale(3); }

// What a line of text has less than the whole control: the sunken frame, the
// scroll bar a multi-line edit keeps, and each margin with the pixel the
// control leaves beside it. Lines wrap where these begin.
int chromeWidth(bool multiline)
{
    return 2 * GetSystemMetrics(SM_CXEDGE) + (multiline ? GetSystemMetrics(SM_CXVSCROLL) : 0) +
        2 * (textMargin() + 1);
}

}  // namespace

NativeEdit::NativeEdit(bool multiline, bool enterNotInText)
    : flags(static_cast<unsigned short>(
          kEditable | (multiline ? kMultiline : 0) | (enterNotInText ? kEnterNotInText : 0))),
      font(getDefaultGUIFont())
{
    setTabStop(true);
}

NativeEdit::~NativeEdit() {}

void* NativeEdit::cast(unsigned id)
{
    if (id == iid::Window || id == iid::TextEdit)
        return static_cast<ITextEdit*>(this);
    return nullptr;
}

void NativeEdit::realize(IWindow* parent)
{
    unsigned style = WS_CHILD;
    if (flags & kMultiline) {
        style |= WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
        if (!(flags & kEnterNotInText))
            style |= ES_WANTRETURN;
    } else {
        style |= ES_AUTOHSCROLL;
    }
    if (flags & kPasswordStyle)
        style |= ES_PASSWORD;
    if (!createWindow(parent, string("EDIT"), style, WS_EX_CLIENTEDGE, nullptr))
        return;
    if (!(flags & kEditable))
        setEditable(false);
    if (char ch = getPasswordChar())
        setPasswordChar(ch);
    setFont(font);
    postMessage(WM_VSCROLL, SB_TOP, 0);
}

// ---- settings ----

void NativeEdit::setWidthInChars(int n)
{
    widthInChars = n > 0 ? n : 0;
    cachedSize = Point();
}

void NativeEdit::setHeightInLines(int n)
{
    heightInLines = n > 0 ? n : 0;
    cachedSize = Point();
}

void NativeEdit::setFont(IFont* f)
{
    font = f ? f : getDefaultGUIFont();
    cachedSize = Point();
    if (!isRealized())
        return;
    sendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->getHandle()), TRUE);
    int margin = textMargin();
    sendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

void NativeEdit::setEditable(bool on)
{
    flags = static_cast<unsigned short>(on ? flags | kEditable : flags & ~kEditable);
    if (isRealized()) {
        sendMessage(EM_SETREADONLY, !on, 0);
        invalidate(true);
    }
}

bool NativeEdit::isEditable() { return (flags & kEditable) != 0; }

void NativeEdit::setPasswordChar(char ch)
{
    // Kept after creation as well: it marks the text as secret for the
    // clipboard guards even where the control cannot mask it (multi-line).
    flags = static_cast<unsigned short>((flags & 0xF00F) | (static_cast<unsigned char>(ch) << 4));
    if (isRealized()) {
        sendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch), 0);
        invalidate(true);
    }
}

char NativeEdit::getPasswordChar() { return static_cast<char>((flags >> 4) & 0xFF); }

void NativeEdit::setCueText(string const&) {}
void NativeEdit::setHost(IWindow*) {}
void NativeEdit::setNavigationTarget(IWindow* target) { navigationTarget = target; }
void NativeEdit::setTooltipProvider(ITooltipProvider*) {}

void NativeEdit::addChangeListener(EventListener* l)
{
    getWindowNotifier()->add(this, l, WM_COMMAND, EN_CHANGE);
}
void NativeEdit::removeChangeListener(EventListener* l)
{
    getWindowNotifier()->remove(this, l, WM_COMMAND, EN_CHANGE);
}
void NativeEdit::addCharListener(EventListener* l) { getWindowNotifier()->add(this, l, WM_CHAR, 0); }
void NativeEdit::removeCharListener(EventListener* l) { getWindowNotifier()->remove(this, l, WM_CHAR, 0); }
void NativeEdit::addKeyListener(EventListener* l) { getWindowNotifier()->add(this, l, WM_KEYDOWN, 0); }
void NativeEdit::removeKeyListener(EventListener* l) { getWindowNotifier()->remove(this, l, WM_KEYDOWN, 0); }
void NativeEdit::addFocusListener(EventListener* l) { getWindowNotifier()->add(this, l, WM_SETFOCUS, 0); }
void NativeEdit::removeFocusListener(EventListener* l)
{
    getWindowNotifier()->remove(this, l, WM_SETFOCUS, 0);
}
void NativeEdit::addBlurListener(EventListener* l) { getWindowNotifier()->add(this, l, WM_KILLFOCUS, 0); }
void NativeEdit::removeBlurListener(EventListener* l)
{
    getWindowNotifier()->remove(this, l, WM_KILLFOCUS, 0);
}

// ---- operations ----

void NativeEdit::setSelection(int start, int end) { sendMessage(EM_SETSEL, start, end); }

void NativeEdit::getSelection(int& start, int& end)
{
    DWORD s = 0;
    DWORD e = 0;
    if (isRealized())
        sendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void NativeEdit::cut() { sendMessage(WM_CUT, 0, 0); }
void NativeEdit::copy() { sendMessage(WM_COPY, 0, 0); }
void NativeEdit::paste() { sendMessage(WM_PASTE, 0, 0); }
void NativeEdit::deleteSelection() { sendMessage(WM_CLEAR, 0, 0); }
void NativeEdit::undo() { sendMessage(WM_UNDO, 0, 0); }

void NativeEdit::setText(string const& s)
{
    if (!isRealized()) {
        IWindow::setText(s);
        return;
    }
    if (s == getText())
        return;
    // Replacing a long log keeps its place instead of jumping to the top.
    DWORD end = 0;
    sendMessage(EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
    LRESULT line = sendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
    IWindow::setText(s);
    sendMessage(EM_LINESCROLL, 0, line - sendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
    sendMessage(EM_SETSEL, end, end);
}

// ---- looks and size ----

ICursor* NativeEdit::getCursor(Point const&) { return nullptr; }

Color NativeEdit::getBackground()
{
    return SysColor(isEnabled() && isEditable() ? COLOR_WINDOW : COLOR_BTNFACE);
}

Color NativeEdit::getForeground() { return SysColor(isEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

int NativeEdit::lineHeight()
{
    Reference<IDC> dc(createWindowDC(this));
    if (!dc)
        return 0;
    dc->selectFont(font);
    TEXTMETRICA tm = {};
    dc->getTextMetrics(&tm);
    return tm.tmHeight;
}

Point NativeEdit::computeSize(int width, int height)
{
    if (cachedSize == Point(0, 0)) {
        Reference<IDC> dc(createWindowDC(this));
        if (dc) {
            dc->selectFont(font);
            cachedSize =
                Point(dc->getTextSize(string("W")).x * widthInChars + chromeWidth(flags & kMultiline),
                    lineHeight() * heightInLines + 7);
        }
    }
    int h = cachedSize.y;
    if ((flags & kMultiline) && height > h)
        h = height;
    return Point(cachedSize.x > width ? cachedSize.x : width, h > 0 ? h : 0);
}

int NativeEdit::getBaseline(int) { return lineHeight() + 3; }

void NativeEdit::dpiChanged()
{
    cachedSize = Point();
    setFont(font);
}

// ---- messages ----

bool NativeEdit::wantsOwnKey(MSG const* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return false;
    // Escape always, Enter when it belongs to the dialog, and Tab without Ctrl
    // (Ctrl+Tab types a tab) go to keyboard navigation.
    return msg->wParam == VK_ESCAPE || (msg->wParam == VK_RETURN && (flags & kEnterNotInText)) ||
        (msg->wParam == VK_TAB && !keyDown(VK_CONTROL));
}

void NativeEdit::contextMenu(LPARAM lParam)
{
    Point at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    // From the keyboard (Shift+F10): at the top left of the edit.
    if (lParam == -1)
        at = toScreen(Point(0, 0));
    int start = 0;
    int end = 0;
    getSelection(start, end);
    EditMenuState state = {
        true, sendMessage(EM_CANUNDO, 0, 0) != 0, start != end, isEditable(), getPasswordChar() != 0};
    int command = trackEditMenu(this, at, state);
    if (command == kEditUndo)
        undo();
    else
        runEditCommand(this, command);
}

bool NativeEdit::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    bool secret = getPasswordChar() != 0;
    switch (msg) {
    case WM_SETFOCUS: {
        Reference<WindowEvent> event(createWindowEvent(this, WM_SETFOCUS, 0));
        getWindowNotifier()->fire(this, WM_SETFOCUS, 0, event);
        if (isEditable())
            return false;
        // A read-only edit takes the focus without showing a caret.
        onSetFocus(wParam, lParam, result);
        *result = 0;
        return true;
    }
    case WM_KILLFOCUS: {
        Reference<WindowEvent> event(createWindowEvent(this, WM_KILLFOCUS, 0));
        getWindowNotifier()->fire(this, WM_KILLFOCUS, 0, event);
        return false;
    }
    case WM_KEYDOWN: {
        bool ctrl = keyDown(VK_CONTROL);
        if (ctrl && wParam == 'A') {
            setSelection(0, -1);
            *result = 0;
            return true;
        }
        Reference<IEvent> event(createMsgEvent(this, wParam, lParam));
        getWindowNotifier()->fire(this, WM_KEYDOWN, 0, event);
        // Ctrl+Insert copies and Shift+Delete cuts inside the control.
        if (secret && ((ctrl && wParam == VK_INSERT) || (keyDown(VK_SHIFT) && wParam == VK_DELETE))) {
            *result = 0;
            return true;
        }
        return false;
    }
    case WM_CHAR:
        // The window's own character handling tells the listeners; a
        // refused copy or cut is told here.
        if (secret && (wParam == 3 || wParam == 24)) {
            IWindow::onChar(static_cast<char>(wParam), static_cast<int>(lParam));
            *result = 0;
            return true;
        }
        return false;
    case WM_COPY:
    case WM_CUT:
        // The text of a password edit never reaches the clipboard.
        if (secret) {
            *result = 0;
            return true;
        }
        return false;
    case WM_CONTEXTMENU:
        contextMenu(lParam);
        *result = 0;
        return true;
    case WM_GETDLGCODE:
        if (int wanted = targetWantsKey(navigationTarget, reinterpret_cast<MSG*>(lParam))) {
            *result = wanted;
            return true;
        }
        if (wantsOwnKey(reinterpret_cast<MSG const*>(lParam))) {
            *result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}
