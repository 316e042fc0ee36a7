/*
 * Arithmetic on unsigned integers of any size, held as 32-bit words with the least significant
 * first: conversions, sums, shifts, products, division, and the gcd and modular inverse built on
 * them. The arithmetic generally ends by normalizing, which leaves no zero words on top but at
 * least one word, so zero is a single 0 word; comparing and measuring also accept numbers with
 * zero words on top. Carries run through 64-bit sums. Products are formed in a separate buffer and
 * copied out at the end, so the result may be one of the operands. Subtraction has no sign and
 * relies on the first operand being no smaller.
 */
#include "crypto/bignum.h"

#include <cstdio>
#include <cstring>

#include "crypto/limbs.h"
#include "crypto/util.h"

typedef unsigned long long u64;

namespace {

inline unsigned* W(BigNum& a) { return a.data(); }
inline const unsigned* W(const BigNum& a) { return a.data(); }
inline unsigned N(const BigNum& a) { return (unsigned)a.size(); }

// Sets the word count, zero-filling new words.
inline void setWords(BigNum& a, unsigned n) { a.resize(n, 0u); }

// w must not point into out, because resizing out may move or cut its storage before the copy.
void assignWords(BigNum& out, const unsigned* w, unsigned n)
{
    setWords(out, n ? n : 1);
    if (n)
        memcpy(W(out), w, n * sizeof(unsigned));
    else
        W(out)[0] = 0;
    bnNormalize(out);
}

// r[0..na+nb) = a x b, schoolbook; zero words of a are skipped.
void mulWords(const unsigned* a, unsigned na, const unsigned* b, unsigned nb, unsigned* r)
{
    // The rows accumulate into r, so it starts at zero and must not overlap a or b.
    memset(r, 0, (na + nb) * sizeof(unsigned));
    for (unsigned i = 0; i < na; ++i) {
        if (!a[i])
            continue;
        u64 carry = 0;
        const u64 ai = a[i];
        for (unsigned j = 0; j < nb; ++j) {
            // This cannot overflow: the largest product plus a full word and a full carry is
            // exactly 2^64 - 1.
            carry += ai * b[j] + r[i + j];
            r[i + j] = (unsigned)carry;
            carry >>= 32;
        }
        // A plain store is enough: earlier rows reached only up to word i + nb - 1.
        r[i + nb] = (unsigned)carry;
    }
}

// 4 x 4-word product kernel, 8 words out.
inline void mul4(const unsigned* a, const unsigned* b, unsigned* r)
{
    // The product is gathered here and written to r only at the end, after the last read of a and
    // b.
    u64 t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        u64 carry = 0;
        for (int j = 0; j < 4; ++j) {
            carry += (u64)a[i] * b[j] + t[i + j];
            t[i + j] = (unsigned)carry;
            carry >>= 32;
        }
        t[i + 4] = carry;
    }
    for (int k = 0; k < 8; ++k)
        r[k] = (unsigned)t[k];
}

