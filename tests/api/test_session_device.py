"""Both session layers against the device simulator over 127.0.0.1.

helper_session runs the program side (TCP link, router, secure session or
legacy channel) and prints one event a line; the simulator runs in this
process on an ephemeral port, so the test can watch what the device received
and switch its faults while the program runs.
"""
import os
import shlex
import subprocess
import threading
import time
import unittest

from devsim import Config, Simulator
from devsim import constants as C
from devsim import fields as F
from devsim import legacy
from helper_process import check_printed

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_session" + EXE)
PASSWORD = "s3cret-Pw!"
TAG = 0x08000001


def received_tags(sim):
    return [m.u32(TAG) for m in sim.device.received if m.has(TAG)]


def check_wrong_password(test, sim, run):
    """A refused password is reported once and no queued message reaches the device."""
    lines = run(sim, "password=wrong", "after=2", "run=4000")
    test.assertEqual(events(lines, "LOGIN"), ["LOGIN success=0 noanswer=0"])
    test.assertIn("STATE 4", lines)
    # The link stays up: the login code decides what follows.
    test.assertIsNone(link_down(lines))
    test.assertEqual(sim.logins, [])
    test.assertEqual(received_tags(sim), [])
    test.assertEqual(replies(lines), [])


def check_legacy_fallback(test, sim, run):
    """On a silent secure login with Legacy Mode on, the requests that waited
    for it (tags 0 to 3) never reach the device: each ends with an error. The
    plain login (tag 4) goes first, then the echoes sent after it."""
    lines = run(sim, "password=" + PASSWORD, "legacymode=1", "challenge=500", "early=2", "after=2", "replies=7")
    test.assertEqual(events(lines, "LOGIN"), ["LOGIN success=0 noanswer=1"])
    test.assertIn("LEGACY installed", lines)
    test.assertEqual(sim.logins, [(None, "legacy")])
    test.assertEqual(events(lines, "REPLY error="), ["REPLY error=%d text=not sent" % F.ERROR_FAILED] * 4)
    test.assertEqual(replies(lines), [4, 5, 6])
    test.assertEqual(received_tags(sim), [4, 5, 6])
    test.assertEqual(sim.device.received[0].u32(F.SYS_CMD), 4)
    return lines


def check_keep_alive(test, sim, start_helper, mode):
    """Answered keep-alives keep the session; once the device falls silent the
    program closes with "other end is not responding" after its no-answer time."""
    h = start_helper(sim, "mode=" + mode, "password=" + PASSWORD, "after=1", "idle=400",
                     "noanswer=1000", "run=20000")
    test.assertIsNotNone(h.wait_line("REPLY"))

    def noops():
        return [m for m in sim.device.received if m.u32(F.SYS_CMD) == F.CMD_NOOP]
    deadline = time.monotonic() + 10
    while len(noops()) < 3 and time.monotonic() < deadline:
        time.sleep(0.05)
    test.assertGreaterEqual(len(noops()), 3)
    test.assertEqual(noops()[0].array(F.SYS_TO)[0], 1)
    test.assertIsNone(link_down([l for _, l in list(h.lines) if l]))
    silent_at = time.monotonic()
    sim.faults.set("silent")
    down = h.wait_line("LINK down")
    lines = h.finish()
    test.assertEqual(link_down(lines), "other end is not responding")
    test.assertGreater(down - silent_at, 0.5)


class Helper:
    """helper_session running in the background; lines kept with their times."""

    def __init__(self, port, *args):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(RUN + [HELPER, str(port)] + list(args), stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic(), None))
            self.cond.notify_all()

    def wait_line(self, prefix, timeout=20):
        """Time of the first line starting with prefix, or None."""
        with self.cond:
            found = []

            def ready():
                for t, line in self.lines:
                    if line is None:
                        return True
                    if line.startswith(prefix):
                        found.append(t)
                        return True
                return False
            self.cond.wait_for(ready, timeout)
            return found[0] if found else None

    def finish(self, timeout=60):
        self.proc.wait(timeout)
        self.reader.join(5)
        self.proc.stdout.close()
        lines = [line for _, line in self.lines if line is not None]
        check_printed("helper_session", lines, self.proc.returncode)
        return lines


