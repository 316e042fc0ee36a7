#include "core/convert/graphmodel.h"

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/number.h"
#include "core/convert/time.h"
#include "core/convert/wrap.h"

void IGraphModel::getValues(unsigned series, unsigned first, unsigned count, uint64_t* out)
{
    for (unsigned k = 0; k < count; ++k)
        out[k] = getValue(series, first + k);
}

namespace {

// Wall-clock seconds of a sample index (a device uptime in seconds); false
// when it falls outside the u32 seconds that the calendar texts cover.
bool wallClockOf(uint32_t uptime, uint32_t& out)
{
    int64_t t = int64_t(getClockDate()) + getClockTime() + uptime - int64_t(getUptime());
    if (t < 0 || t > int64_t(UINT32_MAX))
        return false;
    out = uint32_t(t);
    return true;
}

class SlidingGraphModel : public IGraphModel {
public:
    SlidingGraphModel(unsigned count, IConvertor* convertor) : series(count), convertor(convertor) {}

    unsigned getSeriesCount() override { return unsigned(series.size()); }

    Rect getRange() override
    {
        int left = int(start);
        return Rect(left, 0, int(start + length()), 0);
    }

    uint64_t getMaxValue() override
    {
        uint64_t top = 0;
        for (vector<uint64_t> const& s : series)
            for (uint64_t v : s)
                if (v != noSample && v > top)
                    top = v;
        return top;
    }

    void setWindow(unsigned count) override
    {
        window = count;
        uint32_t keep = keepCount();
        uint32_t n = length();
        if (n > keep)
            dropOldest(n - keep);
    }

    uint64_t getValue(unsigned s, unsigned index) override
    {
        uint32_t k = index - start;
        if (s >= series.size() || k >= series[s].size())
            return noSample;
        return series[s][k];
    }

    string formatValue(uint64_t value) override { return convertor ? convertor->toString(&value) : string(); }

    string formatTime(unsigned index) override
    {
        uint32_t t;
        if (!wallClockOf(index, t))
            return string();
        // Only the time of day: the graph spans minutes, not days.
        return formatDate(t, true).substr(12);
    }

    void setValue(unsigned s, unsigned index, uint64_t value) override
    {
        advanceTo(index);
        if (s < series.size())
            series[s][index - start] = value;
    }

private:
    uint32_t length() const { return series.empty() ? 0 : uint32_t(series[0].size()); }
    uint32_t keepCount() const { return window > kGraphMinimumKeep ? window : kGraphMinimumKeep; }

    void dropOldest(uint32_t n)
    {
        for (vector<uint64_t>& s : series)
            s.erase(s.begin(), s.begin() + (n < s.size() ? n : s.size()));
        start += n;
    }

    // Makes room for index a: slides the kept samples on, or starts afresh
    // after a jump past everything kept (or back in time, which wraps the
    // unsigned offset).
    void advanceTo(uint32_t a)
    {
        if (length() == 0)
            start = a;
        uint32_t offset = a - start;
        uint32_t keep = keepCount();
        if (offset >= keep) {
            if (uint64_t(offset) - length() + 1 < keep) {
                uint32_t drop = offset - keep + 1;
                dropOldest(drop);
                start = a - keep + 1;
                offset = keep - 1;
            } else {
                for (vector<uint64_t>& s : series)
                    s.clear();
                start = a;
                offset = 0;
            }
        }
        if (offset >= length())
            for (vector<uint64_t>& s : series)
                s.resize(size_t(offset) + 1, noSample);
        setWindow(window);
    }

    vector<vector<uint64_t>> series;
    uint32_t start = 0;
    uint32_t window = kGraphMinimumKeep;
    Reference<IConvertor> convertor;
};

// Walks the caller's words one sample at a time. A sample counts only when
// all of its words, extension included, lie inside the data: a short last
// sample is dropped rather than read past the end.
class SampleWalker {
public:
    SampleWalker(vector<uint32_t> const* data, unsigned series)
        : words(data ? data->data() : nullptr), size(data ? data->size() : 0), series(series)
    {
    }

    // Steps onto the next sample; false at the end.
    bool next()
    {
        if (at != noneYet)
            at += span;
        else
            at = 0;
        if (at >= size || size - at < size_t(series) + 1)
            return false;
        span = size_t(series) + 1;
        for (unsigned k = 0; k < series; ++k)
            if (words[at + 1 + k] & 0x80000000u) {
                span = 2 * size_t(series) + 2;
                break;
            }
        return size - at >= span;
    }

