#include "crypto/keyexchange.h"

#include <cstdio>
#include <cstring>

#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "core/hex.h"
#include "crypto/secret.h"
#include "crypto/util.h"

// Labels of the two derived MS-CHAPv2 challenges. The device keeps the same
// bytes; change both sides together.
const char kPeerChallengeLabel[] = "Korvel peer challenge key.";
const char kAuthenticatorChallengeLabel[] = "Korvel client challenge key.";
static_assert(sizeof kPeerChallengeLabel - 1 == kPeerChallengeLabelLength, "label length");
static_assert(sizeof kAuthenticatorChallengeLabel - 1 == kAuthenticatorChallengeLabelLength, "label length");

namespace {

const char kAuthMagic1[] = "Magic server to client signing constant";
const char kAuthMagic2[] = "Pad to make it do more than one iteration";
const char kMppeMagic1[] = "This is the MPPE Master Key";
const char kMppeMagic2[] =
    "On the client side, this is the send key; on the server side, it is the receive key.";
const char kMppeMagic3[] =
    "On the client side, this is the receive key; on the server side, it is the send key.";

void shsPad1(Digest& d)
{
    unsigned char pad[40];
    memset(pad, 0x00, sizeof pad);
    d.update(pad, sizeof pad);
}

void shsPad2(Digest& d)
{
    unsigned char pad[40];
    memset(pad, 0xF2, sizeof pad);
    d.update(pad, sizeof pad);
}

string toString(const vector<unsigned char>& v)
{
    return string(reinterpret_cast<const char*>(v.data()), (uint32_t)v.size());
}

vector<unsigned char> finish(Digest& d, unsigned keep)
{
    Secret<unsigned char[64]> out;
    d.final(out.value);
    vector<unsigned char> v(out.value, out.value + keep);
    return v;
}

vector<unsigned char> sha256Of(const vector<unsigned char>& a, const vector<unsigned char>& b = {})
{
    Sha256 h;
    h.update(a);
    h.update(b);
    return finish(h, 32);
}

// 32 big-endian bytes as eight words, least significant first.
void wordsOf(uint32_t w[8], const unsigned char* bytes)
{
    for (int i = 0; i < 8; ++i)
        w[i] = readBe32(bytes + 28 - 4 * i);
}

// The number of zero bytes before the first other byte, without a branch.
uint32_t leadingZeroBytes(const unsigned char* value, unsigned width)
{
    uint32_t zeros = 0, seen = 0;
    for (unsigned i = 0; i < width; ++i) {
        seen |= ~zeroMask(value[i]);
        zeros += 1 & ~seen;
    }
    return zeros;
}

// SHA-256 of a value that fits one block with its padding (width at most
// 55), without its leading zero bytes: the padded block of every length it
// could have is laid over the others by masks, and one block is hashed.
void sha256TrimmedBlock(const unsigned char* value, unsigned width, unsigned char out[32])
{
    const uint32_t zeros = leadingZeroBytes(value, width);
    Secret<unsigned char[64]> block;
    for (unsigned k = 0; k <= width; ++k) {
        const unsigned char keep = (unsigned char)equalMask(k, zeros);
        const unsigned length = width - k;
        for (unsigned i = 0; i < length; ++i)
            block.value[i] |= value[k + i] & keep;
        block.value[length] |= 0x80 & keep;
        block.value[62] |= (unsigned char)(8 * length >> 8) & keep;
        block.value[63] |= (unsigned char)(8 * length) & keep;
    }
    // After one whole block the running state is the digest.
    Sha256 sha;
    sha.update(block.value, 64);
    Secret<Digest::State> state;
    sha.saveState(*state);
    for (int i = 0; i < 8; ++i)
        writeBe32(out + 4 * i, state->words[i]);
}

// SHA-256 of head, then of the width big-endian bytes of value without their
// leading zero bytes: the exchange's form of an integer. The value follows
// from the password, so its length must not show: every length it could
// have is hashed, and masks keep the digest of the one it has.
void sha256Trimmed(
    const vector<unsigned char>& head, const unsigned char* value, unsigned width, unsigned char out[32])
{
    if (head.empty() && width <= 55)
        return sha256TrimmedBlock(value, width, out);
    const uint32_t zeros = leadingZeroBytes(value, width);
    Secret<unsigned char[32]> digest;
    for (unsigned k = 0; k <= width; ++k) {
        Sha256 sha;
        sha.update(head);
        sha.update(value + k, width - k);
        sha.final(digest.value);
        const uint32_t keep = k == 0 ? ~0u : equalMask(k, zeros);
        for (int i = 0; i < 32; ++i)
            out[i] = (unsigned char)((out[i] & ~keep) | (digest.value[i] & keep));
    }
}

// Turns 7 key bytes into 8 DES key bytes: 7 bits each, parity bit 0.
void desKeyFrom7(const unsigned char* in, unsigned char* out)
{
    unsigned long long bits = 0;
    for (int i = 0; i < 7; ++i)
        bits = (bits << 8) | in[i];
    for (int i = 0; i < 8; ++i)
        out[i] = (unsigned char)(((bits >> (49 - 7 * i)) & 0x7F) << 1);
}

}  // namespace

