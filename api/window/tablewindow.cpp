/*
 * Puts one table pane, or a row of tabs with panes in them, into an MDI child frame and hands each
 * table operation to the pane set last. The constructor builds the frame and registers the object
 * with it for saving; a tabbed window starts without panes and gets them through addPane. Saving
 * and loading branch on whether tabs exist: without them the message goes straight to the pane,
 * with them each pane has a settings message found by its position in the id array. Loading
 * reaches only panes already added, so they must be added first.
 */
#include "api/window/tablewindow.h"

#include "core/fatal.h"
#include "core/settingsfile.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/widget/tabs.h"

// Defined outside the unnamed namespace because the header declares it extern for use elsewhere.
char const kActiveKey[] = "active";

namespace {

// The tag under which a tabbed window's panes look up their settings.
constexpr unsigned kPaneLoadTag = 0x4000;
// Marks a pane that has no settings message yet; save fills new places with it and usableId
// rejects it.
constexpr unsigned kNoSettings = 0xFFFFFFFF;

// Id 0 is the base message, and two panes under one id would overwrite each
// other: a damaged file's "panes" must not lead a pane to either.
bool usableId(vector<unsigned> const& ids, unsigned i)
{
    if (ids[i] == 0 || ids[i] == kNoSettings)
        return false;
    // Only earlier entries are compared, so the first holder of an id keeps it: for 5, 5, 0 the
    // results are true, false, false. The index must lie inside the array.
    for (unsigned j = 0; j < i; ++j)
        if (ids[j] == ids[i])
            return false;
    return true;
}

class TableWindow : public ITableWindow, public IPersistent {
public:
    TableWindow(string const& title, bool tabbed);

    void* cast(unsigned id) override;

    void addColumn(ITableColumn* column, string const& name, int width, string const& title, bool visible,
        IFilter* filter, bool trailing) override
    {
        // In a tabbed window pane is null until the first addPane; until then this and the similar
        // forwards below do nothing, and the getters return null.
        if (pane)
            pane->addColumn(column, name, width, title, visible, filter, trailing);
    }
    void addFilterColumn(string const& name, IFilter* filter) override
    {
        if (pane)
            pane->addFilterColumn(name, filter);
    }
    void setColumnVisible(unsigned index, bool visible) override
    {
        if (pane)
            pane->setColumnVisible(index, visible);
    }
    void setColumnVisibleByName(string const& name, bool visible) override
    {
        if (pane)
            pane->setColumnVisibleByName(name, visible);
    }
    void setRowSelector(ISelectorTest* test, IEnum* enumeration) override
    {
        if (pane)
            pane->setRowSelector(test, enumeration);
    }
    void setRowSelectorFunctions(
        SelectorMatchFunction matches, SelectorApplyFunction apply, IEnum* enumeration) override
    {
        if (pane)
            pane->setRowSelectorFunctions(matches, apply, enumeration);
    }
    void addToolWindow(IWindow* window) override
    {
        if (pane)
            pane->addToolWindow(window);
    }
    void setMargins(Insets const& insets) override { frame->setInsets(insets); }
    void setMap(IGenericMap* map) override
    {
        if (pane)
            pane->setMap(map);
    }
    void addTableData(IBase* data) override
    {
        if (pane)
            pane->addTableData(data);
    }
    void setMapSelector(IContainerMap* container, IEnum* enumeration) override
    {
        if (pane)
            pane->setMapSelector(container, enumeration);
    }
    void addSelectorMap(IContainerMap* container) override
    {
        if (pane)
            pane->addSelectorMap(container);
    }
    IGenericMap* currentMap() override { return pane ? pane->currentMap() : nullptr; }
    ITable* getTable() override { return pane ? pane->getTable() : nullptr; }
    void setTreeRows(bool on) override
    {
        if (pane)
            pane->setTreeRows(on);
    }
    void addFreezeButton() override
    {
        if (pane)
            pane->addFreezeButton();
    }
    void setToolbar(IWindow* toolbar) override
    {
        if (pane)
            pane->setToolbar(toolbar);
    }
    void addMenuEntry(string const& text, EventListener* listener, bool needsObject) override
    {
        if (pane)
            pane->addMenuEntry(text, listener, needsObject);
    }
    void addStatusField(
        IObject* object, member const& m, IConvertor* convertor, bool optional, int width) override
    {
        if (pane)
            pane->addStatusField(object, m, convertor, optional, width);
    }
    void setCopyHooks(ICopyHooks* hooks) override
    {
        if (pane)
            pane->setCopyHooks(hooks);
    }
    void setPasteHooks(IPasteHooks* hooks) override
    {
        if (pane)
            pane->setPasteHooks(hooks);
    }
    void load(IMessage* message) override;
    void save(IMessage* message, unsigned tag) override;
    // The cast selects the unsigned overload; passing the int on unchanged would make this method
    // call itself without end.
    void save(IMessage* message, int flags) override { save(message, static_cast<unsigned>(flags)); }
    void setPermissions(bool editAllowed, bool removeAllowed) override
    {
        if (pane)
            pane->setPermissions(editAllowed, removeAllowed);
    }
    void addPane(string const& title) override;
    void addTab(string const& title, IBase* content) override;
    ITablePane* getPane() override { return pane.get(); }

private:
    void frameDestroyed(IEvent*);
    static IWindow* windowOf(ITablePane* pane) { return queryInterface<IWindow>(pane, iid::Window); }

