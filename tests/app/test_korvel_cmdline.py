"""The korvel executable's command line: the forms that end the process
before any window (usage, a fifth argument, an argument too long)."""

import os
import shlex
import subprocess
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
KORVEL = os.path.join(BUILD, "bin", "korvel" + EXE)
USAGE = "usage: korvel [--ombra <ombra>] [<connect-to> [<login> [<password> [<session>]]]]"


@unittest.skipUnless(EXE and os.path.exists(KORVEL), "korvel not built (Windows only)")
class CommandLine(unittest.TestCase):
    def test_forms_that_end_at_once(self):
        cases = [
            (["-h"], 0, USAGE, ""),
            (["host", "admin", "--help"], 0, USAGE, ""),
            (["a", "b", "c", "d", "e"], 1, "", "unknown argument - e"),
            (["host", "x" * 1100], 1, "", "argument too long"),
            (["host", "\u00e9" * 600], 1, "", "argument too long"),   # 1200 bytes of UTF-8
        ]
        for args, code, out, err in cases:
            with self.subTest(args=[a[:20] for a in args]):
                run = subprocess.run(RUN + [KORVEL] + args, capture_output=True, timeout=120,
                                     stdin=subprocess.DEVNULL)
                stdout = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
                stderr = run.stderr.decode("utf-8", "replace")
                self.assertEqual(run.returncode, code, stderr[-2000:])
                if out:
                    self.assertIn(out + "\n", stdout)
                if err:
                    self.assertIn(err, stderr)


if __name__ == "__main__":
    unittest.main()
