"""The self-updater against an update server on 127.0.0.1."""

import os
import shlex
import subprocess
import unittest

from devsim.updateserver import UpdateServer

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_updater" + EXE)

NEW_EXE = bytes(range(256)) * 40  # 10,240 bytes: no program
# Programs with version information: the signer test's program names 3.40,
# korvel itself the running version.
NEWER = os.path.join(BUILD, "bin", "helper_signer" + EXE)
OWN = os.path.join(BUILD, "bin", "korvel" + EXE)


def read_program(path):
    with open(path, "rb") as f:
        return f.read()


def run(base, mode):
    r = subprocess.run(RUN + [HELPER, base, mode], capture_output=True, timeout=180)
    return r.returncode, r.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()


def statuses(lines):
    return [l[len("status "):] for l in lines if l.startswith("status ")]


@unittest.skipUnless(os.path.exists(HELPER) and os.path.exists(NEWER) and os.path.exists(OWN),
                     "helper_updater, helper_signer or korvel not built")
class SelfUpdate(unittest.TestCase):
    def test_newer_version_and_its_changelog(self):
        # A "\r" ending the version line is not part of the version.
        with UpdateServer(b"3.35\r\nignored\n", "3.35", b"* faster\n* safer\n", NEW_EXE) as s:
            code, lines = run(s.base, "check")
            self.assertEqual(code, 0, lines)
            self.assertEqual(s.requests, ["/dravenos/korvel/LATEST.3", "/dravenos/korvel/3.35/CHANGELOG"])
        self.assertEqual(statuses(lines), ["looking up latest version...", "fetching changelog...",
                                           "There is a new version - 3.35"])
        self.assertIn("newer 1", lines)
        self.assertIn("changelog * faster", lines)

    def test_same_version_is_no_upgrade(self):
        with UpdateServer(b"3.34\n", "3.34", b"old\n") as s:
            code, lines = run(s.base, "late")
        self.assertEqual(statuses(lines)[-1], "There are no new versions")
        self.assertIn("newer 0", lines)
        self.assertIn("reply ERROR there is no new version to upgrade to", lines)

    def test_no_version_stops_quietly(self):
        with UpdateServer(b"7.1gamma\n") as s:
            code, lines = run(s.base, "check")
            self.assertEqual(s.requests, ["/dravenos/korvel/LATEST.3"])
        self.assertEqual(code, 1, lines)  # the helper's own "no verdict ever came", not a crash
        self.assertEqual(statuses(lines), ["looking up latest version..."])

    def test_server_failure_is_shown(self):
        with UpdateServer(b"3.35\n") as s:  # no change log: 404
            code, lines = run(s.base, "check")
        self.assertEqual(code, 0, lines)
        self.assertTrue(statuses(lines)[-1].startswith("failed: "), lines)

    def test_early_upgrade_downloads_checks_and_starts(self):
        with UpdateServer(b"3.40\n", "3.40", b"new\n", read_program(NEWER)) as s:
            code, lines = run(s.base, "early")
            self.assertEqual(code, 0, lines)
            self.assertEqual(s.requests[-1], "/dravenos/korvel/3.40/korvel.exe")
        self.assertIn("reply OK", lines)
        st = statuses(lines)
        self.assertIn("Downloading...", st)
        self.assertEqual(st[-1], "Downloaded")
        self.assertTrue(any(x.startswith("Downloaded ") and "%" in x for x in st), st)
        check = [l for l in lines if l.startswith("check ")]
        self.assertEqual(len(check), 1)
        self.assertTrue(check[0].endswith("writable=no"), check)  # held deny-write during the check
        start = [l for l in lines if l.startswith("start ")][0]
        program, line = start[len("start "):].split("|")
        self.assertEqual(program, check[0].split()[1])
        self.assertTrue(line.startswith("korvel \\c "), line)
        self.assertTrue(line.lower().endswith("helper_updater.exe" if EXE else "helper_updater"), line)

    def test_other_signer_is_deleted_as_corrupted(self):
        with UpdateServer(b"3.40\n", "3.40", b"x\n", NEW_EXE) as s:
            code, lines = run(s.base, "reject")
        self.assertEqual(code, 0, lines)
        self.assertEqual(statuses(lines)[-1], "ERROR: Upgrade file was corrupted")
        self.assertIn("left no", lines)
        self.assertFalse(any(l.startswith("start ") for l in lines))

    def test_signed_build_of_another_version_is_deleted(self):
        # A man in the middle serves an older build, validly signed, for the
        # newer one announced: the program would roll back.
        for announced, exe in ((b"3.40", OWN), (b"3.41", NEWER), (b"3.40", None)):
            with self.subTest(announced=announced, exe=exe):
                body = read_program(exe) if exe else NEW_EXE
                with UpdateServer(announced + b"\n", announced.decode(), b"x\n", body) as s:
                    code, lines = run(s.base, "early")
                self.assertEqual(code, 0, lines)
                self.assertEqual(statuses(lines)[-1], "ERROR: Upgrade file is not the announced version")
                self.assertIn("left no", lines)
                self.assertFalse(any(l.startswith("start ") for l in lines), lines)

    def test_progress_without_content_length(self):
        with UpdateServer(b"3.40\n", "3.40", b"x\n", read_program(NEWER), send_length=False) as s:
            code, lines = run(s.base, "early")
        self.assertEqual(code, 0, lines)
        progress = [x for x in statuses(lines) if x.startswith("Downloaded ")]
        self.assertTrue(progress and all("%" not in x and x.endswith("kiB") for x in progress), progress)


if __name__ == "__main__":
    unittest.main()
