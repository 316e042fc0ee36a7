#pragma once
// Signed integers of fixed capacity (136 limbs of 32 bits) held in one plain
// record, for the legacy Diffie-Hellman handshake. Outputs may alias inputs.

struct FixedBigInt {
    static const unsigned kLimbs = 136;
    // Montgomery arithmetic (and so modPow) takes moduli of up to this many limbs.
    static const unsigned kMaxModulusLimbs = 68;

    unsigned limb[kLimbs];  // magnitude, least significant first; zero above `used`
    unsigned used;          // limbs in use; the top one is never 0
    unsigned sign;          // 0 zero or positive, 1 negative

    FixedBigInt() { clear(); }
    void clear();
    // Overwrites the value with zeros (for secret exponents).
    void wipe();

    // Reads big-endian bytes; only the low kLimbs * 4 bytes fit.
    static void fromBytes(FixedBigInt& out, const unsigned char* bytes, unsigned length);
    // The same for a secret exponent, at the full width of the bytes: the
    // limb count follows the length, zero top limbs kept, so that neither the
    // import nor modPow's windows follow the value. Only modPow takes it.
    static void fromSecretBytes(FixedBigInt& out, const unsigned char* bytes, unsigned length);
    // Writes the magnitude big-endian without leading zeros; returns the count
    // written (byteLength), nothing for 0.
    static unsigned toBytes(const FixedBigInt& value, unsigned char* out);
    // Exactly `size` bytes, zeros in front, in steps that do not follow the
    // value; false (out zeroed) when the value needs more.
    static bool toFixedBytes(const FixedBigInt& value, unsigned char* out, unsigned size);
    static unsigned byteLength(const FixedBigInt& value);
    static unsigned bitLength(const FixedBigInt& value);
    static int compareMagnitude(const FixedBigInt& a, const FixedBigInt& b);
    static void addMagnitude(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out);
    // Requires |a| >= |b|.
    static void subMagnitude(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out);
    static void add(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out);
    static void sub(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out);
    static void mulWord(const FixedBigInt& a, unsigned w, FixedBigInt& out);
    static void mul(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out);
    static void square(const FixedBigInt& a, FixedBigInt& out);
    static void shiftLeft(const FixedBigInt& value, unsigned bits, FixedBigInt& out);
    static void shiftRight(const FixedBigInt& value, unsigned bits, FixedBigInt& out);
    static void shiftLimbsLeft(FixedBigInt& value, unsigned limbs);
    static void shiftLimbsRight(FixedBigInt& value, unsigned limbs);
    // Remainder with the divisor's sign; returns 1 (out unchanged) when m is 0.
    static int mod(const FixedBigInt& a, const FixedBigInt& m, FixedBigInt& out);
    // t = t x R^-1 mod m with R = 2^(32 x limbs of m); m' = -m^-1 mod 2^32.
    static void montgomeryReduce(FixedBigInt& t, const FixedBigInt& m, unsigned mPrime);
    // out = base^exponent mod modulus and 0; 1 (out unchanged) for a negative
    // exponent, or a modulus that is even, negative or over kMaxModulusLimbs.
    static int modPow(
        const FixedBigInt& base, const FixedBigInt& exponent, const FixedBigInt& modulus, FixedBigInt& out);

    void normalize();
};
