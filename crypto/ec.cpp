#include "crypto/ec.h"

#include "crypto/util.h"

namespace {

const unsigned kA = 486662;

ModNum residue(const EllipticCurve& curve, const BigNum& integer) {
  ModNum r;
  curve.field.fromInteger(r, integer);
  return r;
}

ModNum zeroOf(const EllipticCurve& curve) { return residue(curve, bnFromWord(0)); }

EcPoint infinityOf(const EllipticCurve& curve) {
  EcPoint p;
  p.x = p.y = p.z = zeroOf(curve);
  return p;
}

BigNum integerOf(const ModNum& r) {
  BigNum out;
  r.context->toInteger(out, r);
  return out;
}

}  // namespace

const BigNum& curveOrder() {
  static const unsigned char bytes[32] = {
      0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x14, 0xde, 0xf9, 0xde, 0xa2, 0xf7, 0x9c, 0xd6, 0x58, 0x12, 0x63, 0x1a, 0x5c, 0xf5, 0xd3, 0xed};
  static const BigNum n = bnFromBytes(bytes, 32);
  return n;
}

const BigNum& curveA() {
  // a = (3 - A^2)/3 = 1 - A^2/3 (mod p)
  static const BigNum a = [] {
    const BigNum& p = fieldPrime();
    BigNum aSquared = bnFromWord(kA);
    bnMulWord(aSquared, kA);
    BigNum third = bnModInverse(bnFromWord(3), p);
    BigNum t;
    bnMul(t, aSquared, third);
    bnDivMod(t, p, nullptr, &t);
    BigNum r(p);
    bnAddWord(r, 1);
    bnSub(r, t);  // p + 1 - A^2/3
    bnDivMod(r, p, nullptr, &r);
    return r;
  }();
  return a;
}

EllipticCurve::EllipticCurve() : prime(fieldPrime()), field(&prime) {
  BigNum negated(prime);
  const BigNum& a = curveA();
  if (bnIsZero(a)) {
    negated = bnFromWord(0);
  } else {
    bnSub(negated, a);
  }
  field.fromInteger(minusA, negated);
  field.fromInteger(aThird, bnModInverse(bnFromWord(3), prime));
  modMulWord(aThird, kA);
}

bool isInfinity(const EcPoint& p) { return !p.z.context || modIsZero(p.z); }

EcPoint pointFromU(const EllipticCurve& curve, const BigNum& u, int parity) {
  ModNum U = residue(curve, u);
  // w = u (u^2 + A u + 1)
  ModNum s, t = U, w;
  modSquare(s, U);
  modMulWord(t, kA);
  modAdd(s, t);
  modAdd(s, residue(curve, bnOne()));
  modMul(w, s, U);
  if (modIsZero(w)) return EcPoint();
  // Square root for p = 5 (mod 8): t = (2w)^((p-5)/8), i = 2w t^2, v = w t (i - 1).
  BigNum exponent(curve.prime);
  bnSub(exponent, bnFromWord(5));
  bnShiftRight(exponent, 3);
  ModNum twoW = w;
  modAdd(twoW, w);
  ModNum root;
  modPow(root, twoW, exponent, curve.field);
  ModNum i, v;
  modSquare(i, root);
  modMul(i, i, twoW);
  modSub(i, residue(curve, bnOne()));
  modMul(v, w, root);
  modMul(v, v, i);
  ModNum check;
  modSquare(check, v);
  if (bnCompare(check.value, w.value) != 0) return EcPoint();
  BigNum vi = integerOf(v);
  if ((int)(vi[0] & 1) != parity) {
    BigNum flipped(curve.prime);
    bnSub(flipped, vi);
    vi = flipped;
  }
  EcPoint p;
  p.x = U;
  modAdd(p.x, curve.aThird);
  p.y = residue(curve, vi);
  p.z = residue(curve, bnOne());
  return p;
}

void doublePoint(const EllipticCurve& curve, EcPoint& p, ModNum* scratch) {
  if (isInfinity(p)) return;
  ModNum& m = scratch[0];
  ModNum& s = scratch[1];
  ModNum& t = scratch[2];
  ModNum& y2 = scratch[3];
  ModNum& u = scratch[4];
  // M = 3 x^2 - (-a) z^4
  modSquare(m, p.x);
  u = m;
  modAdd(m, u);
  modAdd(m, u);
  modSquare(t, p.z);
  modSquare(t, t);
  modMul(t, t, curve.minusA);
  modSub(m, t);
  // z' = 2 y z
  modMul(t, p.y, p.z);
  p.z = t;
  modAdd(p.z, t);
  // S = 4 x y^2
  modSquare(y2, p.y);
  modMul(s, p.x, y2);
  modMulWord(s, 4);
  // x' = M^2 - 2S
  modSquare(p.x, m);
  modSub(p.x, s);
  modSub(p.x, s);
  // T = 16 y^4 / 2
  modSquare(t, y2);
  modMulWord(t, 16);
  modHalve(t);
  // y' = M (S - x') - T
  modSub(s, p.x);
  modMul(p.y, m, s);
  modSub(p.y, t);
}

