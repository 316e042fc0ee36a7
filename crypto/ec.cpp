#include "crypto/ec.h"

#include "crypto/field25519.h"
#include "crypto/secret.h"
#include "crypto/util.h"

namespace {

const unsigned kA = 486662;

ModNum residue(const EllipticCurve& curve, const BigNum& integer)
{
    ModNum r;
    curve.field.fromInteger(r, integer);
    return r;
}

ModNum zeroOf(const EllipticCurve& curve) { return residue(curve, bnFromWord(0)); }

EcPoint infinityOf(const EllipticCurve& curve)
{
    EcPoint p;
    p.x = p.y = p.z = zeroOf(curve);
    return p;
}

BigNum integerOf(const ModNum& r)
{
    BigNum out;
    r.context->toInteger(out, r);
    return out;
}

void feOf(Fe& h, const ModNum& r)
{
    Secret<uint32_t[8]> w;
    const size_t n = r.value.size() < 8 ? r.value.size() : 8;
    for (size_t i = 0; i < n; ++i)
        w.value[i] = r.value[i];
    feFromWords(h, w.value);
}

ModNum residueOf(const EllipticCurve& curve, const Fe& f)
{
    Secret<uint32_t[8]> w;
    feToWords(w.value, f);
    ModNum r;
    r.value = BigNum(w.value, w.value + 8);
    bnNormalize(r.value);
    r.context = &curve.field;
    return r;
}

ModNum inverseOf(const EllipticCurve& curve, const ModNum& z)
{
    Secret<Fe> f;
    feOf(f.value, z);
    feInvert(f.value, f.value);
    return residueOf(curve, f.value);
}

// The Montgomery coordinates (u, v) of a finite point.
void montgomeryOf(const EllipticCurve& curve, const EcPoint& p, Fe& u, Fe& v)
{
    Secret<Fe[5]> t;
    Fe& x = t.value[0];
    Fe& y = t.value[1];
    Fe& zi = t.value[2];
    Fe& zi2 = t.value[3];
    Fe& aThird = t.value[4];
    feOf(x, p.x);
    feOf(y, p.y);
    feOf(zi, p.z);
    feInvert(zi, zi);
    feSquare(zi2, zi);
    feMul(u, x, zi2);
    feMul(zi2, zi2, zi);
    feMul(v, y, zi2);
    feOf(aThird, curve.aThird);
    feSub(u, u, aThird);
}

// The point (u + A/3, v, 1) when finite is all ones, else the all-zero point;
// chosen without a branch.
EcPoint pointOf(const EllipticCurve& curve, const Fe& u, const Fe& v, uint32_t finite)
{
    Secret<Fe[4]> t;
    Fe& x = t.value[0];
    Fe& y = t.value[1];
    Fe& z = t.value[2];
    Fe& zero = t.value[3];
    feOf(x, curve.aThird);
    feAdd(x, x, u);
    y = v;
    feOne(z);
    feZero(zero);
    feSelect(x, zero, ~finite);
    feSelect(y, zero, ~finite);
    feSelect(z, zero, ~finite);
    EcPoint p;
    p.x = residueOf(curve, x);
    p.y = residueOf(curve, y);
    p.z = residueOf(curve, z);
    return p;
}

}  // namespace

const BigNum& curveOrder()
{
    static const unsigned char bytes[32] = {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0xde, 0xf9, 0xde, 0xa2, 0xf7, 0x9c, 0xd6, 0x58, 0x12, 0x63, 0x1a,
        0x5c, 0xf5, 0xd3, 0xed};
    static const BigNum n = bnFromBytes(bytes, 32);
    return n;
}

