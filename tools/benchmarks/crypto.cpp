// Session cipher, its parts and the login steps beside OpenSSL, and the legacy
// channel's 1984-bit modular power. Both sides set their keys and MAC
// contexts up once, as a session does, and pay only the per-frame work in the
// loop; the ratios at the end say which side each one favours.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/cbc.h"
#include "crypto/digest.h"
#include "crypto/ec.h"
#include "crypto/fixedbigint.h"
#include "crypto/keyexchange.h"

// HMAC_CTX is the lowest-overhead keyed HMAC OpenSSL 3 offers: the hardest
// baseline, even though it is marked deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Keys and IV are fixed so that both sides work on the same input and framesAgree can compare
// their frames byte for byte.
const unsigned char kAesKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kMacKey[20] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
const unsigned char kIv[16] = {
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
const unsigned kMac = 20;

std::unique_ptr<CbcCipher> korvelCipher()
{
    std::unique_ptr<BlockCipher> aes(new Aes128(kAesKey));
    std::unique_ptr<Digest> mac(new HmacSha1(kMacKey, kMac));
    return std::unique_ptr<CbcCipher>(new CbcCipher(aes, mac));
}

// The padding is 1 to 16 bytes and never none: n = 64 gives 84 + 16 - 4 = 96, while n = 12 gives
// 32 + 16 = 48, a whole extra block because 32 already ends on a block boundary.
unsigned frameLength(unsigned n) { return n + kMac + 16 - ((n + kMac) % 16); }

// The session frame with OpenSSL: the same layout as CbcCipher (plaintext,
// HMAC-SHA1 of it, padding bytes of value pad - 1, AES-128-CBC), with the
// key schedules and the keyed HMAC made once.
class OpenSslFrame {
public:
    OpenSslFrame()
    {
        EVP_EncryptInit_ex(enc, EVP_aes_128_cbc(), nullptr, kAesKey, kIv);
        // seal and open handle the padding themselves. Were OpenSSL's left on, decryption would
        // hold back the last block until a final call, and none is made here.
        EVP_CIPHER_CTX_set_padding(enc, 0);
        EVP_DecryptInit_ex(dec, EVP_aes_128_cbc(), nullptr, kAesKey, kIv);
        EVP_CIPHER_CTX_set_padding(dec, 0);
        HMAC_Init_ex(mac, kMacKey, kMac, EVP_sha1(), nullptr);
    }
    ~OpenSslFrame()
    {
        EVP_CIPHER_CTX_free(enc);
        EVP_CIPHER_CTX_free(dec);
        HMAC_CTX_free(mac);
    }

    // out must hold frameLength(n) bytes. Whole blocks are encrypted straight from plain, and only
    // the remainder is copied, to sit in front of the MAC and padding. For n = 1000, r is 8 and
    // pad is 4, so 992 bytes go first and a 32-byte tail follows, 1024 in all.
    void seal(const unsigned char* iv, const unsigned char* plain, unsigned n, unsigned char* out)
    {
        const unsigned r = n % 16, pad = 16 - ((r + kMac) % 16);
        // r + kMac + pad is a multiple of 16 and reaches 48 at most, so the tail fits.
        unsigned char tail[16 + kMac + 16];
        memcpy(tail, plain + (n - r), r);
        macOf(plain, n, tail + r);
        memset(tail + r + kMac, (int)(pad - 1), pad);
        int written = 0;
        // A null cipher and key keep the key schedule and replace only the IV, which also drops
        // the chaining state left by the frame before.
        EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, iv);
        EVP_EncryptUpdate(enc, out, &written, plain, (int)(n - r));
        // The context carries the CBC chain over from the first update, so the two calls give the
        // same bytes as one. Below 16 bytes of plaintext the first call has nothing to encrypt and
        // the tail is the whole frame.
        EVP_EncryptUpdate(enc, out + (n - r), &written, tail, (int)(r + kMac + pad));
    }

    // Returns the plaintext length, or -1 for a frame it refuses. out needs room for all n bytes,
    // since the MAC and padding are decrypted into it too. A 96-byte frame whose last byte is 11
    // has q = 12 and a length of 96 - 20 - 12 = 64.
    int open(const unsigned char* iv, const unsigned char* in, unsigned n, unsigned char* out)
    {
        // The smallest length that passes is 32, so n - kMac below cannot wrap around.
        if (n == 0 || n % 16 || n < kMac + 1)
            return -1;
        int written = 0;
        EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, iv);
        EVP_DecryptUpdate(dec, out, &written, in, (int)n);
        // The last byte is the padding count less one, so q lies between 1 and 256 and may claim
        // more than the frame holds.
        unsigned q = (unsigned)out[n - 1] + 1;
        const unsigned invalid = q > n - kMac;
        // With q at 0 the length stays inside the buffer and the MAC is still computed. The
        // invalid flag, kept apart, refuses the frame at the end.
        if (invalid)
            q = 0;
        const unsigned length = n - kMac - q;
        unsigned char computed[kMac];
        macOf(out, length, computed);
        unsigned char diff = 0;
        for (unsigned k = 0; k < q; ++k)
            diff |= (unsigned char)(out[n - 1 - k] ^ (q - 1));
        // The single | evaluates all three operands, so the MAC is compared even when the padding
        // has already failed. The padding needs its own check because the MAC covers only the
        // plaintext.
        const bool bad = invalid | (diff != 0) | (CRYPTO_memcmp(computed, out + length, kMac) != 0);
        return bad ? -1 : (int)length;
    }

    // out takes 20 bytes. The one mac context serves sealing and opening alike, so an object
    // handles one message at a time.
    void macOf(const unsigned char* data, unsigned n, unsigned char* out)
    {
        unsigned length = kMac;
        HMAC_Init_ex(mac, nullptr, 0, nullptr, nullptr);  // back to the keyed state
        HMAC_Update(mac, data, n);
        HMAC_Final(mac, out, &length);
    }

    // These initializers run before the constructor's body, which needs the contexts to exist. The
    // destructor frees them, so an object must not be copied. CbcOpenSsl borrows enc and dec
    // directly.
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    HMAC_CTX* mac = HMAC_CTX_new();
};

