#pragma once
// AES-CBC encryption steps with the processor's AES instructions (x86): the
// block cipher runs them alone, the session cipher's sealing beside SHA-1.
// Callers carry the same target attribute and have asked that the
// instructions exist.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVEL_AES_HW 1

namespace aeshw {

// The R + 1 round keys, 16 bytes each, into registers (or the stack).
template <int R>
__attribute__((target("aes,sse2"))) inline void loadKeys(const unsigned char* roundKeys, __m128i (&k)[R + 1])
{
    for (int r = 0; r <= R; ++r)
        k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
}

// One CBC step: the next chain block for this plaintext block.
template <int R>
__attribute__((target("aes,sse2"))) inline __m128i cbcStep(
    const __m128i (&k)[R + 1], __m128i chain, __m128i plain)
{
    __m128i x = _mm_xor_si128(_mm_xor_si128(plain, k[0]), chain);  // the chain joins last
#pragma GCC unroll 16
    for (int r = 1; r < R; ++r)
        x = _mm_aesenc_si128(x, k[r]);
    return _mm_aesenclast_si128(x, k[R]);
}

}  // namespace aeshw

#endif