const BigNum& curveA()
{
    // a = (3 - A^2)/3 = 1 - A^2/3 (mod p)
    static const BigNum a = [] {
        const BigNum& p = fieldPrime();
        BigNum aSquared = bnFromWord(kA);
        bnMulWord(aSquared, kA);
        BigNum third = bnModInverse(bnFromWord(3), p);
        BigNum t;
        bnMul(t, aSquared, third);
        bnDivMod(t, p, nullptr, &t);
        BigNum r(p);
        bnAddWord(r, 1);
        bnSub(r, t);  // p + 1 - A^2/3
        bnDivMod(r, p, nullptr, &r);
        return r;
    }();
    return a;
}

EllipticCurve::EllipticCurve() : prime(fieldPrime()), field(&prime)
{
    BigNum negated(prime);
    const BigNum& a = curveA();
    if (bnIsZero(a)) {
        negated = bnFromWord(0);
    } else {
        bnSub(negated, a);
    }
    field.fromInteger(minusA, negated);
    field.fromInteger(aThird, bnModInverse(bnFromWord(3), prime));
    modMulWord(aThird, kA);
}

bool isInfinity(const EcPoint& p) { return !p.z.context || modIsZero(p.z); }

EcPoint pointFromU(const EllipticCurve& curve, const BigNum& u, int parity)
{
    const ModNum reduced = residue(curve, u);
    struct Root {
        Fe u, s, t, w, twoW, root, i, v, one;
    };
    Secret<Root> r;
    Root& l = r.value;
    feOf(l.u, reduced);
    // w = u (u^2 + A u + 1)
    feSquare(l.s, l.u);
    feMulSmall(l.t, l.u, kA);
    feAdd(l.s, l.s, l.t);
    feOne(l.one);
    feAdd(l.s, l.s, l.one);
    feMul(l.w, l.s, l.u);
    if (feZeroMask(l.w))
        return EcPoint();
    // Square root for p = 5 (mod 8): t = (2w)^((p-5)/8), i = 2w t^2, v = w t (i - 1).
    feAdd(l.twoW, l.w, l.w);
    fePow22523(l.root, l.twoW);
    feSquare(l.i, l.root);
    feMul(l.i, l.i, l.twoW);
    feSub(l.i, l.i, l.one);
    feMul(l.v, l.w, l.root);
    feMul(l.v, l.v, l.i);
    feSquare(l.t, l.v);
    if (!feEqualMask(l.t, l.w))
        return EcPoint();
    if ((int)feParity(l.v) != parity)
        feNeg(l.v, l.v);
    return pointOf(curve, l.u, l.v, ~0u);
}

void doublePoint(const EllipticCurve& curve, EcPoint& p, ModNum* scratch)
{
    if (isInfinity(p))
        return;
    ModNum& m = scratch[0];
    ModNum& s = scratch[1];
    ModNum& t = scratch[2];
    ModNum& y2 = scratch[3];
    ModNum& u = scratch[4];
    // M = 3 x^2 - (-a) z^4
    modSquare(m, p.x);
    u = m;
    modAdd(m, u);
    modAdd(m, u);
    modSquare(t, p.z);
    modSquare(t, t);
    modMul(t, t, curve.minusA);
    modSub(m, t);
    // z' = 2 y z
    modMul(t, p.y, p.z);
    p.z = t;
    modAdd(p.z, t);
    // S = 4 x y^2
    modSquare(y2, p.y);
    modMul(s, p.x, y2);
    modMulWord(s, 4);
    // x' = M^2 - 2S
    modSquare(p.x, m);
    modSub(p.x, s);
    modSub(p.x, s);
    // T = 16 y^4 / 2
    modSquare(t, y2);
    modMulWord(t, 16);
    modHalve(t);
    // y' = M (S - x') - T
    modSub(s, p.x);
    modMul(p.y, m, s);
    modSub(p.y, t);
}

