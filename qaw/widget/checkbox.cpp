/*
 * Draws and drives check boxes and radio buttons with one class: a box given a band acts as a
 * radio button, one without as a check box. Mouse and key handlers track the pressed look and act
 * on release, either setting the box itself or asking the band to move its selection. Both ways
 * end in setChecked, which repaints and tells the listeners. The band keeps a plain pointer to its
 * selected radio, so a dying box must report to it.
 */
#include "qaw/widget/checkbox.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/art.h"
#include "qaw/window/tooltip.h"

namespace {

// Made by the first box of the process and shared by all.
struct BoxArt {
    Reference<IIcon> box[2], pressed[2], mark[2], disabledMark[2];
    Reference<IIcon> flat;
};

BoxArt& boxArt()
{
    static BoxArt art;
    // flat is assigned last, so a non-null flat means the whole set is there and later calls skip
    // the creation.
    if (!art.flat) {
        Art kinds[2][4] = {{Art::CheckBox, Art::CheckBoxPressed, Art::CheckMark, Art::CheckMarkDisabled},
            {Art::RadioBox, Art::RadioBoxPressed, Art::RadioDot, Art::RadioDotDisabled}};
        for (int i = 0; i < 2; ++i) {
            art.box[i] = createArtIcon(kinds[i][0]);
            art.pressed[i] = createArtIcon(kinds[i][1]);
            art.mark[i] = createArtIcon(kinds[i][2]);
            art.disabledMark[i] = createArtIcon(kinds[i][3]);
        }
        art.flat = createArtIcon(Art::FlatBox);
    }
    return art;
}

bool isPlusKey(int key) { return key == VK_ADD || key == VK_OEM_PLUS; }
bool isMinusKey(int key) { return key == VK_SUBTRACT || key == VK_OEM_MINUS; }
bool isToggleKey(int key) { return key == VK_SPACE || isPlusKey(key) || isMinusKey(key); }
bool ctrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

class RadioBand : public IRadioBand {
public:
    void select(IWindow* radio) override
    {
        CheckBox* box = queryInterface<CheckBox>(radio, iid::CheckRadio);
        // Testing isChecked too lets a radio that setChecked(false) cleared, as the minus key
        // does, be selected again although selected still points at it.
        if (!box || (radio == selected && box->isChecked()))
            return;
        Reference<IBase> hold = keepAlive<IBase>(this);
        Reference<IWindow> keep = keepAlive(radio);
        // The old radio goes off first, so its listeners run while getSelected still answers it.
        // The new one's listeners already see the new selection, and the band's own listeners hear
        // last.
        if (CheckBox* old = queryInterface<CheckBox>(selected, iid::CheckRadio); old && old != box)
            old->setChecked(false);
        selected = radio;
        box->setChecked(true);
        listeners.notify(createWidgetEvent(radio));
    }
    void addListener(EventListener* l) override { listeners.addListener(l); }
    void removeListener(EventListener* l) override { listeners.removeListener(l); }
    void forget(IWindow* radio) override
    {
        if (selected == radio)
            selected = nullptr;
    }
    IWindow* getSelected() override { return selected; }

private:
    // Not owned: the destructor of CheckBox calls forget, which clears this without an event
    // before the pointer can dangle.
    IWindow* selected = nullptr;
    Notifier listeners;
};

}  // namespace

IRadioBand* createRadioBand() { return new RadioBand; }

// ---- CheckBox ----

CheckBox::CheckBox(string const& s, IRadioBand* band) : text(s), band(band), color(SysColor(COLOR_BTNTEXT))
{
    int e = emTenth() + 2;
    margins = Insets(e, e, e, e);
    BoxArt& art = boxArt();
    int k = band ? 1 : 0;
    boxIcon = art.box[k];
    pressedBoxIcon = art.pressed[k];
    checkIcon = art.mark[k];
    disabledCheckIcon = art.disabledMark[k];
    setTabStop(true);
}

CheckBox::~CheckBox()
{
    if (band)
        band->forget(this);
}

void CheckBox::realize(IWindow* parent) { createLightweight(parent); }

