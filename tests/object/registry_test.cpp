#include <gtest/gtest.h>

#include "api/container/containermap.h"
#include "api/object/registry.h"
#include "tests/object/device_fixture.h"

namespace {

int a, b, c;  // stand-ins for containers: only their addresses matter

TEST(Registry, FindsTheFirstLiveContainerForAnEqualPath)
{
    ContainerRegistry registry;
    unsigned const first[] = {1, 20, 3, 0xFFFFFFFF};
    unsigned const same[] = {1, 20, 3, 0xFFFFFFFF};  // equal content, another array
    unsigned const prefix[] = {1, 20, 0xFFFFFFFF};
    unsigned const longer[] = {1, 20, 3, 4, 0xFFFFFFFF};
    registry.add(&a, first);
    registry.add(&b, same);
    registry.add(&c, prefix);
    EXPECT_EQ(registry.find(same), &a);
    EXPECT_EQ(registry.find(prefix), &c);
    EXPECT_EQ(registry.find(longer), nullptr);
    registry.remove(&a);
    EXPECT_EQ(registry.find(first), &b);
    registry.remove(&b);
    EXPECT_EQ(registry.find(first), nullptr);
    registry.remove(&b);  // twice: nothing
    EXPECT_EQ(registry.size(), 1u);
}

// A hop far beyond anything registered costs nothing: the registry is keyed
// by hop, not sized by it.
TEST(Registry, AHugeHopNeitherMatchesNorGrowsTheRegistry)
{
    ContainerRegistry registry;
    unsigned const path[] = {2, 5, 0xFFFFFFFF};
    unsigned const far[] = {0xFFFFFFF0, 5, 0xFFFFFFFF};
    registry.add(&a, path);
    EXPECT_EQ(registry.find(far), nullptr);
    EXPECT_EQ(registry.size(), 1u);
    registry.add(&b, far);
    EXPECT_EQ(registry.find(far), &b);
    EXPECT_EQ(registry.size(), 2u);
}

// The children of a container map share one path and differ by address key:
// each is found under its own key, none under the bare path.
TEST(Registry, ChildrenSharingAPathAreFoundByTheirKey)
{
    ContainerRegistry registry;
    unsigned const path[] = {1, 7, 0xFFFFFFFF};
    registry.add(&a, path);
    registry.add(&b, path);
    registry.setKey(&a, 7);
    registry.setKey(&b, 9);
    EXPECT_EQ(registry.find(path, 7), &a);
    EXPECT_EQ(registry.find(path, 9), &b);
    EXPECT_EQ(registry.find(path), nullptr);
    EXPECT_EQ(registry.find(path, 8), nullptr);
    registry.add(&c, path);
    EXPECT_EQ(registry.find(path), &c);
}

TEST(Registry, PathsWithoutEndMarkerWithinTheLimitNeverMatch)
{
    std::vector<unsigned> endless(kMaxPathHops + 4, 1);
    std::vector<unsigned> other(kMaxPathHops + 4, 1);
    EXPECT_FALSE(samePath(endless.data(), other.data()));
    std::vector<unsigned> longest(kMaxPathHops + 1, 1);
    longest.back() = 0xFFFFFFFF;
    EXPECT_TRUE(samePath(longest.data(), longest.data()));
}

}  // namespace

namespace {

void* makeRecord(zq::message const&) { return static_cast<IObject*>(new objtest::Record); }

class MapRegistry : public objtest::DeviceTest {};

// Every child of a container map asks the same path with its own key: the
// registry gives each key its own child, and a map leaves when it goes.
TEST_F(MapRegistry, ContainerChildrenAreFoundUnderTheirOwnKey)
{
    static unsigned const path[] = {1, 90, 0xFFFFFFFF};
    unsigned const copy[] = {1, 90, 0xFFFFFFFF};
    Reference<IContainerMap> container = createContainerMap(makeRecord, path, false);
    IObjectMap* seven = container->getMap(7);
    IObjectMap* nine = container->getMap(9);
    EXPECT_NE(seven, nine);
    EXPECT_EQ(getObjectMap(copy, 7), seven);
    EXPECT_EQ(getObjectMap(copy, 9), nine);
    EXPECT_EQ(getObjectMap(copy), nullptr);

    Reference<IObjectMap> plain = createObjectMap(makeRecord, path, false, 0x80);
    EXPECT_EQ(getObjectMap(copy), plain.get());
    plain = nullptr;
    EXPECT_EQ(getObjectMap(copy), nullptr);
    container = nullptr;
    EXPECT_EQ(getObjectMap(copy, 7), nullptr);
}

}  // namespace