void addPoint(const EllipticCurve& curve, EcPoint& p, const EcPoint& q, ModNum* scratch)
{
    if (isInfinity(q))
        return;
    if (isInfinity(p)) {
        p = q;
        return;
    }
    ModNum& u1 = scratch[0];
    ModNum& s1 = scratch[1];
    ModNum& u2 = scratch[2];
    ModNum& s2 = scratch[3];
    ModNum& t = scratch[4];
    // U1 = x1 z2^2, S1 = y1 z2^3, U2 = x2 z1^2, S2 = y2 z1^3
    modSquare(t, q.z);
    modMul(u1, p.x, t);
    modMul(t, t, q.z);
    modMul(s1, p.y, t);
    modSquare(t, p.z);
    modMul(u2, q.x, t);
    modMul(t, t, p.z);
    modMul(s2, q.y, t);
    // W = U1 - U2, R = S1 - S2, T = U1 + U2, N = S1 + S2
    Secret<ModNum[3]> temporaries;
    auto& [w, r, w2] = temporaries.value;
    w = u1;
    r = s1;
    modSub(w, u2);
    modSub(r, s2);
    if (modIsZero(w)) {
        if (modIsZero(r)) {
            doublePoint(curve, p, scratch);
        } else {
            p = infinityOf(curve);
        }
        return;
    }
    modAdd(u1, u2);  // T
    modAdd(s1, s2);  // N
    // z3 = z1 z2 W
    modMul(p.z, p.z, q.z);
    modMul(p.z, p.z, w);
    // x3 = R^2 - T W^2
    modSquare(w2, w);
    modMul(t, u1, w2);  // T W^2
    modSquare(p.x, r);
    modSub(p.x, t);
    // V = T W^2 - 2 x3; y3 = (V R - N W^3) / 2
    modSub(t, p.x);
    modSub(t, p.x);
    modMul(t, t, r);
    modMul(w2, w2, w);
    modMul(w2, w2, s1);
    modSub(t, w2);
    modHalve(t);
    p.y = t;
}

