// Graph models: the samples a graph window draws, as series of unsigned
// 64-bit values over a run of sample indices. The sliding model keeps the
// latest samples of live values (an index is a device uptime in seconds);
// the array model reads samples that an object stores as u32 words.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"

class IConvertor;

class IGraphModel : public virtual IBase {
public:
    // Marks an index that has no sample.
    static constexpr uint64_t noSample = ~uint64_t(0);

    ~IGraphModel() override {}
    virtual unsigned getSeriesCount() = 0;
    // left = first sample index, right = one past the last; top and bottom 0.
    virtual Rect getRange() = 0;
    // The top of the value scale.
    virtual uint64_t getMaxValue() = 0;
    // How many samples the graph can show.
    virtual void setWindow(unsigned count) = 0;
    virtual uint64_t getValue(unsigned series, unsigned index) = 0;
    virtual string formatValue(uint64_t value) = 0;
    virtual string formatTime(unsigned index) = 0;
    virtual void setValue(unsigned series, unsigned index, uint64_t value) = 0;
    // A 64-bit value as the two words a message carries it in.
    void setValue(unsigned series, unsigned index, uint32_t low, uint32_t high)
    {
        setValue(series, index, uint64_t(high) << 32 | low);
    }
    // `count` values of a series from index `first` into out; models whose
    // look-up by index is slow read a whole run in one pass.
    virtual void getValues(unsigned series, unsigned first, unsigned count, uint64_t* out);
};

// A sliding model keeps at least this many samples, and more when the graph
// is wider.
const unsigned kGraphMinimumKeep = 300;

IGraphModel* createSlidingGraphModel(unsigned series, IConvertor* convertor);
// Unsigned decimal values followed by the unit text.
IGraphModel* createSlidingGraphModel(unsigned series, string const& unit);
// Bit rates ("12.5 Mbps").
IGraphModel* createDataRateGraphModel(unsigned series);
// Over `data`, a vector<uint32_t> that the caller owns and may change
// between calls: each sample is a u32 time stamp and one u32 per series; a
// value word with bit 31 set makes the sample carry an extension of
// 1 + series words, the large value of series k being ((word & 0x7FFFFFFF)
// << 31) | extension[k + 1]. A maximum of 0 is computed from the data.
IGraphModel* createArrayGraphModel(
    void* data, unsigned series, IConvertor* convertor, unsigned offset, unsigned maximum);

// The height in pixels of a bar for `value` on a scale of `maximum` over
// `height` pixels, without overflow for any 64-bit value; values above the
// maximum are drawn full height.
int graphBarHeight(uint64_t value, uint64_t maximum, int height);
