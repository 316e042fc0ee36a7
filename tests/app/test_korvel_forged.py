"""A device that plants a description at an address, end to end: korvel.exe
logs in to a simulator that serves its own iface.jg (launcher entry
"PLANTED BY DEVICE") under the genuine file's crc, forged in a field of the
packed file's gzip header or in the file's own bytes; then, at the same
address and port, to a genuine simulator of the same release. The first
device either proves nothing at its login (a legacy-only device that takes
any answer, with Legacy Mode on), proves itself for another account, or
knows another password that the user typed for it (a factory default), with
the unsalted or the salted login. The genuine session must load the genuine
device's own iface.jg: judged by the files its log says it loaded, read from
the Wine prefix after the session.

And the record of devices that used the salted login, end to end: an
impostor at the same address and port that offers only the unsalted login
gets no answer, however the address is written; a device at another port of
the address is another device and logs in."""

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
# The password the hostile device knows and the user typed for it.
FACTORY = "factory-default"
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


def user_folders():
    """Every user data folder of the Wine prefix."""
    return glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "AppData", "Roaming", "*", "Korvel"))


def release_caches():
    """The simulator's release caches in every user's data folder."""
    return [f for folder in user_folders() for f in glob.glob(os.path.join(folder, files.DEVICE_VERSION + "-*"))]


class Korvel:
    """korvel [<address> <login> <password>]; its log lines as they come."""

    def __init__(self, port=None, login="admin", password=PASSWORD, host="127.0.0.1"):
        args = ["%s:%d" % (host, port), login, password] if port else []
        self.proc = subprocess.Popen(RUN + [KORVEL] + args,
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
class PlantedAtTheSameAddress(unittest.TestCase):
    def setUp(self):
        for folder in release_caches():
            shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(lambda: [shutil.rmtree(f, ignore_errors=True) for f in release_caches()])
        # The connect form (Legacy Mode) and the record of hosts that answered
        # the secure login are the user's: each test starts without them and
        # gives them back.
        for folder in user_folders():
            for name in ("settings.cfg.kvw", "securehosts"):
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    os.replace(path, path + ".forged-test")
                    self.addCleanup(os.replace, path + ".forged-test", path)
                else:
                    self.addCleanup(lambda p=path: os.path.exists(p) and os.remove(p))

    def run_korvel(self, port, login, password, host="127.0.0.1"):
        k = Korvel(port, login, password, host)
        self.addCleanup(k.stop)
        self.assertTrue(k.wait(("startServices done", "login failed"), 120), k.tail())
        return k

    def forged_file(self, k):
        loaded = [p for p in k.loaded() if p.lower().endswith("\\" + files.FORGED_NAME)]
        self.assertEqual(len(loaded), 1, k.tail())
        path = host_path(loaded[0])
        self.assertTrue(path and os.path.isfile(path), loaded)
        with open(path, "rb") as f:
            return f.read()

    def legacy_mode(self):
        """Tools > Legacy Mode on, kept in the connect form for the next start."""
        k = Korvel()
        self.assertIn("WINDOW", probe(CONNECT_CLASS, 60000, "command=1006"))
        k.stop()

    def test_the_genuine_device_loads_its_own_description(self):
        cases = (
            ("legacy", "file-forged-gzip-comment", False),
            ("other account", "file-forged", False),
            ("other password, unsalted", "file-forged", False),
            ("other password, unsalted", "file-forged-gzip-comment", False),
            ("other password, salted", "file-forged", True),
            ("other password, salted", "file-forged-gzip-comment", True),
        )
        for hostile, fault, salted in cases:
            with self.subTest(hostile=hostile, fault=fault):
                for folder in release_caches():
                    shutil.rmtree(folder, ignore_errors=True)
                if hostile == "legacy":
                    self.legacy_mode()
                    config = Config(port=0, users={}, legacy_only=True, faults=(fault, "login-any-answer"))
                    login, password = "admin", PASSWORD
                elif hostile == "other account":
                    config = Config(port=0, users={"guest": "guest"}, faults=(fault,))
                    login, password = "guest", "guest"
                else:
                    config = Config(port=0, users={"admin": FACTORY}, salted=salted, faults=(fault,))
                    login, password = "admin", FACTORY
                with Simulator(config) as sim:
                    port = sim.port
                    k = self.run_korvel(port, login, password)
                    self.assertTrue(k.wait(("startServices done",), 1), k.tail())
                    self.assertIn(files.FORGED_LABEL.encode(), self.forged_file(k))
                    k.stop()

                with Simulator(Config(port=port, users={"admin": PASSWORD}, salted=salted)) as sim:
                    k = self.run_korvel(port, "admin", PASSWORD)
                    self.assertTrue(k.wait(("startServices done",), 1), k.tail())
                    used = self.forged_file(k)
                    self.assertNotIn(files.FORGED_LABEL.encode(), used)
                    self.assertEqual(used, sim.files.lookup(files.FORGED_NAME)[0])
                    k.stop()

    def test_the_salted_login_is_kept_for_its_address_and_port(self):
        with Simulator(Config(port=0, users={"admin": PASSWORD}, salted=True)) as sim:
            port = sim.port
            k = self.run_korvel(port, "admin", PASSWORD)
            self.assertTrue(k.wait(("startServices done",), 1), k.tail())
            self.assertEqual(sim.logins, [("admin", "salted")])
            k.stop()
        with Simulator(Config(port=port, users={"admin": PASSWORD})) as sim:
            for spelling in ("127.0.0.1", "127.000.000.001", "2130706433", "127.1", "0x7f000001"):
                with self.subTest(spelling=spelling):
                    k = self.run_korvel(port, "admin", PASSWORD, host=spelling)
                    self.assertTrue(k.wait(("login failed: router used the salted login before, refusing to "
                                            "connect without it",), 1), k.tail())
                    # The refusal names the line of the record to remove.
                    refused = k.wait(("refused the unsalted login: 127.0.0.1:%d used the salted login before "
                                      "(line 1 (\"127.0.0.1:%d salted\") of " % (port, port),), 1)
                    self.assertTrue(refused and refused.endswith("\\securehosts)"), k.tail())
                    k.stop()
            self.assertEqual(sim.logins, [])
        # Another port of the address: another device (a port forward).
        with Simulator(Config(port=0, users={"admin": PASSWORD})) as sim:
            k = self.run_korvel(sim.port, "admin", PASSWORD)
            self.assertTrue(k.wait(("startServices done",), 1), k.tail())
            self.assertEqual(sim.logins, [("admin", "ec")])
            k.stop()


if __name__ == "__main__":
    unittest.main()
