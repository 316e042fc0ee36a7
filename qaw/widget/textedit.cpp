/*
 * Draws and edits a single line of text in a lightweight window, with a shared context menu and a
 * factory that gives a native edit when several lines are wanted. Keys, characters and mouse
 * events move caret, selStart and selEnd or alter text; measure() then refills extents, the
 * running widths that scrolling, hit testing and painting index by character position. User edits
 * end in changed(), which measures, repaints, scrolls and only then tells the change listeners,
 * while setText() tells nobody. A caret of -1 means no caret position: losing focus sets it, and
 * gaining focus with it selects the whole text.
 */
#include "qaw/widget/textedit.h"

#include <windows.h>

#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/nativeedit.h"
#include "qaw/window/menu.h"
#include "qaw/window/notifier.h"
#include "qaw/window/tooltip.h"

namespace {

typedef vector<Reference<EventListener>> Listeners;

void addListener(Listeners& list, EventListener* l)
{
    // Null is ignored, but a listener added twice is kept twice and called twice for one event.
    if (l)
        list.push_back(Reference<EventListener>(l));
}

void removeListener(Listeners& list, EventListener* l)
{
    // Takes out the first match only, so a listener added twice must be removed twice. Returning
    // right after erase avoids going on with an index that no longer fits the list.
    for (unsigned i = 0; i < list.size(); ++i) {
        if (list[i].get() == l) {
            list.erase(list.begin() + i);
            return;
        }
    }
}

// A copy of the list is called: a listener may add or remove listeners.
void fireEvent(Listeners const& list, IEvent* event)
{
    // The copied references also keep the listeners alive during the loop; one removed halfway
    // through still gets this event.
    Listeners copy = list;
    for (unsigned i = 0; i < copy.size(); ++i)
        copy[i]->invoke(event);
}

void fireWidgetEvents(Listeners const& list, IBase* source)
{
    // The event object is only created when somebody listens.
    if (list.empty())
        return;
    Reference<IEvent> event(createWidgetEvent(source));
    fireEvent(list, event);
}

void fireMsgEvents(Listeners const& list, IBase* source, WPARAM msg, LPARAM param)
{
    if (list.empty())
        return;
    Reference<IEvent> event(createMsgEvent(source, msg, param));
    fireEvent(list, event);
}

// GetKeyState sets the high bit of a SHORT for a held key, which makes the value negative.
bool keyDown(int key) { return GetKeyState(key) < 0; }

// Only blanks and tabs separate words; punctuation counts as part of a word, so "a.b" is one word.
bool isWordChar(char c) { return c != ' ' && c != '\t'; }

// Ctrl+Left and Ctrl+Right stop at the start of a word, as the system edit does.
unsigned wordLeft(string const& s, unsigned pos)
{
    // Blanks before pos are skipped first, then the word itself. In "one two", 7 goes to 4, and 4
    // goes over the blank to 0.
    while (pos > 0 && !isWordChar(s[pos - 1]))
        --pos;
    while (pos > 0 && isWordChar(s[pos - 1]))
        --pos;
    return pos;
}

unsigned wordRight(string const& s, unsigned pos)
{
    // The reverse order of wordLeft: the rest of the word, then the blanks after it. In "one  two"
    // with two blanks, 1 goes to 5.
    unsigned n = s.size();
    while (pos < n && isWordChar(s[pos]))
        ++pos;
    while (pos < n && !isWordChar(s[pos]))
        ++pos;
    return pos;
}

// The clipboard's text without control characters (line breaks, tabs): the
// edit holds one line.
string clipboardLine(IWindow* owner)
{
    string text = clipboardText(owner), out;
    // The cast keeps characters above 127, which would be negative as a signed char and fail the
    // test. "a", CR, LF, "b" becomes "ab".
    for (unsigned i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 32)
            out += text[i];
    return out;
}

IFont* cueFont()
{
    static IFont* font = keepForProcess(createFont(12, false, true, false, ANSI_CHARSET));
    return font;
}

int fontHeight(IDC* dc)
{
    // Measures the font currently selected into dc, so select the font first. The zeroed struct
    // gives height 0 if the call fails.
    TEXTMETRICA tm = {};
    dc->getTextMetrics(&tm);
    return tm.tmHeight;
}

}  // namespace

