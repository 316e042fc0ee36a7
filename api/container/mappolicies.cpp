// The object map's commands, the login's and the device's policies for them
// and the template of new objects.
#include "api/container/mappolicies.h"

#include "api/container/maprequests.h"
#include "api/container/objectmap_private.h"
#include "api/login/login.h"

using namespace objmap;

MapPolicies::MapPolicies(
    IGenericMap* map, MapRequests& requests, bool editable, bool ordered, bool movable, unsigned writePolicy)
    : map(map),
      requests(requests),
      // In the order of CommandIndex.
      commands({
          {zq::CMD_GETALL, true, false},
          {zq::CMD_GETOBJ, true, false},
          {zq::CMD_SETOBJ, true, false},
          {zq::CMD_ADDOBJ, editable, false},
          {zq::CMD_REMOVEOBJ, editable, false},
          {ordered ? zq::CMD_MOVEOBJ : kNoCommand, ordered && movable, false},
          {kCreditCommand, true, false},
      }),
      writePolicy(writePolicy)
{
    // Every bit of writePolicy must be granted: were it 6, permissions of 4 would give 4 & 6 = 4,
    // and moving would stay closed. applyLogin does not repeat this for kMove.
    if (ordered && movable && (getLogin()->getPermissions() & writePolicy) == writePolicy)
        commands.setAllowed(kMove, true);
}

// Only opens commands, so a repeated call takes back nothing that was allowed before.
void MapPolicies::applyLogin()
{
    unsigned bits = getLogin()->getPermissions();
    if (bits & 0x40) {
        commands.setAllowed(kGetAll, true);
        commands.setAllowed(kGetObject, true);
    }
    if ((bits & writePolicy) == writePolicy) {
        commands.setAllowed(kSet, true);
        if (commands.entry(kAdd).supported)
            commands.setAllowed(kAdd, true);
        if (commands.entry(kRemove).supported)
            commands.setAllowed(kRemove, true);
    }
}

void MapPolicies::fetch()
{
    // One request at a time: the field stays set until the reply or forget clears it.
    if (policyRequest)
        return;
    message msg;
    policyRequest = requests.requestGlobal(zq::CMD_GETPOLICIES, msg, this, &MapPolicies::onPolicies);
}

void MapPolicies::ask()
{
    // The template is asked for once, and its reply goes on to fetch. Later calls, and maps that
    // cannot add, fetch at once.
    if (!used(kAdd) || readOnly || templateAsked) {
        fetch();
        return;
    }
    templateAsked = true;
    message msg;
    requests.addressFields(msg);
    msg.set(kSelectorField, kTemplateSelector);
    msg.set(kViewField, 0u);
    requests.request(kGetAll, msg, this, &MapPolicies::onTemplate);
}

void MapPolicies::onPolicies(MapReply const& r)
{
    policyRequest = nullptr;
    // An error leaves the command table as it was, yet still counts as received.
    if (!isError(r.msg, nullptr, nullptr))
        commands.apply(r.msg);
    policiesReceived = true;
    Reference<IEvent> event = new ObjectMapEvent(map, mapEvent::kStateChanged, 0, false);
    // A copy, since a listener may add or remove entries while being told; one removed meanwhile
    // is still invoked this round.
    vector<Reference<EventListener>> told = listeners;
    for (auto& l : told)
        l->invoke(event);
}

void MapPolicies::onTemplate(MapReply const& r)
{
    // Without a template in the reply templ stays as it is, and the policies are fetched all the
    // same.
    if (!isError(r.msg, nullptr, nullptr) && r.msg.has(kTemplateField)) {
        templ = message(r.msg.getMessageRef(kTemplateField));
        templ.erase(zq::STD_INACTIVE);
        templ.erase(zq::STD_DYNAMIC);
        templ.erase(zq::STD_DISABLED);
    }
    fetch();
}

void MapPolicies::removeListener(EventListener* listener)
{
    // From the back, so that an erase shifts only entries already checked.
    for (size_t i = listeners.size(); i-- > 0;)
        if (listeners[i].get() == listener)
            listeners.erase(listeners.begin() + i);
}