EcPoint basePoint(const EllipticCurve& curve) { return pointFromU(curve, bnFromWord(9), 0); }

string baseUserName(const string& userName)
{
    uint32_t plus = userName.find('+');
    return plus == string::npos ? userName : userName.substr(0, plus);
}

vector<unsigned char> challengeKey(const string& secret, const vector<unsigned char>& key, bool peer)
{
    Sha1 sha;
    sha.update(secret);
    sha.update(key);
    shsPad1(sha);
    if (peer)
        sha.update(kPeerChallengeLabel, kPeerChallengeLabelLength);
    else
        sha.update(kAuthenticatorChallengeLabel, kAuthenticatorChallengeLabelLength);
    shsPad2(sha);
    return finish(sha, 16);
}

string ChallengeHash(const vector<unsigned char>& peerChallenge, const vector<unsigned char>& authChallenge,
    const string& userName)
{
    Sha1 sha;
    sha.update(peerChallenge);
    sha.update(authChallenge);
    sha.update(userName);
    vector<unsigned char> d = finish(sha, 8);
    return toString(d);
}

string NtPasswordHash(const string& password)
{
    // Each byte becomes a 16-bit little-endian unit with a zero high byte; at
    // most 256 characters count.
    const uint32_t n = password.size() < 256 ? password.size() : 256;
    Secret<string> unicode(2 * n, '\0');
    for (uint32_t i = 0; i < n; ++i)
        unicode.value[2 * i] = password[i];
    return md4Digest(*unicode);
}

string HashNtPasswordHash(const string& passwordHash) { return md4Digest(passwordHash); }

MsChapResponse ChallengeResponse(const string& userName, const string& password,
    const vector<unsigned char>& authChallenge, const vector<unsigned char>& peerChallenge)
{
    MsChapResponse r;
    r.challenge = ChallengeHash(peerChallenge, authChallenge, userName);
    Secret<string> passwordHash(NtPasswordHash(password));
    r.passwordHashHash = HashNtPasswordHash(*passwordHash);
    Secret<unsigned char[21]> z;
    memcpy(z.value, passwordHash->c_str(), 16);
    r.ntResponse.resize(24);
    for (int k = 0; k < 3; ++k) {
        Secret<unsigned char[8]> key;
        desKeyFrom7(z.value + 7 * k, key.value);
        Des des(key.value);
        des.encryptBlock(
            reinterpret_cast<const unsigned char*>(r.challenge.c_str()), r.ntResponse.data() + 8 * k);
    }
    return r;
}

string GenerateAuthenticatorResponse(const MsChapResponse& r)
{
    Sha1 sha;
    sha.update(r.passwordHashHash);
    sha.update(r.ntResponse);
    sha.update(kAuthMagic1, sizeof kAuthMagic1 - 1);
    Secret<unsigned char[20]> d;
    sha.final(d.value);
    sha.update(d.value, 20);
    sha.update(r.challenge);
    sha.update(kAuthMagic2, sizeof kAuthMagic2 - 1);
    sha.final(d.value);
    string s("S=");
    appendHex(s, d.value, sizeof d.value, true);
    return s;
}

vector<unsigned char> GetMasterKey(const MsChapResponse& r)
{
    Sha1 sha;
    sha.update(r.passwordHashHash);
    sha.update(r.ntResponse);
    sha.update(kMppeMagic1, sizeof kMppeMagic1 - 1);
    return finish(sha, 16);
}

vector<unsigned char> GetAsymmetricStartKey(const string& masterKey, bool isSend, bool isServer)
{
    Sha1 sha;
    sha.update(masterKey);
    shsPad1(sha);
    const char* magic = isSend == isServer ? kMppeMagic3 : kMppeMagic2;
    sha.update(magic, 84);
    shsPad2(sha);
    return finish(sha, 16);
}

vector<unsigned char> sessionKeyMaterial(const string& masterSecret, bool isSend)
{
    Secret<vector<unsigned char>> start(GetAsymmetricStartKey(masterSecret, isSend, false));
    Sha1 sha;
    return hkdf(sha, vector<unsigned char>(), vector<unsigned char>(), *start, 36);
}

