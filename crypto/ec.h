#pragma once
// Curve25519 in short Weierstrass form (x = u + A/3, y = v) with Jacobian
// coordinates, for the login's key exchange. Points travel as 33 bytes: u
// big-endian, then the parity of v.

#include <cstdint>

#include "crypto/modnum.h"

class EllipticCurve {
public:
    EllipticCurve();
    ~EllipticCurve() {}
    EllipticCurve(const EllipticCurve&) = delete;
    EllipticCurve& operator=(const EllipticCurve&) = delete;

    BigNum prime;
    FoldContext field;  // points and residues keep a pointer to it
    ModNum minusA;      // -a, subtracted by the doubling
    ModNum aThird;      // A/3
};

// (x/z^2, y/z^3); z = 0 (and the all-zero point) is infinity.
struct EcPoint {
    ModNum x, y, z;
};
inline void wipeSecret(EcPoint& p)
{
    wipeSecret(p.x);
    wipeSecret(p.y);
    wipeSecret(p.z);
}

struct AffinePoint {
    BigNum x, y;
};

// The order n of the base point, 2^252 + 27742317777372353535851937790883648493.
const BigNum& curveOrder();
// The Weierstrass coefficient a = (3 - A^2)/3 mod p.
const BigNum& curveA();

// (a b + c) mod n, for any a, b and c of 256 bits, words least significant
// first; the same steps whatever the values.
void scalarMulAdd(uint32_t out[8], const uint32_t a[8], const uint32_t b[8], const uint32_t c[8]);

bool isInfinity(const EcPoint& p);
EcPoint pointFromU(const EllipticCurve& curve, const BigNum& u, int parity);
// pointFromU (u, 0) and isValidPoint of it, for a u that follows from a
// secret: u is any 256-bit value (words least significant first), used
// modulo p; valid becomes all ones when the point exists and its order is
// above 8, else 0 (the point is then all-zero). The same steps whatever u is.
EcPoint validPointFromU(const EllipticCurve& curve, const uint32_t u[8], uint32_t& valid);
// p = q where mask is all ones, p unchanged where it is 0; both points with
// coordinates of the same width, as validPointFromU gives them.
void selectPoint(EcPoint& p, const EcPoint& q, uint32_t mask);
bool isValidPoint(const EllipticCurve& curve, const EcPoint& p);
// Scalars of up to 256 bits take 256 steps whatever their value; a longer
// BigNum takes a step per bit.
EcPoint scalarMultiply(const EllipticCurve& curve, const BigNum& scalar, const EcPoint& p);
EcPoint scalarMultiply(const EllipticCurve& curve, const uint32_t scalar[8], const EcPoint& p);
// p - q for finite points, without a branch on either: for a q that follows
// from a secret.
EcPoint subtractPoint(const EllipticCurve& curve, const EcPoint& p, const EcPoint& q);
EcPoint multiplyTwo(
    const EllipticCurve& curve, const BigNum& k1, const EcPoint& p, const BigNum& k2, const EcPoint& q);
void addPoint(const EllipticCurve& curve, EcPoint& p, const EcPoint& q, ModNum* scratch);
void doublePoint(const EllipticCurve& curve, EcPoint& p, ModNum* scratch);
EcPoint negatePoint(const EllipticCurve& curve, const EcPoint& p);
AffinePoint toAffine(const EllipticCurve& curve, const EcPoint& p);
EcPoint fromAffine(const EllipticCurve& curve, const AffinePoint& p);
// Without a branch on the point's value (also the u of a shared secret).
BigNum uOf(const EllipticCurve& curve, const EcPoint& p, int* parity = nullptr);
vector<unsigned char> encodePoint(const EllipticCurve& curve, const EcPoint& p);
EcPoint decodePoint(const EllipticCurve& curve, const vector<unsigned char>& bytes);
vector<unsigned char> uBytes(const EllipticCurve& curve, const EcPoint& p);
vector<unsigned char> dropLastByte(const vector<unsigned char>& bytes);
// SEC 1 uncompressed form: 0x04, x and y each exactly len bytes.
vector<unsigned char> encodeAffine(const AffinePoint& p, unsigned len);
AffinePoint decodeAffine(const vector<unsigned char>& bytes);
