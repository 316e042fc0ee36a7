"""Differential tests of the crypto library against python3-cryptography,
hashlib and Python integers, on random inputs."""

import hashlib
import hmac
import random
import unittest
import warnings

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import serialization

from crypto_helper import command, run_helper, run_helper_raw

P = 2 ** 255 - 19
rng = random.Random(20240611)


def rbytes(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def ihex(v):
    """An integer as big-endian hex bytes, the helper's form."""
    s = "%x" % v
    return ("0" + s) if len(s) % 2 else s


class Digests(unittest.TestCase):
    def test_hashes_and_hmac_on_random_lengths(self):
        cases, expect = [], []
        for n in list(range(0, 130)) + [rng.randrange(130, 2000) for _ in range(10)]:
            data = rbytes(n)
            for name in ("sha1", "sha256", "md5"):
                cases.append(getattr(command, name)(data))
                expect.append(hashlib.new(name, data).hexdigest())
            key = rbytes(rng.choice([0, 1, 20, 63, 64, 65, 100, 200]))
            for name, alg in (("hmac1", "sha1"), ("hmac256", "sha256")):
                cases.append(getattr(command, name)(key, data))
                expect.append(hmac.new(key, data, alg).hexdigest())
        self.assertEqual(run_helper(cases), expect)

    def test_hkdf_on_random_inputs(self):
        cases, expect = [], []
        for _ in range(60):
            salt, info, ikm = rbytes(rng.choice([0, 5, 20, 80])), rbytes(rng.choice([0, 7, 30])), rbytes(rng.randrange(1, 90))
            for name, alg, hl in (("hkdf1", hashes.SHA1(), 20), ("hkdf256", hashes.SHA256(), 32)):
                length = rng.choice([1, 16, 36, hl, hl + 1, 100])
                cases.append(getattr(command, name)(salt, info, ikm, length))
                expect.append(HKDF(alg, length, salt or None, info).derive(ikm).hex())
        self.assertEqual(run_helper(cases), expect)


A = 486662
N = 2 ** 252 + 27742317777372353535851937790883648493


def sqrt_even(w):
    """The even square root of w modulo P, or None."""
    if w == 0 or pow(w, (P - 1) // 2, P) != 1:
        return None
    v = pow(w, (P + 3) // 8, P)
    if v * v % P != w:
        v = v * pow(2, (P - 1) // 4, P) % P
    return P - v if v & 1 else v


def mont_add(p, q):
    """Affine addition on v^2 = u^3 + A u^2 + u; None is infinity."""
    if p is None:
        return q
    if q is None:
        return p
    (u1, v1), (u2, v2) = p, q
    if u1 == u2 and (v1 + v2) % P == 0:
        return None
    if p == q:
        lam = (3 * u1 * u1 + 2 * A * u1 + 1) * pow(2 * v1, -1, P) % P
    else:
        lam = (v2 - v1) * pow(u2 - u1, -1, P) % P
    u3 = (lam * lam - A - u1 - u2) % P
    return u3, (lam * (u1 - u3) - v1) % P


def mont_mul(k, p):
    r = None
    for bit in bin(k)[2:]:
        r = mont_add(r, r)
        if bit == "1":
            r = mont_add(r, p)
    return r


class Ciphers(unittest.TestCase):
    def test_aes_cbc_matches(self):
        cases, expect = [], []
        for _ in range(50):
            key, iv, data = rbytes(16), rbytes(16), rbytes(16 * rng.randrange(1, 20))
            enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
            ct = enc.update(data) + enc.finalize()
            cases += [command.cbcenc(key, iv, data), command.cbcdec(key, iv, ct)]
            expect += [ct.hex(), data.hex()]
        self.assertEqual(run_helper(cases), expect)

    def test_session_cipher_matches_an_independent_build(self):
        cases, expect = [], []
        # Lengths at the edges of the slices the MAC and the chain are taken in,
        # and a file chunk's message.
        edges = [63, 64, 65, 216, 235, 236, 237, 255, 256, 257, 511, 512, 513, 32230]
        for n in list(range(0, 40)) + edges + [rng.randrange(40, 3000) for _ in range(10)]:
            aes_key, mac_key, iv, data = rbytes(16), rbytes(20), rbytes(16), rbytes(n)
            mac = hmac.new(mac_key, data, "sha1").digest()
            pad = 16 - ((n % 16 + 20) % 16)
            plain = data + mac + bytes([pad - 1]) * pad
            enc = Cipher(algorithms.AES(aes_key), modes.CBC(iv)).encryptor()
            ct = enc.update(plain) + enc.finalize()
            cases += [command.seal(aes_key, mac_key, iv, data), command.open(aes_key, mac_key, iv, ct)]
            expect += [ct.hex(), "%d %s" % (n, data.hex() or "-")]
            # Any flipped bit is refused.
            bad = bytearray(ct)
            bad[rng.randrange(len(bad))] ^= 1 << rng.randrange(8)
            cases.append(command.open(aes_key, mac_key, iv, bytes(bad)))
            expect.append("-1")
        self.assertEqual(run_helper(cases), expect)


    def test_cfb_with_an_8_byte_cipher_stops_the_process(self):
        code, output = run_helper_raw([command.sha1(b""), command.cfbdes(), command.sha1(b"")])
        self.assertNotEqual(code, 0)
        self.assertIn("da39a3ee5e6b4b0d3255bfef95601890afd80709", output)
        self.assertIn("Assertion failed: cipher.blockLength() == 16, file cbc, line 48", output)
        self.assertNotIn("survived", output)


class Curve(unittest.TestCase):
    def test_u_coordinate_equals_x25519_for_clamped_scalars(self):
        cases, expect = [], []
        for _ in range(20):
            priv = X25519PrivateKey.generate()
            raw = bytearray(priv.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                               serialization.NoEncryption()))
            raw[0] &= 248
            raw[31] = (raw[31] & 127) | 64
            k = int.from_bytes(raw, "little")
            pub = priv.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
            cases.append(command.ec(k))
            expect.append(pub[::-1].hex())
        self.assertEqual(run_helper(cases), expect)

    def test_square_roots_and_points(self):
        cases, expect = [], []
        for _ in range(40):
            u = rng.randrange(P + 50)
            cases.append(command.point(u, 0))
            if sqrt_even((u ** 3 + A * u * u + u) % P) is None:
                expect.append("none")
                continue
            expect.append((u % P).to_bytes(32, "big").hex() + "00 valid")
        self.assertEqual(run_helper(cases), expect)


    def test_difference_of_points_also_equal_and_opposite(self):
        points = []
        while len(points) < 6:
            u = rng.randrange(P)
            v = sqrt_even((u ** 3 + A * u * u + u) % P)
            if v is not None:
                points.append((u, v if rng.getrandbits(1) else P - v))
        pairs = [(p, q) for p in points[:3] for q in points[3:]] + [(p, p) for p in points[:2]] + \
            [(p, (p[0], (P - p[1]) % P)) for p in points[2:4]]
        cases, expect = [], []
        for p, q in pairs:
            cases.append(command.ecsub(p[0], p[1] & 1, q[0], q[1] & 1))
            r = mont_add(p, (q[0], (P - q[1]) % P))
            expect.append("inf" if r is None else r[0].to_bytes(32, "big").hex() + "%02x" % (r[1] & 1))
        self.assertEqual(run_helper(cases), expect)

    def test_scalar_mul_add_modulo_the_order(self):
        edges = [0, 1, N - 1, N, N + 1, 2 ** 252, 8 * N, 2 ** 255, 2 ** 256 - 1]
        triples = [(a, b, c) for a in edges for b in edges[::2] for c in (0, N - 1, 2 ** 256 - 1)] + \
            [(rng.getrandbits(256), rng.getrandbits(256), rng.getrandbits(256)) for _ in range(60)]
        cases = [command.muladd(a, b, c) for a, b, c in triples]
        expect = [ihex((a * b + c) % N) for a, b, c in triples]
        self.assertEqual(run_helper(cases), expect)


class Field(unittest.TestCase):
    def test_both_representations_against_python_integers(self):
        edges = [0, 1, 2, 18, 19, P - 1, P, P + 1, P + 18, 2 ** 255 - 1, 2 ** 255, 2 ** 256 - 1,
                 2 ** 51 - 1, 2 ** 51, 2 ** 26, 2 ** 26 - 1]
        values = edges + [rng.getrandbits(256) for _ in range(40)]
        cases, expect = [], []
        for i, a in enumerate(values):
            b = values[(i * 7 + 3) % len(values)]
            am, bm = a % P, b % P
            for op, want in (("get", am), ("mul", am * bm), ("sq", am * am), ("add", am + bm),
                             ("sub", am - bm), ("inv", pow(am, P - 2, P)), ("pow22523", pow(am, (P - 5) // 8, P))):
                cases.append(command.fe(op, a, b))
                expect.append(ihex(want % P))
            small = rng.choice([0, 1, 121665, 973324, 2 ** 20 - 1])
            cases.append(command.fe("small", a, small))
            expect.append(ihex(am * small % P))
            cases.append(command.fe("eq", a, am + P if am < 2 ** 256 - P else am))
            expect.append("eq")
        self.assertEqual(run_helper(cases), expect)

    def test_scalar_multiplication_of_any_scalar_and_point(self):
        # Unclamped scalars of every size up to 256 bits, and those around
        # the order, where the ladder's last steps meet infinity.
        points = []
        while len(points) < 4:
            u = rng.randrange(1, P)
            v = sqrt_even((u ** 3 + A * u * u + u) % P)
            if v is not None:
                points.append((u, v))
        points.append((9, sqrt_even((9 ** 3 + A * 81 + 9) % P)))
        scalars = [0, 1, 2, 3, 8, N - 1, N, N + 1, 8 * N - 1, 2 ** 256 - 1] + \
            [rng.getrandbits(rng.choice([1, 5, 31, 32, 33, 128, 252, 255, 256])) for _ in range(30)]
        cases, expect = [], []
        pairs = [(k, p) for k in scalars[:10] for p in (points[0], points[-1])] + \
            [(k, points[i % len(points)]) for i, k in enumerate(scalars[10:])]
        for k, (u, v) in pairs:
            parity = rng.getrandbits(1)
            base = (u, v if parity == 0 else P - v)
            cases.append(command.ecmul(k, u, parity))
            r = mont_mul(k, base)
            expect.append("inf" if r is None else r[0].to_bytes(32, "big").hex() + "%02x" % (r[1] & 1))
        self.assertEqual(run_helper(cases), expect)


class Integers(unittest.TestCase):
    def operand(self, words):
        top = rng.choice([1, 0x80000000, 0xFFFFFFFF, rng.getrandbits(32) | 1])
        return (top << (32 * (words - 1))) | rng.getrandbits(32 * (words - 1)) if words > 1 else top

    def test_bignum_against_python_integers(self):
        cases, expect = [], []
        for _ in range(150):
            a = self.operand(rng.randrange(1, 21))
            b = self.operand(rng.randrange(1, 21))
            cases += [command.bnmul(a, b), command.bnsquare(a), command.bndiv(a, b)]
            expect += [ihex(a * b), ihex(a * a), "%s %s" % (ihex(a // b), ihex(a % b))]
        for _ in range(40):  # 8-word fast paths
            a, b = rng.getrandbits(256), rng.getrandbits(256)
            cases += [command.bnmul(a, b), command.bnsquare(a)]
            expect += [ihex(a * b), ihex(a * a)]
            v = rng.getrandbits(512)
            cases.append(command.bnfold(v))
            expect.append(ihex(v % P))
        for _ in range(60):
            m = rng.getrandbits(rng.randrange(2, 700)) | 1
            a = rng.randrange(1, 2 ** 800)
            cases.append(command.bninv(a, m))
            try:
                expect.append(ihex(pow(a, -1, m)))
            except ValueError:
                expect.append("00")
        for words in range(1, 21):
            m = rng.getrandbits(32 * words) | 1 | (1 << (32 * words - 1))
            b, e = rng.getrandbits(40 * words), rng.getrandbits(rng.choice([1, 20, 100, 300, 700, 900]))
            cases.append(command.bnpow(b, e, m))
            expect.append(ihex(pow(b, e, m)))
        for _ in range(10):
            b, e = rng.randrange(P), rng.getrandbits(255)
            cases.append(command.fieldpow(b, e))
            expect.append(ihex(pow(b, e, P)))
        self.assertEqual(run_helper(cases), expect)

    def test_fixed_big_int_against_python_integers(self):
        cases, expect = [], []
        for _ in range(100):
            a = self.operand(rng.randrange(1, 68))
            b = self.operand(rng.randrange(1, 68))
            cases += [command.fxmul(a, b), command.fxsquare(a), command.fxmod(a, b)]
            expect += [ihex(a * b), ihex(a * a), ihex(a % b)]
        # Exponent sizes across the window-size steps, moduli up to 68 limbs.
        for bits in (1, 21, 22, 36, 37, 140, 141, 450, 451, 1984):
            m = rng.getrandbits(rng.choice([64, 512, 1984, 2176])) | 1
            g, e = rng.getrandbits(2000), rng.getrandbits(bits) | (1 << (bits - 1))
            cases.append(command.fxpow(g, e, m))
            expect.append(ihex(pow(g, e, m)))
        cases.append(command.fxpow(5, 3, 10))
        expect.append("fail")
        self.assertEqual(run_helper(cases), expect)


if __name__ == "__main__":
    warnings.simplefilter("ignore")
    unittest.main()