// Shows the menu and answers the chosen command without running it; pass the answer to
// runEditCommand.
int trackEditMenu(IWindow* owner, Point const& screenPoint, EditMenuState const& state)
{
    Reference<IMenu> menu(createPopupMenu());
    if (state.withUndo) {
        menu->addItem(kEditUndo, string("Undo"), false);
        menu->enable(kEditUndo, state.canUndo && state.editable);
        menu->addSeparator(0);
    }
    menu->addItem(kEditCut, string("Cut"), false);
    menu->addItem(kEditCopy, string("Copy"), false);
    menu->addItem(kEditPaste, string("Paste"), false);
    menu->addItem(kEditDelete, string("Delete"), false);
    menu->addSeparator(0);
    menu->addItem(kEditSelectAll, string("Select All"), false);
    // Cut and Copy are greyed for a password, since they would put its text on the clipboard.
    // Delete stays available there, as it reveals nothing.
    bool offersText = state.hasSelection && !state.password;
    menu->enable(kEditCut, offersText && state.editable);
    menu->enable(kEditCopy, offersText);
    menu->enable(kEditPaste, state.editable);
    menu->enable(kEditDelete, state.hasSelection && state.editable);
    return trackWidgetMenu(menu, owner, screenPoint);
}

void runEditCommand(ITextEdit* edit, int command)
{
    switch (command) {
    case kEditCut:
        edit->cut();
        break;
    case kEditCopy:
        edit->copy();
        break;
    case kEditPaste:
        edit->paste();
        break;
    case kEditDelete:
        edit->deleteSelection();
        break;
    case kEditSelectAll:
        edit->setSelection(0, -1);
        break;
    // kEditUndo lands here too, so a caller that shows Undo has to carry it out itself.
    default:
        break;
    }
}

int targetWantsKey(IWindow* target, MSG* msg)
{
    if (!target || !msg || msg->message != WM_KEYDOWN)
        return 0;
    // Only the bits that claim keys are passed on; whatever else the target answers about itself
    // must not appear as a property of the edit.
    return target->getDialogCode(msg) & (DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTMESSAGE);
}

// enterNotInText matters only for the multiline edit; the single-line one never puts line breaks
// typed or pasted into its text.
ITextEdit* createTextEdit(bool multiline, bool enterNotInText)
{
    if (multiline)
        return new NativeEdit(true, enterNotInText);
    return new TextEdit();
}

TextEdit::TextEdit()
    : color(SysColor(COLOR_BTNTEXT)), background(SysColor(COLOR_WINDOW)), font(getDefaultGUIFont())
{
    setTabStop(true);
}

TextEdit::~TextEdit() {}

void* TextEdit::cast(unsigned id)
{
    // Each interface is a different base of the object, so the pointer must be adjusted by
    // static_cast before it becomes a void*.
    if (id == iid::TextEdit)
        return static_cast<ITextEdit*>(this);
    if (id == iid::Static)
        return static_cast<IStatic*>(this);
    return IWindow::cast(id);
}

void TextEdit::realize(IWindow* parent) { createLightweight(parent); }

void TextEdit::destroyed()
{
    // The system caret belongs to the thread, not to this object, so it has to be taken down here
    // while the edit still has the focus.
    if (hasFocus())
        DestroyCaret();
    // From here on getTooltipWindow answers null without calling the provider.
    tooltipProvider = nullptr;
    IWindow::destroyed();
}

// ---- settings ----

