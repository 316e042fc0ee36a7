/*
 * Checks the big-integer functions and the modular numbers built on them against values that can
 * be worked out by hand or by a second route. BigNum holds 32-bit words with the lowest first, and
 * results are compared as hex, so the number of words does not matter. Much of the weight lies on
 * unusual forms: zero, zero words on top, an operand that is also the result, and values at or
 * just above the modulus. The fold reduction is checked against plain division.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/modnum.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/numbers.h"

namespace {

// This is 2^255 - 19. Hence 2^256 = 2p + 38, which leaves 38 modulo p; that is the factor passed
// to bnFoldReduce with this prime.
const std::string kP = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

TEST(BigNum, ByteFormsAndHex)
{
    // The leading zero byte adds no ninth word: 256 bits fit in 8 words.
    BigNum a = bigFromHex("00" + std::string(64, 'f'));
    EXPECT_EQ(a.size(), 8u);
    EXPECT_EQ(hexOf(a), std::string(64, 'f'));
    EXPECT_EQ(hexOf(bigFromHex("0000ab")), "ab");
    BigNum zero = bnFromBytes(nullptr, 0);
    // Zero is one word of value 0, not an empty number, yet it has no bytes in the unpadded form.
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0], 0u);
    EXPECT_EQ(bnToBytes(zero).size(), 0u);
    EXPECT_EQ(hexOf(bnToBytesPadded(zero, 32)), std::string(64, '0'));
    // A value that does not fit the requested length gives an empty result, not a truncated one.
    EXPECT_EQ(bnToBytesPadded(bigFromHex("0102"), 1).size(), 0u);
    EXPECT_EQ(std::string(bnToHex(zero).c_str()), "00000000");
    EXPECT_EQ(std::string(bnToHex(bigFromHex("0100000005")).c_str()), "00000001.00000005");
    EXPECT_EQ(bnBitLength(zero), 0u);
    // 2^32 has its single set bit in the second word, so both counts must cross a word boundary.
    EXPECT_EQ(bnBitLength(bigFromHex("0100000000")), 33u);
    EXPECT_EQ(bnTrailingZeros(bigFromHex("0100000000")), 32u);
}

TEST(BigNum, AddingAValueToItselfDoublesIt)
{
    BigNum a = bigFromHex("ffffffffffffffff");
    // Both operands are the same object, so each word must be read before it is overwritten; the
    // carry out of 2^64 - 1 doubled adds a third word.
    bnAdd(a, a);
    EXPECT_EQ(hexOf(a), "01fffffffffffffffe");
    bnSub(a, a);
    EXPECT_TRUE(bnIsZero(a));
}

// A value that follows from a secret keeps all its words, zero words on top
// included (trimming them would branch on it): every operation reads it as
// the number it is, with the normalized value as the oracle.
TEST(BigNum, ZeroWordsOnTopReadAsTheNumber)
{
    const BigNum p = bigFromHex(kP);
    const std::string values[] = {"", "05", "0100000000", "0123456789abcdef0123456789abcdef",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffec",
        "01000000000000000000000000000000000000000000000000000000000000"};
    const BigNum other = bigFromHex("89abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567");
    for (const std::string& h : values) {
        SCOPED_TRACE(h);
        const BigNum normal = bigFromHex(h);
        BigNum padded = normal;
        // Words are stored lowest first, so growing to 8 appends zeros at the top and leaves the
        // number unchanged.
        padded.resize(8, 0u);
        EXPECT_EQ(hexOf(padded), hexOf(normal));
        EXPECT_EQ(hexOf(bnToBytesPadded(padded, 32)), hexOf(bnToBytesPadded(normal, 32)));
        EXPECT_EQ(bnBitLength(padded), bnBitLength(normal));
        EXPECT_EQ(bnIsZero(padded), bnIsZero(normal));
        EXPECT_EQ(bnCompare(padded, normal), 0);
        EXPECT_EQ(bnCompare(padded, p), bnCompare(normal, p));
        EXPECT_EQ(bnCompare(bnOne(), padded), bnCompare(bnOne(), normal));
        // Each operation on a copy of both forms; the results as numbers.
        auto agree = [&](const char* what, auto op) {
            // The operations change their argument, so each run gets fresh copies of both forms.
            BigNum a = padded, b = normal;
            op(a);
            op(b);
            EXPECT_EQ(hexOf(a), hexOf(b)) << what;
        };
        agree("add", [&](BigNum& v) { bnAdd(v, other); });
        agree("add to", [&](BigNum& v) {
            BigNum o = other;
            bnAdd(o, v);
            v = o;
        });
        // other is larger than each value in the list, so the difference never goes below zero.
        agree("sub from", [&](BigNum& v) {
            BigNum o = other;
            bnSub(o, v);
            v = o;
        });
        agree("add word", [&](BigNum& v) { bnAddWord(v, 0xffffffffu); });
        agree("word product", [&](BigNum& v) { bnMulWord(v, 38); });
        agree("product", [&](BigNum& v) {
            BigNum out;
            bnMul(out, v, other);
            v = out;
        });
        agree("square", [&](BigNum& v) {
            BigNum out;
            bnSquare(out, v);
            v = out;
        });
        // 37 bits are one whole word and 5 bits more, so both parts of the shift are used.
        agree("shift left", [&](BigNum& v) { bnShiftLeft(v, 37); });
        agree("shift right", [&](BigNum& v) { bnShiftRight(v, 5); });
        agree("fold", [&](BigNum& v) {
            BigNum out;
            bnMul(out, v, other);
            bnFoldReduce(out, p, 38);
            bnFoldReduce(v, p, 38);
            bnAdd(v, out);
        });
        // The first division has a zero divisor when the value is zero, and both forms must treat
        // it alike. The second writes the remainder over its own dividend.
        agree("remainder", [&](BigNum& v) {
            BigNum q, r;
            bnDivMod(other, v, &q, &r);
            bnDivMod(v, bigFromHex("0100000007"), nullptr, &v);
            bnAdd(v, q);
            bnAdd(v, r);
        });
        if (!bnIsZero(normal))
            agree("inverse", [&](BigNum& v) { v = bnModInverse(v, p); });
    }
}

TEST(BigNum, FoldReduceMatchesDivisionForThePrime)
{
    const BigNum p = bigFromHex(kP);
    // From p up to 2^256 - 1: minus p, or minus 2p.
    const std::pair<std::string, std::string> cases[] = {
        {kP, ""},
        {"7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "12"},
        {std::string(64, 'f'), "25"},
    };
    // p itself gives zero, whose hex is empty; 2^255 - 1 less p is 18, hex 12; 2^256 - 1 less 2p
    // is 37, hex 25.
    for (auto& c : cases) {
        BigNum v = bigFromHex(c.first);
        bnFoldReduce(v, p, 38);
        EXPECT_EQ(hexOf(v), c.second) << c.first;
    }
    // A 16-word value: fold and division agree.
    BigNum big = bigFromHex(std::string(128, 'e')), folded = big, r;
    bnFoldReduce(folded, p, 38);
    bnDivMod(big, p, nullptr, &r);
    EXPECT_EQ(hexOf(folded), hexOf(r));
}

TEST(BigNum, ModInverseOfThree)
{
    const BigNum p = bigFromHex(kP);
    BigNum inv = bnModInverse(bnFromWord(3), p), product;
    bnMul(product, inv, bnFromWord(3));
    // The remainder replaces the dividend; 3 times its inverse must leave 1.
    bnDivMod(product, p, nullptr, &product);
    EXPECT_EQ(hexOf(product), "01");
    EXPECT_TRUE(bnIsZero(bnModInverse(bnFromWord(0), p)));
    // 6 and 9 share the factor 3, so no inverse exists, and zero is the answer that says so.
    EXPECT_TRUE(bnIsZero(bnModInverse(bnFromWord(6), bnFromWord(9))));  // no inverse
}

TEST(BigNum, DivModByZeroLeavesTheValue)
{
    BigNum q, r;
    bnDivMod(bnFromWord(7), bnFromWord(0), &q, &r);
    EXPECT_TRUE(bnIsZero(q));
    EXPECT_EQ(r[0], 7u);
}

TEST(ModNum, FieldEdgeCases)
{
    FoldContext field(&fieldPrime());
    ModNum x, y;
    field.fromInteger(x, bigFromHex("1234"));
    // Builds p - 1234 (hex), so that the sum with 1234 is exactly p and has to be reduced once
    // more to reach zero.
    BigNum pMinus = fieldPrime();
    bnSub(pMinus, bigFromHex("1234"));
    field.fromInteger(y, pMinus);
    modAdd(x, y);
    EXPECT_TRUE(modIsZero(x));  // zero, not p

    BigNum pPlus5 = fieldPrime();
    bnAddWord(pPlus5, 5);
    field.fromInteger(x, pPlus5);
    EXPECT_EQ(hexOf(x.value), "05");

    ModNum three, inv, one;
    field.fromInteger(three, bnFromWord(3));
    modInverse(inv, three);
    modMul(one, inv, three);
    EXPECT_EQ(hexOf(one.value), "01");

    ModNum r;
    // An exponent of zero has no set bit at all, and the result must still be 1.
    modPow(r, three, bnFromWord(0), field);
    EXPECT_EQ(hexOf(r.value), "01");
    modPow(r, three, bnFromWord(1), field);
    EXPECT_EQ(hexOf(r.value), "03");

    // 3 is odd, so its half exists only modulo the prime; doubling it must lead back to 3.
    ModNum half = three;
    modHalve(half);
    modAdd(half, half);
    EXPECT_EQ(hexOf(half.value), "03");
}

}  // namespace
