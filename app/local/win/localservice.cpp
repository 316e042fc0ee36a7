// The local-service base: object store, request queue, standard commands,
// subscriptions and notifications.
#include "app/local/localservice.h"

#include "api/connection/handler.h"
#include "core/msgnames.h"
#include "qaw/window/nullwindow.h"
#include "qaw/window/window.h"

namespace {

constexpr unsigned kLastId = 0xFFFFFFFE;  // 0xFFFFFFFF is never an id
// Posted once per queued request. A posted message is handled on the next
// loop turn; a 0 ms timer would wait for the system's timer minimum (10 ms),
// which made every GETALL page of a long list cost that much.
constexpr unsigned kQueueMessage = 0x8002;

vector<unsigned> returnRoute(zq::message const& request)
{
    return request.hasArray(zq::SYS_FROM) ? request.getU32Array(zq::SYS_FROM) : vector<unsigned>();
}

// Only routes that stay in this process are answered or notified.
bool isLocalRoute(vector<unsigned> const& route) { return !route.empty() && route[0] == kLocalHop; }

// One hidden window carries the queue turns of every local service: a
// window of each would cost the start-up a window's creation per service,
// just as the connect window waits for its lists. Each posted message is
// one turn of the service first in `turns`, so requests to different
// services are still answered one per loop turn, in arrival order.
struct QueueTurns {
    Reference<IWindow> window;
    Reference<EventListener> listener;
    vector<LocalService*> turns;
    size_t next = 0;  // turns before it are taken
    unsigned services = 0;
};

QueueTurns& queueTurns()
{
    static QueueTurns* q = new QueueTurns;
    return *q;
}

}  // namespace

void LocalService::postQueueTurn()
{
    QueueTurns& q = queueTurns();
    // Made with the first request: the services are made before the connect
    // window shows, and nothing asks them anything until it has.
    if (!q.window) {
        q.listener = new FunctionListener([](IEvent*) {
            QueueTurns& q = queueTurns();
            if (q.next >= q.turns.size())
                return;
            LocalService* service = q.turns[q.next++];
            if (q.next == q.turns.size()) {
                q.turns.clear();
                q.next = 0;
            }
            if (service)
                service->dispatchQueued(nullptr);
        });
        q.window = createNullWindow(kQueueMessage, q.listener);
    }
    q.turns.push_back(this);
    PostMessageW(q.window->getHandle(), kQueueMessage, 0, 0);
}

LocalService::LocalService(unsigned handlerId) : nextId(1), held(0)
{
    handler = createHandler(this, handlerId);
    ++queueTurns().services;
}

LocalService::~LocalService()
{
    // Turns still posted for this service are skipped; the window goes
    // with the last service.
    QueueTurns& q = queueTurns();
    for (LocalService*& turn : q.turns)
        if (turn == this)
            turn = nullptr;
    if (--q.services == 0 && q.window) {
        q.window->destroy();
        q.window = nullptr;
        q.listener = nullptr;
        q.turns.clear();
        q.next = 0;
    }
    subscribers.clear();
    queue.clear();
    objects.clear();
    if (handler)
        handler->close();
    handler = nullptr;
}

void LocalService::handleRequest(zq::message const& request)
{
    queue.push_back(request);
    postQueueTurn();
}

void LocalService::dispatchQueued(IEvent*)
{
    if (queue.empty())
        return;
    // A request may make the owner let the service go (a stop that ends the
    // session, say); keep it for the length of the call.
    auto hold = keepAlive<IBase>(this);
    zq::message request(queue.front());
    queue.erase(queue.begin());
    dispatch(request);
}

void LocalService::makeErrorReply(zq::message& reply, unsigned errorNumber, string const& errorText)
{
    reply.set(zq::SYS_STATUS, zq::STATUS_ERROR);
    reply.set(zq::SYS_ERRNO, errorNumber);
    if (!errorText.empty())
        reply.set(zq::SYS_ERRSTR, errorText);
}

