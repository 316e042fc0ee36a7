#include <gtest/gtest.h>

#include <string>

#include "core/convert/device.h"
#include "tests/support/log_capture.h"

namespace {

struct Reading {
    uint32_t date, time, uptime;
    bool hasJiffies;
    uint32_t jiffies;
};

void apply(Reading const& r)
{
    setClock(r.date, r.time);
    setUptime(r.uptime);
    setJiffies(r.hasJiffies, r.jiffies);
}

constexpr uint32_t kDay = 1709164800;  // 2024-02-29, midnight

// A first reading anchors the boot time; a second one replaces it (with its
// log line) only when it moves the boot time by more than two seconds.
TEST(DeviceClock, BootTimeFollowsJumpsOverTwoSeconds)
{
    struct Case {
        char const* name;
        Reading first, second;
        uint64_t expected;
        char const* logged;  // null: nothing logged
    };
    uint64_t const anchor = (uint64_t(kDay) + 3600 - 600) * 100;
    Case const cases[] = {
        {"drift of one second", {kDay, 3600, 600}, {kDay, 3611, 610}, anchor, nullptr},
        {"drift of exactly two seconds", {kDay, 3600, 600}, {kDay, 3612, 610}, anchor, nullptr},
        {"clock set three seconds on", {kDay, 3600, 600}, {kDay, 3613, 610}, anchor + 300,
            "INF: updating bootTime 170916780000 -> 170916780300 diff:300\n"},
        {"clock set ten minutes back", {kDay, 3600, 600}, {kDay, 3010, 610}, anchor - 60000,
            "INF: updating bootTime 170916780000 -> 170916720000 diff:60000\n"},
        // 2^32 hundredths later: equal low words, still a jump.
        {"jump of 2^32 hundredths", {kDay, 3600, 600}, {kDay + 42949672, 3600 + 1, 600},
            anchor + 4294967300ull, "INF: updating bootTime 170916780000 -> 175211747300 diff:4294967300\n"},
        {"jiffies stand in for the uptime", {kDay, 3600, 600, true, 60057}, {kDay, 3700, 700, true, 70057},
            anchor - 57, nullptr},
        {"jiffies that jump", {kDay, 3600, 600, true, 60000}, {kDay, 3700, 600, true, 60000}, anchor + 10000,
            "INF: updating bootTime 170916780000 -> 170916790000 diff:10000\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetDeviceClock();
        apply(c.first);
        uint64_t first = updateBootTime();
        EXPECT_EQ(first, c.first.hasJiffies ? (uint64_t(kDay) + 3600) * 100 - c.first.jiffies : anchor);
        LogCapture log;
        apply(c.second);
        EXPECT_EQ(updateBootTime(), c.expected);
        EXPECT_EQ(std::string(log.text().c_str()), c.logged ? c.logged : "");
        // Once re-anchored, the same reading changes nothing more.
        EXPECT_EQ(updateBootTime(), c.expected);
    }
    resetDeviceClock();
}

TEST(DeviceClock, UnknownClockOrUptimeReadsZero)
{
    struct Case {
        char const* name;
        Reading reading;
    };
    Case const cases[] = {
        {"no uptime", {kDay, 3600, 0}},
        {"no clock", {0, 0, 600}},
        // The device adds date and time as 32-bit numbers.
        {"date and time that wrap to zero", {0xFFFFFF00u, 0x100, 600}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resetDeviceClock();
        apply({kDay, 3600, 600});
        ASSERT_NE(updateBootTime(), 0u);
        apply(c.reading);
        EXPECT_EQ(updateBootTime(), 0u);
    }
    // An uptime longer than the clock's age does not wrap into the future.
    resetDeviceClock();
    apply({100, 0, 200});
    EXPECT_EQ(updateBootTime(), 0u);
    resetDeviceClock();
    EXPECT_FALSE(hasJiffies());
    EXPECT_EQ(updateBootTime(), 0u);
}

}  // namespace
