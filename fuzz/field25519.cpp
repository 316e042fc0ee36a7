// The two field representations side by side: two 256-bit inputs, then a
// chain of operations chosen by the input, each result fed to the next. The
// representations must agree on every canonical value; a limb that outgrows
// its bounds shows as a difference or, in the signed one, as an overflow the
// sanitizer stops on.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "crypto/field25519.h"
#include "fuzz/check.h"

namespace {

template <typename F> struct Pair {
    F a, b;
};

template <typename F> void step(Pair<F>& p, unsigned char op)
{
    F r;
    switch (op % 10) {
    case 0:
        feMul(r, p.a, p.b);
        break;
    case 1:
        feSquare(r, p.a);
        break;
    case 2:
        feAdd(r, p.a, p.b);
        break;
    case 3:
        feSub(r, p.a, p.b);
        break;
    case 4:
        feNeg(r, p.a);
        break;
    case 5:
        feMulSmall(r, p.a, 121665u + op);
        break;
    case 6:
        feInvert(r, p.a);
        break;
    case 7:
        fePow22523(r, p.a);
        break;
    case 8:
        r = p.a;
        feSwap(r, p.b, (op & 16) ? 0xFFFFFFFFu : 0);
        break;
    default:
        r = p.b;
        feSelect(r, p.a, (op & 16) ? 0xFFFFFFFFu : 0);
        break;
    }
    // The result becomes a, the old a becomes b: chains of sums and
    // differences build up before the next product.
    p.b = p.a;
    p.a = r;
}

template <typename F> void canonical(const F& f, uint32_t out[8]) { feToWords(out, f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 64 || size > 64 + 256)
        return 0;
    uint32_t wa[8], wb[8];
    memcpy(wa, data, 32);
    memcpy(wb, data + 32, 32);
    Pair<Fe10> narrow;
    feFromWords(narrow.a, wa);
    feFromWords(narrow.b, wb);
#ifdef __SIZEOF_INT128__
    Pair<Fe51> wide;
    feFromWords(wide.a, wa);
    feFromWords(wide.b, wb);
#endif
    for (size_t i = 64; i < size; ++i) {
        step(narrow, data[i]);
        uint32_t x[8];
        canonical(narrow.a, x);
        check(x[7] < 0x80000000u);  // below 2^255, so below p after the carry
#ifdef __SIZEOF_INT128__
        step(wide, data[i]);
        uint32_t y[8];
        canonical(wide.a, y);
        check(memcmp(x, y, sizeof x) == 0);
        canonical(narrow.b, x);
        canonical(wide.b, y);
        check(memcmp(x, y, sizeof x) == 0);
#endif
    }
    return 0;
}
