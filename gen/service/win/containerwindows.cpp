#include "gen/service/win/containerwindows.h"

#include "api/container/query.h"
#include "api/object/action.h"
#include "api/object/object.h"
#include "api/object/setup.h"
#include "api/form/objectpane.h"
#include "api/window/actionwindow.h"
#include "api/window/doitwindow.h"
#include "api/window/modeselector.h"
#include "api/window/objectwindow.h"
#include "api/window/querywindow.h"
#include "api/window/setupwizard.h"
#include "api/window/tablewindow.h"
#include "core/hook.h"
#include "core/listener.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/slot.h"
#include "qaw/table/itable.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/window.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// What a toolbar button opens: a container's window through the window manager.
class ContainerProducer : public IWindowProducer {
public:
    explicit ContainerProducer(CType* type) : type(type) {}
    void* cast(unsigned id) override
    {
        return id == iid::WindowProducer ? static_cast<IWindowProducer*>(this) : IWindowProducer::cast(id);
    }
    IWindow* createWindow() override { return type->createWindow(false); }
    IWindow* createWindow(void*) override { return nullptr; }
    string getType() override { return "srvc"; }
    string getSubtype() override { return string(); }
    unsigned getTypeId() override { return 0xFFFFFFFF; }

private:
    CType* type;
};

Toolbar* toolbarOf(IBase* window)
{
    void* bar = window ? window->cast(iid::Toolbar) : nullptr;
    return bar ? static_cast<Toolbar*>(static_cast<IWindow*>(bar)) : nullptr;
}

void addButton(IBase* window, string const& caption, IWindowProducer* opens)
{
    if (Toolbar* bar = toolbarOf(window))
        bar->addTextButton(-1, caption, newOpenWindowListener(opens));
}

// Button captions from the label's commands: a named command renames its
// button, a hidden one hides it. Later entries win ("cancel" over "stop").
struct CommandButton {
    char const* command;
    int button;
};

void captionButtons(IObjectWindow* window, Skin* label, CommandButton const* buttons, unsigned count)
{
    Skin* commands = label->commands;
    if (!commands)
        return;
    for (unsigned i = 0; i < count; ++i) {
        Skin* c = commands->child(buttons[i].command);
        if (c->hidden)
            window->setButtonText(buttons[i].button, string());
        else if (!c->name.empty())
            window->setButtonText(buttons[i].button, c->name);
    }
}

constexpr CommandButton kRunButtons[] = {{"start", 1}, {"stop", 2}, {"cancel", 2}};
constexpr CommandButton kDoitButtons[] = {{"start", 1}, {"cancel", 2}};

IWindow* frameOf(IBase* window)
{
    return window ? static_cast<IWindow*>(window->cast(iid::Window)) : nullptr;
}

// Keeps an action's uptime slot equal to the device's uptime while it runs.
class UptimeListener : public EventListener {
public:
    UptimeListener(CAction* action, IObjectAction* live) : action(action), live(live) {}
    void invoke(IEvent*) override { action->keepUptime(live->getResults()); }

private:
    CAction* action;
    IObjectAction* live;
};

// Clears the last run's reply before a run starts, so the window shows the
// defaults rather than old results until the new run's first poll; the
// uptime, when kept, is stamped after it.
class ReplyResetListener : public EventListener {
public:
    ReplyResetListener(IObjectAction* live, EventListener* then) : live(live), then(then) {}
    void invoke(IEvent* event) override
    {
        if (IObject* results = live->getResults())
            results->setToDefaults();
        if (then)
            then->invoke(event);
    }

private:
    IObjectAction* live;
    Reference<EventListener> then;
};

Hook<TerminalOpener> terminalOpener("terminal opener");

class Windows : public ServiceWindows, public ContainerHost {
public:
    void openProducer(IWindowProducer* producer) override { openWindow(producer, nullptr); }
    void openTerminalWindow(zq::message const& arguments) override { terminalOpener()(arguments); }
    // A selector service makes its pane, adds its pages and shows the first
    // in one go: the pane being filled is the one remembered.
    IWindow* createComboPane(string const& title) override
    {
        filling = ::createComboPane(title);
        fillingWindow = filling ? static_cast<IWindow*>(filling->cast(iid::Window)) : nullptr;
        return fillingWindow;
    }
    void addComboPage(IWindow* pane, string const& caption, IWindow* page, IObject* object) override
    {
        if (pane && pane == fillingWindow)
            filling->addPage(caption, page, object);
    }
    void showFirstComboPage(IWindow* pane) override
    {
        if (pane && pane == fillingWindow)
            filling->showFirst();
        filling = nullptr;
        fillingWindow = nullptr;
    }
    bool isObjectWindow(IWindow* window) override { return window && window->cast(iid::ObjectWindow); }
    void addToolbarButton(IWindow* window, string const& caption, IWindowProducer* opens) override
    {
        addButton(window, caption, opens);
    }
    ITableWindow* createTableWindow(string const& caption, bool tabbed) override
    {
        return ::createTableWindow(caption, tabbed);
    }
    void addTableTab(ITableWindow* window, string const& caption) override { window->addPane(caption); }
    IWindow* windowOf(ITableWindow* window) override
    {
        return window ? static_cast<IWindow*>(window->cast(iid::Window)) : nullptr;
    }