void TextEdit::setWidthInChars(int n)
{
    // Negative counts become 0. Clearing cachedSize makes the next computeSize measure again.
    widthInChars = n > 0 ? n : 0;
    cachedSize = Point();
}

// Does nothing: this edit has one line.
void TextEdit::setHeightInLines(int) {}

void TextEdit::setFont(IFont* f)
{
    font = f ? f : getDefaultGUIFont();
    cachedSize = Point();
    measure();
    invalidate(true);
}

void TextEdit::setEditable(bool on)
{
    editable = on;
    invalidate(true);
}

bool TextEdit::isEditable() { return editable; }

void TextEdit::setPasswordChar(char ch)
{
    // 0 shows the plain text. The mask has other widths than the text, so extents must be measured
    // again before painting.
    passwordChar = ch;
    measure();
    invalidate(true);
}

void TextEdit::setCueText(string const& s)
{
    cueText = s;
    invalidate(true);
}

void TextEdit::setHost(IWindow* w) { host = w; }
void TextEdit::setNavigationTarget(IWindow* w) { navigationTarget = w; }

void TextEdit::addChangeListener(EventListener* l) { addListener(changeListeners, l); }
void TextEdit::removeChangeListener(EventListener* l) { removeListener(changeListeners, l); }
void TextEdit::addCharListener(EventListener* l) { addListener(charListeners, l); }
void TextEdit::removeCharListener(EventListener* l) { removeListener(charListeners, l); }
void TextEdit::addKeyListener(EventListener* l) { addListener(keyListeners, l); }
void TextEdit::removeKeyListener(EventListener* l) { removeListener(keyListeners, l); }
void TextEdit::addFocusListener(EventListener* l) { addListener(focusListeners, l); }
void TextEdit::removeFocusListener(EventListener* l) { removeListener(focusListeners, l); }
void TextEdit::addBlurListener(EventListener* l) { addListener(blurListeners, l); }
void TextEdit::removeBlurListener(EventListener* l) { removeListener(blurListeners, l); }

void TextEdit::setTooltipProvider(ITooltipProvider* provider) { tooltipProvider = provider; }

void TextEdit::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

void TextEdit::setBackground(Color const& c)
{
    background = c;
    invalidate(true);
}

// ---- text and measuring ----

string TextEdit::getText() { return text; }

void TextEdit::setText(string const& s)
{
    if (s == text)
        return;
    // With nothing typed yet, or everything selected, the old position means nothing; -1 asks for
    // the new text to be selected as a whole, below if focused, otherwise in onFocus. In other
    // cases the caret stays where it was, cut to the new length by measure().
    if (text.empty() || (selStart == 0 && selEnd == text.size()))
        caret = -1;
    text = s;
    measure();
    lowerFirstVisible();
    if (hasFocus() && caret == -1) {
        selStart = 0;
        selEnd = text.size();
        caret = static_cast<int>(selEnd);
        scrollCaretIntoView();
    }
    invalidate(true);
}

// One mask character for each character of text, so positions in the shown string and in text are
// the same.
string TextEdit::shownText() { return passwordChar ? string(text.size(), passwordChar) : text; }

// Brings extents in line with text and cuts caret, selection and firstVisible to its length. Call
// it after any change to text, font or mask; extents[i] is the width of characters 0 to i
// together.
void TextEdit::measure()
{
    unsigned n = text.size();
    {
        Reference<IDC> dc(createWindowDC(this));
        if (dc) {
            dc->selectFont(font);
            dc->getTextExtents(shownText(), extents);
        }
    }
    // Without a DC the extents would keep their old length; painting and hit testing index them up
    // to the text's length.
    if (extents.size() != n)
        extents.resize(n, 0);
    if (caret > static_cast<int>(n))
        caret = static_cast<int>(n);
    if (selStart > n)
        selStart = n;
    if (selEnd > n)
        selEnd = n;
    if (firstVisible > n)
        firstVisible = n;
    scrollCaretIntoView();
}

