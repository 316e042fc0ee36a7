#include "qaw/window/timer.h"

#include <stdlib.h>
#include <windows.h>

#include "core/stream.h"
#include "core/tree.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "qaw/window/window.h"

namespace {

struct TimerEntry {
    Reference<EventListener> listener;
    void* cookie;
    bool repeat;
};

}  // namespace

struct TimerManager::Impl {
    Reference<IWindow> window;
    Reference<EventListener> dispatcher;
    unsigned lastId = 0;
    map<unsigned, TimerEntry> timers;

    HWND handle()
    {
        if (!window) {
            dispatcher = newMemberListener(this, &Impl::dispatch);
            window = createNullWindow(WM_TIMER, dispatcher);
            if (!window) {
                logStream << "ERROR: TimerManager could not create null window" << endl;
                abort();
            }
        }
        return window->getHandle();
    }

    void dispatch(IEvent* event)
    {
        UINT_PTR id = static_cast<MsgEvent*>(event)->getMsg();
        TimerEntry* entry = id <= 0xFFFFFFFFu ? timers.get((unsigned)id) : nullptr;
        if (!entry) {
            KillTimer(handle(), id);
            return;
        }
        Reference<EventListener> listener = entry->listener;
        Reference<TimerEvent> timerEvent = new TimerEvent(entry->cookie);
        if (!entry->repeat) {
            timers.erase((unsigned)id);
            KillTimer(handle(), id);
        }
        listener->invoke(timerEvent);
    }
};

TimerManager::TimerManager() : impl(new Impl) {}

TimerManager* TimerManager::get()
{
    static TimerManager* manager = new TimerManager;
    return manager;
}

unsigned TimerManager::addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat)
{
    unsigned id = impl->lastId == 0xFFFFFFFFu ? 1 : impl->lastId + 1;
    impl->lastId = id;
    SetTimer(impl->handle(), id, milliseconds, nullptr);
    // A live id reused after a wrap replaces the old entry; SetTimer above has
    // already re-armed the native timer under the same id.
    TimerEntry entry {listener, cookie, repeat};
    TimerEntry* old = impl->timers.get(id);
    if (old)
        *old = entry;
    else
        impl->timers.insert(id, entry);
    return id - 1;
}

void TimerManager::removeTimer(EventListener* listener, void* cookie)
{
    auto it = impl->timers.begin();
    while (it != impl->timers.end()) {
        auto next = it;
        ++next;
        if (it->second.listener.get() == listener && it->second.cookie == cookie) {
            KillTimer(impl->handle(), it->first);
            impl->timers.erase(it);
        }
        it = next;
    }
}

void TimerManager::removeTimerByID(unsigned handle)
{
    unsigned id = handle + 1;
    if (impl->timers.erase(id))
        KillTimer(impl->handle(), id);
}

bool TimerManager::hasTimer(EventListener* listener, void* cookie)
{
    for (auto it = impl->timers.begin(); it != impl->timers.end(); ++it) {
        if (it->second.listener.get() == listener && it->second.cookie == cookie)
            return true;
    }
    return false;
}

void TimerManager::setLastId(unsigned id) { impl->lastId = id; }
