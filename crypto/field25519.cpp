/*
 * Computes modulo 2^255 - 19 for both limb layouts, with conversions and products specialised per
 * layout and the remaining operations written once as templates over them. Words enter through
 * feFromWords, operations gather their limbs in a wider type and end in a carry, and feToWords
 * brings a result to its one canonical form. Zero tests, equality and parity go through feToWords,
 * because the same residue can have several limb patterns. Inversion and the square-root power
 * share one chain of squarings and products.
 */
#include "crypto/field25519.h"

#include <type_traits>

#include "crypto/util.h"

namespace {

// ---- Fe10: limb i has 26 bits for even i, 25 for odd i ----

constexpr int bitsOf(int i) { return 26 - (i & 1); }

[[gnu::always_inline]] inline void carryAt(int64_t t[10], int i)
{
    // For t[0] = -1 the carry is -1: limb 0 becomes 2^26 - 1 and limb 1 loses one, so the value is
    // unchanged.
    const int64_t c = t[i] >> bitsOf(i);  // floor, also for negative limbs
    // Multiplies instead of shifting c left, since a left shift of a negative number is undefined
    // before C++20.
    t[i] -= c * (int64_t(1) << bitsOf(i));
    if (i < 9)
        t[i + 1] += c;
    else
        t[0] += 19 * c;  // 2^255 = 19 (mod p)
}

// Brings every limb back to its width, modulo p: all end in [0, 2^width)
// but limbs 1 and 5, which may stray a little (staying below 2^26 in size).
// Two interleaved chains, so that the carries overlap in the pipeline.
[[gnu::always_inline]] inline void carry(int64_t t[10], Fe10& h)
{
    // One chain runs 0 to 4, the other 4 to 9 and round to 0. Limbs 4 and 0 come twice because
    // each receives a carry after its first turn; their second carries land on 1 and 5, which are
    // not trimmed again.
    static constexpr int order[12] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 9, 0};
    for (int i : order)
        carryAt(t, i);
    for (int i = 0; i < 10; ++i)
        h.v[i] = (int32_t)t[i];
}

// t[k] collects the products that land on limb k; a product of two odd
// limbs lands one bit higher, and everything from limb 10 on wraps with 19.
[[gnu::always_inline]] inline void reduceProducts(const int64_t t[19], Fe10& h)
{
    int64_t r[10];
    for (int k = 0; k < 9; ++k)
        r[k] = t[k] + 19 * t[k + 10];
    // The highest product is limb 9 times limb 9, on t[18], so nothing wraps onto limb 9.
    r[9] = t[9];
    carry(r, h);
}

#ifdef __SIZEOF_INT128__
// ---- Fe51: five limbs of 51 bits ----

typedef unsigned __int128 u128;
const uint64_t kMask51 = (uint64_t(1) << 51) - 1;

// Limbs end below 2^51 but limb 1, which may exceed it by a little.
[[gnu::always_inline]] inline void carry(u128 r[5], Fe51& h)
{
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 51;
        r[i] &= kMask51;
    }
    // r[4] still holds its excess here: the part from bit 51 up weighs 2^255 and returns to limb 0
    // times 19, while the mask on h.v[4] removes it from the top.
    const u128 c = (r[4] >> 51) * 19 + r[0];
    h.v[0] = (uint64_t)c & kMask51;
    // The last carry stops here instead of running on, which is why limb 1 alone may pass 2^51.
    h.v[1] = (uint64_t)r[1] + (uint64_t)(c >> 51);
    h.v[2] = (uint64_t)r[2];
    h.v[3] = (uint64_t)r[3];
    h.v[4] = (uint64_t)r[4] & kMask51;
}
#endif