// The caret's x from the edit's left edge, less what is scrolled off. With a left inset of 3,
// extents 7, 14, 21, caret 2 and firstVisible 1 it is 3 + 14 - 7 = 10.
int TextEdit::caretX()
{
    int x = textBoxInsets().left;
    unsigned n = extents.size();
    if (caret > 0 && n > 0) {
        unsigned c = static_cast<unsigned>(caret) < n ? static_cast<unsigned>(caret) : n;
        x += extents[c - 1];
    }
    if (firstVisible > 0 && firstVisible <= n)
        x -= extents[firstVisible - 1];
    return x;
}

unsigned TextEdit::hitPosition(int x)
{
    unsigned n = extents.size();
    // Turns x into a distance from the start of the whole text, scrolled-off part included.
    int p =
        x - textBoxInsets().left + (firstVisible > 0 && firstVisible <= n ? extents[firstVisible - 1] : 0);
    for (unsigned i = 0; i < n; ++i) {
        int w = extents[i] - (i ? extents[i - 1] : 0);
        // The left half of a character gives the position before it, the right half the one after.
        // With two characters 8 wide and p = 11, the first leaves p = 3, which is below 4, so the
        // answer is 1.
        if (p < w / 2)
            return i;
        p -= w;
    }
    return n;
}

void TextEdit::scrollCaretIntoView()
{
    if (!isRealized() || caret == -1)
        return;
    int width = getBounds().width();
    if (width < 1)
        return;
    unsigned n = extents.size();
    unsigned c = static_cast<unsigned>(caret);
    if (n == 0) {
        firstVisible = 0;
    } else if (c < firstVisible) {
        // Going left, up to five characters before the caret are shown as well, so that it does
        // not scroll at each step: caret 12 gives firstVisible 7.
        firstVisible = c > 5 ? c - 5 : 0;
        invalidate(true);
    } else if (caretX() + 2 >= width - 3) {
        // Going right, room is made for up to five characters after the caret. With width 100,
        // thirty characters 7 wide and caret 20, k is 24 and target is 175 + 5 - 97 = 83; twelve
        // characters (84) are scrolled off.
        unsigned k = (c + 5 < n ? c + 5 : n) - 1;
        int target = extents[k] + 5 - (width - 3);
        if (target <= 0) {
            firstVisible = 0;
        } else {
            unsigned s = 1;
            while (s < n && extents[s - 1] < target)
                ++s;
            firstVisible = s;
        }
        invalidate(true);
    }
    // The caret may have moved even if nothing scrolled.
    placeSystemCaret(false);
}

// Scrolls back while the text from one character earlier to the end still fits, so that a shorter
// text or a wider edit leaves no needless gap at the right. With width 100, twelve characters 10
// wide and firstVisible 6, it stops at 3, where the run would be 100.
void TextEdit::lowerFirstVisible()
{
    int width = getBounds().width();
    unsigned n = extents.size();
    while (firstVisible > 0 && firstVisible <= n) {
        int before = firstVisible >= 2 ? extents[firstVisible - 2] : 0;
        int run = (n ? extents[n - 1] : 0) - before;
        if (run >= width - 1)
            break;
        --firstVisible;
    }
}

// With create the system caret is made anew, as its height is fixed when it is created; otherwise
// it is only moved. Does nothing without the focus, because the thread has a single caret that may
// be in use elsewhere.
void TextEdit::placeSystemCaret(bool create)
{
    if (!hasFocus() || !isRealized())
        return;
    Rect b = getBounds();
    if (create) {
        DestroyCaret();
        int h = b.height() - 5;
        CreateCaret(getHandle(), nullptr, 1, h > 1 ? h : 1);
    }
    // The caret lives in the window behind getHandle(), so the edit's own offset is added. A new
    // caret starts hidden and needs ShowCaret.
    SetCaretPos(b.left + caretX(), b.top + 2);
    if (create)
        ShowCaret(getHandle());
}

