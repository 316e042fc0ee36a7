#include "crypto/fixedbigint.h"

#include <cstring>

#include "crypto/limbs.h"
#include "crypto/util.h"

typedef unsigned long long u64;

void FixedBigInt::clear()
{
    memset(limb, 0, sizeof limb);
    used = 0;
    sign = 0;
}

void FixedBigInt::wipe()
{
    secureWipe(limb, sizeof limb);
    used = 0;
    sign = 0;
}

void FixedBigInt::normalize()
{
    if (used > kLimbs)
        used = kLimbs;
    while (used && limb[used - 1] == 0)
        --used;
    if (used == 0)
        sign = 0;
}

void FixedBigInt::fromBytes(FixedBigInt& out, const unsigned char* bytes, unsigned length)
{
    out.clear();
    if (length > kLimbs * 4) {
        bytes += length - kLimbs * 4;
        length = kLimbs * 4;
    }
    for (unsigned k = 0; k < length; ++k) {
        unsigned pos = length - 1 - k;  // byte k from the end
        out.limb[k / 4] |= (unsigned)bytes[pos] << (8 * (k % 4));
    }
    out.used = (length + 3) / 4;
    out.normalize();
}

unsigned FixedBigInt::bitLength(const FixedBigInt& v)
{
    if (v.used == 0)
        return 0;
    unsigned top = v.limb[v.used - 1], bits = 0;
    while (top) {
        ++bits;
        top >>= 1;
    }
    return 32 * (v.used - 1) + bits;
}

unsigned FixedBigInt::byteLength(const FixedBigInt& v) { return (bitLength(v) + 7) / 8; }

unsigned FixedBigInt::toBytes(const FixedBigInt& v, unsigned char* out)
{
    unsigned n = byteLength(v);
    for (unsigned k = 0; k < n; ++k)
        out[n - 1 - k] = (unsigned char)(v.limb[k / 4] >> (8 * (k % 4)));
    return n;
}

bool FixedBigInt::toFixedBytes(const FixedBigInt& v, unsigned char* out, unsigned size)
{
    unsigned n = byteLength(v);
    if (n > size)
        return false;
    memset(out, 0, size - n);
    toBytes(v, out + (size - n));
    return true;
}

int FixedBigInt::compareMagnitude(const FixedBigInt& a, const FixedBigInt& b)
{
    if (a.used != b.used)
        return a.used < b.used ? -1 : 1;
    for (unsigned k = a.used; k-- > 0;)
        if (a.limb[k] != b.limb[k])
            return a.limb[k] < b.limb[k] ? -1 : 1;
    return 0;
}

void FixedBigInt::addMagnitude(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out)
{
    unsigned n = a.used > b.used ? a.used : b.used;
    u64 carry = 0;
    unsigned k = 0;
    for (; k < n; ++k) {
        carry += (u64)a.limb[k] + b.limb[k];
        out.limb[k] = (unsigned)carry;
        carry >>= 32;
    }
    if (carry && k < kLimbs)
        out.limb[k++] = 1;  // a carry out of the top limb is dropped
    for (unsigned z = k; z < out.used; ++z)
        out.limb[z] = 0;
    out.used = k;
    out.normalize();
}

void FixedBigInt::subMagnitude(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out)
{
    unsigned n = a.used;
    long long borrow = 0;
    for (unsigned k = 0; k < n; ++k) {
        long long d = (long long)a.limb[k] - b.limb[k] - borrow;
        borrow = d < 0;
        out.limb[k] = (unsigned)d;
    }
    for (unsigned z = n; z < out.used; ++z)
        out.limb[z] = 0;
    out.used = n;
    out.normalize();
}

static void addSigned(const FixedBigInt& a, const FixedBigInt& b, unsigned bSign, FixedBigInt& out)
{
    unsigned aSign = a.sign;
    if (aSign == bSign) {
        FixedBigInt::addMagnitude(a, b, out);
        out.sign = out.used ? aSign : 0;
    } else if (FixedBigInt::compareMagnitude(a, b) >= 0) {
        FixedBigInt::subMagnitude(a, b, out);
        out.sign = out.used ? aSign : 0;
    } else {
        FixedBigInt::subMagnitude(b, a, out);
        out.sign = out.used ? bSign : 0;
    }
}

