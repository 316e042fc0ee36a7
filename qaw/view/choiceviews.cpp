/*
 * Shows enumerated, flag and boolean record values as a combo box, rows of check boxes, radio
 * buttons or a single check box, and writes the user's choice back. load copies the record into
 * the window and store goes the other way, except that storing a hidden editable view reloads it
 * and leaves the record alone. The editable views keep a working copy, filled by readWindow and
 * handed out by getValue, so the record stays as it was until store. createWindow has to come
 * before the load that is to show something. Enumeration changes reach the combo box and the flag
 * set through a notifier and a timer, which leads back to load.
 */
#include "qaw/view/choiceviews.h"

#include <windows.h>

#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/enum.h"
#include "core/timer.h"
#include "qaw/panes/panes.h"
#include "qaw/view/view.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/framedpane.h"
#include "qaw/widget/textedit.h"
#include "qaw/gdi/dpi.h"
#include "qaw/window/notifier.h"

namespace {

// Stands for "no choice" in a working value. An enumeration cannot use this id for a real entry,
// as the two could not be told apart.
constexpr unsigned kNoValue = 0xFFFFFFFFu;
Color const kChangedText(0, 0, 255);

// The result of lookup is not needed: with a null enumeration or an id that yields no name, the
// string stays empty and "unknown" is shown.
string shownName(IEnum* values, unsigned id)
{
    string name;
    if (values)
        values->lookup(id, &name);
    return name.empty() ? string("unknown") : name;
}

// A 0 ms one-shot timer, so that a burst of enumeration changes costs one
// reload. The id is -1 while none is armed.
void scheduleOnce(int& timerId, EventListener* listener)
{
    // While a timer is armed further calls do nothing, so the timer's handler must set the id back
    // to -1 or no later change would be noticed.
    if (timerId < 0)
        timerId = static_cast<int>(addTimer(0, listener, nullptr, false));
}

// Safe to call with nothing armed, and more than once, because the id ends at -1 each time.
void cancelScheduled(int& timerId)
{
    if (timerId >= 0)
        removeTimerByID(static_cast<unsigned>(timerId));
    timerId = -1;
}

// ---- enumeration view ----

class EnumView : public SelfCaptionedView {
public:
    // A combo box over one enumeration value. Besides the record and the working copy it tracks a
    // mismatch: the box shows something other than the record because the record's value could not
    // be selected, not because the user chose it. update, changed and valuesChanged all depend on
    // that difference.
    EnumView(string const& name, unsigned* value, IEnum* values, bool sorted, bool typedTextOff)
        : SelfCaptionedView(name), value(value), values(values), sorted(sorted), typedTextOff(typedTextOff)
    {
        changeListener = newMemberListener(this, &EnumView::changed);
        timerListener = newMemberListener(this, &EnumView::reloadDue);
        // The notifier is assigned inside the test. It stays null without an enumeration or when
        // the enumeration has none, and the destructor checks for that.
        if (values && (notifier = values->getNotifier())) {
            notifierListener = newMemberListener(this, &EnumView::valuesChanged);
            notifier->addListener(notifierListener);
        }
    }
    ~EnumView() override
    {
        if (notifier)
            notifier->removeListener(notifierListener);
        // Cancelled after the notifier listener is gone, so that no enumeration change can arm the
        // timer again.
        cancelScheduled(timerId);
        detachBox();
    }

    void* getValue() override { return &working; }

    IWindow* createWindow(IWindow* parent) override
    {
        attachCaptionOrOwn(parent);
        box = createComboBox(values, isEditable());
        box->setMode(true);
        box->setFlag2(sorted);
        attachBox();
        adoptInput(box);
        return box;
    }

