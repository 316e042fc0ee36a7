#include <gtest/gtest.h>

#include <string>

#include "crypto/digest.h"
#include "tests/crypto/hex.h"

namespace {

std::string digestHex(Digest& d, const std::string& msg, bool byteByByte)
{
    if (byteByByte)
        for (char c : msg)
            d.update(&c, 1);
    else
        d.update(msg.data(), (unsigned)msg.size());
    unsigned char out[64];
    d.final(out);
    return hexOf(out, d.digestSize());
}

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 56 bytes

struct HashCase {
    const char* name;
    std::string message;
    const char* sha1;
    const char* sha256;
};

// FIPS 180-4 example messages.
const HashCase kHashCases[] = {
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits (second padding block)", k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
        "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Digest, Sha1AndSha256MatchFips180Vectors)
{
    for (bool hardware : {true, false})
        for (const HashCase& c : kHashCases)
            for (bool byteByByte : {false, true}) {
                if (byteByByte && c.message.size() > 1000)
                    continue;
                setShaHardwareAllowed(hardware);
                Sha1 sha1;
                Sha256 sha256;
                EXPECT_EQ(digestHex(sha1, c.message, byteByByte), c.sha1)
                    << c.name << (hardware ? "" : " (portable)");
                EXPECT_EQ(digestHex(sha256, c.message, byteByByte), c.sha256) << c.name;
                setShaHardwareAllowed(true);
            }
}

TEST(Digest, Md4MatchesRfc1320Suite)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (auto& c : cases)
        for (bool byteByByte : {false, true}) {
            Md4 md4;
            EXPECT_EQ(digestHex(md4, c.first, byteByByte), c.second) << c.first;
        }
    EXPECT_EQ(hexOf(md4Digest(string("abc"))), "a448017aaf21d8525fc10ae87aa6729d");
}

TEST(Digest, Md5MatchesRfc1321Suite)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto& c : cases) {
        Md5 whole;
        whole.update(c.first.data(), (int)c.first.size());
        EXPECT_EQ(hexOf(whole.final()), c.second) << c.first;
        Md5 bytes;
        for (char ch : c.first)
            bytes.update(&ch, 1);
        EXPECT_EQ(hexOf(bytes.final()), c.second) << c.first;
    }
}

TEST(Digest, FinalResetsForTheNextMessage)
{
    Sha1 sha;
    sha.update("junk", 4);
    unsigned char out[20];
    sha.final(out);
    EXPECT_EQ(digestHex(sha, "abc", false), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha.blockSize(), 64u);
    EXPECT_EQ(sha.lengthFieldSize(), 8u);
}

struct HmacCase {
    std::string key;
    std::string data;
    const char* mac;
};

std::string rep(int n, char c) { return std::string(n, c); }
std::string range(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s.push_back((char)i);
    return s;
}

