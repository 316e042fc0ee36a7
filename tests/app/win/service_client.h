#pragma once
// A client of local services for tests: sends requests along [0, id] from a
// handler of its own, collects replies and notifications, and runs the message
// loop until they arrive.
#include <vector>

#include "api/connection/handler.h"
#include "core/msgnames.h"
#include "tests/support/win/pump.h"
#include "tests/support/recording_proxy.h"

struct MessageRecorder : EventListener {
    std::vector<zq::message> got;
    void invoke(IEvent* e) override { got.push_back(static_cast<MessageEvent*>(e)->getMessage()); }
};

class ServiceClient : public IHandlerHooks {
public:
    ServiceClient() : handler(createHandler(this, kAnyHandlerId)) {}
    ~ServiceClient() override { handler->close(); }

    void handleRequest(zq::message const& m) override { notifications.push_back(m); }

    // Sends a request to [0, service] and waits for its reply.
    zq::message request(unsigned service, unsigned command, zq::message m = zq::message())
    {
        Reference<MessageRecorder> r = new MessageRecorder;
        unsigned const path[] = {kLocalHop, service, kPathEnd};
        handler->requestCmd(command, path, m, r, 0);
        if (!pumpUntil([&] { return !r->got.empty(); }))
            return timedOut();
        return r->got[0];
    }
    // Fire and forget.
    void send(unsigned service, unsigned command, zq::message m = zq::message())
    {
        unsigned const path[] = {kLocalHop, service, kPathEnd};
        handler->sendCmd(command, path, m);
    }
    // Every object of a GETALL walk, following STD_GETALLID; the page sizes
    // go to pages when given.
    std::vector<zq::message> getAll(unsigned service, std::vector<unsigned>* pages = nullptr)
    {
        std::vector<zq::message> all;
        zq::message req;
        for (int guard = 0; guard < 10000; ++guard) {
            zq::message reply = request(service, zq::CMD_GETALL, req);
            vector<zq::flat_message> objs = reply.get(zq::STD_OBJS);
            if (pages)
                pages->push_back(objs.size());
            for (zq::flat_message const& f : objs)
                all.push_back(zq::message(f));
            if (!reply.has(zq::STD_GETALLID))
                break;
            req = zq::message();
            req.set(zq::STD_GETALLID, reply.get(zq::STD_GETALLID));
        }
        return all;
    }
    zq::message subscribe(unsigned service) { return request(service, CMD_SUBSCRIBE); }
    zq::message unsubscribe(unsigned service) { return request(service, CMD_UNSUBSCRIBE); }

    // Objects carried by the notifications so far (a reload signal counts as
    // an empty message).
    std::vector<zq::message> notifiedObjects() const
    {
        std::vector<zq::message> out;
        for (zq::message const& n : notifications) {
            vector<zq::flat_message> objs = n.get(zq::STD_OBJS);
            if (objs.empty())
                out.push_back(zq::message());
            for (zq::flat_message const& f : objs)
                out.push_back(zq::message(f));
        }
        return out;
    }

    Reference<Handler> handler;
    std::vector<zq::message> notifications;

private:
    static zq::message timedOut()
    {
        zq::message m;
        m.set(zq::SYS_STATUS, zq::STATUS_ERROR);
        m.set(zq::SYS_ERRSTR, string("test: no reply"));
        return m;
    }
};

// The session layer's stand-in: keeps whatever leaves towards the device.
typedef RecordingProxy DeviceSide;

inline unsigned errorOf(zq::message const& reply)
{
    unsigned code = 0;
    return isError(reply, &code, nullptr) ? code : 0;
}
