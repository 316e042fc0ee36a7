// The list view of an array member: one row per element, each an ordinary
// element view with a remove and an add button, within a minimum and a
// maximum number of entries. A device can send a list far longer than a form
// can hold as windows: rows stop at a bound, and the elements past it are
// kept as loaded and stored after the rows.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/listener.h"
#include "core/stream.h"
#include "core/trace.h"
#include "qaw/gdi/icon.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/textinput.h"
#include "qaw/view/view.h"
#include "qaw/widget/art.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/compactbuttons.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "qaw/window/notifier.h"

namespace {

// Stands for "no minimum" and is not a count: compared directly it would exceed four billion, so
// code that uses minimum tests for this value first.
const unsigned kNoMinimum = 0xFFFFFFFF;
// Bounds the rows made from the record: of 300 loaded elements 256 become rows and 44 go to the
// tail. Adding by hand is limited by maximum instead, so a user can go past 256 until the next
// load.
const unsigned kMaxRows = 256;
// A field's name comes from a description: at most this much of it is logged.
const size_t kLogNameLimit = 128;

// One element's storage for copying between arrays.
class ElementCopy {
public:
    explicit ElementCopy(IArrayAccessor* accessor) : accessor(accessor)
    {
        size_t n = accessor->elementSize();
        // calloc may return null for a size of 0, so at least one byte is asked for and construct
        // gets a real address.
        storage = calloc(1, n ? n : 1);
        accessor->construct(storage);
    }
    ~ElementCopy()
    {
        accessor->destroy(storage);
        free(storage);
    }
    // A copy would share the storage, and the second destructor would destroy and free it again.
    ElementCopy(ElementCopy const&) = delete;
    ElementCopy& operator=(ElementCopy const&) = delete;

    // A bare pointer, while Entry holds a counted one: a copy has to be deleted before the list
    // releases its accessor, because the destructor still calls through it.
    IArrayAccessor* accessor;
    void* storage;
};

IIcon* removeAddIcon()
{
    // Made on the first call and then shared by the buttons of the rows and the placeholder.
    static Reference<IIcon> icon(createArtIcon(Art::RemoveAdd));
    return icon;
}

// An entry view registers with this in place of the list's caption: its
// state then has a slot of its own in the caption that goes back to
// "unchanged" when the entry is removed, so a removed invalid entry leaves
// no red behind.
class EntryCaption : public IWindow, public IViewLabel {
public:
    explicit EntryCaption(IViewLabel* caption) : caption(caption) {}

    void* cast(unsigned id) override
    {
        // The result travels as void*, so the pointer must be turned into the IViewLabel base
        // first; the two bases of this class lie at different addresses.
        return id == iid::ValueViewPart ? static_cast<IViewLabel*>(this) : IWindow::cast(id);
    }
    void enable() override
    {
        ++count;
        caption->enable();
    }
    void disable() override
    {
        --count;
        caption->disable();
    }
    bool isEnabled() override { return caption->isEnabled(); }
    unsigned addView() override
    {
        // Registering a view counts like one enable, so that retire also takes back what addView
        // gave the caption.
        ++count;
        slots.push_back(caption->addView());
        // The entry's view gets an index local to this object. If the caption hands out slot 5 for
        // the first view, the view sees 0 and slots[0] maps it back to 5.
        return slots.size() - 1;
    }
    void setState(unsigned index, unsigned state) override
    {
        if (index < slots.size())
            caption->setState(slots[index], state);
    }
    bool isModified(unsigned index) override
    {
        return index < slots.size() && caption->isModified(slots[index]);
    }
    bool isInvalid(unsigned index) override
    {
        return index < slots.size() && caption->isInvalid(slots[index]);
    }
    bool isUntouched(unsigned index) override
    {
        // An index that was never handed out reads as untouched, in line with isModified and
        // isInvalid, which answer false for it.
        return index >= slots.size() || caption->isUntouched(slots[index]);
    }

