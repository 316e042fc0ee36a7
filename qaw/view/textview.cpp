/*
 * Moves values between records and typed text: load() shows the value as text, an edit only
 * updates the caption's state, and store() turns the text back into the value. The variants of
 * TextView replace single steps such as making the edit or converting the text, while PasswordView
 * wraps a secret view and CheckedTextView works on an editable combo box. Change listeners are
 * taken off while the program writes a text, so that this does not count as typing. Windows must
 * be created before store(), since a text view without its edit reads as empty text.
 */
#include "qaw/view/textview.h"

#include "core/convert/convertor.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "qaw/panes/panes.h"

// Answers the edit's tooltip request for the view, while there is one.
class TooltipRelay : public ITooltipProvider {
public:
    explicit TooltipRelay(TextView* view) : view(view) {}
    string getTooltipText() override { return view ? view->tooltipText() : string(); }
    // Not counted: the view clears it in its destructor, after which an edit that still holds this
    // relay gets an empty tooltip.
    TextView* view;
};

// The text view.

TextView::TextView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines)
    : ViewBase(name), value(value), convertor(convertor), width(width), lines(lines)
{
    changeListener = newMemberListener(this, &TextView::editChanged);
    tooltip = new TooltipRelay(this);
    if (INotifier* notifier = convertor->getNotifier()) {
        convertorListener = newMemberListener(this, &TextView::convertorChanged);
        notifier->addListener(convertorListener);
    }
}

TextView::~TextView()
{
    tooltip->view = nullptr;
    if (convertorListener) {
        if (INotifier* notifier = convertor->getNotifier())
            notifier->removeListener(convertorListener);
    }
    // The edit lives in the window tree and may outlast the view.
    if (edit)
        edit->removeChangeListener(changeListener);
}

void* TextView::cast(unsigned id) { return IView::cast(id); }

ITextEdit* TextView::createEdit(bool multiLine) { return createTextEdit(multiLine, false); }

string TextView::valueToText() { return convertor->toString(value); }

void TextView::textToValue(string const& text) { convertor->fromString(value, text); }

string TextView::tooltipText() { return convertor->getExtraText(edit ? edit->getText() : string()); }

IWindow* TextView::createWindow(IWindow* parent)
{
    // The caption comes first, so that the view has a state slot before any change is reported;
    // adoptInput() comes last and applies a disable() or hide() that arrived before the window
    // existed.
    attachCaption(parent);
    edit = createEdit(lines > 1);
    edit->setTooltipProvider(tooltip);
    if (width != 0)
        edit->setWidthInChars(static_cast<int>(width));
    edit->setHeightInLines(static_cast<int>(lines));
    edit->addChangeListener(changeListener);
    adoptInput(edit);
    return edit;
}

string TextView::editText() { return edit ? edit->getText() : string(); }

void TextView::putText(string const& text)
{
    if (!edit || edit->getText() == text)
        return;
    // Without this, setText() could run editChanged() and a plain load would count as typing.
    edit->removeChangeListener(changeListener);
    // A disabled edit takes no text on some systems: enable it for the moment.
    bool wasEnabled = edit->isEnabled();
    if (!wasEnabled)
        edit->setEnabled(true);
    edit->setText(text);
    if (!wasEnabled)
        edit->setEnabled(false);
    edit->addChangeListener(changeListener);
}

// A value whose text the convertor rejects loads as kViewInvalid, which shows red and fails
// isValid() but does not count as modified.
void TextView::load()
{
    putText(valueToText());
    setState(convertor->isValid(editText()) ? kViewUnchanged : kViewInvalid);
}

// Parses without asking isValid() first, so a caller that must not commit bad text has to check
// that itself. A disabled or hidden view is reloaded instead, which drops what was typed.
void TextView::store()
{
    if (!mayStore())
        return;
    textToValue(editText());
    setState(kViewUnchanged);
}

void TextView::getError(string& title, string& text)
{
    if (edit)
        edit->requestFocus();
    viewErrorTexts(name, convertor->getDescription(), title, text);
}

void TextView::editChanged(IEvent*)
{
    if (!isEnabled())
        return;
    // The text is not compared with the stored value: typing 55 over 5 and then going back to 5
    // still leaves kViewChanged until the next load() or store().
    setState(convertor->isValid(editText()) ? kViewChanged : kViewChangedInvalid);
    changed();
}

void TextView::convertorChanged(IEvent*)
{
    // Covers a view without an edit too; an empty field keeps the state it had.
    string text = editText();
    if (text.length() == 0)
        return;
    // Read before setState() overwrites the answer: a kViewChanged text that is no longer accepted
    // becomes kViewChangedInvalid, an unmodified one kViewInvalid.
    bool modified = captionModified();
    if (convertor->isValid(text))
        setState(modified ? kViewChanged : kViewUnchanged);
    else
        setState(modified ? kViewChangedInvalid : kViewInvalid);
    changed();
}

