/*
 * Runs the uptime and clock monitors against objects built from text descriptions, with a counting
 * owner in the device's place and virtual time in the clock's. A test writes a reading into the
 * object's slots, announces it through the owner, and then compares the getters, the owner's
 * counts and the pending timers. The monitors are reached through free functions and outlive a
 * call, so they have to be stopped before the object they watch and that object's type go away.
 * The last two tests cover the messages: which notice makes the clock read again, and what the
 * subscription sends.
 */
#include "app/main/clockmonitors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "core/convert/device.h"
#include "core/msgnames.h"
#include "gen/type/type.h"
#include "tests/gen/described_type.h"
#include "tests/support/fake_link.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/virtual_timers.h"

namespace {

// The owner of one object as a holder is: observers, refresh requests and
// local changes, counted.
class CountingOwner : public IObjectOwner {
public:
    void addObserver(IObject*, EventListener* listener) override
    {
        ++adds;
        observers.addListener(listener);
    }
    void removeObserver(IObject*, EventListener* listener) override
    {
        ++removes;
        observers.removeListener(listener);
    }
    void store(IObject*, EventListener*) override {}
    // Only counted, no answer follows: a test plays the device itself by writing slots and calling
    // deviceChanged().
    void refresh(IObject*, uint32_t) override { ++refreshes; }
    string getTypeKey() override { return string("test"); }
    void changed(IObject*) override { ++localChanges; }

    // A new reading arrived from the device.
    void deviceChanged() { observers.notify(new IEvent()); }
    // Compares running totals, so it stays true if a listener was added twice; a test that cares
    // about doubles looks at adds - removes.
    bool observed() const { return adds > removes; }