vector<unsigned char> passwordKey(
    const string& userName, const string& password, const vector<unsigned char>& salt)
{
    Sha256 inner;
    inner.update(userName);
    inner.update(":", 1);
    inner.update(password);
    Secret<vector<unsigned char>> h(finish(inner, 32));
    return sha256Of(salt, *h);
}

vector<unsigned char> publicKeyFromSecret(const vector<unsigned char>& secret)
{
    CRYPTO_CHECK(secret.size() <= 32, "keyexchange", __LINE__);
    // All eight words, whatever their value: trimming zero words would
    // branch on the secret.
    Secret<unsigned char[32]> bytes;
    memcpy(bytes.value + 32 - secret.size(), secret.data(), secret.size());
    Secret<uint32_t[8]> k;
    wordsOf(k.value, bytes.value);
    EllipticCurve curve;
    Secret<EcPoint> point(scalarMultiply(curve, k.value, basePoint(curve)));
    return encodePoint(curve, *point);
}

EcPoint hashToCurve(const EllipticCurve& curve, const vector<unsigned char>& bytes)
{
    Secret<vector<unsigned char>> digest(sha256Of(bytes));
    return hashToCurveFrom(curve, digest->data(), kHashToCurveRounds);
}

EcPoint hashToCurveFrom(const EllipticCurve& curve, const unsigned char start[32], unsigned rounds)
{
    // The candidates follow from the password verifier, and how many of
    // them fail would show in the time taken: every round runs in full and
    // masks keep the first valid point.
    struct Search {
        uint32_t t[9];             // the counter, one word above 2^256 for its carry
        unsigned char bytes[33];   // t big-endian
        unsigned char digest[32];  // SHA-256 of t without its leading zero bytes
        uint32_t u[8];
        uint32_t valid, found;
    };
    CRYPTO_CHECK(rounds > 0, "keyexchange", __LINE__);
    Secret<Search> s;
    Search& l = s.value;
    wordsOf(l.t, start);
    Secret<EcPoint> result, candidate;
    for (;;) {
        for (unsigned round = 0; round < rounds; ++round) {
            l.bytes[0] = (unsigned char)l.t[8];
            for (int i = 0; i < 8; ++i)
                writeBe32(l.bytes + 1 + 4 * i, l.t[7 - i]);
            sha256Trimmed(vector<unsigned char>(), l.bytes, sizeof l.bytes, l.digest);
            wordsOf(l.u, l.digest);
            *candidate = validPointFromU(curve, l.u, l.valid);
            if (!result->z.context)
                *result = *candidate;  // the first round's, valid or not
            selectPoint(*result, *candidate, l.valid & ~l.found);
            l.found |= l.valid;
            uint64_t carry = 1;
            for (int i = 0; i < 9; ++i) {
                carry += l.t[i];
                l.t[i] = uint32_t(carry);
                carry >>= 32;
            }
        }
        // Every round failed: a chance of about 2^-rounds. Searching on
        // keeps the point the device finds; the extra time shows only then.
        declassify(&l.found, sizeof l.found);
        if (l.found)
            break;
    }
    EcPoint p = *result;
    return p;
}

KeyExchange::KeyExchange(const string& name, const string& pass, const unsigned char* random)
    : userName(name), password(pass), privateKey(8, 0u)
{
    // All eight words, as the secret it is: a normalized value would show
    // its zero words on top.
    wordsOf(privateKey.data(), random);
    EllipticCurve curve;
    publicKey = encodePoint(curve, scalarMultiply(curve, privateKey, basePoint(curve)));
}

KeyExchange::~KeyExchange()
{
    wipeSecret(password);
    wipeSecret(masterSecret);
    wipeSecret(expectedResponse);
    wipeSecret(privateKey);
}

vector<unsigned char> KeyExchange::firstChallenge() const
{
    vector<unsigned char> out;
    out.append(userName.c_str(), userName.size());
    out.push_back(0);
    out.append(publicKey.data(), publicKey.size());
    return out;
}

bool KeyExchange::checkResponse(const unsigned char* answer, size_t length) const
{
    const size_t n = expectedResponse.size();
    if (salted)
        return length == n && constantTimeEqual(answer, expectedResponse.c_str(), n);
    if (n == 0 || length < n)
        return false;
    // Substring search without an early exit on the compared bytes.
    bool found = false;
    for (size_t at = 0; at + n <= length; ++at)
        found |= constantTimeEqual(answer + at, expectedResponse.c_str(), n);
    return found;
}

