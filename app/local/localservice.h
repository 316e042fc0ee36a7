// LocalService: a message service inside the program, answering the typed
// requests of object maps and tables at the local path [0, id] the way a
// device service does: an object store with ids, GETALL paging, the standard
// object commands, subscriptions and notifications.
//
// Local services never face the device. The router keeps device requests
// away from handlers that are not device-facing, and a local service never
// makes its handler device-facing: it answers and notifies only local routes
// (a reply or notification towards the device would mark the handler as
// talking to the device, opening it to device requests).
//
// Requests are queued and answered one per message-loop turn, in arrival
// order, never from inside the sender's call.
#pragma once

#include "api/connection/handler.h"
#include "core/tree.h"

class IWindow;

class LocalService : public virtual IBase, public IHandlerHooks {
public:
    // Registers a handler with the fixed id.
    explicit LocalService(unsigned handlerId);
    ~LocalService() override;
    LocalService(LocalService const&) = delete;
    LocalService& operator=(LocalService const&) = delete;

    // Queues the request (IHandlerHooks).
    void handleRequest(zq::message const& request) override;
    void handleReply(unsigned requestId, zq::message const& reply) override {}

    // Builds the reply to one request by SYS_CMD and sends it.
    virtual void dispatch(zq::message const& request);
    // GETALL: at most kGetAllPage objects a reply, STD_GETALLID naming the
    // object the next request resumes at.
    virtual void getAll(zq::message const& request, zq::message& reply);
    // CMD_ADDOBJ, CMD_SETOBJ, CMD_REMOVEOBJ: ERROR_NOTIMP unless a service
    // takes them.
    virtual void handleAddObject(zq::message const& request, zq::message& reply);
    virtual void handleSetObject(zq::message const& request, zq::message& reply);
    virtual void handleRemoveObject(zq::message const& request, zq::message& reply);
    // True hides the object from GETALL.
    virtual bool exclude(zq::message const& object) { return false; }
    // Every other command.
    virtual void handleOther(zq::message& reply, zq::message const& request, unsigned command);
    // First subscriber came, last one left.
    virtual void start() {}
    virtual void stop() {}

    // Stores a new object under the first free id from the counter on and
    // announces it; answers the id.
    unsigned addObject(zq::message const& object);
    // Stores the object under id (inserting it when missing) and announces it.
    void updateObject(unsigned id, zq::message const& object);
    // Erases the object and announces it dead; false for an unknown id.
    bool removeObject(unsigned id);
    // Drops every object without announcing them one by one.
    void clearObjects();
    // CMD_NOTIFY with the object to every subscriber.
    void notifyObject(zq::message const& object);
    // CMD_NOTIFY without objects: the object maps ask again.
    void notifySubscribers();
    // While held, objects are not announced one by one; releasing the hold
    // sends one reload signal in their place (a whole list read at once).
    void holdNotifications();
    void releaseNotifications();

    zq::message const* findObject(unsigned id) const;
    map<unsigned, zq::message> const& getObjects() const { return objects; }
    unsigned getSubscriberCount() const { return subscribers.size(); }
    Handler* getHandler() const { return handler; }

    static void makeErrorReply(zq::message& reply, unsigned errorNumber, string const& errorText = string());

private:
    void postQueueTurn();
    void dispatchQueued(IEvent*);
    void sendToSubscribers(zq::message const& notification);
    void subscribe(zq::message const& request);
    void unsubscribe(zq::message const& request);

    Reference<Handler> handler;
    map<unsigned, zq::message> objects;
    unsigned nextId;
    unsigned held;
    vector<zq::message> queue;
    vector<vector<unsigned>> subscribers;
};

// Objects in one GETALL reply.
constexpr unsigned kGetAllPage = 19;

// Handler ids of the program's local services.
constexpr unsigned kAddressStoreId = 1;
constexpr unsigned kGroupRegistryId = 2;
constexpr unsigned kDiscoveryId = 3;
constexpr unsigned kUpdaterId = 4;
constexpr unsigned kSessionListId = 5;

// The "Name" field of group and session objects.
constexpr zq::string_id kNameField(0xFE0010);