// 4-word square kernel: cross products doubled, then the diagonal.
inline void square4(const unsigned* a, unsigned* r)
{
    unsigned cross[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Only the products with i < j are formed, six instead of twelve; the next loop doubles them
    // to stand for both orders.
    for (int i = 0; i < 3; ++i) {
        u64 carry = 0;
        for (int j = i + 1; j < 4; ++j) {
            carry += (u64)a[i] * a[j] + cross[i + j];
            cross[i + j] = (unsigned)carry;
            carry >>= 32;
        }
        cross[i + 4] = (unsigned)carry;
    }
    u64 carry = 0;
    for (int k = 0; k < 8; ++k) {
        carry += (u64)cross[k] << 1;
        r[k] = (unsigned)carry;
        carry >>= 32;
    }
    // No carry is lost from the doubling: twice the cross products is at most the square, which
    // fits in eight words.
    carry = 0;
    // The square of word i belongs at words 2i and 2i + 1.
    for (int i = 0; i < 4; ++i) {
        u64 d = (u64)a[i] * a[i];
        carry += (u64)r[2 * i] + (unsigned)d;
        r[2 * i] = (unsigned)carry;
        carry >>= 32;
        carry += (u64)r[2 * i + 1] + (d >> 32);
        r[2 * i + 1] = (unsigned)carry;
        carry >>= 32;
    }
}

// Adds n words of x into r (which has room for the carry to run out).
inline void addInto(unsigned* r, unsigned rn, const unsigned* x, unsigned n)
{
    u64 carry = 0;
    unsigned k = 0;
    for (; k < n; ++k) {
        carry += (u64)r[k] + x[k];
        r[k] = (unsigned)carry;
        carry >>= 32;
    }
    // Past x's words only the carry is left, and it stops as soon as it is used up.
    for (; carry && k < rn; ++k) {
        carry += r[k];
        r[k] = (unsigned)carry;
        carry >>= 32;
    }
}

// 8 x 8 words from four 4 x 4 products.
void mul8(const unsigned* a, const unsigned* b, unsigned* r)
{
    unsigned t[8];
    // The low and high products fill r's two halves without overlapping; the two mixed products
    // have weight 2^128 and are added from word 4 on. r must not overlap a or b, which are still
    // read after r is written.
    mul4(a, b, r);
    mul4(a + 4, b + 4, r + 8);
    mul4(a, b + 4, t);
    addInto(r + 4, 12, t, 8);
    mul4(a + 4, b, t);
    addInto(r + 4, 12, t, 8);
}

// 8-word square from two 4-word squares and one cross product added twice.
void square8(const unsigned* a, unsigned* r)
{
    unsigned t[8];
    square4(a, r);
    square4(a + 4, r + 8);
    mul4(a, a + 4, t);
    addInto(r + 4, 12, t, 8);
    addInto(r + 4, 12, t, 8);
}

}  // namespace

// Drops zero words from the top but keeps one word, and gives an empty number a 0 word, so code
// that reads word 0 can rely on it.
void bnNormalize(BigNum& a)
{
    unsigned n = N(a);
    while (n > 1 && W(a)[n - 1] == 0)
        --n;
    if (n == 0) {
        a.push_back(0);
        return;
    }
    if (n != N(a))
        setWords(a, n);
}

BigNum bnFromWord(unsigned w)
{
    BigNum a;
    a.push_back(w);
    return a;
}

// The bytes are big-endian: 01 02 03 04 05 becomes the words 0x02030405 and 0x01. No bytes give
// zero.
BigNum bnFromBytes(const unsigned char* bytes, size_t length)
{
    BigNum a;
    unsigned n = (unsigned)((length + 3) / 4);
    setWords(a, n ? n : 1);
    for (size_t k = 0; k < length; ++k)
        W(a)[k / 4] |= (unsigned)bytes[length - 1 - k] << (8 * (k % 4));
    bnNormalize(a);
    return a;
}

BigNum bnFromBytes(const vector<unsigned char>& bytes) { return bnFromBytes(bytes.data(), bytes.size()); }

// Big-endian without leading zero bytes, so zero gives an empty vector.
vector<unsigned char> bnToBytes(const BigNum& a)
{
    unsigned n = (bnBitLength(a) + 7) / 8;
    vector<unsigned char> out(n);
    for (unsigned k = 0; k < n; ++k)
        out[n - 1 - k] = (unsigned char)(W(a)[k / 4] >> (8 * (k % 4)));
    return out;
}

vector<unsigned char> bnToBytesPadded(const BigNum& a, unsigned n)
{
    // Words that fit are written whatever they hold: a secret kept at full
    // width is not measured.
    unsigned len = 4 * N(a) <= n ? 4 * N(a) : (bnBitLength(a) + 7) / 8;
    // A value that does not fit is reported as an empty vector, never cut short.
    if (len > n)
        return vector<unsigned char>();
    vector<unsigned char> out(n);
    for (unsigned k = 0; k < len; ++k)
        out[n - 1 - k] = (unsigned char)(W(a)[k / 4] >> (8 * (k % 4)));
    return out;
}