void TextEdit::layout()
{
    // The order matters: scrolling needs fresh extents, and the caret is made last, for the new
    // height and final position.
    measure();
    lowerFirstVisible();
    scrollCaretIntoView();
    placeSystemCaret(true);
}

Point TextEdit::computeSize(int width, int)
{
    // (0, 0) means not measured yet; if no DC is available it stays so and the next call tries
    // again.
    if (cachedSize == Point(0, 0)) {
        Reference<IDC> dc(createWindowDC(this));
        if (dc) {
            dc->selectFont(font);
            Insets in = textBoxInsets();
            cachedSize = Point(dc->getTextSize(string("W")).x * widthInChars + in.left + in.right,
                fontHeight(dc) + in.top + in.bottom);
        }
    }
    // The width offered is taken if it is larger, but never less than the measured one: a cached
    // width of 116 gives 116 for 80 and 200 for 200. The height offered is ignored.
    return Point(cachedSize.x > width ? cachedSize.x : width, cachedSize.y);
}

int TextEdit::getBaseline(int) { return computeSize(0, 0).y - textBoxInsets().bottom; }

void TextEdit::dpiChanged() { cachedSize = Point(); }

ICursor* TextEdit::getCursor(Point const&)
{
    static ICursor* beam = nullptr;
    // The extra reference keeps the shared cursor for all edits; a failed load is tried again at
    // the next call.
    if (!beam) {
        beam = loadCursor(MAKEINTRESOURCEA(32513));  // IDC_IBEAM
        if (beam)
            beam->addRef();
    }
    return beam;
}

IWindow* TextEdit::getTooltipWindow(Point const&)
{
    if (!tooltipProvider)
        return nullptr;
    string tip = tooltipProvider->getTooltipText();
    return tip.empty() ? nullptr : createTooltip(tip);
}

int TextEdit::getDialogCode(MSG* msg)
{
    // The host and the navigation target can each claim keys through the edit. Left and Right are
    // claimed in any case, or dialog navigation would take them from the caret.
    int code = host ? host->getDialogCode(msg) : 0;
    code |= targetWantsKey(navigationTarget, msg);
    if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT))
        code |= DLGC_WANTMESSAGE;
    return code;
}

// ---- painting ----

void TextEdit::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    dc->setBkMode(TRANSPARENT);
    // A read-only edit gets the grey background like a disabled one, but keeps its text colour.
    bool live = editable && isEnabled();
    {
        Reference<IBrush> fill(createSolidBrush(live ? background : Color(SysColor(COLOR_BTNFACE))));
        dc->fillRect(client, fill);
    }
    Rect inner = client;
    inner.narrow(textBoxInsets());
    if (text.empty() && !cueText.empty()) {
        dc->selectFont(cueFont());
        dc->setTextColor(SysColor(COLOR_BTNSHADOW));
        dc->drawText(inner.left, inner.top + (inner.height() - fontHeight(dc)) / 2, cueText, inner.width(),
            false, true);
    }
    dc->selectFont(font);
    // Disabled text greys out, as in the system edit.
    dc->setTextColor(isEnabled() ? color : Color(SysColor(COLOR_GRAYTEXT)));
    // Computed after selectFont, as the cue above may have left its own font selected.
    int y = inner.top + (inner.height() - fontHeight(dc)) / 2;
    drawSunkenFrame(dc, client);
    string shown = shownText();
    unsigned n = shown.size();
    unsigned first = firstVisible < n ? firstVisible : n;
    // Only what can show is drawn: a pasted text may be very long.
    int base = first ? extents[first - 1] : 0;
    unsigned last = first;
    // Counts the characters that fit whole; the step after the loop adds the one cut off at the
    // right edge.
    while (last < n && last < extents.size() && extents[last] - base <= inner.width())
        ++last;
    if (last < n)
        ++last;
    dc->drawText(inner.left, y, shown.substr(first, last - first), inner.width(), false, true);
    unsigned lo = selStart < selEnd ? selStart : selEnd;
    unsigned hi = selStart < selEnd ? selEnd : selStart;
    // The selection is painted over the text already drawn, limited to the visible characters.
    // With extents 10, 20, 30, 40, first 1 and selection 0 to 3, s is 1, x is the inner left edge
    // and w is 30 - 10 = 20.
    if (hi > last)
        hi = last;
    if (lo < hi && hi > first) {
        unsigned s = lo > first ? lo : first;
        int x = inner.left - (first ? extents[first - 1] : 0) + (s ? extents[s - 1] : 0);
        int w = extents[hi - 1] - (s ? extents[s - 1] : 0);
        if (inner.right - x < w)
            w = inner.right - x;
        Reference<IBrush> highlight(createSolidBrush(SysColor(COLOR_HIGHLIGHT)));
        dc->fillRect(Rect(x - 1, client.top + 2, x + w, client.top + 2 + client.height() - 5), highlight);
        dc->setTextColor(SysColor(COLOR_HIGHLIGHTTEXT));
        dc->drawText(x, y, shown.substr(s, hi - s), w, false, true);
    }
}

