// The convertor interface's defaults and the notifier and enumeration joiners.
#include <gtest/gtest.h>

#include "core/convert/convertor.h"
#include "core/enum.h"
#include "core/listener.h"

namespace {

struct Counter : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

struct Event : IEvent {};

TEST(ConvertorInterface, JoinNotifiers)
{
    EXPECT_EQ(joinNotifiers(nullptr, nullptr), nullptr);
    // Two separate sources, so that the count can show that a listener on the joined notifier
    // hears both.
    Reference<Notifier> a = new Notifier(), b = new Notifier();
    EXPECT_EQ(joinNotifiers(a, nullptr), a.get());  // the same object, not a new one
    EXPECT_EQ(joinNotifiers(nullptr, b), b.get());
    Reference<INotifier> joined = joinNotifiers(a, b);
    Reference<Counter> l = new Counter();
    joined->addListener(l);
    a->notify(new Event());
    b->notify(new Event());
    EXPECT_EQ(l->calls, 2);
    // Removing from the joined notifier must also detach the listener from the sources, or the
    // next event would raise the count to 3.
    joined->removeListener(l);
    a->notify(new Event());
    EXPECT_EQ(l->calls, 2);
}

MapEntry const kFirst[] = {{1, "one"}, {2, "two"}, {0, nullptr}};
// The id 2 is in both tables under different names, to show which one wins.
MapEntry const kSecond[] = {{2, "deux"}, {3, "trois"}, {0, nullptr}};

TEST(ConvertorInterface, JoinAndExtendEnums)
{
    Reference<IEnum> joined = joinEnums(createEnum(kFirst), createEnum(kSecond));
    EXPECT_EQ(joined->cast(iid::Enum), static_cast<void*>(joined.get()));
    vector<unsigned> ids;
    joined->getValues(ids);
    // Ids are listed from both sides without removing duplicates: 1, 2, 2 and 3.
    EXPECT_EQ(ids.size(), 4u);
    string name;
    EXPECT_TRUE(joined->lookup(2, &name));
    EXPECT_EQ(name, "two");  // the first asked wins
    EXPECT_TRUE(joined->lookup(3, &name));
    EXPECT_EQ(name, "trois");

    // The id 1 already exists, so both entries are listed, and the added name hides "one" in a
    // lookup.
    Reference<IEnum> extended = addEnumValue(createEnum(kFirst), 1, "any");
    ids.clear();
    extended->getValues(ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 1u);  // the added id comes first
    EXPECT_TRUE(extended->lookup(1, &name));
    EXPECT_EQ(name, "any");
    EXPECT_EQ(extended->cast(iid::Enum), static_cast<void*>(extended.get()));
    // A null base is allowed: only the added id is known, and there is no notifier to pass on.
    Reference<IEnum> alone = addEnumValue(nullptr, 9, "none");
    EXPECT_FALSE(alone->lookup(1, &name));
    EXPECT_EQ(alone->getNotifier(), nullptr);
}

}  // namespace
