// The object map's feed: following, loading, notifications, filters,
// periodic reload and watched objects.
#include "api/container/mapfeed.h"

#include "api/container/mapeditor.h"
#include "api/container/maphost.h"
#include "api/container/mapjournal.h"
#include "api/container/maporder.h"
#include "api/container/maprequests.h"
#include "api/container/objectindex.h"
#include "api/container/objectmap_private.h"
#include "core/convert/filter.h"
#include "core/timer.h"

using namespace objmap;

// Keeps the map in step with the device by a subscription, by whole loads that may repeat on a
// timer, and by rereading single watched objects. Observers coming and going start and stop all
// this. A load runs page by page under one stamp; when the last page is in, objects without that
// stamp are taken out. Notified elements are applied one by one, and those that cannot be applied
// may go to the editor to wait for an add's reply. Changes to the map go through the host, and
// after teardown no load or subscription starts.
MapFeed::~MapFeed() = default;

// --- following ----------------------------------------------------------------

void MapFeed::enable(bool follow)
{
    enabled = true;
    if (follow)
        startFollowing();
}

void MapFeed::disable()
{
    stopFollowing();
    enabled = false;
}

// Builds the request for both subscribing and unsubscribing, so the two carry the same filters and
// selector. Refresh flags replace the map's own selector here, and with them no stream is asked
// for.
void MapFeed::subscribeMessage(message& msg)
{
    putFilterRecords(msg);
    msg.set(kSelectorField, refreshFlags ? refreshFlags : requests.getSelector());
    msg.set(kCreditField, kCredit);
    if (refreshFlags == 0)
        msg.set(kStreamField, true);
}

void MapFeed::startFollowing()
{
    if (!enabled || tornDown || requests.isSubscribed())
        return;
    if (!subscription)
        subscription = requests.relay(this, &MapFeed::onNotify);
    if (!policies.received())
        policies.ask();
    // A map with a reload period and no refresh flags lives by its timer alone and never
    // subscribes.
    if (reloadPeriod == 0 || refreshFlags != 0) {
        message msg;
        subscribeMessage(msg);
        credit = kCredit;
        // A load is needed when nothing will stream the table: the policies are known to refuse
        // kCreditEntry, or refresh flags are set. If the policies have not come yet, onPolicies
        // decides this later.
        if (requests.subscribe(subscription, msg) &&
            ((policies.received() && !policies.allowed(kCreditEntry)) || refreshFlags != 0))
            reload(0);
    }
}

void MapFeed::stopFollowing()
{
    if (!requests.isSubscribed() || (reloadPeriod != 0 && refreshFlags == 0))
        return;
    message msg;
    subscribeMessage(msg);
    msg.set(kStreamField, true);
    requests.unsubscribe(subscription, msg);
}

void MapFeed::onPolicies(IEvent*)
{
    if (requests.isSubscribed() && reloadPeriod == 0 && !policies.allowed(kCreditEntry))
        reload(0);
}

void MapFeed::observerAdded(IObject* filter, bool counting, bool first)
{
    if (first)
        startFollowing();
    // Without refresh flags each observer counts towards the periodic reload; with them only those
    // that ask to. The timer runs while the count is above 0.
    if (counting || refreshFlags == 0) {
        if (++countingObservers == 1)
            startPeriodic();
    }
    if (filter && reloadPeriod)
        watchObject(filter);
}

// Needs the same filter and counting flag the observer was added with, or the counts no longer
// balance. The last counting observer stops the timer but keeps its relay for startPeriodic to use
// again.
void MapFeed::observerRemoved(IObject* filter, bool counting, bool last)
{
    if (filter && reloadPeriod)
        unwatchObject(filter);
    if ((counting || refreshFlags == 0) && countingObservers > 0) {
        if (--countingObservers == 0 && periodic)
            removeTimer(periodic, nullptr);
    }
    if (last)
        stopFollowing();
}