    Notifier observers;
    int adds = 0, removes = 0, refreshes = 0, localChanges = 0;
};

// Gives the slot's own storage inside the object, found by the name in the description. A write
// through it tells nobody, so a test can set several slots and then announce them as one reading
// with deviceChanged().
uint32_t& number(IObject* object, char const* slot)
{
    CType* type = object->getCType();
    return *const_cast<uint32_t*>(CType::numberIn(object, type->slot(slot)));
}

// Members are destroyed in reverse order: the object's reference first, then the owner it pointed
// to, and last the type it was created from. The type also has to come first because the
// initialiser of the object uses it.
struct Described {
    explicit Described(std::string const& text) : type(readDescribedType(text)), object(type->createObject())
    {
        object->setOwner(&owner);
    }
    // The monitors hold the object: they go before its type.
    ~Described()
    {
        stopClockMonitors();
        object->setOwner(nullptr);
    }
    std::unique_ptr<CType> type;
    CountingOwner owner;
    Reference<IObject> object;
};

char const* const kResources = "{name:'Resources', c:[{type:'interval', name:'Uptime', id:'u1'},"
                               "{type:'number', name:'jiffies', id:'u2'}]}";
char const* const kResourcesNoJiffies = "{name:'Resources', c:[{type:'interval', name:'Uptime', id:'u1'}]}";
char const* const kClock = "{name:'Clock', c:[{type:'clockdate', name:'Date', id:'u1'},"
                           "{type:'clocktime', name:'Time', id:'u2'},"
                           "{type:'timezone', name:'GMT Offset', id:'u3'}]}";

class ClockMonitors : public ::testing::Test {
protected:
    // By now a test's Described has usually stopped the monitors already, so stopping must work
    // with nothing running. It happens here while the timers, a member of the fixture, still
    // exist.
    void TearDown() override { stopClockMonitors(); }
    VirtualTimers timers;
};

// Four device changes are read; from the fifth on the monitor counts alone,
// a second a tick, and asks the device again after a minute.
TEST_F(ClockMonitors, UptimeCountsLocallyAfterFourChangesAndRereadsAfterSixtyTicks)
{
    // The second pass again expects four observed readings, so the count of readings must not
    // survive from the first.
    for (bool jiffies : {true, false}) {
        SCOPED_TRACE(jiffies ? "jiffies" : "uptime only");
        Described res(jiffies ? kResources : kResourcesNoJiffies);
        CountingOwner& owner = res.owner;
        startClockMonitors(res.object, nullptr);
        EXPECT_TRUE(owner.observed());
        for (unsigned i = 1; i <= 4; ++i) {
            number(res.object, "Uptime") = 100 * i;
            // The 7 keeps jiffies apart from a hundred times the uptime: reading 1 is 100 and
            // 10007, so a value computed from the uptime would show.
            if (jiffies)
                number(res.object, "jiffies") = 10000 * i + 7;
            owner.deviceChanged();
            EXPECT_EQ(getUptime(), 100 * i);
            EXPECT_EQ(hasJiffies(), jiffies);
            EXPECT_EQ(getJiffies(), jiffies ? 10000 * i + 7 : 0);
            EXPECT_TRUE(owner.observed());
            EXPECT_EQ(timers.size(), 0u);
        }
        number(res.object, "Uptime") = 500;
        if (jiffies)
            number(res.object, "jiffies") = 50000;
        owner.deviceChanged();
        EXPECT_FALSE(owner.observed());
        // The first local tick is a full second after the fifth reading.
        EXPECT_EQ(timers.untilNext(), 1000u);

        timers.advance(1000);
        EXPECT_EQ(number(res.object, "Uptime"), 501u);
        EXPECT_EQ(getUptime(), 501u);
        // One tick adds a second to the uptime and 100 to jiffies: 50000 becomes 50100. Without
        // the slot jiffies stay 0.
        EXPECT_EQ(getJiffies(), jiffies ? 50100u : 0u);
        EXPECT_EQ(owner.localChanges, 1);
        // 59 ticks in all, 500 + 59 = 559: one short of asking the device.
        timers.advance(58 * 1000);
        EXPECT_EQ(getUptime(), 559u);
        EXPECT_FALSE(owner.observed());
        EXPECT_EQ(owner.refreshes, 0);
        // The sixtieth tick still counts, then the timer goes, and the observer returns with one
        // refresh.
        timers.advance(1000);
        EXPECT_EQ(getUptime(), 560u);
        EXPECT_TRUE(owner.observed());
        EXPECT_EQ(owner.refreshes, 1);
        EXPECT_EQ(timers.size(), 0u);
        // The device's answer stops the local count again at once.
        number(res.object, "Uptime") = 561;
        // A single reading is enough this time; the four observed ones belong to the start only.
        owner.deviceChanged();
        EXPECT_FALSE(owner.observed());
        EXPECT_EQ(timers.size(), 1u);
        stopClockMonitors();
        EXPECT_EQ(getUptime(), 0u);
        EXPECT_EQ(timers.size(), 0u);
    }
}

// The clock asks at once, then ticks alone until the minute is full.
TEST_F(ClockMonitors, ClockTicksToTheFullMinuteThenRereads)
{
    Described clock(kClock);
    CountingOwner& owner = clock.owner;
    startClockMonitors(nullptr, clock.object);
    EXPECT_TRUE(owner.observed());
    EXPECT_EQ(owner.refreshes, 1);

    // 3600 + 45 is 45 seconds into a minute, so 15 ticks remain. The offset is negative but its
    // slot is unsigned: it is stored wrapped, and getGmtOffset() must give it back signed.
    number(clock.object, "Date") = 1709164800;
    number(clock.object, "Time") = 3600 + 45;
    number(clock.object, "GMT Offset") = uint32_t(-3600);
    owner.deviceChanged();
    EXPECT_EQ(getClockDate(), 1709164800u);
    EXPECT_EQ(getClockTime(), 3645u);
    EXPECT_EQ(getGmtOffset(), -3600);
    EXPECT_FALSE(owner.observed());
    EXPECT_EQ(timers.size(), 1u);

    // 3645 + 14 = 3659, the last second of the minute: every tick has been reported as a local
    // change and the device has not been asked again.
    timers.advance(14 * 1000);
    EXPECT_EQ(getClockTime(), 3659u);
    EXPECT_EQ(owner.refreshes, 1);
    EXPECT_EQ(owner.localChanges, 14);
    // 3660 is 61 * 60, a full minute, so this tick hands the clock back to the device.
    timers.advance(1000);
    EXPECT_EQ(getClockTime(), 3660u);
    EXPECT_TRUE(owner.observed());
    EXPECT_EQ(owner.refreshes, 2);
    EXPECT_EQ(timers.size(), 0u);
}

TEST_F(ClockMonitors, NoticeFromTheClockRereadsIt)
{
    Described clock(kClock);
    startClockMonitors(nullptr, clock.object);
    clock.owner.deviceChanged();
    ASSERT_FALSE(clock.owner.observed());

    struct Case {
        char const* name;
        std::vector<unsigned> from;
        unsigned command;
        bool notice;
    };
    // The first case is the genuine notice; the others each spoil one thing about it, the command
    // or the route.
    Case const cases[] = {
        {"the clock's notice", {24, 0}, kClockNotice, true},
        {"another command", {24, 0}, CMD_SUBSCRIBE, false},
        {"another object", {24, 2}, kClockNotice, false},
        {"a longer route", {24, 0, 1}, kClockNotice, false},
        {"no route", {}, kClockNotice, false},
    };
    int refreshes = clock.owner.refreshes;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        zq::message m;
        m.set(zq::SYS_CMD, c.command);
        // An empty route leaves the field out of the message altogether.
        if (!c.from.empty())
            m.set(zq::SYS_FROM, vector<unsigned>(c.from.data(), c.from.data() + c.from.size()));
        EXPECT_EQ(clockNoticeArrived(m), c.notice);
        refreshes += c.notice;
        EXPECT_EQ(clock.owner.refreshes, refreshes);
        // The start has already made one refresh. The first case makes it two and brings the
        // observer back, and as no reading arrives after that, it stays for the later cases.
        EXPECT_EQ(clock.owner.observed(), c.notice || refreshes > 1);
    }
    // Twice: still one observer.
    zq::message again;
    again.set(zq::SYS_CMD, kClockNotice);
    again.set(zq::SYS_FROM, vector<unsigned>(kClockPath, kClockPath + 2));
    EXPECT_TRUE(clockNoticeArrived(again));
    // observed() would not notice a second observer, so the difference itself is checked.
    EXPECT_EQ(clock.owner.adds - clock.owner.removes, 1);
}

TEST_F(ClockMonitors, SubscriptionGoesToTheClockWithoutReply)
{
    FakeLinkPlatform platform;
    releaseLooper();
    createConnection(false);
    Reference<RecordingProxy> proxy = new RecordingProxy;
    getLooper()->setProxy(proxy);
    subscribeToClock();
    ASSERT_EQ(proxy->sent.size(), 1u);
    zq::message const& m = proxy->sent[0];
    vector<unsigned> to = m.getU32Array(zq::SYS_TO);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0], 24u);
    EXPECT_EQ(to[1], 0u);
    EXPECT_EQ(m.get(zq::SYS_CMD, 0u), 0xFE0012u);
    EXPECT_EQ(m.get(zq::u32_id(0xFF0011), 0u), 0x60001u);
    // The default is false, so a message without the field passes as well.
    EXPECT_FALSE(m.get(zq::SYS_REPLYEXP, false));
    releaseLooper();
    releaseConnection();
}

}  // namespace
