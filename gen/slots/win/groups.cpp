// The form fields, columns and buttons of groups, context menu entries,
// status sections and bars, and graphs.
#include <string.h>

#include "api/object/error.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "api/form/fieldgroup.h"
#include "api/form/objectpane.h"
#include "api/window/objectwindow.h"
#include "api/window/tablepane.h"
#include "core/convert/convertor.h"
#include "core/convert/graphmodel.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "core/listener.h"
#include "gen/skin.h"
#include "gen/slots/graphs.h"
#include "gen/slots/groups.h"
#include "gen/slots/status.h"
#include "gen/slots/win/kindviews.h"
#include "gen/type/containers.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"
#include "qaw/panes/panes.h"
#include "qaw/table/column.h"
#include "qaw/table/itable.h"
#include "qaw/view/view.h"
#include "qaw/widget/graph.h"
#include "qaw/widget/toolbar.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// The value text with a caption before it and a unit after it.
IConvertor* affixConvertor(IConvertor* inner, string const& prefix, string const& suffix)
{
    // Each affix wraps the convertor only if it is not empty, so with both empty the inner one
    // comes back unchanged. The suffix goes outside, around the value that already has its prefix.
    IConvertor* shown = prefix.empty() ? inner : prefixConvertor(inner, prefix);
    return suffix.empty() ? shown : postfixConvertor(shown, suffix);
}

// The offset counts bytes, hence the char pointer. The result points into the record itself, so
// the record must not be null and must live as long as the pointer is used.
void* valueOf(Slot const* slot, void* record) { return static_cast<char*>(record) + slot->offset; }

// The column as Slot::addColumn adds it, for a column the caller made.
void addSlotColumn(Slot* s, Skin* entry, string const& caption, ITableColumn* column, ITablePane* pane)
{
    // Holds a freshly made column during the call, so the caller has nothing to release
    // afterwards.
    Reference<ITableColumn> hold(column);
    // A slot of width 0 is added as a hidden column of width 100, so it has a usable size if it is
    // shown later. An inline postfix is left out of the unit passed here.
    pane->addColumn(column, caption, s->width ? s->width : 100,
        string(s->postfix && !s->hasFlag(slotFlag::kInlinePostfix) ? s->postfix : ""),
        !s->hasFlag(slotFlag::kHide) && s->width != 0, s->getFilter(), s->hasFlag(slotFlag::kLastCol));
}

// A context menu entry's command: on the form's object, a table row, or
// nothing; the window closes after it with "autoclose".
class EntryCommand : public EventListener {
public:
    // With onRow the object is unused and the record comes from each event; otherwise the object
    // given here is used for each press. A null window turns autoclose off.
    EntryCommand(SContextMenu* entry, IObject* object, IWindow* window, bool onRow)
        : entry(entry), object(object), window(window), onRow(onRow)
    {
    }
    void invoke(IEvent* event) override
    {
        void* record = object.get();
        if (onRow) {
            // The row the menu was opened on.
            record = static_cast<TableEvent*>(event)->getElement();
            // The menu can be opened where there is no row, and then there is nothing to run on.
            if (!record)
                return;
        }
        entry->runAndOpen(record, nullptr, window);
    }

private:
    SContextMenu* entry;  // lives with its type, longer than any window
    // Keeps the form's object alive for as long as the button can be pressed.
    Reference<IObject> object;
    IWindow* window;  // the window the button lives in
    bool onRow;
};

