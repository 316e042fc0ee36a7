// The logged-in user's rights, which the object model reads from the login
// (maps, holders, actions): set as a login sets them, from the device's board
// information. The login's follow-up request for the capabilities is answered
// on the spot, so nothing of it reaches the test's proxy or stays pending.
#pragma once

#include "api/connection/looper.h"
#include "api/login/login.h"
#include "core/msgnames.h"
#include "tests/support/recording_proxy.h"

inline void grantLoginRights(unsigned bits)
{
    constexpr zq::u32_id kPermissions(11);
    Looper* looper = getLooper();
    Reference<IProxy> before = looper->peekProxy();
    Reference<RecordingProxy> catcher = new RecordingProxy;
    looper->setProxy(catcher);
    zq::message boardInfo;
    boardInfo.set(kPermissions, bits);
    getLogin()->setCredentials("admin", string(), boardInfo);
    getLogin()->login("admin", string(), nullptr);
    for (zq::message const& request : catcher->sent) {
        zq::message reply;
        reply.set(zq::SYS_TO, request.get(zq::SYS_FROM));
        reply.set(zq::SYS_FROM, request.get(zq::SYS_TO));
        reply.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        reply.set(zq::SYS_REQID, request.get(zq::SYS_REQID));
        looper->receive(reply);
    }
    looper->setProxy(before);
}
