"""Login proofs of the secure session, both sides, written from the protocol.

Curve25519 is used in short Weierstrass form (x = u + A/3, y = v) with plain
affine arithmetic on Python integers; points travel as 33 bytes: u big-endian
and one byte for the parity of v. Two variants:

- 33-byte device challenge: Diffie-Hellman on the curve, then MS-CHAPv2 proofs
  (RFC 2759) over challenges derived from the shared secret;
- 49-byte device challenge (key and 16-byte salt): a salted password-verifier
  exchange on the same curve with SHA-256.

Session keys: RFC 3079 GetAsymmetricStartKey of the master secret, then
HKDF-SHA1 (empty salt and info) to 36 bytes: AES-128 key, HMAC-SHA1 key.
"""

import hashlib
import hmac
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers import Cipher, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # older python3-cryptography
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES

# Labels of the derived challenges; the program keeps the same bytes.
PEER_LABEL = b"Korvel peer challenge key."  # 26 bytes
AUTH_LABEL = b"Korvel client challenge key."  # 28 bytes
assert len(PEER_LABEL) == 26 and len(AUTH_LABEL) == 28

P = 2 ** 255 - 19
A = 486662
N = 2 ** 252 + 27742317777372353535851937790883648493
A3 = A * pow(3, -1, P) % P
WA = (3 - A * A) * pow(3, -1, P) % P  # Weierstrass a

AUTH_MAGIC1 = b"Magic server to client signing constant"
AUTH_MAGIC2 = b"Pad to make it do more than one iteration"
MPPE_MAGIC1 = b"This is the MPPE Master Key"
MPPE_MAGIC2 = b"On the client side, this is the send key; on the server side, it is the receive key."
MPPE_MAGIC3 = b"On the client side, this is the receive key; on the server side, it is the send key."
SHS_PAD1 = bytes(40)
SHS_PAD2 = b"\xf2" * 40


# ---- curve ------------------------------------------------------------------

def on_curve(pt):
    if pt is None:
        return True
    x, y = pt
    # b of the Weierstrass form follows from the base point.
    return (y * y - (x ** 3 + WA * x)) % P == _B


