#pragma once
// Modular residues (a BigNum with the context that reduces it) and the three
// contexts: plain (never reduces), the fold context for 2^255 - 19, and
// Montgomery for any odd modulus.

#include "crypto/bignum.h"
#include "crypto/secret.h"

class ModContext;
class PlainContext;

// Process-wide values, made on first use and kept until exit.
const BigNum& bnOne();
const PlainContext& plainContext();
const BigNum& fieldPrime();  // 2^255 - 19

struct ModNum {
    BigNum value;
    const ModContext* context = nullptr;
};
inline void wipeSecret(ModNum& r) { wipeSecret(r.value); }

class ModContext {
public:
    explicit ModContext(const BigNum* modulus) : modulus(modulus) {}
    virtual void reduce(BigNum& value) const = 0;
    virtual void multiply(BigNum& out, const BigNum& a, const BigNum& b) const = 0;
    virtual void multiplyWord(BigNum& value, unsigned word) const = 0;
    virtual void square(BigNum& out, const BigNum& a) const = 0;
    virtual ~ModContext() {}
    virtual void fromIntegerRaw(ModNum& out, const BigNum& integer) const = 0;
    virtual void fromInteger(ModNum& out, const BigNum& integer) const { fromIntegerRaw(out, integer); }
    virtual void toInteger(BigNum& out, const ModNum& residue) const = 0;

    const BigNum* modulus;  // not owned
};

class PlainContext : public ModContext {
public:
    PlainContext() : ModContext(&bnOne()) {}
    void reduce(BigNum&) const override {}
    void multiply(BigNum& out, const BigNum& a, const BigNum& b) const override { bnMul(out, a, b); }
    void multiplyWord(BigNum& value, unsigned word) const override { bnMulWord(value, word); }
    void square(BigNum& out, const BigNum& a) const override { bnSquare(out, a); }
    void fromIntegerRaw(ModNum& out, const BigNum& integer) const override { copyIn(out, integer); }
    void toInteger(BigNum& out, const ModNum& residue) const override { out = residue.value; }

private:
    void copyIn(ModNum& out, const BigNum& integer) const;
};

// Residues below p = 2^255 - 19 kept as the integers themselves; products
// fold with 2^256 = 38 (mod p) instead of dividing.
class FoldContext : public ModContext {
public:
    explicit FoldContext(const BigNum* prime) : ModContext(prime) {}
    void reduce(BigNum& value) const override { bnFoldReduce(value, *modulus, 38); }
    void multiply(BigNum& out, const BigNum& a, const BigNum& b) const override { product(out, a, b); }
    void multiplyWord(BigNum& value, unsigned word) const override { wordProduct(value, word); }
    void square(BigNum& out, const BigNum& a) const override { squared(out, a); }
    void fromIntegerRaw(ModNum& out, const BigNum& integer) const override { importInteger(out, integer); }
    void toInteger(BigNum& out, const ModNum& residue) const override { out = residue.value; }

private:
    void product(BigNum& out, const BigNum& a, const BigNum& b) const;
    void wordProduct(BigNum& value, unsigned word) const;
    void squared(BigNum& out, const BigNum& a) const;
    void importInteger(ModNum& out, const BigNum& integer) const;
};

class MontgomeryContext : public ModContext {
public:
    explicit MontgomeryContext(const BigNum* modulus) : ModContext(modulus) { setUp(); }
    void reduce(BigNum& value) const override { redc(value); }
    void multiply(BigNum& out, const BigNum& a, const BigNum& b) const override { product(out, a, b); }
    void multiplyWord(BigNum& value, unsigned word) const override { wordProduct(value, word); }
    void square(BigNum& out, const BigNum& a) const override { squared(out, a); }
    void fromIntegerRaw(ModNum& out, const BigNum& integer) const override { importInteger(out, integer); }
    void toInteger(BigNum& out, const ModNum& residue) const override { exportInteger(out, residue); }

    unsigned mInverse;  // -m^-1 mod 2^32
    BigNum rModM;       // R mod m, R = 2^(32 x words(m))

private:
    void setUp();
    void redc(BigNum& value) const;
    void product(BigNum& out, const BigNum& a, const BigNum& b) const;
    void wordProduct(BigNum& value, unsigned word) const;
    void squared(BigNum& out, const BigNum& a) const;
    void importInteger(ModNum& out, const BigNum& integer) const;
    void exportInteger(BigNum& out, const ModNum& residue) const;
};

// A residue of the plain context holding a copy of the integer.
ModNum plainNum(const BigNum& integer);
bool modIsZero(const ModNum& x);

void modAdd(ModNum& x, const ModNum& y);
void modSub(ModNum& x, const ModNum& y);
void modMul(ModNum& out, const ModNum& x, const ModNum& y);
void modMul(ModNum& out, const ModNum& x, const BigNum& y);
void modMulWord(ModNum& x, unsigned word);
void modSquare(ModNum& out, const ModNum& x);
void modHalve(ModNum& x);
void modInverse(ModNum& out, const ModNum& x);
void modPow(ModNum& out, const ModNum& base, const BigNum& exponent, const ModContext& context);
void montgomeryPow(BigNum& out, const BigNum& base, const BigNum& exponent, const BigNum& modulus);