void MapFeed::teardown()
{
    // Set first, so that nothing run by the steps below can start a load or subscribe again. The
    // subscription is cut last because disable() still passes it to unsubscribe.
    tornDown = true;
    if (periodic) {
        removeTimer(periodic, nullptr);
        periodic->cut();
    }
    if (objectRefresh) {
        removeTimer(objectRefresh, nullptr);
        objectRefresh->cut();
    }
    disable();
    if (subscription)
        subscription->cut();
}

void MapFeed::forget()
{
    load = nullptr;
    loadedListener = nullptr;
    // Observers that still follow an object when the map goes never
    // unwatch it: the count each watch took is given back here.
    vector<IObject*> held;
    // The list is copied and cleared before the releases, since a release may destroy an object
    // and run code that comes back to this map.
    for (auto& w : watched)
        held.push_back(w.first);
    watched.clear();
    for (IObject* object : held)
        object->release();
}

// --- loading ----------------------------------------------------------------

void MapFeed::reload(unsigned sel)
{
    if (tornDown)
        return;
    if (sel == 0)
        sel = requests.getSelector();
    // Each load has its own stamp, and an object counts as confirmed when it carries the current
    // one. When the counter wraps to 0 the old stamps are cleared and it restarts at 1, so a stamp
    // from long ago cannot pass for a fresh one.
    if (++stamp == 0) {
        objects.clearStamps();
        stamp = 1;
    }
    // A running load is replaced, not joined, but what it asked for is kept: with selector 1 in
    // flight, reload(4) asks for 5.
    if (load) {
        cancelLoad();
        sel |= loadSelector;
    }
    loadSelector = sel;
    loadContinued = false;
    previousId = kNoKey;
    message msg;
    if (viewValue)
        msg.set(kViewField, viewValue);
    putFilterRecords(msg);
    requests.commonFields(msg, loadSelector);
    load = requests.request(kGetAll, msg, this, &MapFeed::onLoad);
}

void MapFeed::cancelLoad()
{
    if (!load)
        return;
    requests.cancel(load);
    load = nullptr;
}

void MapFeed::clearView()
{
    viewValue = 0;
    unavailableText = string();
    reload(0);
}

void MapFeed::setLoadedListener(EventListener* listener) { loadedListener = listener; }

string MapFeed::getErrorText(bool* isUnavailableText) const
{
    if (isUnavailableText)
        *isUnavailableText = errorIsUnavailable;
    return errorText;
}

void MapFeed::added()
{
    // kNoKey means the device gave no total; counting on from it would turn unknown into a wrong
    // number.
    if (totalCount != kNoKey)
        ++totalCount;
}

void MapFeed::removed()
{
    if (totalCount != 0 && totalCount != kNoKey)
        --totalCount;
}

vector<IObject*> MapFeed::unconfirmedObjects()
{
    // Returned as a copy because the callers take these objects out of the very index walked here.
    vector<IObject*> out;
    for (ObjectIndex::Item e : objects)
        if (e.seen != stamp)
            out.push_back(e.object);
    return out;
}

