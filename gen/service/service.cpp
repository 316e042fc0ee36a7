#include "gen/service/service.h"

#include "core/hook.h"
#include "core/launcher.h"
#include "core/listener.h"
#include "core/predicate.h"
#include "core/stream.h"
#include "core/tree.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/predicate.h"
#include "gen/type/type.h"
#include "core/provider.h"

namespace {

Hook<ServiceWindows*> host("service windows");

vector<Service*>& serviceList()
{
    static vector<Service*> list;
    return list;
}

// The keys of the listed services, and those the log has named as taken twice.
struct Keys {
    set<string> taken;
    set<string> named;
};

Keys& serviceKeys()
{
    static Keys* keys = new Keys;
    return *keys;
}

// A device may send any number of services with one key: the log names a
// few, each once, then says no more.
unsigned const kNamedDuplicates = 16;

// Lists the service, which the list holds: a launcher entry or a window that
// lets its own reference go must not take the service with it.
void enlist(Service* service)
{
    service->addRef();
    serviceList().push_back(service);
    Keys& keys = serviceKeys();
    string const& key = service->key;
    if (key.empty() || keys.taken.insert(key).second)
        return;
    // A saved window of this service would reopen the first one's.
    if (keys.named.size() > kNamedDuplicates || !keys.named.insert(key).second)
        return;
    if (keys.named.size() > kNamedDuplicates) {
        logStream << "further duplicate service keys are not logged" << endl;
        return;
    }
    logStream << "duplicate service key ";
    writeLogText(logStream, key);
    logStream << " of ";
    writeLogText(logStream, service->title);
    logStream << endl;
}

bool holds(Predicate* predicate) { return !predicate || predicate->test(nullptr); }

// Opens one later type's window: a toolbar button or a saved window.
class TypeProducer : public IWindowProducer {
public:
    TypeProducer(string const& key, CType* type) : key(key), type(type) {}
    void* cast(unsigned id) override
    {
        return id == iid::WindowProducer ? static_cast<IWindowProducer*>(this) : IWindowProducer::cast(id);
    }
    IWindow* createWindow() override { return type->createWindow(false); }
    IWindow* createWindow(void*) override { return nullptr; }
    string getType() override { return "srvc"; }
    string getSubtype() override { return key; }
    unsigned getTypeId() override { return 0xFFFFFFFF; }
    string key;
    CType* type;
};

// A launcher entry's action: the service's window through the window
// manager, as a toolbar button opens one.
class OpenListener : public EventListener {
public:
    explicit OpenListener(IWindowProducer* producer) : producer(producer) {}
    void invoke(IEvent*) override { containerHost()->openProducer(producer); }

private:
    Reference<IWindowProducer> producer;
};

// Finds a saved window's producer among every service.
class ServiceProvider : public IObjectProvider {
public:
    bool lookup(string const& key, unsigned value, IObjectConsumer* consumer) override
    {
        for (Service* s : serviceList())
            if (IWindowProducer* p = s->getProducer(key))
                return consumer->consume(p);
        return consumer->consume(nullptr);
    }
};

}  // namespace

ServiceWindows* setServiceWindows(ServiceWindows* h) { return host.bind(h); }

ServiceWindows* serviceWindows() { return host(); }

// --- the service ------------------------------------------------------------------

Service::Service(char const* g, char const* n, char const* t, int32_t prio)
    : group(g ? g : ""),
      name(n ? n : ""),
      title(t ? t : ""),
      hasGroup(g != nullptr),
      hasName(n != nullptr),
      priority(prio),
      label(emptySkin()),
      groupLabel(emptySkin())
{
    key = normalizeName(title.c_str());
    enlist(this);
}

