#pragma once
// Arithmetic in GF(2^255 - 19) with fixed representations:
//   Fe10: ten signed limbs of alternately 26 and 25 bits (limb i weighs
//         2^ceil(25.5 i)); products fit 64-bit integers on any target.
//   Fe51: five limbs of 51 bits with 128-bit products, where the compiler
//         has them; about four times faster.
// Fe is the faster of the two. No operation branches on or indexes memory
// by the values it works on; every result is carried, so results may be fed
// to any operation.

#include <cstdint>

struct Fe10 {
    int32_t v[10];
};
#ifdef __SIZEOF_INT128__
struct Fe51 {
    uint64_t v[5];
};
typedef Fe51 Fe;
#else
typedef Fe10 Fe;
#endif

template <typename F> void feZero(F& h);
template <typename F> void feOne(F& h);
template <typename F> void feFromSmall(F& h, uint32_t w);
// A 256-bit integer, 32-bit words least significant first; bit 255 counts
// (it is 19 modulo p), so every 256-bit value is accepted and reduced.
template <typename F> void feFromWords(F& h, const uint32_t w[8]);
// The canonical value below p.
template <typename F> void feToWords(uint32_t w[8], const F& f);

template <typename F> void feAdd(F& h, const F& f, const F& g);
template <typename F> void feSub(F& h, const F& f, const F& g);
template <typename F> void feNeg(F& h, const F& f);
template <typename F> void feMul(F& h, const F& f, const F& g);
template <typename F> void feSquare(F& h, const F& f);
// g below 2^20.
template <typename F> void feMulSmall(F& h, const F& f, uint32_t g);
// f^(p - 2): the inverse, and 0 for 0.
template <typename F> void feInvert(F& h, const F& f);
// f^((p - 5) / 8), the exponent of the square root for p = 5 (mod 8).
template <typename F> void fePow22523(F& h, const F& f);

// All ones when f is 0 modulo p, else 0.
template <typename F> uint32_t feZeroMask(const F& f);
// All ones when f equals g modulo p, else 0.
template <typename F> uint32_t feEqualMask(const F& f, const F& g);
// The lowest bit of the canonical value.
template <typename F> uint32_t feParity(const F& f);
// Swaps f and g when mask is all ones; mask 0 leaves both.
template <typename F> void feSwap(F& f, F& g, uint32_t mask);
// h = g when mask is all ones; mask 0 leaves h.
template <typename F> void feSelect(F& h, const F& g, uint32_t mask);
