// Reads one command per line on standard input and writes one result line
// each, for the Python oracle tests. Byte arguments are hex, "-" for none.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/cbc.h"
#include "crypto/digest.h"
#include "crypto/ec.h"
#include "crypto/field25519.h"
#include "crypto/fixedbigint.h"
#include "crypto/keyexchange.h"
#include "crypto/modnum.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/numbers.h"
#include "tests/support/oracle.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Results write no bytes as "-".
std::string hex(const unsigned char* p, size_t n) { return n ? hexOf(p, n) : "-"; }
std::string hex(const Bytes& v) { return hex(v.data(), v.size()); }
std::string hex(const vector<unsigned char>& v) { return hex(v.data(), v.size()); }
std::string hex(const string& s) { return hex(reinterpret_cast<const unsigned char*>(s.c_str()), s.size()); }

// Numbers write zero as "00".
std::string numberHex(const BigNum& v)
{
    std::string s = hexOf(v);
    return s.empty() ? "00" : s;
}
std::string numberHex(const FixedBigInt& v)
{
    std::string s = hexOf(v);
    return s.empty() ? "00" : s;
}

std::string digestOf(Digest& d, const Bytes& data)
{
    d.update(data.data(), (unsigned)data.size());
    unsigned char out[64];
    d.final(out);
    return hex(out, d.digestSize());
}

std::unique_ptr<CbcCipher> sessionCipher(const Bytes& aesKey, const Bytes& macKey)
{
    std::unique_ptr<BlockCipher> aes(new Aes128(aesKey.data()));
    std::unique_ptr<Digest> mac(new HmacSha1(macKey.data(), (unsigned)macKey.size()));
    return std::unique_ptr<CbcCipher>(new CbcCipher(aes, mac));
}

// One field operation on both representations; they must agree.
template <typename F> std::string fieldOp(const std::string& op, const BigNum& a, const BigNum& b)
{
    uint32_t wa[8] = {}, wb[8] = {}, out[8];
    for (size_t i = 0; i < a.size() && i < 8; ++i)
        wa[i] = a[i];
    for (size_t i = 0; i < b.size() && i < 8; ++i)
        wb[i] = b[i];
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
    else
        r = x;  // "get": import and export
    feToWords(out, r);
    BigNum v(out, out + 8);
    bnNormalize(v);
    return numberHex(v);
}

