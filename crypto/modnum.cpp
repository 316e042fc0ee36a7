#include "crypto/modnum.h"

const BigNum& bnOne()
{
    static const BigNum one = bnFromWord(1);
    return one;
}

const PlainContext& plainContext()
{
    static const PlainContext context;
    return context;
}

const BigNum& fieldPrime()
{
    static const unsigned char bytes[32] = {0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xed};
    static const BigNum p = bnFromBytes(bytes, 32);
    return p;
}

void PlainContext::copyIn(ModNum& out, const BigNum& integer) const
{
    out.value = integer;
    out.context = this;
}

ModNum plainNum(const BigNum& integer)
{
    ModNum n;
    plainContext().fromInteger(n, integer);
    return n;
}

bool modIsZero(const ModNum& x) { return bnIsZero(x.value); }

// ---- fold context ----

void FoldContext::product(BigNum& out, const BigNum& a, const BigNum& b) const
{
    bnMul(out, a, b);
    bnFoldReduce(out, *modulus, 38);
}

void FoldContext::squared(BigNum& out, const BigNum& a) const
{
    bnSquare(out, a);
    bnFoldReduce(out, *modulus, 38);
}

void FoldContext::wordProduct(BigNum& value, unsigned word) const
{
    bnMulWord(value, word);
    bnFoldReduce(value, *modulus, 38);
}

void FoldContext::importInteger(ModNum& out, const BigNum& integer) const
{
    out.value = integer;
    bnNormalize(out.value);
    if (!bnLess(out.value, *modulus))
        bnDivMod(out.value, *modulus, nullptr, &out.value);
    out.context = this;
}

// ---- Montgomery context ----

void MontgomeryContext::setUp()
{
    const BigNum* m = modulus;
    const unsigned m0 = (*m)[0];
    unsigned inv = m0;
    for (int k = 0; k < 5; ++k)
        inv *= 2 - m0 * inv;
    mInverse = 0u - inv;
    const unsigned words = (unsigned)m->size();
    unsigned bits = bnBitLength(*m) - 1;
    rModM = bnShifted(bnOne(), bits);
    for (; bits < 32 * words; ++bits) {
        bnShiftLeft(rModM, 1);
        if (!bnLess(rModM, *m))
            bnSub(rModM, *m);
    }
}

void MontgomeryContext::redc(BigNum& t) const
{
    const BigNum& m = *modulus;
    const unsigned k = (unsigned)m.size();
    if (t.size() < 2 * k + 1)
        t.resize(2 * k + 1, 0u);
    unsigned* w = t.data();
    const unsigned n = (unsigned)t.size();
    for (unsigned i = 0; i < k; ++i) {
        const unsigned u = w[i] * mInverse;
        unsigned long long carry = 0;
        for (unsigned j = 0; j < k; ++j) {
            carry += (unsigned long long)u * m[j] + w[i + j];
            w[i + j] = (unsigned)carry;
            carry >>= 32;
        }
        for (unsigned j = i + k; carry && j < n; ++j) {
            carry += w[j];
            w[j] = (unsigned)carry;
            carry >>= 32;
        }
        if (carry) {
            t.push_back((unsigned)carry);
            w = t.data();
        }
    }
    bnShiftRightWords(t, k);
    bnNormalize(t);
    if (!bnLess(t, m))
        bnSub(t, m);
}

void MontgomeryContext::product(BigNum& out, const BigNum& a, const BigNum& b) const
{
    bnMul(out, a, b);
    reduce(out);
}

void MontgomeryContext::squared(BigNum& out, const BigNum& a) const
{
    bnSquare(out, a);
    reduce(out);
}

void MontgomeryContext::wordProduct(BigNum& value, unsigned word) const
{
    bnMulWord(value, word);
    if (bnBitLength(value) > bnBitLength(*modulus) + 32) {
        bnDivMod(value, *modulus, nullptr, &value);
        return;
    }
    while (!bnLess(value, *modulus))
        bnSub(value, *modulus);
}