// x-only Montgomery ladder on v^2 = u^3 + A u^2 + u (RFC 7748), then the
// v of the result from x(kP) and x((k + 1)P) (Okeya and Sakurai). Every
// scalar of up to 256 bits takes the same 256 steps of the same operations;
// its bits only steer masked swaps.
EcPoint scalarMultiply(const EllipticCurve& curve, const BigNum& k, const EcPoint& p)
{
    if (isInfinity(p))
        return infinityOf(curve);
    const size_t words = k.size() > 8 ? k.size() : 8;
    Secret<BigNum> scalar(words, 0u);
    for (size_t i = 0; i < k.size(); ++i)
        scalar.value[i] = k[i];
    struct Ladder {
        Fe u, v, x2, z2, x3, z3, a, aa, b, bb, e, c, d, da, cb;
        Fe y, den, zInverse, t;
    };
    Secret<Ladder> s;
    Ladder& l = s.value;
    montgomeryOf(curve, p, l.u, l.v);
    // (0, 0), the one point with v = 0, has order 2: the formulas below would
    // divide by v, and kP is P or infinity by the lowest bit.
    if (feZeroMask(l.v)) {
        const uint32_t odd = 0u - (scalar.value[0] & 1);
        return pointOf(curve, l.u, l.v, odd);
    }
    feOne(l.x2);
    feZero(l.z2);
    l.x3 = l.u;
    feOne(l.z3);
    uint32_t swap = 0;
    for (size_t bit = 32 * words; bit-- > 0;) {
        const uint32_t kt = 0u - ((scalar.value[bit / 32] >> (bit % 32)) & 1);
        swap ^= kt;
        feSwap(l.x2, l.x3, swap);
        feSwap(l.z2, l.z3, swap);
        swap = kt;
        feAdd(l.a, l.x2, l.z2);
        feSquare(l.aa, l.a);
        feSub(l.b, l.x2, l.z2);
        feSquare(l.bb, l.b);
        feSub(l.e, l.aa, l.bb);
        feAdd(l.c, l.x3, l.z3);
        feSub(l.d, l.x3, l.z3);
        feMul(l.da, l.d, l.a);
        feMul(l.cb, l.c, l.b);
        feAdd(l.t, l.da, l.cb);
        feSquare(l.x3, l.t);
        feSub(l.t, l.da, l.cb);
        feSquare(l.t, l.t);
        feMul(l.z3, l.u, l.t);
        feMul(l.x2, l.aa, l.bb);
        feMulSmall(l.t, l.e, 121665);  // (A - 2) / 4
        feAdd(l.t, l.t, l.aa);
        feMul(l.z2, l.e, l.t);
    }
    feSwap(l.x2, l.x3, swap);
    feSwap(l.z2, l.z3, swap);
    // Q = kP = (x2 : z2), Q + P = (x3 : z3). With q = x2/z2 and r = x3/z3:
    // v(Q) = ((u q + 1)(q + u + 2A) - 2A - (q - u)^2 r) / 2v, here over the
    // common denominator 2 v z2^2 z3.
    feMul(l.t, l.u, l.z2);
    feSub(l.b, l.x2, l.t);
    feSquare(l.b, l.b);
    feMul(l.b, l.b, l.x3);  // (x2 - u z2)^2 x3
    feAdd(l.a, l.x2, l.t);
    feMulSmall(l.c, l.z2, 2 * kA);
    feAdd(l.a, l.a, l.c);  // x2 + u z2 + 2A z2
    feMul(l.d, l.u, l.x2);
    feAdd(l.d, l.d, l.z2);  // u x2 + z2
    feMul(l.a, l.a, l.d);
    feMul(l.c, l.c, l.z2);  // 2A z2^2
    feSub(l.a, l.a, l.c);
    feMul(l.a, l.a, l.z3);
    feSub(l.y, l.a, l.b);
    feAdd(l.den, l.v, l.v);
    feMul(l.den, l.den, l.z2);
    feMul(l.den, l.den, l.z3);  // 2 v z2 z3
    feMul(l.x2, l.x2, l.den);
    feMul(l.den, l.den, l.z2);
    feInvert(l.zInverse, l.den);  // 0 when kP or (k + 1)P is infinity
    feMul(l.x2, l.x2, l.zInverse);
    feMul(l.y, l.y, l.zInverse);
    // (k + 1)P = infinity means kP = -P, which the formula cannot give.
    const uint32_t minusP = feZeroMask(l.z3);
    feSelect(l.x2, l.u, minusP);
    feNeg(l.t, l.v);
    feSelect(l.y, l.t, minusP);
    return pointOf(curve, l.x2, l.y, ~feZeroMask(l.z2));
}

EcPoint multiplyTwo(
    const EllipticCurve& curve, const BigNum& k1, const EcPoint& p, const BigNum& k2, const EcPoint& q)
{
    ModNum scratch[5];
    // table[b1 + 2 b2]: nothing, P, Q, P + Q
    EcPoint table[4];
    table[0] = infinityOf(curve);
    table[1] = p;
    table[2] = q;
    table[3] = p;
    addPoint(curve, table[3], q, scratch);
    const unsigned b1 = bnBitLength(k1), b2 = bnBitLength(k2);
    const unsigned bits = b1 > b2 ? b1 : b2;
    EcPoint result = infinityOf(curve);
    for (unsigned bit = bits; bit-- > 0;) {
        doublePoint(curve, result, scratch);
        unsigned index = 0;
        if (bit < 32 * k1.size() && ((k1[bit / 32] >> (bit % 32)) & 1))
            index |= 1;
        if (bit < 32 * k2.size() && ((k2[bit / 32] >> (bit % 32)) & 1))
            index |= 2;
        if (index)
            addPoint(curve, result, table[index], scratch);
    }
    return result;
}

EcPoint negatePoint(const EllipticCurve& curve, const EcPoint& p)
{
    if (isInfinity(p))
        return infinityOf(curve);
    EcPoint r = p;
    if (bnCompare(integerOf(p.z), bnOne()) != 0)
        r = fromAffine(curve, toAffine(curve, p));
    ModNum negated = zeroOf(curve);
    modSub(negated, r.y);
    r.y = negated;
    return r;
}

