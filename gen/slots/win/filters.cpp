// The filter's selector over a table, and the doit's buttons and row
// commands in forms, tables and toolbars.
#include "api/object/object.h"
#include "api/form/objectpane.h"
#include "api/window/tablepane.h"
#include "core/enum.h"
#include "core/listener.h"
#include "gen/skin.h"
#include "gen/slots/filters.h"
#include "gen/slots/win/kindviews.h"
#include "gen/slots/win/screen.h"
#include "gen/type/containers.h"
#include "qaw/table/itable.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// Both calls hand the chosen value straight to the filter and ignore the enum, because the filter
// itself knows what its values mean. The filter is held by plain pointer and has to outlive the
// selector.
class FilterSelector : public ISelectorTest {
public:
    explicit FilterSelector(SFilter* filter) : filter(filter) {}
    bool matches(void* element, IEnum*, unsigned value) override { return filter->passes(element, value); }
    void apply(IObject* object, IEnum*, unsigned value) override { filter->preset(object, value); }

private:
    SFilter* filter;
};

// Gives null for a null window and for one without a toolbar, so callers need a single check. The
// cast yields an untyped pointer that is read as an IWindow first; only from there may it be
// downcast to Toolbar.
Toolbar* toolbarOf(IBase* window)
{
    void* bar = window ? window->cast(iid::Toolbar) : nullptr;
    return bar ? static_cast<Toolbar*>(static_cast<IWindow*>(bar)) : nullptr;
}

// Runs a doit for a set of ids once the question, if any, is answered yes.
struct PendingRun {
    SDoit* doit;
    // A copy, since the answer can come after the caller's vector is gone.
    vector<uint32_t> ids;
};

// Has the signature the asker expects. It owns the context and deletes it whatever the answer, so
// it must be called exactly once for each PendingRun.
void answered(void* context, bool yes)
{
    PendingRun* run = static_cast<PendingRun*>(context);
    if (yes)
        run->doit->run(run->ids);
    delete run;
}

// The question box's answer; a box gone without one is a no.
class AnswerListener : public EventListener {
public:
    AnswerListener(void (*answer)(void*, bool), void* context) : answer(answer), context(context) {}
    // Still holding the callback here means that no answer came. Reporting a no also lets
    // answered() free its PendingRun.
    ~AnswerListener() override
    {
        if (answer)
            answer(context, false);
    }
    void invoke(IEvent* event) override
    {
        // The callback is cleared before it is called, so neither a second event nor the
        // destructor can answer again with a context that is already deleted.
        void (*taken)(void*, bool) = answer;
        answer = nullptr;
        if (taken)
            taken(context, event && static_cast<AnswerEvent*>(event)->getAnswer());
    }

private:
    void (*answer)(void*, bool);
    void* context;
};

// Without a question the doit runs before this returns. With one, ownership of the PendingRun
// passes along with the callback, and the run may happen later or not at all.
void confirmAndRun(SDoit* doit, vector<uint32_t> const& ids)
{
    if (doit->confirm.empty()) {
        doit->run(ids);
        return;
    }
    PendingRun* run = new PendingRun {doit, ids};
    doitAsker()(doit->titleText, doit->confirm, answered, run);
}

// The selected rows' keys are the objects' ids.
vector<uint32_t> selectedIds(ITable* table)
{
    // Stays empty for a null table, which reads the same as nothing selected.
    vector<unsigned> keys;
    if (table)
        table->getSelectedKeys(keys);
    return vector<uint32_t>(keys.begin(), keys.end());
}

class RunListener : public EventListener {
public:
    // table null: once, without an object id (or with the given one).
    RunListener(SDoit* doit, ITable* table, uint32_t id = kNoObjectId) : doit(doit), table(table), id(id) {}
    void invoke(IEvent*) override
    {
        if (!table) {
            // The list has one entry even when the id is kNoObjectId, so the doit is still run
            // with one id rather than with an empty list.
            confirmAndRun(doit, vector<uint32_t>(1, id));
            return;
        }
        vector<uint32_t> ids = selectedIds(table);
        // The selection is read at the press and checked against the limit again, so the press
        // does not depend on the button's enabled state being current.
        if (doit->allows(unsigned(ids.size())))
            confirmAndRun(doit, ids);
    }

private:
    SDoit* doit;
    ITable* table;
    uint32_t id;
};

// Row command: every selected object, or with a question only the first.
class RowCommand : public EventListener {
public:
    explicit RowCommand(SDoit* doit) : doit(doit) {}
    void invoke(IEvent* event) override
    {
        TableEvent* e = static_cast<TableEvent*>(event);
        vector<uint32_t> ids = selectedIds(e ? e->getTable() : nullptr);
        // Has to come before the resize below: growing an empty list to one entry would make up an
        // object id 0.
        if (ids.empty())
            return;
        if (!doit->confirm.empty())
            ids.resize(1);
        confirmAndRun(doit, ids);
    }

private:
    SDoit* doit;
};

