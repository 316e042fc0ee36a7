#include "core/listener.h"
#include "core/loginresult.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An event that reports its destruction.
class ProbeEvent : public IEvent {
public:
    explicit ProbeEvent(bool* gone) : gone(gone) {}
    ~ProbeEvent() override { *gone = true; }

private:
    bool* gone;
};

class Target : public virtual IBase {
public:
    explicit Target(bool* gone = nullptr) : gone(gone) {}
    ~Target() override
    {
        if (gone)
            *gone = true;
    }
    void onEvent(IEvent* e)
    {
        ++calls;
        last = e;
    }
    virtual void onVirtual(IEvent*) { log.push_back("base"); }
    int calls = 0;
    IEvent* last = nullptr;
    std::vector<const char*> log;

private:
    bool* gone;
};

class Derived : public Target {
public:
    void onVirtual(IEvent*) override { log.push_back("derived"); }
};

// A target whose method comes from a class it inherits virtually.
class Mixin : public virtual IBase {
public:
    void onMixin(IEvent*) { ++mixinCalls; }
    int mixinCalls = 0;
};
class Joined : public Target, public virtual Mixin {};

int functionCalls = 0;
void plainFunction(IEvent*) { ++functionCalls; }

}  // namespace

TEST(Listener, MemberListenerIsBornUncountedAndLeavesItsTarget)
{
    bool targetGone = false;
    Target* target = new Target(&targetGone);
    Reference<Target> keep(target);
    EventListener* l = newMemberListener(target, &Target::onEvent);
    EXPECT_EQ(l->getCount(), 0);
    {
        Reference<EventListener> r(l);
        EXPECT_EQ(l->getCount(), 1);
        r->invoke(nullptr);
        EXPECT_EQ(target->calls, 1);
    }
    EXPECT_FALSE(targetGone);
    EXPECT_EQ(target->getCount(), 1);
}

TEST(Listener, RefMemberListenerHoldsExactlyOneReference)
{
    bool targetGone = false;
    Target* target = new Target(&targetGone);
    Reference<Target> keep(target);
    {
        Reference<EventListener> r(newRefMemberListener(target, &Target::onEvent));
        EXPECT_EQ(target->getCount(), 2);
        keep = nullptr;
        EXPECT_FALSE(targetGone);
        r->invoke(nullptr);
        EXPECT_EQ(target->calls, 1);
    }
    EXPECT_TRUE(targetGone);

    // A null target counts nothing.
    Reference<EventListener> none(newRefMemberListener(static_cast<Target*>(nullptr), &Target::onEvent));
    EXPECT_EQ(none->getCount(), 1);
}

TEST(Listener, VirtualMethodsReachTheOverrideAtCallTime)
{
    Reference<Derived> d(new Derived);
    Reference<EventListener> l(newMemberListener(d.get(), &Target::onVirtual));
    l->invoke(nullptr);
    EXPECT_EQ(d->log, (std::vector<const char*> {"derived"}));

    Reference<Joined> j(new Joined);
    Reference<EventListener> m(newMemberListener(j.get(), &Mixin::onMixin));
    Reference<EventListener> n(newRefMemberListener(j.get(), &Mixin::onMixin));
    m->invoke(nullptr);
    n->invoke(nullptr);
    EXPECT_EQ(j->mixinCalls, 2);
    EXPECT_EQ(j->getCount(), 2);
}

TEST(Listener, FunctionListenerCallsItsFunction)
{
    functionCalls = 0;
    Reference<EventListener> l(new FunctionListener(&plainFunction));
    l->invoke(nullptr);
    l->invoke(nullptr);
    EXPECT_EQ(functionCalls, 2);
}

namespace {

// Removes itself from the notifier it is registered with when invoked, then
// keeps working on its own fields: a listener freed too early shows here.
class SelfRemover : public EventListener {
public:
    SelfRemover(Notifier* n, bool* gone) : notifier(n), gone(gone) {}
    ~SelfRemover() override { *gone = true; }
    void invoke(IEvent*) override
    {
        notifier->removeListener(this);
        ++calls;
        afterRemoval = calls;
    }
    Notifier* notifier;
    bool* gone;
    int calls = 0;
    int afterRemoval = 0;
};

// Keeps the event it receives.
class Keeper : public EventListener {
public:
    void invoke(IEvent* e) override { kept = e; }
    Reference<IEvent> kept;
};

}  // namespace

TEST(Listener, ListenerMayDropItsLastReferenceFromInsideInvoke)
{
    Notifier notifier;
    bool gone = false;
    notifier.addListener(new SelfRemover(&notifier, &gone));
    EXPECT_EQ(notifier.size(), 1u);
    bool eventGone = false;
    notifier.notify(new ProbeEvent(&eventGone));
    EXPECT_TRUE(gone);
    EXPECT_TRUE(eventGone);
    EXPECT_TRUE(notifier.empty());

    // The same through deliverEvent, with the source dropping its entry.
    gone = false;
    Reference<EventListener> held(new SelfRemover(&notifier, &gone));
    notifier.addListener(held);
    EventListener* raw = held.get();
    held = nullptr;
    deliverEvent(raw, nullptr);
    EXPECT_TRUE(gone);
}

