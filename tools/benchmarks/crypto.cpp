// Session cipher throughput beside OpenSSL, the two login steps, and the
// legacy channel's 1984-bit modular power.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>
#include <vector>

#include "crypto/cbc.h"
#include "crypto/digest.h"
#include "crypto/ec.h"
#include "crypto/fixedbigint.h"
#include "crypto/keyexchange.h"

namespace {

const unsigned char kAesKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kMacKey[20] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
const unsigned char kIv[16] = {0};

void SessionFrameKorvel(benchmark::State& state) {
  std::unique_ptr<BlockCipher> aes(new Aes128(kAesKey));
  std::unique_ptr<Digest> mac(new HmacSha1(kMacKey, 20));
  CbcCipher cipher(aes, mac);
  const unsigned n = (unsigned)state.range(0);
  std::vector<unsigned char> plain(n, 0x5a), out(cipher.cipherLength(n));
  for (auto _ : state) {
    cipher.setIv(kIv, 16);
    cipher.encrypt(plain.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(SessionFrameKorvel)->Arg(64)->Arg(1024)->Arg(16384);

// The same frame with OpenSSL: HMAC-SHA1 of the plaintext, then AES-128-CBC
// of plaintext, MAC and padding.
void SessionFrameOpenSsl(benchmark::State& state) {
  const unsigned n = (unsigned)state.range(0);
  const unsigned pad = 16 - ((n % 16 + 20) % 16);
  std::vector<unsigned char> plain(n, 0x5a), buf(n + 20 + pad), out(n + 20 + pad + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    unsigned macLength = 20;
    memcpy(buf.data(), plain.data(), n);
    HMAC(EVP_sha1(), kMacKey, 20, plain.data(), n, buf.data() + n, &macLength);
    memset(buf.data() + n + 20, (int)(pad - 1), pad);
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kAesKey, kIv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    EVP_EncryptUpdate(ctx, out.data(), &written, buf.data(), (int)buf.size());
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(SessionFrameOpenSsl)->Arg(64)->Arg(1024)->Arg(16384);

const unsigned char kRandom[32] = {0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

vector<unsigned char> deviceKey(bool salted) {
  EllipticCurve curve;
  EcPoint d = scalarMultiply(curve, bnFromWord(0xdeadbeef), basePoint(curve));
  vector<unsigned char> key = encodePoint(curve, d);
  if (salted) key.append("0123456789abcdef", 16);
  return key;
}

// One key-exchange step: the reply to the device's challenge.
void KeyExchangeStep(benchmark::State& state) {
  const bool salted = state.range(0) != 0;
  vector<unsigned char> challenge = deviceKey(salted);
  KeyExchange kx(string("admin"), string("password"), kRandom);
  for (auto _ : state) {
    vector<unsigned char> reply = keyExchangeStep(kx, challenge);
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetLabel(salted ? "salted" : "unsalted");
}
BENCHMARK(KeyExchangeStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole client side of a login: new exchange (its public key), then the step.
void KeyExchangeLogin(benchmark::State& state) {
  const bool salted = state.range(0) != 0;
  vector<unsigned char> challenge = deviceKey(salted);
  for (auto _ : state) {
    KeyExchange kx(string("admin"), string("password"), kRandom);
    vector<unsigned char> reply = keyExchangeStep(kx, challenge);
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetLabel(salted ? "salted" : "unsalted");
}
BENCHMARK(KeyExchangeLogin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// g^x mod m with a 1984-bit odd modulus and a 248-byte exponent (window 6).
void LegacyModPow(benchmark::State& state) {
  unsigned char m[248], x[248];
  for (int i = 0; i < 248; ++i) {
    m[i] = (unsigned char)(0xC9 ^ (i * 37));
    x[i] = (unsigned char)(0x5B ^ (i * 101));
  }
  m[0] |= 0x80;
  m[247] |= 1;
  FixedBigInt mod, exp, g, out;
  FixedBigInt::fromBytes(mod, m, 248);
  FixedBigInt::fromBytes(exp, x, 248);
  g.limb[0] = 5;
  g.used = 1;
  for (auto _ : state) {
    FixedBigInt::modPow(g, exp, mod, out);
    benchmark::DoNotOptimize(out.limb);
  }
}
BENCHMARK(LegacyModPow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