    // The entry goes: its slots read "unchanged" and its share of the
    // caption's enable count is given back.
    void retire()
    {
        for (unsigned s : slots)
            caption->setState(s, kViewUnchanged);
        // Walks the count back to zero from either side. One addView followed by two disables
        // leaves -1, so a single enable on the caption settles it; a second call of retire would
        // find 0 and change no count.
        for (; count > 0; --count)
            caption->disable();
        for (; count < 0; ++count)
            caption->enable();
    }

private:
    Reference<IViewLabel> caption;
    vector<unsigned> slots;
    int count = 0;  // what this entry added to the caption's count
};

// One row of the list: the element's own storage, the view that edits it and the widgets the list
// listens to. For typing, edit is used before combo, and both may be null; buttons stays null when
// maximum is 0.
class Entry : public IBase {
public:
    Entry(IArrayAccessor* accessor) : accessor(accessor)
    {
        size_t n = accessor->elementSize();
        // Heap storage that never moves: elements may point into themselves.
        storage = calloc(1, n ? n : 1);
        accessor->construct(storage);
    }
    ~Entry() override
    {
        accessor->destroy(storage);
        free(storage);
    }
    Entry(Entry const&) = delete;
    Entry& operator=(Entry const&) = delete;

    Reference<IArrayAccessor> accessor;
    void* storage;
    Reference<IWindow> row;
    Reference<IView> view;
    Reference<EntryCaption> caption;
    Reference<ITextEdit> edit;
    Reference<ComboBox> combo;
    Reference<CompactButtons> buttons;
};

// The record's array and the rows are kept apart. load copies elements into the storage of the
// entries, and their views edit that storage. store and readWindow make the views write back to
// it, then fillScratch gathers rows and tail in the maker's scratch array; store alone goes on to
// rewrite the record from there. A placeholder row stands in while there are no entries and also
// marks where the first row goes. User actions pass through userInsert and userRemove, which check
// the limits, change the rows and publish.
class MultiView : public ViewBase {
public:
    MultiView(string const& name, void* array, IArrayAccessor* accessor, IElementViewMaker* maker,
        unsigned minimum, unsigned maximum, bool hideWhenEmpty, unsigned char* state,
        IConvertor* stateConvertor)
        : ViewBase(name),
          array(array),
          accessor(accessor),
          maker(maker),
          minimum(minimum),
          maximum(maximum),
          hideWhenEmpty(hideWhenEmpty),
          state(state),
          stateConvertor(stateConvertor)
    {
        removeAddIcon();
        // The listeners are kept as members because taking one off a widget needs the same object
        // that was put on.
        placeholderClick = newMemberListener(this, &MultiView::onPlaceholderClick);
        placeholderChar = newMemberListener(this, &MultiView::onPlaceholderChar);
        placeholderKey = newMemberListener(this, &MultiView::onPlaceholderKey);
        entryChar = newMemberListener(this, &MultiView::onEntryChar);
        entryKey = newMemberListener(this, &MultiView::onEntryKey);
        removeClick = newMemberListener(this, &MultiView::onRemoveClick);
        addClick = newMemberListener(this, &MultiView::onAddClick);
    }
    ~MultiView() override
    {
        // The listeners point back to this object, so they come off the widgets before it goes.
        // dropEntry is called instead of removeAt, which would also lay out the pane and move the
        // focus.
        while (!entries.empty())
            dropEntry(entries.size() - 1);
        // Has to happen here, while the accessor reference is still held: each copy destroys its
        // element through it.
        dropTail();
        if (placeholderDisplay) {
            placeholderDisplay->setClickListener(nullptr);
            placeholderDisplay->setCharListener(nullptr);
            placeholderDisplay->setKeyListener(nullptr);
        }
        if (placeholderButtons)
            placeholderButtons->removeListener(1, placeholderClick);
    }

