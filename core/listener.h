// Event listeners: the one callback type of the program, and counted events.
#pragma once

#include "core/base.h"
#include "core/vector.h"

// Root of every event. Events answer no interface query: a listener knows from
// its source which kind it receives and converts the pointer itself.
class IEvent : public virtual IBase {
public:
    ~IEvent() override {}
};

// A counted callback with one operation. Sources keep a Reference<> to each
// listener they hold and take another one around a call when the listener may
// drop itself from inside invoke().
class EventListener : public virtual IBase {
public:
    virtual void invoke(IEvent* event) = 0;
};

// Common base of the listeners bound to an object and a member function.
class MemberListener : public EventListener {};

// Calls target->*method(event). The target is not counted: it must unregister
// the listener before it dies. T is the class that declares the method, so a
// virtual method reaches the target's most derived override at call time.
template <class T, class R = void> class MethodListener : public MemberListener {
public:
    typedef R (T::*Method)(IEvent*);
    MethodListener(T* target, Method method) : target(target), method(method) {}
    void invoke(IEvent* event) override { (target->*method)(event); }

private:
    T* const target;
    Method const method;
};

// As MethodListener, but keeps its target alive until the listener is gone.
// Only for targets that are counted objects.
template <class T, class R = void> class RefMethodListener : public MemberListener {
public:
    typedef R (T::*Method)(IEvent*);
    RefMethodListener(T* target, IBase* counted, Method method)
        : target(target), method(method), owner(counted)
    {
    }
    void invoke(IEvent* event) override { (target->*method)(event); }

private:
    T* const target;
    Method const method;
    Reference<IBase> owner;
};

// Calls a plain function.
class FunctionListener : public EventListener {
public:
    typedef void (*Function)(IEvent*);
    explicit FunctionListener(Function function) : function(function) {}
    void invoke(IEvent* event) override { function(event); }

private:
    Function const function;
};

// A new listener (count 0) calling target->method(event); U is deduced from
// the method, so methods of a base class (virtual or not) bind as well.
template <class T, class U, class R>
inline MethodListener<U, R>* newMemberListener(T* target, R (U::*method)(IEvent*))
{
    return new MethodListener<U, R>(target, method);
}

// As newMemberListener, but the listener holds one reference to the target
// (none when the target is null) and releases it when it is destroyed.
template <class T, class U, class R>
inline RefMethodListener<U, R>* newRefMemberListener(T* target, R (U::*method)(IEvent*))
{
    IBase* counted = target;
    return new RefMethodListener<U, R>(target, counted, method);
}

// Delivers one event to one listener, holding both for the duration of the
// call: the event survives even if no one else references it, and the
// listener may release its last other reference from inside invoke().
// An event nobody else holds is deleted on return.
void deliverEvent(EventListener* listener, IEvent* event);

// Change notifier: several listeners follow one value. Listeners are
// identified by address.
class INotifier : public virtual IBase {
public:
    virtual void addListener(EventListener* listener) = 0;
    virtual void removeListener(EventListener* listener) = 0;
};

// A ready INotifier: keeps a counted reference to every listener added and
// calls them in the order they were added. Listeners may add or remove
// listeners (themselves included) while being called; a listener removed
// before its turn is not called, one added during a notify waits for the next.
class Notifier : public INotifier {
public:
    Notifier() : live(0), notifying(0) {}
    Notifier(Notifier const&) = delete;
    Notifier& operator=(Notifier const&) = delete;

    void addListener(EventListener* listener) override;
    void removeListener(EventListener* listener) override;
    bool hasListener(EventListener* listener) const;
    unsigned size() const { return live; }
    bool empty() const { return live == 0; }

    // Takes a reference to the event for the whole delivery, so an event made
    // with count 0 is deleted afterwards unless a listener kept it.
    void notify(IEvent* event);

private:
    void compact();

    // Entries removed during a notify() are left null and dropped afterwards,
    // so the running delivery's indices stay put.
    vector<Reference<EventListener>> items;
    unsigned live;       // non-null entries
    unsigned notifying;  // nesting depth of notify()
};