    void load() override
    {
        if (!box)
            return;
        // Refreshes the working value first, so that the comparison below is with what the box
        // shows now and not with an older reading.
        readWindow();
        // The first load must take the long way even if the values agree: working starts as
        // kNoValue, and a record holding 0xFFFFFFFF would otherwise count as shown already.
        if (working == *value && loaded) {
            mismatch = false;
        } else {
            // The listener is off while the program sets the selection, or changed() would treat
            // it as the user's choice. It goes back on once mismatch is known.
            detachBox();
            loaded = true;
            working = *value;
            selectValue();
            readWindow();
            // Windows sends no CBN_SELCHANGE for a selection made by program, so listeners on the
            // window notifier are told here by hand.
            Reference<IEvent> event(createWindowEvent(box, WM_COMMAND, CBN_SELCHANGE));
            getWindowNotifier()->fire(static_cast<IWindow*>(box), WM_COMMAND, CBN_SELCHANGE, event);
            // Say the record holds 7, which the list lacks, and selectValue falls back to a first
            // entry of 2: working becomes 2, mismatch is true and the field shows as changed,
            // since a store would now write 2.
            mismatch = *value != working;
            attachBox();
        }
        unsigned shown = 0;
        // A box that takes no typing and has no selected value has nothing to store. Marking it a
        // mismatch as well lets update() and a due timer load it again.
        if (!isEditable() && !box->getValue(&shown)) {
            setState(kViewChangedInvalid);
            mismatch = true;
            working = kNoValue;
        } else {
            setState(mismatch ? kViewChanged : kViewUnchanged);
        }
        publish();
    }

    void store() override
    {
        // A field the user cannot reach must not alter the record, so the record's value is put
        // back in the box instead.
        if (!isEnabled() || !isVisible() || !box) {
            load();
            return;
        }
        // The shown value itself where there is one: two values may share a
        // name, and the text would always find the first.
        unsigned id = 0;
        if (box->getValue(&id)) {
            *value = id;
        } else {
            // With no selected value the text is all there is, and it is parsed straight into the
            // record.
            Reference<IConvertor> parse(enumConvertor(values, 0, false));
            parse->fromString(value, box->getText());
        }
        setState(kViewUnchanged);
    }

    void update() override
    {
        // Keeps a choice the user has made. A change that comes only from a mismatch is the view's
        // own doing and may be loaded over.
        if (!(captionModified() && !mismatch))
            load();
    }

    // Prefers the selected id, then the typed text. With typedTextOff the text is not consulted
    // and a box without a selection gives kNoValue.
    void readWindow() override
    {
        if (!box)
            return;
        unsigned id = 0;
        if (box->getValue(&id)) {
            working = id;
        } else if (!typedTextOff) {
            Reference<IConvertor> parse(enumConvertor(values, 0, false));
            parse->fromString(&working, box->getText());
        } else {
            working = kNoValue;
        }
    }

    // Falls back to the first entry only when typed text counts. With typedTextOff the box is left
    // without a value, which load then reports as invalid.
    virtual void selectValue()
    {
        box->select(*value);
        unsigned id = 0;
        if (!typedTextOff && !box->getValue(&id))
            box->selectFirst();
    }
    // An override that answers true gets a box made for typing, and load no longer calls a missing
    // selection invalid.
    virtual bool isEditable() { return false; }

    bool isMismatched() const { return mismatch; }
    ComboBox* getBox() const { return box; }

private:
    // Must mirror detachBox: load runs the two as a pair, and a listener added twice or left
    // behind would break the silence load needs.
    void attachBox()
    {
        box->addSelectListener(changeListener);
        if (ITextEdit* edit = textEdit())
            edit->addChangeListener(changeListener);
    }
    void detachBox()
    {
        if (!box)
            return;
        box->removeSelectListener(changeListener);
        if (ITextEdit* edit = textEdit())
            edit->removeChangeListener(changeListener);
    }
    // Null when the box has no text edit; attachBox and detachBox then deal with the selection
    // alone.
    ITextEdit* textEdit()
    {
        IWindow* edit = box->getTextEdit();
        return edit ? queryInterface<ITextEdit>(edit, iid::TextEdit) : nullptr;
    }

    void changed(IEvent*)
    {
        if (showCount < 1)
            return;
        // Keeps the view alive to the end of the method, in case a listener reached by setState or
        // publish drops the last other reference.
        auto hold = keepAlive<IView>(this);
        unsigned before = working;
        readWindow();
        // With 3 in the record, picking 5 marks the field changed, and going back to 3 leaves it
        // so. Only a mismatch is cleared by picking the record's own value.
        if (!captionModified()) {
            if (working != *value)
                setState(kViewChanged);
        } else if (mismatch && *value == working) {
            setState(kViewUnchanged);
        }
        // From here the box holds the user's choice, whatever it was before, so update() will no
        // longer load over it.
        mismatch = false;
        if (working != before)
            publish();
    }

