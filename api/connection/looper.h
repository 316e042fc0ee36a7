// The message router: handlers addressed by small ids, request ids with
// pending replies and time-outs, and the session layer (IProxy) that carries
// every message that leaves the process to the device and back.
//
// Routes: SYS_TO holds the remaining route, SYS_FROM the way back, both u32
// arrays. Their first element is the hop: 0 is this process, anything else
// goes through the session layer to the device. A path, as the path forms of
// the handler operations take it, is a u32 array ended by kPathEnd whose first
// element is the hop.
//
// Device traffic is trusted less than local traffic. A message arriving from
// the device reaches a handler only when
//  - it is a reply whose request id this handler sent towards the device, or
//  - the handler is device-facing: it was marked with setDeviceReachable, or
//    it has itself sent something to the device (object maps, windows and the
//    global handler talk to the device and take its notifications).
// Local services that never talk to the device (address list, updater) are
// thereby out of the device's reach. Replies are matched by request id and by
// the route the request went out on: a device reply never satisfies a local
// request and a local reply never satisfies a device request.
#pragma once

#include "core/base.h"
#include "core/listener.h"
#include "core/loginresult.h"
#include "core/message.h"
#include "core/string.h"
#include "core/tree.h"
#include "core/vector.h"

class Handler;
class IProxy;
class Looper;

// Route values.
constexpr unsigned kLocalHop = 0;               // this process
constexpr unsigned kDeviceHop = 1;              // the device behind the session layer
constexpr unsigned kPathEnd = 0xFFFFFFFF;       // ends a path array
constexpr unsigned kAnyHandlerId = 0xFFFFFFFF;  // createHandler: take the first free id

// Router-level commands (values of SYS_CMD) not named in core/msgnames.h.
constexpr unsigned CMD_SUBSCRIBE = 0xFE0012;
constexpr unsigned CMD_UNSUBSCRIBE = 0xFE0013;
constexpr unsigned CMD_OMBRA_DISCONNECT = 0xFE0014;  // an Ombra agent dropped us

// The event given to reply, subscription and global listeners: one message.
class MessageEvent : public IEvent {
public:
    explicit MessageEvent(zq::message const& message) : msg(message) {}
    // A copy of the message.
    virtual zq::message getMessage() const { return msg; }
    zq::message const& getMessageRef() const { return msg; }

private:
    zq::message msg;
};

// A new event (count 0) holding a copy of message.
MessageEvent* createMessageEvent(zq::message const& message);

// Owner callbacks of a handler. Not counted: the owner outlives its handler
// or closes it first.
class IHandlerHooks {
public:
    virtual ~IHandlerHooks() {}
    // Every request and notification addressed to the handler.
    virtual void handleRequest(zq::message const& request) = 0;
    // Replies that match no pending listener (late replies included).
    virtual void handleReply(unsigned requestId, zq::message const& reply) {}
};

// The session layer as the router sees it. Implemented by the secure session
// (createProxy) and the legacy channel, which installs itself with
// Looper::setProxy. It is also the channel listener of its link channel:
// receive() is the same as IChannelListener::onData.
class IProxy : public virtual IBase {
public:
    // A message leaving the process; SYS_TO already begins with the hop.
    virtual void send(zq::message const& message) = 0;
    // Proxy parameter message, for handing an open session to a new process.
    virtual zq::message saveParams() = 0;
    virtual void loadParams(zq::message const& params) = 0;
    // Ombra target, 0xFFFFFFFF when none.
    virtual unsigned getTarget() = 0;
    virtual void setTarget(unsigned target) = 0;
    virtual void login(string const& user, string const& password, EventListener* listener) = 0;
    // login, refusing the unsalted variant: a device that offers only that
    // gets no answer, and the listener a LoginResult with unsaltedRefused().
    // A layer without the secure login logs in as login does.
    virtual void loginSalted(string const& user, string const& password, EventListener* listener)
    {
        login(user, password, listener);
    }
    // How the device proved itself in the login through this layer; none
    // until that login has succeeded.
    virtual LoginProof loginProof() const { return LoginProof::none; }
    // Bytes delivered on the proxy's link channel.
    virtual void receive(unsigned channel, unsigned char const* data, unsigned length) = 0;
};

// The router's interface (cast id iid::Looper).
class ILooper : public virtual IBase {
public:
    // The session layer; created with createProxy on first use.
    virtual IProxy* getProxy() = 0;
    // Replaces the session layer (releases the previous one).
    virtual void setProxy(IProxy* proxy) = 0;
    virtual void addHandler(Handler* handler) = 0;
    virtual void removeHandler(Handler* handler) = 0;
    // A message from a handler of this process: hop 0 delivers locally, any
    // other hop goes to the session layer.
    virtual void send(unsigned hop, zq::message& message) = 0;
    // A message that arrived from the device (called by the session layer).
    virtual void receive(zq::message const& message) = 0;
    // The same, handed over: the router may change it in place.
    virtual void receive(zq::message&& message) { receive(static_cast<zq::message const&>(message)); }
};

// Made by the session layer (secure session); the router calls it from
// getProxy when no proxy is installed. Returns a new object with count 0.
IProxy* createProxy(ILooper* looper);

// The process-wide router.
class Looper : public ILooper {
public:
    Looper();
    ~Looper() override;
    Looper(Looper const&) = delete;
    Looper& operator=(Looper const&) = delete;

    void* cast(unsigned id) override;

    IProxy* getProxy() override;
    void setProxy(IProxy* proxy) override;
    void addHandler(Handler* handler) override;
    void removeHandler(Handler* handler) override;
    void send(unsigned hop, zq::message& message) override;
    void receive(zq::message const& message) override;
    void receive(zq::message&& message) override;

    // The installed proxy without creating one; may be null.
    IProxy* peekProxy() const { return proxy; }
    // Size of the handler table and the handler at an id (null when free).
    unsigned getTableSize() const { return static_cast<unsigned>(table.size()); }
    Handler* getHandler(unsigned id) const { return id < table.size() ? table[id] : nullptr; }

    // Global listeners: each request that reaches the global handler is
    // passed to every one of them, in order of registration.
    void addGlobalListener(EventListener* listener);
    void removeGlobalListener(EventListener* listener);
    Handler* getGlobalHandler();

    class Hooks;

private:
    void deliver(unsigned id, zq::message const& message, bool fromDevice);

    vector<Handler*> table;  // not owning; null marks a free id
    Reference<IProxy> proxy;
    Reference<Handler> globalHandler;
    Hooks* hooks;
};

// The router, made on first use; releaseLooper drops the process's reference.
Looper* getLooper();
void releaseLooper();
// The router if it exists, without making one.
Looper* peekLooper();

// False when SYS_STATUS (default 1) is 1; otherwise true, storing SYS_ERRNO
// (default 0) and SYS_ERRSTR (default empty) where pointers are given.
bool isError(zq::message const& message, unsigned* errorNumber, string* errorText);
