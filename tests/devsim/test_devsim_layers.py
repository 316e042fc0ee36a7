import hashlib
import hmac
import os
import sys
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

from devsim import cbc, framing, legacy  # noqa: E402
from devsim import constants as C  # noqa: E402


class Framing(unittest.TestCase):
    def test_frame_layout(self):
        data = bytes(range(256)) * 3
        cases = [
            (6, b"", [(0, 6)]),
            (3, data[:255], [(255, 3)]),
            (3, data[:256], [(255, 3), (1, 0xFF)]),
            (2, data[:600], [(255, 2), (255, 0xFF), (90, 0xFF)]),
        ]
        for channel, payload, heads in cases:
            with self.subTest(n=len(payload)):
                wire = framing.frame(channel, payload)
                self.assertEqual(len(wire), len(payload) + 2 * len(heads))
                frames = framing.frame_list(channel, payload)
                self.assertEqual([(f[0], f[1]) for f in frames], heads)
                self.assertEqual(b"".join(f[2:] for f in frames), payload)

    def test_long_sends_match_a_frame_by_frame_walk(self):
        # File chunks take the framer's and deframer's bulk paths: the sends
        # end in a short frame, on a full frame, and hold a stray 255-byte
        # frame of another channel between continuations.
        def walk(channel, payload):
            heads = [(min(len(payload), 255), channel)]
            heads += [(len(payload[p:p + 255]), 0xFF) for p in range(255, len(payload), 255)]
            return heads
        payloads = [(6, os.urandom(32544)), (2, os.urandom(255 * 130)), (6, os.urandom(255 * 3 + 1))]
        wire, want = b"", []
        for channel, payload in payloads:
            heads = walk(channel, payload)
            self.assertEqual([(f[0], f[1]) for f in framing.frame_list(channel, payload)], heads)
            wire += framing.frame(channel, payload)
            want += [(b if b != 0xFF else channel, payload[i * 255:i * 255 + n]) for i, (n, b) in enumerate(heads)]
        stray = bytes((255, 3)) + bytes(255)
        cut = 2 + 255 + 257 * 40
        wire = wire[:cut] + stray + wire[cut:]
        want.insert(41, (3, bytes(255)))
        for piece in (len(wire), 1000, 257 * 7 + 3):
            with self.subTest(piece=piece):
                d, got = framing.Deframer(), []
                for at in range(0, len(wire), piece):
                    got += [(c, p) for c, fs in d.runs(wire[at:at + piece]) for _, p in fs]
                self.assertEqual([p for _, p in got], [p for _, p in want])
                # The stray frame keeps its channel (and the continuations
                # after it follow that channel, as the link reads them).
                self.assertEqual([c for c, _ in got[:42]], [c for c, _ in want[:42]])

    def test_deframer_resolves_continuations_and_waits_for_whole_frames(self):
        d = framing.Deframer()
        self.assertEqual(d.feed(b"\x01\xff\x41"), [(0xFF, 255, b"A")])  # continuation before any frame
        wire = framing.frame(2, b"x" * 300) + framing.frame(6, b"y")
        got = d.feed(wire[:100])
        self.assertEqual(got, [])
        got = d.feed(wire[100:])
        self.assertEqual([(b, c, len(p)) for b, c, p in got], [(2, 2, 255), (0xFF, 2, 45), (6, 6, 1)])

    def test_deframer_runs_keep_order_and_channel_across_feeds(self):
        wire = framing.frame(2, b"x" * 300) + framing.frame(2, b"z") + framing.frame(6, b"y" * 260) \
            + framing.frame(2, b"w")
        want = [(2, [(2, 255), (0xFF, 45), (2, 1)]), (6, [(6, 255), (0xFF, 5)]), (2, [(2, 1)])]
        runs = framing.Deframer().runs(wire)
        self.assertEqual([(c, [(b, len(p)) for b, p in fs]) for c, fs in runs], want)
        self.assertEqual(b"".join(p for _, fs in runs for _, p in fs), b"x" * 300 + b"z" + b"y" * 260 + b"w")
        # Fed a byte at a time, a continuation still belongs to the channel before it.
        d = framing.Deframer()
        frames = [(c, b, p) for i in range(len(wire)) for c, fs in d.runs(wire[i:i + 1]) for b, p in fs]
        self.assertEqual(frames, [(c, b, p) for c, fs in runs for b, p in fs])

    def test_unit_assembler_rebuilds_sends(self):
        u = framing.UnitAssembler()
        units = []
        for payload in (b"a" * 255, b"b" * 10, b"c" * 255, b"d" * 255):
            for f in framing.frame_list(5, payload):
                units += u.feed(f[1], f[2:])
        units += u.feed(5, b"end")
        self.assertEqual(units, [b"a" * 255, b"b" * 10, b"c" * 255, b"d" * 255, b"end"])


