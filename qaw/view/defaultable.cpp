// Defaultable views: a value the user provides, or the device's default.
#include <windows.h>

#include "core/convert/convertor.h"
#include "core/listener.h"
#include "qaw/gdi/icon.h"
#include "qaw/panes/panes.h"
#include "qaw/view/addressview.h"
#include "qaw/view/composite.h"
#include "qaw/view/textinput.h"
#include "qaw/view/textview.h"
#include "qaw/view/view.h"
#include "qaw/widget/art.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/compactbuttons.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "qaw/window/notifier.h"

namespace {

// Wraps an inner view in a deck of two pages, one that edits a provided value and one that stands
// for the device's default. Buttons, clicks and keys turn the page through setProvided, which also
// settles what the inner view shows; load turns it to match the record, and store writes the
// choice before the inner view stores. The base class runs the pages, while its two subclasses say
// where the record keeps the choice: in a byte of its own, or in the value itself, asked through
// its convertor.
IIcon* provideIcon()
{
    // Made on the first call and then shared by the views; the static reference keeps the icon
    // alive between them.
    static Reference<IIcon> icon(createArtIcon(Art::ProvideValue));
    return icon;
}

IIcon* defaultIcon()
{
    static Reference<IIcon> icon(createArtIcon(Art::SetDefault));
    return icon;
}

// `provided` is the pending choice and equals the number of the page shown: 0 default, 1 provided.
// Subclasses read the recorded choice in isProvidedInRecord, write it in writeProvided, and adjust
// the value in providedChanged when the page turns.
class DefaultableView : public ViewBase {
public:
    DefaultableView(string const& name, IView* inner, char const* suffix, IConvertor* displayConvertor,
        void* defaultValue)
        : ViewBase(name),
          inner(inner),
          suffix(suffix ? suffix : ""),
          defaultValue(defaultValue),
          displayConvertor(displayConvertor)
    {
        provideListener = newMemberListener(this, &DefaultableView::onProvide);
        defaultListener = newMemberListener(this, &DefaultableView::onDefault);
        charListener = newMemberListener(this, &DefaultableView::onDisplayChar);
        keyListener = newMemberListener(this, &DefaultableView::onDisplayKey);
        innerKeyListener = newMemberListener(this, &DefaultableView::onInnerKey);
        innerCharListener = newMemberListener(this, &DefaultableView::onInnerChar);
    }
    ~DefaultableView() override
    {
        // The listeners call into this view, so they come off any window that might outlive it.
        // The edit is tested before the combo box, as in createWindow, so the branch matches the
        // one that registered them.
        if (innerEdit) {
            innerEdit->removeKeyListener(innerKeyListener);
            innerEdit->removeCharListener(innerCharListener);
        } else if (innerCombo) {
            innerCombo->removeKeyListener(innerKeyListener);
        }
        if (defaultDisplay) {
            defaultDisplay->setClickListener(nullptr);
            defaultDisplay->setCharListener(nullptr);
            defaultDisplay->setKeyListener(nullptr);
        }
        if (provideButton)
            provideButton->removeListener(0, provideListener);
        if (defaultButton)
            defaultButton->removeListener(0, defaultListener);
    }

    // A row without a name of its own takes the inner view's caption.
    IWindow* createLabel() override { return name.empty() ? inner->createLabel() : ViewBase::createLabel(); }