    IWindow* createWindow(IWindow* parent) override
    {
        attachCaption(parent);
        FlowPane* row = createFlowPane(1, true, false);
        placeholderRow = row;
        placeholderDisplay = createStaticBox(string(), 0);
        row->add(placeholderDisplay);
        // A maximum of 0 means the user may not change the number of entries: the placeholder then
        // gets no listeners and no buttons.
        if (maximum != 0) {
            placeholderDisplay->setClickListener(placeholderClick);
            placeholderDisplay->setCharListener(placeholderChar);
            placeholderDisplay->setKeyListener(placeholderKey);
            placeholderButtons = createCompactButtons(removeAddIcon(), removeAddIcon()->getDisabled(), 2);
            placeholderButtons->setButtonFlag(0, false);
            placeholderButtons->setButtonText(1, "Add new value");
            placeholderButtons->addListener(1, placeholderClick);
            row->add(placeholderButtons);
        }
        adoptInput(row);
        return row;
    }

    void load() override
    {
        // Rows are placed next to the placeholder inside its parent, so nothing can be loaded
        // until createWindow has run and its row has been added to a window.
        if (!placeholderRow || !placeholderRow->getParent())
            return;
        // While this is set, insertAt and removeAt leave out layout and focus: the pane is laid
        // out after the whole batch, and loading does not steal the focus.
        loading = true;
        autoFilled = false;
        // With a state byte, the elements count just when it is 1; for another value the list
        // loads as empty, whatever the array holds.
        unsigned n = !state || *state == 1 ? accessor->count(array) : 0;
        if (isTraced(static_cast<IView*>(this))) {
            logStream << "MultiView::load ";
            writeLogText(logStream, getName(), kLogNameLimit);
            logStream << " sz=" << n << endl;
        }
        unsigned total = n;
        if (n > kMaxRows)
            n = kMaxRows;
        // Comes before the rows change, because updateButtons counts the tail in total() when it
        // decides whether adding is still possible.
        keepTail(n, total);
        // Existing rows are reused and reloaded, and only the difference is removed or added at
        // the end. Going from 5 rows to 3 elements reloads rows 0 to 2 and removes 4, then 3.
        unsigned common = n < entries.size() ? n : entries.size();
        for (unsigned k = 0; k < common; ++k) {
            accessor->elementAt(array, k, entries[k]->storage);
            entries[k]->view->load();
        }
        while (entries.size() > n)
            removeAt(entries.size() - 1);
        while (entries.size() < n)
            insertAt(entries.size());
        showTailNote();
        relayoutPane();
        // Judged on the full number of elements, tail included, and before the rows are filled up
        // to the minimum.
        setState(countOutOfRange(total) ? kViewInvalid : kViewUnchanged);
        // Fills up to the minimum with freshly constructed elements: one stored element and a
        // minimum of 3 give two extra rows. The record does not have them yet, so the list reads
        // as changed, and autoFilled remembers that this was not the user's doing.
        if (minimum != kNoMinimum && entries.size() < minimum) {
            while (entries.size() < minimum)
                insertAt(entries.size());
            relayoutPane();
            setState(kViewChanged);
            autoFilled = true;
        }
        if (state && stateConvertor)
            placeholderDisplay->setText(*state == 2 ? stateConvertor->toString(state) : string());
        loading = false;
        if (hideWhenEmpty) {
            // The flag pairs one hide with one show. Without it, loading an empty list twice would
            // hide it twice, and the single show later might not bring it back.
            if (entries.empty() && !hiddenByEmptiness) {
                hiddenByEmptiness = true;
                hide();
            } else if (!entries.empty() && hiddenByEmptiness) {
                hiddenByEmptiness = false;
                show();
            }
        }
    }