void MapFeed::onLoad(MapReply const& r)
{
    message const& reply = r.msg;
    // Cleared before any observer runs, so that a reload from one starts afresh instead of
    // cancelling a load that has ended. The listener is held because it may be replaced meanwhile.
    load = nullptr;
    Reference<EventListener> loaded = loadedListener;
    unsigned code = 0;
    string text;
    if (isError(reply, &code, &text)) {
        // Only a continuation can vanish; a first page refused this way is
        // an error like any other, or the map would ask again for ever.
        if (code == zq::ERROR_UNKNOWNID && loadContinued) {
            reload(loadSelector);
        } else {
            // What this load did not confirm goes without an event for each object; the state
            // event below tells observers once. While errorText is set, onNotify applies no
            // elements.
            vector<IObject*> stale = unconfirmedObjects();
            for (IObject* object : stale)
                host.takeOut(object, false, false);
            previousId = kNoKey;
            errorIsUnavailable = code == kUnavailableError;
            errorText = errorIsUnavailable ? unavailableText : "ERROR: " + getErrorDescription(code, text);
            host.dispatchState(code);
            // A periodic table keeps polling: the next good load ends the
            // error state.
            if (periodic && countingObservers > 0)
                armReloadTimer();
        }
        if (loaded)
            deliverEvent(loaded, createMessageEvent(reply));
        return;
    }
    errorText = string();
    errorIsUnavailable = false;
    totalCount = reply.get(kTotalCountField, kNoKey);
    statusText = reply.get(kStatusField);
    if (!statusText.empty())
        host.dispatchState(0);
    if (reply.has(zq::STD_OBJS)) {
        // Records are read where they lie, a new object's too: its factory
        // makes it from the record (through a message only if it must).
        RecordWalker walker(reply, zq::STD_OBJS.key());
        size_t n = walker.count();
        // A small page gives each object its own event; a page of kBulkBatch records or more gives
        // one kReloaded for them all.
        bool individual = n < kBulkBatch;
        bool lastGaveObject = true;
        // Handles one record, as a view or as a message, and returns whether it led to an object.
        // Skipped records leave previousId alone: in 4, one without an id, 9, the 9 is placed
        // after the 4.
        auto apply = [&](auto const& element, size_t i) {
            unsigned id;
            if (!elementId(element, &id))
                return false;
            ObjectIndex::Place at = objects.find(id);
            bool isNew = at == objects.none();
            Reference<IObject> object = isNew ? nullptr : objects.object(at);
            // An object the load brings again may come with new values.
            if (!isNew) {
                objects.setSeen(at, stamp);
                journal.note(mapEvent::kChanged, id, object);
            }
            if (isNew) {
                object = host.createObject(element, id);
                if (!object)
                    return false;
                host.addToMap(id, object);
            }
            if (IPacker* packer = object->getPacker()) {
                // The element's declared type is a const reference, so decay strips that before
                // the comparison. The choice is made at compile time because each unpack call
                // takes only its own kind of element.
                if constexpr (std::is_same_v<std::decay_t<decltype(element)>, RecordView>)
                    packer->unpackView(element, object.get());
                else
                    packer->unpack(element, object.get());
            }
            host.placeAfter(object, previousId);
            previousId = id;
            // The last argument says that more events follow: three records give true, true,
            // false.
            if (individual)
                host.dispatch(isNew ? mapEvent::kAdded : mapEvent::kChanged, object, id, i + 1 < n);
            return true;
        };
        RecordView view;
        for (size_t i = 0; walker.next(view); ++i)
            // A record in an older flat form is well-formed but not read in
            // place: it goes through a message, as a damaged one does.
            lastGaveObject = view.isOpen() ? apply(view, i) : apply(view.toMessage(), i);
        // If the last record gave no object, the event before it promised more that never came;
        // kReloaded closes the run.
        if (!individual || (n > 0 && !lastGaveObject))
            host.dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
    }
    unsigned next = reply.get(zq::STD_GETALLID, kNoKey);
    bool more = reply.has(zq::STD_GETALLID) && next != kNoKey;
    // Another page follows when the reply names a next id other than kNoKey or carries a
    // continuation, which is handed back as it came. Stamp, selector and previousId carry over, so
    // the pages confirm and order objects as one load.
    if (more || reply.has(kContinuationField)) {
        message msg;
        putFilterRecords(msg);
        requests.commonFields(msg, loadSelector);
        if (more)
            msg.set(zq::STD_GETALLID, next);
        if (reply.has(kContinuationField))
            msg.set(kContinuationField, reply.getMessageRef(kContinuationField));
        loadContinued = true;
        load = requests.request(kGetAll, msg, this, &MapFeed::onLoad);
    } else {
        // Only now is it known which objects no page brought. Observers of one removal may cause
        // another, so each object is checked again before it is taken out.
        vector<IObject*> gone = unconfirmedObjects();
        previousId = kNoKey;
        for (size_t i = 0; i < gone.size(); ++i)
            if (host.holds(gone[i]))
                host.takeOut(gone[i], true, i + 1 < gone.size());
        // The timer is set when a load ends, so the period runs from there. A load that did not
        // cover the refresh flags does not count: with flags 6 and selector 2 the test fails.
        if (periodic && (loadSelector & refreshFlags) == refreshFlags && countingObservers > 0)
            armReloadTimer();
    }
    if (loaded)
        deliverEvent(loaded, createMessageEvent(reply));
}

