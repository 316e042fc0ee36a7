// Containers: an object type together with the live object of the object
// model that brings its data from the device, and the window that shows it.
//
//   "map"       a table kept in step with the device (object map)
//   "item"      one object (object holder)
//   "setup"     one settings object edited step by step (setup manager)
//   "action"    a command with arguments whose replies fill a form
//   "query"     a command whose replies fill a table
//   "doit"      one command, with or without a form of arguments
//   "termopen"  a doit that opens a terminal instead of sending a command
//   "alias"     opens another service
//
// Live objects are made at labelling, activation or first use and released
// by reset. The windows come from the window side through ContainerHost, a
// hook (core/hook.h) the program's start-up binds; used unbound it stops
// the program with its name.
#pragma once

#include <stdint.h>

#include "api/connection/looper.h"
#include "core/base.h"
#include "core/msgnames.h"
#include "core/string.h"
#include "core/tree.h"
#include "core/vector.h"
#include "gen/type/type.h"

namespace zq {
class message;
}
class IGenericMap;
class RecordView;
class IObjectAction;
class IObjectFactory;
class IObjectHolder;
class IObjectMap;
class IObjectQuery;
class ISetupManager;
class ISingleObjectOwner;
class CMap;
class CAction;
class CQuery;
class CDoit;
class CSetup;

// What containers need of the windows (issue of the window side).
class ContainerHost {
public:
    virtual ~ContainerHost() {}
    // A table window titled caption holding the list's pane.
    virtual IWindow* createListWindow(CMap* list, string const& caption) = 0;
    // The list's pane in a table window: over map, as a tree, log-style,
    // with editing and removing allowed or not.
    virtual void addListPane(ITableWindow* window, CMap* list, IGenericMap* map, bool tree, bool logStyle,
        bool allowEdit, bool allowRemove) = 0;
    // A toolbar button of a table window that opens the container's window
    // (or runs a doit without form).
    virtual void addTableButton(ITableWindow* window, CType* container) = 0;
    // An item's window (embedded: a selector's page): its type's object window.
    virtual IWindow* objectWindow(CType* type, IObject* object, bool readOnly, bool embedded) = 0;
    virtual IWindow* createSetupWindow(CSetup* setup, ISetupManager* manager) = 0;
    virtual IWindow* createActionWindow(CAction* action, IObjectAction* live) = 0;
    virtual IWindow* createQueryWindow(CQuery* query, IObjectQuery* live) = 0;
    virtual IWindow* createDoitWindow(CDoit* doit, ISingleObjectOwner* live) = 0;
    // A terminal entry was run with its packed arguments.
    virtual void openTerminalWindow(zq::message const& arguments) = 0;
    // Opens what an alias entry ran to: an object's window or a service's.
    virtual void openProducer(IWindowProducer* producer) = 0;
};

// Binds the host (not owned); answers the one before.
ContainerHost* setContainerHost(ContainerHost* host);
// The bound host; stops the program while there is none.
ContainerHost* containerHost();

// Asks a yes/no question for a doit (a "doit" container or field, with its
// "confirm" text); answer runs with true for yes. The program binds the
// question box (gen/slots/win/screen.h) to the hook (core/hook.h); tests
// bind a scripted one. setDoitAsker answers the one before.
typedef void (*DoitAsker)(
    string const& title, string const& text, void (*answer)(void* context, bool yes), void* context);
DoitAsker setDoitAsker(DoitAsker asker);
DoitAsker doitAsker();

// The container factory: the class named by "type", read; null without a
// string "type". Any other text stops the program.
CType* createContainer(JSNode const* node);

// "map".
class CMap : public CType {
public:
    explicit CMap(char const* title = nullptr);
    ~CMap() override;

    void resolve() override;
    void afterLabel() override;
    void activate() override;
    void reset() override;
    void addToTableWindow(ITableWindow* window) override;
    bool isListed() override;
    IWindow* createWindow(bool embedded) override;
    bool canClone() override;
    bool canRemove() override;
    IWindow* openObjectWindow(IObject* object, bool readOnly, bool embedded) override;
    string getSubtype(IObject* object) override;