// Eight digits a word from the top one down, with dots between: 2^32 is "00000001.00000000".
string bnToHex(const BigNum& a)
{
    string s;
    char word[16];
    for (unsigned k = N(a); k-- > 0;) {
        snprintf(word, sizeof word, "%.8x", W(a)[k]);
        s.append(word);
        if (k)
            s.push_back('.');
    }
    if (N(a) == 0)
        s.append("00000000");
    return s;
}

unsigned bnBitLength(const BigNum& a)
{
    unsigned n = N(a);
    while (n && W(a)[n - 1] == 0)
        --n;
    if (!n)
        return 0;
    // The words 0 and 1 (2^32) give 64 - 31 = 33.
    return 32 * n - limbLeadingZeros(W(a)[n - 1]);
}

// The words 0 and 8 give 32 + 3 = 35. Zero also returns 0, as an odd number does, so a caller that
// cares must test for zero.
unsigned bnTrailingZeros(const BigNum& a)
{
    for (unsigned k = 0; k < N(a); ++k)
        if (W(a)[k]) {
            unsigned w = W(a)[k], z = 0;
            while (!(w & 1)) {
                w >>= 1;
                ++z;
            }
            return 32 * k + z;
        }
    return 0;
}

bool bnIsZero(const BigNum& a)
{
    for (unsigned k = 0; k < N(a); ++k)
        if (W(a)[k])
            return false;
    return true;
}

// Zero words on top are skipped on both sides, so numbers of different widths compare by value.
int bnCompare(const BigNum& a, const BigNum& b)
{
    unsigned na = N(a), nb = N(b);
    while (na && W(a)[na - 1] == 0)
        --na;
    while (nb && W(b)[nb - 1] == 0)
        --nb;
    if (na != nb)
        return na < nb ? -1 : 1;
    for (unsigned k = na; k-- > 0;)
        if (W(a)[k] != W(b)[k])
            return W(a)[k] < W(b)[k] ? -1 : 1;
    return 0;
}

bool bnLess(const BigNum& a, const BigNum& b) { return bnCompare(a, b) < 0; }

void bnAdd(BigNum& a, const BigNum& b)
{
    const unsigned nb = N(b);
    if (&a == &b) {
        bnShiftLeft(a, 1);
        return;
    }
    if (N(a) < nb)
        setWords(a, nb);
    const unsigned n = N(a);
    u64 carry = 0;
    unsigned k = 0;
    for (; k < nb; ++k) {
        carry += (u64)W(a)[k] + W(b)[k];
        W(a)[k] = (unsigned)carry;
        carry >>= 32;
    }
    // b is used up; the carry runs on through a's remaining words and may add a new one.
    for (; carry && k < n; ++k) {
        carry += W(a)[k];
        W(a)[k] = (unsigned)carry;
        carry >>= 32;
    }
    if (carry)
        a.push_back((unsigned)carry);
    bnNormalize(a);
}

// Needs a >= b; a smaller a would wrap around instead of going negative.
void bnSub(BigNum& a, const BigNum& b)
{
    if (&a == &b) {
        setWords(a, 1);
        W(a)[0] = 0;
        return;
    }
    const unsigned n = N(a);
    unsigned nb = N(b);
    if (nb > n)
        nb = n;  // callers keep a >= b, so b's extra words are zero
    long long borrow = 0;
    unsigned k = 0;
    for (; k < nb; ++k) {
        // A negative difference keeps its low 32 bits and borrows from the next word: 0 - 1 stores
        // 0xffffffff and sets borrow to 1.
        long long d = (long long)W(a)[k] - W(b)[k] - borrow;
        W(a)[k] = (unsigned)d;
        borrow = d < 0;
    }
    for (; borrow && k < n; ++k) {
        long long d = (long long)W(a)[k] - borrow;
        W(a)[k] = (unsigned)d;
        borrow = d < 0;
    }
    bnNormalize(a);
}

