"""The main window of a session started as a handed-over process would be
(startSession on a link the helper logged in), against the simulator: the
log lines of the start, the title from the device's identity and resources,
the services it placed, Save then Open, and the hand-off to a new process
when the link goes or the user disconnects."""

import os
import shlex
import subprocess
import tempfile
import threading
import time
import unittest

from devsim import Config, Simulator, system
from devsim import constants as C
from devsim import fields as F

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_mainwindow" + EXE)
PASSWORD = "s3cret-Pw!"
DESCRIPTIONS = ["system.txt", "interfaces.txt", "ip.txt", "tools.txt", "torch.txt", "files.txt", "setup.txt",
                "terminal.txt"]


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def description_files():
    folder = os.path.join(SOURCE, "tools", "devsim", "descriptions")
    return ";".join(win(os.path.join(folder, name)) for name in DESCRIPTIONS)


class Helper:
    """helper_mainwindow in the background, its lines kept as they come."""

    def __init__(self, port, *args):
        self.lines = []
        self.cond = threading.Condition()
        argv = RUN + [HELPER, str(port), "password=" + PASSWORD, "files=" + description_files()] + list(args)
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def wait_line(self, prefix, timeout=60):
        with self.cond:
            self.cond.wait_for(lambda: None in self.lines or any(
                l is not None and l.startswith(prefix) for l in self.lines), timeout)
            return any(l is not None and l.startswith(prefix) for l in self.lines)

    def finish(self, timeout=90):
        self.proc.wait(timeout)
        self.reader.join(10)
        # The process a hand-off starts writes to the same stream.
        deadline = time.monotonic() + 10
        while None not in self.lines and time.monotonic() < deadline:
            time.sleep(0.05)
        self.proc.stdout.close()
        return [l for l in self.lines if l is not None]


def starting(lines, prefix):
    return [l for l in lines if l.startswith(prefix)]


@unittest.skipUnless(os.path.exists(HELPER), "helper_mainwindow is built only for Windows")
class MainWindowDevice(unittest.TestCase):
    def start(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def test_start_log_lines_title_and_launcher(self):
        for values, ending in (({}, " on DV-Sim (x86)"), ({"board": "", "arch": ""}, "")):
            with self.subTest(values=values):
                sim = self.start()
                if values:
                    sim.service("resources").set_values(**values)
                lines = Helper(sim.port, "run=20000", "steps=new,disconnect").finish()
                order = ["MainWindow::start", "loading all settings", "startServices", "startServices done"]
                at = [lines.index(line) if line in lines else -1 for line in order]
                self.assertNotIn(-1, at, lines)
                self.assertEqual(at, sorted(at))
                expected = "admin@127.0.0.1:%d (devsim) - Korvel v%s%s" % (sim.port, system.VERSION, ending)
                self.assertEqual(starting(lines, "TITLE "), ["TITLE " + expected], lines)
                placed = [l[len("PLACED "):] for l in starting(lines, "PLACED ")]
                for name in ("Identity", "Clock", "Resources", "Interfaces", "Files", "New Terminal"):
                    self.assertIn(name, placed)
                # The launcher holds the services' groups and the main window's own entries;
                # the traffic monitor sits in the group of the other tools, not beside it.
                self.assertIn("GROUP System", lines)
                self.assertIn("GROUP Tools", lines)
                self.assertNotIn("ENTRY Tools", lines)
                self.assertIn("ENTRY New Korvel", lines)
                self.assertIn("ENTRY Exit", lines)
                # Closing ends in a hand-off that asks the new process not to log in.
                self.assertIn("closing down", lines)
                handoffs = starting(lines, "HANDOFF")
                self.assertEqual(len(handoffs), 1, lines)
                self.assertTrue(handoffs[0].startswith("HANDOFF lost=0 noauto=1 "), handoffs[0])
                self.assertNotIn(PASSWORD, "\n".join(lines))
                # "New Korvel": another process of the program, started with "korvel".
                self.assertIn("STARTED 1", lines)
                self.assertIn("NEW INSTANCE", lines)
                # The resources are followed, not read once: the dashboard's
                # uptime counts on only after the device has told it changes.
                self.assertTrue([m for m in sim.device.received if m.u32(F.SYS_CMD, 0) == F.CMD_SUBSCRIBE
                                 and m.array(F.SYS_TO) == list(C.RESOURCE_PATH)])

    def test_save_then_open_restores_the_windows(self):
        sim = self.start()
        with tempfile.TemporaryDirectory() as folder:
            file = win(os.path.join(folder, "lab%8291.kvw"))
            h = Helper(sim.port, "run=30000",
                       "steps=open-first,save=%s,closeall,open=%s,disconnect" % (file, file))
            lines = h.finish()
            self.assertEqual(starting(lines, "WINDOWS "), ["WINDOWS 1", "WINDOWS 0", "WINDOWS 1"], lines)
            self.assertIn("SAVED 1", lines)
            self.assertIn("DBOARD 1", lines)
            self.assertTrue(os.path.exists(os.path.join(folder, "lab%8291.kvw")))

    def test_a_session_saved_maximized_opens_maximized_and_stays_so(self):
        sim = self.start()
        with tempfile.TemporaryDirectory() as folder:
            file = win(os.path.join(folder, "wide.kvw"))
            saved = Helper(sim.port, "run=30000",
                           "steps=open-all,maximize,zoomin,placement,save=%s,disconnect" % file).finish()
            placed = starting(saved, "PLACEMENT ")
            self.assertEqual(len(placed), 1, saved)
            self.assertIn(" zoomed=1 ", placed[0])
            self.assertIn("SAVED 1", saved)
            # Opened again at login, zoomed, its windows closed: the same
            # maximized rectangle and normal placement at every step.
            lines = Helper(sim.port, "run=30000", "session=" + file,
                           "steps=placement,zoomin,placement,zoomout,placement,closeall,placement,"
                           "disconnect").finish()
            self.assertEqual(starting(lines, "PLACEMENT "), placed * 4, lines)
            self.assertFalse(starting(lines, "GetDC failed"), lines)

    def test_a_lost_link_hands_the_session_to_a_new_process(self):
        sim = self.start()
        h = Helper(sim.port, "run=20000", "steps=wait")
        self.addCleanup(h.kill)
        self.assertTrue(h.wait_line("READY"))
        self.assertEqual(sim.drop_links(), 1)
        lines = h.finish()
        handoffs = starting(lines, "HANDOFF")
        self.assertEqual(len(handoffs), 1, lines)
        self.assertTrue(handoffs[0].startswith("HANDOFF lost=1 noauto=0 "), handoffs[0])
        self.assertTrue(handoffs[0].endswith(" login=admin"), handoffs[0])
        self.assertNotIn("closing down", lines)


if __name__ == "__main__":
    unittest.main()