    // Own keys, between the common ones and the slots; false when the list
    // is left out (setDescriptionsIncomplete).
    bool readKeys(JSNode const* node);

    // A path from a container builder: the ids ended by kPathEnd; a -1 among
    // them ends it early.
    CMap* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd, uint32_t d = kPathEnd);
    CMap* generic(char const* name, char const* typeSlotName);
    CMap* inherit(char const* name, uint32_t typeValue);

    // A new object of the list's type, its type value written up the chain.
    IObject* create();
    // The object map (made when needed); the filtered map of a sub-type.
    IGenericMap* createContainer();
    IGenericMap* shownMap();
    IObjectMap* objectMap() { return map.get(); }
    // The map, started.
    IObjectMap* startedMap();
    IObjectFactory* objectFactory();
    // The sub-type for the value read from msg (depth first), or this list.
    CMap* subtypeFor(zq::message const& msg);
    CMap* subtypeFor(RecordView const& record);
    // The root list's type slot when records may name a sub-type, else null.
    Slot* subtypeSlot();
    // The sub-type whose value the type slot holds in scratch, or this list.
    CMap* subtypeOf(IObject* scratch, Slot* slot);

    string fullTitle;
    bool nonpublic = false;
    bool autostart = false;
    uint32_t autorefresh = 0;
    bool addable = true;
    bool clonable = true;
    bool removable = false;
    bool movable = true;
    bool ordered = false;
    bool refetchOnChange = false;
    uint32_t refetchOnOpen = 0;
    uint32_t refreshFilter = 0;
    uint32_t getAllCommand = 0xFFFFFFFF;
    uint32_t maxObjects = 0;
    string maxObjectsMessage;
    string genericName;
    string typeSlotName;
    bool isGeneric = false;
    uint32_t typeValue = 0;
    string inheritName;
    uint32_t writePermission = 0x80;
    bool logStyle = false;
    Slot* typeSlot = nullptr;
    CMap* genericParent = nullptr;  // the registered list inherited from
    vector<CMap*> subtypes;         // not owned

private:
    bool writable();
    bool predicateHolds();
    Reference<IObjectMap> map;
    Reference<IGenericMap> filtered;
    Reference<IObjectFactory> factory;
    Predicate* subtypeTest = nullptr;
    bool registeredGeneric = false;
};

// The containers of one object (item, setup, action, query, doit): never
// listed, cloned or removed; a toolbar button in a table window; named by
// their title unless the description names them.
class CSingle : public CType {
public:
    void resolve() override;
    void addToTableWindow(ITableWindow* window) override;
    bool canClone() override { return false; }
    bool canRemove() override { return false; }
};

// "item".
class CItem : public CSingle {
public:
    explicit CItem(char const* title = nullptr);
    ~CItem() override;
    void afterLabel() override;
    void activate() override;
    void reset() override;
    IWindow* createWindow(bool embedded) override;
    IObject* getObject() override;

    void readKeys(JSNode const* node);
    CItem* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd);
    IObjectHolder* holder();

    uint32_t autorefresh = 0;
    uint32_t refreshFilter = 0;
    bool autostart = false;
    bool hasSetCommand = false;
    uint32_t setCommand = 0;
    bool hasGetCommand = false;
    uint32_t getCommand = 0;

private:
    void makeHolder();
    Reference<IObjectHolder> live;
};

// "setup".
class CSetup : public CSingle {
public:
    explicit CSetup(char const* title = nullptr);
    ~CSetup() override;
    void resolve() override;
    void reset() override;
    IWindow* createWindow(bool embedded) override;
    IObject* getObject() override;
    CSetup* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd);
    ISetupManager* manager();

private:
    Reference<ISetupManager> live;
};

// "action": the slots before reply() (or under "request") are the
// arguments, the "c" slots the reply.
class CAction : public CSingle {
public:
    explicit CAction(char const* title = nullptr);
    ~CAction() override;
    void resolve() override;
    void afterLabel() override;
    void reset() override;
    IWindow* createWindow(bool embedded) override;
    IObject* getObject() override;