    uint32_t stamp() const { return words[at]; }

    uint64_t value(unsigned k) const
    {
        uint32_t word = words[at + 1 + k];
        if (!(word & 0x80000000u))
            return word;
        // The shift is by 31, not 32: bit 31 of the result takes both words.
        uint32_t low = words[at + 1 + series + 1 + k];
        return (uint64_t(word & 0x7FFFFFFFu) << 31) | low;
    }

private:
    static constexpr size_t noneYet = ~size_t(0);
    uint32_t const* words;
    size_t size;
    unsigned series;
    size_t at = noneYet;
    size_t span = 0;
};

class ArrayGraphModel : public IGraphModel {
public:
    ArrayGraphModel(void* data, unsigned series, IConvertor* convertor, unsigned offset, unsigned maximum)
        : data(static_cast<vector<uint32_t> const*>(data)),
          series(series),
          convertor(convertor),
          offset(offset),
          maximum(maximum)
    {
    }

    unsigned getSeriesCount() override { return series; }

    Rect getRange() override
    {
        SampleWalker walk(data, series);
        unsigned n = 0;
        while (walk.next() && n < unsigned(INT32_MAX))
            ++n;
        return Rect(0, 0, int(n), 0);
    }

    uint64_t getMaxValue() override
    {
        if (maximum)
            return maximum;
        uint64_t top = 0;
        SampleWalker walk(data, series);
        while (walk.next())
            for (unsigned k = 0; k < series; ++k) {
                uint64_t v = walk.value(k) + offset;
                if (v > top)
                    top = v;
            }
        // The scale steps 32, 64, 128 ... up to 2^62; a larger value is its
        // own scale, so no bar runs off the top.
        for (unsigned k = 0; k <= 57; ++k)
            if ((uint64_t(32) << k) >= top)
                return uint64_t(32) << k;
        return top;
    }

    void setWindow(unsigned) override {}

    uint64_t getValue(unsigned s, unsigned index) override
    {
        uint64_t v = 0;
        getValues(s, index, 1, &v);
        return v;
    }

    void getValues(unsigned s, unsigned first, unsigned count, uint64_t* out) override
    {
        SampleWalker walk(data, series);
        bool more = true;
        for (unsigned i = 0; more && i < first; ++i)
            more = walk.next();
        for (unsigned k = 0; k < count; ++k) {
            more = more && walk.next();
            out[k] = (more && s < series ? walk.value(s) : 0) + offset;
        }
    }

    string formatValue(uint64_t value) override
    {
        uint64_t v = value - offset;
        return convertor ? convertor->toString(&v) : string();
    }

    string formatTime(unsigned index) override
    {
        SampleWalker walk(data, series);
        uint32_t stamp = 0;
        unsigned i = 0;
        while (walk.next()) {
            if (i++ == index) {
                stamp = walk.stamp();
                break;
            }
        }
        uint32_t t;
        if (!wallClockOf(stamp, t))
            return string();
        return formatDate(t, true);
    }

    void setValue(unsigned, unsigned, uint64_t) override {}

private:
    vector<uint32_t> const* data;
    unsigned series;
    Reference<IConvertor> convertor;
    unsigned offset;
    unsigned maximum;
};

}  // namespace

IGraphModel* createSlidingGraphModel(unsigned series, IConvertor* convertor)
{
    return new SlidingGraphModel(series, convertor);
}

IGraphModel* createSlidingGraphModel(unsigned series, string const& unit)
{
    return createSlidingGraphModel(
        series, postfixConvertor(number64Convertor(0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0), unit));
}

IGraphModel* createDataRateGraphModel(unsigned series)
{
    return createSlidingGraphModel(series, bitRate64Convertor());
}

IGraphModel* createArrayGraphModel(
    void* data, unsigned series, IConvertor* convertor, unsigned offset, unsigned maximum)
{
    return new ArrayGraphModel(data, series, convertor, offset, maximum);
}

int graphBarHeight(uint64_t value, uint64_t maximum, int height)
{
    if (height <= 0 || maximum == 0)
        return 0;
    if (value >= maximum)
        return height;
    // Scale both down until height x value fits 64 bits (height < 2^31,
    // value < 2^32), the value rounded down and the maximum up, so a bar is
    // never taller than exact and short of it by at most a pixel.
    unsigned shift = 0;
    while (((maximum - 1) >> shift) >= (uint64_t(1) << 32))
        ++shift;
    value >>= shift;
    maximum = ((maximum - 1) >> shift) + 1;
    return int(uint64_t(height) * value / maximum);
}