TEST(Listener, EventsLiveAsLongAsSomeoneHoldsThem)
{
    Notifier notifier;
    Reference<Target> t(new Target);
    notifier.addListener(newMemberListener(t.get(), &Target::onEvent));
    bool gone = false;
    ProbeEvent* e = new ProbeEvent(&gone);
    notifier.notify(e);
    EXPECT_EQ(t->calls, 1);
    EXPECT_EQ(t->last, e);
    EXPECT_TRUE(gone);

    Reference<Keeper> keeper(new Keeper);
    notifier.addListener(keeper);
    gone = false;
    notifier.notify(new ProbeEvent(&gone));
    EXPECT_FALSE(gone);
    keeper->kept = nullptr;
    EXPECT_TRUE(gone);

    gone = false;
    deliverEvent(newMemberListener(t.get(), &Target::onEvent), new ProbeEvent(&gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(t->calls, 3);
}

namespace {

// Records its name in a shared log and optionally changes the notifier.
class Step : public EventListener {
public:
    Step(std::vector<int>* log, int id) : log(log), id(id) {}
    void invoke(IEvent*) override
    {
        log->push_back(id);
        if (removeOther)
            notifier->removeListener(removeOther);
        if (addOther)
            notifier->addListener(addOther);
    }
    std::vector<int>* log;
    int id;
    Notifier* notifier = nullptr;
    EventListener* removeOther = nullptr;
    EventListener* addOther = nullptr;
};

}  // namespace

TEST(Listener, NotifierOrderAndChangesDuringDelivery)
{
    std::vector<int> log;
    Notifier notifier;
    Reference<Step> a(new Step(&log, 1)), b(new Step(&log, 2)), c(new Step(&log, 3)), d(new Step(&log, 4));
    notifier.addListener(a);
    notifier.addListener(b);
    notifier.addListener(c);
    EXPECT_EQ(a->getCount(), 2);

    // a removes c before its turn and adds d, which waits for the next round.
    a->notifier = &notifier;
    a->removeOther = c;
    a->addOther = d;
    notifier.notify(nullptr);
    EXPECT_EQ(log, (std::vector<int> {1, 2}));
    EXPECT_EQ(c->getCount(), 1);
    EXPECT_EQ(notifier.size(), 3u);

    log.clear();
    a->removeOther = nullptr;
    a->addOther = nullptr;
    notifier.notify(nullptr);
    EXPECT_EQ(log, (std::vector<int> {1, 2, 4}));

    notifier.removeListener(b);
    notifier.removeListener(b);  // absent: nothing happens
    EXPECT_FALSE(notifier.hasListener(b));
    EXPECT_TRUE(notifier.hasListener(d));
    EXPECT_EQ(b->getCount(), 1);
    log.clear();
    notifier.notify(nullptr);
    EXPECT_EQ(log, (std::vector<int> {1, 4}));
}

TEST(Listener, CountedNotifierSurvivesItsOwnerLettingGoDuringDelivery)
{
    Reference<Notifier> owner(new Notifier);
    struct Dropper : EventListener {
        Reference<Notifier>* owner;
        void invoke(IEvent*) override { *owner = nullptr; }
    };
    Dropper* d = new Dropper;
    d->owner = &owner;
    owner->addListener(d);
    std::vector<int> log;
    Reference<Step> after(new Step(&log, 9));
    owner->addListener(after);
    owner->notify(nullptr);
    EXPECT_EQ(owner.get(), nullptr);
    EXPECT_EQ(log, (std::vector<int> {9}));
    EXPECT_EQ(after->getCount(), 1);
}

namespace {

class LoginWatcher : public virtual IBase {
public:
    void onLogin(IEvent* e)
    {
        LoginResult* r = static_cast<LoginResult*>(e);
        noAnswer = r->noAnswer();
        success = r->isSuccess();
        ++calls;
    }
    bool noAnswer = false;
    bool success = false;
    int calls = 0;
};

}  // namespace

TEST(Listener, LoginResultReachesTheLoginListener)
{
    struct Case {
        bool success, noAnswer;
    } cases[] = {{false, true}, {false, false}, {true, false}};
    Reference<LoginWatcher> w(new LoginWatcher);
    Reference<EventListener> l(newMemberListener(w.get(), &LoginWatcher::onLogin));
    for (auto const& c : cases) {
        LoginResult* r = createLoginResult(c.success, c.noAnswer);
        EXPECT_EQ(r->getCount(), 0);
        EXPECT_EQ(r->cast(iid::Window), nullptr);
        deliverEvent(l, r);
        EXPECT_EQ(w->success, c.success);
        EXPECT_EQ(w->noAnswer, c.noAnswer);
    }
    EXPECT_EQ(w->calls, 3);
}