    void store() override
    {
        if (!isEnabled()) {
            // A disabled list does not apply: it stores no entries.
            accessor->clear(array);
            // Reloads from the array just cleared, so that the rows agree with the record again.
            load();
            return;
        }
        if (!isVisible()) {
            // A hidden list leaves the record as it is and drops its own edits by loading again.
            load();
            return;
        }
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->view->store();
        // The scratch holds the rows and the elements past them: the array
        // is rewritten from it.
        fillScratch();
        void* scratch = maker->getScratch();
        ElementCopy e(accessor);
        // The array can be cleared here because the rows and the tail already have their copies in
        // the scratch.
        accessor->clear(array);
        for (unsigned k = 0, n = accessor->count(scratch); k < n; ++k) {
            accessor->elementAt(scratch, k, e.storage);
            accessor->append(array, e.storage);
        }
        setState(kViewUnchanged);
    }

    void update() override
    {
        // A list the user has edited is left alone. One that differs merely by the rows added to
        // reach the minimum may be loaded again, since nothing typed would be lost.
        if (!isModified() || (autoFilled && !anyEntryModified()))
            load();
    }

    // Entry views store into their element storage; the scratch array
    // collects them for whoever follows the list.
    void readWindow() override
    {
        for (unsigned k = 0; k < entries.size(); ++k) {
            IView* v = entries[k]->view;
            // Taken off during the store, so that a change the entry reports from it does not run
            // onEntriesChanged in the middle of this loop.
            if (entryListener)
                v->removeListener(entryListener);
            v->store();
            if (entryListener)
                v->addListener(entryListener);
        }
        fillScratch();
    }

    void* getValue() override
    {
        // Without listeners nobody has made the list collect its entries, so it is done on
        // request, from the entries' storage and not from their windows. With listeners the
        // scratch is returned as last filled.
        if (!hasListeners())
            fillScratch();
        return maker->getScratch();
    }

    void addListener(EventListener* l) override
    {
        ViewBase::addListener(l);
        // The first listener makes the list listen to its own entries; later ones share that hook.
        // Rows added afterwards get it in insertAt.
        if (entryListener || !l)
            return;
        entryListener = newMemberListener(this, &MultiView::onEntriesChanged);
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->view->addListener(entryListener);
    }
    void removeListener(EventListener* l) override
    {
        ViewBase::removeListener(l);
        // The hook on the entries stays until the last listener has gone.
        if (hasListeners() || !entryListener)
            return;
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->view->removeListener(entryListener);
        entryListener = nullptr;
    }

    bool isModified() override { return captionModified() || anyEntryModified(); }
    bool isValid() override
    {
        if (captionInvalid())
            return false;
        for (unsigned k = 0; k < entries.size(); ++k)
            if (!entries[k]->view->isValid())
                return false;
        return true;
    }
    void getError(string& title, string& text) override
    {
        if (entries.empty()) {
            title = "Wrong " + name;
            text = "Erron in " + name + " - at least one entry expected!";
            return;
        }
        // The first entry that is wrong; the first entry when only the count is.
        for (unsigned k = 0; k < entries.size(); ++k) {
            if (!entries[k]->view->isValid()) {
                entries[k]->view->getError(title, text);
                return;
            }
        }
        entries[0]->view->getError(title, text);
    }

    void enable() override
    {
        if (caption)
            caption->enable();
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->view->enable();
        // The list is enabled from a count of 0 upwards, so its windows change just on the step
        // between -1 and 0. After two calls of disable the count is -2: the first enable changes
        // no button, the second switches them back on.
        if (enableCount++ == -1)
            enableWindows(true);
    }
    void disable() override
    {
        if (caption)
            caption->disable();
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->view->disable();
        if (enableCount-- == 0)
            enableWindows(false);
    }
    bool isVisible() override { return showCount > 0; }

    void* cast(unsigned id) override
    {
        if (id != iid::FlagQuery)
            return ViewBase::cast(id);
        // Answers from the record's array, so rows not yet stored do not count. The pointer leads
        // into this object and the byte is rewritten by the next query.
        hasElements = accessor->count(array) > 0 ? 1 : 0;
        return &hasElements;
    }

protected:
    void enableWindows(bool on) override
    {
        // Covers the list's own widgets; the windows of the entries follow through the enable and
        // disable calls on their views.
        for (unsigned k = 0; k < entries.size(); ++k)
            if (entries[k]->buttons)
                entries[k]->buttons->setEnabled(on);
        if (placeholderButtons)
            placeholderButtons->setEnabled(on);
        if (placeholderDisplay)
            placeholderDisplay->setEnabled(on);
    }

