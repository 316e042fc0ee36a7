// Graph models: the sliding window of live samples, the array model over an
// object's words, and the overflow-free bar height.
#include <gtest/gtest.h>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/graphmodel.h"
#include "core/convert/number.h"

namespace {

const uint64_t kNone = IGraphModel::noSample;

struct ClockGuard {
    ~ClockGuard() { resetDeviceClock(); }
};

TEST(SlidingGraphModel, GapsBetweenSamplesHoldNoSample)
{
    Reference<IGraphModel> m(createSlidingGraphModel(2, "B"));
    m->setValue(0, 10, 1);
    m->setValue(1, 11, 2);
    m->setValue(0, 13, 3);
    EXPECT_EQ(m->getRange(), Rect(10, 0, 14, 0));
    EXPECT_EQ(m->getSeriesCount(), 2u);
    uint64_t const want[2][4] = {{1, kNone, kNone, 3}, {kNone, 2, kNone, kNone}};
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(m->getValue(s, 10 + k), want[s][k]) << s << " " << k;
    EXPECT_EQ(m->getMaxValue(), 3u);
    // Outside the range and past the series: no sample, never a stray read.
    EXPECT_EQ(m->getValue(0, 9), kNone);
    EXPECT_EQ(m->getValue(0, 14), kNone);
    EXPECT_EQ(m->getValue(2, 10), kNone);
    m->setValue(5, 12, 9);
    EXPECT_EQ(m->getValue(0, 12), kNone);
    EXPECT_EQ(m->formatValue(1234), "1234B");
    m->setValue(1, 13, 0x89ABCDEFu, 0x01234567u);
    EXPECT_EQ(m->getValue(1, 13), 0x0123456789ABCDEFu);
}

TEST(SlidingGraphModel, SlidesAndRestarts)
{
    struct {
        unsigned next;  // index set after 0..299
        Rect range;
    } const cases[] = {
        {300, Rect(1, 0, 301, 0)},
        {499, Rect(200, 0, 500, 0)},  // 200 past: the newest kept, 300 in all
        {598, Rect(299, 0, 599, 0)},  // the last one still kept
        {599, Rect(599, 0, 600, 0)},  // one further: nothing kept
        {1299, Rect(1299, 0, 1300, 0)},
        {5, Rect(0, 0, 300, 0)},  // inside: a plain store
        {0xFFFFFFF0u, Rect(int(0xFFFFFFF0u), 0, int(0xFFFFFFF1u), 0)},
    };
    for (auto const& c : cases) {
        Reference<IGraphModel> m(createSlidingGraphModel(1, "B"));
        for (unsigned i = 0; i < 300; ++i)
            m->setValue(0, i, i);
        m->setValue(0, c.next, 7777);
        EXPECT_EQ(m->getRange(), c.range) << c.next;
        EXPECT_EQ(m->getValue(0, c.next), 7777u) << c.next;
        // Kept samples keep their index.
        Rect r = m->getRange();
        for (unsigned i = unsigned(r.left); i != unsigned(r.right); ++i) {
            if (i != c.next)
                EXPECT_EQ(m->getValue(0, i), i < 300 ? i : kNone) << c.next << " at " << i;
        }
    }
}

TEST(SlidingGraphModel, GoingBackInTimeStartsAfresh)
{
    Reference<IGraphModel> m(createSlidingGraphModel(1, "B"));
    m->setValue(0, 1000, 1);
    m->setValue(0, 1001, 2);
    m->setValue(0, 400, 3);
    EXPECT_EQ(m->getRange(), Rect(400, 0, 401, 0));
    EXPECT_EQ(m->getValue(0, 400), 3u);
}

TEST(SlidingGraphModel, WindowSetsHowManyAreKept)
{
    Reference<IGraphModel> m(createSlidingGraphModel(1, "B"));
    m->setWindow(500);
    for (unsigned i = 0; i < 600; ++i)
        m->setValue(0, i, i + 1);
    EXPECT_EQ(m->getRange(), Rect(100, 0, 600, 0));
    m->setWindow(100);
    EXPECT_EQ(m->getRange(), Rect(300, 0, 600, 0));
    EXPECT_EQ(m->getValue(0, 300), 301u);
    EXPECT_EQ(m->getValue(0, 599), 600u);
}

TEST(SlidingGraphModel, TimeOfAnIndexFollowsTheDeviceClock)
{
    ClockGuard guard;
    setClock(1709164800, 13 * 3600 + 5 * 60 + 7);  // Feb 29 2024, 13:05:07
    setUptime(5000);
    Reference<IGraphModel> m(createDataRateGraphModel(1));
    EXPECT_EQ(m->formatTime(5000), "13:05:07");
    EXPECT_EQ(m->formatTime(4999), "13:05:06");
    EXPECT_EQ(m->formatTime(5000 + 11 * 3600), "00:05:07");  // past midnight
    // Before 1970: no time rather than a wrong one.
    setClock(0, 10);
    EXPECT_EQ(m->formatTime(0), "");
}

// Words of an array model: time stamp, then one value per series.
vector<uint32_t> words(std::initializer_list<uint32_t> w) { return vector<uint32_t>(w); }

TEST(ArrayGraphModel, ReadsPlainAndLargeSamples)
{
    vector<uint32_t> plain = words({100, 5, 6, 101, 7, 8});
    Reference<IGraphModel> m(createArrayGraphModel(&plain, 2, nullptr, 0, 0));
    EXPECT_EQ(m->getRange(), Rect(0, 0, 2, 0));
    EXPECT_EQ(m->getValue(1, 1), 8u);
    EXPECT_EQ(m->getValue(0, 0), 5u);
    EXPECT_EQ(m->getValue(0, 2), 0u);

    // A large sample: 2 + 2 x 2 words; the extension's first word is unused
    // and the shift is by 31, so bit 31 of the value comes from both words.
    vector<uint32_t> large = words({100, 0x80000001u, 3, 0xDEAD, 5, 9, 101, 1, 2});
    m = createArrayGraphModel(&large, 2, nullptr, 0, 0);
    EXPECT_EQ(m->getRange(), Rect(0, 0, 2, 0));
    EXPECT_EQ(m->getValue(0, 0), (uint64_t(1) << 31) + 5);
    EXPECT_EQ(m->getValue(1, 0), 3u);
    EXPECT_EQ(m->getValue(0, 1), 1u);
    EXPECT_EQ(m->getValue(1, 1), 2u);
    vector<uint32_t> top = words({1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    m = createArrayGraphModel(&top, 1, nullptr, 0, 0);
    EXPECT_EQ(m->getValue(0, 0), (uint64_t(0x7FFFFFFF) << 31) | 0xFFFFFFFFu);
}

TEST(ArrayGraphModel, NeverReadsPastTheData)
{
    // Every prefix of a data block whose last sample is large: only whole
    // samples count. The vector is cut down from the whole block, so the
    // words past its end are still in memory and a read of them would show
    // as an extra sample.
    uint32_t const full[] = {1, 10, 20, 2, 0x80000000u, 30, 0, 40, 50};
    unsigned const whole[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
    for (unsigned n = 0; n <= 9; ++n) {
        vector<uint32_t> data(full, full + 9);
        data.resize(n);
        Reference<IGraphModel> m(createArrayGraphModel(&data, 2, nullptr, 3, 0));
        EXPECT_EQ(m->getRange(), Rect(0, 0, int(whole[n]), 0)) << n;
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned s = 0; s < 3; ++s)
                m->getValue(s, i);
        EXPECT_EQ(m->getValue(0, whole[n]), 3u) << n;  // beyond: 0 plus the offset
        m->formatTime(whole[n]);
        m->getMaxValue();
    }
    Reference<IGraphModel> none(createArrayGraphModel(nullptr, 2, nullptr, 0, 0));
    EXPECT_EQ(none->getRange(), Rect());
    EXPECT_EQ(none->getMaxValue(), 32u);
}

TEST(ArrayGraphModel, ScaleRoundsUpToThirtyTwoTimesAPowerOfTwo)
{
    struct {
        uint32_t value;
        unsigned fixed;
        uint64_t scale;
    } const cases[] = {
        {100, 0, 128},
        {0, 0, 32},
        {32, 0, 32},
        {33, 0, 64},
        {0x7FFFFFFF, 0, 0x80000000u},
        {100, 70, 70},
    };
    for (auto const& c : cases) {
        vector<uint32_t> data = words({1, 0, 2, c.value});
        Reference<IGraphModel> m(createArrayGraphModel(&data, 1, nullptr, 0, c.fixed));
        EXPECT_EQ(m->getMaxValue(), c.scale) << c.value;
    }
    // The largest value a sample holds is 2^62 - 1; an offset takes it
    // above 2^62, where the value is its own scale, so its bar still fits.
    vector<uint32_t> huge = words({1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    Reference<IGraphModel> m(createArrayGraphModel(&huge, 1, nullptr, 0, 0));
    EXPECT_EQ(m->getValue(0, 0), (uint64_t(1) << 62) - 1);
    EXPECT_EQ(m->getMaxValue(), uint64_t(1) << 62);
    m = createArrayGraphModel(&huge, 1, nullptr, 1000, 0);
    EXPECT_EQ(m->getMaxValue(), (uint64_t(1) << 62) + 999);
}

TEST(ArrayGraphModel, OffsetAndTimeStamps)
{
    ClockGuard guard;
    setClock(1709164800, 12 * 3600);
    setUptime(1000);
    vector<uint32_t> data = words({1000, 42, 400, 7});
    Reference<IGraphModel> m(
        createArrayGraphModel(&data, 1, number64Convertor(0, 0, ~0u, ~0u, 0, 0), 100, 0));
    EXPECT_EQ(m->getValue(0, 0), 142u);
    EXPECT_EQ(m->formatValue(m->getValue(0, 0)), "42");
    EXPECT_EQ(m->formatTime(0), "Feb/29/2024 12:00:00");
    EXPECT_EQ(m->formatTime(1), "Feb/29/2024 11:50:00");
    // Beyond the data: stamp 0, the device's boot time.
    EXPECT_EQ(m->formatTime(2), "Feb/29/2024 11:43:20");
    EXPECT_EQ(m->getMaxValue(), 256u);
    m->setValue(0, 0, 5);
    EXPECT_EQ(m->getValue(0, 0), 142u);
}

TEST(GraphBarHeight, ExactAndFreeOfOverflow)
{
    struct {
        uint64_t value, maximum;
        int height;
        int want;
    } const cases[] = {
        {0, 100, 78, 0},
        {50, 100, 78, 39},
        {100, 100, 78, 78},
        {200, 100, 78, 78},  // above the scale: full height
        {5, 0, 78, 0},
        {5, 10, 0, 0},
        {~uint64_t(0) - 1, ~uint64_t(0), 1000, 999},
        {uint64_t(1) << 63, ~uint64_t(0), 1000, 500},
        {uint64_t(1) << 62, uint64_t(1) << 62, 2000000000, 2000000000},
        {(uint64_t(1) << 62) - 1, uint64_t(1) << 62, 2000000000, 1999999999},
    };
    for (auto const& c : cases)
        EXPECT_EQ(graphBarHeight(c.value, c.maximum, c.height), c.want) << c.value << "/" << c.maximum;
#ifdef __SIZEOF_INT128__
    // Against exact 128-bit arithmetic: off by at most the one pixel that
    // scaling down may lose.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        uint64_t maximum = x >> (i % 64);
        if (!maximum)
            continue;
        uint64_t value = (x * 0x2545F4914F6CDD1Du) % maximum;
        int height = 1 + int(x % 4000);
        long long exact = (long long)((unsigned __int128)value * unsigned(height) / maximum);
        int got = graphBarHeight(value, maximum, height);
        EXPECT_LE(got, exact);
        EXPECT_GE(got, exact - 1);
    }
#endif
}

}  // namespace