// A repeatable pattern modulo 256: 7, 38, 69 and so on. As 31 is odd, all 256 byte values occur
// before it repeats.
std::vector<unsigned char> plainOf(unsigned n)
{
    std::vector<unsigned char> p(n);
    for (unsigned i = 0; i < n; ++i)
        p[i] = (unsigned char)(i * 31 + 7);
    return p;
}

void SealKorvel(benchmark::State& state)
{
    std::unique_ptr<CbcCipher> cipher = korvelCipher();
    const unsigned n = (unsigned)state.range(0);
    std::vector<unsigned char> plain = plainOf(n), out(frameLength(n));
    for (auto _ : state) {
        // Set for each frame because OpenSslFrame::seal also takes an IV per call, so both loops
        // carry that cost.
        cipher->setIv(kIv, 16);
        cipher->encrypt(plain.data(), n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plaintext only, not the MAC and padding, as the OpenSSL case does, so the two rates
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void SealOpenSsl(benchmark::State& state)
{
    OpenSslFrame frame;
    const unsigned n = (unsigned)state.range(0);
    std::vector<unsigned char> plain = plainOf(n), out(frameLength(n));
    for (auto _ : state) {
        frame.seal(kIv, plain.data(), n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// Both sides open the same frame, sealed by our cipher.
std::vector<unsigned char> sealedFrame(unsigned n)
{
    std::vector<unsigned char> plain = plainOf(n), out(frameLength(n));
    std::unique_ptr<CbcCipher> cipher = korvelCipher();
    cipher->setIv(kIv, 16);
    cipher->encrypt(plain.data(), n, out.data());
    return out;
}

void OpenKorvel(benchmark::State& state)
{
    std::unique_ptr<CbcCipher> cipher = korvelCipher();
    const unsigned n = (unsigned)state.range(0);
    std::vector<unsigned char> in = sealedFrame(n), out(in.size());
    for (auto _ : state) {
        cipher->setIv(kIv, 16);
        if (cipher->decrypt(in.data(), (unsigned)in.size(), out.data()) != (int)n)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void OpenOpenSsl(benchmark::State& state)
{
    OpenSslFrame frame;
    const unsigned n = (unsigned)state.range(0);
    std::vector<unsigned char> in = sealedFrame(n), out(in.size());
    for (auto _ : state) {
        if (frame.open(kIv, in.data(), (unsigned)in.size(), out.data()) != (int)n)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// Each Arg becomes a suffix of the benchmark's name, such as SealKorvel/64. main looks results up
// by those names, so its list of sizes must change with this one.
#define FRAME_SIZES Arg(64)->Arg(1024)->Arg(16384)
BENCHMARK(SealKorvel)->FRAME_SIZES;
BENCHMARK(SealOpenSsl)->FRAME_SIZES;
BENCHMARK(OpenKorvel)->FRAME_SIZES;
BENCHMARK(OpenOpenSsl)->FRAME_SIZES;

// The parts: CBC over 16 KiB each way, and HMAC-SHA1 of a 64-byte frame.
const unsigned kCbcBytes = 16384;

// CBC over 16 KiB, range 0 encrypting and 1 decrypting.
void CbcKorvel(benchmark::State& state)
{
    Aes128 aes(kAesKey);
    const bool decrypt = state.range(0) != 0;
    // The same pattern serves as input for decrypting: CBC deciphers any whole blocks, and no MAC
    // or padding is checked here.
    std::vector<unsigned char> in = plainOf(kCbcBytes), out(kCbcBytes);
    for (auto _ : state) {
        unsigned char chain[16];
        // A fresh copy each pass leaves kIv untouched and starts every pass from the same IV.
        memcpy(chain, kIv, 16);
        (decrypt ? cbcDecrypt : cbcEncrypt)(aes, chain, in.data(), kCbcBytes, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCbcBytes);
}

void CbcOpenSsl(benchmark::State& state)
{
    OpenSslFrame frame;
    // The constructor fixed each context's direction, and the -1 in the loop leaves it alone. With
    // padding off, one update yields all 16 KiB.
    EVP_CIPHER_CTX* ctx = state.range(0) ? frame.dec : frame.enc;
    std::vector<unsigned char> in = plainOf(kCbcBytes), out(kCbcBytes);
    for (auto _ : state) {
        int written = 0;
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);  // the IV only
        EVP_CipherUpdate(ctx, out.data(), &written, in.data(), (int)kCbcBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCbcBytes);
}

void HmacKorvel(benchmark::State& state)
{
    HmacSha1 mac(kMacKey, kMac);
    std::vector<unsigned char> in = plainOf(64);
    unsigned char out[kMac];
    for (auto _ : state) {
        mac.update(in.data(), 64);
        mac.final(out);
        benchmark::DoNotOptimize(out);
    }
}

void HmacOpenSsl(benchmark::State& state)
{
    OpenSslFrame frame;
    std::vector<unsigned char> in = plainOf(64);
    unsigned char out[kMac];
    for (auto _ : state) {
        frame.macOf(in.data(), 64, out);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(CbcKorvel)->Arg(0)->Arg(1);
BENCHMARK(CbcOpenSsl)->Arg(0)->Arg(1);
BENCHMARK(HmacKorvel);
BENCHMARK(HmacOpenSsl);

const unsigned char kRandom[32] = {0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Builds the challenge as an encoded public point, a fixed scalar times the base point. Callers do
// this before their timed loop, so its cost is not counted.
vector<unsigned char> deviceKey(bool salted)
{
    EllipticCurve curve;
    EcPoint d = scalarMultiply(curve, bnFromWord(0xdeadbeef), basePoint(curve));
    vector<unsigned char> key = encodePoint(curve, d);
    if (salted)
        key.append("0123456789abcdef", 16);
    return key;
}

// One key-exchange step: the reply to the device's challenge.
void KeyExchangeStep(benchmark::State& state)
{
    const bool salted = state.range(0) != 0;
    vector<unsigned char> challenge = deviceKey(salted);
    // Made once and reused for every reply, so only the step is timed. KeyExchangeLogin builds it
    // inside the loop, and the gap between the two is the cost of setting up an exchange.
    KeyExchange kx(string("admin"), string("password"), kRandom);
    for (auto _ : state) {
        vector<unsigned char> reply = keyExchangeStep(kx, challenge);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetLabel(salted ? "salted" : "unsalted");
}
BENCHMARK(KeyExchangeStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole client side of a login: new exchange (its public key), then the step.
void KeyExchangeLogin(benchmark::State& state)
{
    const bool salted = state.range(0) != 0;
    vector<unsigned char> challenge = deviceKey(salted);
    for (auto _ : state) {
        KeyExchange kx(string("admin"), string("password"), kRandom);
        vector<unsigned char> reply = keyExchangeStep(kx, challenge);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetLabel(salted ? "salted" : "unsalted");
}
BENCHMARK(KeyExchangeLogin)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One X25519 shared-secret computation, keys and context made once: the
// unit the login steps are counted in.
void X25519OpenSsl(benchmark::State& state)
{
    // The little-endian value 9 is the standard X25519 base point, a valid peer key that needs no
    // second key pair.
    unsigned char peer[32] = {9};
    EVP_PKEY* own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, kRandom, 32);
    EVP_PKEY* other = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer, 32);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, other);
    unsigned char secret[32];
    for (auto _ : state) {
        // Passes the buffer's size in and gets the written length back, so it is set again on each
        // pass.
        size_t length = sizeof secret;
        EVP_PKEY_derive(ctx, secret, &length);
        benchmark::DoNotOptimize(secret);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(other);
    EVP_PKEY_free(own);
}
BENCHMARK(X25519OpenSsl)->Unit(benchmark::kMicrosecond);

// g^x mod m with a 1984-bit odd modulus and a 248-byte exponent (window 6).
void LegacyModPow(benchmark::State& state)
{
    unsigned char m[248], x[248];
    for (int i = 0; i < 248; ++i) {
        m[i] = (unsigned char)(0xC9 ^ (i * 37));
        x[i] = (unsigned char)(0x5B ^ (i * 101));
    }
    // These two lines force the full 1984 bits and an odd modulus. The last byte comes out of the
    // loop as 0x7A and becomes 0x7B.
    m[0] |= 0x80;
    m[247] |= 1;
    FixedBigInt mod, exp, g, out;
    FixedBigInt::fromBytes(mod, m, 248);
    FixedBigInt::fromSecretBytes(exp, x, 248);
    g.limb[0] = 5;
    g.used = 1;
    for (auto _ : state) {
        FixedBigInt::modPow(g, exp, mod, out);
        benchmark::DoNotOptimize(out.limb);
    }
}
BENCHMARK(LegacyModPow)->Unit(benchmark::kMillisecond);

// Console output as usual; remembers each run's CPU time per iteration in ns
// (the machine may be shared: CPU time is the steadier of the two).
class TimeReporter : public benchmark::ConsoleReporter {
public:
    TimeReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates and failed runs are left out. With repetitions the name is the same each
        // time, so the last run's time stays.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ns[r.benchmark_name()] =
                    r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    // 0 stands for a benchmark that did not run, for instance one filtered out on the command
    // line. Callers test for it before they divide.
    double get(const std::string& name) const
    {
        auto it = ns.find(name);
        return it == ns.end() ? 0 : it->second;
    }
    std::map<std::string, double> ns;
};

// Prints ours / OpenSSL's time; above 1 we are slower.
void printRatio(const char* what, double ours, double theirs)
{
    if (ours > 0 && theirs > 0)
        printf("  %-34s %6.2fx  (%s)\n", what, ours / theirs, ours > theirs ? "slower" : "faster");
}

// The frame each side seals must be the same bytes, or the comparison is not
// of the same work.
bool framesAgree()
{
    OpenSslFrame frame;
    // The sizes cover each shape of frame: 0 and 5 have no whole block before the tail, 64 has no
    // remainder, and 1000 has both.
    for (unsigned n : {0u, 5u, 64u, 1000u}) {
        std::vector<unsigned char> plain = plainOf(n), theirs(frameLength(n)), back(frameLength(n));
        frame.seal(kIv, plain.data(), n, theirs.data());
        if (sealedFrame(n) != theirs ||
            frame.open(kIv, theirs.data(), (unsigned)theirs.size(), back.data()) != (int)n)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before any timing, so a mismatch ends the program with status 1 and no figures.
    if (!framesAgree()) {
        fprintf(stderr, "our session frame differs from the OpenSSL one\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TimeReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    printf("\ntime of ours / time of OpenSSL's with keys and HMAC contexts made once (above 1: ours is "
           "slower):\n");
    for (const char* size : {"64", "1024", "16384"}) {
        const std::string s = std::string("/") + size;
        const double seal = r.get("SealKorvel" + s), open = r.get("OpenKorvel" + s);
        const double sealO = r.get("SealOpenSsl" + s), openO = r.get("OpenOpenSsl" + s);
        printRatio(("frame seal " + std::string(size) + " B").c_str(), seal, sealO);
        printRatio(("frame open " + std::string(size) + " B").c_str(), open, openO);
        printRatio(("frame seal + open " + std::string(size) + " B").c_str(), seal + open, sealO + openO);
    }
    printRatio("CBC encrypt 16 KiB", r.get("CbcKorvel/0"), r.get("CbcOpenSsl/0"));
    printRatio("CBC decrypt 16 KiB", r.get("CbcKorvel/1"), r.get("CbcOpenSsl/1"));
    printRatio("HMAC-SHA1 of 64 B", r.get("HmacKorvel"), r.get("HmacOpenSsl"));
    const double x25519 = r.get("X25519OpenSsl");
    // Without the X25519 time there is no unit to divide by, so the whole login section is
    // dropped. Times are in ns: a step of 100000 against a unit of 40000 prints 2.5 and 0.100 ms.
    if (x25519 > 0) {
        printf("\nlogin work in OpenSSL X25519 operations (%.1f us each):\n", x25519 / 1e3);
        for (const char* name :
            {"KeyExchangeStep/0", "KeyExchangeStep/1", "KeyExchangeLogin/0", "KeyExchangeLogin/1"})
            if (r.get(name) > 0)
                printf("  %-34s %6.1f  (%.3f ms)\n", name, r.get(name) / x25519, r.get(name) / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