// Keeps a table button enabled while the selection suits the doit's limit.
class SelectionGate : public EventListener {
public:
    SelectionGate(SDoit* doit, ITable* table, Toolbar* bar, int button)
        : doit(doit), table(table), bar(bar), keepBar(bar), button(button)
    {
    }
    void invoke(IEvent*) override { update(); }
    // Kept apart from invoke() so that the first state can be set without an event. The button
    // number is only meaningful on this bar.
    void update() { bar->setButtonEnabled(button, doit->allows(unsigned(selectedIds(table).size()))); }

private:
    SDoit* doit;
    ITable* table;
    Toolbar* bar;
    Reference<IWindow> keepBar;  // the table may outlive the toolbar
    int button;
};

class OpenForm : public EventListener {
public:
    explicit OpenForm(CDoit* form) : form(form) {}
    // A new window is created for each press; when the form yields none, nothing opens.
    void invoke(IEvent*) override
    {
        if (IWindow* window = form->createWindow(false))
            openWindow(window, "doit");
    }

private:
    CDoit* form;
};

}  // namespace

void askInQuestionBox(
    string const& title, string const& text, void (*answer)(void* context, bool yes), void* context)
{
    // The listener turns the box's event, or its own destruction, into a single call of the answer
    // function, so the context is handed back once in either case.
    showQuestionBox(title, text, new AnswerListener(answer, context));
}

void kindview::addColumn(SFilter& self, Skin*, ITablePane* pane)
{
    // Adds no column: the filter becomes the table's row selector, with its choices as the list to
    // pick from. The local references hold both objects during the call.
    Reference<ISelectorTest> test(new FilterSelector(&self));
    Reference<IEnum> choices(self.createChoices());
    pane->setRowSelector(test.get(), choices.get());
}

void kindview::addToPane(SDoit& self, Skin* label, IObjectPane* pane, void* record, bool, Views*)
{
    Skin* entry = self.labelEntry(label);
    Toolbar* bar = toolbarOf(pane);
    if (self.isHiddenBy(entry) || !bar)
        return;
    if (self.form) {
        // A form's button in a pane is for doits that take no object or one. Those with other
        // limits get nothing here, and a doit with a form never goes on to the command button.
        if (self.limit == 0 || self.limit == 1)
            bar->addTextButton(-1, self.caption(entry), new OpenForm(self.form));
        return;
    }
    if (self.command == self.kNoCommand)
        return;
    // With limit 0 the record's id is left out even if there is a record. With limit 1 and a
    // record of id 7, the button runs the doit for 7.
    uint32_t id = self.limit == 0 || !record ? kNoObjectId : static_cast<IObject*>(record)->getID();
    bar->addTextButton(-1, self.caption(entry), new RunListener(&self, nullptr, id));
}

void kindview::addColumn(SDoit& self, Skin* label, ITablePane* pane)
{
    Skin* entry = self.labelEntry(label);
    if (self.isHiddenBy(entry))
        return;
    // Doits for particular rows go into the row menu, and only if they run directly; the toolbar
    // code below is for the others.
    if (self.nonGlobal) {
        if (self.runsDirectly())
            pane->addMenuEntry(self.caption(entry), new RowCommand(&self), true);
        return;
    }
    Toolbar* bar = toolbarOf(pane);
    if (!bar)
        return;
    if (self.form) {
        bar->addTextButton(-1, self.caption(entry), new OpenForm(self.form));
        return;
    }
    if (self.command == self.kNoCommand)
        return;
    // Needs no selection, so the listener gets no table and the button stays enabled whatever is
    // selected.
    if (self.limit == 0) {
        bar->addTextButton(-1, self.caption(entry), new RunListener(&self, nullptr));
        return;
    }
    ITable* table = pane->getTable();
    int button = bar->addTextButton(-1, self.caption(entry), new RunListener(&self, table));
    // The button must exist first, as the gate needs its number. The update at the end sets the
    // state for the current selection, since the listener is not called until that selection
    // changes.
    Reference<SelectionGate> gate(new SelectionGate(&self, table, bar, button));
    table->addSelectionListener(gate.get());
    gate->update();
}

IView* kindview::addToToolbar(SDoit& self, IWindow* toolbar, int index, Skin*, void*)
{
    Toolbar* bar = toolbarOf(toolbar);
    if (!bar || !self.runsDirectly())
        return nullptr;
    bar->addTextButton(index, string(self.name ? self.name : ""), new RunListener(&self, nullptr));
    // Null is the normal result, as the button is already on the bar and there is no view to hand
    // back.
    return nullptr;
}