// A graph in a form: the graph window over its model, fed on each load.
class GraphView : public ViewBase {
public:
    // With sliding, each load adds samples taken from the record to the model. Without it the
    // model reads the samples from the record's own list, and a load only repaints. The record is
    // not owned and must outlive the view.
    GraphView(SGraph* graph, void* record, IGraphModel* model, bool sliding)
        : ViewBase(string()), graph(graph), record(record), model(model), sliding(sliding)
    {
    }
    void* getValue() override { return record; }
    IWindow* createLabel() override { return nullptr; }
    IWindow* createWindow(IWindow*) override
    {
        Graph* window = createGraph(model.get());
        // Series are added in curve order, so that series i, curve i and colour i belong together.
        // A curve without a name still gets its series.
        for (unsigned i = 0; i < graph->curves.size(); ++i) {
            char const* n = graph->curves[i].name;
            window->addSeries(string(n ? n : "") + ": ", SGraph::curveColor(i));
        }
        adoptInput(window);
        return window;
    }
    void load() override
    {
        // Samples are taken even before there is a window, so a graph created later starts with
        // them. The repaint comes second, so that it shows the new sample.
        if (sliding)
            graph->addSamples(model.get(), record);
        if (IWindow* w = getInputWindow())
            w->invalidate(false);
    }
    // The graph only displays, so there is nothing to write back and it never counts as modified.
    void store() override {}
    bool isModified() override { return false; }
    bool isValid() override { return true; }

private:
    SGraph* graph;
    void* record;
    Reference<IGraphModel> model;
    bool sliding;
};

// The graphs of a box, one per row of a grid.
class GraphBoxView : public ViewBase {
public:
    GraphBoxView(void* record) : ViewBase(string()), record(record) {}
    void* getValue() override { return record; }
    IWindow* createLabel() override { return nullptr; }
    // The grid is filled from the views present at this moment; a view added to the box afterwards
    // gets no row.
    IWindow* createWindow(IWindow*) override
    {
        GridPane* grid = createGridPane(6, 6, false);
        grid->setColumns(1);
        for (Reference<IView>& v : views) {
            // The label is made first because the view's window is created with it, but it is not
            // put into the grid itself. Null windows and full-row markers get no row.
            IWindow* label = v->createLabel();
            if (IWindow* w = v->createWindow(label))
                if (!isFullRowMarker(w))
                    grid->add(w);
        }
        adoptInput(grid);
        return grid;
    }
    // The caller gets the box back as one view, so loading, showing and hiding have to be passed
    // on to the graphs here.
    void load() override
    {
        for (Reference<IView>& v : views)
            v->load();
    }
    void store() override {}
    bool isModified() override { return false; }
    bool isValid() override { return true; }
    void show() override
    {
        ViewBase::show();
        for (Reference<IView>& v : views)
            v->show();
    }
    void hide() override
    {
        ViewBase::hide();
        for (Reference<IView>& v : views)
            v->hide();
    }

    // Public so that trackedView() can fill it before the window is made.
    vector<Reference<IView>> views;

private:
    void* record;
};

// A column of a status section's field in the parent's table: each row shows
// the value of the row's status object.
class StatusColumn : public ITableColumn {
public:
    // Wraps a column built for the status type, whose member offsets are meant for a status
    // object. Each method that takes a row must translate it with sub() first; passing the row
    // itself would read the wrong memory. Methods without a row go straight to the inner column.
    StatusColumn(SStatus* status, ITableColumn* inner) : status(status), inner(inner) {}
    int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText,
        bool detailMode) override
    {
        return inner->paintCell(dc, sub(row), cell, background, findText, detailMode);
    }
    IWindow* createTooltip(IDC* dc, void* row, Rect const& cell) override
    {
        return inner->createTooltip(dc, sub(row), cell);
    }
    bool isCompact() override { return inner->isCompact(); }
    bool hasValue(void* row) override { return inner->hasValue(sub(row)); }
    string getText(void* row) override { return inner->getText(sub(row)); }
    // Both rows are translated, so sorting compares the two status objects.
    bool less(void* a, void* b) override { return inner->less(sub(a), sub(b)); }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    int getCategory(void* row) override { return inner->getCategory(sub(row)); }
    string getCategoryText(void* row) override { return inner->getCategoryText(sub(row)); }
    IFont* getFont(void* row) override { return inner->getFont(sub(row)); }
    IConvertor* getConvertor() override { return inner->getConvertor(); }

private:
    void* sub(void* row) { return status->subRecord(row); }
    SStatus* status;
    // The wrapper holds the inner column, so only the wrapper has to be handed to the table.
    Reference<ITableColumn> inner;
};

}  // namespace

// SGroup

