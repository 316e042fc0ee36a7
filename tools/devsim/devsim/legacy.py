"""Legacy secure channel: Diffie-Hellman over the fixed group, then one
ChainedRc4 state per direction. Frame: [n big-endian][10 check bytes][n bytes]."""

import os
import struct

from . import constants as C
from .link import SessionChannel

CHECK_LEN = 10
HEADER = 2 + CHECK_LEN


class ChainedRc4:
    """RC4 whose steps also mix in the previous plaintext byte, re-mixed after
    every message; ten further keystream bytes check each message."""

    def __init__(self, key, drop=C.LEGACY_DROP):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 0xFF
            s[i], s[j] = s[j], s[i]
        # Unlike plain RC4, j keeps its value from the key schedule.
        i = 0
        for _ in range(drop):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j, self.k = s, i, j, 0

    def state(self):
        """259 bytes: S, then i, j and k."""
        return bytes(self.s) + bytes((self.i, self.j, self.k))

    def _process(self, data, encrypting):
        s, i, j, k = self.s, self.i, self.j, self.k
        out = bytearray(len(data))
        for n, b in enumerate(data):
            i = (i + 1) & 0xFF
            j = (j + s[i] + k) & 0xFF
            s[i], s[j] = s[j], s[i]
            o = b ^ s[(s[i] + s[j]) & 0xFF]
            out[n] = o
            k = b if encrypting else o
        j = (j + k) & 0xFF
        for x in range(256):
            j = (j + s[x]) & 0xFF
            s[x], s[j] = s[j], s[x]
        check = bytearray(CHECK_LEN)
        for n in range(CHECK_LEN):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
            check[n] = s[(s[i] + s[j]) & 0xFF]
        self.i, self.j, self.k = i, j, k
        return bytes(out), bytes(check)

    def encrypt(self, plain):
        """(ciphertext, check bytes)."""
        return self._process(plain, True)

    def decrypt(self, cipher, check):
        """Plaintext, or None when the check bytes differ (the state moves on either way)."""
        plain, mine = self._process(cipher, False)
        return plain if mine == bytes(check) else None


def to_fixed(value):
    return value.to_bytes(C.LEGACY_VALUE_LEN, "big")


def make_secret():
    return int.from_bytes(os.urandom(C.LEGACY_VALUE_LEN), "big")


def public_value(secret):
    return to_fixed(pow(C.LEGACY_GENERATOR, secret, C.LEGACY_MODULUS))


def shared_secret(secret, peer_public):
    return to_fixed(pow(int.from_bytes(peer_public, "big"), secret, C.LEGACY_MODULUS))


def states(shared, device):
    """(send state, receive state) for one side of the channel.

    The client sends with the first half of the secret and receives with the
    second; the device does the reverse."""
    first = ChainedRc4(shared[:124])
    second = ChainedRc4(shared[124:])
    return (second, first) if device else (first, second)


def seal(state, plain):
    cipher, check = state.encrypt(plain)
    return struct.pack(">H", len(plain)) + check + cipher


class LegacyError(Exception):
    pass


class FrameReader:
    def __init__(self, state):
        self.state = state
        self.buf = bytearray()

    def feed(self, data):
        return list(self.opened(data))

    def opened(self, data):
        """Adds data and yields the plaintext of each complete frame in turn."""
        self.buf += data
        while len(self.buf) >= HEADER:
            n = struct.unpack(">H", self.buf[:2])[0]
            if len(self.buf) < HEADER + n:
                return
            plain = self.state.decrypt(bytes(self.buf[HEADER:HEADER + n]), self.buf[2:HEADER])
            if plain is None:
                raise LegacyError("decryption failed")
            del self.buf[:HEADER + n]
            yield plain


class LegacyChannel(SessionChannel):
    """Device side of channel 5: answers the program's public value with its
    own, then carries messages in legacy frames."""

    frame_error = LegacyError
    header_len = HEADER

    def __init__(self, link):
        from . import framing
        self.channel = framing.CH_LEGACY
        self.link = link
        self.sim = link.sim
        self.faults = link.faults
        self.send_state = None
        self.reader = None
        self.buf = bytearray()

    def log(self, text):
        self.link.log("legacy: " + text)

    def _keyed(self):
        return self.reader is not None and not self.faults.on("no-legacy")

    def on_frame(self, byte, payload):
        if self.faults.on("no-legacy"):
            return
        if self.reader is not None:
            self._on_session_bytes(payload)
            return
        # Handshake: the program's 248-byte public value, in one link frame.
        if len(payload) != C.LEGACY_VALUE_LEN:
            self.log("bogus public value of %d bytes" % len(payload))
            self.link.close("recvd bogus data")
            return
        secret = make_secret()
        mine = public_value(secret)
        shared = shared_secret(secret, payload)
        if self.faults.take("bad-legacy-value"):
            mine = mine[:200]
        with self.link.lock:
            self.send_state, receive_state = states(shared, device=True)
            self.reader = FrameReader(receive_state)
            self.link.session = self
            self.link.send(self.channel, mine)
        self.sim.logged_in(self.link, None, "legacy")

    def _corrupt(self, frame):
        frame[2] ^= 0x01  # a check byte

    def send_plain(self, flat):
        if self.send_state is None:
            return
        self._send_frame(seal(self.send_state, flat))