void addPoint(const EllipticCurve& curve, EcPoint& p, const EcPoint& q, ModNum* scratch) {
  if (isInfinity(q)) return;
  if (isInfinity(p)) {
    p = q;
    return;
  }
  ModNum& u1 = scratch[0];
  ModNum& s1 = scratch[1];
  ModNum& u2 = scratch[2];
  ModNum& s2 = scratch[3];
  ModNum& t = scratch[4];
  // U1 = x1 z2^2, S1 = y1 z2^3, U2 = x2 z1^2, S2 = y2 z1^3
  modSquare(t, q.z);
  modMul(u1, p.x, t);
  modMul(t, t, q.z);
  modMul(s1, p.y, t);
  modSquare(t, p.z);
  modMul(u2, q.x, t);
  modMul(t, t, p.z);
  modMul(s2, q.y, t);
  // W = U1 - U2, R = S1 - S2, T = U1 + U2, N = S1 + S2
  ModNum w = u1, r = s1;
  modSub(w, u2);
  modSub(r, s2);
  if (modIsZero(w)) {
    if (modIsZero(r)) {
      doublePoint(curve, p, scratch);
    } else {
      p = infinityOf(curve);
    }
    return;
  }
  modAdd(u1, u2);  // T
  modAdd(s1, s2);  // N
  // z3 = z1 z2 W
  modMul(p.z, p.z, q.z);
  modMul(p.z, p.z, w);
  // x3 = R^2 - T W^2
  ModNum w2;
  modSquare(w2, w);
  modMul(t, u1, w2);  // T W^2
  modSquare(p.x, r);
  modSub(p.x, t);
  // V = T W^2 - 2 x3; y3 = (V R - N W^3) / 2
  modSub(t, p.x);
  modSub(t, p.x);
  modMul(t, t, r);
  modMul(w2, w2, w);
  modMul(w2, w2, s1);
  modSub(t, w2);
  modHalve(t);
  p.y = t;
}

EcPoint scalarMultiply(const EllipticCurve& curve, const BigNum& k, const EcPoint& p) {
  ModNum scratch[5];
  EcPoint table[8];  // 8P .. 15P
  table[0] = p;
  for (int d = 0; d < 3; ++d) doublePoint(curve, table[0], scratch);
  for (int e = 1; e < 8; ++e) {
    table[e] = table[e - 1];
    addPoint(curve, table[e], p, scratch);
  }
  EcPoint result = infinityOf(curve);
  bool started = false;
  const unsigned bits = bnBitLength(k);
  int bit = (int)bits - 1;
  while (bit >= 0) {
    const unsigned set = (k[bit / 32] >> (bit % 32)) & 1;
    if (!set) {
      if (started) doublePoint(curve, result, scratch);
      --bit;
      continue;
    }
    if (bit < 3) {  // too few bits left for a whole window
      for (; bit >= 0; --bit) {
        if (started) doublePoint(curve, result, scratch);
        if ((k[bit / 32] >> (bit % 32)) & 1) {
          if (started) {
            addPoint(curve, result, p, scratch);
          } else {
            result = p;
            started = true;
          }
        }
      }
      break;
    }
    unsigned window = 0;
    for (int b = 0; b < 4; ++b, --bit) window = (window << 1) | ((k[bit / 32] >> (bit % 32)) & 1);
    if (started) {
      for (int d = 0; d < 4; ++d) doublePoint(curve, result, scratch);
      addPoint(curve, result, table[window - 8], scratch);
    } else {
      result = table[window - 8];
      started = true;
    }
  }
  for (auto& e : table) {
    bnWipe(e.x.value);
    bnWipe(e.y.value);
    bnWipe(e.z.value);
  }
  return result;
}

