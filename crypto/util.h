#pragma once
// Small helpers shared by the crypto units: wiping secrets and comparing
// secrets without an early exit.

#include <cstddef>

// Overwrites n bytes with zeros in a way the optimiser keeps.
void secureWipe(void* p, size_t n);
// For tests: called after every wipe with the range, while it is still alive.
void setWipeObserver(void (*observer)(const void* p, size_t n));

// True when the n bytes at a and b are equal; the time taken does not
// depend on where they differ.
bool constantTimeEqual(const void* a, const void* b, size_t n);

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