def _sqrt(w):
    """A square root of w mod P, or None."""
    w %= P
    if w == 0:
        return 0
    r = pow(w, (P + 3) // 8, P)
    if r * r % P != w:
        r = r * pow(2, (P - 1) // 4, P) % P
    return r if r * r % P == w else None


def point_from_u(u, parity=0):
    u %= P
    w = (u * u * u + A * u * u + u) % P
    if w == 0:
        return None
    v = _sqrt(w)
    if v is None:
        return None
    if v & 1 != parity:
        v = P - v
    return ((u + A3) % P, v)


def add(p1, p2):
    if p1 is None:
        return p2
    if p2 is None:
        return p1
    (x1, y1), (x2, y2) = p1, p2
    if x1 == x2:
        if (y1 + y2) % P == 0:
            return None
        lam = (3 * x1 * x1 + WA) * pow(2 * y1, -1, P) % P
    else:
        lam = (y2 - y1) * pow(x2 - x1, -1, P) % P
    x3 = (lam * lam - x1 - x2) % P
    return (x3, (lam * (x1 - x3) - y1) % P)


def neg(pt):
    return None if pt is None else (pt[0], (-pt[1]) % P)


def mul(k, pt):
    """k x pt by double-and-add from the low bit."""
    result = None
    while k > 0:
        if k & 1:
            result = add(result, pt)
        pt = add(pt, pt)
        k >>= 1
    return result


def is_valid(pt):
    return pt is not None and on_curve(pt) and mul(8, pt) is not None


def u_of(pt):
    return 0 if pt is None else (pt[0] - A3) % P


def encode(pt):
    if pt is None:
        return bytes(33)
    return u_of(pt).to_bytes(32, "big") + bytes([pt[1] & 1])


def decode(data):
    if len(data) != 33:
        return None
    return point_from_u(int.from_bytes(data[:32], "big"), data[32])


def u_bytes(pt):
    """u big-endian without leading zero bytes."""
    u = u_of(pt)
    return u.to_bytes((u.bit_length() + 7) // 8, "big")


BASE = point_from_u(9, 0)
_B = (BASE[1] ** 2 - (BASE[0] ** 3 + WA * BASE[0])) % P


def public_key(k):
    return encode(mul(k, BASE))


def x25519_u(k):
    """u of k x base, for comparison with RFC 7748."""
    return u_of(mul(k, BASE))


# ---- hashes and RFC 2759 / 3079 ---------------------------------------------

def sha1(*parts):
    return hashlib.sha1(b"".join(parts)).digest()


def sha256(*parts):
    return hashlib.sha256(b"".join(parts)).digest()


def _md4(data):
    """MD4 (RFC 1320); the runtime's OpenSSL may not offer it."""
    def rol(x, n):
        x &= 0xFFFFFFFF
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF

    msg = bytearray(data) + b"\x80"
    while len(msg) % 64 != 56:
        msg.append(0)
    msg += (8 * len(data) % 2 ** 64).to_bytes(8, "little")
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for off in range(0, len(msg), 64):
        x = [int.from_bytes(msg[off + 4 * i:off + 4 * i + 4], "little") for i in range(16)]
        a, b, c, d = h
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            a, b, c, d = d, rol(a + ((b & c) | (~b & d)) + x[k], s), b, c
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            a, b, c, d = d, rol(a + ((b & c) | (b & d) | (c & d)) + x[k] + 0x5A827999, s), b, c
        for i in range(16):
            k = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i]
            s = (3, 9, 11, 15)[i % 4]
            a, b, c, d = d, rol(a + (b ^ c ^ d) + x[k] + 0x6ED9EBA1, s), b, c
        h = [(h[0] + a) & 0xFFFFFFFF, (h[1] + b) & 0xFFFFFFFF, (h[2] + c) & 0xFFFFFFFF, (h[3] + d) & 0xFFFFFFFF]
    return b"".join(v.to_bytes(4, "little") for v in h)


def md4(data):
    return _md4(data)


def base_user_name(name):
    return name.split(b"+", 1)[0]


def challenge_key(secret, key, peer):
    return sha1(secret, key, SHS_PAD1, PEER_LABEL if peer else AUTH_LABEL, SHS_PAD2)[:16]


def challenge_hash(peer_challenge, auth_challenge, name):
    return sha1(peer_challenge, auth_challenge, name)[:8]


def nt_password_hash(password):
    # Bytes become 16-bit units with a zero high byte; 256 characters at most.
    return md4(b"".join(bytes([c, 0]) for c in password[:256]))


def _des_key(seven):
    bits = int.from_bytes(seven, "big")
    return bytes((((bits >> (49 - 7 * i)) & 0x7F) << 1) for i in range(8))


def _des(key, block):
    enc = Cipher(TripleDES(key * 3), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def challenge_response(name, password, auth_challenge, peer_challenge):
    """(challenge, password hash hash, NT-Response) of RFC 2759."""
    challenge = challenge_hash(peer_challenge, auth_challenge, name)
    pw_hash = nt_password_hash(password)
    z = pw_hash + bytes(5)
    nt = b"".join(_des(_des_key(z[7 * i:7 * i + 7]), challenge) for i in range(3))
    return challenge, md4(pw_hash), nt


def authenticator_response(pw_hash_hash, nt_response, challenge):
    d = sha1(pw_hash_hash, nt_response, AUTH_MAGIC1)
    return b"S=" + sha1(d, challenge, AUTH_MAGIC2).hex().upper().encode()


def get_master_key(pw_hash_hash, nt_response):
    return sha1(pw_hash_hash, nt_response, MPPE_MAGIC1)[:16]


def get_asymmetric_start_key(master, is_send, is_server):
    return sha1(master, SHS_PAD1, MPPE_MAGIC3 if is_send == is_server else MPPE_MAGIC2, SHS_PAD2)[:16]


def session_key_material(master, is_send, is_server):
    """36 bytes: AES-128 key, then HMAC-SHA1 key."""
    start = get_asymmetric_start_key(master, is_send, is_server)
    return HKDF(hashes.SHA1(), 36, None, b"").derive(start)


def password_key(name, password, salt):
    return sha256(salt, sha256(name, b":", password))


def verifier(name, password, salt):
    """The 33-byte verifier V = x x base point that the device keeps."""
    return public_key(int.from_bytes(password_key(name, password, salt), "big"))


def hash_to_curve(data):
    t = int.from_bytes(sha256(data), "big")
    while True:
        tb = t.to_bytes((t.bit_length() + 7) // 8, "big")
        pt = point_from_u(int.from_bytes(sha256(tb), "big"), 0)
        if pt is not None and is_valid(pt):
            return pt
        t += 1


# ---- the two sides ----------------------------------------------------------

def _scalar(random):
    return int.from_bytes(random, "big")


class ClientLogin:
    """The program's side (what the program sends and expects)."""

    def __init__(self, user, password, random=None):
        self.user = user if isinstance(user, bytes) else user.encode()
        self.password = password if isinstance(password, bytes) else password.encode()
        self.private = _scalar(random or os.urandom(32))
        self.public = public_key(self.private)
        self.salted = False
        self.expected = None
        self.master = None

    def first_challenge(self):
        return self.user + b"\x00" + self.public

    def step(self, challenge):
        """The reply to the device's challenge; b"" when it is rejected."""
        name = base_user_name(self.user)
        if len(challenge) == 33:
            d = decode(challenge)
            if not is_valid(d):
                return b""
            master = u_bytes(mul(self.private, d))
            peer = challenge_key(master, challenge, True)
            auth = challenge_key(master, self.public, False)
            ch, hh, nt = challenge_response(name, self.password, auth, peer)
            self.master, self.expected = master, authenticator_response(hh, nt, ch)
            return nt
        if len(challenge) == 49:
            key, salt = challenge[:33], challenge[33:]
            d = decode(key)
            if not is_valid(d):
                return b""
            h = sha256(self.public[:32], key[:32])
            x = int.from_bytes(password_key(name, self.password, salt), "big")
            c = hash_to_curve(public_key(x)[:32])
            s = (self.private + int.from_bytes(h, "big") * x) % N
            z = u_bytes(mul(s, add(d, neg(c))))
            m1 = sha256(h, z)
            self.master, self.expected, self.salted = sha256(z), sha256(h, m1, z), True
            return m1
        return b""

    def check(self, answer):
        if self.expected is None:
            return False
        if self.salted:
            return hmac.compare_digest(answer, self.expected)
        return self.expected in answer

    def session_materials(self):
        """(send, receive) key material of the program."""
        return (session_key_material(self.master, True, False),
                session_key_material(self.master, False, False))


class DeviceLogin:
    """The device's side: makes the challenge, checks the response, answers."""

    def __init__(self, user, password, client_public, salted=False, salt=None, random=None):
        self.user = user if isinstance(user, bytes) else user.encode()
        self.password = password if isinstance(password, bytes) else password.encode()
        self.client_public = bytes(client_public)
        self.salted = salted
        self.salt = salt if salt is not None else os.urandom(16)
        self.secret = _scalar(random or os.urandom(32)) % N or 1
        self.master = None
        self._expected_response = None
        self._answer = None

    def challenge(self):
        """33 or 49 bytes; b"" when the program's key is no valid point."""
        a = decode(self.client_public)
        if not is_valid(a):
            return b""
        name = base_user_name(self.user)
        if not self.salted:
            key = public_key(self.secret)
            master = u_bytes(mul(self.secret, a))
            peer = challenge_key(master, key, True)
            auth = challenge_key(master, self.client_public, False)
            ch, hh, nt = challenge_response(name, self.password, auth, peer)
            self.master = master
            self._expected_response = nt
            self._answer = authenticator_response(hh, nt, ch)
            return key
        v = decode(verifier(name, self.password, self.salt))
        c = hash_to_curve(encode(v)[:32])
        key = encode(add(mul(self.secret, BASE), c))
        h = sha256(self.client_public[:32], key[:32])
        z = u_bytes(mul(self.secret, add(a, mul(int.from_bytes(h, "big"), v))))
        m1 = sha256(h, z)
        self.master = sha256(z)
        self._expected_response = m1
        self._answer = sha256(h, m1, z)
        return key + self.salt

    def check(self, response):
        """(proved, final answer to send)."""
        if self._expected_response is None:
            return False, b""
        if hmac.compare_digest(bytes(response), self._expected_response):
            return True, self._answer
        return False, b""

    def session_materials(self):
        """(send, receive) key material of the device."""
        return (session_key_material(self.master, True, True),
                session_key_material(self.master, False, True))