TEST(Hmac, Sha1MatchesRfc2202)
{
    const HmacCase cases[] = {
        {rep(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {rep(20, (char)0xaa), rep(50, (char)0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {range(1, 25), rep(50, (char)0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {rep(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {rep(80, (char)0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
            "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {rep(80, (char)0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
            "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (auto& c : cases) {
        HmacSha1 mac(c.key.data(), (unsigned)c.key.size());
        EXPECT_EQ(digestHex(mac, c.data, false), c.mac);
        // The same object gives the same MAC again at once.
        EXPECT_EQ(digestHex(mac, c.data, true), c.mac);
    }
}

TEST(Hmac, Sha256MatchesRfc4231)
{
    const HmacCase cases[] = {
        {rep(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {rep(20, (char)0xaa), rep(50, (char)0xdd),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {range(1, 25), rep(50, (char)0xcd),
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {rep(131, (char)0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {rep(131, (char)0xaa),
            "This is a test using a larger than block-size key and a larger than block-size data. The key "
            "needs to "
            "be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (auto& c : cases) {
        Sha256 sha;
        Hmac mac(sha, string(c.key.data(), (uint32_t)c.key.size()));
        EXPECT_EQ(digestHex(mac, c.data, false), c.mac);
    }
    // RFC 4231 case 5: the output truncated to 128 bits.
    Sha256 sha;
    std::string key = rep(20, 0x0c);
    Hmac mac(sha, key.data(), (unsigned)key.size());
    EXPECT_EQ(
        digestHex(mac, "Test With Truncation", false).substr(0, 32), "a3b6167473100ee06e0c796c2955552b");
}

TEST(Hmac, BlockSizedKeyIsUsedAsIsLongerKeyIsHashed)
{
    // A 64-byte key and its 65-byte extension must give different MACs, and a
    // 65-byte key must act as its SHA-1 digest.
    std::string key64 = rep(64, 'k'), key65 = rep(65, 'k');
    HmacSha1 a(key64.data(), 64), b(key65.data(), 65);
    Sha1 sha;
    sha.update(key65.data(), 65);
    unsigned char hashed[20];
    sha.final(hashed);
    HmacSha1 c(hashed, 20);
    std::string ma = digestHex(a, "msg", false), mb = digestHex(b, "msg", false),
                mc = digestHex(c, "msg", false);
    EXPECT_NE(ma, mb);
    EXPECT_EQ(mb, mc);
}

TEST(Hmac, FinalWithoutUpdateIsTheMacOfTheEmptyMessage)
{
    HmacSha1 a("key", 3), b("key", 3);
    unsigned char x[20], y[20];
    a.final(x);
    b.update("", 0);
    b.final(y);
    EXPECT_EQ(hexOf(x, 20), hexOf(y, 20));
    EXPECT_EQ(hexOf(x, 20), "f42bb0eeb018ebbd4597ae7213711ec60760843f");
}

TEST(Hkdf, MatchesRfc5869)
{
    struct Case {
        bool sha256;
        std::string ikm, salt, info;
        unsigned length;
        const char* okm;
    } cases[] = {
        {true, rep(22, 0x0b), range(0, 12), range(0xf0, 0xf9), 42,
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {true, rep(22, 0x0b), "", "", 42,
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        {false, rep(11, 0x0b), range(0, 12), range(0xf0, 0xf9), 42,
            "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"},
        {false, rep(22, 0x0b), "", "", 42,
            "0ac1af7002b3d761d1e55298da9d0506b9ae52057220a306e07b6b87e8df21d0ea00033de03984d34918"},
        // Case 7: no salt, which is the same as 20 zero bytes.
        {false, rep(22, 0x0c), "", "", 42,
            "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423b0d1f27ebba6f5e5673a081d70cce7acfc48"},
        {false, rep(22, 0x0c), rep(20, 0), "", 42,
            "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423b0d1f27ebba6f5e5673a081d70cce7acfc48"},
    };
    auto v = [](const std::string& s) { return vector<unsigned char>(s.data(), s.data() + s.size()); };
    for (auto& c : cases) {
        Sha1 sha1;
        Sha256 sha256;
        Digest& h = c.sha256 ? static_cast<Digest&>(sha256) : sha1;
        EXPECT_EQ(hexOf(hkdf(h, v(c.salt), v(c.info), v(c.ikm), c.length)), c.okm);
        // The session's 36 bytes are the first 36 of the longer output.
        EXPECT_EQ(hexOf(hkdf(h, v(c.salt), v(c.info), v(c.ikm), 36)), std::string(c.okm).substr(0, 72));
    }
    Sha1 sha1;
    EXPECT_EQ(hkdf(sha1, {}, {}, v("x"), 255 * 20 + 1).size(), 0u);
}

}  // namespace

namespace {

// SHA-1 behind a digest that cannot hand out its state: an HMAC over it
// hashes both padded keys per message, the way the keyed states must match.
class OpaqueSha1 : public Digest {
public:
    void update(const void* data, unsigned length) override { sha.update(data, length); }
    using Digest::update;
    unsigned blockSize() const override { return sha.blockSize(); }
    unsigned digestSize() const override { return sha.digestSize(); }
    void final(unsigned char* out) override { sha.final(out); }

private:
    Sha1 sha;
};

TEST(Hmac, KeyedStatesGiveTheSameMacsAsKeyingEveryMessage)
{
    for (unsigned keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 200u}) {
        std::string key;
        for (unsigned i = 0; i < keyLength; ++i)
            key.push_back((char)(i * 13 + 1));
        HmacSha1 keyed(key.data(), keyLength);
        OpaqueSha1 opaque;
        Hmac perMessage(opaque, key.data(), keyLength);
        // Several messages in a row on the same objects, split across updates.
        for (unsigned n : {0u, 1u, 55u, 56u, 64u, 65u, 1000u}) {
            std::string msg(n, (char)('a' + n % 26));
            keyed.update(msg.data(), n / 2);
            keyed.update(msg.data() + n / 2, n - n / 2);
            EXPECT_EQ(digestHex(keyed, "", false), digestHex(perMessage, msg, false))
                << keyLength << " " << n;
        }
    }
}

}  // namespace