// Adds w x 2^(32 x position), widening a with zero words if it does not reach that far.
void bnAddWordAt(BigNum& a, unsigned position, unsigned w)
{
    if (N(a) <= position)
        setWords(a, position + 1);
    u64 carry = w;
    for (unsigned k = position; carry && k < N(a); ++k) {
        carry += W(a)[k];
        W(a)[k] = (unsigned)carry;
        carry >>= 32;
    }
    if (carry)
        a.push_back((unsigned)carry);
    bnNormalize(a);
}

void bnAddWord(BigNum& a, unsigned w) { bnAddWordAt(a, 0, w); }

void bnMulWord(BigNum& a, unsigned w)
{
    u64 carry = 0;
    const unsigned n = N(a);
    for (unsigned k = 0; k < n; ++k) {
        carry += (u64)W(a)[k] * w;
        W(a)[k] = (unsigned)carry;
        carry >>= 32;
    }
    if (carry)
        a.push_back((unsigned)carry);
    bnNormalize(a);
}

void bnShiftLeftWords(BigNum& a, unsigned words)
{
    // Zero is left alone, or it would grow zero words on top.
    if (!words || bnIsZero(a))
        return;
    const unsigned n = N(a);
    setWords(a, n + words);
    // The two ranges can overlap, so this must be memmove, and the low words are cleared only
    // afterwards.
    memmove(W(a) + words, W(a), n * sizeof(unsigned));
    memset(W(a), 0, words * sizeof(unsigned));
}

void bnShiftRightWords(BigNum& a, unsigned words)
{
    const unsigned n = N(a);
    if (words >= n) {
        setWords(a, 1);
        W(a)[0] = 0;
        return;
    }
    if (!words)
        return;
    memmove(W(a), W(a) + words, (n - words) * sizeof(unsigned));
    setWords(a, n - words);
    bnNormalize(a);
}

void bnShiftLeft(BigNum& a, unsigned bits)
{
    bnShiftLeftWords(a, bits / 32);
    bits %= 32;
    // Besides saving work, this return keeps the shifts by 32 - bits below 32; a shift by the full
    // word width is undefined.
    if (!bits)
        return;
    const unsigned n = N(a);
    // The bits leaving the top word are saved before the loop overwrites it. The loop runs
    // downwards because each word takes bits from the still unshifted word below.
    unsigned top = W(a)[n - 1] >> (32 - bits);
    for (unsigned k = n; k-- > 1;)
        W(a)[k] = (W(a)[k] << bits) | (W(a)[k - 1] >> (32 - bits));
    W(a)[0] <<= bits;
    if (top)
        a.push_back(top);
}

void bnShiftRight(BigNum& a, unsigned bits)
{
    bnShiftRightWords(a, bits / 32);
    bits %= 32;
    if (!bits)
        return;
    const unsigned n = N(a);
    // Upwards this time: each word takes its new top bits from the word above, which must not have
    // been shifted yet.
    for (unsigned k = 0; k + 1 < n; ++k)
        W(a)[k] = (W(a)[k] >> bits) | (W(a)[k + 1] << (32 - bits));
    W(a)[n - 1] >>= bits;
    bnNormalize(a);
}

void bnHalve(BigNum& a) { bnShiftRight(a, 1); }

BigNum bnShifted(const BigNum& a, unsigned bits)
{
    BigNum r(a);
    bnShiftLeft(r, bits);
    return r;
}

// Keeps a mod 2^bits. For 40 bits that is two words, the upper one masked with 0xff; a multiple of
// 32 needs no mask, and a number already shorter keeps its value.
void bnLowBits(BigNum& a, unsigned bits)
{
    unsigned words = (bits + 31) / 32;
    if (words == 0) {
        setWords(a, 1);
        W(a)[0] = 0;
        return;
    }
    if (words < N(a))
        setWords(a, words);
    if (bits % 32 && words <= N(a))
        W(a)[words - 1] &= (1u << (bits % 32)) - 1;
    bnNormalize(a);
}

