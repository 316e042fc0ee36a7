"""Device side of the secure session on link channel 6.

Login (plain bytes, one send each):
  program: user name, 0x00, 33-byte public key
  device:  challenge, 33 bytes (or 49 with a 16-byte salt)
  program: response, 24 bytes (32 in the salted variant)
  device:  final answer
then session frames both ways (cbc.seal / cbc.FrameReader)."""

import os

from . import auth, cbc, framing
from .link import SessionChannel

PUBLIC_KEY_LEN = 33

WAIT_CHALLENGE, WAIT_RESPONSE, OPEN, FAILED = range(4)


class SecureChannel(SessionChannel):
    channel = framing.CH_SECURE
    frame_error = cbc.FrameError
    header_len = cbc.FRAME_HEADER

    def __init__(self, link):
        self.link = link
        self.sim = link.sim
        self.faults = link.faults
        self.state = WAIT_CHALLENGE
        self.buf = bytearray()
        self.login = None
        self.send_cipher = None
        self.reader = None
        self.user = None

    def log(self, text):
        self.link.log("secure: " + text)

    def _keyed(self):
        return self.state == OPEN and not self.faults.on("no-secure")

    def on_frame(self, byte, payload):
        if self.faults.on("no-secure"):
            return
        if self.state == OPEN:
            self._on_session_bytes(payload)
            return
        if byte != framing.CONTINUATION:
            self.buf = bytearray()
        self.buf += payload
        if self.state in (WAIT_CHALLENGE, FAILED):
            zero = self.buf.find(0)
            if zero >= 0 and len(self.buf) >= zero + 1 + PUBLIC_KEY_LEN:
                unit, self.buf = bytes(self.buf), bytearray()
                self._on_first_challenge(unit[:zero], unit[zero + 1:])
            elif len(payload) < framing.MAX_PAYLOAD:
                self.log("malformed first challenge (%d bytes)" % len(self.buf))
                self.buf = bytearray()
                self.link.close("malformed first challenge")
        elif self.state == WAIT_RESPONSE:
            if len(payload) < framing.MAX_PAYLOAD:
                unit, self.buf = bytes(self.buf), bytearray()
                self._on_response(unit)

    def _on_first_challenge(self, name, public_key):
        if len(public_key) != PUBLIC_KEY_LEN:
            self.log("first challenge with a %d-byte key" % len(public_key))
            self.link.close("bad first challenge")
            return
        self.user = name.decode("utf-8", "replace")
        self.log("login of %r" % self.user)
        if self.faults.take("bad-challenge"):
            self.state = FAILED
            self.link.send(self.channel, os.urandom(40))
            return
        self.login = auth.DeviceLogin(self.sim.config, name, public_key)
        challenge = self.login.challenge()
        if challenge is None:
            self.log("client key is not a valid point")
            self.state = FAILED
            self.link.close("bad client key")
            return
        self.state = WAIT_RESPONSE
        self.link.send(self.channel, challenge)

    def _on_response(self, response):
        ok, answer = self.login.check(response)
        if self.faults.take("bad-proof"):
            ok = False
            answer = bytes(b ^ 0x01 for b in answer) if answer else b"\x00" * 32
        if not ok:
            self.link.send(self.channel, answer)
            self.log("login of %r failed" % self.user)
            self.state = FAILED
            self.login = None
            return
        send_material, recv_material = self.login.session_materials()
        self.login = None
        # Open before the answer leaves, and under the link's lock, so that no
        # message pushed from another thread is lost or overtakes the answer.
        with self.link.lock:
            self.send_cipher = cbc.CbcCipher(send_material)
            self.reader = cbc.FrameReader(cbc.CbcCipher(recv_material))
            self.state = OPEN
            self.link.session = self
            self.link.send(self.channel, answer)
        self.sim.logged_in(self.link, self.user, "salted" if self.sim.config.salted else "ec")

    def _corrupt(self, frame):
        frame[-cbc.MAC_LEN - 1] ^= 0x40  # inside the ciphertext

    def send_plain(self, flat):
        """Seals a flattened message into one session frame and sends it."""
        if self.state != OPEN:
            return
        self._send_frame(cbc.seal(self.send_cipher, flat))
