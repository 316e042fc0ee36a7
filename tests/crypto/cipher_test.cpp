/*
 * Checks the block ciphers, the CBC and CFB modes, RC4 and the session's CbcCipher, which encrypts
 * a message together with its MAC and padding. The raw ciphers are held against published vectors;
 * bulk CBC is held against a chain built from single-block calls. The session tests share one
 * fixed key, MAC key and IV, so a ciphertext can be rebuilt or taken apart with plain CBC. The
 * chain buffer is both input and output: each mode call leaves it ready for the next, so a test
 * reloads it whenever a new message starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "crypto/cbc.h"
#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "tests/crypto/hex.h"

namespace {

// Runs each test body with the AES instructions and with the table code.
class AesPaths : public ::testing::TestWithParam<bool> {
protected:
    // Runs before the test body, so the ciphers built there are already created under the chosen
    // setting.
    void SetUp() override { setAesHardwareAllowed(GetParam()); }
    // The setting outlives the fixture; without this reset, the tests that follow would inherit
    // the table code.
    void TearDown() override { setAesHardwareAllowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Crypto, AesPaths, ::testing::Values(true, false));

// Encrypts each block on its own, without chaining (ECB). The input must be whole blocks, because
// each call reads and writes a full blockLength().
std::string encryptHex(const BlockCipher& c, const std::string& plainHex)
{
    std::vector<unsigned char> p = unhex(plainHex), out(p.size());
    for (size_t i = 0; i < p.size(); i += c.blockLength())
        c.encryptBlock(&p[i], &out[i]);
    return hexOf(out);
}

std::string decryptHex(const BlockCipher& c, const std::string& cipherHex)
{
    std::vector<unsigned char> p = unhex(cipherHex), out(p.size());
    for (size_t i = 0; i < p.size(); i += c.blockLength())
        c.decryptBlock(&p[i], &out[i]);
    return hexOf(out);
}

TEST_P(AesPaths, Fips197ExampleVectors)
{
    const std::string plain = "00112233445566778899aabbccddeeff";
    // One 32-byte key serves all three ciphers; they use its first 16, 24 and 32 bytes.
    std::vector<unsigned char> key =
        unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    Aes128 a128(key.data());
    Aes192 a192(key.data());
    Aes256 a256(key.data());
    const std::pair<const BlockCipher*, const char*> cases[] = {
        {&a128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {&a192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {&a256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(encryptHex(*c.first, plain), c.second);
        EXPECT_EQ(decryptHex(*c.first, c.second), plain);
    }
}

const char* kSpKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* kSpIv = "000102030405060708090a0b0c0d0e0f";
const char* kSpPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST_P(AesPaths, Sp800_38aEcbCbcCfb)
{
    std::vector<unsigned char> key = unhex(kSpKey), plain = unhex(kSpPlain), out(64), back(64);
    Aes128 aes(key.data());
    EXPECT_EQ(encryptHex(aes, kSpPlain),
        "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
        "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");

    const std::string cbc = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                            "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    std::vector<unsigned char> chain = unhex(kSpIv);
    cbcEncrypt(aes, chain.data(), plain.data(), 64, out.data());
    EXPECT_EQ(hexOf(out), cbc);
    // 96 hex digits are 48 bytes, so the substring is the fourth and last ciphertext block.
    EXPECT_EQ(hexOf(chain), cbc.substr(96));  // the chain continues from the last block
    // Encryption left the last ciphertext block here; decryption has to start from the IV again.
    chain = unhex(kSpIv);
    // Two calls continue one chain.
    cbcDecrypt(aes, chain.data(), out.data(), 32, back.data());
    // Its first block is the third of the message and needs the second ciphertext block, which the
    // call before left in the chain.
    cbcDecrypt(aes, chain.data(), out.data() + 32, 32, back.data() + 32);
    EXPECT_EQ(hexOf(back), kSpPlain);

    const std::string cfb = "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                            "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6";
    chain = unhex(kSpIv);
    cfbEncrypt(aes, chain.data(), plain.data(), 64, out.data());
    EXPECT_EQ(hexOf(out), cfb);
    // CFB moves the chain too, so the IV is loaded again before the way back.
    chain = unhex(kSpIv);
    cfbDecrypt(aes, chain.data(), out.data(), 64, back.data());
    EXPECT_EQ(hexOf(back), kSpPlain);
    // A trailing partial block is the keystream XOR without moving the chain.
    chain = unhex(kSpIv);
    // 20 bytes are one whole block and 4 more. The 40 hex digits cover both, while the chain must
    // equal the first ciphertext block, 32 digits.
    cfbEncrypt(aes, chain.data(), plain.data(), 20, out.data());
    EXPECT_EQ(hexOf(out.data(), 20), cfb.substr(0, 40));
    EXPECT_EQ(hexOf(chain), cfb.substr(0, 32));
}

TEST(Des, Fips46AndSp800_17Vectors)
{
    const struct {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        // Parity bits are ignored.
        {"0000000000000000", "8000000000000000", "95f8a5e5dd31d900"},
    };
    // The last two keys differ only in the lowest bit of each byte, the parity bit, and must give
    // the same ciphertext.
    for (auto& c : cases) {
        std::vector<unsigned char> key = unhex(c.key);
        Des des(key.data());
        EXPECT_EQ(encryptHex(des, c.plain), c.cipher) << c.key;
        EXPECT_EQ(decryptHex(des, c.cipher), c.plain) << c.key;
    }
}

TEST(Rc4, Rfc6229KeystreamAndSkip)
{
    std::vector<unsigned char> key = unhex("0102030405");
    Rc4 rc4;
    rc4.setKey(key.data(), 5);
    unsigned char ks[272], zero[272] = {};
    // Encrypting zeros yields the keystream itself, since RC4 combines the two by XOR.
    rc4.crypt(zero, ks, 272);
    EXPECT_EQ(hexOf(ks, 16), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(hexOf(ks + 16, 16), "6982944f18fc82d589c403a47a0d0919");
    EXPECT_EQ(hexOf(ks + 240, 16), "28cb1132c96ce286421dcaadb8b69eae");
    EXPECT_EQ(hexOf(ks + 256, 16), "1cfcf62b03eddb641d77dfcf7f8d8c93");
    Rc4 skipped;
    skipped.setKey(key.data(), 5);
    // Drops 240 keystream bytes, so the next one must be the byte at index 240 of the full run.
    skipped.skip(240);
    EXPECT_EQ(skipped.next(), ks[240]);
}

std::unique_ptr<CbcCipher> sessionCipher()
{
    // Builds the cipher that the session tests share. Its constructor takes over both objects and
    // empties the caller's pointers, which the two checks confirm.
    std::vector<unsigned char> key = unhex(kSpKey);
    std::unique_ptr<BlockCipher> aes(new Aes128(key.data()));
    std::unique_ptr<Digest> mac(new HmacSha1("mac key of twenty b.", 20));
    std::unique_ptr<CbcCipher> c(new CbcCipher(aes, mac));
    EXPECT_FALSE(aes);
    EXPECT_FALSE(mac);
    return c;
}

const unsigned char kIv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

std::vector<unsigned char> sessionEncrypt(CbcCipher& c, const std::vector<unsigned char>& plain)
{
    // The buffer is sized by cipherLength, not by the plaintext, because encrypt also writes the
    // MAC and the padding.
    std::vector<unsigned char> out(c.cipherLength((unsigned)plain.size()));
    // Set before each message, so equal plaintexts give equal ciphertexts whatever the cipher
    // handled before.
    c.setIv(kIv, 16);
    c.encrypt(plain.data(), (unsigned)plain.size(), out.data());
    return out;
}

int sessionDecrypt(
    CbcCipher& c, const std::vector<unsigned char>& cipherText, std::vector<unsigned char>* plain = nullptr)
{
    // One byte more than needed, so the buffer is not empty even for an empty ciphertext.
    std::vector<unsigned char> out(cipherText.size() + 1);
    c.setIv(kIv, 16);
    int n = c.decrypt(cipherText.data(), (unsigned)cipherText.size(), out.data());
    // A negative result means the input was refused, and the caller's vector is then left alone.
    if (plain && n >= 0)
        plain->assign(out.begin(), out.begin() + n);
    return n;
}

// CBC over many blocks (the bulk paths run several at a time) against the
// chain built here from single-block calls, out of place and in place, and
// continued across two calls.
TEST_P(AesPaths, CbcOverManyBlocksMatchesBlockByBlock)
{
    std::vector<unsigned char> key(32);
    for (unsigned i = 0; i < 32; ++i)
        key[i] = (unsigned char)(i * 11 + 3);
    std::unique_ptr<BlockCipher> ciphers[] = {std::make_unique<Aes128>(key.data()),
        std::make_unique<Aes192>(key.data()), std::make_unique<Aes256>(key.data())};
    for (auto& aes : ciphers)
        for (unsigned blocks : {1u, 7u, 8u, 9u, 16u, 17u, 23u}) {
            // The counts lie on and around multiples of 8, with 1 and 23 beside them, so that runs
            // with and without leftover blocks occur.
            const unsigned n = 16 * blocks;
            std::vector<unsigned char> plain(n), expected(n), iv(16);
            for (unsigned i = 0; i < n; ++i)
                plain[i] = (unsigned char)(i * 29 + blocks);
            for (unsigned i = 0; i < 16; ++i)
                iv[i] = (unsigned char)(0xF0 ^ i);
            unsigned char x[16];
            // Starts at the IV and then points at the ciphertext block just written: each
            // plaintext block is XORed with the one before it and then encrypted.
            const unsigned char* prev = iv.data();
            for (unsigned b = 0; b < n; b += 16) {
                for (unsigned i = 0; i < 16; ++i)
                    x[i] = plain[b + i] ^ prev[i];
                aes->encryptBlock(x, &expected[b]);
                prev = &expected[b];
            }
            std::vector<unsigned char> chain = iv, out(n);
            cbcEncrypt(*aes, chain.data(), plain.data(), n, out.data());
            EXPECT_EQ(hexOf(out), hexOf(expected)) << blocks;
            // The last 16 bytes begin at hex digit 2 * (n - 16); the chain must hold exactly that
            // block.
            EXPECT_EQ(hexOf(chain), hexOf(expected).substr(2 * (n - 16))) << blocks;
            // Decrypt in two calls, the second in place.
            const unsigned split = 16 * (blocks / 2);
            // Starts as a copy of the ciphertext, so the part after the split can be decrypted
            // where it lies. With one block the split is 0, and the first call must leave the
            // chain at the IV.
            std::vector<unsigned char> back(expected);
            chain = iv;
            cbcDecrypt(*aes, chain.data(), expected.data(), split, back.data());
            // In place, each ciphertext block is overwritten by its plaintext although the next
            // block still needs it, so it has to be kept aside first.
            cbcDecrypt(*aes, chain.data(), back.data() + split, n - split, back.data() + split);
            EXPECT_EQ(hexOf(back), hexOf(plain)) << blocks;
            EXPECT_EQ(hexOf(chain), hexOf(expected).substr(2 * (n - 16))) << blocks;
            // Encrypt in place.
            back = plain;
            chain = iv;
            cbcEncrypt(*aes, chain.data(), back.data(), n, back.data());
            EXPECT_EQ(hexOf(back), hexOf(expected)) << blocks;
        }
}

TEST_P(AesPaths, CbcCipherRoundTripsEveryLengthUpTo100)
{
    auto c = sessionCipher();
    // 101 lengths in a row go through each padding length from 1 to 16 several times.
    for (unsigned n = 0; n <= 100; ++n) {
        std::vector<unsigned char> plain(n);
        for (unsigned i = 0; i < n; ++i)
            plain[i] = (unsigned char)(i * 7 + n);
        std::vector<unsigned char> ct = sessionEncrypt(*c, plain), back;
        ASSERT_EQ(ct.size(), c->cipherLength(n));
        ASSERT_EQ(ct.size() % 16, 0u);
        // Strictly more than message and MAC together: at least one padding byte is present.
        ASSERT_GT(ct.size(), n + 20);
        ASSERT_EQ(sessionDecrypt(*c, ct, &back), (int)n) << n;
        EXPECT_EQ(back, plain);
    }
}

// The session seals a message where its ciphertext goes; a frame may be
// opened where it lies. Lengths cross the slices the MAC and the chain are
// taken in.
TEST_P(AesPaths, CbcCipherSealsAndOpensInPlaceAsOutOfPlace)
{
    auto c = sessionCipher();
    // The 20-byte MAC brings 236 to exactly 256 bytes, with one length on either side of it.
    for (unsigned n : {0u, 1u, 63u, 64u, 65u, 200u, 235u, 236u, 237u, 256u, 300u, 1000u, 4096u, 32230u}) {
        std::vector<unsigned char> plain(n);
        for (unsigned i = 0; i < n; ++i)
            plain[i] = (unsigned char)(i * 13 + n);
        std::vector<unsigned char> expected = sessionEncrypt(*c, plain);
        // Sized for the ciphertext, with the plaintext at the front: sealing in place needs room
        // behind the message for MAC and padding.
        std::vector<unsigned char> buffer(expected.size());
        std::copy(plain.begin(), plain.end(), buffer.begin());
        c->setIv(kIv, 16);
        c->encrypt(buffer.data(), n, buffer.data());
        EXPECT_EQ(buffer, expected) << n;
        c->setIv(kIv, 16);
        ASSERT_EQ(c->decrypt(buffer.data(), unsigned(buffer.size()), buffer.data()), int(n)) << n;
        // Compares the first n bytes and leaves out what stands behind the message after
        // decryption.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin())) << n;
    }
}

TEST(CbcCipher, LengthsAndPaddingLayout)
{
    auto c = sessionCipher();
    // 12 + 20 is already 32, so a whole padding block follows and makes 48. With 11, one padding
    // byte completes 32.
    EXPECT_EQ(c->cipherLength(12), 48u);
    EXPECT_EQ(c->cipherLength(11), 32u);
    EXPECT_EQ(c->cipherLength(0), 32u);
    // Empty plaintext: MAC then 12 bytes of value 11, as plain CBC shows.
    std::vector<unsigned char> ct = sessionEncrypt(*c, {});
    std::vector<unsigned char> key = unhex(kSpKey), plain(32);
    Aes128 aes(key.data());
    unsigned char chain[16];
    memcpy(chain, kIv, 16);
    // Decrypts with plain CBC, which neither checks nor strips anything, so MAC and padding can be
    // looked at directly.
    cbcDecrypt(aes, chain, ct.data(), 32, plain.data());
    HmacSha1 mac("mac key of twenty b.", 20);
    unsigned char tag[20];
    // Finished without any update: the MAC of the empty message, so nothing but the message goes
    // into it.
    mac.final(tag);
    EXPECT_EQ(hexOf(plain.data(), 20), hexOf(tag, 20));
    // The value of a padding byte is the number of padding bytes less one: 32 - 20 = 12 bytes of
    // value 11.
    for (int i = 20; i < 32; ++i)
        EXPECT_EQ(plain[i], 11);
    // 12 + 20 = 32: a whole block of 16 padding bytes of value 15.
    ct = sessionEncrypt(*c, std::vector<unsigned char>(12, 'x'));
    ASSERT_EQ(ct.size(), 48u);
    // The decryption above moved the chain on, so the IV is loaded again for the new message.
    memcpy(chain, kIv, 16);
    plain.resize(48);
    cbcDecrypt(aes, chain, ct.data(), 48, plain.data());
    for (int i = 32; i < 48; ++i)
        EXPECT_EQ(plain[i], 15);
}

TEST(CbcCipher, DecryptRejectsEveryBadInputWithMinusOne)
{
    auto c = sessionCipher();
    std::vector<unsigned char> plain(40, 'p');
    // 40 + 20 bytes and 4 of padding make 64, that is four blocks.
    std::vector<unsigned char> good = sessionEncrypt(*c, plain);
    EXPECT_EQ(sessionDecrypt(*c, {}), -1);  // empty
    EXPECT_EQ(sessionDecrypt(*c, std::vector<unsigned char>(good.begin(), good.end() - 1)),
        -1);  // not whole blocks
    EXPECT_EQ(
        sessionDecrypt(*c, std::vector<unsigned char>(good.begin(), good.begin() + 16)), -1);  // one block
    // Flips the lowest and the highest bit of each byte in turn, 128 variants. In CBC a flipped
    // bit garbles its own block and flips one bit of the next, and wherever that lands the answer
    // must be the same -1.
    for (size_t byte = 0; byte < good.size(); ++byte)
        for (int bit : {0, 7}) {
            std::vector<unsigned char> bad = good;
            bad[byte] ^= (unsigned char)(1 << bit);
            EXPECT_EQ(sessionDecrypt(*c, bad), -1) << byte;
        }
}

// Builds a ciphertext of a chosen plaintext block sequence (MAC and padding
// made by hand), to reach the padding checks behind a matching MAC.
std::vector<unsigned char> rawCbc(const std::vector<unsigned char>& plain)
{
    // Uses the key and IV of the session helpers, so sessionDecrypt can open the result. The
    // plaintext must be whole blocks, as nothing is padded here.
    std::vector<unsigned char> key = unhex(kSpKey), out(plain.size());
    Aes128 aes(key.data());
    unsigned char chain[16];
    memcpy(chain, kIv, 16);
    cbcEncrypt(aes, chain, plain.data(), (unsigned)plain.size(), out.data());
    return out;
}

TEST(CbcCipher, PaddingMustBeUniformAndNotLongerThanTheMessage)
{
    auto c = sessionCipher();
    // Message of 9 bytes: 9 + 20 + 3 padding = 32. Correct padding decrypts.
    std::vector<unsigned char> msg(9, 'm');
    HmacSha1 mac("mac key of twenty b.", 20);
    unsigned char tag[20];
    mac.update(msg.data(), 9);
    mac.final(tag);
    // Laid out as the cipher does it: message at 0 to 8, MAC at 9 to 28, padding at 29 to 31.
    std::vector<unsigned char> plain = msg;
    plain.insert(plain.end(), tag, tag + 20);
    plain.insert(plain.end(), {2, 2, 2});
    EXPECT_EQ(sessionDecrypt(*c, rawCbc(plain)), 9);
    // Same MAC position, but the padding bytes differ from q - 1.
    std::vector<unsigned char> uneven = plain;
    // The first padding byte changes while the last still says 2, so the MAC is found in the right
    // place and matches; the refusal has to come from the padding check.
    uneven[29] = 7;
    EXPECT_EQ(sessionDecrypt(*c, rawCbc(uneven)), -1);
    // A last byte claiming more padding than the message holds (n - M = 12).
    std::vector<unsigned char> longPad = plain;
    longPad[31] = 12;  // q = 13 > 32 - 20
    EXPECT_EQ(sessionDecrypt(*c, rawCbc(longPad)), -1);
    // Claims 256 padding bytes, more than the whole ciphertext; the length left for the message
    // must not wrap around.
    longPad[31] = 255;
    EXPECT_EQ(sessionDecrypt(*c, rawCbc(longPad)), -1);
}

TEST(CbcCipher, ShortIvIsZeroExtended)
{
    auto c = sessionCipher();
    // The initializer sets the remaining 12 bytes of fullIv to zero, which is what the short IV
    // must be extended to.
    unsigned char shortIv[4] = {1, 2, 3, 4}, fullIv[16] = {1, 2, 3, 4};
    std::vector<unsigned char> a(32), b(32);
    c->setIv(shortIv, 4);
    // With length zero no plaintext is read, so a null pointer is passed; the 32 bytes written are
    // MAC and padding.
    c->encrypt(nullptr, 0, a.data());
    c->setIv(fullIv, 16);
    c->encrypt(nullptr, 0, b.data());
    EXPECT_EQ(a, b);
}

}  // namespace
