#include "crypto/limbs.h"

typedef unsigned long long u64;

unsigned limbLeadingZeros(unsigned x)
{
    unsigned n = 0;
    if (!x)
        return 32;
    while (!(x & 0x80000000u)) {
        x <<= 1;
        ++n;
    }
    return n;
}

void limbDivide(unsigned* u, unsigned m, const unsigned* v, unsigned n, unsigned* q)
{
    for (unsigned j = m - n + 1; j-- > 0;) {
        // Estimate from the top two limbs; with v normalized it is at most two
        // too large, and the test against v[n - 2] catches all but one of those.
        u64 top = ((u64)u[j + n] << 32) | u[j + n - 1];
        u64 qhat = u[j + n] >= v[n - 1] ? 0xFFFFFFFFull : top / v[n - 1];
        u64 rhat = top - qhat * v[n - 1];
        while (rhat < (1ull << 32) && qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2])) {
            --qhat;
            rhat += v[n - 1];
        }
        long long borrow = 0;
        u64 carry = 0;
        for (unsigned i = 0; i < n; ++i) {
            u64 p = qhat * v[i] + carry;
            carry = p >> 32;
            long long t = (long long)u[i + j] - (long long)(unsigned)p - borrow;
            u[i + j] = (unsigned)t;
            borrow = t < 0;
        }
        long long t = (long long)u[j + n] - (long long)carry - borrow;
        u[j + n] = (unsigned)t;
        if (t < 0) {  // one too many: add the divisor back
            --qhat;
            u64 c = 0;
            for (unsigned i = 0; i < n; ++i) {
                c += (u64)u[i + j] + v[i];
                u[i + j] = (unsigned)c;
                c >>= 32;
            }
            u[j + n] += (unsigned)c;
        }
        if (q)
            q[j] = (unsigned)qhat;
    }
}