void FixedBigInt::add(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out)
{
    addSigned(a, b, b.sign, out);
}

void FixedBigInt::sub(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out)
{
    addSigned(a, b, b.used ? b.sign ^ 1 : 0, out);
}

void FixedBigInt::mulWord(const FixedBigInt& a, unsigned w, FixedBigInt& out)
{
    u64 carry = 0;
    unsigned n = a.used, sign = a.sign;
    for (unsigned k = 0; k < n; ++k) {
        carry += (u64)a.limb[k] * w;
        out.limb[k] = (unsigned)carry;
        carry >>= 32;
    }
    unsigned used = n;
    if (carry && n < kLimbs)
        out.limb[used++] = (unsigned)carry;
    for (unsigned z = used; z < out.used; ++z)
        out.limb[z] = 0;
    out.used = used;
    out.sign = sign;
    out.normalize();
}

namespace {

// All 136 limbs are kept: two 68-limb residues make a 136-limb product.
const unsigned kProductLimbs = FixedBigInt::kLimbs;

// The running sum of one result column: 64 bits and the carries out of them.
struct Column {
    u64 acc = 0;
    unsigned carries = 0;

    void add(u64 p)
    {
        acc += p;
        if (acc < p)
            ++carries;
    }
    // The column's low word; what is above it starts the next column.
    unsigned next()
    {
        unsigned low = (unsigned)acc;
        acc = (acc >> 32) | ((u64)carries << 32);
        carries = 0;
        return low;
    }
};

// Column-wise product of a[0..na) and b[0..nb) into r[0..na+nb).
void productScan(const unsigned* a, unsigned na, const unsigned* b, unsigned nb, unsigned* r)
{
    Column c;
    unsigned n = na + nb;
    for (unsigned col = 0; col + 1 < n; ++col) {
        unsigned lo = col >= nb ? col - nb + 1 : 0;
        unsigned hi = col < na ? col : na - 1;
        for (unsigned i = lo; i <= hi; ++i)
            c.add((u64)a[i] * b[col - i]);
        r[col] = c.next();
    }
    r[n - 1] = (unsigned)c.acc;
}

// Squaring: off-diagonal products twice, the diagonal once.
void squareScan(const unsigned* a, unsigned na, unsigned* r)
{
    Column c;
    unsigned n = 2 * na;
    for (unsigned col = 0; col + 1 < n; ++col) {
        unsigned lo = col >= na ? col - na + 1 : 0;
        for (unsigned i = lo; i < col - i; ++i) {
            u64 p = (u64)a[i] * a[col - i];
            c.add(p);
            c.add(p);
        }
        if (col % 2 == 0)
            c.add((u64)a[col / 2] * a[col / 2]);
        r[col] = c.next();
    }
    r[n - 1] = (unsigned)c.acc;
}

void storeProduct(const unsigned* r, unsigned n, unsigned sign, FixedBigInt& out)
{
    if (n > kProductLimbs)
        n = kProductLimbs;
    memset(out.limb, 0, sizeof out.limb);
    memcpy(out.limb, r, n * sizeof(unsigned));
    out.used = n;
    out.sign = sign;
    out.normalize();
}

}  // namespace

void FixedBigInt::mul(const FixedBigInt& a, const FixedBigInt& b, FixedBigInt& out)
{
    if (a.used == 0 || b.used == 0) {
        out.clear();
        return;
    }
    unsigned r[2 * kLimbs];
    productScan(a.limb, a.used, b.limb, b.used, r);
    storeProduct(r, a.used + b.used, a.sign ^ b.sign, out);
}

void FixedBigInt::square(const FixedBigInt& a, FixedBigInt& out)
{
    if (a.used == 0) {
        out.clear();
        return;
    }
    unsigned r[2 * kLimbs];
    squareScan(a.limb, a.used, r);
    storeProduct(r, 2 * a.used, 0, out);
}

