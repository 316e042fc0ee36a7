/*
 * Encrypts and decrypts with AES, one block at a time or in CBC runs, using the x86 AES
 * instructions where they may be used and 32-bit table lookups elsewhere. Key expansion must come
 * first: it fills the encryption and decryption schedules and fixes in `hardware` which of the two
 * ways that key will use, and the block and CBC calls branch on it. The CBC calls take the chain
 * block from the caller and leave the last ciphertext block in it, so a long message can be passed
 * in several pieces. The lookup tables are computed once and shared by all keys.
 */
#include <cstring>

#include "crypto/aeshw.h"
#include "crypto/cipher.h"
#include "crypto/util.h"

namespace {

// Multiplies by x in the AES field GF(2^8). A bit shifted out of the top is folded back as 0x1b:
// 0x57 gives 0xae, and 0xae gives 0x5c ^ 0x1b = 0x47.
unsigned char xtime(unsigned char x) { return (unsigned char)((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Field product by shift and add: a is doubled with xtime for each bit of b and added (XOR) where
// that bit is set. For b = 3 and a = 0x57 that is 0x57 ^ 0xae = 0xf9.
unsigned char gmul(unsigned char a, unsigned char b)
{
    unsigned char r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

inline unsigned ror8(unsigned x) { return (x >> 8) | (x << 24); }

// The S-box, its inverse and the round tables, built once from the field
// arithmetic instead of being typed in.
struct AesTables {
    unsigned char sbox[256];
    unsigned char inv[256];
    // te[k][x] joins the S-box and MixColumns for a byte in row k of a column, so a table round is
    // four lookups per column, XORed with the round key. td does the same with the inverse S-box
    // and InvMixColumns.
    unsigned te[4][256];
    unsigned td[4][256];

    AesTables()
    {
        for (int x = 0; x < 256; ++x) {
            // Zero has no inverse and keeps 0 here, so sbox[0] becomes 0x63.
            unsigned char invX = 0;
            if (x)
                for (int y = 1; y < 256; ++y)
                    if (gmul((unsigned char)x, (unsigned char)y) == 1) {
                        invX = (unsigned char)y;
                        break;
                    }
            unsigned char s = invX;
            unsigned char r = s;
            // The affine step: the inverse is XORed with itself rotated left by 1 to 4 bits, then
            // with 0x63. For x = 1 this gives 1 ^ 2 ^ 4 ^ 8 ^ 16 = 0x1f, and then 0x7c.
            for (int k = 0; k < 4; ++k) {
                r = (unsigned char)((r << 1) | (r >> 7));
                s ^= r;
            }
            s ^= 0x63;
            sbox[x] = s;
            inv[s] = (unsigned char)x;
        }
        // A separate pass, because inv is filled in S-box order and is complete only when the
        // first loop has ended.
        for (int x = 0; x < 256; ++x) {
            unsigned char s = sbox[x];
            // The top byte is row 0. For x = 0, s is 0x63 and the word is 0xc66363a5; the table
            // for the next row holds it rotated, 0xa5c66363.
            unsigned e = (unsigned)gmul(s, 2) << 24 | (unsigned)s << 16 | (unsigned)s << 8 | gmul(s, 3);
            unsigned char v = inv[x];
            unsigned d = (unsigned)gmul(v, 14) << 24 | (unsigned)gmul(v, 9) << 16 |
                (unsigned)gmul(v, 13) << 8 | gmul(v, 11);
            for (int k = 0; k < 4; ++k) {
                te[k][x] = e;
                td[k][x] = d;
                e = ror8(e);
                d = ror8(d);
            }
        }
    }
};

const AesTables& tables()
{
    // Built on the first call; the language makes a concurrent first call wait until construction
    // is done.
    static const AesTables t;
    return t;
}

unsigned subWord(const AesTables& t, unsigned w)
{
    return (unsigned)t.sbox[w >> 24] << 24 | (unsigned)t.sbox[(w >> 16) & 255] << 16 |
        (unsigned)t.sbox[(w >> 8) & 255] << 8 | t.sbox[w & 255];
}

// InvMixColumns of one column word, for the equivalent inverse cipher.
unsigned invMixColumn(const AesTables& t, unsigned w)
{
    // The td tables undo the S-box as well, so each byte goes through sbox first; the two cancel
    // and only InvMixColumns remains.
    return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 255]] ^ t.td[2][t.sbox[(w >> 8) & 255]] ^
        t.td[3][t.sbox[w & 255]];
}

// Read only while a key is expanded, so a change leaves keys already expanded as they are.
bool hardwareAllowed = true;

#ifdef KORVEL_AES_HW
bool hasAesInstructions()
{
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
    return has;
}

__attribute__((target("aes,sse2"))) void hwEncrypt(
    const unsigned char* rk, int rounds, const unsigned char* in, unsigned char* out)
{
    // The round keys are read through this pointer as aligned vectors, so rk must lie on a 16-byte
    // boundary.
    const __m128i* k = reinterpret_cast<const __m128i*>(rk);
    __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]);
    for (int r = 1; r < rounds; ++r)
        s = _mm_aesenc_si128(s, k[r]);
    s = _mm_aesenclast_si128(s, k[rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

// The aesdec instruction follows the equivalent inverse cipher, so rk must be the reversed
// schedule with InvMixColumns applied to its inner keys, as expandKey prepares it.
__attribute__((target("aes,sse2"))) void hwDecrypt(
    const unsigned char* rk, int rounds, const unsigned char* in, unsigned char* out)
{
    const __m128i* k = reinterpret_cast<const __m128i*>(rk);
    __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]);
    for (int r = 1; r < rounds; ++r)
        s = _mm_aesdec_si128(s, k[r]);
    s = _mm_aesdeclast_si128(s, k[rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

__attribute__((target("sse2"))) inline __m128i loadBlock(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Each block needs the ciphertext before it, so the blocks run strictly one after another. With R
// known at compile time the round loop can be unrolled.
template <int R>
__attribute__((target("aes,sse2"))) void hwCbcEncrypt(
    const unsigned char* rk, unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out)
{
    __m128i k[R + 1];
    aeshw::loadKeys<R>(rk, k);
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    for (size_t b = 0; b < blocks; ++b) {
        c = aeshw::cbcStep<R>(k, c, loadBlock(in + 16 * b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), c);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

// Decrypting a block needs only ciphertext, so eight blocks go through the rounds together, and
// each is then XORed with the ciphertext block before it.
template <int R>
__attribute__((target("aes,sse2"))) void hwCbcDecrypt(
    const unsigned char* rk, unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out)
{
    const int kWay = 8;
    __m128i k[R + 1];
    aeshw::loadKeys<R>(rk, k);
    __m128i prev = loadBlock(chain);
    size_t b = 0;
    // The loops over the eight blocks are unrolled by name: left as loops
    // (as -O2 leaves them) the blocks live in memory and every round waits
    // on a store and a load, five times slower.
    for (; b + kWay <= blocks; b += kWay) {
        const unsigned char* src = in + 16 * b;
        unsigned char* dst = out + 16 * b;
        __m128i x[kWay];
#pragma GCC unroll 8
        for (int i = 0; i < kWay; ++i)
            x[i] = _mm_xor_si128(loadBlock(src + 16 * i), k[0]);
        for (int r = 1; r < R; ++r) {
#pragma GCC unroll 8
            for (int i = 0; i < kWay; ++i)
                x[i] = _mm_aesdec_si128(x[i], k[r]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < kWay; ++i)
            x[i] = _mm_aesdeclast_si128(x[i], k[R]);
        // From the last block down, each chain block is read before an in-place
        // output overwrites it.
        const __m128i next = loadBlock(src + 16 * (kWay - 1));
#pragma GCC unroll 8
        for (int i = kWay - 1; i > 0; --i)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(dst + 16 * i), _mm_xor_si128(x[i], loadBlock(src + 16 * (i - 1))));
        // The first block's predecessor lies outside this group: prev holds the last ciphertext of
        // the group before, or the caller's chain.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(x[0], prev));
        prev = next;
    }
    // The up to seven blocks left over: of 19 blocks, two groups take 16 and this loop takes 3.
    for (; b < blocks; ++b) {
        const __m128i c = loadBlock(in + 16 * b);
        __m128i x = _mm_xor_si128(c, k[0]);
        for (int r = 1; r < R; ++r)
            x = _mm_aesdec_si128(x, k[r]);
        x = _mm_aesdeclast_si128(x, k[R]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), _mm_xor_si128(x, prev));
        prev = c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), prev);
}
#endif

}  // namespace

void Aes::cbcEncryptAes(
    unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const
{
#ifdef KORVEL_AES_HW
    if (hardware) {
        // A round count other than 10 or 12 is run as 14.
        if (rounds == 10)
            return hwCbcEncrypt<10>(hwEnc, chain, in, blocks, out);
        if (rounds == 12)
            return hwCbcEncrypt<12>(hwEnc, chain, in, blocks, out);
        return hwCbcEncrypt<14>(hwEnc, chain, in, blocks, out);
    }
#endif
    unsigned char block[16];
    for (; blocks; --blocks, in += 16, out += 16) {
        // The XOR goes to a local block, so the caller's input stays as it is unless out is the
        // same buffer.
        for (int i = 0; i < 16; ++i)
            block[i] = in[i] ^ chain[i];
        encryptOne(block, out);
        memcpy(chain, out, 16);
    }
}

void Aes::cbcDecryptAes(
    unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const
{
#ifdef KORVEL_AES_HW
    if (hardware) {
        if (rounds == 10)
            return hwCbcDecrypt<10>(hwDec, chain, in, blocks, out);
        if (rounds == 12)
            return hwCbcDecrypt<12>(hwDec, chain, in, blocks, out);
        return hwCbcDecrypt<14>(hwDec, chain, in, blocks, out);
    }
#endif
    unsigned char cipherText[16];
    for (; blocks; --blocks, in += 16, out += 16) {
        memcpy(cipherText, in, 16);  // before an in-place output overwrites it
        decryptOne(cipherText, out);
        for (int i = 0; i < 16; ++i)
            out[i] ^= chain[i];
        memcpy(chain, cipherText, 16);
    }
}

void setAesHardwareAllowed(bool allowed) { hardwareAllowed = allowed; }

// nk is the key length in 32-bit words, and `rounds` must be set before the call, since it fixes
// the schedule's size: 10 rounds need 44 words.
void Aes::expandKey(const unsigned char* key, int nk)
{
    const AesTables& t = tables();
    const int total = 4 * (rounds + 1);
    for (int i = 0; i < nk; ++i)
        encKey[i] = readBe32(key + 4 * i);
    unsigned char rcon = 1;
    for (int i = nk; i < total; ++i) {
        unsigned temp = encKey[i - 1];
        if (i % nk == 0) {
            // The first word of each group of nk is rotated by a byte, substituted and XORed with
            // the round constant. For nk = 4 that constant is used ten times: 1, 2, 4 up to 0x80,
            // then 0x1b and 0x36.
            temp = subWord(t, (temp << 8) | (temp >> 24)) ^ ((unsigned)rcon << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Eight-word keys get a further substitution halfway through each group, at i = 12, 20
            // and so on.
            temp = subWord(t, temp);
        }
        encKey[i] = encKey[i - nk] ^ temp;
    }
    // Decryption walks the schedule backwards; the inner round keys get
    // InvMixColumns so the decryption rounds have the same shape as encryption.
    for (int r = 0; r <= rounds; ++r)
        for (int c = 0; c < 4; ++c) {
            // With 10 rounds, decKey[0..3] takes encKey[40..43]. The first and last round keys
            // stay as they are because no InvMixColumns step stands next to them.
            unsigned w = encKey[4 * (rounds - r) + c];
            decKey[4 * r + c] = (r == 0 || r == rounds) ? w : invMixColumn(t, w);
        }
#ifdef KORVEL_AES_HW
    hardware = hardwareAllowed && hasAesInstructions();
    if (hardware)
        for (int i = 0; i < total; ++i) {
            // The instructions take round keys as bytes in block order, hence the big-endian
            // copies of both schedules.
            writeBe32(hwEnc + 4 * i, encKey[i]);
            writeBe32(hwDec + 4 * i, decKey[i]);
        }
#endif
}

// All four arrays go, since each schedule contains the key or words it can be derived from. The
// key must be expanded again before further use.
void Aes::wipe()
{
    secureWipe(encKey, sizeof encKey);
    secureWipe(decKey, sizeof decKey);
    secureWipe(hwEnc, sizeof hwEnc);
    secureWipe(hwDec, sizeof hwDec);
}

void Aes::encryptOne(const unsigned char* in, unsigned char* out) const
{
#ifdef KORVEL_AES_HW
    if (hardware)
        return hwEncrypt(hwEnc, rounds, in, out);
#endif
    const AesTables& t = tables();
    const unsigned* rk = encKey;
    // The state is four big-endian column words. All input is read before any output is written,
    // so in and out may be the same block.
    unsigned s0 = readBe32(in) ^ rk[0], s1 = readBe32(in + 4) ^ rk[1];
    unsigned s2 = readBe32(in + 8) ^ rk[2], s3 = readBe32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // ShiftRows lies in the choice of columns: row 0 comes from s0, row 1 from s1, row 2 from
        // s2 and row 3 from s3. Each new column needs all four old ones, so the results wait in t0
        // to t3.
        unsigned t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 255] ^ t.te[2][(s2 >> 8) & 255] ^
            t.te[3][s3 & 255] ^ rk[0];
        unsigned t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 255] ^ t.te[2][(s3 >> 8) & 255] ^
            t.te[3][s0 & 255] ^ rk[1];
        unsigned t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 255] ^ t.te[2][(s0 >> 8) & 255] ^
            t.te[3][s1 & 255] ^ rk[2];
        unsigned t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 255] ^ t.te[2][(s1 >> 8) & 255] ^
            t.te[3][s2 & 255] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char* S = t.sbox;
    // The last round has no MixColumns, so it uses the plain S-box instead of te.
    auto last = [&](unsigned a, unsigned b, unsigned c, unsigned d, unsigned k) {
        return ((unsigned)S[a >> 24] << 24 | (unsigned)S[(b >> 16) & 255] << 16 |
                   (unsigned)S[(c >> 8) & 255] << 8 | S[d & 255]) ^
            k;
    };
    writeBe32(out, last(s0, s1, s2, s3, rk[0]));
    writeBe32(out + 4, last(s1, s2, s3, s0, rk[1]));
    writeBe32(out + 8, last(s2, s3, s0, s1, rk[2]));
    writeBe32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void Aes::decryptOne(const unsigned char* in, unsigned char* out) const
{
#ifdef KORVEL_AES_HW
    if (hardware)
        return hwDecrypt(hwDec, rounds, in, out);
#endif
    const AesTables& t = tables();
    const unsigned* rk = decKey;
    unsigned s0 = readBe32(in) ^ rk[0], s1 = readBe32(in + 4) ^ rk[1];
    unsigned s2 = readBe32(in + 8) ^ rk[2], s3 = readBe32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Rows shift the other way here: row 1 of column 0 comes from s3 and row 3 from s1.
        unsigned t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 255] ^ t.td[2][(s2 >> 8) & 255] ^
            t.td[3][s1 & 255] ^ rk[0];
        unsigned t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 255] ^ t.td[2][(s3 >> 8) & 255] ^
            t.td[3][s2 & 255] ^ rk[1];
        unsigned t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 255] ^ t.td[2][(s0 >> 8) & 255] ^
            t.td[3][s3 & 255] ^ rk[2];
        unsigned t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 255] ^ t.td[2][(s1 >> 8) & 255] ^
            t.td[3][s0 & 255] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char* I = t.inv;
    // The last round uses the bare inverse S-box, without InvMixColumns.
    auto last = [&](unsigned a, unsigned b, unsigned c, unsigned d, unsigned k) {
        return ((unsigned)I[a >> 24] << 24 | (unsigned)I[(b >> 16) & 255] << 16 |
                   (unsigned)I[(c >> 8) & 255] << 8 | I[d & 255]) ^
            k;
    };
    writeBe32(out, last(s0, s3, s2, s1, rk[0]));
    writeBe32(out + 4, last(s1, s0, s3, s2, rk[1]));
    writeBe32(out + 8, last(s2, s1, s0, s3, rk[2]));
    writeBe32(out + 12, last(s3, s2, s1, s0, rk[3]));
}