namespace {

// Replaces a string the exchange holds without leaving the old text behind.
void replaceSecret(string& field, const string& value)
{
    wipeSecret(field);
    field = value;
}

vector<unsigned char> unsaltedStep(KeyExchange& kx, const vector<unsigned char>& deviceKey)
{
    EllipticCurve curve;
    EcPoint d = decodePoint(curve, deviceKey);
    if (!isValidPoint(curve, d))
        return vector<unsigned char>();
    Secret<EcPoint> shared(scalarMultiply(curve, kx.privateKey, d));
    Secret<vector<unsigned char>> u(uBytes(curve, *shared));
    Secret<string> master(toString(*u));
    Secret<vector<unsigned char>> peerChallenge(challengeKey(*master, deviceKey, true));
    Secret<vector<unsigned char>> authChallenge(challengeKey(*master, kx.publicKey, false));
    Secret<MsChapResponse> r(
        ChallengeResponse(baseUserName(kx.userName), kx.password, *authChallenge, *peerChallenge));
    replaceSecret(kx.masterSecret, *master);
    Secret<string> expected(GenerateAuthenticatorResponse(*r));
    replaceSecret(kx.expectedResponse, *expected);
    return r->ntResponse;
}

vector<unsigned char> saltedStep(
    KeyExchange& kx, const vector<unsigned char>& deviceKey, const vector<unsigned char>& salt)
{
    EllipticCurve curve;
    EcPoint d = decodePoint(curve, deviceKey);
    if (!isValidPoint(curve, d))
        return vector<unsigned char>();
    vector<unsigned char> h = sha256Of(vector<unsigned char>(kx.publicKey.data(), kx.publicKey.data() + 32),
        vector<unsigned char>(deviceKey.data(), deviceKey.data() + 32));
    // x, the verifier V = x G and C = hashToCurve(V) all follow from the
    // password alone: each is wiped like the password.
    Secret<vector<unsigned char>> x(passwordKey(baseUserName(kx.userName), kx.password, salt));
    Secret<vector<unsigned char>> v(publicKeyFromSecret(*x));
    Secret<vector<unsigned char>> vu(v->data(), v->data() + 32);
    Secret<EcPoint> c(hashToCurve(curve, *vu));
    // B = D - C and s = (a + h x) mod n in fixed steps: C and x follow from
    // the password.
    Secret<EcPoint> b(subtractPoint(curve, d, *c));
    struct Scalars {
        uint32_t h[8], x[8], a[8], s[8];
    };
    Secret<Scalars> w;
    wordsOf(w->h, h.data());
    wordsOf(w->x, x->data());
    for (size_t i = 0; i < kx.privateKey.size() && i < 8; ++i)
        w->a[i] = kx.privateKey[i];
    scalarMulAdd(w->s, w->h, w->x, w->a);
    Secret<EcPoint> shared(scalarMultiply(curve, w->s, *b));
    // z = uBytes (S) goes into every hash without its leading zero bytes.
    Secret<BigNum> zu(uOf(curve, *shared));
    Secret<vector<unsigned char>> z(bnToBytesPadded(*zu, 32));
    Secret<vector<unsigned char>> master(32), expected(32);
    vector<unsigned char> m1(32);
    sha256Trimmed(vector<unsigned char>(), z->data(), 32, master->data());
    sha256Trimmed(h, z->data(), 32, m1.data());
    vector<unsigned char> hm1(h);
    hm1.append(m1.data(), m1.size());
    sha256Trimmed(hm1, z->data(), 32, expected->data());
    Secret<string> masterText(toString(*master)), expectedText(toString(*expected));
    replaceSecret(kx.masterSecret, *masterText);
    replaceSecret(kx.expectedResponse, *expectedText);
    kx.salted = true;
    return m1;
}

}  // namespace

vector<unsigned char> keyExchangeStep(KeyExchange& kx, const unsigned char* challenge, size_t length)
{
    const unsigned key = kUnsaltedChallengeLength;
    if (length == kUnsaltedChallengeLength)
        return unsaltedStep(kx, vector<unsigned char>(challenge, challenge + key));
    if (length == kSaltedChallengeLength)
        return saltedStep(kx, vector<unsigned char>(challenge, challenge + key),
            vector<unsigned char>(challenge + key, challenge + kSaltedChallengeLength));
    return vector<unsigned char>();
}

vector<unsigned char> keyExchangeStep(KeyExchange& kx, const vector<unsigned char>& challenge)
{
    return keyExchangeStep(kx, challenge.data(), challenge.size());
}