void bnMul(BigNum& out, const BigNum& a, const BigNum& b)
{
    const unsigned na = N(a), nb = N(b);
    // Products of up to 32 words (1024 bits) are formed on the stack, larger ones in a BigNum.
    unsigned local[32];
    BigNum big;
    unsigned* r = local;
    if (na + nb > 32) {
        setWords(big, na + nb);
        r = W(big);
    }
    if (na == 8 && nb == 8)
        mul8(W(a), W(b), r);
    else
        mulWords(W(a), na, W(b), nb, r);
    assignWords(out, r, na + nb);
}

void bnSquare(BigNum& out, const BigNum& a)
{
    const unsigned na = N(a);
    if (na != 8) {
        bnMul(out, a, a);
        return;
    }
    unsigned r[16];
    square8(W(a), r);
    assignWords(out, r, 16);
}

// Either result pointer may be null. Dividing by zero is not an error here: it gives quotient 0
// and remainder a, as for a < b.
void bnDivMod(const BigNum& a, const BigNum& b, BigNum* quotient, BigNum* remainder)
{
    if (bnIsZero(b) || bnLess(a, b)) {
        // Copied first, since quotient may point at a itself.
        BigNum r(a);
        if (quotient)
            *quotient = bnFromWord(0);
        if (remainder)
            *remainder = static_cast<BigNum&&>(r);
        return;
    }
    BigNum bb(b);
    bnNormalize(bb);
    const unsigned n = N(bb);
    if (n == 1) {
        const unsigned d = W(bb)[0];
        BigNum q(a);
        u64 rem = 0;
        for (unsigned k = N(q); k-- > 0;) {
            // rem is below d, so the quotient of cur by d fits in 32 bits.
            u64 cur = (rem << 32) | W(q)[k];
            W(q)[k] = (unsigned)(cur / d);
            rem = cur % d;
        }
        bnNormalize(q);
        if (quotient)
            *quotient = static_cast<BigNum&&>(q);
        if (remainder)
            *remainder = bnFromWord((unsigned)rem);
        return;
    }
    // Knuth's algorithm D with the divisor's top bit set.
    const unsigned s = limbLeadingZeros(W(bb)[n - 1]);
    BigNum v(bb), u(a);
    // m must count only a's significant words; a >= b then makes m at least n, so the quotient's
    // size m - n + 1 is at least 1.
    bnNormalize(u);
    bnShiftLeft(v, s);
    const unsigned m = N(u);
    bnShiftLeft(u, s);
    setWords(u, m + 1);  // one extra word on top for the first step
    BigNum q;
    setWords(q, m - n + 1);
    limbDivide(W(u), m, W(v), n, W(q));
    if (remainder) {
        // The division leaves the remainder in u's low n words. Both operands were scaled by 2^s,
        // so the remainder is too, and shifting right by s restores it.
        setWords(u, n);
        bnNormalize(u);
        bnShiftRight(u, s);
        *remainder = static_cast<BigNum&&>(u);
    } else {
        bnWipe(u);
    }
    if (quotient) {
        bnNormalize(q);
        *quotient = static_cast<BigNum&&>(q);
    }
}

// Needs m nonzero and c equal to 2^(32k) mod m, with k the word count of m. With m = 2^32 - 5 and
// c = 5, a = 2^33 + 7 has high part 2 and low part 7 and folds to 17.
void bnFoldReduce(BigNum& a, const BigNum& m, unsigned c)
{
    const unsigned k = N(m);
    // a = low + 2^(32k) high = low + c x high (mod m), until a fits k words.
    while (N(a) > k) {
        const unsigned n = N(a), before = bnBitLength(a);
        unsigned buf[64];
        BigNum big;
        unsigned* r = buf;
        if (n + 2 > 64) {
            setWords(big, n + 2);
            r = W(big);
        }
        const unsigned hn = n - k;
        u64 carry = 0;
        for (unsigned j = 0; j < hn; ++j) {
            carry += (u64)W(a)[k + j] * c;
            r[j] = (unsigned)carry;
            carry >>= 32;
        }
        r[hn] = (unsigned)carry;
        // Room for the longer of c x high and low, plus one word for the carry of their sum.
        const unsigned rn = (hn + 1 > k ? hn + 1 : k) + 1;
        for (unsigned j = hn + 1; j < rn; ++j)
            r[j] = 0;
        addInto(r, rn, W(a), k);
        assignWords(a, r, rn);
        // Each fold must shorten a, or the loop might not end.
        if (bnBitLength(a) >= before) {  // a c this large does not fold; divide
            bnDivMod(a, m, nullptr, &a);
            return;
        }
    }
    while (!bnLess(a, m))
        bnSub(a, m);
}