// ---- editing ----

void TextEdit::changed()
{
    // First, because the other steps index extents by positions in the new text. Listeners come
    // last and find the edit in its final state.
    measure();
    invalidate(true);
    scrollCaretIntoView();
    fireWidgetEvents(changeListeners, static_cast<ITextEdit*>(this));
}

void TextEdit::setSelection(int start, int end)
{
    unsigned n = text.size();
    // As unsigned, -1 becomes the largest value and is cut to the text's length, so (0, -1)
    // selects everything. start may lie after end: selStart is the fixed end, selEnd the moving
    // one.
    unsigned s = static_cast<unsigned>(start);
    unsigned e = static_cast<unsigned>(end);
    selStart = s < n ? s : n;
    selEnd = e < n ? e : n;
    // Without the focus caret is left alone; a -1 there still makes onFocus select everything.
    if (hasFocus())
        caret = static_cast<int>(selEnd);
    scrollCaretIntoView();
    invalidate(true);
}

void TextEdit::getSelection(int& start, int& end)
{
    start = static_cast<int>(selStart);
    end = static_cast<int>(selEnd);
}

void TextEdit::copy()
{
    if (passwordChar || copyBlocked || !hasSelection())
        return;
    unsigned lo = selStart < selEnd ? selStart : selEnd;
    unsigned hi = selStart < selEnd ? selEnd : selStart;
    copyTextToClipboard(this, text.substr(lo, hi - lo));
}

void TextEdit::cut()
{
    // In a read-only edit this only copies, as deleteSelection does nothing there.
    copy();
    deleteSelection();
}

// Removes the selection from text only and does not look at editable; the caller checks that first
// and calls changed() after a true answer, since extents are stale until then.
bool TextEdit::eraseSelection()
{
    if (!hasSelection())
        return false;
    unsigned lo = selStart < selEnd ? selStart : selEnd;
    unsigned hi = selStart < selEnd ? selEnd : selStart;
    text.erase(lo, hi - lo);
    // A caret behind the removed part moves with its character, one inside goes to its start.
    // Removing 2 to 5 takes caret 7 to 4 and caret 3 to 2.
    if (caret != -1) {
        unsigned c = static_cast<unsigned>(caret);
        if (c >= hi)
            caret = static_cast<int>(c - (hi - lo));
        else if (c > lo)
            caret = static_cast<int>(lo);
    }
    selStart = selEnd = lo;
    return true;
}

void TextEdit::deleteSelection()
{
    if (editable && eraseSelection())
        changed();
}