// --- notifications ----------------------------------------------------------

void MapFeed::onNotify(IEvent* event)
{
    // Held: applying may run observers that reach the event's message.
    message const msg = static_cast<MessageEvent*>(event)->getMessageRef();
    totalCount = msg.get(kTotalCountField, kNoKey);
    // Elements are read where they lie, without a message each; counting
    // them through the message would take the packed array apart.
    RecordWalker walker(msg, zq::STD_OBJS.key());
    size_t n = msg.has(zq::STD_OBJS) ? walker.count() : 0;
    // Every element the device sent used credit, whether or not it is
    // applied; the top-up gives back exactly what was used, so the device's
    // count and ours never drift apart and the stream never stalls. It goes
    // before the elements are applied: the device sends on while this
    // process takes them in.
    if (n && !tornDown && requests.isSubscribed()) {
        // Stops at 0, because an unsigned subtraction would wrap: 10 left and 12 elements give 0.
        // Topping up only below kCreditLow lets one command serve many notifications.
        credit = n >= credit ? 0 : credit - unsigned(n);
        if (credit < kCreditLow) {
            message top;
            top.set(kCreditField, kCredit - credit);
            credit = kCredit;
            requests.sendCommand(kCreditCommand, top);
        }
    }
    if (errorText.empty()) {
        // A notification without elements says nothing that could be applied, so the whole table
        // is read again.
        if (!msg.has(zq::STD_OBJS)) {
            reload(0);
        } else {
            // While adds are in flight even a large batch is applied with an event for each
            // element.
            bool bulk = !editor.addsInFlight() && n >= kBulkBatch;
            RecordView view;
            while (walker.next(view)) {
                // An element in an older flat form goes through a message.
                if (view.isOpen())
                    applyNotified(view, bulk);
                else
                    applyNotified(view.toMessage(), bulk);
            }
            if (bulk)
                host.dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
        }
    }
}

namespace {

// These overloads let one template read an element either as a message or in place. A message is
// passed on by reference; a view is turned into a new message only where one is needed.
inline zq::message const& asMessage(zq::message const& element) { return element; }
inline zq::message asMessage(RecordView const& element) { return element.toMessage(); }

inline unsigned u32Of(zq::message const& element, zq::u32_id id, unsigned def)
{
    return element.get(id, def);
}
inline unsigned u32Of(RecordView const& element, zq::u32_id id, unsigned def)
{
    return element.getU32(id.key(), def);
}
inline bool hasU32(zq::message const& element, zq::u32_id id) { return element.has(id); }
inline bool hasU32(RecordView const& element, zq::u32_id id) { return element.hasU32(id.key()); }

inline void unpackInto(IPacker* packer, zq::message const& element, IObject* object)
{
    packer->unpack(element, object);
}
inline void unpackInto(IPacker* packer, RecordView const& element, IObject* object)
{
    packer->unpackView(element, object);
}

}  // namespace

template <class Element> void MapFeed::applyNotified(Element const& element, bool bulk)
{
    IRequestFilter* filter = requests.getFilter();
    // Dead elements skip the filter, so a removal gets through whatever else it carries. Without a
    // filter no message is built from a view.
    if (u32Of(element, zq::STD_DEAD, 0) == 0 && filter && !filter->accept(asMessage(element)))
        return;
    unsigned id;
    // Deferring stores a message, because a view is only good while the notification it lies in is
    // held.
    if (!apply(element, bulk) && editor.mayDefer() && elementId(element, &id))
        editor.defer(id, asMessage(element));
}