    void valuesChanged(IEvent*)
    {
        if (isValid() && !mismatch)
            return;
        // The record's value is still not in the enumeration, so a reload would only end at the
        // same fallback. Invalid fields go on to the timer in any case.
        if (isValid() && mismatch && !values->lookup(*value, nullptr))
            return;
        scheduleOnce(timerId, timerListener);
    }

    void reloadDue(IEvent*)
    {
        // The one-shot timer is spent; clearing the id first lets the next change arm a new one.
        timerId = -1;
        // Tested again because the user may have made a valid choice between the change and the
        // timer.
        if (mismatch || !isValid())
            load();
    }

    // The record member. The view keeps the bare pointer, so the record has to outlive it.
    unsigned* value;
    Reference<IEnum> values;
    bool sorted;
    bool typedTextOff;
    Reference<ComboBox> box;
    Reference<EventListener> changeListener;
    bool mismatch = false;
    Reference<INotifier> notifier;
    Reference<EventListener> notifierListener;
    Reference<EventListener> timerListener;
    int timerId = -1;
    unsigned working = kNoValue;
    bool loaded = false;
};

// ---- flag set view ----

class FlagSetView : public ViewBase {
public:
    // A set of flags as check boxes, one for each usable bit number in the enumeration. In the
    // pair, first holds the bits that are on and second the bits that are explicitly off. The
    // boxes are not made with the window but in build(), at the first load that finds the
    // enumeration filled.
    FlagSetView(string const& name, NumberPair* value, IEnum* bits, unsigned columns, bool align)
        : ViewBase(name), value(value), bits(bits), columns(columns), align(align)
    {
        clickListener = newMemberListener(this, &FlagSetView::clicked);
        timerListener = newMemberListener(this, &FlagSetView::rebuildDue);
    }
    ~FlagSetView() override
    {
        stopWaiting();
        cancelScheduled(timerId);
        for (Box& b : boxes)
            b.box->removeChangeListener(clickListener);
    }

    void* getValue() override { return &working; }

    IWindow* createWindow(IWindow* parent) override
    {
        if (parent && findViewLabel(parent, false))
            attachCaption(parent, false);
        // Only the first, empty row is made here. build() fills it and uses its parent to find the
        // pane for further rows.
        IGridRow* first = createGridRow(nullptr, emToPixels(0.5f), true);
        rows.push_back(first);
        adoptInput(first);
        return first;
    }

    void load() override
    {
        // Tried at each load until the enumeration has supplied some ids.
        if (!built)
            build();
        for (Box& b : boxes) {
            b.box->setChecked((value->first >> b.bit) & 1);
            b.box->setForeground(SysColor(COLOR_WINDOWTEXT));
        }
        modified = false;
        setState(kViewUnchanged);
        publish();
    }

    void store() override
    {
        if (!isEnabled() || !isVisible()) {
            load();
            return;
        }
        uint32_t on = 0, off = 0;
        for (Box& b : boxes)
            (b.box->isChecked() ? on : off) |= 1u << b.bit;
        // Bits without a box keep their state. With first = 5, second = 0 and boxes for bits 0 and
        // 1 of which only bit 1 is checked, on = 2 and off = 1, so first becomes 6 and second 1;
        // bit 2 stays on. A bit that has a box ends in exactly one of the two masks.
        value->first = (value->first | on) & ~off;
        value->second = (value->second | off) & ~on;
        for (Box& b : boxes)
            b.box->setForeground(SysColor(COLOR_WINDOWTEXT));
        modified = false;
        setState(kViewUnchanged);
    }

    // Covers only bits that have a box: with bits 0 and 3 checked, working is 9, whatever else the
    // record holds.
    void readWindow() override
    {
        working = 0;
        for (Box& b : boxes)
            if (b.box->isChecked())
                working |= 1u << b.bit;
    }

