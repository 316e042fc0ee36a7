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
    unsigned milliseconds;
};

}  // namespace

struct TimerManager::Impl {
    Reference<IWindow> window;
    Reference<EventListener> dispatcher;
    unsigned lastId = 0;
    map<unsigned, TimerEntry> timers;

    // The hidden window's handle, the window made on first use. A window
    // destroyed under its timers (they went with it) is made anew, and the
    // timers still armed are armed on it.
    HWND handle()
    {
        if (window && window->isRealized())
            return window->getHandle();
        bool lost = window;
        if (!dispatcher)
            dispatcher = newMemberListener(this, &Impl::dispatch);
        window = createNullWindow(WM_TIMER, dispatcher);
        if (!window) {
            logStream << "ERROR: TimerManager could not create null window" << endl;
            abort();
        }
        if (lost && window->isRealized())
            for (auto it = timers.begin(); it != timers.end(); ++it)
                SetTimer(window->getHandle(), it->first, it->second.milliseconds, nullptr);
        return window->getHandle();
    }
    // Stops a native timer; one whose window is gone has stopped already.
    void kill(UINT_PTR id)
    {
        if (window && window->isRealized())
            KillTimer(window->getHandle(), id);
    }

    void dispatch(IEvent* event)
    {
        UINT_PTR id = static_cast<MsgEvent*>(event)->getMsg();
        TimerEntry* entry = id <= 0xFFFFFFFFu ? timers.get((unsigned)id) : nullptr;
        if (!entry) {
            kill(id);
            return;
        }
        Reference<EventListener> listener = entry->listener;
        Reference<TimerEvent> timerEvent = new TimerEvent(entry->cookie);
        if (!entry->repeat) {
            timers.erase((unsigned)id);
            kill(id);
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
    TimerEntry entry {listener, cookie, repeat, milliseconds};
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
            impl->kill(it->first);
            impl->timers.erase(it);
        }
        it = next;
    }
}

void TimerManager::removeTimerByID(unsigned handle)
{
    unsigned id = handle + 1;
    if (impl->timers.erase(id))
        impl->kill(id);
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
