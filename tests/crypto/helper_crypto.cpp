// Reads one command per line on standard input and writes one result line
// each, for the Python oracle tests. The commands, their arguments and
// answers are those of tests/crypto/commands.h.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/cbc.h"
#include "crypto/digest.h"
#include "crypto/ec.h"
#include "crypto/field25519.h"
#include "crypto/fixedbigint.h"
#include "crypto/keyexchange.h"
#include "crypto/modnum.h"
#include "tests/crypto/commands.h"
#include "tests/crypto/hex.h"
#include "tests/support/oracle.h"

// A handler the list does not name could never be reached: refuse it.
#pragma GCC diagnostic error "-Wunused-function"

namespace {

typedef vector<unsigned char> Bytes;
typedef int Int;
typedef std::string Word;
typedef std::string Line;

// An unsigned integer, given to and taken from each handler as the type it
// works in.
struct Number {
    explicit Number(const Bytes& b) : bytes(b) {}
    Number(const BigNum& v) : bytes(bnToBytes(v)) {}
    Number(const FixedBigInt& v)
    {
        unsigned char out[FixedBigInt::kLimbs * 4];
        bytes = Bytes(out, out + FixedBigInt::toBytes(v, out));
    }
    BigNum big() const { return bnFromBytes(bytes); }
    FixedBigInt fixed() const
    {
        FixedBigInt v;
        FixedBigInt::fromBytes(v, bytes.data(), (unsigned)bytes.size());
        return v;
    }

    Bytes bytes;  // big-endian, without leading zeros when made from a value
};

[[noreturn]] void stop(const std::string& why)
{
    fprintf(stderr, "helper_crypto: %s\n", why.c_str());
    exit(2);
}

template <typename T> T parse(const std::string& word);
template <> Bytes parse<Bytes>(const std::string& word) { return bytesOfHex(word); }
template <> Number parse<Number>(const std::string& word) { return Number(bytesOfHex(word)); }
template <> Word parse<Word>(const std::string& word) { return word; }
template <> Int parse<Int>(const std::string& word)
{
    char* end = nullptr;
    long v = strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || v < -0x7fffffffL || v > 0x7fffffffL)
        stop("not a decimal integer: " + word);
    return (Int)v;
}

std::string answer(const Bytes& v) { return v.size() ? hexOf(v) : "-"; }
std::string answer(const Number& v) { return v.bytes.size() ? hexOf(v.bytes) : "00"; }
std::string answer(const Line& v) { return v; }

Bytes bytesOf(const string& s) { return Bytes(s.c_str(), s.c_str() + s.size()); }
string stringOf(const Bytes& b) { return string((const char*)b.data(), (uint32_t)b.size()); }

}  // namespace

// One handler a row, in the row's name, kinds and order.
namespace command {
namespace {
#define KORVEL_CRYPTO_HANDLER(name, result, ...) result name(__VA_ARGS__);
KORVEL_CRYPTO_COMMANDS(KORVEL_CRYPTO_HANDLER)
#undef KORVEL_CRYPTO_HANDLER
}  // namespace
}  // namespace command