// Backspace takes the selection or the character before the caret, Delete
// the selection or the character at it.
void TextEdit::deleteCharacter(bool before)
{
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    if (caret < 0)
        return;
    unsigned c = static_cast<unsigned>(caret);
    // Nothing to take before the start or at the end, so no change is reported.
    if (before ? c == 0 || c > text.size() : c >= text.size())
        return;
    unsigned at = before ? c - 1 : c;
    text.erase(at, 1);
    caret = static_cast<int>(at);
    selStart = selEnd = at;
    changed();
}

void TextEdit::insertAtCaret(string const& s)
{
    unsigned n = text.size();
    // Without a valid caret the text is appended. Like eraseSelection, this leaves measuring and
    // reporting to the caller.
    unsigned at = caret < 0 || static_cast<unsigned>(caret) > n ? n : static_cast<unsigned>(caret);
    text.insert(at, s);
    caret = static_cast<int>(at + s.size());
    selStart = selEnd = static_cast<unsigned>(caret);
}

void TextEdit::paste()
{
    if (!editable)
        return;
    // What replaces a selection goes where the selection was.
    if (eraseSelection())
        caret = static_cast<int>(selStart);
    // The caret was set to the selection's start because eraseSelection leaves a -1 as it is, and
    // insertAtCaret would then append. kMaxTypedChars does not limit pasted text.
    insertAtCaret(clipboardLine(this));
    changed();
}

void TextEdit::moveCaret(unsigned to, bool extend)
{
    caret = static_cast<int>(to);
    // Extending leaves selStart as the anchor: from 4, two steps left with Shift give selStart 4
    // and selEnd 2.
    if (extend) {
        selEnd = to;
    } else {
        selStart = selEnd = to;
    }
    scrollCaretIntoView();
    invalidate(true);
}

bool TextEdit::onKeyDown(int key, int keyData)
{
    // A listener may drop the last other reference to the edit; hold keeps it alive until return.
    auto hold = keepAlive<IWindow>(this);
    fireMsgEvents(keyListeners, static_cast<ITextEdit*>(this), static_cast<WPARAM>(key), keyData);
    // A listener moved the focus away, so the key is used up and must not edit here.
    if (!hasFocus())
        return true;
    unsigned n = text.size();
    unsigned at = caret < 0 ? n : static_cast<unsigned>(caret);
    bool shift = keyDown(VK_SHIFT);
    // Ctrl+C, Ctrl+V and Ctrl+X are not handled here; they arrive in onChar as characters 3, 22
    // and 24. In a password, word steps go to the ends, which hides where its blanks are.
    if (keyDown(VK_CONTROL)) {
        if (key == VK_INSERT)
            copy();
        else if (key == 'A')
            setSelection(0, -1);
        else if (key == VK_LEFT)
            moveCaret(passwordChar ? 0 : wordLeft(text, at), shift);
        else if (key == VK_RIGHT)
            moveCaret(passwordChar ? n : wordRight(text, at), shift);
        else if (key == VK_HOME || key == VK_END)
            moveCaret(key == VK_HOME ? 0 : n, shift);
        else if (host)
            host->onKeyDown(key, keyData);
        return true;
    }
    switch (key) {
    case VK_END:
        moveCaret(n, shift);
        return true;
    case VK_HOME:
        moveCaret(0, shift);
        return true;
    case VK_LEFT:
        moveCaret(at > 0 ? at - 1 : 0, shift);
        return true;
    case VK_RIGHT:
        moveCaret(at < n ? at + 1 : n, shift);
        return true;
    case VK_INSERT:
        if (shift) {
            paste();
            return true;
        }
        break;
    case VK_DELETE:
        // Delete produces no character message of its own, so it is passed on as 127; character
        // listeners hear of it and onChar checks editable.
        if (shift)
            cut();
        else
            onChar(127, keyData);
        return true;
    default:
        break;
    }
    return host ? host->onKeyDown(key, keyData) : false;
}

