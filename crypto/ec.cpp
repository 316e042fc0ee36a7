#include "crypto/ec.h"

#include "crypto/field25519.h"
#include "crypto/secret.h"
#include "crypto/util.h"

namespace {

const unsigned kA = 486662;

// n = 2^252 + 27742317777372353535851937790883648493, the order of the base
// point, least significant word first.
const uint32_t kOrder[8] = {0x5cf5d3ed, 0x5812631a, 0xa2f79cd6, 0x14def9de, 0, 0, 0, 0x10000000};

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
    // All eight words, zero words on top too: trimming them would branch on
    // a secret. The BigNum functions read the value as the number.
    ModNum r;
    r.value = BigNum(w.value, w.value + 8);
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
    static const BigNum n(kOrder, kOrder + 8);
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

void scalarMulAdd(uint32_t out[8], const uint32_t a[8], const uint32_t b[8], const uint32_t c[8])
{
    struct Work {
        uint32_t x[16];  // a b + c, below 2^512
        uint32_t r[8];   // the remainder so far, below n
        uint32_t t[8];
    };
    Secret<Work> s;
    Work& w = s.value;
    for (int i = 0; i < 8; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 8; ++j) {
            const uint64_t p = uint64_t(a[i]) * b[j] + w.x[i + j] + carry;
            w.x[i + j] = uint32_t(p);
            carry = p >> 32;
        }
        w.x[i + 8] = uint32_t(carry);
    }
    uint64_t carry = 0;
    for (int i = 0; i < 16; ++i) {
        carry += uint64_t(w.x[i]) + (i < 8 ? c[i] : 0);
        w.x[i] = uint32_t(carry);
        carry >>= 32;
    }
    // From the top bit down: r = 2 r + bit, less n when that is at least n.
    for (int bit = 511; bit >= 0; --bit) {
        uint32_t in = (w.x[bit / 32] >> (bit % 32)) & 1;
        for (int i = 0; i < 8; ++i) {
            const uint32_t next = w.r[i] >> 31;
            w.r[i] = w.r[i] << 1 | in;
            in = next;
        }
        int64_t borrow = 0;
        for (int i = 0; i < 8; ++i) {
            const int64_t d = int64_t(w.r[i]) - kOrder[i] - borrow;
            w.t[i] = uint32_t(d);
            borrow = (d >> 32) & 1;
        }
        const uint32_t keep = uint32_t(0) - uint32_t(borrow);  // all ones when r < n
        for (int i = 0; i < 8; ++i)
            w.r[i] = (w.r[i] & keep) | (w.t[i] & ~keep);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = w.r[i];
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

namespace {

// (x : z) = 2 (x : z) on the Montgomery curve (RFC 7748), from aa = (x + z)^2
// and bb = (x - z)^2; e and t are scratch.
void doubleFromSquares(Fe& x, Fe& z, const Fe& aa, const Fe& bb, Fe& e, Fe& t)
{
    feSub(e, aa, bb);
    feMul(x, aa, bb);
    feMulSmall(t, e, 121665);  // (A - 2) / 4
    feAdd(t, t, aa);
    feMul(z, e, t);
}

// v with v^2 = w = u^3 + A u^2 + u: the root the formula gives, negated when
// its lowest bit is not parity (so a parity above 1 always negates it). The
// mask is all ones when w is a square other than 0, else 0. No branch on u
// or v.
uint32_t rootOf(Fe& v, const Fe& u, uint32_t parity)
{
    struct Root {
        Fe s, t, w, twoW, root, i, one, negated;
    };
    Secret<Root> r;
    Root& l = r.value;
    // w = u (u^2 + A u + 1)
    feSquare(l.s, u);
    feMulSmall(l.t, u, kA);
    feAdd(l.s, l.s, l.t);
    feOne(l.one);
    feAdd(l.s, l.s, l.one);
    feMul(l.w, l.s, u);
    // Square root for p = 5 (mod 8): t = (2w)^((p-5)/8), i = 2w t^2, v = w t (i - 1).
    feAdd(l.twoW, l.w, l.w);
    fePow22523(l.root, l.twoW);
    feSquare(l.i, l.root);
    feMul(l.i, l.i, l.twoW);
    feSub(l.i, l.i, l.one);
    feMul(v, l.w, l.root);
    feMul(v, v, l.i);
    feSquare(l.t, v);
    const uint32_t exists = ~feZeroMask(l.w) & feEqualMask(l.t, l.w);
    feNeg(l.negated, v);
    feSelect(v, l.negated, ~equalMask(feParity(v), parity));
    return exists;
}

}  // namespace

EcPoint pointFromU(const EllipticCurve& curve, const BigNum& u, int parity)
{
    const ModNum reduced = residue(curve, u);
    Secret<Fe[2]> t;
    Fe& x = t.value[0];
    Fe& v = t.value[1];
    feOf(x, reduced);
    // A parity other than 0 or 1 matches neither root's lowest bit: p - v.
    const uint32_t wanted = parity == 0 || parity == 1 ? uint32_t(parity) : 2;
    if (!rootOf(v, x, wanted))
        return EcPoint();
    return pointOf(curve, x, v, ~0u);
}

EcPoint validPointFromU(const EllipticCurve& curve, const uint32_t u[8], uint32_t& valid)
{
    struct Check {
        Fe u, v, x, z, a, aa, b, bb, e, t;
    };
    Secret<Check> c;
    Check& l = c.value;
    feFromWords(l.u, u);
    const uint32_t exists = rootOf(l.v, l.u, 0);
    // 8P by three x-only doublings from (u : 1): z comes out 0 for every
    // point whose order divides 8.
    l.x = l.u;
    feOne(l.z);
    for (int i = 0; i < 3; ++i) {
        feAdd(l.a, l.x, l.z);
        feSquare(l.aa, l.a);
        feSub(l.b, l.x, l.z);
        feSquare(l.bb, l.b);
        doubleFromSquares(l.x, l.z, l.aa, l.bb, l.e, l.t);
    }
    valid = exists & ~feZeroMask(l.z);
    return pointOf(curve, l.u, l.v, valid);
}

void selectPoint(EcPoint& p, const EcPoint& q, uint32_t mask)
{
    auto select = [mask](ModNum& to, const ModNum& from) {
        CRYPTO_CHECK(to.value.size() == from.value.size(), "ec", __LINE__);
        for (size_t i = 0; i < to.value.size(); ++i)
            to.value[i] = (to.value[i] & ~mask) | (from.value[i] & mask);
    };
    select(p.x, q.x);
    select(p.y, q.y);
    select(p.z, q.z);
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
namespace {

// The point too may follow from a secret: whether it is infinity or of order
// 2 only steers masks.
EcPoint ladder(const EllipticCurve& curve, const uint32_t* scalar, size_t words, const EcPoint& p)
{
    if (!p.z.context)
        return infinityOf(curve);
    struct Ladder {
        Fe u, v, x2, z2, x3, z3, a, aa, b, bb, e, c, d, da, cb;
        Fe y, den, zInverse, t;
    };
    Secret<Ladder> s;
    Ladder& l = s.value;
    montgomeryOf(curve, p, l.u, l.v);
    feOf(l.t, p.z);
    const uint32_t finite = ~feZeroMask(l.t);
    // (0, 0), the one point with v = 0, has order 2: the formulas below
    // divide by v, and kP is P or infinity by the lowest bit.
    const uint32_t order2 = feZeroMask(l.v) & finite;
    feOne(l.x2);
    feZero(l.z2);
    l.x3 = l.u;
    feOne(l.z3);
    uint32_t swap = 0;
    for (size_t bit = 32 * words; bit-- > 0;) {
        const uint32_t kt = 0u - ((scalar[bit / 32] >> (bit % 32)) & 1);
        swap ^= kt;
        feSwap(l.x2, l.x3, swap);
        feSwap(l.z2, l.z3, swap);
        swap = kt;
        feAdd(l.a, l.x2, l.z2);
        feSquare(l.aa, l.a);
        feSub(l.b, l.x2, l.z2);
        feSquare(l.bb, l.b);
        feAdd(l.c, l.x3, l.z3);
        feSub(l.d, l.x3, l.z3);
        feMul(l.da, l.d, l.a);
        feMul(l.cb, l.c, l.b);
        feAdd(l.t, l.da, l.cb);
        feSquare(l.x3, l.t);
        feSub(l.t, l.da, l.cb);
        feSquare(l.t, l.t);
        feMul(l.z3, l.u, l.t);
        doubleFromSquares(l.x2, l.z2, l.aa, l.bb, l.e, l.t);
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
    uint32_t result = ~feZeroMask(l.z2);
    feSelect(l.x2, l.u, order2);
    feSelect(l.y, l.v, order2);
    const uint32_t odd = 0u - (scalar[0] & 1);
    result = (result & ~order2) | (odd & order2);
    return pointOf(curve, l.x2, l.y, result & finite);
}

}  // namespace

EcPoint scalarMultiply(const EllipticCurve& curve, const BigNum& k, const EcPoint& p)
{
    const size_t words = k.size() > 8 ? k.size() : 8;
    Secret<BigNum> scalar(words, 0u);
    for (size_t i = 0; i < k.size(); ++i)
        scalar.value[i] = k[i];
    return ladder(curve, scalar->data(), words, p);
}

EcPoint scalarMultiply(const EllipticCurve& curve, const uint32_t scalar[8], const EcPoint& p)
{
    return ladder(curve, scalar, 8, p);
}

EcPoint subtractPoint(const EllipticCurve& curve, const EcPoint& p, const EcPoint& q)
{
    // On v^2 = u^3 + A u^2 + u, P + Q for Q = -q: the chord's slope for
    // different u, the tangent's for P = Q (P = -q, the sum 2P), and
    // infinity for P = -Q (P = q) or a doubled point of order 2. All three
    // are worked out; masks keep the one that holds.
    struct Sum {
        Fe u1, v1, u2, v2, t, num, den, slope, u3, v3;
    };
    Secret<Sum> s;
    Sum& l = s.value;
    montgomeryOf(curve, p, l.u1, l.v1);
    montgomeryOf(curve, q, l.u2, l.v2);
    feNeg(l.v2, l.v2);
    const uint32_t sameU = feEqualMask(l.u1, l.u2);
    const uint32_t sameV = feEqualMask(l.v1, l.v2);
    // chord: (v2 - v1) / (u2 - u1)
    feSub(l.num, l.v2, l.v1);
    feSub(l.den, l.u2, l.u1);
    // tangent: (3 u1^2 + 2 A u1 + 1) / 2 v1
    feSquare(l.t, l.u1);
    feMulSmall(l.t, l.t, 3);
    feMulSmall(l.slope, l.u1, 2 * kA);
    feAdd(l.t, l.t, l.slope);
    feOne(l.slope);
    feAdd(l.t, l.t, l.slope);
    feSelect(l.num, l.t, sameU);
    feAdd(l.t, l.v1, l.v1);
    feSelect(l.den, l.t, sameU);
    feInvert(l.den, l.den);
    feMul(l.slope, l.num, l.den);
    // u3 = slope^2 - A - u1 - u2, v3 = slope (u1 - u3) - v1
    feSquare(l.u3, l.slope);
    feFromSmall(l.t, kA);
    feSub(l.u3, l.u3, l.t);
    feSub(l.u3, l.u3, l.u1);
    feSub(l.u3, l.u3, l.u2);
    feSub(l.t, l.u1, l.u3);
    feMul(l.v3, l.slope, l.t);
    feSub(l.v3, l.v3, l.v1);
    const uint32_t finite = ~sameU | (sameV & ~feZeroMask(l.v1));
    return pointOf(curve, l.u3, l.v3, finite);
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
    if (!p.z.context) {
        if (parity)
            *parity = 0;
        return bnFromWord(0);
    }
    struct Coordinates {
        Fe u, v, z, zero;
        uint32_t words[8];
    };
    Secret<Coordinates> s;
    Coordinates& c = s.value;
    montgomeryOf(curve, p, c.u, c.v);
    feOf(c.z, p.z);
    const uint32_t finite = ~feZeroMask(c.z);
    feZero(c.zero);
    feSelect(c.u, c.zero, ~finite);
    if (parity)
        *parity = int(feParity(c.v) & finite & 1);
    feToWords(c.words, c.u);
    // Eight words, as residueOf keeps them.
    return BigNum(c.words, c.words + 8);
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