def run_helper(port, *args):
    h = Helper(port, *args)
    return h.finish()


def events(lines, prefix):
    return [l for l in lines if l.startswith(prefix)]


def replies(lines):
    return [int(l.split("=")[1]) for l in events(lines, "REPLY tag=")]


def link_down(lines):
    downs = events(lines, "LINK down reason=")
    return downs[0][len("LINK down reason="):] if downs else None


@unittest.skipUnless(os.path.exists(HELPER), "helper_session not built")
class SessionDevice(unittest.TestCase):
    def start(self, salted=False, faults=(), password=PASSWORD):
        sim = Simulator(Config(port=0, salted=salted, users={"admin": password}, faults=tuple(faults)))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def test_both_login_variants_open_and_queued_messages_leave_in_order(self):
        for salted, variant in ((False, "ec"), (True, "salted")):
            with self.subTest(variant=variant):
                sim = self.start(salted=salted)
                lines = run_helper(sim.port, "password=" + PASSWORD, "early=3", "after=2", "replies=5")
                self.assertEqual(sim.logins, [("admin", variant)])
                self.assertIn("STATE 3", lines)
                self.assertIsNone(link_down(lines))
                # Sent before the link was up, then during the login: all
                # leave after the login, in the order they were sent.
                self.assertEqual(received_tags(sim), [0, 1, 2, 3, 4])
                self.assertEqual(replies(lines), [0, 1, 2, 3, 4])
                self.assertEqual(events(lines, "LOGIN"), [])
                text = "\n".join(lines)
                self.assertNotIn(PASSWORD, text)
                self.assertIn("recvd peer challenge %d" % (49 if salted else 33), text)

    def test_a_login_that_requires_the_salted_variant(self):
        # The salted device is logged in to as ever, and the session knows
        # how the device proved itself; the unsalted device gets no answer
        # to its challenge.
        for salted, only, proof in ((True, 1, "2"), (False, 0, "1")):
            with self.subTest(salted=salted, only=only):
                sim = self.start(salted=salted)
                lines = run_helper(sim.port, "password=" + PASSWORD, "saltedonly=%d" % only, "after=1",
                                   "replies=1")
                self.assertIn("STATE 3", lines)
                self.assertEqual(events(lines, "PROOF"), ["PROOF " + proof])
                self.assertEqual(replies(lines), [0])
        heard = []
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}), log=heard.append)
        sim.start()
        self.addCleanup(sim.stop)
        lines = run_helper(sim.port, "password=" + PASSWORD, "saltedonly=1", "after=1", "run=4000")
        self.assertIn("recvd peer challenge 33", lines)
        self.assertIn("refused the unsalted login", lines)
        self.assertEqual(events(lines, "REFUSED"), ["REFUSED unsalted"])
        self.assertEqual(events(lines, "LOGIN"), ["LOGIN success=0 noanswer=0"])
        self.assertNotIn("STATE 2", lines)
        self.assertEqual(sim.logins, [])
        self.assertEqual(received_tags(sim), [])
        # The device sent its challenge and heard nothing back.
        self.assertTrue([l for l in heard if "secure: login of 'admin'" in l], heard)
        self.assertFalse([l for l in heard if "failed" in l], heard)

    def test_wrong_password_is_reported_and_nothing_leaves(self):
        for salted in (False, True):
            with self.subTest(salted=salted):
                check_wrong_password(self, self.start(salted=salted), lambda sim, *args: run_helper(sim.port, *args))

    def test_silent_device_after_three_seconds_without_legacy_fallback(self):
        sim = self.start(faults=("silent",))
        h = Helper(sim.port, "password=" + PASSWORD, "after=1", "run=5000")
        sent = h.wait_line("sending first challenge")
        answered = h.wait_line("LOGIN")
        lines = h.finish()
        self.assertEqual(events(lines, "LOGIN"), ["LOGIN success=0 noanswer=1"])
        self.assertGreater(answered - sent, 2.5)
        # Legacy Mode is off: the program stays with the secure session.
        self.assertEqual(events(lines, "LEGACY"), [])
        self.assertNotIn("sending first handshake", lines)
        self.assertIsNone(link_down(lines))

    def test_legacy_fallback_when_legacy_mode_is_on(self):
        sim = self.start(faults=("no-secure",))
        lines = check_legacy_fallback(self, sim, lambda sim, *args: run_helper(sim.port, *args))
        self.assertEqual(lines.count("sending first handshake"), 1)

    def test_legacy_channel_handshake_and_order(self):
        sim = self.start()
        lines = run_helper(sim.port, "mode=legacy", "after=4", "replies=4")
        self.assertEqual(sim.logins, [(None, "legacy")])
        self.assertEqual(lines.count("sending first handshake"), 1)
        self.assertIn("doing handshake", lines)
        self.assertEqual(received_tags(sim), [0, 1, 2, 3])
        self.assertEqual(replies(lines), [0, 1, 2, 3])

    def test_link_failures(self):
        cases = [
            ("secure", ("bad-challenge",), "bogus challenge"),
            ("secure", ("bad-mac",), "decryption failed"),
            ("secure", ("oversize",), "decryption failed"),
            ("legacy", ("bad-legacy-value",), "recvd bogus data"),
            ("legacy", ("bad-mac",), "decryption failed"),
            ("legacy", ("oversize",), "decryption failed"),
        ]
        for mode, faults, reason in cases:
            with self.subTest(mode=mode, faults=faults):
                sim = self.start()
                for f in faults:
                    sim.faults.set(f, count=1)
                lines = run_helper(sim.port, "mode=" + mode, "password=" + PASSWORD, "after=2", "run=6000")
                self.assertEqual(link_down(lines), reason)
                self.assertEqual(replies(lines), [])

    def test_reply_that_does_not_parse_fails_its_request_and_the_session_goes_on(self):
        for mode in ("secure", "legacy"):
            with self.subTest(mode=mode):
                sim = self.start()
                sim.faults.set("bad-flat", count=1)
                lines = run_helper(sim.port, "mode=" + mode, "password=" + PASSWORD, "after=2", "replies=2",
                                   "run=5000")
                # The first echo's reply arrives cut: its request ends with an
                # error that names the cause, never as a success, never in silence.
                self.assertEqual(events(lines, "REPLY"),
                                 ["REPLY error=%d text=reply does not parse" % F.ERROR_FAILED, "REPLY tag=1"])
                self.assertEqual(len([l for l in lines if "does not parse" in l and l.startswith("ERROR:")]), 1)
                self.assertIsNone(link_down(lines))

    def test_keep_alive_then_close_without_an_answer(self):
        for mode in ("secure", "legacy"):
            with self.subTest(mode=mode):
                check_keep_alive(self, self.start(), lambda sim, *args: Helper(sim.port, *args), mode)


@unittest.skipUnless(os.path.exists(HELPER), "helper_session not built")
class LegacyOracle(unittest.TestCase):
    def helper(self, *args):
        out = subprocess.run(RUN + [HELPER] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, timeout=60, check=True).stdout.decode()
        return out.split()

    def test_modulus_matches_the_device_group(self):
        self.assertEqual(int(self.helper("modulus")[0], 16), C.LEGACY_MODULUS)

    def test_chained_rc4_matches_the_device(self):
        key = bytes((i * 29 + 3) & 0xFF for i in range(124))
        messages = [b"first", b"", b"x" * 300, bytes(range(256))]
        args = ["rc4", key.hex()] + [m.hex() or "-" for m in messages]
        words = self.helper(*args)
        state = legacy.ChainedRc4(key)
        expected = []
        for m in messages:
            ct, check = state.encrypt(m)
            if ct:
                expected.append(ct.hex())
            expected.append(check.hex())
        self.assertEqual(words, expected)


if __name__ == "__main__":
    unittest.main()