IView* textView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines)
{
    return new TextView(name, value, convertor, width, lines);
}

namespace {

// Always masked: a password typed in.
class MaskedTextView : public TextView {
public:
    MaskedTextView(string const& name, string* value)
        : TextView(name, value, textConvertor(0, 0xFFFFFFFF, false), 0, 1)
    {
    }
    // Masked before the edit is handed back, so the text that load() puts in later does not appear
    // in plain form first.
    ITextEdit* createEdit(bool multiLine) override
    {
        TextEdit* e = new TextEdit;
        e->setPasswordChar('*');
        e->setCopyBlocked(true);
        return e;
    }
};

// Publishes the edit's text.
class ObservableTextView : public TextView {
public:
    ObservableTextView(string const& name, string* value, IConvertor* convertor, unsigned width)
        : TextView(name, value, convertor, width, 1)
    {
    }
    void* getValue() override { return &working; }
    void readWindow() override { working = editText(); }
    void load() override
    {
        // putText() works with the listener off, so changed() does not run during a load and the
        // new text has to be published here.
        TextView::load();
        // publish() reads the window only when someone listens; this keeps getValue() current in
        // any case.
        readWindow();
        publish();
    }
    void changed() override
    {
        readWindow();
        publish();
    }

private:
    string working;
};

// A text member masked while the hide value is set; the convertor checks and
// describes only, the text goes to and from the member as it stands.
class SecretTextView : public TextView {
public:
    SecretTextView(string const& name, string* value, IConvertor* convertor, bool readOnly, IValue* hide)
        : TextView(name, value, convertor, 0, 1), readOnly(readOnly), hide(hide)
    {
        hideListener = newMemberListener(this, &SecretTextView::hideChanged);
        destroyListener = newMemberListener(this, &SecretTextView::editDestroyed);
    }
    // Runs before the base releases its edit, so the uncounted secretEdit pointer can still be
    // used here.
    ~SecretTextView() override { forgetHide(); }

    ITextEdit* createEdit(bool multiLine) override
    {
        TextEdit* e = new TextEdit;
        if (readOnly)
            e->setEditable(false);
        e->setCopyBlocked(true);
        // The starting mask is read directly, because the listener added below only hears of later
        // changes.
        e->setPasswordChar(hidden() ? '*' : 0);
        // Listening to the hide value begins with the edit and ends when the edit is destroyed or
        // the view goes, whichever comes first.
        if (hide) {
            hide->addListener(hideListener);
            listening = true;
            e->addDestroyListener(destroyListener);
        }
        secretEdit = e;
        return e;
    }
    // The convertor is passed by, so its formatting cannot alter the text on the way in or out.
    string valueToText() override { return *static_cast<string*>(value); }
    void textToValue(string const& text) override { *static_cast<string*>(value) = text; }

private:
    // Only the first byte behind the hide value counts; no hide value, or one that gives a null
    // pointer, means plain text.
    bool hidden()
    {
        unsigned char const* flag = hide ? static_cast<unsigned char const*>(hide->getValue()) : nullptr;
        return flag && *flag != 0;
    }
    void hideChanged(IEvent*)
    {
        if (secretEdit)
            secretEdit->setPasswordChar(hidden() ? '*' : 0);
    }
    void editDestroyed(IEvent*)
    {
        forgetHide();
        secretEdit = nullptr;
    }
    // Can run twice, from the edit's end and from the destructor; the cleared flag and pointer
    // make the second run do nothing.
    void forgetHide()
    {
        if (listening && hide)
            hide->removeListener(hideListener);
        listening = false;
        if (secretEdit)
            secretEdit->removeDestroyListener(destroyListener);
    }

    bool readOnly;
    Reference<IValue> hide;
    Reference<EventListener> hideListener;
    Reference<EventListener> destroyListener;
    TextEdit* secretEdit = nullptr;  // held through the base's edit
    bool listening = false;
};

// A secret text view and its "Hide" box; the box's state is kept per field in
// the window settings.
class PasswordView : public IView, public IPersistent {
public:
    PasswordView(string const& name, string* value, IConvertor* convertor)
        : name(name), value(value), convertor(convertor)
    {
    }

    void* cast(unsigned id) override
    {
        if (id == iid::Persistent)
            return static_cast<IPersistent*>(this);
        return IView::cast(id);
    }

    // Builds the box and the inner view besides the label, since the inner view takes the box as
    // its hide value; load() and store() do nothing before this.
    IWindow* createLabel() override
    {
        box = createCheckBox("Hide");
        box->setChecked(true);
        IValue* hide = queryInterface<IValue>(box, iid::ThirdWidgetPart);
        inner = new SecretTextView(name, value, convertor, false, hide);
        return inner->createLabel();
    }

