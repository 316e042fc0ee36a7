#include <gtest/gtest.h>

#include <string>

#include "core/listener.h"
#include "qaw/window/notifier.h"
#include "qaw/window/window.h"

namespace {

struct Key : IBase {};

// A listener that counts its calls and may change the notifier while it runs.
struct Probe : EventListener {
    int calls = 0;
    IEvent* last = nullptr;
    IBase* key = nullptr;
    Probe* removeOther = nullptr;  // removes this one (same msg/value) during the call
    Probe* addOther = nullptr;     // adds this one during the call
    bool removeSelf = false;
    void invoke(IEvent* e) override
    {
        ++calls;
        last = e;
        WindowNotifier* n = getWindowNotifier();
        if (removeSelf)
            n->remove(key, this, 273, 0);
        if (removeOther)
            n->remove(key, removeOther, 273, 0);
        if (addOther)
            n->add(key, addOther, 273, 0);
    }
};

struct NotifierTest : ::testing::Test {
    Reference<Key> key = new Key;
    Reference<Probe> a = new Probe, b = new Probe, c = new Probe;
    WindowNotifier* n = getWindowNotifier();
    void SetUp() override { a->key = b->key = c->key = key; }
    void TearDown() override
    {
        n->removeAll(key);
        n->removeAll(key);
        n->removeAll(key);
    }
    void fire(unsigned msg, int value)
    {
        Reference<IEvent> e(createWindowEvent(nullptr, msg, value));
        n->fire(key, msg, value, e);
    }
};

TEST_F(NotifierTest, WildcardsMatchByMessageAndValue)
{
    n->add(key, a, 0, 0);
    n->add(key, b, 273, 0);
    n->add(key, c, 273, 9);
    struct {
        unsigned msg;
        int value;
        int a, b, c;
    } cases[] = {
        {273, 9, 1, 1, 1},
        {273, 3, 1, 1, 0},
        {78, 9, 1, 0, 0},
    };
    for (auto const& t : cases) {
        a->calls = b->calls = c->calls = 0;
        fire(t.msg, t.value);
        EXPECT_EQ(a->calls, t.a) << t.msg << "/" << t.value;
        EXPECT_EQ(b->calls, t.b) << t.msg << "/" << t.value;
        EXPECT_EQ(c->calls, t.c) << t.msg << "/" << t.value;
    }
}

TEST_F(NotifierTest, ListenerRemovingItselfIsNotCalledAgain)
{
    a->removeSelf = true;
    n->add(key, a, 273, 0);
    int count = a->getCount();
    fire(273, 1);
    fire(273, 1);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(a->getCount(), count - 1);  // the notifier let go of it
}

TEST_F(NotifierTest, LaterListenerRemovedDuringDispatchStillRunsOnce)
{
    a->removeOther = b;
    n->add(key, a, 273, 0);
    n->add(key, b, 273, 0);
    fire(273, 1);
    EXPECT_EQ(b->calls, 1);
    fire(273, 1);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(a->calls, 2);
}

TEST_F(NotifierTest, ListenerAddedDuringDispatchWaitsForTheNext)
{
    a->addOther = c;
    n->add(key, a, 273, 0);
    fire(273, 1);
    EXPECT_EQ(c->calls, 0);
    a->addOther = nullptr;
    fire(273, 1);
    EXPECT_EQ(c->calls, 1);
}

// A listener put first hears before those the key had; put first during a
// dispatch, it waits for the next one.
TEST_F(NotifierTest, ListenerPutFirstHearsFirst)
{
    struct Named : EventListener {
        Named(char name, std::string& heard) : name(name), heard(heard) {}
        void invoke(IEvent*) override
        {
            heard += name;
            if (addFirst)
                getWindowNotifier()->addFirst(key, addFirst, 273, 0);
            addFirst = nullptr;
        }
        char name;
        std::string& heard;
        IBase* key = nullptr;
        EventListener* addFirst = nullptr;
    };
    std::string heard;
    Reference<Named> x = new Named('x', heard), y = new Named('y', heard), z = new Named('z', heard);
    n->add(key, x, 273, 0);
    n->add(key, y, 273, 0);
    n->addFirst(key, z, 273, 0);
    fire(273, 1);
    EXPECT_EQ(heard, "zxy");
    n->remove(key, z, 273, 0);
    heard.clear();
    x->key = key;
    x->addFirst = z;
    fire(273, 1);
    EXPECT_EQ(heard, "xy");
    heard.clear();
    fire(273, 1);
    EXPECT_EQ(heard, "zxy");
}

TEST_F(NotifierTest, RemoveNeedsTheSameMessageAndValue)
{
    n->add(key, a, 273, 5);
    n->remove(key, a, 273, 0);
    n->remove(key, a, 78, 5);
    fire(273, 5);
    EXPECT_EQ(a->calls, 1);
    n->remove(key, a, 273, 5);
    fire(273, 5);
    EXPECT_EQ(a->calls, 1);
}

TEST_F(NotifierTest, EventOutlivesDispatchOnlyWhenKept)
{
    bool gone = false;
    struct Tracked : IEvent {
        bool* gone;
        explicit Tracked(bool* g) : gone(g) {}
        ~Tracked() override { *gone = true; }
    };
    n->add(key, a, 0, 0);
    n->fire(key, 2, 0, new Tracked(&gone));
    EXPECT_TRUE(gone);
}

TEST(WindowEvents, FieldsAndCounting)
{
    Reference<IWindow> w = new IWindow;
    {
        Reference<WindowEvent> e(createWindowEvent(w, 273, 9));
        EXPECT_EQ(w->getCount(), 2);
        EXPECT_EQ(e->getWindow(), w.get());
        EXPECT_EQ(e->getValue(), 9);
        EXPECT_EQ(e->getResult(), 0);
        EXPECT_EQ(e->getData(), 0);
        e->setControlId(5);
        e->setResult(7);
        EXPECT_EQ(e->getControlId(), 5);
        EXPECT_EQ(e->getResult(), 7);
    }
    EXPECT_EQ(w->getCount(), 1);
    Reference<MsgEvent> m(createMsgEvent(w, 0x1234, -5));
    EXPECT_EQ(m->getSource(), static_cast<IBase*>(w.get()));
    EXPECT_EQ(m->getMsg(), 0x1234u);
    EXPECT_EQ(m->getParam(), -5);
}

}  // namespace