// Euclid's algorithm: 12 and 18 go through (18, 12) and (12, 6) to (6, 0), giving 6. If one
// operand is zero the result is the other.
BigNum bnGcd(const BigNum& a, const BigNum& b)
{
    BigNum x(a), y(b), r;
    bnNormalize(x);
    bnNormalize(y);
    while (!bnIsZero(y)) {
        bnDivMod(x, y, nullptr, &r);
        x = y;
        y = r;
    }
    return x;
}

BigNum bnLcm(const BigNum& a, const BigNum& b)
{
    if (bnIsZero(a) || bnIsZero(b))
        return bnFromWord(0);
    BigNum g = bnGcd(a, b), q, out;
    // Dividing before multiplying keeps the product no larger than the result: for 4 and 6, 4 / 2
    // = 2 and 2 x 6 = 12.
    bnDivMod(a, g, &q, nullptr);
    bnMul(out, q, b);
    return out;
}

namespace {
// x = x / 2 mod m for odd m.
void halveMod(BigNum& x, const BigNum& m)
{
    // Adding the odd m makes an odd x even without changing it mod m: 3 mod 7 becomes 10 / 2 = 5.
    // An x below m stays below m.
    if (W(x)[0] & 1)
        bnAdd(x, m);
    bnHalve(x);
}
// x = x - y mod m, both below m.
void subMod(BigNum& x, const BigNum& y, const BigNum& m)
{
    // m is added first where needed, because bnSub cannot go below zero.
    if (bnLess(x, y))
        bnAdd(x, m);
    bnSub(x, y);
}
}  // namespace

// Binary extended Euclid, for odd m only, since halveMod needs it. Returns 0 when there is no
// inverse. For a = 3 and m = 7, v falls from 7 to 4, 2 and 1 while x2 goes 0, 6, 3, 5; the answer
// is 5, as 15 = 1 mod 7.
BigNum bnModInverse(const BigNum& a, const BigNum& m)
{
    BigNum zero = bnFromWord(0);
    if (bnIsZero(m) || !(W(m)[0] & 1))
        return zero;
    BigNum u;
    bnDivMod(a, m, nullptr, &u);
    if (bnIsZero(u))
        return zero;
    BigNum v(m);
    bnNormalize(v);
    // Invariants: x1 a = u and x2 a = v (mod m).
    BigNum x1 = bnFromWord(1), x2 = bnFromWord(0);
    BigNum one = bnFromWord(1);
    while (bnCompare(u, one) != 0 && bnCompare(v, one) != 0) {
        // With a common factor above 1, u and v meet at it and the subtraction leaves zero, never
        // reaching 1.
        if (bnIsZero(u) || bnIsZero(v))
            return zero;  // no inverse
        while (!(W(u)[0] & 1)) {
            bnHalve(u);
            halveMod(x1, m);
        }
        while (!(W(v)[0] & 1)) {
            bnHalve(v);
            halveMod(x2, m);
        }
        // Both are odd here, so the difference is even and the next pass can halve it.
        if (!bnLess(u, v)) {
            bnSub(u, v);
            subMod(x1, x2, m);
        } else {
            bnSub(v, u);
            subMod(x2, x1, m);
        }
    }
    BigNum& r = bnCompare(u, one) == 0 ? x1 : x2;
    // r refers to x1 or x2, so the result must be copied out before they are wiped.
    BigNum out(r);
    bnWipe(x1);
    bnWipe(x2);
    bnWipe(u);
    bnWipe(v);
    return out;
}

// The word count stays as it was; an empty number has nothing to wipe.
void bnWipe(BigNum& a)
{
    if (N(a))
        secureWipe(W(a), N(a) * sizeof(unsigned));
}