    IWindow* createWindow(IWindow* parent) override
    {
        // A caller may skip createLabel(), yet the box and the inner view are needed from here on.
        if (!inner)
            createLabel();
        pane = createFlowPane(12, false, false);
        IWindow* edit = inner->createWindow(parent);
        pane->add(edit);
        static_cast<ITextEdit*>(edit)->setWidthInChars(15);
        pane->add(box);
        // A hide() that ran before the pane existed could only count.
        if (showCount < 1)
            pane->setVisible(false);
        return pane;
    }

    void load() override
    {
        if (inner)
            inner->load();
    }
    void store() override
    {
        if (inner)
            inner->store();
    }
    bool isModified() override { return inner && inner->isModified(); }
    void enable() override
    {
        if (inner)
            inner->enable();
    }
    void disable() override
    {
        if (inner)
            inner->disable();
    }
    bool isEnabled() override { return !inner || inner->isEnabled(); }
    bool isValid() override { return !inner || inner->isValid(); }
    void getError(string& title, string& text) override
    {
        if (inner)
            inner->getError(title, text);
    }
    void show() override
    {
        if (inner)
            inner->show();
        if (showCount++ == 0 && pane)
            pane->setVisible(true);
    }
    void hide() override
    {
        if (inner)
            inner->hide();
        if (showCount-- == 1 && pane)
            pane->setVisible(false);
    }
    bool isVisible() override { return pane ? pane->isVisible() : showCount > 0; }

    void load(IMessage* settings) override
    {
        string* entry = settings && box ? settings->get(name) : nullptr;
        // Anything but a four-byte entry leaves the box as it is. save() packs 1 for checked and 0
        // for unchecked, and testing all four bytes makes the result independent of byte order.
        if (!entry || entry->length() != 4)
            return;
        unsigned char const* b = reinterpret_cast<unsigned char const*>(entry->c_str());
        box->setChecked((b[0] | b[1] | b[2] | b[3]) != 0);
    }
    void save(IMessage* settings, int) override
    {
        // A hidden row leaves its earlier entry alone. The key is the field name, so rows of the
        // same name in one settings message share an entry.
        if (settings && box && showCount > 0)
            settings->set(name, packData(box->isChecked() ? 1u : 0u));
    }

private:
    string name;
    string* value;
    Reference<IConvertor> convertor;
    Reference<IView> inner;
    Reference<IWindow> pane;
    Reference<CheckBox> box;
    // Shown while above zero: two hide() calls take it from 1 to -1, so two show() calls are
    // needed to return, and the pane switches only on the steps between 1 and 0.
    int showCount = 1;
};

}  // namespace

IView* maskedTextView(string const& name, string* value) { return new MaskedTextView(name, value); }

IView* observableTextView(string const& name, string* value, IConvertor* convertor, unsigned width)
{
    return new ObservableTextView(name, value, convertor, width);
}

IView* secretTextView(string const& name, string* value, IConvertor* convertor, bool readOnly, IValue* hide)
{
    return new SecretTextView(name, value, convertor, readOnly, hide);
}

IView* passwordView(string const& name, string* value, IConvertor* convertor)
{
    return new PasswordView(name, value, convertor);
}

// The editable choice text.

namespace {

class CheckedTextView : public ViewBase {
public:
    CheckedTextView(string const& name, void* value, IConvertor* convertor, IEnum* suggestions, bool sorted,
        unsigned width, bool checkNames, bool publishes)
        : ViewBase(name),
          value(value),
          convertor(convertor),
          suggestions(suggestions),
          sorted(sorted),
          width(width),
          checkNames(checkNames),
          publishes(publishes)
    {
        changeListener = newMemberListener(this, &CheckedTextView::boxChanged);
        namesListener = newMemberListener(this, &CheckedTextView::namesChanged);
        destroyListener = newMemberListener(this, &CheckedTextView::boxDestroyed);
    }

    // The combo box can outlive the view, so the listeners bound to `this` are taken off the box,
    // its text edit and the names.
    ~CheckedTextView() override
    {
        forgetNames();
        if (combo) {
            combo->removeSelectListener(changeListener);
            if (ITextEdit* e = textEdit())
                e->removeChangeListener(changeListener);
            combo->removeDestroyListener(destroyListener);
        }
    }

    IWindow* createWindow(IWindow* parent) override
    {
        attachCaption(parent);
        combo = createComboBox(suggestions, true);
        combo->setMode(false);
        combo->setFlag2(sorted);
        if (width != 0)
            combo->setWidthInChars(static_cast<int>(width));
        // Only after the set-up calls, so none of them can be taken for a choice by the user.
        listen(true);
        if (checkNames && suggestions) {
            notifier = suggestions->getNotifier();
            if (notifier)
                notifier->addListener(namesListener);
        }
        combo->addDestroyListener(destroyListener);
        adoptInput(combo);
        return combo;
    }