    IWindow* createWindow(IWindow* parent) override
    {
        attachCaption(parent);
        deck = createDeckPane();
        FlowPane* defaultPage = createFlowPane(1, true, false);
        FlowPane* providedPage = createFlowPane(1, true, false);
        deck->add(defaultPage);
        deck->add(providedPage);
        // Page 1 matches the initial value of `provided`; the first load turns the page if the
        // record says default.
        deck->showPage(1);
        IWindow* w = inner->createWindow(parent);
        // Null or a full-row marker means there is no inner window to place here. w is then null,
        // which also leaves out the default display and the key hooks below.
        if (w && !isFullRowMarker(w))
            providedPage->add(w);
        else
            w = nullptr;
        if (!suffix.empty())
            providedPage->add(::createLabel(" " + suffix, false));
        if (w) {
            defaultDisplay = createStaticBox(string(), 0);
            defaultDisplay->setForeground(SysColor(COLOR_3DDKSHADOW));
            defaultDisplay->setClickListener(provideListener);
            defaultDisplay->setCharListener(charListener);
            defaultDisplay->setKeyListener(keyListener);
            defaultPage->add(defaultDisplay);
            // Fills innerEdit or innerCombo when the inner window has such an input. The combo box
            // gets the key listener but not the character listener, so Backspace returns to the
            // default only from a text edit.
            findTextInput(w, innerEdit, innerCombo);
            if (innerEdit) {
                innerEdit->addKeyListener(innerKeyListener);
                innerEdit->addCharListener(innerCharListener);
            } else if (innerCombo) {
                innerCombo->addKeyListener(innerKeyListener);
            }
        }
        provideButton = createCompactButtons(provideIcon(), provideIcon()->getDisabled(), 1);
        provideButton->setButtonText(0, "Provide new value");
        provideButton->addListener(0, provideListener);
        defaultPage->add(provideButton);
        defaultButton = createCompactButtons(defaultIcon(), defaultIcon()->getDisabled(), 1);
        defaultButton->setButtonText(0, "Set to default");
        defaultButton->addListener(0, defaultListener);
        providedPage->add(defaultButton);
        adoptInput(deck);
        return deck;
    }

    void load() override
    {
        // setProvided loads the inner view itself where that is needed, so the direct load is only
        // for a page that already shows the provided value. A record that stays at the default
        // leaves the inner view alone.
        bool b = isProvidedInRecord();
        if (b != provided)
            setProvided(b);
        else if (b)
            inner->load();
        // Without a display convertor the default page keeps its blank box, as in the convertor
        // kind, which passes none.
        if (defaultDisplay && displayConvertor)
            defaultDisplay->setText(b ? string() : displayConvertor->toString(defaultValue));
        setState(kViewUnchanged);
        publish();
    }

    void store() override
    {
        if (!isEnabled()) {
            // A disabled row does not apply: the device's default stands.
            writeProvided(false);
            // Loading after the write lets the page follow the record to the default.
            load();
            return;
        }
        // A hidden row leaves the record untouched and takes the choice back from it.
        if (!isVisible()) {
            load();
            return;
        }
        // The choice is written first, then the value. At the default the inner view is not
        // stored, so the flag kind leaves the old value in the record behind a 0 byte.
        writeProvided(provided);
        if (provided)
            inner->store();
        setState(kViewUnchanged);
    }

    bool isModified() override { return captionModified() || inner->isModified(); }
    // Bad input left on the hidden provided page does not block the form while the default is
    // chosen.
    bool isValid() override { return !provided || inner->isValid(); }
    void getError(string& title, string& text) override { inner->getError(title, text); }
    bool startAsyncCheck(EventListener* done) override { return provided && inner->startAsyncCheck(done); }
    void cancelAsyncCheck() override { inner->cancelAsyncCheck(); }
    void addListener(EventListener* l) override
    {
        // Registered on both, so a listener hears edits in the inner view as well as page turns;
        // removeListener has to undo both.
        inner->addListener(l);
        ViewBase::addListener(l);
    }
    void removeListener(EventListener* l) override
    {
        inner->removeListener(l);
        ViewBase::removeListener(l);
    }
    void enable() override
    {
        if (caption)
            caption->enable();
        inner->enable();
        // The windows are enabled at count 0 and disabled below it. Two disables go 0, -1, -2 and
        // only the first greys the windows; the first enable then reaches -1 and changes nothing,
        // the second finds -1 and enables them.
        if (enableCount++ == -1)
            enableWindows(true);
    }
    void disable() override
    {
        if (caption)
            caption->disable();
        inner->disable();
        if (enableCount-- == 0)
            enableWindows(false);
    }
    void show() override
    {
        inner->show();
        ViewBase::show();
        publish();
    }
    void hide() override
    {
        inner->hide();
        ViewBase::hide();
        publish();
    }