void kindview::addToPane(
    SGroup& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views)
{
    Skin* entry = self.labelEntry(label);
    if (self.isHiddenBy(entry))
        return;
    // Read-only is inherited: if the form or the skin entry asks for it, the children's views are
    // created read-only too.
    bool ro = readOnly || entry->ro;
    // The switch is the group's byte: 0 or 1, as the bool the group mirrors.
    IFieldGroup* group = pane->addGroup(self.caption(entry), reinterpret_cast<bool*>(valueOf(&self, record)));
    // Without a group from the pane there is nowhere to put the children, so none are made.
    if (!group)
        return;
    // In a read-only form the switch in the header must not be changed either.
    if (ro)
        group->setHeaderEnabled(false);
    // Children that give no view are left out. The unit is passed on only when the group can be
    // edited.
    for (Slot* c : self.children)
        if (IView* view = c->createTrackedView(label, record, ro, views))
            group->addView(view, string(!ro && c->postfix ? c->postfix : ""));
    // Keys are added as values with their convertors, not as views that could be edited.
    for (Slot* k : self.keys)
        group->addValue(k->getConvertor(), valueOf(k, record));
}

void kindview::addColumn(SGroup& self, Skin* label, ITablePane* pane)
{
    if (self.width == -1)
        return;
    // Done in two passes, because the captions depend on how many children make a column, which is
    // not known until all have been asked.
    vector<Reference<ITableColumn>> made;
    vector<Slot*> from;
    for (Slot* c : self.children)
        if (ITableColumn* column = c->makeColumn()) {
            made.push_back(Reference<ITableColumn>(column));
            from.push_back(c);
        }
    // Without names from the skin, a group "Radio" with the columns "Band" and "Mode" shows
    // "Radio/Band" and "Radio/Mode", while a single column is just "Band". Columns hidden below
    // still count, so two of which one is hidden keep the prefix.
    bool prefixed = self.name && made.size() >= 2;
    for (unsigned i = 0; i < made.size(); ++i) {
        Slot* c = from[i];
        Skin* entry = c->labelEntry(label);
        // The reference in the list releases the column that is not added.
        if (c->isHiddenBy(entry))
            continue;
        string caption(c->name ? c->name : "");
        if (prefixed)
            caption = (entry->name.empty() ? string(self.name) : entry->name) + "/" + caption;
        ITableColumn* column = made[i].get();
        // A switched-off group's children are not sent: their cells stay empty.
        if (self.packer)
            column = createFlaggedColumn(self.getMbr(), column);
        addSlotColumn(c, entry, caption, column, pane);
    }
}

// SContextMenu

void SContextMenu::runAndOpen(void* record, Views* views, IWindow* window)
{
    // A command may give a window to open. It is opened before the old one is closed.
    if (IWindowProducer* opened = run(record, views))
        openWindow(opened, nullptr);
    // Destroys the whole window around the button, not just its pane. This must stay the last
    // step, since the button and the listener that is running may go with it.
    if (autoclose && window)
        if (IWindow* top = window->getTopParent())
            top->destroy();
}

void kindview::addToPane(SContextMenu& self, Skin* label, IObjectPane* pane, void* record, bool, Views*)
{
    Skin* entry = self.labelEntry(label);
    // Entries with doset get no button in a form, nor in a toolbar.
    if (self.isHiddenBy(entry) || self.doset)
        return;
    IObject* object = static_cast<IObject*>(record);
    // Objects without an owner, or whose owner is not an object map, keep their button. So does an
    // entry with links, because the table offers that one only on a row and not as a table-wide
    // button.
    IObjectOwner* owner = object ? object->getOwner() : nullptr;
    // A row of a list: its table offers the command.
    if (!self.hasLinks && owner && owner->cast(iid::ObjectMap))
        return;
    Toolbar* bar = queryInterface<Toolbar>(pane, iid::Toolbar);
    if (!bar)
        return;
    // Passes the pane's window so that autoclose knows what to close.
    bar->addTextButton(-1, self.caption(entry), new EntryCommand(&self, object, pane->getWindow(), false));
}

