"""The description cache folders: cleanCache against folders whose side files
were dated with touch -d, and the folders deviceCacheFolder makes."""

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
            ("notaversion-5", "2020-01-01", "dravens.jg.crc", "2026-12-15", False),
            ("6.46-6", None, "dravens.jg.crc", "2026-12-15", False),            # undated: kept
        ]
        for name, dated, side, today, emptied in cases:
            with self.subTest(name=name):
                self.folder(name, dated, side=side)
                before = self.files(name)
                self.helper("clean", "0", today)
                self.assertEqual(self.files(name), [] if emptied else before)
                self.assertTrue(os.path.isdir(os.path.join(self.root, name)))

    def test_all_empties_every_version_folder_and_nothing_else(self):
        self.folder("6.48-17", "2026-12-14")
        self.folder("6.48")
        self.folder("notaversion-1")
        with open(os.path.join(self.root, "settings.cfg.kvw"), "w") as out:
            out.write("keep")
        with open(os.path.join(self.root, "6.40-1"), "w") as out:
            out.write("a file, not a folder")
        self.helper("clean", "1", "2026-12-15")
        self.assertEqual(self.files("6.48-17"), [])
        self.assertEqual(self.files("6.48"), [])
        self.assertEqual(self.files("notaversion-1"), ["ip.jg", "ip.jg.crc", "sub/deep.jg"])
        self.assertTrue(os.path.exists(os.path.join(self.root, "settings.cfg.kvw")))
        self.assertTrue(os.path.exists(os.path.join(self.root, "6.40-1")))

    def test_device_cache_folder(self):
        made = self.helper("folder", "6.48", "4294967295")
        self.assertEqual(made, win(os.path.join(self.root, "6.48-4294967295")))
        self.assertTrue(os.path.isdir(os.path.join(self.root, "6.48-4294967295")))
        for version in ("..", "6.48\\..\\..", "a:b", ""):
            self.assertEqual(self.helper("folder", version, "1"), "", version)
        self.assertEqual(sorted(os.listdir(self.root)), ["6.48-4294967295"])


if __name__ == "__main__":
    unittest.main()
