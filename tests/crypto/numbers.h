#pragma once
// Big integers to and from big-endian hex for the crypto tests.
#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/fixedbigint.h"
#include "tests/crypto/hex.h"

inline BigNum bigFromHex(const std::string& h)
{
    std::vector<unsigned char> b = unhex(h);
    return bnFromBytes(b.data(), b.size());
}

inline FixedBigInt fixedFromHex(const std::string& h)
{
    std::vector<unsigned char> b = unhex(h);
    FixedBigInt v;
    FixedBigInt::fromBytes(v, b.data(), (unsigned)b.size());
    return v;
}

// Without leading zeros: empty for zero.
inline std::string hexOf(const BigNum& v) { return hexOf(bnToBytes(v)); }

inline std::string hexOf(const FixedBigInt& v)
{
    unsigned char out[FixedBigInt::kLimbs * 4];
    unsigned n = FixedBigInt::toBytes(v, out);
    return hexOf(out, n);
}