    bool isProvided() const { return provided != 0; }

protected:
    virtual bool isProvidedInRecord() = 0;
    virtual void writeProvided(bool on) = 0;
    virtual void providedChanged(bool on) = 0;

    void enableWindows(bool on) override
    {
        if (defaultDisplay)
            defaultDisplay->setEnabled(on);
        if (provideButton)
            provideButton->setEnabled(on);
        if (defaultButton)
            defaultButton->setEnabled(on);
    }

    // Turning to provided keeps input the user has already changed and otherwise loads the inner
    // view. Turning to the default leaves valid input as it is, but reloads invalid input.
    // providedChanged runs before this, so a load sees the value it has prepared.
    void setProvided(bool b)
    {
        provided = b ? 1 : 0;
        if (deck)
            deck->showPage(b ? 1 : 0);
        providedChanged(b);
        if (b && inner->isModified())
            inner->readWindow();  // the user's input stays
        else if (!b && inner->isValid())
            return;
        else
            inner->load();
    }

    Reference<IView> inner;
    // Which page shows; also the published value of the record-flag kind.
    unsigned char provided = 1;

private:
    void focusInput()
    {
        if (innerEdit)
            innerEdit->requestFocus();
        else if (innerCombo)
            innerCombo->requestFocus();
        else if (deck)
            deck->requestFocus();
    }

    void onProvide(IEvent*)
    {
        if (!isEnabled())
            return;
        // The page must turn before focusInput, since the input sits on the provided page; publish
        // comes last so that listeners find the new choice in place.
        setProvided(true);
        setState(kViewChanged);
        focusInput();
        publish();
    }

    void onDefault(IEvent*)
    {
        setProvided(false);
        setState(kViewChanged);
        if (deck)
            deck->requestFocus();
        publish();
    }

    // Typing on the default display starts a value with that character.
    void onDisplayChar(IEvent* e)
    {
        // For a typed 7, onProvide turns the page and moves the focus to the input, and the 7 is
        // then sent there as WM_CHAR. A space only opens the page. If the row is disabled,
        // onProvide does nothing, `provided` stays 0 and the character is dropped.
        WPARAM c = static_cast<MsgEvent*>(e)->getMsg();
        if (c == VK_BACK)
            return;
        onProvide(e);
        if (c == ' ' || !provided)
            return;
        if (IWindow* focus = IWindow::getFocusWindow())
            focus->sendMessage(WM_CHAR, c, 0);
    }

    void onDisplayKey(IEvent* e)
    {
        if (static_cast<MsgEvent*>(e)->getMsg() == VK_INSERT)
            onProvide(e);
    }

    // Delete or Backspace on an empty input returns to the default.
    void onInnerKey(IEvent* e)
    {
        if (static_cast<MsgEvent*>(e)->getMsg() == VK_DELETE)
            clearIfEmpty();
    }
    void onInnerChar(IEvent* e)
    {
        if (static_cast<MsgEvent*>(e)->getMsg() == VK_BACK)
            clearIfEmpty();
    }
    void clearIfEmpty()
    {
        // Only a text edit is asked for its text. With a combo box the test is passed over, so
        // Delete returns to the default at once.
        if (innerEdit && !innerEdit->getText().empty())
            return;
        if (provided && isEnabled())
            onDefault(nullptr);
    }