AffinePoint toAffine(const EllipticCurve& curve, const EcPoint& p)
{
    AffinePoint a;
    if (isInfinity(p)) {
        a.x = bnFromWord(0);
        a.y = bnFromWord(0);
        return a;
    }
    Secret<ModNum[3]> temporaries;
    auto& [zi, zi2, t] = temporaries.value;
    zi = inverseOf(curve, p.z);
    modSquare(zi2, zi);
    modMul(t, p.x, zi2);
    a.x = integerOf(t);
    modMul(zi2, zi2, zi);
    modMul(t, p.y, zi2);
    a.y = integerOf(t);
    return a;
}

EcPoint fromAffine(const EllipticCurve& curve, const AffinePoint& a)
{
    EcPoint p;
    p.x = residue(curve, a.x);
    p.y = residue(curve, a.y);
    p.z = residue(curve, bnOne());
    return p;
}

BigNum uOf(const EllipticCurve& curve, const EcPoint& p, int* parity)
{
    if (isInfinity(p)) {
        if (parity)
            *parity = 0;
        return bnFromWord(0);
    }
    // Also the u of a shared secret: the temporaries are wiped.
    Secret<ModNum[4]> t;
    auto& [zi, zi2, x, y] = t.value;
    zi = inverseOf(curve, p.z);
    modSquare(zi2, zi);
    modMul(x, p.x, zi2);
    modSub(x, curve.aThird);
    if (parity) {
        modMul(zi2, zi2, zi);
        modMul(y, p.y, zi2);
        *parity = (int)(integerOf(y)[0] & 1);
    }
    return integerOf(x);
}

vector<unsigned char> encodePoint(const EllipticCurve& curve, const EcPoint& p)
{
    int parity = 0;
    vector<unsigned char> out = bnToBytesPadded(uOf(curve, p, &parity), 32);
    out.push_back((unsigned char)parity);
    return out;
}

EcPoint decodePoint(const EllipticCurve& curve, const vector<unsigned char>& bytes)
{
    if (bytes.size() != 33)
        return EcPoint();
    return pointFromU(curve, bnFromBytes(bytes.data(), 32), bytes[32]);
}

bool isValidPoint(const EllipticCurve& curve, const EcPoint& p)
{
    if (isInfinity(p))
        return false;
    // 8P by three doublings: infinity for every point whose order divides 8.
    ModNum scratch[5];
    EcPoint q = p;
    for (int i = 0; i < 3; ++i)
        doublePoint(curve, q, scratch);
    return !isInfinity(q);
}

vector<unsigned char> uBytes(const EllipticCurve& curve, const EcPoint& p)
{
    return bnToBytes(uOf(curve, p));
}

vector<unsigned char> dropLastByte(const vector<unsigned char>& bytes)
{
    if (bytes.size() == 0)
        return vector<unsigned char>();
    return vector<unsigned char>(bytes.begin(), bytes.end() - 1);
}

vector<unsigned char> encodeAffine(const AffinePoint& p, unsigned len)
{
    vector<unsigned char> out;
    out.push_back(0x04);
    vector<unsigned char> tmp = bnToBytesPadded(p.x, len);
    CRYPTO_CHECK(tmp.size() == len, "ec", 28);
    out.append(tmp.data(), tmp.size());
    tmp = bnToBytesPadded(p.y, len);
    CRYPTO_CHECK(tmp.size() == len, "ec", 32);
    out.append(tmp.data(), tmp.size());
    return out;
}

AffinePoint decodeAffine(const vector<unsigned char>& bytes)
{
    AffinePoint a;
    if (bytes.size() == 0 || bytes[0] != 0x04) {
        a.x = bnFromWord(0);
        a.y = bnFromWord(0);
        return a;
    }
    const size_t half = (bytes.size() - 1) / 2;
    a.x = bnFromBytes(bytes.data() + 1, half);
    a.y = bnFromBytes(bytes.data() + 1 + half, bytes.size() - 1 - half);
    return a;
}