IView* kindview::addToToolbar(SContextMenu& self, IWindow* toolbar, int position, Skin* label, void* record)
{
    Skin* entry = self.labelEntry(label);
    Toolbar* bar = queryInterface<Toolbar>(toolbar, iid::Toolbar);
    if (!bar || self.isHiddenBy(entry) || self.doset)
        return nullptr;
    // An entry without a name becomes an empty button with no listener, so pressing it runs
    // nothing.
    if (!self.name) {
        bar->addRightButton(position, string(), nullptr, string());
        return nullptr;
    }
    // No window is passed, so autoclose has no effect for a toolbar entry.
    bar->addRightTextButton(position, self.caption(entry),
        new EntryCommand(&self, static_cast<IObject*>(record), nullptr, false));
    return nullptr;
}

void kindview::addColumn(SContextMenu& self, Skin* label, ITablePane* pane)
{
    Skin* entry = self.labelEntry(label);
    if (self.isHiddenBy(entry))
        return;
    IWindow* window = static_cast<IWindow*>(pane->cast(iid::Window));
    // The command gets no object, as the row is taken from the event. No window is passed either,
    // so the table stays open even with autoclose.
    if (self.hasLinks)
        pane->addMenuEntry(self.caption(entry), new EntryCommand(&self, nullptr, nullptr, true), true);
    // A table-wide button has no row to copy from: only entries without links.
    if (!self.hasLinks)
        if (Toolbar* bar = queryInterface<Toolbar>(pane, iid::Toolbar))
            bar->addTextButton(-1, self.caption(entry), new EntryCommand(&self, nullptr, window, false));
}

// SStatus

void kindview::addToPane(SStatus& self, Skin*, IObjectPane* pane, void* record, bool, Views*)
{
    // A record without a status object, or a section without a handler path, adds nothing to the
    // form.
    IObject* status = self.statusObject(record);
    if (!status || self.handlerPath.empty())
        return;
    // The pane reads the status object with the section's command and keeps
    // it current; its fields go into the status object's own form.
    pane->addSubObject(status, self.handlerPath.data(), self.cmd);
    // The section tracks its views in a set of its own, sized by the status type's slots, apart
    // from the views of the surrounding form.
    Views sub(unsigned(self.subType->slots.size()));
    self.subType->buildForm(pane, status, true, sub);
    // Makes the parent record the pane's object again after the section was built for the status
    // object, so it has to come after buildForm().
    pane->setObject(static_cast<IObject*>(record));
}

void kindview::addColumn(SStatus& self, Skin*, ITablePane* pane)
{
    // A command of -1 means that the section has no columns in the parent's table.
    if (self.cmdGetAll == -1)
        return;
    // The result is not used; the call is made for its effect, ahead of the columns that read the
    // status objects.
    self.subType->startedMap();
    // The captions and the hiding come from the status type's own skin, not from that of the
    // parent's table.
    Skin* label = self.subType->label;
    for (Slot* s : self.subType->slots) {
        // Owned slots, non-public ones, those of width -1 and those without a name get no column,
        // and the list may contain null entries.
        if (!s || s->owner || s->hasFlag(slotFlag::kNonPublic) || s->width == -1 || !s->name)
            continue;
        Skin* entry = s->labelEntry(label);
        if (s->isHiddenBy(entry))
            continue;
        if (ITableColumn* inner = s->makeColumn())
            addSlotColumn(s, entry, s->caption(entry), new StatusColumn(&self, inner), pane);
    }
}

// SStatusBar

constexpr AssertPoint kStatusBarOutsideObjectWindow {"gen/slots", 9990};