    void showWindows(bool on) override
    {
        if (captionWindow)
            captionWindow->setVisible(on);
        for (unsigned k = 0; k < entries.size(); ++k)
            entries[k]->row->setVisible(on);
        if (tailNote)
            tailNote->setVisible(on);
        // Showing the list must not bring the placeholder up beside existing rows.
        if (placeholderRow)
            placeholderRow->setVisible(on && entries.empty());
        relayoutPane();
    }

private:
    bool anyEntryModified()
    {
        for (unsigned k = 0; k < entries.size(); ++k)
            if (entries[k]->view->isModified())
                return true;
        return false;
    }

    bool countOutOfRange(unsigned n) const
    {
        // A maximum of 0 sets no upper bound here. With a minimum of 1 and a maximum of 4, the
        // counts 0 and 5 are out of range.
        return (minimum != kNoMinimum && n < minimum) || (maximum != 0 && maximum < n);
    }

    void fillScratch()
    {
        void* scratch = maker->getScratch();
        accessor->clear(scratch);
        // A disabled list gives its followers an empty array, matching what store would leave in
        // the record.
        if (!isEnabled())
            return;
        // Reads the storage and not the windows, so a caller that wants what was just typed has to
        // store the entry views first.
        for (unsigned k = 0; k < entries.size(); ++k)
            accessor->append(scratch, entries[k]->storage);
        for (ElementCopy* e : tail)
            accessor->append(scratch, e->storage);
    }

    // The elements from `from` to `total` of the record as they are now:
    // they go back after the rows whatever the record holds by the time
    // the list is stored.
    void keepTail(unsigned from, unsigned total)
    {
        dropTail();
        // Unsigned subtraction: from must not be greater than total. load keeps to this by cutting
        // n down from total.
        tail.reserve(total - from);
        for (unsigned k = from; k < total; ++k) {
            ElementCopy* e = new ElementCopy(accessor);
            accessor->elementAt(array, k, e->storage);
            tail.push_back(e);
        }
    }
    void dropTail()
    {
        for (ElementCopy* e : tail)
            delete e;
        tail.clear();
    }

    // Elements the list does not show as rows: counted in its limits and
    // named under the last row.
    unsigned total() const { return entries.size() + tail.size(); }
    void showTailNote()
    {
        unsigned tailCount = tail.size();
        if (tailCount == 0) {
            if (tailNote && !tailNote->isDestroyed())
                tailNote->destroy();
            tailNote = nullptr;
            return;
        }
        // Large enough for the longest text: 10 digits, 22 characters and the closing zero make
        // 33.
        char buf[48];
        snprintf(buf, sizeof buf, "%u more values not shown", tailCount);
        string text(buf);
        if (!tailNote || tailNote->isDestroyed()) {
            tailNote = createStaticBox(text, 0);
            if (showCount < 1)
                tailNote->setVisible(false);
            // load calls this once the rows are in place, so the last one is the anchor. Rows
            // added later go after their predecessor and thus stay above the note.
            placeRow(tailNote, entries.empty() ? placeholderRow.get() : entries.back()->row.get());
        } else {
            tailNote->setText(text);
        }
    }

    FieldPane* fieldPane()
    {
        // The pane can be several levels up, so the parents are searched until one answers; null
        // means that the list is not inside a field pane.
        for (IWindow* w = placeholderRow ? placeholderRow->getParent() : nullptr; w; w = w->getParent())
            if (FieldPane* p = queryInterface<FieldPane>(w, iid::FieldPane))
                return p;
        return nullptr;
    }

