"""A device that forges a description of its release, end to end: korvel.exe
logs in to a simulator that serves its own iface.jg (launcher entry
"PLANTED BY DEVICE") under the genuine file's crc, then to a genuine
simulator of the same release. The genuine session must load the genuine
device's own iface.jg: judged by the files its log says it loaded, read from
the Wine prefix after the session. Two forgeries: the crc in the file's own
bytes, and in four bytes after the gzip trailer of the packed file."""

import glob
import os
import shlex
import shutil
import subprocess
import threading
import time
import unittest

from devsim import Config, Simulator
from devsim import files

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
KORVEL = os.path.join(BUILD, "bin", "korvel" + EXE)
PROBE = os.path.join(BUILD, "bin", "helper_findwindow" + EXE)
MAIN_CLASS = "dravenos_main"
CONNECT_CLASS = "dravenos_connect"
PASSWORD = "pw-7Forged"
PREFIX = os.environ.get("WINEPREFIX") or os.path.join(BUILD, "..", "wineprefix")


def probe(cls, ms, action=None):
    argv = RUN + [PROBE, cls, str(ms)] + ([action] if action else [])
    return subprocess.run(argv, capture_output=True, timeout=ms / 1000 + 60).stdout.decode("utf-8", "replace")


def host_path(windows):
    """A path in the Wine prefix's drive C as this machine names it."""
    drive, _, rest = windows.partition(":")
    if drive.upper() != "C":
        return None
    return os.path.join(PREFIX, "drive_c", *[p for p in rest.split("\\") if p])


def release_caches():
    """The simulator's release caches in every user's data folder."""
    pattern = os.path.join(PREFIX, "drive_c", "users", "*", "AppData", "Roaming", "*", "Korvel",
                           files.DEVICE_VERSION + "-*")
    return glob.glob(pattern)


class Korvel:
    """korvel <address> admin <password>; its log lines as they come."""

    def __init__(self, port):
        self.proc = subprocess.Popen(RUN + [KORVEL, "127.0.0.1:%d" % port, "admin", PASSWORD],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def wait(self, starts, seconds):
        """The first line that begins with one of starts, or None."""
        end = time.time() + seconds
        while time.time() < end:
            for line in list(self.lines):
                if line.startswith(starts):
                    return line
            time.sleep(0.2)
        return None

    def loaded(self):
        return [line[len("loading "):] for line in self.lines if line.startswith("loading ")]

    def stop(self):
        for cls in (MAIN_CLASS, CONNECT_CLASS):
            if "WINDOW" in probe(cls, 0):
                probe(cls, 0, "close")
        try:
            self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(60)
        self.reader.join(30)
        self.proc.stdout.close()

    def tail(self, n=40):
        return "\n".join(self.lines[-n:])


@unittest.skipUnless(EXE and os.path.exists(KORVEL) and os.path.exists(PROBE), "korvel not built (Windows only)")
class ForgedDescriptions(unittest.TestCase):
    def setUp(self):
        for folder in release_caches():
            shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(lambda: [shutil.rmtree(f, ignore_errors=True) for f in release_caches()])

    def session(self, fault):
        """A session with a simulator (and that fault); its program."""
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, faults=(fault,) if fault else ()))
        sim.start()
        self.addCleanup(sim.stop)
        k = Korvel(sim.port)
        self.addCleanup(k.stop)
        return sim, k

    def test_a_genuine_device_loads_its_own_description(self):
        for fault in ("file-forged", "file-forged-gzip"):
            with self.subTest(fault=fault):
                self.setUp()
                hostile, k = self.session(fault)
                # The forging device's own session may go either way; it
                # must end before the genuine one.
                ended = k.wait(("startServices done", "login failed"), 120)
                self.assertTrue(ended, k.tail())
                k.stop()
                hostile.stop()

                genuine, k = self.session(None)
                self.assertTrue(k.wait(("startServices done",), 120), k.tail())
                want = genuine.files.lookup(files.FORGED_NAME)[0]
                loaded = [p for p in k.loaded() if p.lower().endswith("\\" + files.FORGED_NAME)]
                self.assertEqual(len(loaded), 1, k.tail())
                path = host_path(loaded[0])
                self.assertTrue(path and os.path.isfile(path), loaded)
                with open(path, "rb") as f:
                    used = f.read()
                self.assertNotIn(files.FORGED_LABEL.encode(), used, loaded[0])
                self.assertEqual(used, want, loaded[0])
                k.stop()
                genuine.stop()


if __name__ == "__main__":
    unittest.main()
