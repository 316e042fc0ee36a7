// Date, time, time-zone and interval convertors, and the device clock.
#include <gtest/gtest.h>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/time.h"

namespace {

// Results are seconds since 1 January 1970 in 32 bits. The day is checked against 1 to 31 and not
// against the month, so Feb/30/2023 becomes 2 March. Feb/7/2106 is the last midnight that fits:
// one day more gives 4295030400, above 4294967295.
TEST(Dates, ParseTable)
{
    struct {
        char const* text;
        bool ok;
        uint32_t seconds;
    } const cases[] = {
        {"Feb/29/2024", true, 1709164800},
        {"Feb/30/2023", true, 1677715200},  // runs into 2 March
        {"jan/1/1970", true, 0},
        {"Jan/1/2030", true, 1893456000},
        {"Feb/7/2106", true, 4294944000u},
        {"Feb/8/2106", false, 0},
        {"Jan/0/2020", false, 0},
        {"Janu/1/2020", false, 0},
        {"Jan/1/2020x", false, 0},
        {"Jan/1/24", false, 0},
        {"Jan/32/2020", false, 0},
        {"Mar/1/2100", true, 4107542400u},  // 2100 is no leap year
        {"Jan/-1/2020", false, 0},
        {"Jan/ 1/2020", false, 0},
        {"Jan/1", false, 0},
        {"", false, 0},
    };
    for (auto const& c : cases) {
        // The 7 is a marker: a refused text must leave the output as it was.
        uint32_t v = 7;
        EXPECT_EQ(parseDate(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.seconds : 7u) << c.text;
    }
    // All three fields are required, and "1:2:3" is 3600 + 120 + 3 = 3723. The hour 4294967297 is
    // 2^32 + 1, which would wrap to a valid 1 if it were read in 32 bits without a check.
    struct {
        char const* text;
        bool ok;
        uint32_t seconds;
    } const times[] = {{"23:59:59", true, 86399}, {"24:00:00", false, 0}, {"1:2", false, 0},
        {"1:2:3", true, 3723}, {"1:-2:3", false, 0}, {"4294967297:0:0", false, 0}};
    for (auto const& c : times) {
        uint32_t v = 7;
        EXPECT_EQ(parseTime(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.seconds : 7u) << c.text;
    }
    uint32_t d = 1, t = 1;
    EXPECT_TRUE(parseDateTime("Jan/02/1970    01:00:00", d, t));
    EXPECT_EQ(d, 86400u);
    EXPECT_EQ(t, 3600u);
    // A missing time writes 0 over the earlier 3600, so a caller can't be left with an old time of
    // day.
    EXPECT_TRUE(parseDateTime("Jan/02/1970   ", d, t));
    EXPECT_EQ(t, 0u);
    EXPECT_FALSE(parseDateTime("Jan/02/1970 25:00:00", d, t));
}

TEST(DateConvertors, Texts)
{
    Reference<IConvertor> date = dateConvertor();
    // Midnight is shown as the date alone, while 90061 = 86400 + 3661 also gets 01:01:01. Both
    // forms must read back to the same second.
    struct {
        uint32_t seconds;
        char const* text;
    } const dates[] = {{0, "Jan/01/1970"}, {90061, "Jan/02/1970 01:01:01"}, {3600, "Jan/01/1970 01:00:00"},
        {4294967295u, "Feb/07/2106 06:28:15"}};
    for (auto const& c : dates) {
        EXPECT_EQ(date->toString(&c.seconds), c.text);
        uint32_t back = 1;
        ASSERT_TRUE(date->isValid(c.text));
        date->fromString(&back, c.text);
        EXPECT_EQ(back, c.seconds) << c.text;
    }
    Reference<IConvertor> day = timeDateConvertor();
    uint32_t v = 86399;
    EXPECT_EQ(day->toString(&v), "Jan/01/1970");
    // Only the day is replaced: 86405 is five seconds into 2 January and becomes 172805, five
    // seconds into 3 January.
    v = 86400 + 5;
    day->fromString(&v, "Jan/03/1970");  // keeps the time of day
    EXPECT_EQ(v, 2 * 86400u + 5);
    Reference<IConvertor> time = timeConvertor();
    v = 86400 + 3723;
    EXPECT_EQ(time->toString(&v), "01:02:03");

    Reference<IConvertor> zone = timezoneConvertor();
    // Seconds are cut off before the sign is chosen, so -30 shows as "+00:00" and not "-00:00".
    struct {
        int32_t offset;
        char const* text;
    } const zones[] = {
        {19800, "+05:30"}, {-19800, "-05:30"}, {-3600, "-01:00"}, {-30, "+00:00"}, {3600, "+01:00"}};
    for (auto const& c : zones)
        EXPECT_EQ(zone->toString(&c.offset), c.text);
    int32_t z = 1;
    // The sign covers hours and minutes together: -(5 * 3600 + 30 * 60) = -19800.
    zone->fromString(&z, "-5:30");
    EXPECT_EQ(z, -19800);
    struct {
        char const* text;
        bool ok;
    } const zoneTexts[] = {
        {"5:30x", false}, {"+5:30", true}, {"4294967297:0", false}, {"--1:0", false}, {"5", false}};
    for (auto const& c : zoneTexts)
        EXPECT_EQ(zone->isValid(c.text), c.ok) << c.text;
    // Hours and minutes are summed whatever their size, so that the offsets
    // written beyond a day read back; a sum beyond 32 bits is refused.
    struct {
        char const* text;
        bool ok;
        int32_t offset;
    } const sums[] = {
        {"+28:35", true, 102900},
        {"5:75", true, 22500},
        {"1:60", true, 7200},
        {"-0:1", true, -60},
        {"596523:14", true, 2147483640},
        {"-596523:14", true, -2147483640},
        {"0:35791394", true, 2147483640},
        {"596523:15", false, 0},
        {"-596523:15", false, 0},
        {"0:35791395", false, 0},
        {"4294967295:4294967295", false, 0},
    };
    for (auto const& c : sums) {
        int32_t read = 7;
        EXPECT_EQ(zone->isValid(c.text), c.ok) << c.text;
        zone->fromString(&read, c.text);
        EXPECT_EQ(read, c.offset) << c.text;
    }
    // Texts are compared and not offsets, because odd seconds are lost: 2592059 shows as 720 hours
    // and reads back as 2592000. INT32_MIN is included since its negation does not fit in 32 bits.
    for (int32_t offset : {102900, -102900, INT32_MAX, INT32_MIN, 86400 * 30 + 59}) {
        const string text = zone->toString(&offset);
        int32_t back = 0;
        ASSERT_TRUE(zone->isValid(text)) << text.c_str();
        zone->fromString(&back, text);
        EXPECT_EQ(zone->toString(&back), text);
    }
    // The offsets must compare as signed numbers; as unsigned ones, -3600 would be the larger.
    int32_t west = -3600, east = 3600;
    EXPECT_TRUE(zone->less(&west, &east));

    // 1d 02:03:04 is 86400 + 7200 + 180 + 4 = 93784, within the limit of 100000. Two days are
    // 172800 and are refused. The description writes the limit itself as 1d 03:46:40.
    Reference<IConvertor> interval = timeIntervalConvertor(0, 100000, 1);
    v = 0;
    interval->fromString(&v, "1d 02:03:04");
    EXPECT_EQ(v, 93784u);
    EXPECT_EQ(interval->toString(&v), "1d 02:03:04");
    EXPECT_FALSE(interval->isValid("2d 0:0:0"));
    EXPECT_EQ(interval->getDescription(), "time interval in range [00:00:00;1d 03:46:40]");
}

TEST(DateConvertors, DeviceTimeFromUptime)
{
    // Clock, uptime and offset are shared by the whole process, so they are reset before use and
    // again at the end.
    resetDeviceClock();
    Reference<IConvertor> c = dateAndTimeConvertor(true, 100, true);
    setClock(1709164800, 3600);  // Feb/29/2024 01:00:00
    setUptime(600);
    setGmtOffset(7200);
    uint32_t stamp[2] = {0, 30000};  // 300 s after boot, in hundredths
    // Boot at 00:50:00; 300 s later plus two hours of offset.
    EXPECT_EQ(c->toString(stamp), "Feb/29/2024 02:55:00");
    // A later reading within 2 s keeps the boot time.
    setUptime(601);
    // The new reading puts boot one second earlier, at 3600 - 601, yet the old value stays, so
    // shown times don't jitter. The ull matters because the product in hundredths exceeds 32 bits.
    EXPECT_EQ(updateBootTime(), (1709164800ull + 3600 - 600) * 100);
    setClock(1709164800, 3700);
    setUptime(610);
    // Boot moves from 3600 - 600 = 3000 to 3700 - 610 = 3090 seconds past midnight; 90 s is beyond
    // the tolerance, so the new value is taken.
    EXPECT_EQ(updateBootTime(), (1709164800ull + 3700 - 610) * 100);
    resetDeviceClock();
    EXPECT_EQ(updateBootTime(), 0u);
}

}  // namespace
