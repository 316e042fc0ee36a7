"""The legacy-only device: the plain login on the legacy channel (a
challenge in raw 9, the MD5 answer checked) before anything else, and the
board facts a test sets."""

import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim.client import LegacyClient, LinkClient, request  # noqa: E402


def answer(password, challenge):
    # The oracle: hashlib over a zero byte, the password and the challenge.
    return b"\0" + hashlib.md5(b"\0" + password + challenge).digest()


class PlainLogin(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0, users={"admin": "s3cret"}, legacy_only=True,
                                    board={"min_version": "3.35", "skin": "blue"}))
        self.sim.start()
        self.addCleanup(self.sim.stop)
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        self.client = LegacyClient(link)

    def call(self, cmd, path, reqid, fields=None):
        self.client.send(request(cmd, path, reqid=reqid, fields=fields or {}))
        reply = self.client.recv()
        self.assertIsNotNone(reply)
        return reply

    def challenge(self, reqid=1):
        reply = self.call(C.LOGIN_CHALLENGE, C.LOGIN_PATH, reqid)
        challenge = reply.get(F.raw_id(9))
        self.assertEqual(len(challenge), 16)
        return challenge

    def test_answers(self):
        cases = [
            ("right password", "admin", b"s3cret", None, True),
            ("wrong password", "admin", b"other", None, False),
            ("unknown user", "root", b"s3cret", None, False),
            ("another challenge", "admin", b"s3cret", b"\1" * 16, False),
        ]
        for name, user, password, given, passed in cases:
            with self.subTest(name):
                challenge = self.challenge()
                sent = given if given is not None else challenge
                reply = self.call(C.LOGIN_ANSWER, C.LOGIN_PATH, 2, {
                    F.string_id(1): user, F.raw_id(9): sent, F.raw_id(10): answer(password, sent)})
                self.assertEqual(reply.u32(F.SYS_ERRNO, 0), 0 if passed else F.ERROR_NOTALLOWED)
                if passed:
                    self.assertEqual(reply.get(F.string_id(22)), b"3.35")
                    self.assertEqual(reply.get(F.string_id(24)), b"blue")
                    self.assertIn(("admin", "legacy-md5"), self.sim.logins)

    def test_nothing_else_before_the_plain_login(self):
        reply = self.call(C.LOGIN_BOARD_INFO, C.LOGIN_PATH, 1)
        self.assertEqual(reply.u32(F.SYS_ERRNO, 0), F.ERROR_NOTALLOWED)
        challenge = self.challenge(2)
        self.call(C.LOGIN_ANSWER, C.LOGIN_PATH, 3, {
            F.string_id(1): "admin", F.raw_id(9): challenge, F.raw_id(10): answer(b"s3cret", challenge)})
        reply = self.call(C.LOGIN_BOARD_INFO, C.LOGIN_PATH, 4)
        self.assertEqual(reply.u32(F.SYS_ERRNO, 0), 0)

    def test_facts_change_on_command(self):
        self.sim.board.set_facts(min_version="3.20", skin=None)
        challenge = self.challenge()
        reply = self.call(C.LOGIN_ANSWER, C.LOGIN_PATH, 2, {
            F.string_id(1): "admin", F.raw_id(9): challenge, F.raw_id(10): answer(b"s3cret", challenge)})
        self.assertEqual(reply.get(F.string_id(22)), b"3.20")
        self.assertIsNone(reply.get(F.string_id(24)))


if __name__ == "__main__":
    unittest.main()
