#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypto/fixedbigint.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/numbers.h"

namespace {

FixedBigInt small(unsigned w, bool negative = false)
{
    FixedBigInt v;
    v.limb[0] = w;
    v.used = w ? 1 : 0;
    v.sign = negative && w ? 1 : 0;
    return v;
}

TEST(FixedBigInt, BytesRoundTripAndZero)
{
    std::string h;
    for (int i = 0; i < 248; ++i)
        h += "a5";
    FixedBigInt v = fixedFromHex(h);
    EXPECT_EQ(v.used, 62u);
    EXPECT_EQ(hexOf(v), h);
    EXPECT_EQ(hexOf(fixedFromHex("000001ff")), "01ff");

    FixedBigInt zero;
    EXPECT_EQ(zero.used, 0u);
    EXPECT_EQ(zero.sign, 0u);
    EXPECT_EQ(FixedBigInt::byteLength(zero), 0u);
    unsigned char fixed[248];
    memset(fixed, 0xEE, sizeof fixed);
    ASSERT_TRUE(FixedBigInt::toFixedBytes(zero, fixed, 248));
    EXPECT_EQ(hexOf(fixed, 248), std::string(496, '0'));
    EXPECT_FALSE(FixedBigInt::toFixedBytes(fixedFromHex("01" + h), fixed, 248));
}

// Every limb is written out whatever the value's length: the fixed export
// of any size equals the plain one with zeros in front, and a value one
// byte too long is refused wherever inside a limb its top byte lies.
TEST(FixedBigInt, FixedBytesAtEverySize)
{
    struct Case {
        const char* hex;
        unsigned size;
        bool fits;
    } const cases[] = {
        {"", 1, true}, {"01", 1, true}, {"0100", 1, false}, {"ff00000000", 5, true}, {"0100000000", 4, false},
        {"010000000000", 5, false}, {"80", 600, true},  // beyond the 544 bytes the limbs hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hex) + " in " + std::to_string(c.size));
        std::vector<unsigned char> out(c.size, 0xEE);
        ASSERT_EQ(FixedBigInt::toFixedBytes(fixedFromHex(c.hex), out.data(), c.size), c.fits);
        std::string want =
            c.fits ? std::string(2 * c.size - strlen(c.hex), '0') + c.hex : std::string(2 * c.size, '0');
        EXPECT_EQ(hexOf(out.data(), c.size), want);
    }
}

TEST(FixedBigInt, SignedAddSubAndShifts)
{
    FixedBigInt r;
    FixedBigInt::sub(small(3), small(5), r);
    EXPECT_EQ(r.sign, 1u);
    EXPECT_EQ(r.limb[0], 2u);
    FixedBigInt::add(r, small(2), r);
    EXPECT_EQ(r.used, 0u);
    EXPECT_EQ(r.sign, 0u);
    FixedBigInt::add(fixedFromHex("ffffffffffffffff"), small(1), r);
    EXPECT_EQ(hexOf(r), "010000000000000000");
    FixedBigInt::shiftLeft(fixedFromHex("80000001"), 36, r);
    EXPECT_EQ(hexOf(r), "080000001000000000");
    FixedBigInt::shiftRight(r, 36, r);
    EXPECT_EQ(hexOf(r), "80000001");
}

TEST(FixedBigInt, ModTakesTheDivisorsSign)
{
    FixedBigInt r = small(99);
    EXPECT_EQ(FixedBigInt::mod(small(7), FixedBigInt(), r), 1);
    EXPECT_EQ(r.limb[0], 99u);  // unchanged
    FixedBigInt m = fixedFromHex("0123456789abcdef0123456789");
    FixedBigInt::mod(small(5), m, r);
    EXPECT_EQ(r.limb[0], 5u);
    FixedBigInt::mod(m, m, r);
    EXPECT_EQ(r.used, 0u);
    FixedBigInt::mod(small(7, true), small(3), r);
    EXPECT_EQ(r.limb[0], 2u);
    EXPECT_EQ(r.sign, 0u);
    FixedBigInt::mod(small(7), small(3, true), r);
    EXPECT_EQ(r.limb[0], 2u);
    EXPECT_EQ(r.sign, 1u);
}

TEST(FixedBigInt, ModPowFailuresAndTrivialExponents)
{
    FixedBigInt out = small(42);
    EXPECT_EQ(FixedBigInt::modPow(small(5), small(3), small(10), out), 1);  // even modulus
    EXPECT_EQ(out.limb[0], 42u);
    EXPECT_EQ(FixedBigInt::modPow(small(5), small(3, true), small(11), out), 1);
    EXPECT_EQ(out.limb[0], 42u);
    FixedBigInt m = fixedFromHex("e1a7c3b5d9f1");  // odd
    ASSERT_EQ(FixedBigInt::modPow(fixedFromHex("123456789abcdef0"), FixedBigInt(), m, out), 0);
    EXPECT_EQ(hexOf(out), "01");
    ASSERT_EQ(FixedBigInt::modPow(small(5), small(1), m, out), 0);
    EXPECT_EQ(hexOf(out), "05");
    ASSERT_EQ(FixedBigInt::modPow(small(3), small(200), small(1000003), out), 0);
    // 3^200 mod 1000003, from Python.
    EXPECT_EQ(out.limb[0], 333986u);
}

// A secret exponent keeps the width of its bytes whatever its top bytes
// hold, so modPow runs the same windows for every exponent of one length;
// the power is the one of the trimmed value (3^e mod 1000003 from Python).
TEST(FixedBigInt, ASecretExponentKeepsItsFullWidth)
{
    struct Case {
        const char* hex;
        unsigned used;
        unsigned power;
    } const cases[] = {
        {"00000000000000000000000000c8", 4, 333986},
        {"000000000000000000000000000000c8", 4, 333986},
        {"0000000000000000", 2, 1},
        {"0100000000000000000000000000", 4, 890695},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        std::vector<unsigned char> bytes = unhex(c.hex);
        FixedBigInt e, out;
        FixedBigInt::fromSecretBytes(e, bytes.data(), (unsigned)bytes.size());
        EXPECT_EQ(e.used, c.used);
        ASSERT_EQ(FixedBigInt::modPow(small(3), e, small(1000003), out), 0);
        EXPECT_EQ(out.limb[0], c.power);
    }
}

}  // namespace