    bool isModified() override { return modified; }
    bool isValid() override { return true; }
    // Before createWindow there is no row to ask, so the show count decides.
    bool isVisible() override { return rows.empty() ? showCount > 0 : rows[0]->isVisible(); }

    unsigned getRowCount() const { return rows.size(); }
    IGridRow* getRow(unsigned i) const { return i < rows.size() ? rows[i].get() : nullptr; }
    CheckBox* getBox(unsigned bit) const
    {
        for (Box const& b : boxes)
            if (b.bit == bit)
                return b.box;
        return nullptr;
    }

protected:
    void enableWindows(bool on) override
    {
        for (Box& b : boxes)
            b.box->setEnabled(on);
    }
    void showWindows(bool on) override
    {
        if (captionWindow)
            captionWindow->setVisible(on);
        for (auto& row : rows)
            row->setVisible(on);
        if (!rows.empty() && rows[0]->getParent())
            rows[0]->getParent()->relayout();
    }

private:
    struct Box {
        unsigned bit;
        Reference<CheckBox> box;
    };

    void build()
    {
        vector<unsigned> ids;
        if (bits)
            bits->getValues(ids);
        if (ids.empty()) {
            // An empty enumeration may be filled later. The test on waiting keeps repeated loads
            // from adding a second listener.
            if (!waiting && bits && (notifier = bits->getNotifier())) {
                waiting = newMemberListener(this, &FlagSetView::bitsChanged);
                notifier->addListener(waiting);
            }
            return;
        }
        built = true;
        if (rows.empty())
            return;
        // Zero columns puts all boxes in one row. With 3 columns and 7 usable ids, new rows start
        // at the fourth and seventh box, giving 3, 3 and 1.
        unsigned perRow = columns ? columns : ids.size();
        IGridRow* row = rows[0];
        FieldPane* pane = nullptr;
        if (IWindow* holder = rows[0]->getParent())
            pane = queryInterface<FieldPane>(holder, iid::FieldPane);
        unsigned placed = 0;
        for (unsigned id : ids) {
            // Bit numbers only: a wider id would shift past the mask.
            if (id > 31)
                continue;
            if (placed && placed % perRow == 0) {
                IGridRow* next = createGridRow(rows[0], emToPixels(0.5f), true);
                // Passing the row before keeps the rows in order, directly below one another.
                if (pane)
                    pane->addRowAfter(nullptr, next, nullptr, row);
                // Rows and boxes made late missed earlier hide and disable calls, so they take
                // over the view's present state here and below.
                if (showCount < 1)
                    next->setVisible(false);
                rows.push_back(next);
                row = next;
            }
            CheckBox* box = createCheckBox(shownName(bits, id));
            boxes.push_back(Box {id, box});
            row->add(box);
            box->addChangeListener(clickListener);
            if (enableCount < 0)
                box->setEnabled(false);
            string tip = bits->getSecondaryText(id);
            if (!tip.empty())
                box->setTooltipText(tip);
            // Counts boxes made, not ids seen, so a skipped id leaves no gap in a row.
            ++placed;
        }
        // Boxes made after the row was placed need room.
        if (rows[0]->isRealized())
            rows[0]->relayout();
    }

    void stopWaiting()
    {
        if (waiting && notifier)
            notifier->removeListener(waiting);
        waiting = nullptr;
    }

    void bitsChanged(IEvent*) { scheduleOnce(timerId, timerListener); }

    void rebuildDue(IEvent*)
    {
        timerId = -1;
        auto hold = keepAlive<IView>(this);
        build();
        // Still no ids: the listener stays for the next change. Once the boxes exist it is
        // removed, and later changes to the enumeration do not alter them.
        if (!built)
            return;
        stopWaiting();
        load();
    }

    void clicked(IEvent* e)
    {
        IBase* source = static_cast<WidgetEvent*>(e)->getSource();
        // Only the clicked box turns blue, and a second click does not turn it back; load and
        // store restore the normal colour.
        if (IWindow* box = source ? queryInterface<IWindow>(source, iid::Window) : nullptr)
            box->setForeground(kChangedText);
        modified = true;
        setState(kViewChanged);
        publish();
    }

