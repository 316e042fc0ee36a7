// Services: the entries of the launcher. A service is a named group of
// object types (containers) that a description declares; every object at the
// top of a description file becomes one. Services live in one process-wide
// list in the order they were made and are never removed. When the session
// is ready, setup (labels, launcher) and activation (device predicates, the
// types' live objects) run over the list once; a launcher entry, a toolbar
// button or a saved window then asks a service for its window.
//
//   {group:'IP', name:'Routes', title:'IP Routes', prio:200, icon:12,
//    pred:{...}, selector:1, nonpublic:1, c:[{type:'map', ...}, ...]}
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/producer.h"
#include "core/string.h"
#include "core/vector.h"

struct JSNode;
class CType;
class IObject;
class ITableWindow;
class IWindow;
class Predicate;
class Skin;

// The window kinds the services open, a hook (core/hook.h) the program's
// start-up binds; used unbound it stops the program with its name. Their
// launcher entries go to the launcher (core/launcher.h).
class ServiceWindows {
public:
    virtual ~ServiceWindows() {}
    // A selector service's pane: a combo box that switches pages.
    virtual IWindow* createComboPane(string const& title) = 0;
    virtual void addComboPage(IWindow* pane, string const& caption, IWindow* page, IObject* object) = 0;
    virtual void showFirstComboPage(IWindow* pane) = 0;
    // An object window (interface 1006) gets toolbar buttons for the later types.
    virtual bool isObjectWindow(IWindow* window) = 0;
    // The button opens the producer's window through the window manager.
    virtual void addToolbarButton(IWindow* window, string const& caption, IWindowProducer* opens) = 0;
    // The table form.
    virtual ITableWindow* createTableWindow(string const& caption, bool tabbed) = 0;
    virtual void addTableTab(ITableWindow* window, string const& caption) = 0;
    virtual IWindow* windowOf(ITableWindow* window) = 0;
};

// Binds the window kinds (not owned); answers the ones before.
ServiceWindows* setServiceWindows(ServiceWindows* windows);
// The bound window kinds; stops the program while there are none.
ServiceWindows* serviceWindows();

// One service. Texts are copies; the types belong to the service.
class Service final : public IWindowProducer {
public:
    Service(char const* group, char const* name, char const* title, int32_t priority);
    // Reads the keys of a description object and its containers ("c").
    explicit Service(JSNode const* node);
    ~Service() override;

    void* cast(unsigned id) override;
    // The service window, or null when disabled or its predicate fails.
    IWindow* createWindow() override;
    IWindow* createWindow(void* key) override { return nullptr; }
    string getType() override { return "srvc"; }
    string getSubtype() override { return key; }
    unsigned getTypeId() override { return 0xFFFFFFFF; }

    void setup();
    void activate();
    // Every type's reset, last first.
    void resetTypes();
    // Itself for its own key, else the first type producer with that key.
    IWindowProducer* getProducer(string const& key);
    // Appends the type (owned) and resolves it at once.
    void addType(CType* type);
    void disable() { disabled = true; }
    CType* typeByTitle(char const* text);
    // Itself for null or the first type's title, else the producer of the
    // first later type with that title.
    IWindowProducer* lookup(char const* text);
    bool placed() const { return inLauncher; }

    string group;
    string name;
    string title;
    bool hasGroup;
    bool hasName;
    int32_t priority = 500;
    vector<CType*> types;
    Predicate* predicate = nullptr;  // owned
    bool disabled = false;
    bool selector = false;
    bool nonpublic = false;
    uint32_t icon = 0;
    uint32_t groupIcon = 0;
    Skin* label;
    Skin* groupLabel;
    string key;
    // One per type after the first (null for one without a title).
    vector<Reference<IWindowProducer>> producers;

private:
    void placeInLauncher();
    bool predicateHolds();
    IWindow* selectorWindow();
    IWindow* tableWindow();
    // The title its windows show: its own, else the name of its launcher
    // entry, which the user just clicked.
    string const& windowTitle() const;
    bool inLauncher = false;
};

// The handle the builders return, so that calls chain.
class CService {
public:
    CService(char const* group, char const* name, char const* title, int32_t priority = 500);
    CService(char const* name, char const* title, int32_t priority = 500);
    explicit CService(JSNode const* node);

    Service* service() const { return object; }
    CService& add(CType* type);
    CService& nonpublic();
    CService& selector();
    CService& icon(uint32_t number);
    CService& groupIcon(uint32_t number);
    // The predicate is owned by the service.
    CService& on(Predicate* predicate);

private:
    Service* object;
};

// The list, in the order of creation.
vector<Service*> const& allServices();
// A service without group matches only a null group.
Service* getService(char const* group, char const* name);
void disableService(char const* group, char const* name);
// Setup, then activation, of every service in creation order.
void setupServices();
void activateServices();
// Registers the "srvc" object provider (once) that finds a saved window's
// producer by its key.
void registerServiceProvider();
// Every top-level object of a description document becomes a service;
// answers how many.
unsigned loadServices(JSNode const* document);
// Forgets every service (tests and the end of a session).
void releaseServices();