    IWindow* createListWindow(CMap* list, string const& caption) override
    {
        ITableWindow* window = ::createTableWindow(caption, false);
        list->addToTableWindow(window);
        return windowOf(window);
    }
    void addListPane(ITableWindow* window, CMap* list, IGenericMap* map, bool tree, bool logStyle,
        bool allowEdit, bool allowRemove) override
    {
        window->setMap(map);
        window->setTreeRows(tree);
        window->setPermissions(allowEdit, allowRemove);
        // Log-style rows: as they arrive, the newest kept in view.
        if (ITable* table = logStyle ? window->getTable() : nullptr) {
            table->setStrictOrder(true);
            table->setFollowTail(true);
        }
        if (ITablePane* pane = window->getPane())
            list->addColumns(pane);
    }
    IWindow* createActionWindow(CAction* action, IObjectAction* live) override
    {
        EventListener* uptime = action->uptimeSlot ? new UptimeListener(action, live) : nullptr;
        EventListener* beforeRun = new ReplyResetListener(live, uptime);
        IObjectWindow* window =
            ::createActionWindow(live, action->windowClass, true, nullptr, beforeRun, action->autoclose);
        Views request(unsigned(action->slots.size()));
        action->buildForm(window, live->getArguments(), false, request);
        IObject* results = live->getResults();
        results->setToDefaults();
        // A form of their own over the results: the action tells the
        // results' observers of every poll, not the arguments'.
        window->setObject(results);
        Views reply(unsigned(action->replyType.slots.size()));
        action->replyType.buildForm(window, results, true, reply);
        captionButtons(window, action->label, kRunButtons, 3);
        window->load();
        return frameOf(window);
    }
    IWindow* createQueryWindow(CQuery* query, IObjectQuery* live) override
    {
        IObjectWindow* window = ::createQueryWindow(
            live, query->windowClass, query->autoclose, query->autoscroll, query->startsWhenOpened());
        Views request(unsigned(query->slots.size()));
        query->buildForm(window, live->getArguments(), false, request);
        if (void* pane = window->cast(iid::TablePane))
            query->replyList.addColumns(static_cast<ITablePane*>(pane));
        if (IObject* status = live->getStatus()) {
            window->setObject(status);
            Views views(unsigned(query->statusType.slots.size()));
            query->statusType.buildForm(window, status, true, views);
        }
        captionButtons(window, query->label, kRunButtons, 3);
        window->load();
        return frameOf(window);
    }
    IWindow* createDoitWindow(CDoit* doit, ISingleObjectOwner* live) override
    {
        IObject* arguments = live->getObject();
        IObjectWindow* window =
            ::createDoitWindow(arguments, doit->title, doit->windowClass, doit->progress, doit->confirm);
        Views views(unsigned(doit->slots.size()));
        doit->buildForm(window, arguments, false, views);
        captionButtons(window, doit->label, kDoitButtons, 2);
        window->load();
        return frameOf(window);
    }
    IWindow* createSetupWindow(CSetup* setup, ISetupManager* manager) override
    {
        IObjectPane* wizard = ::createSetupWindow(manager);
        Views views(unsigned(setup->slots.size()));
        setup->buildForm(wizard, manager->getForm(), false, views);
        wizard->load();
        return frameOf(wizard);
    }
    void addTableButton(ITableWindow* window, CType* container) override
    {
        addButton(window, container->title, new ContainerProducer(container));
    }
    IWindow* objectWindow(CType* type, IObject* object, bool readOnly, bool embedded) override
    {
        return type->openObjectWindow(object, readOnly, embedded);
    }

private:
    ComboPane* filling = nullptr;
    IWindow* fillingWindow = nullptr;
};

Windows& windows()
{
    static Windows kinds;
    return kinds;
}

}  // namespace

TerminalOpener setTerminalOpener(TerminalOpener opener) { return terminalOpener.bind(opener); }

ServiceWindows* desktopServiceWindows() { return &windows(); }
ContainerHost* desktopContainerHost() { return &windows(); }
