#include "core/pointerset.h"

#include <gtest/gtest.h>

#include <random>
#include <map>
#include <set>

// Addresses as elements come: aligned, clustered, from several blocks; the
// set must agree with std::set through every growth.
TEST(PointerSet, AgreesWithStdSetThroughGrowth)
{
    std::mt19937 rng(7);
    PointerSet set;
    std::set<uintptr_t> oracle;
    // A high block where addresses are 64 bits wide.
    uintptr_t high = sizeof(uintptr_t) > 4 ? uintptr_t(0x7FF000000000ull) : uintptr_t(0x7FF00000u);
    uintptr_t bases[] = {0x10000, high, 0x12345670};
    for (int i = 0; i < 50000; ++i) {
        uintptr_t p = bases[rng() % 3] + 16 * (rng() % 20000);
        EXPECT_EQ(set.insert(reinterpret_cast<void*>(p)), oracle.insert(p).second);
        uintptr_t q = bases[rng() % 3] + 16 * (rng() % 20000);
        ASSERT_EQ(set.contains(reinterpret_cast<void*>(q)), oracle.count(q) == 1);
    }
    EXPECT_EQ(set.size(), oracle.size());
    for (uintptr_t p : oracle)
        ASSERT_TRUE(set.contains(reinterpret_cast<void*>(p)));
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.contains(nullptr));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(reinterpret_cast<void*>(*oracle.begin())));
}

// Puts, overwrites and removals in clustered addresses, so that probe chains
// wrap and removals shift them back: every look-up agrees with std::map.
TEST(PointerMap, AgreesWithStdMapThroughPutsAndRemovals)
{
    std::mt19937 rng(11);
    PointerMap<unsigned> map;
    std::map<uintptr_t, unsigned> oracle;
    uintptr_t high = sizeof(uintptr_t) > 4 ? uintptr_t(0x7FF000000000ull) : uintptr_t(0x7FF00000u);
    uintptr_t bases[] = {0x10000, high};
    auto any = [&] { return bases[rng() % 2] + 8 * (rng() % 3000); };
    for (int i = 0; i < 60000; ++i) {
        uintptr_t p = any();
        if (rng() % 3 == 0) {
            map.remove(reinterpret_cast<void*>(p));
            oracle.erase(p);
        } else {
            unsigned value = 1 + rng() % 1000;
            map.put(reinterpret_cast<void*>(p), value);
            oracle[p] = value;
        }
        uintptr_t q = any();
        auto found = oracle.find(q);
        ASSERT_EQ(map.get(reinterpret_cast<void*>(q)), found == oracle.end() ? 0u : found->second);
        if (i == 30000) {
            map.clear();
            oracle.clear();
        }
    }
    EXPECT_EQ(map.size(), oracle.size());
    for (auto const& [p, value] : oracle)
        ASSERT_EQ(map.get(reinterpret_cast<void*>(p)), value);
    map.put(nullptr, 5);
    EXPECT_EQ(map.get(nullptr), 0u);
}
