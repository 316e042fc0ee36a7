#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/digest.h"
#include "crypto/keyexchange.h"
#include "tests/crypto/hex.h"

namespace {

// RFC 2759 section 9.2.
const char* kAuthChallenge = "5b5d7c7d7b3f2f3e3c2c602132262628";
const char* kPeerChallenge = "21402324255e262a28295f2b3a337c7e";

TEST(MsChap, Rfc2759Vector)
{
    MsChapResponse r = ChallengeResponse(
        string("User"), string("clientPass"), bytesOfHex(kAuthChallenge), bytesOfHex(kPeerChallenge));
    EXPECT_EQ(hexOf(r.challenge), "d02e4386bce91226");
    EXPECT_EQ(hexOf(NtPasswordHash(string("clientPass"))), "44ebba8d5312b8d611474411f56989ae");
    EXPECT_EQ(hexOf(r.passwordHashHash), "41c00c584bd2d91c4017a2a12fa59f3f");
    EXPECT_EQ(hexOf(r.ntResponse), "82309ecd8d708b5ea08faa3981cd83544233114a3d85d6df");
    EXPECT_EQ(
        std::string(GenerateAuthenticatorResponse(r).c_str()), "S=407A5589115FD0D6209F510FE9C04566932CDA56");
    // RFC 3079 section 3.5.3: the master key and the server's send start key.
    vector<unsigned char> master = GetMasterKey(r);
    EXPECT_EQ(hexOf(master), "fdece3717a8c838cb388e527ae3cdd31");
    string masterText(reinterpret_cast<const char*>(master.data()), 16);
    EXPECT_EQ(hexOf(GetAsymmetricStartKey(masterText, true, true)), "8b7cdc149b993a1ba118cb153f56dccb");
    // The client's receive key is the server's send key.
    EXPECT_EQ(hexOf(GetAsymmetricStartKey(masterText, false, false)), "8b7cdc149b993a1ba118cb153f56dccb");
    EXPECT_EQ(hexOf(GetAsymmetricStartKey(masterText, true, false)),
        hexOf(GetAsymmetricStartKey(masterText, false, true)));
}

TEST(MsChap, PasswordIsCutTo256CharactersAndNameLosesPlusSuffix)
{
    std::string longPassword(300, 'x');
    longPassword[10] = 'y';
    EXPECT_EQ(hexOf(NtPasswordHash(string(longPassword.c_str()))),
        hexOf(NtPasswordHash(string(longPassword.substr(0, 256).c_str()))));
    EXPECT_EQ(std::string(baseUserName(string("joe+ct")).c_str()), "joe");
    EXPECT_EQ(std::string(baseUserName(string("joe")).c_str()), "joe");
    EXPECT_EQ(std::string(baseUserName(string("+x")).c_str()), "");
}

TEST(Labels, HaveTheirFixedLengths)
{
    EXPECT_EQ(strlen(kPeerChallengeLabel), 26u);
    EXPECT_EQ(strlen(kAuthenticatorChallengeLabel), 28u);
}

const unsigned char kRandom[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

TEST(KeyExchange, FirstChallengeCarriesTheFullName)
{
    KeyExchange kx(string("admin"), string("pw"), kRandom);
    vector<unsigned char> first = kx.firstChallenge();
    ASSERT_EQ(first.size(), 39u);
    EXPECT_EQ(first[5], 0);
    EXPECT_EQ(hexOf(vector<unsigned char>(first.begin() + 6, first.end())), hexOf(kx.publicKey));
    KeyExchange plus(string("joe+ct"), string("pw"), kRandom);
    EXPECT_EQ(plus.firstChallenge().size(), 6u + 1 + 33);
}

TEST(KeyExchange, RejectedChallengesChangeNothing)
{
    KeyExchange kx(string("admin"), string("pw"), kRandom);
    std::vector<std::string> bad = {
        std::string(96, 'a'),                                  // 48 bytes
        std::string(100, 'a'),                                 // 50 bytes
        std::string(66, '0'),                                  // u = 0
        std::string(62, '0') + "0200",                         // u = 2 has no point
        std::string(62, '0') + "0100",                         // order 4
        std::string(62, '0') + "0200" + std::string(32, '1'),  // salted, no point
    };
    for (auto& h : bad) {
        EXPECT_EQ(keyExchangeStep(kx, bytesOfHex(h)).size(), 0u) << h;
        EXPECT_EQ(kx.masterSecret.size(), 0u);
        EXPECT_EQ(kx.expectedResponse.size(), 0u);
        EXPECT_FALSE(kx.salted);
    }
}

// The device's side of the unsalted variant, written from the protocol.
struct UnsaltedDevice {
    EllipticCurve curve;
    BigNum d = bnFromWord(0x1234567);
    vector<unsigned char> key = encodePoint(curve, scalarMultiply(curve, d, basePoint(curve)));

    string masterFor(const vector<unsigned char>& clientKey)
    {
        vector<unsigned char> u = uBytes(curve, scalarMultiply(curve, d, decodePoint(curve, clientKey)));
        return string(reinterpret_cast<const char*>(u.data()), (uint32_t)u.size());
    }
};

TEST(KeyExchange, UnsaltedBothSidesAgree)
{
    KeyExchange kx(string("joe+ct"), string("secret"), kRandom);
    UnsaltedDevice dev;
    vector<unsigned char> reply = keyExchangeStep(kx, dev.key);
    ASSERT_EQ(reply.size(), 24u);
    string master = dev.masterFor(kx.publicKey);
    EXPECT_EQ(hexOf(kx.masterSecret), hexOf(master));
    MsChapResponse expected = ChallengeResponse(string("joe"), string("secret"),
        challengeKey(master, kx.publicKey, false), challengeKey(master, dev.key, true));
    EXPECT_EQ(hexOf(reply), hexOf(expected.ntResponse));
    string answer = GenerateAuthenticatorResponse(expected);
    EXPECT_EQ(kx.expectedResponse.size(), 42u);

    std::string text = std::string("junk ") + answer.c_str() + " M=welcome";
    EXPECT_TRUE(kx.checkResponse(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    std::string lower = answer.c_str();
    for (char& c : lower)
        c = (char)tolower(c);
    lower[0] = 'S';
    EXPECT_FALSE(kx.checkResponse(reinterpret_cast<const unsigned char*>(lower.data()), lower.size()));
    EXPECT_FALSE(kx.checkResponse(reinterpret_cast<const unsigned char*>(text.data()), 10));
}

TEST(KeyExchange, SaltedBothSidesAgree)
{
    KeyExchange kx(string("joe+ct"), string("secret"), kRandom);
    EllipticCurve curve;
    const EcPoint g = basePoint(curve);
    vector<unsigned char> salt = bytesOfHex("00112233445566778899aabbccddeeff");
    vector<unsigned char> x = passwordKey(string("joe"), string("secret"), salt);
    vector<unsigned char> v = publicKeyFromSecret(x);
    EcPoint c = hashToCurve(curve, dropLastByte(v));
    // Device: D = b G + C; S = b (A + h V).
    BigNum b = bnFromWord(0x7654321);
    EcPoint d = scalarMultiply(curve, b, g);
    ModNum scratch[5];
    addPoint(curve, d, c, scratch);
    vector<unsigned char> challenge = encodePoint(curve, d);
    Sha256 sha;
    sha.update(kx.publicKey.data(), 32);
    sha.update(challenge.data(), 32);
    unsigned char h[32];
    sha.final(h);
    challenge.append(salt.data(), salt.size());

    vector<unsigned char> m1 = keyExchangeStep(kx, challenge);
    ASSERT_EQ(m1.size(), 32u);
    EXPECT_TRUE(kx.salted);
    EcPoint sum = scalarMultiply(curve, bnFromBytes(h, 32), decodePoint(curve, v));
    addPoint(curve, sum, decodePoint(curve, kx.publicKey), scratch);
    vector<unsigned char> z = uBytes(curve, scalarMultiply(curve, b, sum));
    sha.update(h, 32);
    sha.update(z.data(), z.size());
    unsigned char expectM1[32];
    sha.final(expectM1);
    EXPECT_EQ(hexOf(m1), hexOf(expectM1, 32));
    sha.update(z.data(), z.size());
    unsigned char master[32];
    sha.final(master);
    EXPECT_EQ(hexOf(kx.masterSecret), hexOf(master, 32));

    sha.update(h, 32);
    sha.update(m1.data(), 32);
    sha.update(z.data(), z.size());
    unsigned char answer[33] = {};
    sha.final(answer);
    EXPECT_TRUE(kx.checkResponse(answer, 32));
    EXPECT_FALSE(kx.checkResponse(answer, 33));
    answer[31] ^= 1;
    EXPECT_FALSE(kx.checkResponse(answer, 32));
}

TEST(KeyExchange, SessionKeyMaterialIsHkdfOfTheStartKey)
{
    string master("0123456789abcdef0123456789abcdef");
    vector<unsigned char> send = sessionKeyMaterial(master, true), recv = sessionKeyMaterial(master, false);
    ASSERT_EQ(send.size(), 36u);
    ASSERT_EQ(recv.size(), 36u);
    EXPECT_NE(hexOf(send), hexOf(recv));
    Sha1 sha;
    EXPECT_EQ(hexOf(send), hexOf(hkdf(sha, {}, {}, GetAsymmetricStartKey(master, true, false), 36)));
}

}  // namespace
