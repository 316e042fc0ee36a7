// The flag kinds' form fields, table categories and toggle buttons.
#include "gen/slots/flags.h"

#include "api/form/objectpane.h"
#include "api/window/tablepane.h"
#include "core/convert/filter.h"
#include "core/fatal.h"
#include "core/settingsfile.h"
#include "gen/skin.h"
#include "gen/slots/win/kindviews.h"
#include "gen/slots/win/rules.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"
#include "qaw/persist/settings.h"
#include "qaw/view/factories.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/flags.h"

namespace {

// The toggle's modes as buttons of the form's toolbar. Only the button of
// the mode a press selects shows; the view's value is the current mode.
class ToggleView : public ViewBase, public IPersistent {
public:
    // Makes one button per mode, in mode order, so that an index into the buttons is also a mode
    // number. With three modes and mode 0, button 1 shows; pressing it selects mode 1 and shows
    // button 2, and from mode 2 button 0 shows again.
    ToggleView(string const& name, Toolbar* toolbar, SToggle* toggle) : ViewBase(name), toolbar(toolbar)
    {
        unsigned count = unsigned(toggle->modes.size());
        for (unsigned i = 0; i < count; ++i) {
            // Descriptions without "id" let the toolbar number the buttons:
            // buttons of one id could not be shown one at a time.
            int id = toggle->id ? int(toggle->id + i) : -1;
            Reference<EventListener> pressed(newMemberListener(this, &ToggleView::onPress));
            buttons.push_back(toolbar->addTextButton(id, string(toggle->modes[i]), pressed.get()));
        }
        showButtons();
    }
    // The listeners point at this view by plain pointer, so they must be taken off a toolbar that
    // lives on after it.
    ~ToggleView() override
    {
        for (int id : buttons)
            toolbar->clearButtonListener(id);
    }

    // Points at the live member, so whoever holds the pointer sees each later change of mode.
    void* getValue() override { return &mode; }
    // The toolbar's buttons are all there is to see, so the view makes no label or window and
    // reports itself as not visible.
    IWindow* createLabel() override { return nullptr; }
    IWindow* createWindow(IWindow*) override { return nullptr; }
    void load() override {}
    void store() override {}
    bool isVisible() override { return false; }
    bool isEnabled() override { return true; }
    bool isValid() override { return true; }

    void load(IMessage* message) override
    {
        // A missing message or an unreadable value keeps the current mode.
        unsigned stored = 0;
        if (!message || !unpackData(message->get(name), stored))
            return;
        // A saved mode past the last button falls back to 0: with three modes, a stored 3 becomes
        // 0. Going through select() also updates the buttons and tells the observers.
        select(stored < buttons.size() ? stored : 0);
    }
    void save(IMessage* message, int) override
    {
        if (message)
            message->set(name, packData(mode));
    }

    unsigned mode = 0;

private:
    // The empty check guards the remainder against a division by zero.
    unsigned next() const { return buttons.empty() ? 0 : (mode + 1) % unsigned(buttons.size()); }
    void showButtons()
    {
        for (unsigned i = 0; i < buttons.size(); ++i)
            toolbar->setButtonVisible(buttons[i], i == next());
    }
    void select(unsigned newMode)
    {
        // The mode is set first because showButtons() works out the next mode from it, and
        // observers told by publish() read it through getValue().
        mode = newMode;
        showButtons();
        publish();
    }
    void onPress(IEvent*) { select(next()); }

    // Holds the toolbar until the destructor has cleared the listeners.
    Reference<Toolbar> toolbar;
    vector<int> buttons;
};

}  // namespace

IView* kindview::view(SBool& self, Skin* label, void* record, bool readOnly)
{
    Skin* entry = self.labelEntry(label);
    bool* value = valueIn<bool>(&self, record);
    // A hidden flag still gets a view that holds its value, whereas a hidden tristate gets none.
    if (hiddenOrNonPublic(&self, entry))
        return valueHolderView(value);
    if (viewReadOnly(&self, entry, readOnly))
        return checkDisplayView(self.caption(entry), value);
    return checkBoxView(self.caption(entry), value);
}

IView* kindview::view(STristate& self, Skin* label, void* record, bool readOnly)
{
    Skin* entry = self.labelEntry(label);
    if (hiddenOrNonPublic(&self, entry))
        return nullptr;
    // The cast picks the text slot's overload; passing self as it is would call this function
    // again without end.
    if (viewReadOnly(&self, entry, readOnly))
        return kindview::view(static_cast<ATextSlot&>(self), label, record, readOnly);
    unsigned* choice = valueIn<unsigned>(&self, record);
    // The value is a 32-bit choice followed by a byte that negates it, 4 bytes in. The enum view
    // edits the first and the not view around it the second.
    unsigned char* negated = valueIn<unsigned char>(&self, record) + 4;
    return notView(
        negated, enumView(self.caption(entry), choice, self.valuesEnum(), self.sorted != 0, false));
}

constexpr AssertPoint kToggleWithoutToolbar {"gen/slots", 9713};

void kindview::addToPane(
    SToggle& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views)
{
    // A toggle is nothing but toolbar buttons, so a pane without a toolbar is a programming error
    // and not a case to skip.
    Toolbar* toolbar = queryInterface<Toolbar>(pane, iid::Toolbar);
    if (!toolbar)
        assertFailed(kToggleWithoutToolbar);
    ToggleView* view = new ToggleView(string(self.name ? self.name : ""), toolbar, &self);
    if (views)
        views->add(&self, view);
    // The view is registered twice: as a view under the slot's name, and as a persistent so that
    // its mode is saved and loaded.
    pane->addView(self.name, view, string());
    pane->addPersistent(view, view);
}

void kindview::addColumn(AStateSlot& self, Skin* label, ITablePane* pane)
{
    // Adds a filter category instead of a column, and nothing at all when the slot has no category
    // name.
    if (char const* category = self.categoryName())
        pane->addFilterColumn(string(category), boolFilter(self.getMbr(), false));
}

IView* kindview::view(SActive& self, Skin*, void* record, bool)
{
    // The value is held as a byte with no widget to edit it.
    return valueHolderView(valueIn<uint8_t>(&self, record));
}

// No table column: the row flags show it.
void kindview::addColumn(SActive&, Skin*, ITablePane*) {}

void kindview::addColumn(SFlag& self, Skin*, ITablePane* pane)
{
    // Unlike the state slots above, the filter is also given the flag's initial value.
    if (!self.nofilter)
        pane->addFilterColumn(categoryOf(self.name), boolFilter(self.getMbr(), self.initial != 0));
}

void kindview::addColumn(SNumFlag& self, Skin*, ITablePane* pane)
{
    // All pairs test the same member, each for its own value: pairs with the values 1 and 2 give
    // two categories, one for rows equal to 1 and one for rows equal to 2.
    for (SNumFlag::Pair const& p : self.pairs)
        pane->addFilterColumn(
            categoryOf(p.flag->getText().c_str()), equalsValueFilter(self.getMbr(), p.value));
}