class SessionCipher(unittest.TestCase):
    KEY = bytes(range(36))

    def test_hkdf_sha1_rfc5869_case7(self):
        okm = cbc.hkdf_sha1(b"\x0c" * 22, 42)
        self.assertEqual(okm.hex(), "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423"
                                    "b0d1f27ebba6f5e5673a081d70cce7acfc48")

    def test_lengths(self):
        for n, want in ((0, 32), (11, 32), (12, 48), (28, 64)):
            self.assertEqual(cbc.cipher_length(n), want)
            self.assertEqual(len(cbc.CbcCipher(self.KEY).encrypt(b"p" * n, bytes(16))), want)
            frame = cbc.seal(cbc.CbcCipher(self.KEY), b"p" * n)
            self.assertEqual((len(frame), frame[:2]), (18 + want, want.to_bytes(2, "big")))

    def test_layout_against_plain_aes_and_hmac(self):
        # One cipher for every message, as a session has, each with its own IV.
        c = cbc.CbcCipher(self.KEY)
        for plain in (b"", b"q" * 12, b"r" * 99, os.urandom(32300)):
            iv = os.urandom(16)
            ct = c.encrypt(plain, iv)
            dec = Cipher(algorithms.AES(self.KEY[:16]), modes.CBC(iv)).decryptor()
            body = dec.update(ct) + dec.finalize()
            mac = hmac.new(self.KEY[16:], plain, hashlib.sha1).digest()
            pad = len(ct) - len(plain) - 20
            self.assertTrue(1 <= pad <= 16)
            self.assertEqual(body, plain + mac + bytes((pad - 1,)) * pad)
            # And back through one cipher, the message made by plain AES.
            enc = Cipher(algorithms.AES(self.KEY[:16]), modes.CBC(iv)).encryptor()
            self.assertEqual(c.decrypt(enc.update(body) + enc.finalize(), iv), plain)

    def test_round_trip_and_rejections(self):
        c = cbc.CbcCipher(self.KEY)
        iv = bytes(16)
        for n in range(0, 101):
            self.assertEqual(c.decrypt(c.encrypt(bytes(n), iv), iv), bytes(n))
        ct = bytearray(c.encrypt(b"hello", iv))
        for bad in (b"", ct[:-1], ct[:16]):
            self.assertIsNone(c.decrypt(bytes(bad), iv))
        for i in range(len(ct)):
            flipped = bytearray(ct)
            flipped[i] ^= 1
            self.assertIsNone(c.decrypt(bytes(flipped), iv), "byte %d" % i)

    def test_frame_reader_takes_split_and_joined_frames(self):
        send, recv = cbc.CbcCipher(self.KEY), cbc.FrameReader(cbc.CbcCipher(self.KEY))
        stream = cbc.seal(send, b"one") + cbc.seal(send, b"two" * 200)
        self.assertEqual(recv.feed(stream[:30]), [])
        self.assertEqual(recv.feed(stream[30:]), [b"one", b"two" * 200])
        bad = bytearray(cbc.seal(send, b"x"))
        bad[-1] ^= 1
        with self.assertRaises(cbc.FrameError):
            recv.feed(bytes(bad))


def rc4_keystream(key, n):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
        except ImportError:
            ARC4 = algorithms.ARC4
        enc = Cipher(ARC4(key), mode=None).encryptor()
    return enc.update(bytes(n))


class LegacyChannel(unittest.TestCase):
    def test_keystream_matches_rc4_when_the_schedule_ends_with_j_zero(self):
        # The schedule keeps j, so the stream equals RC4's only for keys whose key
        # schedule ends at j = 0; k stays 0 while the plaintext is all zeros.
        keys = [k for k in (hashlib.md5(b"%d" % n).digest() for n in range(3000))
                if legacy.ChainedRc4(k, drop=0).j == 0][:3]
        self.assertEqual(len(keys), 3)
        for key in keys:
            for drop in (0, 5):
                ct, _ = legacy.ChainedRc4(key, drop=drop).encrypt(bytes(32))
                self.assertEqual(ct, rc4_keystream(key, drop + 32)[drop:])

    def test_schedule_keeps_j(self):
        key = next(k for k in (hashlib.md5(b"%d" % n).digest() for n in range(3000)) if legacy.ChainedRc4(k, drop=0).j != 0)
        ct, _ = legacy.ChainedRc4(key, drop=0).encrypt(bytes(32))
        self.assertNotEqual(ct, rc4_keystream(key, 32))

    def test_round_trip_chaining_and_tamper(self):
        a, b = legacy.ChainedRc4(b"k" * 124), legacy.ChainedRc4(b"k" * 124)
        for plain in (b"first", b"", b"third message" * 30):
            ct, check = a.encrypt(plain)
            self.assertEqual(b.decrypt(ct, check), plain)
        ct, check = a.encrypt(b"same")
        ct2, check2 = a.encrypt(b"same")
        self.assertNotEqual(ct + check, ct2 + check2)  # the state moved on
        tampered = bytes((ct[0] ^ 1,)) + ct[1:]
        self.assertIsNone(b.decrypt(tampered, check))

    def test_group_and_key_halves(self):
        m = C.LEGACY_MODULUS
        self.assertEqual(m.bit_length(), 1984)
        self.assertEqual(m % 2, 1)
        self.assertEqual(pow(2, m - 1, m), 1)
        x, y = legacy.make_secret(), legacy.make_secret()
        s1 = legacy.shared_secret(x, legacy.public_value(y))
        s2 = legacy.shared_secret(y, legacy.public_value(x))
        self.assertEqual(s1, s2)
        self.assertEqual(len(s1), 248)
        client_send, client_recv = legacy.states(s1, device=False)
        device_send, device_recv = legacy.states(s2, device=True)
        frame = legacy.seal(client_send, b"M2")
        self.assertEqual(frame[:2], b"\x00\x02")
        self.assertEqual(legacy.FrameReader(device_recv).feed(frame), [b"M2"])
        self.assertEqual(legacy.FrameReader(client_recv).feed(legacy.seal(device_send, b"back")), [b"back"])


if __name__ == "__main__":
    unittest.main()
