// Every timer of the program: window timers of one hidden window, turned into
// EventListener calls with a caller-chosen cookie.
#pragma once

#include "core/listener.h"

// What a timer's listener receives.
class TimerEvent : public IEvent {
public:
    explicit TimerEvent(void* cookie) : cookie(cookie) {}
    void* getCookie() const { return cookie; }

private:
    void* cookie;
};

// The process-wide manager, made on first use and never destroyed. A one-shot
// timer is removed before its listener runs, so the listener may arm new
// timers, remove timers (its own handle included) or drop its owner.
class TimerManager {
public:
    static TimerManager* get();

    // Arms a timer; answers its handle (the first timer of the process gets 0).
    unsigned addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat);
    // Stops every timer with this listener and cookie.
    void removeTimer(EventListener* listener, void* cookie);
    // Stops the timer with this handle; nothing when it is not armed.
    void removeTimerByID(unsigned handle);
    bool hasTimer(EventListener* listener, void* cookie);

    // Makes the next timer id follow `id` (for tests of the id wrap).
    void setLastId(unsigned id);

    struct Impl;

private:
    TimerManager();
    Impl* impl;
};

unsigned addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat);
void removeTimer(EventListener* listener, void* cookie);
void removeTimerByID(unsigned handle);
bool hasTimer(EventListener* listener, void* cookie);
