"""The korvel executable started by another of its processes ("korvel -" with
the parameter message on standard input): after a lost link it shows the
disconnected router and reconnects by itself or waits, and a handed-over
session that cannot start leaves the connect window with the reason. The
log says what the window was told, helper_findwindow that the connect window
is shown, and the simulator what reached it."""

import os
import shlex
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from devsim.message import Message, flatten

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
KORVEL = os.path.join(BUILD, "bin", "korvel" + EXE)
PROBE = os.path.join(BUILD, "bin", "helper_findwindow" + EXE)
CONNECT_CLASS = "dravenos_connect"


def win(path):
    return "Z:" + path.replace("/", "\\")


class Korvel:
    """korvel - with the message on its standard input; its log collected."""

    def __init__(self, msg):
        flat = flatten(msg)
        self.proc = subprocess.Popen(RUN + [KORVEL, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.proc.stdin.write(struct.pack("<I", len(flat)) + flat)
        self.proc.stdin.close()
        self.out = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.out.append(line.decode("utf-8", "replace").rstrip("\r\n"))

    def wait_line(self, text, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if text in self.out:
                return True
            time.sleep(0.1)
        return text in self.out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=60)
        self.reader.join(timeout=10)


def connect_window_shown(ms=30000):
    run = subprocess.run(RUN + [PROBE, CONNECT_CLASS, str(ms)], capture_output=True, timeout=ms / 1000 + 60)
    return run.stdout.decode("utf-8", "replace").strip()


@unittest.skipUnless(EXE and os.path.exists(KORVEL) and os.path.exists(PROBE), "korvel not built (Windows only)")
class StartedByAnotherProcess(unittest.TestCase):
    def start(self, fields):
        k = Korvel(Message(fields))
        self.addCleanup(k.stop)
        return k

    def test_lost_link_with_auto_reconnect_counts_down_and_logs_in_again(self):
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            router = "127.0.0.1:%d" % sim.port
            k = self.start({F.string_id(1): b"admin", F.string_id(3): b"pw", F.string_id(1000): router.encode(),
                            F.bool_id(1005): True, F.bool_id(1021): True, F.bool_id(1019): False})
            self.assertRegex(connect_window_shown(), r"^WINDOW Korvel v3\.34\b", "\n".join(k.out[-40:]))
            self.assertTrue(k.wait_line("Router %s has been disconnected" % router, 30), "\n".join(k.out[-40:]))
            # Only the countdown's end connects, and then the session starts.
            self.assertTrue(k.wait_line("run", 90), "\n".join(k.out[-60:]))
            self.assertLess(k.out.index("Reconnecting...."), k.out.index("ConnectWindow::onConnect"))
            self.assertIn(("admin", "ec"), sim.logins)
            self.assertFalse([l for l in k.out if "]=pw" in l])

    def test_lost_link_without_auto_reconnect_waits_for_the_user(self):
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            router = "127.0.0.1:%d" % sim.port
            k = self.start({F.string_id(1): b"admin", F.string_id(3): b"pw", F.string_id(1000): router.encode(),
                            F.bool_id(1005): True, F.bool_id(1021): False})
            self.assertRegex(connect_window_shown(), r"^WINDOW Korvel v3\.34\b", "\n".join(k.out[-40:]))
            self.assertTrue(k.wait_line("Router %s has been disconnected" % router, 30), "\n".join(k.out[-40:]))
            # Longer than the 5 s countdown of the other case: nothing connects.
            time.sleep(8)
            self.assertEqual(sim.logins, [])
            self.assertNotIn("ConnectWindow::onConnect", k.out)
            self.assertIsNone(k.proc.poll())

    def test_handed_over_session_that_cannot_start_shows_the_connect_window(self):
        with tempfile.TemporaryDirectory() as d:
            missing = win(os.path.join(d, "missing.jg"))
            # A link that is no longer there and a description file that cannot load.
            link = Message({F.u32_id(1): 0xFFFFFFFF})
            k = self.start({F.string_id(1): b"admin", F.string_id(1000): b"10.9.8.7",
                            F.message_id(1003): link, F.string_array_id(1006): [missing.encode()]})
            self.assertRegex(connect_window_shown(), r"^WINDOW Korvel v3\.34\b", "\n".join(k.out[-40:]))
            self.assertTrue(k.wait_line("ERROR: Could not start plugins", 30), "\n".join(k.out[-40:]))
            self.assertNotIn("run", k.out)
            # The window waits for the user: a handed-over address does not connect by itself.
            time.sleep(2)
            self.assertNotIn("ConnectWindow::onConnect", k.out)
            self.assertIsNone(k.proc.poll(), "\n".join(k.out[-40:]))


if __name__ == "__main__":
    unittest.main()