    void relayoutPane()
    {
        if (FieldPane* p = fieldPane())
            p->relayout();
        else if (IWindow* parent = placeholderRow ? placeholderRow->getParent() : nullptr)
            parent->relayout();
    }

    // Rows go right after the row above them: in a form, below the
    // placeholder, sharing its label.
    void placeRow(IWindow* row, IWindow* after)
    {
        if (FieldPane* p = fieldPane()) {
            p->addRowAfter(kSameLabel, row, nullptr, after);
            return;
        }
        IWindow* parent = placeholderRow->getParent();
        // Without a field pane the row goes before the child that follows its anchor, or at the
        // end when the anchor is the last child.
        IWindow* next = parent->getChild(after);
        if (next)
            parent->addBefore(row, next);
        else
            parent->add(row);
    }

    void insertAt(unsigned i)
    {
        Reference<Entry> e = new Entry(accessor);
        entries.insert(entries.begin() + i, e);
        // Rows that load makes take the record's element; a row the user
        // adds starts empty rather than with a value removed before.
        if (loading && accessor->count(array) >= entries.size())
            accessor->elementAt(array, i, e->storage);

        FlowPane* row = createFlowPane(1, true, false);
        e->row = row;
        if (showCount < 1)
            row->setVisible(false);
        placeRow(row, i == 0 ? placeholderRow.get() : entries[i - 1]->row.get());

        // The view is bound to the entry's storage, never to the record, so the element must be in
        // there before the view loads.
        e->view = maker->createView(e->storage);
        if (caption)
            e->caption = new EntryCaption(caption);
        IWindow* w = e->view->createWindow(e->caption);
        if (w && !isFullRowMarker(w))
            row->add(w);
        else
            w = nullptr;
        // Loads before the listener is attached, so filling a new row is not reported as a change.
        e->view->load();
        if (entryListener)
            e->view->addListener(entryListener);

        findTextInput(w, e->edit, e->combo);
        if (e->edit) {
            e->edit->addCharListener(entryChar);
            e->edit->addKeyListener(entryKey);
        } else if (e->combo) {
            e->combo->addKeyListener(entryKey);
        }

        // The new view starts at zero and is brought to the list's own count: at -2 it is disabled
        // twice, so that later enable calls bring both back to zero together.
        for (int k = enableCount; k < 0; ++k)
            e->view->disable();
        for (int k = enableCount; k > 0; --k)
            e->view->enable();

        if (maximum != 0) {
            e->buttons = createCompactButtons(removeAddIcon(), removeAddIcon()->getDisabled(), 2);
            e->buttons->setButtonText(0, "Remove value");
            e->buttons->setButtonText(1, "Add new value");
            e->buttons->addListener(0, removeClick);
            e->buttons->addListener(1, addClick);
            if (enableCount < 0)
                e->buttons->setEnabled(false);
            row->add(e->buttons);
            // Refreshes every row, since one more entry can reach the maximum or lift the list
            // above its minimum.
            updateButtons();
        }

        if (placeholderRow)
            placeholderRow->setVisible(false);
        if (!loading) {
            relayoutPane();
            focusEntry(i);
        }
    }

    void dropEntry(unsigned i)
    {
        // This reference keeps the entry alive after it is erased from the vector, until the
        // function ends.
        Reference<Entry> e = entries[i];
        if (entryListener)
            e->view->removeListener(entryListener);
        if (e->edit) {
            e->edit->removeCharListener(entryChar);
            e->edit->removeKeyListener(entryKey);
        } else if (e->combo) {
            e->combo->removeKeyListener(entryKey);
        }
        if (e->buttons) {
            e->buttons->removeListener(0, removeClick);
            e->buttons->removeListener(1, addClick);
        }
        // Comes before the row is destroyed and the entry released, so that the caption forgets
        // the entry's state and count.
        if (e->caption)
            e->caption->retire();
        if (e->row && !e->row->isDestroyed())
            e->row->destroy();
        entries.erase(entries.begin() + i);
    }