    NumberPair* value;
    Reference<IEnum> bits;
    vector<Box> boxes;
    Reference<EventListener> clickListener;
    Reference<INotifier> notifier;
    Reference<EventListener> waiting;
    Reference<EventListener> timerListener;
    bool modified = false;
    unsigned columns;
    bool align;
    vector<Reference<IGridRow>> rows;
    uint32_t working = 0;
    bool built = false;
    int timerId = -1;
};

// ---- radio view ----

class RadioView : public ViewBase {
public:
    // One value out of an enumeration as radio buttons that share a band. The buttons are made
    // once in createWindow, so entries added to the enumeration afterwards get none.
    RadioView(string const& name, unsigned* value, IEnum* values, bool framed)
        : ViewBase(name), value(value), values(values), framed(framed)
    {
        bandListener = newMemberListener(this, &RadioView::changed);
    }
    ~RadioView() override
    {
        if (band)
            band->removeListener(bandListener);
    }

    void* getValue() override { return &working; }

    IWindow* createLabel() override
    {
        if (framed)
            return createFramedPane(name);
        return ViewBase::createLabel();
    }

    IWindow* createWindow(IWindow* parent) override
    {
        attachCaption(parent);
        FlowPane* flow = createFlowPane(6, false, false);
        pane = flow;
        // If the parent is a framed pane, such as createLabel makes for a framed view, the buttons
        // go inside it and the row needs no field window of its own.
        IFramedPane* frame = parent ? queryInterface<IFramedPane>(parent, iid::FramedPane) : nullptr;
        if (frame) {
            frame->setMargins(Insets(12, 4, 11, 5));
            frame->setCenter(flow);
        }
        band = createRadioBand();
        band->addListener(bandListener);
        vector<unsigned> ids;
        if (values)
            values->getValues(ids);
        for (unsigned id : ids) {
            CheckBox* button = createRadioButton(shownName(values, id), band);
            buttons.push_back(Button {id, button});
            flow->add(button);
        }
        adoptInput(flow);
        // In a frame the caption holds the buttons and is the whole row.
        return frame ? fullRowMarker() : static_cast<IWindow*>(flow);
    }

    void load() override
    {
        // Selecting through the band can call changed(); the flag keeps a load from marking the
        // field as changed by the user.
        loading = true;
        for (Button& b : buttons)
            if (b.id == *value)
                band->select(b.button);
        loading = false;
        // A value no button has leaves none checked: no working value.
        readWindow();
        setState(kViewUnchanged);
        publish();
    }

    void store() override
    {
        if (!isVisible()) {
            load();
            return;
        }
        readWindow();
        *value = working;
        setState(kViewUnchanged);
    }

    // Starts from kNoValue so that an earlier choice does not linger when no button is checked.
    void readWindow() override
    {
        working = kNoValue;
        for (Button& b : buttons)
            if (b.button->isChecked()) {
                working = b.id;
                return;
            }
    }

    bool isValid() override { return true; }
    // This view has no disabled state: enable and disable do nothing, which is why store asks only
    // about visibility.
    bool isEnabled() override { return true; }
    void enable() override {}
    void disable() override {}

    CheckBox* buttonFor(unsigned id)
    {
        for (Button& b : buttons)
            if (b.id == id)
                return b.button;
        return nullptr;
    }

private:
    struct Button {
        unsigned id;
        Reference<CheckBox> button;
    };

    void changed(IEvent*)
    {
        if (loading)
            return;
        setState(kViewChanged);
        publish();
    }

    unsigned* value;
    Reference<IEnum> values;
    bool framed;
    unsigned working = kNoValue;
    bool loading = false;
    Reference<IRadioBand> band;
    vector<Button> buttons;
    Reference<EventListener> bandListener;
    Reference<IWindow> pane;
};

// ---- check box views ----

// The box is its own caption: changed shows in its text colour.
class CheckBoxView : public ViewBase {
public:
    CheckBoxView(string const& name, bool* value) : ViewBase(name), value(value)
    {
        clickListener = newMemberListener(this, &CheckBoxView::clicked);
    }
    ~CheckBoxView() override
    {
        if (box)
            box->removeChangeListener(clickListener);
    }

