#pragma once
// Small helpers shared by the crypto units: wiping secrets and comparing
// secrets without an early exit.

#include <cstddef>
#include <cstdint>

// Overwrites n bytes with zeros in a way the optimiser keeps.
void secureWipe(void* p, size_t n);
// For tests: called after every wipe with the range, while it is still alive.
void setWipeObserver(void (*observer)(const void* p, size_t n));

// True when the n bytes at a and b are equal; the time taken does not
// depend on where they differ.
bool constantTimeEqual(const void* a, const void* b, size_t n);

// All ones when x is 0, else 0; without a branch, for values that follow
// from a secret.
inline uint32_t zeroMask(uint32_t x) { return uint32_t((uint64_t(x) - 1) >> 32); }
inline uint32_t equalMask(uint32_t a, uint32_t b) { return zeroMask(a ^ b); }

// Lets the code branch on a value that follows from a secret, where the
// branch is the deliberate, rare exception to a fixed sequence of steps.
// The secret-branch check (tests/crypto/secrets) then stops watching the
// value; in every other build this does nothing.
#ifdef KORVEL_SECRET_CHECK
void declassify(const void* p, size_t n);
#else
inline void declassify(const void*, size_t) {}
#endif

// Stops the process when a check that guards memory safety fails; unlike
// assert it is not compiled out of release builds.
[[noreturn]] void cryptoCheckFailed(const char* expr, const char* unit, int line);
#define CRYPTO_CHECK(expr, unit, line) ((expr) ? (void)0 : cryptoCheckFailed(#expr, unit, line))

inline unsigned readBe32(const unsigned char* p)
{
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}
inline void writeBe32(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}
inline unsigned readLe32(const unsigned char* p)
{
    return (unsigned)p[3] << 24 | (unsigned)p[2] << 16 | (unsigned)p[1] << 8 | p[0];
}
inline void writeLe32(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
