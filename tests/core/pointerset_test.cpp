#include "core/pointerset.h"

#include <gtest/gtest.h>

#include <random>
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
