// The window notifier: (key, message, value) subscriptions with re-entrant
// dispatch. Each entry carries a use count: a dispatch raises the count of
// every entry it is about to visit, so an entry removed by a listener stays
// linked (and still matches) until the dispatch has passed it.
#include "qaw/window/notifier.h"

#include <stdlib.h>
#include <string.h>

#include "core/fatal.h"
#include "qaw/window/window.h"

namespace {

struct Entry {
    Entry* next;
    Entry* prev;
    Reference<EventListener> listener;
    unsigned msg;
    int value;
    int uses;
};

// One circular list per key, headed by a sentinel.
struct Ring {
    Entry head;
    Ring() { head.next = head.prev = &head; }
    bool empty() const { return head.next == &head; }
};

struct Slot {
    IBase* key;
    Ring* ring;
};

bool matches(Entry* e, unsigned msg, int value)
{
    return (e->msg == 0 || e->msg == msg) && (e->value == 0 || e->value == value);
}

}  // namespace

// Keys ordered by address, kept in a sorted array.
struct WindowNotifier::Impl {
    Slot* slots = nullptr;
    unsigned used = 0;
    unsigned capacity = 0;

    // Index of the first slot whose key is not below `key`.
    unsigned lowerBound(IBase* key) const
    {
        unsigned lo = 0, hi = used;
        while (lo < hi) {
            unsigned mid = (lo + hi) / 2;
            if (reinterpret_cast<uintptr_t>(slots[mid].key) < reinterpret_cast<uintptr_t>(key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    Ring* find(IBase* key) const
    {
        unsigned i = lowerBound(key);
        return i < used && slots[i].key == key ? slots[i].ring : nullptr;
    }

    Ring* findOrAdd(IBase* key)
    {
        unsigned i = lowerBound(key);
        if (i < used && slots[i].key == key)
            return slots[i].ring;
        if (used == capacity) {
            unsigned n = capacity ? capacity * 2 : 16;
            Slot* grown = static_cast<Slot*>(realloc(slots, n * sizeof(Slot)));
            if (!grown)
                abort();
            slots = grown;
            capacity = n;
        }
        memmove(slots + i + 1, slots + i, (used - i) * sizeof(Slot));
        slots[i].key = key;
        slots[i].ring = new Ring;
        ++used;
        return slots[i].ring;
    }

    void dropIfEmpty(IBase* key)
    {
        unsigned i = lowerBound(key);
        if (i < used && slots[i].key == key && slots[i].ring->empty()) {
            delete slots[i].ring;
            memmove(slots + i, slots + i + 1, (used - i - 1) * sizeof(Slot));
            --used;
        }
    }

    // Lowers the use count; unlinks the entry at 0. Answers the successor.
    static Entry* unuse(Entry* e)
    {
        Entry* next = e->next;
        if (--e->uses <= 0) {
            e->prev->next = e->next;
            e->next->prev = e->prev;
            delete e;
        }
        return next;
    }
};

WindowNotifier::WindowNotifier() : impl(new Impl) {}

WindowNotifier::~WindowNotifier()
{
    for (unsigned i = 0; i < impl->used; ++i) {
        Ring* r = impl->slots[i].ring;
        for (Entry* e = r->head.next; e != &r->head;) {
            Entry* next = e->next;
            delete e;
            e = next;
        }
        delete r;
    }
    free(impl->slots);
    delete impl;
}

constexpr AssertPoint kNullNotifierKey {"qaw/window", 167};

void WindowNotifier::add(IBase* key, EventListener* listener, unsigned msg, int value)
{
    insert(key, listener, msg, value, false);
}

void WindowNotifier::addFirst(IBase* key, EventListener* listener, unsigned msg, int value)
{
    insert(key, listener, msg, value, true);
}

void WindowNotifier::insert(IBase* key, EventListener* listener, unsigned msg, int value, bool first)
{
    if (!key)
        assertFailed(kNullNotifierKey);
    Ring* r = impl->findOrAdd(key);
    Entry* e = new Entry;
    e->listener = listener;
    e->msg = msg;
    e->value = value;
    e->uses = 1;
    Entry* before = first ? r->head.next : &r->head;
    e->next = before;
    e->prev = before->prev;
    before->prev->next = e;
    before->prev = e;
}

void WindowNotifier::remove(IBase* key, EventListener* listener, unsigned msg, int value)
{
    Ring* r = impl->find(key);
    if (!r)
        return;
    for (Entry* e = r->head.next; e != &r->head;) {
        if (e->listener.get() == listener && e->msg == msg && e->value == value)
            e = Impl::unuse(e);
        else
            e = e->next;
    }
    impl->dropIfEmpty(key);
}

void WindowNotifier::removeAll(IBase* key)
{
    Ring* r = impl->find(key);
    if (!r)
        return;
    for (Entry* e = r->head.next; e != &r->head;)
        e = Impl::unuse(e);
    impl->dropIfEmpty(key);
}

void WindowNotifier::fire(IBase* key, unsigned msg, int value, IEvent* event)
{
    Ring* r = impl->find(key);
    if (!r)
        return;
    // Hold the event so a listener that takes and drops a reference cannot
    // delete it under the later listeners.
    Reference<IEvent> hold(event);
    // Mark the entries this dispatch will visit: the last one present now
    // ends the walk, so entries appended by listeners are not visited.
    Entry* last = r->head.prev;
    for (Entry* e = r->head.next; e != &r->head; e = e->next)
        ++e->uses;
    Entry* e = r->head.next;
    for (;;) {
        bool atLast = e == last;
        if (matches(e, msg, value)) {
            Reference<EventListener> l(e->listener);
            l->invoke(event);
        }
        e = Impl::unuse(e);
        if (atLast)
            break;
    }
    // The ring itself outlives every entry raised above, since an empty ring
    // is only dropped once no dispatch holds an entry in it.
    impl->dropIfEmpty(key);
}

WindowNotifier* getWindowNotifier()
{
    static WindowNotifier* notifier = new WindowNotifier;
    return notifier;
}

namespace {

class WindowEventImpl : public WindowEvent {
public:
    WindowEventImpl(IWindow* window, unsigned code, int value) : window(window), code(code), value(value) {}
    IWindow* getWindow() override { return window; }
    int getValue() override { return value; }
    int getControlId() override { return controlId; }
    LPARAM getData() override { return data; }
    LRESULT getResult() override { return result; }
    void setData(LPARAM d) override { data = d; }
    void setControlId(int id) override { controlId = id; }
    void setResult(LRESULT r) override { result = r; }

private:
    Reference<IWindow> window;
    unsigned code;
    int value;
    int controlId = 0;
    LPARAM data = 0;
    LRESULT result = 0;
};

class MsgEventImpl : public MsgEvent {
public:
    MsgEventImpl(IBase* source, WPARAM msg, LPARAM param) : source(source), msg(msg), param(param) {}
    IBase* getSource() override { return source; }
    WPARAM getMsg() override { return msg; }
    LPARAM getParam() override { return param; }

private:
    Reference<IBase> source;
    WPARAM msg;
    LPARAM param;
};

}  // namespace

WindowEvent* createWindowEvent(IWindow* window, unsigned code, int value)
{
    return new WindowEventImpl(window, code, value);
}

MsgEvent* createMsgEvent(IBase* source, WPARAM msg, LPARAM param)
{
    return new MsgEventImpl(source, msg, param);
}