// The editor's way in for elements it kept back. They passed the request filter before they were
// deferred, so it is not asked again, and a second failure does not defer them again.
bool MapFeed::applyElement(message const& element, bool bulk) { return apply(element, bulk); }

// Returns false when the element may be worth keeping for an add in flight: no object could be
// made, or an ordered map's local filters turned it down. A dead element or one without an id
// returns true, as there is nothing to wait for.
template <class Element> bool MapFeed::apply(Element const& element, bool bulk)
{
    unsigned id = kNoKey;
    bool hasId = elementId(element, &id);
    if (u32Of(element, zq::STD_DEAD, 0) != 0) {
        if (hasId)
            if (IObject* object = host.findObject(id))
                host.takeOut(object, !bulk, false);
        return true;
    }
    if (!hasId)
        return true;
    Reference<IObject> object = host.findObject(id);
    bool isNew = !object;
    if (isNew) {
        object = host.createObject(element, id);
        if (!object)
            return false;
    } else {
        journal.note(mapEvent::kChanged, id, object);
    }
    if (IPacker* packer = object->getPacker())
        unpackInto(packer, element, object.get());
    // Tested after unpacking, since the new values decide: an object that matched before may be
    // taken out now, and a new one that fails never enters the map.
    bool passes = true;
    for (auto& f : localFilters)
        passes = passes && f->matches(object.get());
    if (isNew) {
        if (!passes) {
            order.forgetNext(object.get());
            return !ordered;
        }
        host.addToMap(id, object);
        if (!bulk)
            host.dispatch(mapEvent::kAdded, object, id, false);
    } else if (!passes) {
        host.takeOut(object, !bulk, false);
        return !ordered;
    } else if (!bulk) {
        host.dispatch(mapEvent::kChanged, object, id, false);
    }
    // An element without STD_NEXTID only changes the object: it stays put.
    if (ordered && host.holds(object) && hasU32(element, zq::STD_NEXTID)) {
        unsigned next = u32Of(element, zq::STD_NEXTID, kNoKey);
        if (host.placeBefore(object, next) && !bulk)
            host.dispatch(mapEvent::kMoved, object, id, false);
    }
    return true;
}

// --- filters ----------------------------------------------------------------

void MapFeed::putFilterRecords(message& msg) const
{
    if (filterRecords.empty())
        return;
    vector<zq::flat_message> records;
    for (message const& r : filterRecords)
        records.push_back(zq::flat_message(r));
    msg.set(kFilterRecordsField, records);
}

void MapFeed::setFilters(vector<IFilterTest*> const& tests)
{
    vector<Reference<IFilterTest>> locals;
    vector<message> records;
    for (IFilterTest* t : tests) {
        // Only tests that offer the hard filter interface are used; each is kept to test objects
        // here and as a record for the device. Others are passed over.
        IHardFilterTest* hard = queryInterface<IHardFilterTest>(t, iid::HardFilterTest);
        if (!hard)
            continue;
        locals.push_back(t);
        records.push_back(hard->getFilterMessage());
    }
    bool recordsChanged = !filterRecords.empty() || !records.empty();
    localFilters = locals;
    journal.mutated();
    if (!recordsChanged)
        return;
    bool wasSubscribed = requests.isSubscribed();
    // Unsubscribing comes before the records change, so that its request still carries the filters
    // the subscription was made with.
    stopFollowing();
    filterRecords = records;
    startFollowing();
    // A device that streams its table sends only what matches now: objects
    // that matched before would stay. A fresh load confirms exactly the
    // matching ones and removes the rest.
    if (wasSubscribed && requests.isSubscribed() && !load)
        reload(0);
}

// --- periodic reload and watched objects -------------------------------------