    void removeAt(unsigned i)
    {
        // Tested before the entry goes, hence 1 and not 0. If the list is hidden, showWindows
        // brings the placeholder up later.
        if (entries.size() == 1 && showCount > 0 && placeholderRow)
            placeholderRow->setVisible(true);
        dropEntry(i);
        if (maximum != 0)
            updateButtons();
        if (!loading) {
            relayoutPane();
            // The focus moves to the row that took the removed one's place, or to the new last
            // row: removing row 2 of three focuses row 1, removing row 0 focuses the new row 0.
            if (!entries.empty())
                focusEntry(i < entries.size() ? i : entries.size() - 1);
            else if (placeholderDisplay)
                placeholderDisplay->requestFocus();
        }
    }

    // Remove stays possible above the minimum, add below the maximum.
    void updateButtons()
    {
        unsigned floor = minimum == kNoMinimum ? 0 : minimum;
        bool canRemove = total() > floor;
        // Not reached with a maximum of 0, for which it would be false: the callers test that
        // first.
        bool canAdd = total() < maximum;
        for (unsigned k = 0; k < entries.size(); ++k) {
            if (!entries[k]->buttons)
                continue;
            entries[k]->buttons->setButtonFlag(0, canRemove);
            entries[k]->buttons->setButtonFlag(1, canAdd);
        }
    }

    void focusEntry(unsigned i)
    {
        Entry* e = entries[i];
        if (e->edit)
            e->edit->requestFocus();
        else if (e->combo)
            e->combo->requestFocus();
        else if (IWindow* first = e->row->getChild(nullptr))
            first->requestFocus();
    }

    // What the user does to the list: buttons, keys, the placeholder.
    void userInsert(unsigned i)
    {
        // total() includes the tail: with a maximum of 300, 256 rows and 44 elements past them,
        // nothing can be added.
        if (!isEnabled() || maximum == 0 || total() >= maximum)
            return;
        insertAt(i);
        userChanged();
    }
    void userRemove(unsigned i)
    {
        // The minimum is not tested here, though the remove button is off at it. Deleting an empty
        // row by key with a minimum of 2 and two rows leaves one, and userChanged marks the list
        // invalid.
        if (!isEnabled() || maximum == 0 || i >= entries.size())
            return;
        removeAt(i);
        userChanged();
    }
    void userChanged()
    {
        // The state is set before listeners are told, and onEntriesChanged keeps an invalid one,
        // so a wrong count is not overwritten with a plain "changed".
        setState(countOutOfRange(total()) ? kViewChangedInvalid : kViewChanged);
        onEntriesChanged(nullptr);
    }

    void onEntriesChanged(IEvent*)
    {
        // From here on the rows hold something the user did, so update must no longer discard them
        // as merely filled up.
        autoFilled = false;
        publish();
        if (!captionInvalid())
            setState(kViewChanged);
    }

    // The entry whose edit, combo box or buttons sent the event.
    unsigned entryOf(IEvent* e, bool buttons)
    {
        IBase* source =
            buttons ? static_cast<WidgetEvent*>(e)->getSource() : static_cast<MsgEvent*>(e)->getSource();
        for (unsigned k = 0; k < entries.size(); ++k) {
            Entry* x = entries[k];
            // Sources are compared by address as IBase, so the combo box is converted by way of
            // IWindow to name one definite base. Null pointers are skipped below, so an entry
            // without a widget never matches.
            IBase* mine = buttons ? static_cast<IBase*>(x->buttons.get())
                : x->edit         ? static_cast<IBase*>(x->edit.get())
                                  : static_cast<IBase*>(static_cast<IWindow*>(x->combo.get()));
            if (mine && mine == source)
                return k;
        }
        // One past the last index means "not found"; the handlers test for it before they use the
        // result.
        return entries.size();
    }

