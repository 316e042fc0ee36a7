#include "crypto/cbc.h"

#include <cstring>

#include "crypto/aeshw.h"
#include "crypto/secret.h"
#include "crypto/sha1hw.h"
#include "crypto/util.h"

namespace {

// Otherwise sealing takes the MAC and the chain a slice at a time: the two
// are independent, so the processor hashes while each AES step of the chain
// waits on the one before it. A slice is whole blocks of every cipher here.
// (Opening gains little so: its AES steps run eight at once.)
constexpr unsigned kSealSlice = 64;

#if defined(KORVEL_AES_HW) && defined(KORVEL_SHA_HW)
// AES-CBC and SHA-1 with their instructions over the same 64-byte groups in
// one loop. Each is one long chain of dependent steps; side by side in one
// loop each fills the other's waits, which calls of each in turn, slice by
// slice, leave mostly empty (a 32 KB chunk: 40-60 us so, about 30 here).
constexpr int kAes128Rounds = 10;

__attribute__((target("aes,sha,sse4.1,ssse3"))) void hwSealGroups(const unsigned char* roundKeys,
    unsigned char* chain, unsigned* words, const unsigned char* in, size_t groups, unsigned char* out)
{
    __m128i k[kAes128Rounds + 1];
    aeshw::loadKeys<kAes128Rounds>(roundKeys, k);
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    sha1hw::State hash = sha1hw::load(words);
    for (; groups; --groups, in += 64, out += 64) {
        // The whole group is read before the output, which may be the
        // input itself, is written.
        const __m128i* p = reinterpret_cast<const __m128i*>(in);
        const __m128i parts[4] = {
            _mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)};
        // A quarter of the hash's rounds, then a block of the chain: both
        // wait in the scheduler in short runs.
        __m128i* o = reinterpret_cast<__m128i*>(out);
        sha1hw::Block b(hash, parts);
        b.quarter<0>();
        _mm_storeu_si128(o, c = aeshw::cbcStep<kAes128Rounds>(k, c, parts[0]));
        b.quarter<1>();
        _mm_storeu_si128(o + 1, c = aeshw::cbcStep<kAes128Rounds>(k, c, parts[1]));
        b.quarter<2>();
        _mm_storeu_si128(o + 2, c = aeshw::cbcStep<kAes128Rounds>(k, c, parts[2]));
        b.quarter<3>();
        _mm_storeu_si128(o + 3, c = aeshw::cbcStep<kAes128Rounds>(k, c, parts[3]));
        b.end();
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
    sha1hw::store(hash, words);
}
#endif

// Seals the leading 64-byte groups of length bytes in one pass when the
// cipher is AES-128 (the session's) and the MAC runs over SHA-1, both with
// their instructions; answers the bytes done (0 otherwise).
unsigned sealGroups(const BlockCipher& cipher, Digest& mac, unsigned char* chain, const unsigned char* in,
    unsigned length, unsigned char* out)
{
#if defined(KORVEL_AES_HW) && defined(KORVEL_SHA_HW)
    int rounds = 0;
    const unsigned char* keys = cipher.aesRoundKeys(rounds);
    const size_t groups = length / 64;
    if (!keys || rounds != kAes128Rounds || !groups)
        return 0;
    unsigned* words = mac.sha1Words();
    if (!words)
        return 0;
    hwSealGroups(keys, chain, words, in, groups, out);
    mac.blocksHashed(groups);
    return unsigned(groups * 64);
#else
    return 0;
#endif
}

}  // namespace

void xorBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        out[k] = a[k] ^ b[k];
}

void cbcEncryptEach(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, size_t blocks,
    unsigned char* out)
{
    const unsigned b = cipher.blockLength();
    unsigned char block[16];
    for (; blocks; --blocks, in += b, out += b) {
        xorBytes(in, chain, block, b);
        cipher.encryptBlock(block, out);
        memcpy(chain, out, b);
    }
}

void cbcDecryptEach(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, size_t blocks,
    unsigned char* out)
{
    const unsigned b = cipher.blockLength();
    unsigned char cipherText[16];
    for (; blocks; --blocks, in += b, out += b) {
        memcpy(cipherText, in, b);  // before an in-place output overwrites it
        cipher.decryptBlock(cipherText, out);
        xorBytes(out, chain, out, b);
        memcpy(chain, cipherText, b);
    }
}

void cbcEncrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out)
{
    const size_t blocks = length / cipher.blockLength();
    if (blocks)
        cipher.cbcEncryptBlocks(chain, in, blocks, out);
}

void cbcDecrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out)
{
    const size_t blocks = length / cipher.blockLength();
    if (blocks)
        cipher.cbcDecryptBlocks(chain, in, blocks, out);
}

void cfbEncrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out)
{
    CRYPTO_CHECK(cipher.blockLength() == 16, "cbc", 48);
    unsigned char stream[16];
    for (; length >= 16; length -= 16, in += 16, out += 16) {
        cipher.encryptBlock(chain, stream);
        xorBytes(stream, in, out, 16);
        memcpy(chain, out, 16);
    }
    if (length) {
        cipher.encryptBlock(chain, stream);
        xorBytes(stream, in, out, length);
    }
}

void cfbDecrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out)
{
    CRYPTO_CHECK(cipher.blockLength() == 16, "cbc", 71);
    unsigned char stream[16];
    for (; length >= 16; length -= 16, in += 16, out += 16) {
        cipher.encryptBlock(chain, stream);
        memcpy(chain, in, 16);  // before the output may overwrite the input
        xorBytes(stream, chain, out, 16);
    }
    if (length) {
        cipher.encryptBlock(chain, stream);
        xorBytes(stream, in, out, length);
    }
}

void CbcCipher::wipe()
{
    secureWipe(chain, sizeof chain);
    mac.reset();
    cipher.reset();
}

unsigned CbcCipher::lengthFor(unsigned n) const
{
    const unsigned b = cipher->blockLength(), m = mac->digestSize();
    return n + m + b - ((n + m) % b);
}

void CbcCipher::loadIv(const unsigned char* iv, unsigned length)
{
    const unsigned b = cipher->blockLength();
    if (length < b)
        memset(chain, 0, sizeof chain);
    if (length)
        memcpy(chain, iv, length < b ? length : b);
}

void CbcCipher::seal(const unsigned char* plain, unsigned n, unsigned char* out)
{
    const unsigned b = cipher->blockLength(), m = mac->digestSize();
    const unsigned r = n % b;
    const unsigned pad = b - ((r + m) % b);
    // Tail: the last partial block of plaintext, the MAC, the padding.
    Secret<unsigned char[16 + 64 + 16]> tail;
    if (r)
        memcpy(tail.value, plain + (n - r), r);
    for (unsigned pos = sealGroups(*cipher, *mac, chain, plain, n - r, out); pos < n - r;) {
        unsigned slice = n - r - pos < kSealSlice ? n - r - pos : kSealSlice;
        mac->update(plain + pos, slice);
        cbcEncrypt(*cipher, chain, plain + pos, slice, out + pos);
        pos += slice;
    }
    if (r)
        mac->update(plain + (n - r), r);
    mac->final(tail.value + r);
    memset(tail.value + r + m, (int)(pad - 1), pad);
    cbcEncrypt(*cipher, chain, tail.value, r + m + pad, out + (n - r));
}

int CbcCipher::open(const unsigned char* in, unsigned n, unsigned char* out)
{
    const unsigned b = cipher->blockLength(), m = mac->digestSize();
    if (n == 0 || n % b != 0 || n < m + 1)
        return -1;
    cbcDecrypt(*cipher, chain, in, n, out);
    unsigned q = (unsigned)out[n - 1] + 1;
    // An over-long padding claim still runs the MAC (over everything but the
    // MAC) so that every failure costs about the same.
    unsigned invalid = q > n - m;
    if (invalid)
        q = 0;
    const unsigned L = n - m - q;
    Secret<unsigned char[64]> computed;
    mac->update(out, L);
    mac->final(computed.value);
    unsigned bad = !constantTimeEqual(computed.value, out + L, m);
    unsigned char diff = 0;
    for (unsigned k = 0; k < q; ++k)
        diff |= (unsigned char)(out[n - 1 - k] ^ (q - 1));
    bad |= invalid | (diff != 0);
    return bad ? -1 : (int)L;
}
