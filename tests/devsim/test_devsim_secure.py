import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import ECHO_PATH, Config, Simulator  # noqa: E402
from devsim import cbc, framing  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim.client import LinkClient, LinkClosed, MacTransport, SecureClient, request  # noqa: E402
from devsim.message import flatten  # noqa: E402

from devsim import proofs  # noqa: E402,F401

NAME = F.string_id(1)
USERS = {"admin": "", "joe": "s3cret pass"}


class SecureLogin(unittest.TestCase):
    def start(self, salted, faults=(), mac=False):
        sim = Simulator(Config(port=0, users=USERS, salted=salted, faults=faults,
                               mac_port=0 if mac else None)).start()
        self.addCleanup(sim.stop)
        return sim

    def client(self, sim, mac=False):
        if mac:
            link = LinkClient(MacTransport("127.0.0.1", sim.mac_port, sim.config.mac_address))
        else:
            link = LinkClient.tcp("127.0.0.1", sim.port)
        self.addCleanup(link.close)
        return SecureClient(link)

    def test_both_variants_log_in_and_route(self):
        for salted, length, variant in ((False, 33, "ec"), (True, 49, "salted")):
            for user, password in (("admin", ""), ("joe", "s3cret pass"), ("joe+ct", "s3cret pass")):
                with self.subTest(variant=variant, user=user):
                    sim = self.start(salted)
                    c = self.client(sim)
                    self.assertTrue(c.login(user, password))
                    self.assertEqual(len(c.challenge), length)
                    self.assertTrue(sim.wait_login())
                    self.assertEqual(sim.logins, [(user, variant)])
                    c.send(request(F.CMD_GET, ECHO_PATH, reqid=11, fields={NAME: b"n" * 700}))
                    r = c.recv()
                    self.assertEqual((r.get(F.SYS_REQID), r.get(F.SYS_TYPE), r.get(NAME)),
                                     (11, F.TYPE_REPLY, b"n" * 700))
                    c.send(request(F.CMD_NOOP, [1], reqid=12))
                    self.assertEqual(c.recv().get(F.SYS_REQID), 12)

    def test_unsalted_answer_is_the_authenticator_text(self):
        sim = self.start(False)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        self.assertRegex(c.answer, rb"^S=[0-9A-F]{40}$")

    def test_wrong_password_or_user_is_not_proved(self):
        for salted in (False, True):
            for user, password in (("joe", "wrong"), ("nobody", ""), ("admin", "x")):
                with self.subTest(salted=salted, user=user):
                    sim = self.start(salted)
                    c = self.client(sim)
                    self.assertFalse(c.login(user, password))
                    self.assertEqual(sim.logins, [])

    def test_failed_login_can_be_retried_on_the_same_link(self):
        sim = self.start(True)
        c = self.client(sim)
        self.assertFalse(c.login("joe", "wrong"))
        self.assertTrue(c.login("joe", "s3cret pass"))

    def test_login_faults(self):
        sim = self.start(False, faults=("bad-challenge",))
        c = self.client(sim)
        with self.assertRaises(LinkClosed):
            c.login("admin", "")
        self.assertEqual(len(c.challenge), 40)

        sim = self.start(True, faults=("bad-proof",))
        self.assertFalse(self.client(sim).login("admin", ""))

        sim = self.start(False, faults=("no-secure",))
        self.assertIsNone(self.client(sim).login("admin", "", timeout=0.5))

    def test_bad_mac_on_a_reply(self):
        sim = self.start(False)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        sim.faults.set("bad-mac", 1)
        c.send(request(F.CMD_GET, ECHO_PATH, reqid=1))
        with self.assertRaises(cbc.FrameError):
            c.recv()

    def test_oversize_frame_header(self):
        sim = self.start(False)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        sim.faults.set("oversize", 1)
        c.send(request(F.CMD_GET, ECHO_PATH, reqid=1))
        byte, ch, payload = c.link.frame()
        self.assertEqual((byte, payload[:2]), (framing.CH_SECURE, b"\xff\xff"))

    def test_tampered_frame_from_the_program_closes_the_link(self):
        sim = self.start(True)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        frame = bytearray(cbc.seal(c.send_cipher, b"M2"))
        frame[-1] ^= 0x80
        c.link.send(framing.CH_SECURE, bytes(frame))
        with self.assertRaises(LinkClosed):
            c.link.frame(5)

    def test_requests_in_one_write_are_answered_up_to_a_tampered_frame(self):
        sim = self.start(False)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        frames = [bytearray(cbc.seal(c.send_cipher, flatten(request(F.CMD_GET, ECHO_PATH, reqid=n,
                                                                   fields={NAME: bytes([n]) * 700}))))
                  for n in (1, 2, 3)]
        frames[2][-1] ^= 0x80
        c.link.t.write(b"".join(framing.frame(framing.CH_SECURE, bytes(f)) for f in frames))
        self.assertEqual([(r.get(F.SYS_REQID), r.get(NAME)) for r in (c.recv(), c.recv())],
                         [(1, b"\x01" * 700), (2, b"\x02" * 700)])
        with self.assertRaises(LinkClosed):
            c.link.frame(5)

    def test_notification_pushed_to_the_program(self):
        sim = self.start(False)
        c = self.client(sim)
        self.assertTrue(c.login("admin", ""))
        m = request(F.CMD_NOTIFY, [0, 7])
        m.set(NAME, b"pushed")
        sim.send_to_all(m)
        self.assertEqual(c.recv().get(NAME), b"pushed")

    def test_salted_login_over_the_mac_link(self):
        sim = self.start(True, mac=True)
        c = self.client(sim, mac=True)
        self.assertTrue(c.login("joe", "s3cret pass"))
        c.send(request(F.CMD_GET, ECHO_PATH, reqid=2, fields={NAME: b"m" * 3000}))
        self.assertEqual(c.recv().get(NAME), b"m" * 3000)


if __name__ == "__main__":
    unittest.main()