void FixedBigInt::shiftLimbsLeft(FixedBigInt& v, unsigned limbs)
{
    if (limbs == 0 || v.used == 0)
        return;
    if (limbs >= kLimbs) {
        v.clear();
        return;
    }
    unsigned n = v.used + limbs > kLimbs ? kLimbs - limbs : v.used;
    memmove(v.limb + limbs, v.limb, n * sizeof(unsigned));
    memset(v.limb, 0, limbs * sizeof(unsigned));
    for (unsigned z = n + limbs; z < kLimbs; ++z)
        v.limb[z] = 0;
    v.used = n + limbs;
    v.normalize();
}

void FixedBigInt::shiftLimbsRight(FixedBigInt& v, unsigned limbs)
{
    if (limbs == 0)
        return;
    if (limbs >= v.used) {
        v.clear();
        return;
    }
    memmove(v.limb, v.limb + limbs, (v.used - limbs) * sizeof(unsigned));
    memset(v.limb + v.used - limbs, 0, limbs * sizeof(unsigned));
    v.used -= limbs;
    v.normalize();
}

void FixedBigInt::shiftLeft(const FixedBigInt& value, unsigned bits, FixedBigInt& out)
{
    if (&out != &value)
        out = value;
    shiftLimbsLeft(out, bits / 32);
    bits %= 32;
    if (bits == 0 || out.used == 0)
        return;
    unsigned n = out.used;
    unsigned top = out.limb[n - 1] >> (32 - bits);
    for (unsigned k = n; k-- > 1;)
        out.limb[k] = (out.limb[k] << bits) | (out.limb[k - 1] >> (32 - bits));
    out.limb[0] <<= bits;
    if (top && n < kLimbs)
        out.limb[out.used++] = top;
    out.normalize();
}

void FixedBigInt::shiftRight(const FixedBigInt& value, unsigned bits, FixedBigInt& out)
{
    if (&out != &value)
        out = value;
    shiftLimbsRight(out, bits / 32);
    bits %= 32;
    if (bits == 0 || out.used == 0)
        return;
    for (unsigned k = 0; k + 1 < out.used; ++k)
        out.limb[k] = (out.limb[k] >> bits) | (out.limb[k + 1] << (32 - bits));
    out.limb[out.used - 1] >>= bits;
    out.normalize();
}

namespace {

// Knuth's algorithm D on magnitudes: r = u mod v, v.used >= 2 or 1.
void remainderMagnitude(const FixedBigInt& u, const FixedBigInt& v, FixedBigInt& r)
{
    const unsigned n = v.used, m = u.used;
    if (n == 1) {
        u64 rem = 0;
        for (unsigned k = m; k-- > 0;)
            rem = ((rem << 32) | u.limb[k]) % v.limb[0];
        r.clear();
        r.limb[0] = (unsigned)rem;
        r.used = 1;
        r.normalize();
        return;
    }
    const unsigned s = limbLeadingZeros(v.limb[n - 1]);
    unsigned vn[FixedBigInt::kLimbs];
    unsigned un[FixedBigInt::kLimbs + 1];
    for (unsigned k = n - 1; k > 0; --k)
        vn[k] = s ? (v.limb[k] << s) | (v.limb[k - 1] >> (32 - s)) : v.limb[k];
    vn[0] = v.limb[0] << s;
    un[m] = s ? u.limb[m - 1] >> (32 - s) : 0;
    for (unsigned k = m - 1; k > 0; --k)
        un[k] = s ? (u.limb[k] << s) | (u.limb[k - 1] >> (32 - s)) : u.limb[k];
    un[0] = u.limb[0] << s;
    limbDivide(un, m, vn, n, nullptr);
    r.clear();
    for (unsigned k = 0; k < n; ++k)
        r.limb[k] = s ? (un[k] >> s) | (un[k + 1] << (32 - s)) : un[k];
    r.used = n;
    r.normalize();
    secureWipe(un, sizeof un);
}

}  // namespace

int FixedBigInt::mod(const FixedBigInt& a, const FixedBigInt& m, FixedBigInt& out)
{
    if (m.used == 0)
        return 1;
    FixedBigInt r;
    if (compareMagnitude(a, m) < 0) {
        r = a;
    } else {
        remainderMagnitude(a, m, r);
        r.sign = r.used ? a.sign : 0;
    }
    if (r.used && r.sign != m.sign)
        add(r, m, r);
    out = r;
    r.wipe();
    return 0;
}