void LocalService::dispatch(zq::message const& request)
{
    zq::message reply;
    unsigned command = request.get(zq::SYS_CMD, 0);
    switch (command) {
    case zq::CMD_GETPOLICIES: {
        static unsigned const policies[] = {zq::CMD_GETALL, zq::CMD_ADDOBJ, zq::CMD_SETOBJ, zq::CMD_REMOVEOBJ,
            zq::CMD_MOVEOBJ, zq::CMD_GETOBJ};
        vector<zq::flat_message>& out = reply.editMessageArray(zq::STD_OBJS);
        for (unsigned p : policies) {
            zq::message policy;
            policy.set(zq::STD_ID, p);
            policy.set(zq::u32_id(1), 0u);
            policy.set(zq::bool_id(2), true);
            out.push_back(zq::flat_message(policy));
        }
        break;
    }
    case zq::CMD_SETOBJ:
        handleSetObject(request, reply);
        break;
    case zq::CMD_GETALL:
        getAll(request, reply);
        break;
    case zq::CMD_ADDOBJ:
        handleAddObject(request, reply);
        break;
    case zq::CMD_REMOVEOBJ:
        handleRemoveObject(request, reply);
        break;
    case zq::CMD_GET:
        if (!objects.empty())
            reply = objects.begin()->second;
        break;
    case CMD_SUBSCRIBE:
        subscribe(request);
        break;
    case CMD_UNSUBSCRIBE:
        unsubscribe(request);
        break;
    default:
        handleOther(reply, request, command);
        break;
    }
    if (handler && isLocalRoute(returnRoute(request)))
        handler->reply(request, reply);
}

void LocalService::subscribe(zq::message const& request)
{
    vector<unsigned> path = returnRoute(request);
    if (!isLocalRoute(path))
        return;
    subscribers.push_back(path);
    if (subscribers.size() == 1)
        start();
}

void LocalService::unsubscribe(zq::message const& request)
{
    vector<unsigned> path = returnRoute(request);
    for (auto i = subscribers.begin(); i != subscribers.end(); ++i) {
        if (*i == path) {
            subscribers.erase(i);
            if (subscribers.empty())
                stop();
            return;
        }
    }
}

void LocalService::getAll(zq::message const& request, zq::message& reply)
{
    auto i = objects.begin();
    if (request.has(zq::STD_GETALLID)) {
        i = objects.find(request.get(zq::STD_GETALLID));
        if (i == objects.end()) {
            makeErrorReply(reply, zq::ERROR_UNKNOWNID);
            return;
        }
    }
    vector<zq::flat_message>& out = reply.editMessageArray(zq::STD_OBJS);
    unsigned counted = 0;
    for (; i != objects.end(); ++i) {
        if (exclude(i->second))
            continue;
        if (++counted > kGetAllPage) {
            reply.set(zq::STD_GETALLID, i->first);
            break;
        }
        out.push_back(zq::flat_message(i->second));
    }
}

void LocalService::handleAddObject(zq::message const&, zq::message& reply)
{
    makeErrorReply(reply, zq::ERROR_NOTIMP);
}

void LocalService::handleSetObject(zq::message const&, zq::message& reply)
{
    makeErrorReply(reply, zq::ERROR_NOTIMP);
}

void LocalService::handleRemoveObject(zq::message const&, zq::message& reply)
{
    makeErrorReply(reply, zq::ERROR_NOTIMP);
}

void LocalService::handleOther(zq::message& reply, zq::message const&, unsigned)
{
    makeErrorReply(reply, zq::ERROR_NOTIMP);
}

unsigned LocalService::addObject(zq::message const& object)
{
    unsigned id = nextId;
    while (objects.contains(id))
        id = id == kLastId ? 1 : id + 1;
    nextId = id;
    zq::message& stored = objects[id];
    stored = object;
    stored.set(zq::STD_ID, id);
    notifyObject(stored);
    return id;
}

void LocalService::updateObject(unsigned id, zq::message const& object)
{
    zq::message& stored = objects[id];
    stored = object;
    stored.set(zq::STD_ID, id);
    notifyObject(stored);
}

bool LocalService::removeObject(unsigned id)
{
    if (!objects.erase(id))
        return false;
    zq::message dead;
    dead.set(zq::STD_ID, id);
    dead.set(zq::STD_DEAD, 1u);
    notifyObject(dead);
    return true;
}

void LocalService::clearObjects() { objects.clear(); }

zq::message const* LocalService::findObject(unsigned id) const
{
    auto i = objects.find(id);
    return i == objects.end() ? nullptr : &i->second;
}

void LocalService::holdNotifications() { ++held; }

void LocalService::releaseNotifications()
{
    if (held && !--held)
        notifySubscribers();
}

void LocalService::notifyObject(zq::message const& object)
{
    if (subscribers.empty() || held)
        return;
    zq::message n;
    n.editMessageArray(zq::STD_OBJS).push_back(zq::flat_message(object));
    sendToSubscribers(n);
}

void LocalService::notifySubscribers() { sendToSubscribers(zq::message()); }

void LocalService::sendToSubscribers(zq::message const& notification)
{
    if (!handler)
        return;
    // A subscriber may unsubscribe from inside its listener: walk a copy.
    vector<vector<unsigned>> round(subscribers);
    for (vector<unsigned> const& path : round) {
        zq::message m(notification);
        m.set(zq::SYS_TO, vector<unsigned>(path.begin() + 1, path.end()));
        handler->sendCmd(zq::CMD_NOTIFY, kLocalHop, m);
    }
}
