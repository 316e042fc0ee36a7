#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/ec.h"
#include "crypto/keyexchange.h"
#include "tests/crypto/hex.h"

namespace {

class Curve : public ::testing::Test {
protected:
    EllipticCurve curve;
    EcPoint base = basePoint(curve);

    std::string encoded(const EcPoint& p) { return hexOf(encodePoint(curve, p)); }

    EcPoint repeatedAdd(const EcPoint& p, int k)
    {
        ModNum scratch[5];
        EcPoint r;
        for (int i = 0; i < k; ++i)
            addPoint(curve, r, p, scratch);
        return r;
    }
};

TEST_F(Curve, BasePointEncodingAndOrder)
{
    EXPECT_EQ(encoded(base), std::string(62, '0') + "0900");
    EcPoint decoded = decodePoint(curve, encodePoint(curve, base));
    EXPECT_TRUE(isValidPoint(curve, decoded));
    EXPECT_TRUE(isInfinity(scalarMultiply(curve, curveOrder(), decoded)));
    EXPECT_TRUE(isInfinity(scalarMultiply(curve, bnFromWord(0), base)));
    EXPECT_EQ(decodePoint(curve, bytesOfHex("0900")).z.context, nullptr);  // wrong length: all-zero point
}

TEST_F(Curve, MatchesRfc7748X25519ForAClampedScalar)
{
    // RFC 7748 section 6.1, Alice: X25519 takes little-endian bytes.
    std::vector<unsigned char> k = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    k[0] &= 248;
    k[31] = (k[31] & 127) | 64;
    std::vector<unsigned char> kBig(k.rbegin(), k.rend());
    std::vector<unsigned char> u = unhex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    std::vector<unsigned char> uBig(u.rbegin(), u.rend());
    EcPoint p = scalarMultiply(curve, bnFromBytes(kBig.data(), 32), base);
    EXPECT_EQ(hexOf(bnToBytesPadded(uOf(curve, p), 32)), hexOf(uBig));
}

TEST_F(Curve, PointsWithoutCurvePointAreAllZero)
{
    for (unsigned u : {0u, 2u, 3u, 5u}) {
        EcPoint p = pointFromU(curve, bnFromWord(u), 0);
        EXPECT_TRUE(isInfinity(p)) << u;
        EXPECT_FALSE(isValidPoint(curve, p)) << u;
    }
}

TEST_F(Curve, TheTwoParitiesAreNegations)
{
    EcPoint even = pointFromU(curve, bnFromWord(4), 0), odd = pointFromU(curve, bnFromWord(4), 1);
    ASSERT_FALSE(isInfinity(even));
    EXPECT_EQ(encoded(negatePoint(curve, even)), encoded(odd));
    EXPECT_EQ(encoded(odd).substr(64), "01");
    // A parity argument other than 0 or 1 always takes p - v of the root found.
    std::string seven = encoded(pointFromU(curve, bnFromWord(4), 7));
    EXPECT_EQ(seven, encoded(pointFromU(curve, bnFromWord(4), 2)));
    EXPECT_TRUE(seven == encoded(odd) || seven == encoded(even));
    ModNum scratch[5];
    EcPoint sum = even;
    addPoint(curve, sum, odd, scratch);
    EXPECT_TRUE(isInfinity(sum));
}

TEST_F(Curve, EveryPointOfOrderDividing8IsRejected)
{
    const char* us[] = {
        "01",
        "00b8495f16056286fdb1329ceb8d09da6ac49ff1fae35616aeb8413b7c7aebe0",  // order 8
        "57119fd0dd4e22d8868e1c58c45c44045bef839c55b1d0b1248c50a3bc959c5f",  // order 8
    };
    int rejected = 0;
    for (const char* u : us)
        for (int parity : {0, 1}) {
            EcPoint p = decodePoint(
                curve, bytesOfHex(std::string(64 - strlen(u), '0') + u + "0" + char('0' + parity)));
            ASSERT_FALSE(isInfinity(p)) << u;
            EXPECT_TRUE(isInfinity(scalarMultiply(curve, bnFromWord(8), p))) << u;
            EXPECT_FALSE(isValidPoint(curve, p)) << u;
            ++rejected;
        }
    EXPECT_EQ(rejected, 6);  // with (0, 0) and infinity: all eight
    EcPoint order2;
    order2.x = curve.aThird;  // u = 0
    curve.field.fromInteger(order2.y, bnFromWord(0));
    curve.field.fromInteger(order2.z, bnFromWord(1));
    EXPECT_FALSE(isValidPoint(curve, order2));
    EXPECT_FALSE(isValidPoint(curve, EcPoint()));
}

// The masked form that hashToCurve takes for its secret candidates gives what
// pointFromU (u, 0) and isValidPoint give: no point, points of order 2 to 8,
// u at or above p, and ordinary points.
TEST_F(Curve, MaskedPointFromUAgreesWithPointFromUAndValidity)
{
    std::vector<std::string> us = {"00", "01", "02", "03", "04", "09",
        "00b8495f16056286fdb1329ceb8d09da6ac49ff1fae35616aeb8413b7c7aebe0",
        "57119fd0dd4e22d8868e1c58c45c44045bef839c55b1d0b1248c50a3bc959c5f",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffec",   // p - 1
        "8000000000000000000000000000000000000000000000000000000000000016",   // p + 9
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"};  // 2^256 - 1
    uint32_t seed = 1;
    for (int k = 0; k < 40; ++k) {
        std::string u;
        for (int i = 0; i < 8; ++i) {
            seed = seed * 1103515245u + 12345u;
            char word[9];
            snprintf(word, sizeof word, "%08x", seed ^ (seed >> 13));
            u += word;
        }
        us.push_back(u);
    }
    int valid = 0, invalid = 0;
    for (const std::string& u : us) {
        BigNum n = bnFromBytes(bytesOfHex(u));
        uint32_t words[8] = {};
        for (size_t i = 0; i < n.size(); ++i)
            words[i] = n[i];
        uint32_t mask = 1;
        EcPoint masked = validPointFromU(curve, words, mask);
        EcPoint p = pointFromU(curve, n, 0);
        const bool expected = !isInfinity(p) && isValidPoint(curve, p);
        EXPECT_EQ(mask, expected ? ~0u : 0u) << u;
        if (expected)
            EXPECT_EQ(encoded(masked), encoded(p)) << u;
        else
            EXPECT_TRUE(isInfinity(masked)) << u;
        ++(expected ? valid : invalid);
    }
    EXPECT_GT(valid, 10);
    EXPECT_GT(invalid, 10);
}

TEST_F(Curve, ScalarMultiplyAgreesWithRepeatedAddition)
{
    for (int k : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
        EXPECT_EQ(encoded(scalarMultiply(curve, bnFromWord(k), base)), encoded(repeatedAdd(base, k))) << k;
    }
}

TEST_F(Curve, AddingAPointToItselfDoubles)
{
    ModNum scratch[5];
    EcPoint p = scalarMultiply(curve, bnFromWord(5), base), q = p, d = p;
    addPoint(curve, q, p, scratch);
    doublePoint(curve, d, scratch);
    EXPECT_EQ(encoded(q), encoded(d));
    EXPECT_EQ(encoded(multiplyTwo(curve, bnFromWord(3), base, bnFromWord(2), p)),
        encoded(scalarMultiply(curve, bnFromWord(13), base)));
}

TEST_F(Curve, PeerUAtOrAboveThePrimeIsReduced)
{
    BigNum u = fieldPrime();
    bnAddWord(u, 9);
    EcPoint p = pointFromU(curve, u, 0);
    EXPECT_EQ(encoded(p), encoded(base));
}

TEST_F(Curve, AffineRoundTripAndSec1Form)
{
    EcPoint p = scalarMultiply(curve, bnFromWord(12345), base);
    AffinePoint a = toAffine(curve, p);
    EXPECT_EQ(encoded(fromAffine(curve, a)), encoded(p));
    vector<unsigned char> sec1 = encodeAffine(a, 32);
    ASSERT_EQ(sec1.size(), 65u);
    AffinePoint back = decodeAffine(sec1);
    EXPECT_EQ(hexOf(bnToBytes(back.x)), hexOf(bnToBytes(a.x)));
    EXPECT_EQ(hexOf(bnToBytes(back.y)), hexOf(bnToBytes(a.y)));
    EXPECT_TRUE(bnIsZero(decodeAffine(bytesOfHex("05aabb")).x));
    EXPECT_EQ(dropLastByte(encodePoint(curve, p)).size(), 32u);
    EXPECT_EQ(dropLastByte(vector<unsigned char>()).size(), 0u);
}

}  // namespace