    void* getValue() override { return &working; }
    // The name is the text of the box itself, so a separate label would show it twice.
    IWindow* createLabel() override { return nullptr; }

    IWindow* createWindow(IWindow*) override
    {
        box = createCheckBox(name);
        box->addChangeListener(clickListener);
        adoptInput(box);
        return box;
    }

    void load() override
    {
        if (!box)
            return;
        // Off while the box is set, or the load could count as a click. The notifier is told by
        // hand below, and the listener returns last.
        box->removeChangeListener(clickListener);
        box->setChecked(*value);
        Reference<IEvent> event(createWindowEvent(box, WM_COMMAND, 0));
        getWindowNotifier()->fire(static_cast<IWindow*>(box), WM_COMMAND, 0, event);
        modified = false;
        paintState();
        box->addChangeListener(clickListener);
        publish();
    }

    void store() override
    {
        if (!isEnabled() || !isVisible() || !box) {
            load();
            return;
        }
        *value = box->isChecked();
        modified = false;
        paintState();
    }

    void readWindow() override { working = box && box->isChecked(); }
    bool isModified() override { return modified; }
    bool isValid() override { return true; }

protected:
    void enableWindows(bool on) override
    {
        if (!box)
            return;
        box->setEnabled(on);
        paintState();
        publish();
    }

private:
    void paintState()
    {
        if (!box)
            return;
        // Grey wins over blue, but modified is kept, so a changed box turns blue again when it is
        // enabled.
        if (enableCount < 0)
            box->setForeground(SysColor(COLOR_GRAYTEXT));
        else
            box->setForeground(modified ? kChangedText : Color(SysColor(COLOR_WINDOWTEXT)));
    }

    void clicked(IEvent*)
    {
        // Stays set when a second click brings the old value back; only load and store clear it.
        if (!modified) {
            modified = true;
            paintState();
        }
        publish();
    }

    bool* value;
    Reference<CheckBox> box;
    Reference<EventListener> clickListener;
    bool modified = false;
    bool working = false;
};

class CheckDisplayView : public ViewBase {
public:
    // Shows a flag without editing it: getValue hands out the record member itself, there is no
    // working copy, and store leaves the record alone.
    CheckDisplayView(string const& name, bool* value) : ViewBase(name), value(value) {}

    void* getValue() override { return value; }
    IWindow* createLabel() override { return nullptr; }

    IWindow* createWindow(IWindow*) override
    {
        box = createCheckBox(name);
        box->setActive(false);
        adoptInput(box);
        return box;
    }

    void load() override
    {
        if (box)
            box->setChecked(*value);
        publish();
    }
    void store() override {}
    bool isModified() override { return false; }
    bool isValid() override { return true; }
    bool isEnabled() override { return true; }
    void enable() override {}
    void disable() override {}

private:
    bool* value;
    Reference<CheckBox> box;
};

}  // namespace

void SelfCaptionedView::attachCaptionOrOwn(IWindow* parent)
{
    // Holds a label made here until attachCaption has returned; without it nothing in this method
    // would own the label.
    Reference<IWindow> own;
    if (!parent) {
        own = createLabel();
        parent = own;
    }
    attachCaption(parent);
}

// value is kept as a pointer and written in store, so it must stay valid as long as the view does.
IView* enumView(string const& name, unsigned* value, IEnum* values, bool sorted, bool typedTextOff)
{
    return new EnumView(name, value, values, sorted, typedTextOff);
}

IView* smallSetView(string const& name, NumberPair* value, IEnum* bits, bool, unsigned columns, bool align)
{
    return new FlagSetView(name, value, bits, columns, align);
}

// framed decides what createLabel builds; createWindow reacts to the parent it is given, not to
// this flag.
IView* radioView(string const& name, unsigned* value, IEnum* values, bool framed)
{
    return new RadioView(name, value, values, framed);
}

IView* checkBoxView(string const& name, bool* value) { return new CheckBoxView(name, value); }

IView* checkDisplayView(string const& name, bool* value) { return new CheckDisplayView(name, value); }