    // With the names Low and High and a stored Mid, the box shows Low in state
    // kViewChangedByProgram. That counts as modified, so a commit stores Low, and as untouched, so
    // a change of names loads again. Until a commit the record still holds Mid, which comes back
    // if the new names offer it.
    void load() override
    {
        string text = convertor->toString(value);
        unsigned state = kViewUnchanged;
        string first;
        if (checkNames && !isOffered(text, first) && first.length() != 0) {
            // Not one of the offered choices: the first one takes its place
            // and the row counts as changed, so a commit stores it.
            text = first;
            state = kViewChangedByProgram;
        }
        if (combo && combo->getText() != text) {
            listen(false);
            int start, end;
            combo->getSelection(start, end);
            combo->setText(text);
            combo->setSelection(start, end);
            listen(true);
        }
        // Judged last and on what the box holds now, so an unacceptable text ends as kViewInvalid
        // even when the first name was just put in.
        if (!convertor->isValid(boxText()))
            state = kViewInvalid;
        setState(state);
        publish();
    }

    void store() override
    {
        if (!mayStore())
            return;
        convertor->fromString(value, boxText());
        setState(kViewUnchanged);
    }

    void readWindow() override
    {
        // Filled only for a publishing view: the eight bytes of `working` hold a number, but not
        // every value a convertor might write.
        if (publishes)
            convertor->fromString(working, boxText());
    }

    void* getValue() override { return publishes ? working : nullptr; }

    void getError(string& title, string& text) override
    {
        if (combo)
            combo->requestFocus();
        viewErrorTexts(name, convertor->getDescription(), title, text);
    }

private:
    ITextEdit* textEdit()
    {
        IWindow* e = combo ? combo->getTextEdit() : nullptr;
        return queryInterface<ITextEdit>(e, iid::TextEdit);
    }
    // Picking from the list and typing come from two sources but share one listener. The calls
    // must pair up, and the combo box must exist.
    void listen(bool on)
    {
        ITextEdit* e = textEdit();
        if (on) {
            combo->addSelectListener(changeListener);
            if (e)
                e->addChangeListener(changeListener);
        } else {
            combo->removeSelectListener(changeListener);
            if (e)
                e->removeChangeListener(changeListener);
        }
    }
    string boxText() { return combo ? combo->getText() : string(); }

    // Whether the text is one of the names; `first` gets the first name shown.
    bool isOffered(string const& text, string& first)
    {
        if (!suggestions)
            return true;
        vector<unsigned> ids;
        // Uses the same sort flag as the box, so that `first` is the first name in the shown
        // order.
        orderedValues(suggestions, sorted, ids);
        bool any = false;
        for (unsigned i = 0; i < ids.size(); ++i) {
            string n;
            if (!suggestions->lookup(ids[i], &n))
                continue;
            if (!any)
                first = n;
            any = true;
            if (n == text)
                return true;
        }
        // When no name could be looked up the text passes, so an empty list does not make load()
        // replace the value.
        return !any;
    }

    void boxChanged(IEvent*)
    {
        if (!isVisible())
            return;
        setState(convertor->isValid(boxText()) ? kViewChanged : kViewChangedInvalid);
        publish();
    }
    void namesChanged(IEvent*)
    {
        // What the user typed is kept; only a value still as loaded follows the new names.
        if (captionUntouched())
            load();
    }
    // The view may live on after its box; without this a change of names would still reach it.
    void boxDestroyed(IEvent*) { forgetNames(); }
    void forgetNames()
    {
        if (notifier)
            notifier->removeListener(namesListener);
        // Cleared so that the destructor, after boxDestroyed(), does not remove the listener a
        // second time.
        notifier = nullptr;
    }

    void* value;
    Reference<IConvertor> convertor;
    Reference<IEnum> suggestions;
    bool sorted;
    unsigned width;
    Reference<ComboBox> combo;
    Reference<EventListener> changeListener;
    Reference<EventListener> namesListener;
    Reference<EventListener> destroyListener;
    // The enumeration's own (often a member of it): not counted; the
    // enumeration is.
    INotifier* notifier = nullptr;
    // The published value: a number (4 or 8 bytes) in the convertor's form.
    alignas(8) unsigned char working[8] = {};
    bool checkNames;
    bool publishes;
};

}  // namespace

IView* checkedTextView(string const& name, void* value, IConvertor* convertor, IEnum* suggestions,
    bool sorted, unsigned width, bool checkNames, bool publish)
{
    return new CheckedTextView(name, value, convertor, suggestions, sorted, width, checkNames, publish);
}
