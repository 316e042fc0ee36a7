#pragma once
// The client side of the secure login: the key agreement on Curve25519 with
// MS-CHAPv2 proofs (33-byte device challenge) or the salted password-verifier
// exchange (49-byte challenge), and the start keys of the session.

#include "core/string.h"
#include "core/vector.h"
#include "crypto/bignum.h"
#include "crypto/ec.h"

// The device's challenge: its 33-byte key (the unsalted variant), or its key
// and a 16-byte salt (the salted one).
constexpr unsigned kUnsaltedChallengeLength = 33;
constexpr unsigned kSaltedChallengeLength = 49;

// The two labels of challengeKey; constants shared with the device.
extern const char kPeerChallengeLabel[];           // 26 bytes
extern const char kAuthenticatorChallengeLabel[];  // 28 bytes
const unsigned kPeerChallengeLabelLength = 26;
const unsigned kAuthenticatorChallengeLabelLength = 28;

struct MsChapResponse {
    string challenge;                  // 8 bytes, RFC 2759 ChallengeHash
    string passwordHashHash;           // 16 bytes
    vector<unsigned char> ntResponse;  // 24 bytes
};
inline void wipeSecret(MsChapResponse& r)
{
    wipeSecret(r.challenge);
    wipeSecret(r.passwordHashHash);
}

// One login attempt. Secrets are wiped when it is destroyed.
class KeyExchange {
public:
    // random: 32 bytes from the system's random source, the private scalar
    // read big-endian.
    KeyExchange(const string& userName, const string& password, const unsigned char* random);
    ~KeyExchange();
    KeyExchange(const KeyExchange&) = delete;
    KeyExchange& operator=(const KeyExchange&) = delete;

    // The user name, 0x00, the 33-byte public key.
    vector<unsigned char> firstChallenge() const;
    // True when the device's final answer proves it knows the password.
    bool checkResponse(const unsigned char* answer, size_t length) const;
    bool checkResponse(const vector<unsigned char>& answer) const
    {
        return checkResponse(answer.data(), answer.size());
    }

    string userName;
    string password;
    BigNum privateKey;
    vector<unsigned char> publicKey;  // 33 bytes
    bool salted = false;
    string expectedResponse;  // "S=" and 40 hex digits, or 32 bytes when salted
    string masterSecret;
};

// The reply to the device's challenge; empty when the challenge is rejected
// (wrong length, or a device key that is no valid point), in which case
// nothing in the exchange changes.
vector<unsigned char> keyExchangeStep(KeyExchange& exchange, const unsigned char* challenge, size_t length);
vector<unsigned char> keyExchangeStep(KeyExchange& exchange, const vector<unsigned char>& challenge);

string baseUserName(const string& userName);
// SHA-1 (secret, key, SHSpad1, label, SHSpad2), first 16 bytes.
vector<unsigned char> challengeKey(const string& secret, const vector<unsigned char>& key, bool peer);

// RFC 2759 operations.
string ChallengeHash(const vector<unsigned char>& peerChallenge, const vector<unsigned char>& authChallenge,
    const string& userName);
string NtPasswordHash(const string& password);
string HashNtPasswordHash(const string& passwordHash);
MsChapResponse ChallengeResponse(const string& userName, const string& password,
    const vector<unsigned char>& authChallenge, const vector<unsigned char>& peerChallenge);
string GenerateAuthenticatorResponse(const MsChapResponse& response);

// RFC 3079 operations; the key is used at whatever length it has.
vector<unsigned char> GetMasterKey(const MsChapResponse& response);
vector<unsigned char> GetAsymmetricStartKey(const string& masterKey, bool isSend, bool isServer);

// The 36 bytes of one direction's session keys from the master secret:
// bytes 0-15 the AES-128 key, 16-35 the HMAC-SHA1 key.
vector<unsigned char> sessionKeyMaterial(const string& masterSecret, bool isSend);

// SHA-256 (salt || SHA-256 (name ":" password)).
vector<unsigned char> passwordKey(
    const string& userName, const string& password, const vector<unsigned char>& salt);
// The 33-byte encoding of the 32-byte big-endian secret times the base point.
vector<unsigned char> publicKeyFromSecret(const vector<unsigned char>& secret);
// The first valid point of the candidates t, t + 1, ... from t = SHA-256
// (bytes): the point of u = SHA-256 (t without its leading zero bytes) with
// even v. Every call runs the same kHashToCurveRounds candidates whatever
// they give; only when none of them is valid (a chance of about 2^-128)
// does the search go on, by whole rounds again.
EcPoint hashToCurve(const EllipticCurve& curve, const vector<unsigned char>& bytes);
// The same from a given t (32 bytes big-endian), rounds candidates at a time.
EcPoint hashToCurveFrom(const EllipticCurve& curve, const unsigned char start[32], unsigned rounds);
// About half of all candidates give a valid point.
constexpr unsigned kHashToCurveRounds = 128;
EcPoint basePoint(const EllipticCurve& curve);