std::string run(const std::string& line)
{
    std::vector<std::string> a = splitWords(line);
    std::string cmd = a.empty() ? std::string() : a[0];
    if (!a.empty())
        a.erase(a.begin());
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string("-"); };

    if (cmd == "sha1") {
        Sha1 d;
        return digestOf(d, unhex(arg(0)));
    }
    if (cmd == "sha256") {
        Sha256 d;
        return digestOf(d, unhex(arg(0)));
    }
    if (cmd == "md4") {
        Md4 d;
        return digestOf(d, unhex(arg(0)));
    }
    if (cmd == "md5") {
        Bytes b = unhex(arg(0));
        Md5 d;
        d.update(b.data(), (int)b.size());
        return hex(d.final());
    }
    if (cmd == "hmac1" || cmd == "hmac256") {
        Sha1 s1;
        Sha256 s256;
        Bytes key = unhex(arg(0));
        Hmac mac(cmd == "hmac1" ? static_cast<Digest&>(s1) : s256, key.data(), (unsigned)key.size());
        return digestOf(mac, unhex(arg(1)));
    }
    if (cmd == "hkdf1" || cmd == "hkdf256") {
        Sha1 s1;
        Sha256 s256;
        Digest& h = cmd == "hkdf1" ? static_cast<Digest&>(s1) : s256;
        return hex(hkdf(
            h, bytesOfHex(arg(0)), bytesOfHex(arg(1)), bytesOfHex(arg(2)), (unsigned)std::stoul(arg(3))));
    }
    if (cmd == "cbcenc" || cmd == "cbcdec") {
        Bytes key = unhex(arg(0)), iv = unhex(arg(1)), data = unhex(arg(2)), out(data.size());
        Aes128 aes(key.data());
        if (cmd == "cbcenc")
            cbcEncrypt(aes, iv.data(), data.data(), (unsigned)data.size(), out.data());
        else
            cbcDecrypt(aes, iv.data(), data.data(), (unsigned)data.size(), out.data());
        return hex(out);
    }
    if (cmd == "seal") {
        auto c = sessionCipher(unhex(arg(0)), unhex(arg(1)));
        Bytes iv = unhex(arg(2)), data = unhex(arg(3)), out(c->cipherLength((unsigned)data.size()));
        c->setIv(iv.data(), (unsigned)iv.size());
        c->encrypt(data.data(), (unsigned)data.size(), out.data());
        return hex(out);
    }
    if (cmd == "open") {
        auto c = sessionCipher(unhex(arg(0)), unhex(arg(1)));
        Bytes iv = unhex(arg(2)), data = unhex(arg(3)), out(data.size() + 1);
        c->setIv(iv.data(), (unsigned)iv.size());
        int n = c->decrypt(data.data(), (unsigned)data.size(), out.data());
        return n < 0 ? std::string("-1") : std::to_string(n) + " " + hex(out.data(), (size_t)n);
    }
    if (cmd == "cfbdes") {  // must stop the process: CFB needs a 16-byte block
        unsigned char key[8] = {}, chain[16] = {}, in[16] = {}, out[16];
        Des des(key);
        cfbEncrypt(des, chain, in, 16, out);
        return "survived";
    }
    if (cmd == "ec") {
        EllipticCurve curve;
        EcPoint p = scalarMultiply(curve, bigFromHex(arg(0)), basePoint(curve));
        return isInfinity(p) ? std::string("inf") : hex(bnToBytesPadded(uOf(curve, p), 32));
    }
    if (cmd == "fe") {
        std::string narrow = fieldOp<Fe10>(arg(0), bigFromHex(arg(1)), bigFromHex(arg(2)));
        std::string wide = fieldOp<Fe>(arg(0), bigFromHex(arg(1)), bigFromHex(arg(2)));
        return narrow == wide ? narrow : "representations differ: " + narrow + " " + wide;
    }
    if (cmd == "ecmul") {
        EllipticCurve curve;
        EcPoint p = pointFromU(curve, bigFromHex(arg(1)), std::stoi(arg(2)));
        EcPoint q = scalarMultiply(curve, bigFromHex(arg(0)), p);
        return isInfinity(q) ? std::string("inf") : hex(encodePoint(curve, q));
    }
    if (cmd == "muladd") {
        uint32_t w[3][8] = {}, out[8];
        for (int k = 0; k < 3; ++k) {
            BigNum v = bigFromHex(arg(k));
            for (size_t i = 0; i < v.size() && i < 8; ++i)
                w[k][i] = v[i];
        }
        scalarMulAdd(out, w[0], w[1], w[2]);
        BigNum r(out, out + 8);
        bnNormalize(r);
        return numberHex(r);
    }
    if (cmd == "ecsub") {
        EllipticCurve curve;
        EcPoint p = pointFromU(curve, bigFromHex(arg(0)), std::stoi(arg(1)));
        EcPoint q = pointFromU(curve, bigFromHex(arg(2)), std::stoi(arg(3)));
        EcPoint d = subtractPoint(curve, p, q);
        return isInfinity(d) ? std::string("inf") : hex(encodePoint(curve, d));
    }
    if (cmd == "h2c") {  // t as 32 bytes, candidates per round
        EllipticCurve curve;
        Bytes t = unhex(arg(0));
        return hex(encodePoint(curve, hashToCurveFrom(curve, t.data(), unsigned(std::stoul(arg(1))))));
    }
    if (cmd == "point") {
        EllipticCurve curve;
        EcPoint p = pointFromU(curve, bigFromHex(arg(0)), std::stoi(arg(1)));
        if (isInfinity(p))
            return "none";
        return hex(encodePoint(curve, p)) + (isValidPoint(curve, p) ? " valid" : " invalid");
    }
    if (cmd == "bnmul") {
        BigNum r;
        bnMul(r, bigFromHex(arg(0)), bigFromHex(arg(1)));
        return numberHex(r);
    }
    if (cmd == "bnsquare") {
        BigNum r;
        bnSquare(r, bigFromHex(arg(0)));
        return numberHex(r);
    }
    if (cmd == "bndiv") {
        BigNum q, r;
        bnDivMod(bigFromHex(arg(0)), bigFromHex(arg(1)), &q, &r);
        return numberHex(q) + " " + numberHex(r);
    }
    if (cmd == "bninv")
        return numberHex(bnModInverse(bigFromHex(arg(0)), bigFromHex(arg(1))));
    if (cmd == "bngcd")
        return numberHex(bnGcd(bigFromHex(arg(0)), bigFromHex(arg(1))));
    if (cmd == "bnpow") {
        BigNum r;
        montgomeryPow(r, bigFromHex(arg(0)), bigFromHex(arg(1)), bigFromHex(arg(2)));
        return numberHex(r);
    }
    if (cmd == "fieldpow") {
        FoldContext field(&fieldPrime());
        ModNum b, r;
        field.fromInteger(b, bigFromHex(arg(0)));
        modPow(r, b, bigFromHex(arg(1)), field);
        return numberHex(r.value);
    }
    if (cmd == "bnfold") {
        BigNum v = bigFromHex(arg(0));
        bnFoldReduce(v, fieldPrime(), 38);
        return numberHex(v);
    }
    if (cmd == "fxmul") {
        FixedBigInt r;
        FixedBigInt::mul(fixedFromHex(arg(0)), fixedFromHex(arg(1)), r);
        return numberHex(r);
    }
    if (cmd == "fxsquare") {
        FixedBigInt r;
        FixedBigInt::square(fixedFromHex(arg(0)), r);
        return numberHex(r);
    }
    if (cmd == "fxmod") {
        FixedBigInt r;
        if (FixedBigInt::mod(fixedFromHex(arg(0)), fixedFromHex(arg(1)), r))
            return "fail";
        return numberHex(r);
    }
    if (cmd == "fxpow") {
        FixedBigInt r;
        if (FixedBigInt::modPow(fixedFromHex(arg(0)), fixedFromHex(arg(1)), fixedFromHex(arg(2)), r))
            return "fail";
        return numberHex(r);
    }
    if (cmd == "kx") {
        Bytes random = unhex(arg(2));
        KeyExchange kx(stringOfHex(arg(0)), stringOfHex(arg(1)), random.data());
        std::string first = hex(kx.firstChallenge());
        vector<unsigned char> reply = keyExchangeStep(kx, bytesOfHex(arg(3)));
        if (reply.size() == 0)
            return first + " - - - - -";
        bool ok = kx.checkResponse(bytesOfHex(arg(4)));
        return first + " " + hex(reply) + " " + hex(kx.masterSecret) + " " +
            hex(sessionKeyMaterial(kx.masterSecret, true)) + " " +
            hex(sessionKeyMaterial(kx.masterSecret, false)) + " " + (ok ? "ok" : "refused");
    }
    return "unknown";
}

}  // namespace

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
