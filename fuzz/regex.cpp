// The regular-expression engine on arbitrary patterns and texts: patterns come
// from the device's descriptions. The first byte splits the input into the
// pattern and the text; matching the text in two pieces through the
// incremental steps must agree with matching it whole.
#include <stddef.h>
#include <stdint.h>

#include "core/regex.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* begin = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    const size_t patternLength = data[0] < size - 1 ? data[0] : size - 1;
    const char* split = begin + patternLength;

    Regex re;
    const char* error = nullptr;
    const char* at = nullptr;
    if (re.compile(begin, split, &error, &at) != 0) {
        check(error && at >= begin && at <= split);
        check(re.match(split, end) == 0);
        return 0;
    }
    const int whole = re.match(split, end);
    if (split != end && patternLength != 0) {
        const char* middle = split + (end - split) / 2;
        uint64_t live = re.step(re.initialSet(), split, middle);
        live = re.step(live, middle, end);
        check(int(re.isFinal(live)) == whole);
    }
    return 0;
}