// What the shared operations need of a representation: the wider type its
// limbs are summed in, their count, and 2p limb by limb, which keeps a
// difference positive for the unsigned limbs.
template <typename F> struct Limbs;
template <> struct Limbs<Fe10> {
    typedef int64_t Wide;
    static constexpr int kCount = 10;
    // Limb 0 gives 2^27 - 38 and the others 2^(width + 1) - 2, which together weigh 2(2^255 - 19).
    static constexpr int64_t twoP(int i) { return 2 * ((int64_t(1) << bitsOf(i)) - 1 - (i == 0 ? 18 : 0)); }
};
#ifdef __SIZEOF_INT128__
template <> struct Limbs<Fe51> {
    typedef u128 Wide;
    static constexpr int kCount = 5;
    static constexpr uint64_t twoP(int i) { return i == 0 ? 0xFFFFFFFFFFFDAull : 0xFFFFFFFFFFFFEull; }
};
#endif

// h = carry of op(i) for every limb i.
template <typename F, typename Op> void limbwise(F& h, Op op)
{
    // Sums go to t before h is written, so h may be one of the operands. The type of t also picks
    // the matching carry.
    typename Limbs<F>::Wide t[Limbs<F>::kCount];
    for (int i = 0; i < Limbs<F>::kCount; ++i)
        t[i] = op(i);
    carry(t, h);
}

// Gives f^(2^n) for n of at least 1; n = 0 would still square once.
template <typename F> void squareTimes(F& h, const F& f, int n)
{
    feSquare(h, f);
    for (int i = 1; i < n; ++i)
        feSquare(h, h);
}

// z^11 and z^(2^250 - 1), shared by the inverse and the square-root power.
template <typename F> void powerChain(const F& z, F& z11, F& z250)
{
    // z2, z9 and z11 are named by their exponent, but z5 to z100 by a run of one bits: z5 is z^31.
    F z2, z9, t, z5, z10, z20, z50, z100;
    feSquare(z2, z);
    squareTimes(t, z2, 2);
    feMul(z9, t, z);
    feMul(z11, z9, z2);
    feSquare(t, z11);
    feMul(z5, t, z9);  // 2^5 - 1
    // Five squarings shift the exponent left by five bits and the product fills the gap: 31 * 32 +
    // 31 = 1023 = 2^10 - 1. The later steps join longer runs the same way.
    squareTimes(t, z5, 5);
    feMul(z10, t, z5);  // 2^10 - 1
    squareTimes(t, z10, 10);
    feMul(z20, t, z10);  // 2^20 - 1
    squareTimes(t, z20, 20);
    feMul(t, t, z20);  // 2^40 - 1
    squareTimes(t, t, 10);
    feMul(z50, t, z10);  // 2^50 - 1
    squareTimes(t, z50, 50);
    feMul(z100, t, z50);  // 2^100 - 1
    squareTimes(t, z100, 100);
    feMul(t, t, z100);  // 2^200 - 1
    squareTimes(t, t, 50);
    feMul(z250, t, z50);  // 2^250 - 1
}

}  // namespace

// ---- Fe10 ----

template <> void feFromWords(Fe10& h, const uint32_t w[8])
{
    // The ninth word lets the last limb, at bit 230, read the word after w[7] without leaving the
    // array.
    uint32_t x[9];
    for (int i = 0; i < 8; ++i)
        x[i] = w[i];
    x[8] = 0;
    int64_t t[10];
    int pos = 0;
    for (int i = 0; i < 10; ++i) {
        // Two words cover a limb that crosses a boundary: limb 1 takes bits 26 to 50, six from
        // word 0 and nineteen from word 1.
        const uint64_t window = x[pos / 32] | (uint64_t)x[pos / 32 + 1] << 32;
        t[i] = (int64_t)((window >> (pos % 32)) & ((uint64_t(1) << bitsOf(i)) - 1));
        pos += bitsOf(i);
    }
    // The limbs end at bit 254, so bit 255 is added here by its residue.
    t[0] += 19 * (int64_t)(w[7] >> 31);
    carry(t, h);
}

