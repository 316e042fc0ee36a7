#include "core/trace.h"

#include <gtest/gtest.h>

namespace {

// One test: the flag is process-wide and starts false only once.
TEST(Trace, DebugFlagStartsOffAndCtrlShiftClicksToggleIt)
{
    EXPECT_FALSE(isDebugging());
    const unsigned leftButton = 0x1, shift = 0x4, ctrl = 0x8;
    EXPECT_FALSE(toggleDebugOnClick(leftButton));
    EXPECT_FALSE(toggleDebugOnClick(leftButton | shift));
    EXPECT_FALSE(toggleDebugOnClick(leftButton | ctrl));
    EXPECT_FALSE(isDebugging());
    EXPECT_TRUE(toggleDebugOnClick(leftButton | shift | ctrl));
    EXPECT_TRUE(isDebugging());
    EXPECT_TRUE(toggleDebugOnClick(shift | ctrl));
    EXPECT_FALSE(isDebugging());
    enableDebug(true);
    EXPECT_TRUE(isDebugging());
    enableDebug(false);
    EXPECT_FALSE(isDebugging());
}

TEST(Trace, MarkedObjectsAreTracedOnce)
{
    int objects[3] = {};
    EXPECT_FALSE(isTraced(&objects[0]));
    markTraced(&objects[1]);
    markTraced(&objects[1]);
    EXPECT_TRUE(isTraced(&objects[1]));
    EXPECT_FALSE(isTraced(&objects[0]));
    EXPECT_FALSE(isTraced(&objects[2]));
    EXPECT_FALSE(isTraced(nullptr));
    // Addresses on either side of the 2^31 line order as unsigned numbers.
    const void* high = reinterpret_cast<const void*>(uintptr_t(0x80000000u));
    const void* low = reinterpret_cast<const void*>(uintptr_t(0x7FFFFFF0u));
    markTraced(high);
    EXPECT_TRUE(isTraced(high));
    EXPECT_FALSE(isTraced(low));
    markTraced(low);
    EXPECT_TRUE(isTraced(low));
}

}  // namespace