    string suffix;
    void* defaultValue;
    Reference<IConvertor> displayConvertor;
    Reference<DeckPane> deck;
    Reference<StaticBox> defaultDisplay;
    Reference<CompactButtons> provideButton;
    Reference<CompactButtons> defaultButton;
    Reference<ITextEdit> innerEdit;
    Reference<ComboBox> innerCombo;
    Reference<EventListener> provideListener;
    Reference<EventListener> defaultListener;
    Reference<EventListener> charListener;
    Reference<EventListener> keyListener;
    Reference<EventListener> innerKeyListener;
    Reference<EventListener> innerCharListener;
};

// A record byte says whether the value is provided (1).
class UnsetableView : public DefaultableView {
public:
    UnsetableView(unsigned char* providedByte, string const& name, IView* inner, char const* suffix,
        IConvertor* convertor)
        : DefaultableView(name, inner, suffix, convertor, providedByte), providedByte(providedByte)
    {
    }

    // Publishes the pending choice, whereas cast(iid::FlagQuery) gives the record's byte, which
    // changes only on store.
    void* getValue() override { return &provided; }
    void* cast(unsigned id) override
    {
        return id == iid::FlagQuery ? static_cast<void*>(providedByte) : ViewBase::cast(id);
    }

protected:
    // Only 1 counts as provided: a byte of 2 shows the default page, and storing that page writes
    // 0.
    bool isProvidedInRecord() override { return *providedByte == 1; }
    void writeProvided(bool on) override { *providedByte = on ? 1 : 0; }
    void providedChanged(bool) override {}

private:
    unsigned char* providedByte;
};

// The value's own convertor says whether it is set; "default" is its
// setDefault form.
class ConvertorDefaultableView : public DefaultableView {
public:
    ConvertorDefaultableView(string const& name, void* value, IConvertor* convertor, IView* inner)
        : DefaultableView(name, inner, nullptr, nullptr, nullptr), value(value), convertor(convertor)
    {
        // Only the listener is kept (see the display view).
        if (INotifier* n = convertor->getNotifier()) {
            notifierListener = newMemberListener(this, &ConvertorDefaultableView::onConvertorChange);
            n->addListener(notifierListener);
        }
    }
    ~ConvertorDefaultableView() override
    {
        if (notifierListener) {
            if (INotifier* n = convertor->getNotifier())
                n->removeListener(notifierListener);
        }
    }

    void* getValue() override { return inner->getValue(); }

protected:
    bool isProvidedInRecord() override { return convertor->isSet(value); }
    void writeProvided(bool on) override
    {
        // Nothing to write for a provided value: store calls the inner view next, and that writes
        // it.
        if (!on)
            convertor->setDefault(value);
    }
    void providedChanged(bool on) override
    {
        // On the way to provided, a value still in its default form is cleared, so the inner view
        // loads an empty value instead of the default form. On the way back only the inner view's
        // published value takes the default form; the record's value waits for writeProvided.
        if (on) {
            if (!convertor->isSet(value))
                convertor->clear(value);
        } else if (void* published = inner->getValue()) {
            convertor->setDefault(published);
        }
    }

private:
    void onConvertorChange(IEvent*)
    {
        // Reloads only a row that shows the default and has no pending change, so a notice from
        // the convertor does not disturb what the user is entering.
        if (!isModified() && !provided)
            load();
    }

    void* value;
    Reference<IConvertor> convertor;
    Reference<EventListener> notifierListener;
};

}  // namespace

IView* defaultableView(string const& name, void* value, IConvertor* convertor, IView* inner)
{
    return new ConvertorDefaultableView(name, value, convertor, inner);
}

IView* defaultableTextView(string const& name, void* value, IConvertor* convertor, unsigned width)
{
    // Both views share the value and the convertor: the outer one asks whether the value is set,
    // the inner one edits it.
    return defaultableView(name, value, convertor, textView(name, value, convertor, width, 1));
}

IView* defaultableAddressView(string const& name, void* value, IConvertor* convertor)
{
    return defaultableView(name, value, convertor, addressView(name, value, convertor));
}

IView* unsetableView(
    unsigned char* provided, string const& name, IView* inner, char const* suffix, IConvertor* convertor)
{
    return new UnsetableView(provided, name, inner, suffix, convertor);
}
