/*
 * Delivers events to listeners, one at a time or through a notifier's list, holding counted
 * references so that nobody involved dies in mid-call. Removal during a delivery only blanks the
 * slot, which keeps the running loop's indices valid. When the outermost delivery ends, the
 * blanked slots are squeezed out.
 */
#include "core/listener.h"

void deliverEvent(EventListener* listener, IEvent* event)
{
    Reference<IEvent> keepEvent(event);
    Reference<EventListener> keepListener(listener);
    listener->invoke(event);
}

void Notifier::addListener(EventListener* listener)
{
    if (!listener)
        return;
    items.push_back(Reference<EventListener>(listener));
    ++live;
}

void Notifier::removeListener(EventListener* listener)
{
    // Drops the first match only, so a listener added twice stays registered once.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].get() == listener) {
            --live;
            if (notifying)
                items[i] = nullptr;
            else
                items.erase(items.begin() + i);
            return;
        }
    }
}

bool Notifier::hasListener(EventListener* listener) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (listener && items[i].get() == listener)
            return true;
    return false;
}

void Notifier::notify(IEvent* event)
{
    Reference<IEvent> keepEvent(event);
    // Keeps this notifier alive too, when it is counted, while listeners run.
    auto keepSelf = keepAlive<IBase>(this);
    ++notifying;
    // Listeners added during the delivery wait for the next one.
    size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        // A local reference, because the listener may remove itself or cause the list to
        // reallocate.
        Reference<EventListener> listener = items[i];
        if (listener)
            listener->invoke(event);
    }
    // A nested delivery must not compact: the outer loop still indexes these slots.
    if (--notifying == 0)
        compact();
}

void Notifier::compact()
{
    if (live == items.size())
        return;
    size_t out = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]) {
            if (out != i)
                items[out] = static_cast<Reference<EventListener>&&>(items[i]);
            ++out;
        }
    }
    items.resize(out);
}