namespace {

template <typename R, typename... A, size_t... I>
std::string callWith(R (*handler)(A...), const std::vector<std::string>& words, std::index_sequence<I...>)
{
    return answer(handler(parse<A>(words[I])...));
}

// The words after the name, as the handler's arguments.
template <typename R, typename... A>
std::string call(const char* name, R (*handler)(A...), const std::vector<std::string>& words)
{
    if (words.size() != sizeof...(A))
        stop(std::string(name) + " takes " + std::to_string(sizeof...(A)) + " arguments, not " +
            std::to_string(words.size()));
    return callWith(handler, words, std::index_sequence_for<A...>());
}

struct Command {
    const char* name;
    std::string (*run)(const std::vector<std::string>& words);
};

#define KORVEL_CRYPTO_ROW(name, ...)                                                                         \
    {#name, [](const std::vector<std::string>& words) { return call(#name, &command::name, words); }},
constexpr Command kCommands[] = {KORVEL_CRYPTO_COMMANDS(KORVEL_CRYPTO_ROW)};
#undef KORVEL_CRYPTO_ROW

constexpr bool namesDistinct()
{
    for (const Command& a : kCommands)
        for (const Command& b : kCommands)
            if (&a != &b && std::string_view(a.name) == b.name)
                return false;
    return true;
}
static_assert(namesDistinct(), "a command is listed twice in tests/crypto/commands.h");

std::string run(const std::string& line)
{
    std::vector<std::string> words = splitWords(line);
    if (words.empty())
        stop("an empty request");
    std::string name = words[0];
    words.erase(words.begin());
    for (const Command& c : kCommands)
        if (name == c.name)
            return c.run(words);
    stop("no command " + name + " in tests/crypto/commands.h");
}

Bytes digestOf(Digest& d, const Bytes& data)
{
    d.update(data.data(), (unsigned)data.size());
    unsigned char out[64];
    d.final(out);
    return Bytes(out, out + d.digestSize());
}

Bytes hmacOf(Digest& hash, const Bytes& key, const Bytes& data)
{
    Hmac mac(hash, key.data(), (unsigned)key.size());
    return digestOf(mac, data);
}

// The chain moves on as blocks are done, so iv is taken by value.
Bytes cbcOf(bool encrypt, const Bytes& key, Bytes iv, const Bytes& data)
{
    Bytes out(data.size(), 0);
    Aes128 aes(key.data());
    if (encrypt)
        cbcEncrypt(aes, iv.data(), data.data(), (unsigned)data.size(), out.data());
    else
        cbcDecrypt(aes, iv.data(), data.data(), (unsigned)data.size(), out.data());
    return out;
}

std::unique_ptr<CbcCipher> sessionCipher(const Bytes& aesKey, const Bytes& macKey, const Bytes& iv)
{
    std::unique_ptr<BlockCipher> aes(new Aes128(aesKey.data()));
    std::unique_ptr<Digest> mac(new HmacSha1(macKey.data(), (unsigned)macKey.size()));
    std::unique_ptr<CbcCipher> c(new CbcCipher(aes, mac));
    c->setIv(iv.data(), (unsigned)iv.size());
    return c;
}

// The first eight words of a value, zero-filled.
void wordsOf(const Number& n, uint32_t w[8])
{
    BigNum v = n.big();
    for (size_t i = 0; i < 8; ++i)
        w[i] = i < v.size() ? v[i] : 0;
}

Number numberOfWords(const uint32_t w[8])
{
    BigNum v(w, w + 8);
    bnNormalize(v);
    return v;
}

// One field operation on both representations; they must agree.
template <typename F> std::string fieldOp(const std::string& op, const Number& a, const Number& b)
{
    uint32_t wa[8], wb[8], out[8];
    wordsOf(a, wa);
    wordsOf(b, wb);
    F x, y, r;
    feFromWords(x, wa);
    feFromWords(y, wb);
    if (op == "mul")
        feMul(r, x, y);
    else if (op == "sq")
        feSquare(r, x);
    else if (op == "add")
        feAdd(r, x, y);
    else if (op == "sub")
        feSub(r, x, y);
    else if (op == "small")
        feMulSmall(r, x, wb[0]);
    else if (op == "inv")
        feInvert(r, x);
    else if (op == "pow22523")
        fePow22523(r, x);
    else if (op == "eq")
        return feEqualMask(x, y) ? "eq" : "ne";
    else if (op == "get")  // import and export
        r = x;
    else
        stop("fe has no op " + op);
    feToWords(out, r);
    return answer(numberOfWords(out));
}

std::string pointOrInfinity(const EllipticCurve& curve, const EcPoint& p)
{
    return isInfinity(p) ? std::string("inf") : answer(encodePoint(curve, p));
}

}  // namespace

namespace command {
namespace {

Bytes sha1(Bytes data)
{
    Sha1 d;
    return digestOf(d, data);
}

Bytes sha256(Bytes data)
{
    Sha256 d;
    return digestOf(d, data);
}

Bytes md4(Bytes data)
{
    Md4 d;
    return digestOf(d, data);
}

Bytes md5(Bytes data)
{
    Md5 d;
    d.update(data.data(), (int)data.size());
    return bytesOf(d.final());
}

Bytes hmac1(Bytes key, Bytes data)
{
    Sha1 h;
    return hmacOf(h, key, data);
}

Bytes hmac256(Bytes key, Bytes data)
{
    Sha256 h;
    return hmacOf(h, key, data);
}

Bytes hkdf1(Bytes salt, Bytes info, Bytes key, Int length)
{
    Sha1 h;
    return hkdf(h, salt, info, key, (unsigned)length);
}

Bytes hkdf256(Bytes salt, Bytes info, Bytes key, Int length)
{
    Sha256 h;
    return hkdf(h, salt, info, key, (unsigned)length);
}

Bytes cbcenc(Bytes key, Bytes iv, Bytes data) { return cbcOf(true, key, iv, data); }

Bytes cbcdec(Bytes key, Bytes iv, Bytes data) { return cbcOf(false, key, iv, data); }

Bytes seal(Bytes aesKey, Bytes macKey, Bytes iv, Bytes data)
{
    auto c = sessionCipher(aesKey, macKey, iv);
    Bytes out(c->cipherLength((unsigned)data.size()), 0);
    c->encrypt(data.data(), (unsigned)data.size(), out.data());
    return out;
}

Line open(Bytes aesKey, Bytes macKey, Bytes iv, Bytes data)
{
    auto c = sessionCipher(aesKey, macKey, iv);
    Bytes out(data.size() + 1, 0);
    int n = c->decrypt(data.data(), (unsigned)data.size(), out.data());
    if (n < 0)
        return "-1";
    out.resize((size_t)n);
    return std::to_string(n) + " " + answer(out);
}

Line cfbdes()  // CFB needs a 16-byte block
{
    unsigned char key[8] = {}, chain[16] = {}, in[16] = {}, out[16];
    Des des(key);
    cfbEncrypt(des, chain, in, 16, out);
    return "survived";
}

Line ec(Number scalar)
{
    EllipticCurve curve;
    EcPoint p = scalarMultiply(curve, scalar.big(), basePoint(curve));
    return isInfinity(p) ? std::string("inf") : answer(bnToBytesPadded(uOf(curve, p), 32));
}

Line fe(Word op, Number a, Number b)
{
    std::string narrow = fieldOp<Fe10>(op, a, b);
    std::string wide = fieldOp<Fe>(op, a, b);
    return narrow == wide ? narrow : "representations differ: " + narrow + " " + wide;
}

Line ecmul(Number scalar, Number u, Int parity)
{
    EllipticCurve curve;
    EcPoint p = pointFromU(curve, u.big(), parity);
    return pointOrInfinity(curve, scalarMultiply(curve, scalar.big(), p));
}

Number muladd(Number a, Number b, Number c)
{
    uint32_t w[3][8], out[8];
    wordsOf(a, w[0]);
    wordsOf(b, w[1]);
    wordsOf(c, w[2]);
    scalarMulAdd(out, w[0], w[1], w[2]);
    return numberOfWords(out);
}

Line ecsub(Number u1, Int parity1, Number u2, Int parity2)
{
    EllipticCurve curve;
    EcPoint p = pointFromU(curve, u1.big(), parity1);
    EcPoint q = pointFromU(curve, u2.big(), parity2);
    return pointOrInfinity(curve, subtractPoint(curve, p, q));
}

Bytes h2c(Bytes t, Int rounds)
{
    EllipticCurve curve;
    return encodePoint(curve, hashToCurveFrom(curve, t.data(), (unsigned)rounds));
}

Line point(Number u, Int parity)
{
    EllipticCurve curve;
    EcPoint p = pointFromU(curve, u.big(), parity);
    if (isInfinity(p))
        return "none";
    return answer(encodePoint(curve, p)) + (isValidPoint(curve, p) ? " valid" : " invalid");
}

Number bnmul(Number a, Number b)
{
    BigNum r;
    bnMul(r, a.big(), b.big());
    return r;
}

Number bnsquare(Number a)
{
    BigNum r;
    bnSquare(r, a.big());
    return r;
}

Line bndiv(Number a, Number b)
{
    BigNum q, r;
    bnDivMod(a.big(), b.big(), &q, &r);
    return answer(Number(q)) + " " + answer(Number(r));
}

Number bninv(Number a, Number modulus) { return bnModInverse(a.big(), modulus.big()); }

Number bngcd(Number a, Number b) { return bnGcd(a.big(), b.big()); }

Number bnpow(Number base, Number exponent, Number modulus)
{
    BigNum r;
    montgomeryPow(r, base.big(), exponent.big(), modulus.big());
    return r;
}

Number fieldpow(Number base, Number exponent)
{
    FoldContext field(&fieldPrime());
    ModNum b, r;
    field.fromInteger(b, base.big());
    modPow(r, b, exponent.big(), field);
    return r.value;
}

Number bnfold(Number a)
{
    BigNum v = a.big();
    bnFoldReduce(v, fieldPrime(), 38);
    return v;
}

Number fxmul(Number a, Number b)
{
    FixedBigInt r;
    FixedBigInt::mul(a.fixed(), b.fixed(), r);
    return r;
}

Number fxsquare(Number a)
{
    FixedBigInt r;
    FixedBigInt::square(a.fixed(), r);
    return r;
}

Line fxmod(Number a, Number modulus)
{
    FixedBigInt r;
    if (FixedBigInt::mod(a.fixed(), modulus.fixed(), r))
        return "fail";
    return answer(Number(r));
}

Line fxpow(Number base, Number exponent, Number modulus)
{
    FixedBigInt r;
    if (FixedBigInt::modPow(base.fixed(), exponent.fixed(), modulus.fixed(), r))
        return "fail";
    return answer(Number(r));
}

Line kx(Bytes user, Bytes password, Bytes random, Bytes challenge, Bytes response)
{
    KeyExchange kx(stringOf(user), stringOf(password), random.data());
    std::string first = answer(kx.firstChallenge());
    Bytes reply = keyExchangeStep(kx, challenge);
    if (reply.size() == 0)
        return first + " - - - - -";
    bool ok = kx.checkResponse(response);
    return first + " " + answer(reply) + " " + answer(bytesOf(kx.masterSecret)) + " " +
        answer(sessionKeyMaterial(kx.masterSecret, true)) + " " +
        answer(sessionKeyMaterial(kx.masterSecret, false)) + " " + (ok ? "ok" : "refused");
}

}  // namespace
}  // namespace command

int main()
{
    std::string line;
    while (readRequest(line)) {
        std::string result = run(line);
        fputs(result.c_str(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    }
    fflush(stdout);
    return 0;
}
