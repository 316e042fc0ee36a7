// The object map's feed: what keeps the map the device's table. It follows
// the table through a subscription under a credit of objects, loads it in
// pages (CMD_GETALL and its continuations), applies the notified elements,
// filters them on the device's side and its own, reloads the table
// periodically and re-reads watched objects. ObjectMap's IObjectMap
// operations of following and loading forward here; the feed keeps its own
// state and changes the map's objects through the steps of its `host`.
#pragma once

#include <stdint.h>

#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"
#include "core/tabledata.h"
#include "core/tree.h"
#include "core/vector.h"

class IFilterTest;
class IObject;
class MapEditor;
class MapHost;
class MapJournal;
class MapOrder;
class MapPolicies;
class MapRelay;
class MapRequest;
class MapRequests;
class ObjectIndex;
class RecordView;
struct MapReply;

class MapFeed {
public:
    // The owner wires the parts of the map the feed works with; `ordered`:
    // the map keeps the device's order.
    MapFeed(MapHost& host, ObjectIndex& objects, MapJournal& journal, MapOrder& order, MapRequests& requests,
        MapPolicies& policies, MapEditor& editor, bool ordered)
        : host(host),
          objects(objects),
          journal(journal),
          order(order),
          requests(requests),
          policies(policies),
          editor(editor),
          ordered(ordered)
    {
    }
    ~MapFeed();
    MapFeed(MapFeed const&) = delete;
    MapFeed& operator=(MapFeed const&) = delete;

    // ---- following ----
    // follow: start following now (asked to, or the map has observers).
    void enable(bool follow);
    void disable();
    // What the map's observers mean to the feed: the first one starts it
    // following, counting ones keep a periodic reload going, and the
    // objects they follow are watched while the map polls.
    void observerAdded(IObject* filter, bool counting, bool first);
    void observerRemoved(IObject* filter, bool counting, bool last);
    // The map's policies came: a table that streams no credit is loaded.
    void onPolicies(IEvent* event);

    // ---- loading ----
    // selector 0: the map's.
    void reload(unsigned selector);
    void cancelLoad();
    // The stamp of the current load, which the entries it confirms carry.
    uint8_t generation() const { return stamp; }
    void setView(unsigned value, string const& unavailable)
    {
        viewValue = value;
        unavailableText = unavailable;
    }
    void clearView();
    void setLoadedListener(EventListener* listener);
    string getErrorText(bool* isUnavailableText) const;
    string const& getStatusText() const { return statusText; }
    // The device's total when it told one, else kNoKey.
    unsigned total() const { return totalCount; }
    // An object the map added or removed itself changes a known total.
    void added();
    void removed();

    // ---- notifications ----
    // One element (one the editor kept back): false when it could not be
    // applied.
    bool applyElement(zq::message const& element, bool bulk);

    // ---- filters ----
    void setFilters(vector<IFilterTest*> const& tests);

    // ---- periodic reload and watched objects ----
    void setRefresh(unsigned period, unsigned flags);
    void watchObject(IObject* object);
    void unwatchObject(IObject* object);
    // Re-reads one object with these selector bits (and the map's).
    void refresh(IObject* object, unsigned bits);

    // The map goes: timers and the subscription are cut, following stops.
    void teardown();
    // The map's requests were cut: nothing of theirs is kept.
    void forget();

private:
    struct Watch {
        unsigned count;
        bool inFlight;
    };

    void startFollowing();
    void stopFollowing();
    void subscribeMessage(zq::message& msg);
    // Field 0xfe0016: the device-side filter records, when there are any.
    void putFilterRecords(zq::message& msg) const;
    void onLoad(MapReply const& reply);
    // Objects the current load has not confirmed, in id order.
    vector<IObject*> unconfirmedObjects();
    void onNotify(IEvent* event);
    // The applying of one element, from a message or read in place.
    template <class Element> bool apply(Element const& element, bool bulk);
    // apply for a notification: the request filter first, and an element
    // that fails while adds are in flight kept for later.
    template <class Element> void applyNotified(Element const& element, bool bulk);
    void startPeriodic();
    void armReloadTimer();
    void onReloadTimer(IEvent* event);
    void onObjectRefreshTimer(IEvent* event);
    void onGet(MapReply const& reply);

    MapHost& host;
    ObjectIndex& objects;
    MapJournal& journal;
    MapOrder& order;
    MapRequests& requests;
    MapPolicies& policies;
    MapEditor& editor;
    bool const ordered;

    // following
    bool enabled = false;
    bool tornDown = false;
    Reference<MapRelay> subscription;
    // Objects the device may still send before the next top-up.
    unsigned credit = 0;

    // loading
    MapRequest* load = nullptr;
    bool loadContinued = false;
    unsigned loadSelector = 0;
    // The id the last loaded object had: the next goes after it.
    unsigned previousId = kNoKey;
    // Numbers the loads: an entry whose stamp differs from it was in the map
    // when the current load began and has not been confirmed by it. A stamp
    // per entry, not a set of ids: a reload of a large table would otherwise
    // insert and erase every id. A byte, from 1 up: at its wrap every stamp
    // goes back to 0.
    uint8_t stamp = 1;
    unsigned viewValue = 0;
    string unavailableText;
    Reference<EventListener> loadedListener;
    string errorText;
    bool errorIsUnavailable = false;
    string statusText;
    unsigned totalCount = kNoKey;

    // filters
    vector<Reference<IFilterTest>> localFilters;
    vector<zq::message> filterRecords;

    // periodic reload and watched objects
    unsigned reloadPeriod = 0;
    unsigned refreshFlags = 0;
    // Observers that keep the periodic reload going.
    unsigned countingObservers = 0;
    Reference<MapRelay> periodic;
    Reference<MapRelay> objectRefresh;
    map<IObject*, Watch> watched;
};