Service::Service(JSNode const* node)
    : hasGroup(false), hasName(false), label(emptySkin()), groupLabel(emptySkin())
{
    JSNode const* containers = nullptr;
    for (JSNode const* m = node ? node->firstChild() : nullptr; m; m = m->next) {
        char const* k = m->key;
        if (jsKeyIs(k, "group")) {
            if (char const* t = m->stringValue()) {
                group = t;
                hasGroup = true;
            }
        } else if (jsKeyIs(k, "name")) {
            if (char const* t = m->stringValue()) {
                name = t;
                hasName = true;
            }
        } else if (jsKeyIs(k, "title")) {
            if (char const* t = m->stringValue())
                title = t;
        } else if (jsKeyIs(k, "prio")) {
            priority = int32_t(m->intValue(uint32_t(priority)));
        } else if (jsKeyIs(k, "c")) {
            containers = m;
        } else if (jsKeyIs(k, "pred")) {
            if (m->kind == JSNode::Object) {
                delete predicate;
                predicate = createPredicate(m);
            }
        } else if (jsKeyIs(k, "selector")) {
            selector = m->intValue(0) != 0;
        } else if (jsKeyIs(k, "nonpublic")) {
            nonpublic = m->intValue(0) != 0;
        } else if (jsKeyIs(k, "icon")) {
            icon = m->intValue(0);
        } else if (jsKeyIs(k, "groupIcon")) {
            groupIcon = m->intValue(0);
        }
    }
    key = normalizeName(title.c_str());
    enlist(this);
    if (containers && containers->kind == JSNode::Array)
        for (JSNode const* e = containers->firstChild(); e; e = e->next)
            if (CType* type = createContainer(e))
                addType(type);
}

Service::~Service()
{
    producers.clear();
    for (size_t i = types.size(); i-- > 0;)
        delete types[i];
    delete predicate;
}

void* Service::cast(unsigned id)
{
    if (id == iid::Service)
        return this;
    if (id == iid::WindowProducer)
        return static_cast<IWindowProducer*>(this);
    return IWindowProducer::cast(id);
}

void Service::addType(CType* type)
{
    types.push_back(type);
    type->resolve();
}

CType* Service::typeByTitle(char const* text)
{
    for (CType* t : types)
        if (text && t->title == text)
            return t;
    return nullptr;
}

IWindowProducer* Service::lookup(char const* text)
{
    if (!text || (!types.empty() && types[0]->title == text))
        return this;
    for (size_t i = 1; i < types.size(); ++i)
        if (types[i]->title == text)
            return i - 1 < producers.size() ? producers[i - 1].get() : nullptr;
    return nullptr;
}

IWindowProducer* Service::getProducer(string const& k)
{
    if (k == key)
        return this;
    for (Reference<IWindowProducer> const& p : producers)
        if (p && p->getSubtype() == k)
            return p;
    return nullptr;
}

void Service::resetTypes()
{
    for (size_t i = types.size(); i-- > 0;)
        types[i]->reset();
}

bool Service::predicateHolds() { return holds(predicate); }

void Service::setup()
{
    if (disabled)
        return;
    if (hasGroup) {
        groupLabel = skinLookup(group.c_str());
        label = groupLabel->child(name);
    } else {
        label = hasName ? skinLookup(name.c_str()) : emptySkin();
    }
    for (CType* t : types)
        t->setLabel(t->title.empty() ? emptySkin() : label->child(t->title));
    if (!predicate)
        placeInLauncher();
    producers.clear();
    for (size_t i = 1; i < types.size(); ++i) {
        CType* t = types[i];
        if (t->title.empty()) {
            producers.push_back(Reference<IWindowProducer>());
            continue;
        }
        string k = key;
        k += "/";
        k += normalizeName(t->title.c_str());
        producers.push_back(new TypeProducer(k, t));
    }
}

void Service::activate()
{
    if (disabled)
        return;
    if (predicate) {
        if (!predicate->test(nullptr))
            return;
        placeInLauncher();
    }
    for (CType* t : types)
        t->activate();
}

void Service::placeInLauncher()
{
    if (nonpublic)
        return;
    if (!hasGroup) {
        if (!hasName || label->hidden)
            return;
        Reference<EventListener> opens(new OpenListener(this));
        launcher()->addToLauncher(opens, label->nameOr(name), icon, unsigned(priority));
    } else {
        if (groupLabel->hidden || label->hidden)
            return;
        Reference<EventListener> opens(new OpenListener(this));
        launcher()->addToLauncherGroup(
            opens, groupLabel->nameOr(group), label->nameOr(name), unsigned(priority));
        if (groupIcon)
            launcher()->setLauncherGroupIcon(groupLabel->nameOr(group), groupIcon);
    }
    inLauncher = true;
}

