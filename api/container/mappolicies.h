// The object map's commands and what the user may do with them: the login's
// policy bits open some, the device's policy list (CMD_GETPOLICIES) the
// rest. A map that adds objects first asks for the template its new objects
// start from. The policy listeners hear when the list came (after an error
// too).
#pragma once

#include "api/object/policy.h"
#include "core/listener.h"
#include "core/message.h"
#include "core/vector.h"

class IGenericMap;
class MapRequest;
class MapRequests;
struct MapReply;

namespace objmap {
// The entries of the map's command table.
enum CommandIndex { kGetAll, kGetObject, kSet, kAdd, kRemove, kMove, kCreditEntry, kEntries };
}  // namespace objmap

class MapPolicies {
public:
    // `map` is what the policy event names; requests go through `requests`.
    MapPolicies(IGenericMap* map, MapRequests& requests, bool editable, bool ordered, bool movable,
        unsigned writePolicy);
    MapPolicies(MapPolicies const&) = delete;
    MapPolicies& operator=(MapPolicies const&) = delete;

    CommandTable const& getCommands() const { return commands; }
    CommandEntry const& entry(objmap::CommandIndex e) const { return commands.entry(e); }
    bool used(objmap::CommandIndex e) const { return commands.used(e); }
    bool allowed(objmap::CommandIndex e) const { return commands.allowed(e); }
    void setCommand(objmap::CommandIndex e, unsigned command, bool supported)
    {
        commands.setCommand(e, command, supported);
    }
    bool isReadOnly() const { return readOnly; }
    void setReadOnly(bool on) { readOnly = on; }

    // The login's policy bits, applied again: they may have grown since.
    void applyLogin();
    // The policies, after the template for new objects when the map adds.
    void ask();
    bool received() const { return policiesReceived; }
    // The values a new object starts from.
    zq::message const& newObjectTemplate() const { return templ; }

    void addListener(EventListener* listener) { listeners.push_back(listener); }
    // Every entry of that listener.
    void removeListener(EventListener* listener);

    // The map goes: its requests were cut, and nobody listens any longer.
    void forget()
    {
        policyRequest = nullptr;
        listeners.clear();
    }

private:
    void fetch();
    void onPolicies(MapReply const& reply);
    void onTemplate(MapReply const& reply);

    IGenericMap* map;
    MapRequests& requests;
    CommandTable commands;
    unsigned writePolicy;
    bool readOnly = false;
    MapRequest* policyRequest = nullptr;
    bool policiesReceived = false;
    bool templateAsked = false;
    zq::message templ;
    vector<Reference<EventListener>> listeners;
};