EcPoint multiplyTwo(const EllipticCurve& curve, const BigNum& k1, const EcPoint& p, const BigNum& k2,
                    const EcPoint& q) {
  ModNum scratch[5];
  // table[b1 + 2 b2]: nothing, P, Q, P + Q
  EcPoint table[4];
  table[0] = infinityOf(curve);
  table[1] = p;
  table[2] = q;
  table[3] = p;
  addPoint(curve, table[3], q, scratch);
  const unsigned b1 = bnBitLength(k1), b2 = bnBitLength(k2);
  const unsigned bits = b1 > b2 ? b1 : b2;
  EcPoint result = infinityOf(curve);
  for (unsigned bit = bits; bit-- > 0;) {
    doublePoint(curve, result, scratch);
    unsigned index = 0;
    if (bit < 32 * k1.size() && ((k1[bit / 32] >> (bit % 32)) & 1)) index |= 1;
    if (bit < 32 * k2.size() && ((k2[bit / 32] >> (bit % 32)) & 1)) index |= 2;
    if (index) addPoint(curve, result, table[index], scratch);
  }
  return result;
}

EcPoint negatePoint(const EllipticCurve& curve, const EcPoint& p) {
  if (isInfinity(p)) return infinityOf(curve);
  EcPoint r = p;
  if (bnCompare(integerOf(p.z), bnOne()) != 0) r = fromAffine(curve, toAffine(curve, p));
  ModNum negated = zeroOf(curve);
  modSub(negated, r.y);
  r.y = negated;
  return r;
}

AffinePoint toAffine(const EllipticCurve& curve, const EcPoint& p) {
  AffinePoint a;
  if (isInfinity(p)) {
    a.x = bnFromWord(0);
    a.y = bnFromWord(0);
    return a;
  }
  ModNum zi, zi2, t;
  modInverse(zi, p.z);
  modSquare(zi2, zi);
  modMul(t, p.x, zi2);
  a.x = integerOf(t);
  modMul(zi2, zi2, zi);
  modMul(t, p.y, zi2);
  a.y = integerOf(t);
  return a;
}

EcPoint fromAffine(const EllipticCurve& curve, const AffinePoint& a) {
  EcPoint p;
  p.x = residue(curve, a.x);
  p.y = residue(curve, a.y);
  p.z = residue(curve, bnOne());
  return p;
}

BigNum uOf(const EllipticCurve& curve, const EcPoint& p, int* parity) {
  if (isInfinity(p)) {
    if (parity) *parity = 0;
    return bnFromWord(0);
  }
  ModNum zi, zi2, x, y;
  modInverse(zi, p.z);
  modSquare(zi2, zi);
  modMul(x, p.x, zi2);
  modSub(x, curve.aThird);
  if (parity) {
    modMul(zi2, zi2, zi);
    modMul(y, p.y, zi2);
    *parity = (int)(integerOf(y)[0] & 1);
  }
  return integerOf(x);
}

vector<unsigned char> encodePoint(const EllipticCurve& curve, const EcPoint& p) {
  int parity = 0;
  vector<unsigned char> out = bnToBytesPadded(uOf(curve, p, &parity), 32);
  out.push_back((unsigned char)parity);
  return out;
}

EcPoint decodePoint(const EllipticCurve& curve, const vector<unsigned char>& bytes) {
  if (bytes.size() != 33) return EcPoint();
  return pointFromU(curve, bnFromBytes(bytes.data(), 32), bytes[32]);
}

bool isValidPoint(const EllipticCurve& curve, const EcPoint& p) {
  if (isInfinity(p)) return false;
  return !isInfinity(scalarMultiply(curve, bnFromWord(8), p));
}

vector<unsigned char> uBytes(const EllipticCurve& curve, const EcPoint& p) { return bnToBytes(uOf(curve, p)); }

vector<unsigned char> dropLastByte(const vector<unsigned char>& bytes) {
  if (bytes.size() == 0) return vector<unsigned char>();
  return vector<unsigned char>(bytes.begin(), bytes.end() - 1);
}

vector<unsigned char> encodeAffine(const AffinePoint& p, unsigned len) {
  vector<unsigned char> out;
  out.push_back(0x04);
  vector<unsigned char> tmp = bnToBytesPadded(p.x, len);
  CRYPTO_CHECK(tmp.size() == len, "ec", 28);
  out.append(tmp.data(), tmp.size());
  tmp = bnToBytesPadded(p.y, len);
  CRYPTO_CHECK(tmp.size() == len, "ec", 32);
  out.append(tmp.data(), tmp.size());
  return out;
}

AffinePoint decodeAffine(const vector<unsigned char>& bytes) {
  AffinePoint a;
  if (bytes.size() == 0 || bytes[0] != 0x04) {
    a.x = bnFromWord(0);
    a.y = bnFromWord(0);
    return a;
  }
  const size_t half = (bytes.size() - 1) / 2;
  a.x = bnFromBytes(bytes.data() + 1, half);
  a.y = bnFromBytes(bytes.data() + 1 + half, bytes.size() - 1 - half);
  return a;
}