IWindow* Service::createWindow()
{
    if (disabled || !predicateHolds())
        return nullptr;
    if (selector)
        return selectorWindow();
    bool anyListed = false;
    for (CType* t : types)
        if (t->isListed())
            anyListed = true;
    if (anyListed && !types.empty() && types[0]->isListed())
        return tableWindow();
    // Single-window form.
    IWindow* objectWindow = nullptr;
    for (size_t i = 0; i < types.size(); ++i) {
        CType* t = types[i];
        if (t->title.empty())
            continue;
        if (!objectWindow) {
            if (t->isListed())
                return tableWindow();
            IWindow* w = t->createWindow(false);
            if (!w)
                continue;
            if (!host()->isObjectWindow(w))
                return w;
            objectWindow = w;
            continue;
        }
        IWindowProducer* p = i - 1 < producers.size() ? producers[i - 1].get() : nullptr;
        if (p && holds(t->predicate) && !t->hide)
            host()->addToolbarButton(objectWindow, t->title, p);
    }
    return objectWindow;
}

string const& Service::windowTitle() const { return title.empty() ? label->nameOr(name) : title; }

IWindow* Service::selectorWindow()
{
    IWindow* pane = host()->createComboPane(windowTitle());
    if (!pane)
        return nullptr;
    for (CType* t : types) {
        if (t->title.empty() || !holds(t->predicate) || t->hide)
            continue;
        if (IWindow* page = t->createWindow(true))
            host()->addComboPage(pane, t->title, page, t->getObject());
    }
    host()->showFirstComboPage(pane);
    return pane;
}

IWindow* Service::tableWindow()
{
    unsigned listed = 0;
    for (CType* t : types)
        if (t->isListed())
            ++listed;
    ITableWindow* window = nullptr;
    for (CType* t : types) {
        if (t->hide)
            continue;
        Skin* typeLabel = t->title.empty() ? emptySkin() : label->child(t->title);
        if (!window) {
            window = host()->createTableWindow(typeLabel->titleOr(windowTitle()), listed > 1);
            if (!window)
                return nullptr;
        }
        if (listed > 1 && t->isListed()) {
            if (typeLabel->hidden)
                continue;
            host()->addTableTab(window, typeLabel->nameOr(t->title));
        }
        t->addToTableWindow(window);
    }
    return window ? host()->windowOf(window) : nullptr;
}

// --- handle and registry ------------------------------------------------------------

CService::CService(char const* g, char const* n, char const* t, int32_t prio)
    : object(new Service(g, n, t, prio))
{
}

CService::CService(char const* n, char const* t, int32_t prio) : object(new Service(nullptr, n, t, prio)) {}

CService::CService(JSNode const* node) : object(new Service(node)) {}

CService& CService::add(CType* type)
{
    object->addType(type);
    return *this;
}

CService& CService::nonpublic()
{
    object->nonpublic = true;
    return *this;
}

CService& CService::selector()
{
    object->selector = true;
    return *this;
}

CService& CService::icon(uint32_t number)
{
    object->icon = number;
    return *this;
}

CService& CService::groupIcon(uint32_t number)
{
    object->groupIcon = number;
    return *this;
}

CService& CService::on(Predicate* predicate)
{
    delete object->predicate;
    object->predicate = predicate;
    return *this;
}

vector<Service*> const& allServices() { return serviceList(); }

Service* getService(char const* g, char const* n)
{
    for (Service* s : serviceList()) {
        if (g ? !(s->hasGroup && s->group == g) : s->hasGroup)
            continue;
        if (n && s->hasName && s->name == n)
            return s;
    }
    return nullptr;
}

void disableService(char const* g, char const* n)
{
    if (Service* s = getService(g, n))
        s->disable();
}

void setupServices()
{
    // A type's setup may make services (none do today): walk by index.
    for (size_t i = 0; i < serviceList().size(); ++i)
        serviceList()[i]->setup();
}

void activateServices()
{
    for (size_t i = 0; i < serviceList().size(); ++i)
        serviceList()[i]->activate();
}

void registerServiceProvider()
{
    static ServiceProvider provider;
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerProvider("srvc", &provider);
}

unsigned loadServices(JSNode const* document)
{
    JSNode const* top = document;
    if (top && top->kind == JSNode::Document)
        top = top->firstChild();
    if (!top || top->kind != JSNode::Array)
        return 0;
    unsigned n = 0;
    for (JSNode const* e = top->firstChild(); e; e = e->next)
        if (e->kind == JSNode::Object) {
            new Service(e);
            ++n;
        }
    return n;
}

void releaseServices()
{
    vector<Service*>& list = serviceList();
    while (!list.empty()) {
        Service* s = list.back();
        list.pop_back();
        s->release();
    }
    serviceKeys().taken.clear();
    serviceKeys().named.clear();
}
