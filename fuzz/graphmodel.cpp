// The array graph model over arbitrary words: the samples an object stores
// come from the device. Every read stays inside the words, and a run read in
// one pass agrees with the samples read one at a time.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/convert/graphmodel.h"
#include "core/vector.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned series = data[0] % 8;
    vector<uint32_t> words((size - 1) / 4);
    if (!words.empty())
        memcpy(words.data(), data + 1, words.size() * 4);
    Reference<IGraphModel> m(createArrayGraphModel(&words, series, nullptr, 7, 0));
    Rect r = m->getRange();
    unsigned n = unsigned(r.right);
    check(r.left == 0 && uint64_t(n) * (series + 1) <= words.size());
    uint64_t top = m->getMaxValue();
    vector<uint64_t> run(n + 2);
    for (unsigned s = 0; s <= series; ++s) {
        m->getValues(s, 0, n + 2, run.data());
        for (unsigned k = 0; k < n + 2; ++k) {
            check(run[k] == m->getValue(s, k));
            if (s < series && k < n)
                check(run[k] <= top);
            else
                check(run[k] == 7);
        }
    }
    m->formatTime(n);
    m->formatTime(0);
    return 0;
}