void MontgomeryContext::importInteger(ModNum& out, const BigNum& x) const
{
    out.context = this;
    if (bnIsZero(x)) {
        out.value = bnFromWord(0);
    } else if (bnCompare(x, bnOne()) == 0) {
        out.value = rModM;
    } else {
        BigNum product;
        bnMul(product, x, rModM);
        bnDivMod(product, *modulus, nullptr, &out.value);
    }
}

void MontgomeryContext::exportInteger(BigNum& out, const ModNum& residue) const
{
    BigNum copy(residue.value);
    reduce(copy);
    out = static_cast<BigNum&&>(copy);
}

// ---- residue operations ----

void modAdd(ModNum& x, const ModNum& y)
{
    bnAdd(x.value, y.value);
    const BigNum& m = *x.context->modulus;
    if (x.context != &plainContext() && !bnLess(x.value, m))
        bnSub(x.value, m);
}

void modSub(ModNum& x, const ModNum& y)
{
    if (bnLess(x.value, y.value))
        bnAdd(x.value, *x.context->modulus);
    bnSub(x.value, y.value);
}

void modMul(ModNum& out, const ModNum& x, const ModNum& y)
{
    const ModContext* c = x.context;
    c->multiply(out.value, x.value, y.value);
    out.context = c;
}

void modMul(ModNum& out, const ModNum& x, const BigNum& y)
{
    const ModContext* c = x.context;
    c->multiply(out.value, x.value, y);
    out.context = c;
}

void modMulWord(ModNum& x, unsigned word) { x.context->multiplyWord(x.value, word); }

void modSquare(ModNum& out, const ModNum& x)
{
    const ModContext* c = x.context;
    c->square(out.value, x.value);
    out.context = c;
}

void modHalve(ModNum& x)
{
    if (x.value[0] & 1)
        bnAdd(x.value, *x.context->modulus);
    bnHalve(x.value);
}

void modInverse(ModNum& out, const ModNum& x)
{
    const ModContext* c = x.context;
    BigNum integer;
    c->toInteger(integer, x);
    BigNum inverse = bnModInverse(integer, *c->modulus);
    c->fromInteger(out, inverse);
}

void modPow(ModNum& out, const ModNum& base, const BigNum& exponent, const ModContext& context)
{
    const ModContext* c = base.context ? base.context : &context;
    const unsigned e = bnBitLength(exponent);
    const unsigned w = e > 671 ? 6 : e > 239 ? 5 : e > 79 ? 4 : e > 23 ? 3 : 1;
    const unsigned half = 1u << (w - 1);
    // table[k] = base^(2^(w-1) + k)
    ModNum table[32];
    table[0] = base;
    table[0].context = c;
    for (unsigned k = 1; k < w; ++k)
        c->square(table[0].value, table[0].value);
    for (unsigned k = 1; k < half; ++k)
        modMul(table[k], table[k - 1], base);

    ModNum x;
    c->fromInteger(x, bnOne());
    unsigned window = 0, held = 0;
    for (unsigned bit = e; bit-- > 0;) {
        const unsigned set = (exponent[bit / 32] >> (bit % 32)) & 1;
        if (held == 0 && !set) {
            c->square(x.value, x.value);
            continue;
        }
        window = (window << 1) | set;
        if (++held == w) {
            for (unsigned k = 0; k < w; ++k)
                c->square(x.value, x.value);
            c->multiply(x.value, x.value, table[window - half].value);
            window = held = 0;
        }
    }
    for (unsigned k = held; k-- > 0;) {
        c->square(x.value, x.value);
        if ((window >> k) & 1)
            c->multiply(x.value, x.value, base.value);
    }
    for (unsigned k = 0; k < half; ++k)
        bnWipe(table[k].value);
    out.value = static_cast<BigNum&&>(x.value);
    out.context = c;
}

void montgomeryPow(BigNum& out, const BigNum& base, const BigNum& exponent, const BigNum& modulus)
{
    MontgomeryContext context(&modulus);
    ModNum b, r;
    context.fromInteger(b, base);
    modPow(r, b, exponent, context);
    context.toInteger(out, r);
}