    Reference<MdiChildFrame> frame;
    Reference<ITabbedPane> tabs;
    Reference<ITablePane> pane;
    // In the order of the addPane calls; save and load pair entry i with id i, so a changed order
    // would give panes each other's settings. Stays empty in an untabbed window.
    vector<Reference<ITablePane>> panes;
    Reference<ITableWindow> self;
    Reference<EventListener> destroyListener;
};

TableWindow::TableWindow(string const& title, bool tabbed)
{
    // Taken first because the object starts at count 0: a reference taken and released by a later
    // call here must not bring the count back to 0.
    self = this;
    frame = createMDIPane(title, nullptr, 0, 0);
    destroyListener = newMemberListener(this, &TableWindow::frameDestroyed);
    frame->addDestroyListener(destroyListener);
    registerPersistent(frame.get(), this);
    if (tabbed) {
        tabs = createTabbedPane();
        frame->setCenter(tabs);
    } else {
        pane = createTablePane(true, false);
        frame->setCenter(windowOf(pane));
        frame->setInsets(Insets(0, 0, 1, 1));
    }
}

void* TableWindow::cast(unsigned id)
{
    if (id == iid::TableWindow)
        return static_cast<ITableWindow*>(this);
    if (id == iid::Toolbar)
        return pane ? pane->cast(id) : nullptr;
    return frame->cast(id);
}

void TableWindow::addPane(string const& title)
{
    // The pane goes into the list as well as into a tab. Content given directly to addTab is not
    // in the list, so save and load pass it no settings.
    pane = createTablePane(true, false);
    panes.push_back(pane);
    addTab(title, pane);
}

constexpr AssertPoint kTabsMissing {"api/tablepane", 1146};

void TableWindow::addTab(string const& title, IBase* content)
{
    if (!tabs)
        assertFailed(kTabsMissing);
    tabs->addTab(title, content, 0);
}

void TableWindow::save(IMessage* message, unsigned tag)
{
    // An untabbed window writes no id array and no active tab; its pane uses the message itself.
    if (!tabs) {
        if (pane)
            pane->save(message, tag);
        return;
    }
    vector<unsigned> ids;
    unpackArray32(message->get(kPanesKey), ids);
    // Fits the stored ids to the present panes: with two ids and three panes the third gets
    // kNoSettings, with one pane the second id is dropped.
    ids.resize(panes.size(), kNoSettings);
    for (unsigned i = 0; i < panes.size(); ++i) {
        if (!usableId(ids, i))
            ids[i] = kNoSettings;
        // The id is passed by address so that getSettings can replace it, which is why the array
        // is packed only after the loop. Without a message the pane is skipped and the others are
        // still saved.
        IMessage* settings = getSettings(ids[i], &ids[i], tag + 1);
        if (settings)
            panes[i]->save(settings, tag + 1);
    }
    message->set(kPanesKey, packArray32(ids));
    message->set(kActiveKey, packData(static_cast<unsigned>(tabs->getSelectedTab())));
}

void TableWindow::load(IMessage* message)
{
    if (!tabs) {
        if (pane)
            pane->load(message);
        return;
    }
    vector<unsigned> ids;
    if (unpackArray32(message->get(kPanesKey), ids)) {
        // Either count may be the larger: surplus ids are ignored, and panes without an id keep
        // their present state.
        for (unsigned i = 0; i < ids.size() && i < panes.size(); ++i) {
            // A null id pointer is passed since load stores no ids. A repeated id loads only the
            // first of its panes.
            if (IMessage* settings = usableId(ids, i) ? getSettings(ids[i], nullptr, kPaneLoadTag) : nullptr)
                panes[i]->load(settings);
        }
    }
    unsigned active = 0;
    // The stored index counts all tabs, also those without a table pane. If 3 was saved and only
    // two tabs exist now, the selection is left alone.
    if (unpackData(message->get(kActiveKey), active) && active < tabs->getTabCount())
        tabs->selectTab(static_cast<int>(active));
}

void TableWindow::frameDestroyed(IEvent*)
{
    unregisterPersistent(frame.get(), this);
    // Clearing self may release the last other reference; hold keeps the object, and the member
    // being assigned, alive until the method returns.
    Reference<ITableWindow> hold(self);
    self = nullptr;
}

}  // namespace

ITableWindow* createTableWindow(string const& title, bool tabbed) { return new TableWindow(title, tabbed); }
