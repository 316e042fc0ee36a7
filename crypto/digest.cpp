#include "crypto/digest.h"

#include <cstring>

#include "crypto/secret.h"
#include "crypto/sha1hw.h"
#include "crypto/util.h"

#ifdef KORVEL_SHA_HW
#include <cpuid.h>
#endif

namespace {

bool shaHardwareAllowed = true;

#ifdef KORVEL_SHA_HW
bool hasShaInstructions()
{
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return ssse3 && sse41 && (b & (1u << 29));
    }();
    return has;
}

// The state stays in registers from block to block.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1Blocks(
    unsigned* state, const unsigned char* data, size_t blocks)
{
    sha1hw::State s = sha1hw::load(state);
    for (; blocks; --blocks, data += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(data);
        const __m128i parts[4] = {
            _mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)};
        sha1hw::block(s, parts);
    }
    sha1hw::store(s, state);
}
#endif

inline unsigned rol(unsigned x, int n) { return (x << n) | (x >> (32 - n)); }
inline unsigned ror(unsigned x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// ---- shared block handling ----

void HashFunction::wipe()
{
    secureWipe(buffer, sizeof buffer);
    secureWipe(state, sizeof state);
}

bool HashFunction::save(State& s) const
{
    if (count == 0 || count % blockSize() != 0)
        return false;
    s.count = count;
    memcpy(s.words, state, sizeof state);
    return true;
}

void HashFunction::load(const State& s)
{
    count = s.count;
    memcpy(state, s.words, sizeof state);
}

void HashFunction::eachBlock(const unsigned char* data, size_t blocks)
{
    for (; blocks; --blocks, data += blockSize()) {
        memcpy(buffer, data, blockSize());
        transform();
    }
}

void Sha1::blocks(const unsigned char* data, size_t n)
{
#ifdef KORVEL_SHA_HW
    if (shaHardwareAllowed && hasShaInstructions())
        return sha1Blocks(state, data, n);
#endif
    eachBlock(data, n);
}

unsigned* Sha1::hardwareWords()
{
#ifdef KORVEL_SHA_HW
    // A fresh hash (count 0) has no state yet: append starts it.
    if (shaHardwareAllowed && hasShaInstructions() && count && count % 64 == 0)
        return state;
#endif
    return nullptr;
}

void HashFunction::append(const void* data, unsigned length)
{
    if (length == 0)
        return;
    if (count == 0)
        init();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const unsigned block = blockSize();
    while (length) {
        unsigned pos = (unsigned)(count % block);
        if (pos == 0 && length >= block) {  // whole blocks straight from the input
            const unsigned whole = length - length % block;
            compressBlocks(p, whole / block);
            count += whole;
            p += whole;
            length -= whole;
            continue;
        }
        unsigned take = block - pos;
        if (take > length)
            take = length;
        memcpy(buffer + pos, p, take);
        count += take;
        p += take;
        length -= take;
        if (count % block == 0)
            transform();
    }
}

void HashFunction::pad()
{
    if (count == 0)
        init();
    const unsigned block = blockSize();
    const unsigned lengthField = lengthFieldSize();
    unsigned r = (unsigned)(count % block);
    buffer[r++] = 0x80;
    if (block - lengthField < r) {
        memset(buffer + r, 0, block - r);
        transform();
        r = 0;
    }
    memset(buffer + r, 0, block - lengthField - r);
    unsigned long long bitLength = count * 8;
    unsigned char* field = buffer + block - 8;
    for (int i = 0; i < 8; ++i) {
        unsigned char byte = (unsigned char)(bitLength >> (8 * i));
        if (bigEndianLength)
            field[7 - i] = byte;
        else
            field[i] = byte;
    }
    transform();
    count = 0;
}

// ---- SHA-1 (FIPS 180-4) ----

void Sha1::reset()
{
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    state[4] = 0xC3D2E1F0;
}

void setShaHardwareAllowed(bool allowed) { shaHardwareAllowed = allowed; }

void Sha1::compress()
{
#ifdef KORVEL_SHA_HW
    if (shaHardwareAllowed && hasShaInstructions())
        return sha1Blocks(state, buffer, 1);
#endif
    unsigned w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = readBe32(buffer + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    unsigned a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        unsigned f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        unsigned tmp = rol(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::finish(unsigned char* out)
{
    pad();
    for (int i = 0; i < 5; ++i)
        writeBe32(out + 4 * i, state[i]);
}

// ---- SHA-256 (FIPS 180-4) ----

namespace {
const unsigned kSha256[64] = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
    0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb,
    0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624,
    0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb,
    0xbef9a3f7, 0xc67178f2};
}  // namespace

void Sha256::reset()
{
    state[0] = 0x6a09e667;
    state[1] = 0xbb67ae85;
    state[2] = 0x3c6ef372;
    state[3] = 0xa54ff53a;
    state[4] = 0x510e527f;
    state[5] = 0x9b05688c;
    state[6] = 0x1f83d9ab;
    state[7] = 0x5be0cd19;
}

void Sha256::compress()
{
    unsigned w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = readBe32(buffer + 4 * t);
    for (int t = 16; t < 64; ++t) {
        unsigned s0 = ror(w[t - 15], 7) ^ ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
        unsigned s1 = ror(w[t - 2], 17) ^ ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    unsigned a = state[0], b = state[1], c = state[2], d = state[3];
    unsigned e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        unsigned t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + kSha256[t] + w[t];
        unsigned t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::finish(unsigned char* out)
{
    pad();
    for (int i = 0; i < 8; ++i)
        writeBe32(out + 4 * i, state[i]);
}

// ---- MD4 (RFC 1320) ----

void Md4::reset()
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

void Md4::compress()
{
    unsigned x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = readLe32(buffer + 4 * i);
    unsigned a = state[0], b = state[1], c = state[2], d = state[3];
#define MD4_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD4_G(x, y, z) (((x) & (y)) | ((x) & (z)) | ((y) & (z)))
#define MD4_H(x, y, z) ((x) ^ (y) ^ (z))
    static const int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        unsigned t = a + MD4_F(b, c, d) + x[i];
        a = d;
        d = c;
        c = b;
        b = rol(t, r1[i % 4]);
    }
    static const int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        int k = (i % 4) * 4 + i / 4;
        unsigned t = a + MD4_G(b, c, d) + x[k] + 0x5A827999;
        a = d;
        d = c;
        c = b;
        b = rol(t, r2[i % 4]);
    }
    static const int r3[4] = {3, 9, 11, 15};
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        unsigned t = a + MD4_H(b, c, d) + x[order3[i]] + 0x6ED9EBA1;
        a = d;
        d = c;
        c = b;
        b = rol(t, r3[i % 4]);
    }
#undef MD4_F
#undef MD4_G
#undef MD4_H
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    secureWipe(x, sizeof x);
}

void Md4::finish(unsigned char* out)
{
    pad();
    for (int i = 0; i < 4; ++i)
        writeLe32(out + 4 * i, state[i]);
}

// ---- HMAC (RFC 2104) ----

unsigned Hmac::textLength(const char* text) { return (unsigned)strlen(text); }

void Hmac::wipe()
{
    secureWipe(key, sizeof key);
    secureWipe(&inner, sizeof inner);
    secureWipe(&outer, sizeof outer);
}

void Hmac::setKey(const void* k, unsigned length)
{
    if (length > hash.blockSize()) {
        hash.update(k, length);
        hash.final(key);
        keyLength = hash.digestSize();
    } else {
        if (length)
            memcpy(key, k, length);
        keyLength = length;
    }
    started = false;
    // Hash both padded keys once; every message then starts from the states.
    Secret<unsigned char[64]> scratch;
    feedPad(0x36);
    keyed = hash.saveState(inner);
    hash.final(scratch.value);
    feedPad(0x5c);
    keyed = keyed && hash.saveState(outer);
    hash.final(scratch.value);
}

void Hmac::feedPad(unsigned char byte)
{
    Secret<unsigned char[128]> pad;
    const unsigned block = hash.blockSize();
    for (unsigned i = 0; i < block; ++i)
        pad.value[i] = (unsigned char)((i < keyLength ? key[i] : 0) ^ byte);
    hash.update(pad.value, block);
}

void Hmac::start()
{
    started = true;
    if (keyed)
        hash.loadState(inner);
    else
        feedPad(0x36);
}

unsigned* Hmac::innerWords()
{
    if (!started)
        start();
    return hash.sha1Words();
}

void Hmac::feed(const void* data, unsigned length)
{
    if (!started)
        start();
    hash.update(data, length);
}

void Hmac::finish(unsigned char* out)
{
    if (!started)
        start();
    Secret<unsigned char[64]> innerDigest;
    hash.final(innerDigest.value);
    if (keyed)
        hash.loadState(outer);
    else
        feedPad(0x5c);
    hash.update(innerDigest.value, hash.digestSize());
    hash.final(out);
    started = false;
}

// ---- helpers and HKDF ----

string digestToString(Digest& digest)
{
    Secret<unsigned char[64]> out;
    unsigned n = digest.digestSize();
    digest.final(out.value);
    string s(reinterpret_cast<const char*>(out.value), n);
    return s;
}

string md4Digest(const string& s)
{
    Md4 md4;
    md4.update(s.c_str(), s.size());
    return digestToString(md4);
}

vector<unsigned char> hkdf(Digest& hash, const vector<unsigned char>& salt, const vector<unsigned char>& info,
    const vector<unsigned char>& ikm, unsigned length)
{
    const unsigned h = hash.digestSize();
    vector<unsigned char> out;
    if (length == 0 || length > 255 * h)
        return out;
    Secret<unsigned char[64]> prk;
    {
        Hmac extract(hash, salt.begin(), salt.size());
        extract.update(ikm.begin(), ikm.size());
        extract.final(prk.value);
    }
    out.resize(length, 0);
    Hmac expand(hash, prk.value, h);
    Secret<unsigned char[64]> t;
    unsigned tLength = 0;
    unsigned done = 0;
    for (unsigned i = 1; done < length; ++i) {
        expand.update(t.value, tLength);
        expand.update(info.begin(), info.size());
        unsigned char counter = (unsigned char)i;
        expand.update(&counter, 1);
        expand.final(t.value);
        tLength = h;
        unsigned take = length - done < h ? length - done : h;
        memcpy(&out[done], t.value, take);
        done += take;
    }
    return out;
}

// ---- MD5 (RFC 1321) ----

Md5::~Md5()
{
    secureWipe(buffer, sizeof buffer);
    a = b = c = d = 0;
}

void Md5::init()
{
    bits[0] = bits[1] = 0;
    a = 0x67452301;
    b = 0xefcdab89;
    c = 0x98badcfe;
    d = 0x10325476;
}

namespace {
const unsigned kMd5[64] = {0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e,
    0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681,
    0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9,
    0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60,
    0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8,
    0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d,
    0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
const int kMd5Shift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
}  // namespace

void Md5::transform(const unsigned char* block)
{
    unsigned x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = readLe32(block + 4 * i);
    unsigned A = a, B = b, C = c, D = d;
    for (int i = 0; i < 64; ++i) {
        unsigned f;
        int g;
        int round = i / 16;
        if (round == 0) {
            f = (B & C) | (~B & D);
            g = i;
        } else if (round == 1) {
            f = (D & B) | (~D & C);
            g = (5 * i + 1) % 16;
        } else if (round == 2) {
            f = B ^ C ^ D;
            g = (3 * i + 5) % 16;
        } else {
            f = C ^ (B | ~D);
            g = (7 * i) % 16;
        }
        unsigned t = D;
        D = C;
        C = B;
        B = B + rol(A + f + kMd5[i] + x[g], kMd5Shift[round * 4 + i % 4]);
        A = t;
    }
    a += A;
    b += B;
    c += C;
    d += D;
    secureWipe(x, sizeof x);
}

void Md5::update(const void* data, int length)
{
    if (length <= 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned pos = (bits[0] >> 3) & 63;
    unsigned add = (unsigned)length << 3;
    bits[0] += add;
    if (bits[0] < add)
        bits[1]++;
    bits[1] += (unsigned)length >> 29;
    for (int i = 0; i < length; ++i) {
        buffer[pos++] = p[i];
        if (pos == 64) {
            transform(buffer);
            pos = 0;
        }
    }
}

string Md5::final()
{
    unsigned char lengthBytes[8];
    writeLe32(lengthBytes, bits[0]);
    writeLe32(lengthBytes + 4, bits[1]);
    unsigned r = (bits[0] >> 3) & 63;
    unsigned padLength = r <= 55 ? 56 - r : 120 - r;
    unsigned char padding[64] = {0x80};
    update(padding, (int)padLength);
    update(lengthBytes, 8);
    unsigned char out[16];
    writeLe32(out, a);
    writeLe32(out + 4, b);
    writeLe32(out + 8, c);
    writeLe32(out + 12, d);
    string s(reinterpret_cast<const char*>(out), 16);
    init();
    return s;
}
