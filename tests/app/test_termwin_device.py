"""Terminal windows against the device simulator.

helper_termwin logs in, opens a terminal window in an MDI host, waits for the
shell's prompt, types a line and waits for the shell to print it back; this
test checks what the window showed and what reached the device: the login,
the typed bytes, the acknowledgements and the close when the window went.
"""
import os
import shlex
import subprocess
import unittest

from devsim import Config, Simulator
from devsim import constants as C
from devsim import fields as F
from devsim import terminal as T

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_termwin" + EXE)
PASSWORD = "s3cret-Pw!"


@unittest.skipUnless(os.path.exists(HELPER), "helper_termwin not built")
class TerminalWindowDevice(unittest.TestCase):
    def run_helper(self, *args):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD})).start()
        self.addCleanup(sim.stop)
        p = subprocess.run(RUN + [HELPER, str(sim.port), "password=" + PASSWORD] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                           timeout=180)
        lines = p.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
        return sim, lines, p.returncode

    def test_a_typed_line_comes_back_from_the_devices_shell(self):
        sim, lines, code = self.run_helper("kind=1", "address=10.0.0.2", "type=hello terminal")
        report = "\n".join(lines[-40:])
        self.assertEqual(code, 0, report)
        self.assertIn("OPENED Telnet <1> 10.0.0.2", lines, report)
        self.assertIn("PROMPT telnet 10.0.0.2$ ", lines, report)
        self.assertIn("ECHO hello terminal", lines, report)
        self.assertNotIn("FAILED", report)
        svc = sim.terminal
        self.assertEqual(len(svc.logins), 1)
        login = svc.logins[0]
        self.assertEqual(login.get(T.TERM_TYPE), b"vt102")
        self.assertEqual(login.get(T.ADDRESS), b"10.0.0.2")
        self.assertEqual(login.u32(T.KIND), 1)
        self.assertEqual(login.get(T.LOGIN_USER), b"admin")
        conn = next(iter(svc.connections.values()))
        self.assertEqual(bytes(conn.received), b"hello terminal\r")
        # Every count the program gave acknowledges bytes it really had.
        self.assertTrue(conn.acks)
        self.assertLessEqual(max(conn.acks), conn.sent)
        # The window reported its real size once the output came.
        self.assertTrue(conn.sizes)
        cols, rows = conn.sizes[-1]
        self.assertNotEqual((cols, rows), (80, 24))
        # Closing the window closed the connection.
        self.assertTrue(svc.wait(lambda: conn.id in svc.closed_by_program))

    def test_a_stream_is_paced_by_acknowledgements_and_ends_in_the_prompt(self):
        # 3 MB ends in a line cut short after "line 00043241 the ", 2 MB in a
        # nearly whole one: the helper must see the end of both.
        for mb in (2, 3):
            with self.subTest(mb=mb):
                sim, lines, code = self.run_helper("kind=0", "type=x", "stream=%d" % mb)
                report = "\n".join(lines[-40:])
                self.assertEqual(code, 0, report)
                self.assertTrue(any(l.startswith("STREAM bytes=%d " % (mb << 20)) for l in lines), report)
                conn = next(iter(sim.terminal.connections.values()))
                self.assertGreater(conn.sent, mb << 20)
                # Without acknowledgements the device would have stopped at its window.
                self.assertGreater(max(conn.acks), sim.terminal.window)


if __name__ == "__main__":
    unittest.main()
