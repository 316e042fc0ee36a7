#include "crypto/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef KORVEL_SECRET_CHECK
#include <valgrind/memcheck.h>
#endif

namespace {
void (*wipeObserver)(const void*, size_t) = nullptr;
}

void setWipeObserver(void (*observer)(const void*, size_t)) { wipeObserver = observer; }

void secureWipe(void* p, size_t n)
{
    // memset at full speed (a session wipes every file chunk it decrypts);
    // the barrier tells the optimiser the zeros are read, so they stay.
    memset(p, 0, n);
    asm volatile("" : : "r"(p) : "memory");
    if (wipeObserver)
        wipeObserver(p, n);
}

bool constantTimeEqual(const void* a, const void* b, size_t n)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= (unsigned char)(x[i] ^ y[i]);
    return diff == 0;
}

#ifdef KORVEL_SECRET_CHECK
void declassify(const void* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }
#endif

void cryptoCheckFailed(const char* expr, const char* unit, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, unit, line);
    fflush(stderr);
    abort();
}