void* CheckBox::cast(unsigned id)
{
    // The caller turns the void pointer back into the interface it asked for, so the conversion to
    // that base must happen here, where the compiler can still adjust the address.
    switch (id) {
    case iid::CheckRadio:
        return this;
    case iid::Static:
        return static_cast<IStatic*>(this);
    case iid::ChangeSource:
        return static_cast<INotifier*>(this);
    case iid::ThirdWidgetPart:
        return static_cast<IValue*>(this);
    default:
        return IWindow::cast(id);
    }
}

void CheckBox::paint(IDC* dc)
{
    Rect client = getClientAreaBounds();
    Rect r = client;
    r.narrow(Insets(0, margins.top, margins.right, margins.bottom));
    Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
    dc->fillRect(client, face);
    dc->selectFont(getDefaultGUIFont());
    dc->setBkMode(TRANSPARENT);
    // Read-only also disables the window, so editable is tested as well: a read-only box keeps its
    // text colour.
    dc->setTextColor(!isEnabled() && editable ? Color(SysColor(COLOR_GRAYTEXT)) : color);

    int s = dpiScale(16), b = dpiScale(13);
    // The box sits 1 pixel inside its 16-pixel icon, so with s = 16 and b = 13 the icon starts at
    // (13 - 16) / 2 = -1 and the box lands on the left edge.
    Point at(r.left + (b - s) / 2, r.top + (r.height() - s) / 2);
    IIcon* box = !editable                                ? boxArt().flat.get()
        : (pressed && hot) || keyDown > 0 || !isEnabled() ? pressedBoxIcon.get()
                                                          : boxIcon.get();
    dc->drawIcon(at, box, s);
    if (checked)
        dc->drawIcon(at, isEnabled() || !editable ? checkIcon.get() : disabledCheckIcon.get(), s);

    bool focused = hasFocus();
    if (!text.empty()) {
        r.left += b + margins.left;
        TEXTMETRICA tm = {};
        dc->getTextMetrics(&tm);
        dc->textOut(r.left, r.bottom - tm.tmHeight, text);
        if (focused)
            dc->drawFocusRect(Rect(r.left - 1, r.top, r.right - 1, r.bottom - 1));
    } else if (focused) {
        // Without text the focus mark goes inside the box: for s = 16 it is an 8-pixel square from
        // 4 to 12 within the icon.
        int half = s / 2;
        Point c(at.x + s / 2, at.y + s / 2);
        dc->drawFocusRect(Rect(c.x - half / 2, c.y - half / 2, c.x - half / 2 + half, c.y - half / 2 + half));
    }
}

Point CheckBox::computeSize(int width, int)
{
    // A zero size means not measured yet; setText, setMargins and dpiChanged reset it to that.
    if (cachedSize == Point(0, 0)) {
        Point t(0, emToPixels(1.0f));
        if (!text.empty()) {
            Reference<IDC> dc(createWindowDC(this));
            if (dc) {
                dc->selectFont(getDefaultGUIFont());
                t = dc->getTextSize(text);
            }
        }
        cachedSize =
            Point(t.x + margins.left + margins.right + emToPixels(1.0f), t.y + margins.top + margins.bottom);
    }
    // The offered width can only widen the box: a natural 80 becomes 100 when 100 is offered and
    // stays 80 when 50 is.
    return Point(cachedSize.x > width ? cachedSize.x : width, cachedSize.y);
}

int CheckBox::getBaseline(int) { return computeSize(0, 0).y - margins.bottom; }

void CheckBox::dpiChanged() { cachedSize = Point(); }
void CheckBox::onFocus() { invalidate(true); }
void CheckBox::onFocusLost() { invalidate(true); }

IWindow* CheckBox::getTooltipWindow(Point const&)
{
    return tooltip.empty() ? nullptr : createTooltip(tooltip);
}

bool CheckBox::onLButtonDown(int, Point const&)
{
    // The state waits for the button to come up; the capture brings that release here even when
    // the cursor has left the box.
    pressed = hot = true;
    if (hasTabStop())
        requestFocus();
    captureCursor();
    invalidate(true);
    return true;
}