void kindview::addToPane(SStatusBar& self, Skin*, IObjectPane* pane, void* record, bool, Views*)
{
    // Checked before the subtype, so a bar that will add nothing still has to sit in an object
    // window.
    IObjectWindow* window = queryInterface<IObjectWindow>(pane, iid::ObjectWindow);
    if (!window)
        assertFailed(kStatusBarOutsideObjectWindow);
    // A bar with a subtype shows the fields of that type's object below a table, which addColumn()
    // sets up, so the form gets none.
    if (self.subType)
        return;
    for (AEditableSlot* c : self.children) {
        SStatusBar::Field f = self.fieldFor(c, !self.withoutTitle);
        IConvertor* shown = c->getConvertor();
        if (!shown)
            continue;
        // Wraps only when there is text to add, so that a plain field keeps its own convertor.
        if (!f.prefix.empty() || !f.suffix.empty())
            shown = affixConvertor(shown, f.prefix, f.suffix);
        window->addStatusField(valueOf(c, record), shown, c->optional != 0, int(f.chars));
    }
}

void kindview::addColumn(SStatusBar& self, Skin* label, ITablePane* pane)
{
    // Without a subtype the fields belong to each row, so in a table they become ordinary columns.
    if (!self.subType) {
        for (AEditableSlot* c : self.children)
            c->addColumn(label, pane);
        return;
    }
    // With a subtype all fields read from the type's one object; while there is none, nothing is
    // added.
    IObject* object = self.subType->getObject();
    if (!object)
        return;
    for (AEditableSlot* c : self.children) {
        IConvertor* shown = c->getConvertor();
        if (!shown)
            continue;
        bool title = !self.withoutTitle && c->name;
        string prefix = title ? string(c->name) + ": " : string();
        // The width has to cover the title and its ": ". A field 10 characters wide named "Uptime"
        // needs 10 + 6 + 2 = 18.
        int chars = int(c->charWidth()) + (title ? int(strlen(c->name)) + 2 : 0);
        if (title)
            shown = affixConvertor(shown, prefix, string());
        pane->addStatusField(object, c->getMbr(), shown, c->optional != 0, chars);
    }
}

// SGraph

IView* kindview::view(SGraph& self, Skin* label, void* record, bool)
{
    // A graph needs at least one curve and a convertor for its values; otherwise the form shows
    // nothing.
    if (!self.shown(label) || self.curves.empty() || !self.getConvertor())
        return nullptr;
    unsigned series = unsigned(self.curves.size());
    if (self.model) {
        // Only a u32 list can be read as samples.
        if (self.model->getMbr().type != mbr_type_Array())
            return nullptr;
        // The model is built on the list inside the record, so the record must stay in place while
        // the graph exists.
        IGraphModel* samples = createArrayGraphModel(
            valueOf(self.model, record), series, self.getConvertor(), self.sampleOffset, self.max);
        return new GraphView(&self, record, samples, false);
    }
    // With no list of samples the history is gathered by the view itself, one load at a time, and
    // starts empty with each new form.
    return new GraphView(&self, record, createSlidingGraphModel(series, self.getConvertor()), true);
}

ITableColumn* kindview::makeColumn(SGraph& self)
{
    // A cell has no history of its own, so a column needs the sample list, and it needs a maximum
    // to scale the bars.
    if (!self.model || !self.max)
        return nullptr;
    // Two parallel arrays: threshold i goes with colour i, and the count passed below is valid for
    // both. They are local, so the pointers hold only during the call.
    vector<int> thresholds;
    vector<unsigned> colours;
    for (SGraph::Level const& l : self.levels) {
        thresholds.push_back(int(l.level));
        colours.push_back(l.color.value);
    }
    return createBarsColumn(self.model->getMbr(), int(self.sampleOffset), int(self.max), thresholds.data(),
        colours.data(), unsigned(self.levels.size()));
}

// SGraphBox

IView* kindview::trackedView(SGraphBox& self, Skin* label, void* record, bool readOnly, Views* views)
{
    Skin* entry = self.labelEntry(label);
    if (self.hasFlag(slotFlag::kNonPublic) || self.isHiddenBy(entry))
        return nullptr;
    GraphBoxView* box = new GraphBoxView(record);
    // Graphs that give no view are skipped. The box is returned even if none is left, and then
    // shows an empty grid.
    for (Slot* g : self.graphs)
        if (IView* v = g->createTrackedView(label, record, readOnly, views))
            box->views.push_back(Reference<IView>(v));
    return box;
}
