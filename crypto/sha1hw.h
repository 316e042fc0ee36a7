#pragma once
// SHA-1 blocks with the processor's SHA instructions (x86): the digest runs
// them alone, the session cipher's sealing beside its AES chain. Callers
// carry the same target attribute and have asked that the instructions exist.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVEL_SHA_HW 1

namespace sha1hw {

// The five state words in registers: abcd in the instructions' lane order,
// e in the top lane of e.
struct State {
    __m128i abcd;
    __m128i e;
};

__attribute__((target("sha,sse4.1,ssse3"))) inline State load(const unsigned* words)
{
    return State {_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0x1B),
        _mm_set_epi32((int)words[4], 0, 0, 0)};
}

__attribute__((target("sha,sse4.1,ssse3"))) inline void store(const State& s, unsigned* words)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi32(s.abcd, 0x1B));
    words[4] = (unsigned)_mm_extract_epi32(s.e, 3);
}

// One 64-byte block, given as its four 16-byte parts as they lie in memory,
// in four quarters of twenty rounds: other work may go between them. The
// message schedule rotates through four registers.
class Block {
public:
    __attribute__((target("sha,sse4.1,ssse3"))) Block(State& s, const __m128i (&data)[4])
        : s(s), abcdSave(s.abcd), eSave(s.e)
    {
        const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
        e[0] = s.e;
        e[1] = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            msg[k] = _mm_shuffle_epi8(data[k], mask);
    }

    template <int Q> __attribute__((target("sha,sse4.1,ssse3"))) void quarter()
    {
        __m128i& abcd = s.abcd;
        // clang-format off
#define SHA1_GROUP(i, f)                                                           \
  {                                                                                \
    __m128i& cur = e[(i) & 1];                                                     \
    cur = (i) == 0 ? _mm_add_epi32(cur, msg[0]) : _mm_sha1nexte_epu32(cur, msg[(i) & 3]); \
    e[((i) + 1) & 1] = abcd;                                                       \
    if ((i) >= 3 && (i) <= 18) msg[((i) + 1) & 3] = _mm_sha1msg2_epu32(msg[((i) + 1) & 3], msg[(i) & 3]); \
    abcd = _mm_sha1rnds4_epu32(abcd, cur, f);                                      \
    if ((i) >= 1 && (i) <= 16) msg[((i) + 3) & 3] = _mm_sha1msg1_epu32(msg[((i) + 3) & 3], msg[(i) & 3]); \
    if ((i) >= 2 && (i) <= 17) msg[((i) + 2) & 3] = _mm_xor_si128(msg[((i) + 2) & 3], msg[(i) & 3]); \
  }
        SHA1_GROUP(5 * Q, Q) SHA1_GROUP(5 * Q + 1, Q) SHA1_GROUP(5 * Q + 2, Q) SHA1_GROUP(5 * Q + 3, Q)
        SHA1_GROUP(5 * Q + 4, Q)
#undef SHA1_GROUP
        // clang-format on
    }

    // After the last quarter the next E sits in the top lane of e[0]; the
    // lanes below keep eSave's zeros, ready for the next block.
    __attribute__((target("sha,sse4.1,ssse3"))) void end()
    {
        s.e = _mm_sha1nexte_epu32(e[0], eSave);
        s.abcd = _mm_add_epi32(s.abcd, abcdSave);
    }

private:
    State& s;
    const __m128i abcdSave, eSave;
    __m128i e[2];
    __m128i msg[4];
};

// One whole block.
__attribute__((target("sha,sse4.1,ssse3"))) inline void block(State& s, const __m128i (&data)[4])
{
    Block b(s, data);
    b.quarter<0>();
    b.quarter<1>();
    b.quarter<2>();
    b.quarter<3>();
    b.end();
}

}  // namespace sha1hw

#endif
