#pragma once
// Word-level routines that BigNum and FixedBigInt share: 32-bit limbs, least
// significant first.

// Zero bits above the top set bit of x; 32 for 0.
unsigned limbLeadingZeros(unsigned x);

// Knuth's algorithm D. On entry u[0..m] holds the dividend with one extra limb
// on top and v[0..n) the divisor, both shifted left until v's top bit is set;
// m >= n >= 2. On return q[0..m-n] (unless q is null) holds the quotient and
// u[0..n) the remainder, still shifted; u's limbs above n are spent.
void limbDivide(unsigned* u, unsigned m, const unsigned* v, unsigned n, unsigned* q);