void MapFeed::startPeriodic()
{
    if (reloadPeriod == 0)
        return;
    if (!periodic)
        periodic = requests.relay(this, &MapFeed::onReloadTimer);
    // The first load goes out at once and the timer takes over when it ends. A load already
    // running is left to finish.
    if (!load)
        reload(requests.getSelector() | refreshFlags);
    else
        armReloadTimer();
}

void MapFeed::armReloadTimer()
{
    removeTimer(periodic, nullptr);
    addTimer(reloadPeriod, periodic, nullptr, false);
}

void MapFeed::onReloadTimer(IEvent*)
{
    // Reloading now would cancel the running load, and a device slower than the period would never
    // get to finish one.
    if (load)
        armReloadTimer();
    else
        reload(requests.getSelector() | refreshFlags);
}

void MapFeed::setRefresh(unsigned period, unsigned flags)
{
    if (periodic)
        removeTimer(periodic, nullptr);
    // Flags are only added to the selector: 1 with flags 4 becomes 5, and later calls do not take
    // bits away. A period of 0 leaves the timer off, as startPeriodic then returns at once.
    requests.setSelector(requests.getSelector() | flags);
    reloadPeriod = period;
    refreshFlags = flags;
    if (countingObservers > 0)
        startPeriodic();
}

void MapFeed::watchObject(IObject* object)
{
    if (Watch* w = watched.get(object)) {
        ++w->count;
        return;
    }
    object->addRef();  // held while watched
    watched.insert(object, Watch {1, false});
    // The first watched object starts the timer and is read at once, so it must be in the list by
    // now. Later ones wait for the next tick.
    if (watched.size() == 1) {
        objectRefresh = requests.relay(this, &MapFeed::onObjectRefreshTimer);
        onObjectRefreshTimer(nullptr);
    }
}

void MapFeed::unwatchObject(IObject* object)
{
    Watch* w = watched.get(object);
    if (!w)
        return;
    if (--w->count > 0)
        return;
    watched.erase(object);
    // Gives back the count taken in watchObject. It comes after the erase, since it may be the
    // object's last.
    object->release();
    if (watched.empty() && objectRefresh) {
        removeTimer(objectRefresh, nullptr);
        objectRefresh->cut();
        objectRefresh = nullptr;
    }
}

void MapFeed::onObjectRefreshTimer(IEvent*)
{
    // Collected first because the requests below may change the list. Objects whose flag is still
    // set are skipped until onGet clears it, so a slow device does not gather a pile of requests.
    vector<IObject*> due;
    for (auto& w : watched)
        if (!w.second.inFlight)
            due.push_back(w.first);
    for (IObject* object : due) {
        watched.get(object)->inFlight = true;
        refresh(object, refreshFlags);
    }
    if (objectRefresh)
        addTimer(kObjectRefreshMs, objectRefresh, nullptr, false);
}

void MapFeed::refresh(IObject* object, unsigned bits)
{
    if (!object || !host.owns(object) || !object->hasID())
        return;
    message msg;
    // The map's own selector is always included, so a single read asks for no less than that; bits
    // of 0 add nothing to it.
    requests.commonFields(msg, bits | requests.getSelector());
    msg.set(zq::STD_ID, object->getID());
    requests.request(kGetObject, msg, this, &MapFeed::onGet, object);
}

void MapFeed::onGet(MapReply const& r)
{
    message const& reply = r.msg;
    IObject* object = r.object;
    // Cleared before the checks below, or one failed reply would end the object's refreshes for
    // good.
    if (Watch* w = watched.get(object))
        w->inFlight = false;
    unsigned code = 0;
    bool failed = isError(reply, &code, nullptr);
    // A reply for an object that has left the map meanwhile changes nothing.
    if (!host.holds(object))
        return;
    if (!failed) {
        if (IPacker* packer = object->getPacker())
            packer->unpack(reply, object);
        host.dispatch(mapEvent::kChanged, object, object->getID(), false);
    } else if (code == zq::ERROR_UNKNOWNID) {
        host.takeOut(object, true, false);
    }
}