template <> void feToWords(uint32_t w[8], const Fe10& f)
{
    // Limbs of carried values are above -2^25; adding p limb by limb makes
    // them all non-negative, and the carry then leaves 0 <= value < 2p.
    int64_t t[10];
    for (int i = 0; i < 10; ++i)
        t[i] = (int64_t)f.v[i] + (int64_t(1) << bitsOf(i)) - 1 - (i == 0 ? 18 : 0);
    Fe10 h;
    carry(t, h);
    for (int i = 0; i < 10; ++i)
        t[i] = h.v[i];
    // q = 1 exactly when value + 19 reaches 2^255, i.e. value >= p.
    int64_t q = (t[0] + 19) >> 26;
    for (int i = 1; i < 10; ++i)
        q = (t[i] + q) >> bitsOf(i);
    // Adding 19q and later dropping q x 2^255 subtracts q times p: the value p becomes 2^255 and
    // then 0.
    t[0] += 19 * q;
    for (int i = 0; i < 9; ++i) {
        const int64_t c = t[i] >> bitsOf(i);
        t[i] -= c * (int64_t(1) << bitsOf(i));
        t[i + 1] += c;
    }
    t[9] &= (int64_t(1) << 25) - 1;  // drops q x 2^255
    uint64_t acc = 0;
    int have = 0, out = 0;
    for (int i = 0; i < 10; ++i) {
        // At most 31 bits are waiting and a limb adds at most 26, so acc cannot overflow.
        acc |= (uint64_t)t[i] << have;
        have += bitsOf(i);
        while (have >= 32) {
            w[out++] = (uint32_t)acc;
            acc >>= 32;
            have -= 32;
        }
    }
    w[out] = (uint32_t)acc;  // the last 31 bits
}

template <> void feMul(Fe10& h, const Fe10& f, const Fe10& g)
{
    // Limbs 1 and 1 weigh 2^26 each, so their product weighs 2^52 while limb 2 weighs 2^51, hence
    // the factor 2. With limbs up to 2^26 in size, ten products times 2 and 19 stay below 2^61.
    int64_t t[19] = {};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            t[i + j] += (int64_t)f.v[i] * g.v[j] * (1 + (i & j & 1));
    reduceProducts(t, h);
}

template <> void feSquare(Fe10& h, const Fe10& f)
{
    int64_t t[19] = {};
    for (int i = 0; i < 10; ++i) {
        t[2 * i] += (int64_t)f.v[i] * f.v[i] * (1 + (i & 1));
        // Each unordered pair is visited once, so the factor is 2, or 4 when both limbs are odd.
        for (int j = i + 1; j < 10; ++j)
            t[i + j] += (int64_t)f.v[i] * f.v[j] * (2 + 2 * (i & j & 1));
    }
    reduceProducts(t, h);
}

#ifdef __SIZEOF_INT128__
// ---- Fe51 ----

template <> void feFromWords(Fe51& h, const uint32_t w[8])
{
    uint64_t q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = w[2 * i] | (uint64_t)w[2 * i + 1] << 32;
    // Limb 0 may end up to 18 above its 51 bits; this is left uncarried, as the operations accept
    // limbs somewhat over width.
    h.v[0] = (q[0] & kMask51) + 19 * (q[3] >> 63);
    h.v[1] = (q[0] >> 51 | q[1] << 13) & kMask51;
    h.v[2] = (q[1] >> 38 | q[2] << 26) & kMask51;
    h.v[3] = (q[2] >> 25 | q[3] << 39) & kMask51;
    // The mask cuts off bit 255, already counted in limb 0.
    h.v[4] = (q[3] >> 12) & kMask51;
}

