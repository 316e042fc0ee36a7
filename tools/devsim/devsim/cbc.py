"""Session cipher: plaintext || HMAC-SHA1 || padding, AES-128 in CBC mode,
and the session frame [L big-endian][16-byte IV][L bytes ciphertext]."""

import hashlib
import hmac
import os
import struct
import threading

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

BLOCK = 16
MAC_LEN = 20
FRAME_HEADER = 18
MAX_CIPHERTEXT = 65520  # largest whole-block length the 16-bit field holds


def hkdf_sha1(ikm, length, salt=b"", info=b""):
    prk = hmac.new(salt, ikm, hashlib.sha1).digest()
    out, t, i = b"", b"", 1
    while len(out) < length:
        t = hmac.new(prk, t + info + bytes((i,)), hashlib.sha1).digest()
        out += t
        i += 1
    return out[:length]


def cipher_length(n):
    return n + MAC_LEN + BLOCK - ((n + MAC_LEN) % BLOCK)


class CbcCipher:
    """One direction of the session: 36 bytes of key material, AES key then MAC key.

    Each way keeps one AES context for every message, as a context costs
    more to make than a chunk of file data costs to cipher: the context's
    chain ends in the last ciphertext block it saw, so the first block of
    the next message is corrected for the message's own IV."""

    def __init__(self, material):
        if len(material) != 36:
            raise ValueError("key material must be 36 bytes")
        self.aes_key = bytes(material[:16])
        self.mac_key = bytes(material[16:36])
        self._aes = algorithms.AES(self.aes_key)
        self._lock = threading.Lock()
        self._encryptor, self._decryptor = _Chain(), _Chain()

    def mac(self, data):
        return hmac.digest(self.mac_key, data, "sha1")

    def encrypt(self, plain, iv):
        plain = bytes(plain)
        pad = BLOCK - ((len(plain) + MAC_LEN) % BLOCK)
        body = plain + self.mac(plain) + bytes((pad - 1,)) * pad
        with self._lock:
            chain = self._encryptor
            if chain.context is None:
                chain.context = Cipher(self._aes, modes.CBC(bytes(iv))).encryptor()
            else:
                body = _xor3(body[:BLOCK], iv, chain.last) + body[BLOCK:]
            out = chain.context.update(body)
            chain.last = out[-BLOCK:]
        return out

    def decrypt(self, ct, iv):
        """Plaintext, or None for a bad length, MAC or padding."""
        n = len(ct)
        if n == 0 or n % BLOCK or n < MAC_LEN + 1:
            return None
        ct = bytes(ct)
        with self._lock:
            chain = self._decryptor
            if chain.context is None:
                chain.context = Cipher(self._aes, modes.CBC(bytes(iv))).decryptor()
                out = chain.context.update(ct)
            else:
                out = chain.context.update(ct)
                out = _xor3(out[:BLOCK], iv, chain.last) + out[BLOCK:]
            chain.last = ct[-BLOCK:]
        q = out[-1] + 1
        bad_pad = q > n - MAC_LEN
        if bad_pad:
            q = 0
        size = n - MAC_LEN - q
        if not hmac.compare_digest(self.mac(out[:size]), out[size:size + MAC_LEN]):
            return None
        if bad_pad or any(b != q - 1 for b in out[n - q:]):
            return None
        return out[:size]


class _Chain:
    """An AES-CBC context and the last ciphertext block of its chain."""

    def __init__(self):
        self.context = None
        self.last = None


def _xor3(a, b, c):
    return (int.from_bytes(a, "big") ^ int.from_bytes(b, "big") ^ int.from_bytes(c, "big")).to_bytes(BLOCK, "big")


def seal(cipher, plain, iv=None):
    """One session frame carrying `plain`."""
    iv = os.urandom(BLOCK) if iv is None else bytes(iv)
    ct = cipher.encrypt(plain, iv)
    if len(ct) > MAX_CIPHERTEXT:
        raise ValueError("message too large for one session frame")
    return struct.pack(">H", len(ct)) + iv + ct


class FrameError(Exception):
    pass


class FrameReader:
    """Collects session-frame bytes and opens every complete frame."""

    def __init__(self, cipher):
        self.cipher = cipher
        self.buf = bytearray()

    def feed(self, data):
        return list(self.opened(data))

    def opened(self, data):
        """Adds data and yields the plaintext of each complete frame in turn,
        so that the frames before a bad one are still handed on."""
        self.buf += data
        while len(self.buf) >= 2:
            size = (self.buf[0] << 8) | self.buf[1]
            if len(self.buf) < FRAME_HEADER + size:
                return
            iv = bytes(self.buf[2:FRAME_HEADER])
            plain = self.cipher.decrypt(self.buf[FRAME_HEADER:FRAME_HEADER + size], iv)
            if plain is None:
                raise FrameError("decryption failed")
            del self.buf[:FRAME_HEADER + size]
            yield plain