void FixedBigInt::montgomeryReduce(FixedBigInt& t, const FixedBigInt& m, unsigned mPrime)
{
    const unsigned s = m.used;
    if (s > kMaxModulusLimbs)
        return;
    // Room for 2s limbs plus the carries above them.
    unsigned work[2 * kMaxModulusLimbs + 2] = {};
    unsigned n = t.used < 2 * s + 2 ? t.used : 2 * s + 2;
    memcpy(work, t.limb, n * sizeof(unsigned));
    for (unsigned i = 0; i < s; ++i) {
        unsigned u = work[i] * mPrime;
        u64 carry = 0;
        for (unsigned k = 0; k < s; ++k) {
            carry += (u64)u * m.limb[k] + work[i + k];
            work[i + k] = (unsigned)carry;
            carry >>= 32;
        }
        for (unsigned k = i + s; carry && k < 2 * s + 2; ++k) {
            carry += work[k];
            work[k] = (unsigned)carry;
            carry >>= 32;
        }
    }
    t.clear();
    memcpy(t.limb, work + s, (s + 1) * sizeof(unsigned));
    t.used = s + 1;
    t.normalize();
    if (compareMagnitude(t, m) >= 0)
        subMagnitude(t, m, t);
    secureWipe(work, sizeof work);
}

int FixedBigInt::modPow(const FixedBigInt& g, const FixedBigInt& e, const FixedBigInt& m, FixedBigInt& out)
{
    if (e.sign || m.used == 0 || m.sign || !(m.limb[0] & 1) || m.used > kMaxModulusLimbs)
        return 1;
    const unsigned b = bitLength(e);
    const unsigned w = b <= 21 ? 1 : b <= 36 ? 3 : b <= 140 ? 4 : b <= 450 ? 5 : 6;
    // m' = -m^-1 mod 2^32 by Newton iteration.
    unsigned inv = m.limb[0];
    for (int k = 0; k < 5; ++k)
        inv *= 2 - m.limb[0] * inv;
    const unsigned mPrime = 0u - inv;

    // ONE = R mod m by doubling from the highest power of two not above m.
    const unsigned s = m.used;
    FixedBigInt one;
    unsigned bits = bitLength(m) - 1;
    one.limb[bits / 32] = 1u << (bits % 32);
    one.used = bits / 32 + 1;
    for (; bits < 32 * s; ++bits) {
        shiftLeft(one, 1, one);
        if (compareMagnitude(one, m) >= 0)
            subMagnitude(one, m, one);
    }

    FixedBigInt G;
    mod(g, m, G);
    mul(G, one, G);
    mod(G, m, G);

    // table[k] holds G^(2^(w-1) + k); entry 1 is G itself.
    const unsigned half = 1u << (w - 1);
    FixedBigInt table[32];
    table[0] = G;
    for (unsigned k = 1; k < w; ++k) {
        square(table[0], table[0]);
        montgomeryReduce(table[0], m, mPrime);
    }
    for (unsigned k = 1; k < half; ++k) {
        mul(table[k - 1], G, table[k]);
        montgomeryReduce(table[k], m, mPrime);
    }

    FixedBigInt x = one;
    unsigned window = 0, held = 0;
    for (unsigned bit = b; bit-- > 0;) {
        unsigned set = (e.limb[bit / 32] >> (bit % 32)) & 1;
        if (held == 0 && !set) {
            square(x, x);
            montgomeryReduce(x, m, mPrime);
            continue;
        }
        window = (window << 1) | set;
        if (++held == w) {
            for (unsigned k = 0; k < w; ++k) {
                square(x, x);
                montgomeryReduce(x, m, mPrime);
            }
            mul(x, table[window - half], x);
            montgomeryReduce(x, m, mPrime);
            window = held = 0;
        }
    }
    for (unsigned k = held; k-- > 0;) {
        square(x, x);
        montgomeryReduce(x, m, mPrime);
        if ((window >> k) & 1) {
            mul(x, G, x);
            montgomeryReduce(x, m, mPrime);
        }
    }
    montgomeryReduce(x, m, mPrime);
    out = x;
    x.wipe();
    G.wipe();
    for (unsigned k = 0; k < half; ++k)
        table[k].wipe();
    return 0;
}
