"""The description cache folders: cleanCache against folders whose side files
were dated with touch -d, the bound on the whole cache, and the folders
deviceCacheFolder makes."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_cache" + EXE)


def win(path):
    return "Z:" + path.replace("/", "\\")


@unittest.skipUnless(EXE and os.path.exists(HELPER), "helper_cache not built (Windows only)")
class CleanCache(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="cache-", dir=os.path.join(BUILD, "bin"))
        self.root = os.path.join(self.base, "Trelanic", "Korvel")
        os.makedirs(self.root)

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def helper(self, *args):
        env = dict(os.environ, TZ="UTC")
        run = subprocess.run(RUN + [HELPER, win(self.base)] + list(args), capture_output=True, timeout=120,
                             env=env)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.decode("utf-8").strip()

    def folder(self, name, dated=None, files=("ip.jg", "ip.jg.crc", "sub/deep.jg"), side="dravens.jg.crc"):
        path = os.path.join(self.root, name)
        for f in files + ((side,) if dated else ()):
            os.makedirs(os.path.dirname(os.path.join(path, f)), exist_ok=True)
            with open(os.path.join(path, f), "w") as out:
                out.write("1\n")
        if dated:
            subprocess.run(["touch", "-d", dated + " 12:00 UTC", os.path.join(path, side)], check=True)
        return path

    def files(self, name):
        found = []
        for top, _, names in os.walk(os.path.join(self.root, name)):
            found += [os.path.relpath(os.path.join(top, n), os.path.join(self.root, name)) for n in names]
        return sorted(found)

    def test_folders_a_month_old_are_emptied(self):
        cases = [
            # (folder, side file date, side file name, today, emptied)
            ("6.48-17", "2026-11-15", "dravens.jg.crc", "2026-12-15", True),     # same day last month
            ("6.49-1", "2026-11-29", "dravens.jg.crc", "2026-12-01", False),     # two days, across the month
            ("6.50-2", "2026-12-10", "dravens.jg.crc", "2026-12-15", False),
            ("6.47-3", "2026-10-01", "dravens.crc", "2026-12-15", True),         # an older cache's side file
            ("7.1rc2-4", "2026-11-14", "dravens.jg.crc", "2026-12-15", True),
            ("6.46-6", None, "dravens.jg.crc", "2026-12-15", False),            # undated: kept
            # A version that does not read as one cannot be told old from
            # new: it goes, whatever its date.
            ("notaversion-5", "2026-12-14", "dravens.jg.crc", "2026-12-15", True),
            ("7.15.3x-7", "2026-12-14", "dravens.jg.crc", "2026-12-15", True),
            ("9.9.9.9-8", None, "dravens.jg.crc", "2026-12-15", True),
            # A version may hold "-": its crc follows the last one.
            ("7.16-rc1-10", "2026-12-14", "dravens.jg.crc", "2026-12-15", False),
            ("beta-2-11", "2026-12-14", "dravens.jg.crc", "2026-12-15", True),
            # Each device's folder by its own date.
            ("6.51-9/ip~10.0.0.1", "2026-11-15", "dravens.jg.crc", "2026-12-15", True),
            ("6.51-9/mac~020000000001", "2026-12-14", "dravens.jg.crc", "2026-12-15", False),
        ]
        for name, dated, side, today, emptied in cases:
            with self.subTest(name=name):
                self.folder(name, dated, side=side)
                before = self.files(name)
                self.helper("clean", "0", today)
                # An emptied folder goes with its files.
                self.assertEqual(self.files(name), [] if emptied else before)
                self.assertEqual(os.path.isdir(os.path.join(self.root, name)), not emptied)
        self.assertTrue(os.path.isdir(os.path.join(self.root, "6.51-9")))

    def others(self):
        """What the user data folder holds besides its caches: kept by every clean-up."""
        for name in ("sessions", "my-stuff", "backup-2024x", "a.b-"):
            self.folder(name)
        for name in ("settings.cfg.kvw", "6.40-1", "Addresses.cdb"):
            with open(os.path.join(self.root, name), "w") as out:
                out.write("keep")
        return {n: self.files(n) for n in ("sessions", "my-stuff", "backup-2024x", "a.b-")}

    def test_all_removes_every_cache_folder_and_nothing_else(self):
        kept = self.others()
        caches = ["6.48-17", "6.48", "notaversion-1", "abc-2", "7.15.3x-3", "9.9.9.9-4294967295"]
        for name in caches:
            self.folder(name, "2026-12-14", files=("ip~10.0.0.1/ip.jg", "ip~10.0.0.1/.crcs", "mac~1/.loading",
                                                   "loose.jg"))
        self.helper("clean", "1", "2026-12-15")
        for name in caches:
            self.assertFalse(os.path.exists(os.path.join(self.root, name)), name)
        self.assertEqual({n: self.files(n) for n in kept}, kept)
        for name in ("settings.cfg.kvw", "6.40-1", "Addresses.cdb"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, name)), name)

    def sized(self, name, megabytes, age_days):
        """A device's folder holding one file of that size (sparse), written that many days ago."""
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "big.jg"), "wb") as out:
            out.truncate(megabytes << 20)
        when = 1797000000 - age_days * 86400
        os.utime(os.path.join(path, "big.jg"), (when, when))
        return path

    def test_the_cache_is_bounded_across_devices_oldest_first(self):
        """256 MB for all devices together: a device naming a new release at
        every login pushes out the oldest folders, not the disk's space."""
        kept = self.others()
        for i in range(5):
            self.sized("6.%d-1/ip~10.0.0.%d" % (i, i), 60, 10 - i)
        self.helper("clean", "0", "2026-12-15")
        present = [i for i in range(5) if os.path.isdir(os.path.join(self.root, "6.%d-1" % i))]
        self.assertEqual(present, [1, 2, 3, 4])
        # A download makes room for itself (64 MB) before it starts; the
        # folder it is made for stays whatever its age.
        self.sized("6.9-1/ip~10.0.0.9", 1, 30)
        made = self.helper("folder", "6.9", "1", "ip~10.0.0.9")
        self.assertEqual(made, win(os.path.join(self.root, "6.9-1", "ip~10.0.0.9")))
        present = [i for i in range(10) if os.path.isdir(os.path.join(self.root, "6.%d-1" % i))]
        self.assertEqual(present, [2, 3, 4, 9])
        self.assertEqual({n: self.files(n) for n in kept}, kept)

    def test_many_small_releases_are_bounded_too(self):
        """Every folder counts at least a block: folders of empty files cannot pile up without end."""
        self.folder("1.0-1/ip~a", files=("a.jg",))
        for i in range(40):
            self.sized("2.%d-1/ip~b" % i, 7, 40 - i)
        self.helper("clean", "0", "2026-12-15")
        total = sum(os.path.getsize(os.path.join(top, n)) for top, _, names in os.walk(self.root) for n in names)
        self.assertLessEqual(total, 256 << 20)
        self.assertFalse(os.path.isdir(os.path.join(self.root, "2.0-1")))
        self.assertTrue(os.path.isdir(os.path.join(self.root, "2.39-1")))

    def hold(self, version, crc, device):
        """A process that made the folder and holds it, as a running session
        does; its folder. Closing its standard input ends it."""
        proc = subprocess.Popen(RUN + [HELPER, win(self.base), "hold", version, crc, device],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=dict(os.environ, TZ="UTC"))
        self.addCleanup(lambda: (proc.stdin.close(), proc.wait(60), proc.stdout.close()))
        made = proc.stdout.readline().decode().strip()
        self.assertTrue(made.startswith(win(self.root)), made)
        return proc, os.path.relpath(made[2:].replace("\\", "/"), self.root)

    def test_a_folder_a_running_session_holds_is_never_emptied(self):
        """One process's start-up clean-up, Clear Cache and the bound on the
        cache leave alone the folders another process's session reads; once
        it has ended they go as any other."""
        device, device_name = self.hold("6.48", "17", "ip~10.0.0.1@admin")
        session, session_name = self.hold("6.48", "17", "-")
        self.assertTrue(session_name.startswith("6.48-17/session~"), session_name)
        for name in (device_name, session_name):
            self.folder(name, "2026-10-01")
        # The held device is the cache's oldest and largest: a month old, and
        # the one to go first to bring the cache under its bound.
        self.sized(device_name, 200, 60)
        self.sized("6.1-1/ip~10.0.0.1@admin", 60, 10)
        held = {n: self.files(n) for n in (device_name, session_name)}
        for all_of_them in ("0", "1"):
            self.helper("clean", all_of_them, "2026-12-15")
            self.assertEqual({n: self.files(n) for n in held}, held, all_of_them)
            self.assertFalse(os.path.exists(os.path.join(self.root, "6.1-1")), all_of_them)
            self.sized("6.1-1/ip~10.0.0.1@admin", 60, 10)

        for proc in (device, session):
            proc.stdin.close()
            proc.wait(60)
        self.helper("clean", "0", "2026-12-15")
        self.assertEqual(self.files(device_name), [])
        self.assertEqual(self.files(session_name), [])
        self.assertFalse(os.path.exists(os.path.join(self.root, session_name)))

    def test_session_folders_of_ended_processes_go(self):
        self.folder("6.48-17/session~4242", files=("ip.jg", "dravens.jg"))
        self.folder("6.48-17/ip~10.0.0.1@admin", "2026-12-14")
        before = self.files("6.48-17/ip~10.0.0.1@admin")
        self.helper("clean", "0", "2026-12-15")
        self.assertFalse(os.path.exists(os.path.join(self.root, "6.48-17", "session~4242")))
        self.assertEqual(self.files("6.48-17/ip~10.0.0.1@admin"), before)

    def test_device_cache_folder(self):
        made = self.helper("folder", "6.48", "4294967295", "ip~10.0.0.1")
        self.assertEqual(made, win(os.path.join(self.root, "6.48-4294967295", "ip~10.0.0.1")))
        self.assertTrue(os.path.isdir(os.path.join(self.root, "6.48-4294967295", "ip~10.0.0.1")))
        for version, device in (("..", "ip~1"), ("6.48\\..\\..", "ip~1"), ("a:b", "ip~1"), ("", "ip~1"),
                                ("6.48 ", "ip~1"), ("6.48", ".."), ("6.48", "a\\b"), ("6.48", "c:x"),
                                ("6.48", "nul")):
            self.assertEqual(self.helper("folder", version, "1", device), "", (version, device))
        self.assertEqual(sorted(os.listdir(self.root)), ["6.48-4294967295"])
        self.assertEqual(os.listdir(os.path.join(self.root, "6.48-4294967295")), ["ip~10.0.0.1"])
        # "-" and blanks inside a version name its folder as they are.
        for version in ("7.16-rc1", "7.16 beta2"):
            made = self.helper("folder", version, "5", "ip~10.0.0.1")
            self.assertEqual(made, win(os.path.join(self.root, version + "-5", "ip~10.0.0.1")), version)
            self.assertTrue(os.path.isdir(os.path.join(self.root, version + "-5", "ip~10.0.0.1")), version)


if __name__ == "__main__":
    unittest.main()