bool TextEdit::onChar(char ch, int)
{
    auto hold = keepAlive<IWindow>(this);
    unsigned char c = static_cast<unsigned char>(ch);
    fireMsgEvents(charListeners, static_cast<ITextEdit*>(this), c, 0);
    if (!hasFocus())
        return true;
    switch (c) {
    case 3:
        copy();
        return true;
    case 22:
        paste();
        return true;
    case 24:
        cut();
        return true;
    case 8:
    case 127:
        if (editable)
            deleteCharacter(c == 8);
        return true;
    default:
        break;
    }
    // Other control characters, such as the 1 that follows Ctrl+A, are swallowed here. The length
    // limit is for typing only.
    if (c < 32 || !editable || text.size() >= kMaxTypedChars)
        return true;
    // One change for the typed character, whatever it replaces.
    if (eraseSelection())
        caret = static_cast<int>(selStart);
    insertAtCaret(string(1, static_cast<char>(c)));
    changed();
    return true;
}

// ---- mouse ----

bool TextEdit::onLButtonDown(int, Point const& p)
{
    dragging = true;
    // p is in host coordinates, hitPosition counts from the edit's left edge.
    unsigned at = hitPosition(p.x - getBounds().left);
    bool hadSelection = hasSelection();
    // Set before the focus is requested: onFocus finds a caret other than -1 and keeps the clicked
    // position instead of selecting everything.
    caret = static_cast<int>(at);
    selStart = selEnd = at;
    if (hadSelection)
        invalidate(true);
    if (hasFocus())
        scrollCaretIntoView();
    else if (hasTabStop())
        requestFocus();
    captureCursor();
    return true;
}

bool TextEdit::onMouseMove(int, Point const& p)
{
    if (!dragging)
        return true;
    unsigned at = hitPosition(p.x - getBounds().left);
    // selStart stays where the button went down. Moves within the same position cause no repaint.
    if (at != selEnd) {
        selEnd = at;
        caret = static_cast<int>(at);
        scrollCaretIntoView();
        invalidate(true);
    }
    return true;
}

bool TextEdit::onLButtonUp(int, Point const&)
{
    dragging = false;
    releaseCursor();
    return true;
}

bool TextEdit::onLButtonDblClick(int, Point const&)
{
    // Selects the whole text, not just a word.
    setSelection(0, -1);
    return true;
}

bool TextEdit::onRButtonUp(int, Point const& p)
{
    auto hold = keepAlive<IWindow>(this);
    // The menu is shown without Undo. A blocked copy is passed like a password, so Cut and Copy
    // are greyed just where copy() would do nothing.
    EditMenuState state = {false, false, hasSelection(), editable, passwordChar != 0 || copyBlocked};
    runEditCommand(this, trackEditMenu(this, toScreen(p), state));
    return true;
}

// ---- focus ----

void TextEdit::onFocus()
{
    // Activating the host window can report the same focus twice.
    if (focusShown)
        return;
    focusShown = true;
    auto hold = keepAlive<IWindow>(this);
    // No position was set by a click or earlier call, so the whole text is selected, ready to be
    // typed over.
    if (caret == -1) {
        selStart = 0;
        selEnd = text.size();
        caret = static_cast<int>(selEnd);
        invalidate(true);
    }
    placeSystemCaret(true);
    scrollCaretIntoView();
    fireWidgetEvents(focusListeners, static_cast<ITextEdit*>(this));
    if (host)
        host->onFocus();
}

void TextEdit::onFocusLost()
{
    // Cleared first so that the next onFocus is not taken for a repeat.
    focusShown = false;
    auto hold = keepAlive<IWindow>(this);
    DestroyCaret();
    // Forgets the position, so the next focus without a click selects everything; the selection is
    // collapsed because it is not kept without the focus.
    caret = -1;
    if (selEnd != selStart) {
        selEnd = selStart;
        invalidate(true);
    }
    if (host)
        host->onFocusLost();
    fireWidgetEvents(blurListeners, static_cast<ITextEdit*>(this));
}
