"""The korvel executable from its own command line (address, login and
password: it connects at once) to the end of the session, as a user ends it:
Session > Exit ends the process with status 0, Session > Disconnect brings
back the connect window without a new login, and a lost link shows the
countdown and logs in again once the device is back. The connect window that
started the session must not hear of the link after it is gone. The menu
commands reach the main window as a menu's do (helper_findwindow posts
them); the log is the processes' standard output (a hand-off's new process
writes to the same stream)."""

import os
import shlex
import subprocess
import threading
import time
import unittest

from devsim import Config, Simulator

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
KORVEL = os.path.join(BUILD, "bin", "korvel" + EXE)
PROBE = os.path.join(BUILD, "bin", "helper_findwindow" + EXE)
MAIN_CLASS = "dravenos_main"
CONNECT_CLASS = "dravenos_connect"
EXIT, DISCONNECT = 111, 112
PASSWORD = "pw-7Sessions"
CRASH = "ACCESS VIOLATION"


def probe(cls, ms=60000, action=None):
    """WINDOW and RECT lines of the shown window of the class, or NONE."""
    argv = RUN + [PROBE, cls, str(ms)] + ([action] if action else [])
    run = subprocess.run(argv, capture_output=True, timeout=ms / 1000 + 60)
    return run.stdout.decode("utf-8", "replace").strip()


def titled(cls, prefix, seconds=60):
    """The probe of the class's shown window once its title begins with
    prefix, or the last probe. A probe is asked again until the deadline:
    on a loaded machine one came back at once with no window named (seen
    once, a probe that said nothing), while the program was still on its
    way to its window."""
    end = time.time() + seconds
    found = probe(cls)
    while not found.startswith(prefix) and time.time() < end:
        time.sleep(0.2)
        found = probe(cls, 0)
    return found


def size_of(found):
    """(width, height) from the RECT line of a probe."""
    for line in found.splitlines():
        if line.startswith("RECT "):
            left, top, right, bottom = (int(v) for v in line.split()[1:5])
            return right - left, bottom - top
    return None


class Korvel:
    """korvel <address> admin <password>, its output and its hand-off's kept
    as they come."""

    def __init__(self, port):
        self.proc = subprocess.Popen(RUN + [KORVEL, "127.0.0.1:%d" % port, "admin", PASSWORD],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.lines = []
        self.ended = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.ended.set()

    def count(self, line):
        return self.lines.count(line)

    def wait_count(self, line, n, seconds):
        end = time.time() + seconds
        while time.time() < end and self.count(line) < n:
            time.sleep(0.1)
        return self.count(line) >= n

    def tail(self, n=60):
        return "\n".join(self.lines[-n:])

    def stop(self):
        # Whatever window a case left (a hand-off's new process shows the
        # connect window), closed as a user would, and gone before the next
        # case looks for windows of its own.
        left = []
        for cls in (MAIN_CLASS, CONNECT_CLASS):
            if probe(cls, 0) != "NONE":
                probe(cls, 0, "close")
                left.append(cls)
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(60)
        # The output ends when the last process writing it (a hand-off's
        # included) has ended.
        ended = self.ended.wait(60)
        still = [cls for cls in left if probe(cls, 0) != "NONE"]
        if ended:
            self.proc.stdout.close()
        # The session files autosave wrote, named after the test's port.
        prefix = os.environ.get("WINEPREFIX") or os.path.join(BUILD, "..", "wineprefix")
        for line in self.lines:
            at = line.find(" for C:\\")
            if line.startswith("saving settings to ") and at > 0:
                path = os.path.join(prefix, "drive_c", *line[at + 8:].split("\\"))
                if os.path.exists(path):
                    os.remove(path)
        if not ended or still:
            raise AssertionError("a window closed at the end of the case stayed: %s\n%s" % (still, self.tail()))


@unittest.skipUnless(EXE and os.path.exists(KORVEL) and os.path.exists(PROBE), "korvel not built (Windows only)")
class EndingTheSession(unittest.TestCase):
    def simulator(self, port=0):
        sim = Simulator(Config(port=port, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def session(self, sim):
        k = Korvel(sim.port)
        self.addCleanup(k.stop)
        found = titled(MAIN_CLASS, "WINDOW admin@")
        self.assertTrue(found.startswith("WINDOW admin@"), found + "\n" + k.tail())
        self.assertTrue(k.wait_count("startServices done", 1, 30), k.tail())
        self.assertEqual(len(sim.logins), 1)
        # A first start opens at a size to work in, not at its content's.
        width, height = size_of(found)
        self.assertGreaterEqual(width, 600, found)
        self.assertGreaterEqual(height, 400, found)
        return k, (width, height)

    def test_exit_ends_the_process_with_status_0(self):
        sim = self.simulator()
        k, _ = self.session(sim)
        probe(MAIN_CLASS, 0, "command=%d" % EXIT)
        self.assertEqual(k.proc.wait(60), 0, k.tail())
        self.assertTrue(k.ended.wait(30))
        self.assertIn("MainWindow::destroyed", k.lines)
        self.assertFalse([l for l in k.lines if CRASH in l], k.tail())
        self.assertEqual(probe(CONNECT_CLASS, 2000), "NONE")

    def test_disconnect_returns_to_the_connect_window(self):
        sim = self.simulator()
        k, _ = self.session(sim)
        probe(MAIN_CLASS, 0, "command=%d" % DISCONNECT)
        self.assertEqual(k.proc.wait(60), 0, k.tail())
        self.assertRegex(probe(CONNECT_CLASS), r"^WINDOW Korvel v", k.tail())
        # The new process waits for the user.
        time.sleep(2)
        self.assertEqual(len(sim.logins), 1)
        self.assertEqual(k.count("ConnectWindow::onConnect"), 1, k.tail())
        self.assertFalse([l for l in k.lines if CRASH in l], k.tail())

    def test_a_lost_link_counts_down_and_reconnects_when_the_device_is_back(self):
        sim = self.simulator()
        port = sim.port
        k, size = self.session(sim)
        sim.stop()
        self.assertEqual(k.proc.wait(60), 0, k.tail())
        self.assertTrue(k.wait_count("Router 127.0.0.1:%d has been disconnected" % port, 1, 30), k.tail())
        self.assertRegex(probe(CONNECT_CLASS), r"^WINDOW Korvel v", k.tail())
        # Nothing answers yet: the countdown ends, the attempt fails, another
        # countdown starts.
        self.assertTrue(k.wait_count("Reconnecting....", 2, 40), k.tail())
        back = self.simulator(port)
        self.assertTrue(back.wait_login(1, 60), k.tail())
        self.assertTrue(k.wait_count("startServices done", 2, 60), k.tail())
        found = titled(MAIN_CLASS, "WINDOW admin@")
        self.assertTrue(found.startswith("WINDOW admin@"), found + "\n" + k.tail())
        # The session saved when the link went comes back at its size.
        self.assertEqual(size_of(found), size, found)
        probe(MAIN_CLASS, 0, "command=%d" % EXIT)
        self.assertTrue(k.ended.wait(60), k.tail())
        self.assertFalse([l for l in k.lines if CRASH in l], k.tail())


if __name__ == "__main__":
    unittest.main()
