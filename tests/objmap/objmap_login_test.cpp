// What a map takes from the program around it: the logged-in user's rights
// open what the device's policies leave unsaid, and every map is a named
// object provider under its type key for as long as it lives.
#include "api/login/login.h"
#include "core/provider.h"
#include "tests/objmap/objmap_support.h"
#include "tests/support/login_rights.h"
#include "tests/support/object_consumer.h"

namespace objmaptest {
namespace {

struct LoginMapTest : MapTest {
    void TearDown() override
    {
        releaseLogin();
        MapTest::TearDown();
    }
};

// The policy reply names only the credit command: the rest is the login's.
TEST_F(LoginMapTest, TheLoginsRightsOpenWhatThePoliciesLeaveOut)
{
    struct Case {
        unsigned bits;
        bool get;
        bool write;
    } const cases[] = {
        {0, false, false}, {0x40, true, false}, {0x80, false, true}, {0xC0, true, true},
        {0x4001, false, false},  // show passwords only
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bits);
        grantLoginRights(c.bits);
        Reference<IObjectMap> map = createOrderedObjectMap(makeRow, kPath, true, true, 0x80);
        Reference<Events> events = new Events;
        follow(map, events, true);
        EXPECT_EQ(map->mayGetAll(), c.get);
        EXPECT_EQ(map->mayAdd(), c.write);
        EXPECT_EQ(map->mayRemove(), c.write);
        EXPECT_EQ(map->mayMove(), c.write);
        map->removeObserver(events);
        map->teardown();
        proxy->sent.clear();
    }
}

TEST_F(LoginMapTest, AMapIsFoundByItsTypeKeyUntilItIsTornDown)
{
    grantLoginRights(0xC0);
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, true, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    notify(subscription, {element(5)});
    Reference<IObject> row = map->findObject(5);
    ASSERT_TRUE(row);
    string key = map->getTypeKey();

    RecordingConsumer found;
    lookupObject(key, string(), 5, &found);
    EXPECT_EQ(found.calls, 1);
    EXPECT_EQ(found.got.get(), static_cast<IBase*>(row.get()));

    map->removeObserver(events);
    map->teardown();
    RecordingConsumer gone;
    lookupObject(key, string(), 5, &gone);
    EXPECT_EQ(gone.calls, 1);
    EXPECT_EQ(gone.got.get(), nullptr);
}

}  // namespace
}  // namespace objmaptest