// Windows sends a double-click message in place of the second press, so without this quick
// clicking would miss every other toggle.
bool CheckBox::onLButtonDblClick(int keys, Point const& p) { return onLButtonDown(keys, p); }

bool CheckBox::onMouseMove(int keys, Point const& p)
{
    if (!pressed || !(keys & MK_LBUTTON))
        return false;
    bool inside = getClientAreaBounds().includes(p);
    if (inside != hot) {
        hot = inside;
        invalidate(true);
    }
    return true;
}

bool CheckBox::onLButtonUp(int, Point const& p)
{
    Reference<IWindow> hold = keepAlive<IWindow>(this);
    releaseCursor();
    invalidate(true);
    hot = false;
    bool click = pressed && getClientAreaBounds().includes(p);
    pressed = false;
    if (click)
        toggleOrSelect();
    return true;
}

void CheckBox::toggleOrSelect()
{
    if (band)
        band->select(this);
    else
        setChecked(!checked);
}

bool CheckBox::onKeyDown(int key, int keyData)
{
    if (ctrlHeld())
        return false;
    // Bit 30: the key was already down, an auto-repeat.
    if (keyData & 0x40000000)
        return true;
    // keyDown counts the toggle keys held; auto-repeats were turned away above, so a held Space
    // counts once.
    if (isToggleKey(key) && keyDown++ == 0)
        invalidate(true);
    return true;
}

bool CheckBox::onKeyUp(int key, int)
{
    if (ctrlHeld() || !isToggleKey(key))
        return false;
    Reference<IWindow> hold = keepAlive<IWindow>(this);
    bool before = checked;
    if (key == VK_SPACE)
        toggleOrSelect();
    else if (isPlusKey(key) && band)
        band->select(this);  // through the band, so the group keeps one selection
    else
        setChecked(isPlusKey(key));
    // A release can arrive without its press, when focus came here with the key already down.
    if (keyDown > 0)
        --keyDown;
    invalidate(true);
    // One report per key, also when the state stayed.
    if (checked == before)
        notify();
    return true;
}

void CheckBox::setText(string const& s)
{
    if (s == text)
        return;
    text = s;
    cachedSize = Point();
    invalidate(true);
}

void CheckBox::setForeground(Color const& c)
{
    color = c;
    invalidate(true);
}

void CheckBox::setMargins(Insets const& m)
{
    margins = m;
    cachedSize = Point();
}

void CheckBox::setTooltip(string const& s) { tooltip = s; }

// Reports real changes only, so a listener may set the same value again without a loop. Called
// directly on a radio it bypasses the band: the other radios stay as they are and getSelected does
// not move.
void CheckBox::setChecked(bool on)
{
    if (on == checked)
        return;
    checked = on;
    invalidate(true);
    notify();
}

bool CheckBox::isChecked() { return checked; }

void CheckBox::setEditable(bool on)
{
    if (on == editable)
        return;
    editable = on;
    IWindow::setEnabled(on);
    setTabStop(on);
    invalidate(true);
}

bool CheckBox::isEditable() { return editable; }

void CheckBox::setCheckIcons(IIcon* normal, IIcon* disabled)
{
    checkIcon = normal;
    disabledCheckIcon = disabled;
    invalidate(true);
}

void CheckBox::addListener(EventListener* l) { listeners.addListener(l); }
void CheckBox::removeListener(EventListener* l) { listeners.removeListener(l); }

string CheckBox::getLabel() { return text; }

// Writing through this pointer would skip the repaint and the event that setChecked gives.
void* CheckBox::valuePointer() { return &checked; }

void CheckBox::notify()
{
    // A listener may release the box; the hold keeps it alive until all have been told.
    Reference<IWindow> hold = keepAlive<IWindow>(this);
    listeners.notify(createWidgetEvent(static_cast<IWindow*>(this)));
}

CheckBox* createCheckBox(string const& text) { return new CheckBox(text, nullptr); }
CheckBox* createRadioButton(string const& text, IRadioBand* band) { return new CheckBox(text, band); }