    void onRemoveClick(IEvent* e) { userRemove(entryOf(e, true)); }
    void onAddClick(IEvent* e)
    {
        unsigned k = entryOf(e, true);
        // The button adds below its row, while the Insert key in onEntryKey adds at the row's own
        // place and pushes it down.
        if (k < entries.size())
            userInsert(k + 1);
    }
    void onPlaceholderClick(IEvent*) { userInsert(entries.size()); }

    // Typing on the empty list starts its first entry with that character.
    void onPlaceholderChar(IEvent* e)
    {
        WPARAM c = static_cast<MsgEvent*>(e)->getMsg();
        if (c == VK_BACK)
            return;
        unsigned before = entries.size();
        userInsert(0);
        // A space just opens the entry, and an unchanged size means that userInsert refused.
        // Otherwise insertAt has already moved the focus to the new row, so the character sent to
        // the focus window lands there.
        if (c == ' ' || entries.size() == before)
            return;
        if (IWindow* focus = IWindow::getFocusWindow())
            focus->sendMessage(WM_CHAR, c, 0);
    }
    void onPlaceholderKey(IEvent* e)
    {
        if (static_cast<MsgEvent*>(e)->getMsg() == VK_INSERT)
            userInsert(0);
    }

    // GetKeyState sets the top bit for a key that is down, which makes the result negative.
    static bool modifierHeld() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0; }

    // An entry without an edit counts as empty, so Delete on a combo box removes its row at once,
    // while a text must be emptied first.
    bool entryTextEmpty(unsigned k) { return !entries[k]->edit || entries[k]->edit->getText().empty(); }

    void onEntryChar(IEvent* e)
    {
        if (static_cast<MsgEvent*>(e)->getMsg() != VK_BACK || modifierHeld())
            return;
        unsigned k = entryOf(e, false);
        if (k < entries.size() && entryTextEmpty(k))
            userRemove(k);
    }
    void onEntryKey(IEvent* e)
    {
        WPARAM key = static_cast<MsgEvent*>(e)->getMsg();
        if ((key != VK_DELETE && key != VK_INSERT) || modifierHeld())
            return;
        unsigned k = entryOf(e, false);
        if (k >= entries.size())
            return;
        if (key == VK_INSERT)
            userInsert(k);
        else if (entryTextEmpty(k))
            userRemove(k);
    }

    // The record's own array, not owned: it has to outlive the view, and so does state when it is
    // given.
    void* array;
    Reference<IArrayAccessor> accessor;
    Reference<IElementViewMaker> maker;
    unsigned minimum;
    unsigned maximum;
    bool hideWhenEmpty;
    unsigned char* state;
    Reference<IConvertor> stateConvertor;
    // Set exactly while the list listens to its entries, and so also the test for whether a new
    // row needs the hook.
    Reference<EventListener> entryListener;
    Reference<StaticBox> placeholderDisplay;
    Reference<IWindow> placeholderRow;
    Reference<CompactButtons> placeholderButtons;
    vector<Reference<Entry>> entries;
    // The elements past the rows, copied when the list was loaded.
    vector<ElementCopy*> tail;
    Reference<StaticBox> tailNote;
    bool loading = false;
    bool hiddenByEmptiness = false;
    bool autoFilled = false;
    unsigned char hasElements = 0;
    Reference<EventListener> placeholderClick;
    Reference<EventListener> placeholderChar;
    Reference<EventListener> placeholderKey;
    Reference<EventListener> entryChar;
    Reference<EventListener> entryKey;
    Reference<EventListener> removeClick;
    Reference<EventListener> addClick;
};

}  // namespace

IView* multiView(string const& name, void* array, IArrayAccessor* accessor, IElementViewMaker* maker,
    unsigned minimum, unsigned maximum, bool hideWhenEmpty, unsigned char* state, IConvertor* stateConvertor)
{
    return new MultiView(
        name, array, accessor, maker, minimum, maximum, hideWhenEmpty, state, stateConvertor);
}