    void readKeys(JSNode const* node);
    CAction* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd);
    // Builders add to the reply from now on.
    CAction* reply();
    CAction* addSlot(Slot* slot);
    IObjectAction* createAction();
    IObjectAction* action();
    // The uptime listener of the window: the reply's uptime slot takes the
    // device uptime.
    void keepUptime(IObject* reply);

    CType replyType;
    uint32_t autorefresh = 1000;
    bool autoclose = false;
    bool nonpublic = false;
    uint32_t startCommand = zq::CMD_START;
    uint32_t pollCommand = zq::CMD_POLL;
    uint32_t cancelCommand = zq::CMD_CANCEL;
    string uptimeName;
    Slot* uptimeSlot = nullptr;

private:
    bool toReply = false;
    Reference<IObjectAction> live;
};

// "query": request slots, a reply list and a status record.
class CQuery : public CSingle {
public:
    explicit CQuery(char const* title = nullptr);
    ~CQuery() override;
    void resolve() override;
    void afterLabel() override;
    void reset() override;
    IWindow* createWindow(bool embedded) override;
    IObject* getObject() override;
    CQuery* asQuery() override { return this; }

    void readKeys(JSNode const* node);
    CQuery* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd);
    CQuery* reply();
    CQuery* status();
    CQuery* addSlot(Slot* slot);
    IObjectQuery* createQuery();
    IObjectQuery* getObjectQuery();
    // The window starts the query at once: no start command and no refresh.
    bool startsWhenOpened() const { return startCommand == 0xFFFFFFFF && autorefresh == 0; }

    CMap replyList;
    CType statusType;
    bool nonpublic = false;
    bool ordered = false;
    bool autoclose = false;
    bool autoscroll = false;
    uint32_t autolimit = 0;
    uint32_t startCommand = zq::CMD_START;
    uint32_t cancelCommand = zq::CMD_CANCEL;
    uint32_t getAllCommand = 0xFFFFFFFF;
    uint32_t autorefresh = 1000;
    uint32_t refreshFilter = 0;

private:
    enum Target { Request, Reply, Status };
    Target target = Request;
    class Provider;
    Reference<IObjectQuery> live;
    Provider* provider = nullptr;
    string providerKey;
};

// "doit" (and "termopen").
class CDoit : public CSingle {
public:
    explicit CDoit(char const* title = nullptr, bool terminal = false);
    ~CDoit() override;
    void resolve() override;
    void afterLabel() override;
    void reset() override;
    IWindow* createWindow(bool embedded) override;
    IObject* getObject() override;

    void readKeys(JSNode const* node);
    CDoit* path(uint32_t a, uint32_t b, uint32_t c = kPathEnd);
    ISingleObjectOwner* owner();
    // Sends the command (or opens the terminal) with the arguments.
    void run();
    // Code may run something of its own first; descriptions never do.
    void (*hook)(CDoit*) = nullptr;

    bool terminal;
    uint32_t command = 0xFFFFFFFF;
    string progress;
    string confirm;
    string errorPrefix;
    bool autoreset = false;

private:
    void makeOwner();
    Reference<ISingleObjectOwner> live;
};

// Builders: the new container, with the title copied.
CMap* cmap(char const* title);
CItem* citem(char const* title);
CSetup* csetup(char const* title);
CAction* caction(char const* title);
CQuery* cquery(char const* title);
CDoit* cdoit(char const* title);
CDoit* cterminal(char const* title);

// The registry of generic lists by name (first registration wins).
CMap* genericList(string const& name);

// Set while a device's descriptions load with some of them left out (too
// large): a list that inherits from a generic list no loaded description
// registered is then left out in turn, with a log line, as its parent may
// have been in a file left out. Otherwise such a list stops the program, as
// any description that names what does not exist does.
void setDescriptionsIncomplete(bool incomplete);