template <> void feToWords(uint32_t w[8], const Fe51& f)
{
    // Carried limbs are below 2^52, so the value is below 2p.
    uint64_t t[5];
    for (int i = 0; i < 5; ++i)
        t[i] = f.v[i];
    for (int i = 0; i < 4; ++i) {
        t[i + 1] += t[i] >> 51;
        t[i] &= kMask51;
    }
    t[0] += 19 * (t[4] >> 51);
    t[4] &= kMask51;
    // q = 1 exactly when value + 19 reaches 2^255, i.e. value >= p.
    uint64_t q = (t[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i)
        q = (t[i] + q) >> 51;
    t[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        t[i + 1] += t[i] >> 51;
        t[i] &= kMask51;
    }
    t[4] &= kMask51;  // drops q x 2^255
    // A limb split between two words is shifted into both: t[1] gives its low 13 bits to q0 and
    // the other 38 to q1.
    const uint64_t q0 = t[0] | t[1] << 51, q1 = t[1] >> 13 | t[2] << 38;
    const uint64_t q2 = t[2] >> 26 | t[3] << 25, q3 = t[3] >> 39 | t[4] << 12;
    const uint64_t q64[4] = {q0, q1, q2, q3};
    for (int i = 0; i < 4; ++i) {
        w[2 * i] = (uint32_t)q64[i];
        w[2 * i + 1] = (uint32_t)(q64[i] >> 32);
    }
}

template <> void feMul(Fe51& h, const Fe51& f, const Fe51& g)
{
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const uint64_t g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
    // Products whose limb numbers add up to 5 or more wrap by 2^255 and need the factor 19.
    // Applied to a limb below 2^52 beforehand, it still fits 64 bits.
    const uint64_t g1_19 = 19 * g1, g2_19 = 19 * g2, g3_19 = 19 * g3, g4_19 = 19 * g4;
    u128 r[5];
    r[0] = (u128)f0 * g0 + (u128)f1 * g4_19 + (u128)f2 * g3_19 + (u128)f3 * g2_19 + (u128)f4 * g1_19;
    r[1] = (u128)f0 * g1 + (u128)f1 * g0 + (u128)f2 * g4_19 + (u128)f3 * g3_19 + (u128)f4 * g2_19;
    r[2] = (u128)f0 * g2 + (u128)f1 * g1 + (u128)f2 * g0 + (u128)f3 * g4_19 + (u128)f4 * g3_19;
    r[3] = (u128)f0 * g3 + (u128)f1 * g2 + (u128)f2 * g1 + (u128)f3 * g0 + (u128)f4 * g4_19;
    r[4] = (u128)f0 * g4 + (u128)f1 * g3 + (u128)f2 * g2 + (u128)f3 * g1 + (u128)f4 * g0;
    carry(r, h);
}

template <> void feSquare(Fe51& h, const Fe51& f)
{
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    // Mirrored products are taken once and doubled; 38 is that doubling together with the wrap
    // factor 19.
    const uint64_t d0 = 2 * f0, d1 = 2 * f1, f3_38 = 38 * f3, f4_19 = 19 * f4, f4_38 = 38 * f4;
    u128 r[5];
    r[0] = (u128)f0 * f0 + (u128)f1 * f4_38 + (u128)f2 * f3_38;
    r[1] = (u128)d0 * f1 + (u128)f2 * f4_38 + (u128)f3 * (19 * f3);
    r[2] = (u128)d0 * f2 + (u128)f1 * f1 + (u128)f3 * f4_38;
    r[3] = (u128)d0 * f3 + (u128)d1 * f2 + (u128)f4 * f4_19;
    r[4] = (u128)d0 * f4 + (u128)d1 * f3 + (u128)f2 * f2;
    carry(r, h);
}

#endif

// ---- shared by both ----

template <typename F> void feAdd(F& h, const F& f, const F& g)
{
    typedef typename Limbs<F>::Wide W;
    limbwise(h, [&](int i) { return (W)f.v[i] + g.v[i]; });
}

template <typename F> void feSub(F& h, const F& f, const F& g)
{
    // f + 2p - g: carried limbs of g stay below 2p's.
    typedef typename Limbs<F>::Wide W;
    // In Fe51, 0 - 1 starts with 2^52 - 39 in limb 0 and carries down to p - 1.
    limbwise(h, [&](int i) { return (W)f.v[i] + Limbs<F>::twoP(i) - g.v[i]; });
}

template <typename F> void feMulSmall(F& h, const F& f, uint32_t g)
{
    typedef typename Limbs<F>::Wide W;
    limbwise(h, [&](int i) { return (W)f.v[i] * g; });
}

template <typename F> void feSwap(F& f, F& g, uint32_t mask)
{
    typedef std::make_unsigned_t<std::remove_reference_t<decltype(f.v[0])>> U;
    // Only the lowest bit of mask counts; it is spread over the full limb width, which is 64 bits
    // for Fe51.
    const U m = U(0) - U(mask & 1);
    for (int i = 0; i < Limbs<F>::kCount; ++i) {
        const U x = (U(f.v[i]) ^ U(g.v[i])) & m;
        f.v[i] ^= x;
        g.v[i] ^= x;
    }
}

template <typename F> void feZero(F& h)
{
    const uint32_t words[8] = {};
    feFromWords(h, words);
}

template <typename F> void feOne(F& h) { feFromSmall(h, 1); }

template <typename F> void feFromSmall(F& h, uint32_t w)
{
    const uint32_t words[8] = {w};
    feFromWords(h, words);
}

template <typename F> void feNeg(F& h, const F& f)
{
    F zero;
    feZero(zero);
    // Negating zero in Fe51 leaves the limbs of p, not zeros, so a zero test must not look at raw
    // limbs.
    feSub(h, zero, f);
}

template <typename F> void feInvert(F& h, const F& f)
{
    F z11, z250;
    powerChain(f, z11, z250);
    squareTimes(z250, z250, 5);  // 2^255 - 32
    feMul(h, z250, z11);         // 2^255 - 21 = p - 2
}

template <typename F> void fePow22523(F& h, const F& f)
{
    F z11, z250;
    powerChain(f, z11, z250);
    squareTimes(z250, z250, 2);  // 2^252 - 4
    // f is needed again after the chain; h is written only by this last step, so h may be f.
    feMul(h, z250, f);           // 2^252 - 3 = (p - 5) / 8
}

template <typename F> uint32_t feZeroMask(const F& f)
{
    uint32_t w[8];
    feToWords(w, f);
    uint32_t any = 0;
    for (uint32_t x : w)
        any |= x;
    return zeroMask(any);
}

template <typename F> uint32_t feEqualMask(const F& f, const F& g)
{
    F d;
    feSub(d, f, g);
    return feZeroMask(d);
}

template <typename F> uint32_t feParity(const F& f)
{
    uint32_t w[8];
    // The raw low limb would mislead: zero held as p has an odd limb 0, yet its parity is 0.
    feToWords(w, f);
    return w[0] & 1;
}

template <typename F> void feSelect(F& h, const F& g, uint32_t mask)
{
    // The swap writes to both sides, so it works on a copy and g stays as it was.
    F t = g;
    feSwap(h, t, mask);
}

// The template bodies are visible only in this source, so a new shared operation must be listed
// here for other sources to link to it. The conversions, feMul and feSquare are full
// specialisations and need no entry.
#define KORVEL_FE_SHARED(F)                                                                                  \
    template void feAdd(F&, const F&, const F&);                                                             \
    template void feSub(F&, const F&, const F&);                                                             \
    template void feMulSmall(F&, const F&, uint32_t);                                                        \
    template void feSwap(F&, F&, uint32_t);                                                                  \
    template void feZero(F&);                                                                                \
    template void feOne(F&);                                                                                 \
    template void feFromSmall(F&, uint32_t);                                                                 \
    template void feNeg(F&, const F&);                                                                       \
    template void feInvert(F&, const F&);                                                                    \
    template void fePow22523(F&, const F&);                                                                  \
    template uint32_t feZeroMask(const F&);                                                                  \
    template uint32_t feEqualMask(const F&, const F&);                                                       \
    template uint32_t feParity(const F&);                                                                    \
    template void feSelect(F&, const F&, uint32_t);
KORVEL_FE_SHARED(Fe10)
#ifdef __SIZEOF_INT128__
KORVEL_FE_SHARED(Fe51)
#endif
