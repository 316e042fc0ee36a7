#include <gtest/gtest.h>

#include "api/object/registry.h"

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
