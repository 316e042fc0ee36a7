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

void FixedBigInt::fromSecretBytes(FixedBigInt& out, const unsigned char* bytes, unsigned length)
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
}

void FixedBigInt::fromBytes(FixedBigInt& out, const unsigned char* bytes, unsigned length)
{
    fromSecretBytes(out, bytes, length);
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

// The legacy channel's shared secret leaves through here: every limb is
// read and every byte written whatever the value, and only whether it fits
// is told.
bool FixedBigInt::toFixedBytes(const FixedBigInt& v, unsigned char* out, unsigned size)
{
    unsigned above = 0;
    for (unsigned k = 0; k < kLimbs * 4; ++k) {
        const unsigned char byte = (unsigned char)(v.limb[k / 4] >> (8 * (k % 4)));
        if (k < size)
            out[size - 1 - k] = byte;
        else
            above |= byte;
    }
    if (size > kLimbs * 4)
        memset(out, 0, size - kLimbs * 4);
    declassify(&above, sizeof above);
    if (above == 0)
        return true;
    secureWipe(out, size);
    return false;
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

namespace {

// Montgomery arithmetic on exactly s limbs for modPow's secret exponent:
// every loop runs over all s limbs and the final subtraction is chosen by a
// mask, so nothing depends on the values. The FixedBigInt operations above
// trim limbs and branch on comparisons; they only see public values here.
struct MontgomeryLimbs {
    static const unsigned kMax = FixedBigInt::kMaxModulusLimbs;
    const unsigned* m;
    unsigned s;
    unsigned mPrime;

    // out = a b R^-1 mod m for a, b below m; out may be a or b.
    void multiply(const unsigned* a, const unsigned* b, unsigned* out) const
    {
        unsigned p[2 * kMax] = {};
        for (unsigned i = 0; i < s; ++i) {
            u64 carry = 0;
            for (unsigned j = 0; j < s; ++j) {
                carry += (u64)a[i] * b[j] + p[i + j];
                p[i + j] = (unsigned)carry;
                carry >>= 32;
            }
            p[i + s] = (unsigned)carry;
        }
        reduce(p, out);
    }

    // out = a a R^-1 mod m: each cross product once, doubled, then the
    // squares of the limbs.
    void square(const unsigned* a, unsigned* out) const
    {
        unsigned p[2 * kMax] = {};
        for (unsigned i = 0; i < s; ++i) {
            u64 carry = 0;
            for (unsigned j = i + 1; j < s; ++j) {
                carry += (u64)a[i] * a[j] + p[i + j];
                p[i + j] = (unsigned)carry;
                carry >>= 32;
            }
            p[i + s] = (unsigned)carry;
        }
        unsigned top = 0;
        for (unsigned k = 0; k < 2 * s; ++k) {
            const unsigned next = p[k] >> 31;
            p[k] = p[k] << 1 | top;
            top = next;
        }
        u64 carry = 0;
        for (unsigned i = 0; i < s; ++i) {
            const u64 d = (u64)a[i] * a[i];
            carry += (u64)p[2 * i] + (unsigned)d;
            p[2 * i] = (unsigned)carry;
            carry >>= 32;
            carry += (u64)p[2 * i + 1] + (d >> 32);
            p[2 * i + 1] = (unsigned)carry;
            carry >>= 32;
        }
        reduce(p, out);
    }

    // out = p R^-1 mod m for a product p of two values below m (2s limbs,
    // wiped): REDC, its last carry kept apart, and the final subtraction
    // chosen by a mask.
    void reduce(unsigned* p, unsigned* out) const
    {
        u64 above = 0;  // the carry out of limb i + s, for limb i + s + 1
        for (unsigned i = 0; i < s; ++i) {
            const unsigned u = p[i] * mPrime;
            u64 carry = 0;
            for (unsigned j = 0; j < s; ++j) {
                carry += (u64)u * m[j] + p[i + j];
                p[i + j] = (unsigned)carry;
                carry >>= 32;
            }
            above += (u64)p[i + s] + carry;
            p[i + s] = (unsigned)above;
            above >>= 32;
        }
        // p[s..2s) and the bit above them: below 2m. Less m unless that
        // goes below zero.
        unsigned d[kMax];
        u64 borrow = 0;
        for (unsigned j = 0; j < s; ++j) {
            const u64 v = (u64)p[s + j] - m[j] - borrow;
            d[j] = (unsigned)v;
            borrow = (v >> 32) & 1;
        }
        const unsigned keep = 0u - (unsigned)(((above - borrow) >> 63) & 1);  // all ones when below m
        for (unsigned j = 0; j < s; ++j)
            out[j] = (p[s + j] & keep) | (d[j] & ~keep);
        secureWipe(p, 2 * kMax * sizeof(unsigned));
        secureWipe(d, sizeof d);
    }
};

}  // namespace

int FixedBigInt::modPow(const FixedBigInt& g, const FixedBigInt& e, const FixedBigInt& m, FixedBigInt& out)
{
    if (e.sign || m.used == 0 || m.sign || !(m.limb[0] & 1) || m.used > kMaxModulusLimbs)
        return 1;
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

    // The base is public: G = g R mod m by the plain operations.
    FixedBigInt G;
    mod(g, m, G);
    mul(G, one, G);
    mod(G, m, G);

    // The exponent is the legacy channel's secret: fixed windows of kWindow
    // bits over all its limbs, each kWindow squarings and one product with
    // table[window] (G^window, ONE for 0) read whole by masks. Neither the
    // steps nor the memory they read follow its bits.
    const unsigned kWindow = 5;
    const unsigned kEntries = 1u << kWindow;
    const MontgomeryLimbs field = {m.limb, s, mPrime};
    struct Work {
        unsigned table[kEntries][kMaxModulusLimbs];
        unsigned x[kMaxModulusLimbs];
        unsigned entry[kMaxModulusLimbs];
    };
    static_assert(sizeof(Work) < 12000, "on the stack");
    Work w;
    memset(&w, 0, sizeof w);
    memcpy(w.table[0], one.limb, s * sizeof(unsigned));
    memcpy(w.table[1], G.limb, s * sizeof(unsigned));
    for (unsigned k = 2; k < kEntries; ++k)
        field.multiply(w.table[k - 1], G.limb, w.table[k]);
    memcpy(w.x, one.limb, s * sizeof(unsigned));
    const unsigned total = 32 * e.used;
    for (unsigned top = (total + kWindow - 1) / kWindow * kWindow; top > 0; top -= kWindow) {
        unsigned window = 0;
        for (unsigned bit = top; bit-- > top - kWindow;) {
            field.square(w.x, w.x);
            const unsigned set = bit < total ? (e.limb[bit / 32] >> (bit % 32)) & 1 : 0;
            window = (window << 1) | set;
        }
        memset(w.entry, 0, sizeof w.entry);
        for (unsigned k = 0; k < kEntries; ++k) {
            const unsigned keep = equalMask(k, window);
            for (unsigned j = 0; j < s; ++j)
                w.entry[j] |= w.table[k][j] & keep;
        }
        field.multiply(w.x, w.entry, w.x);
    }
    // Out of Montgomery form: a product with 1.
    memset(w.entry, 0, sizeof w.entry);
    w.entry[0] = 1;
    field.multiply(w.x, w.entry, w.x);
    out.clear();
    memcpy(out.limb, w.x, s * sizeof(unsigned));
    // The limb count of a secret result, without a branch on it.
    for (unsigned k = 0; k < s; ++k)
        out.used = (out.used & zeroMask(w.x[k])) | ((k + 1) & ~zeroMask(w.x[k]));
    secureWipe(&w, sizeof w);
    G.wipe();
    return 0;
}
