"""The compile commands of this build: windows.h, precompiled for the Windows
code, must never reach a platform-free source, where its macros (far, near,
ERROR, GetObject...) would change what the code means and only the Windows
builds would show it."""
import json
import os
import pathlib
import re
import subprocess
import unittest

ROOT = pathlib.Path(os.environ.get("KORVEL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD = os.environ.get("KORVEL_BUILD_DIR")
# The folders whose sources keep to the platform-free rule; the tools (the
# gallery, the Windows benchmarks) and the fuzzers are programs of their own.
OURS = {"core", "crypto", "qaw", "api", "gen", "app", "tests"}


def windows_only_patterns():
    """cmake/korvel.cmake's KORVEL_WINDOWS_ONLY: what makes a source Windows-only."""
    text = (ROOT / "cmake" / "korvel.cmake").read_text()
    line = re.search(r"^set\(KORVEL_WINDOWS_ONLY (.*)\)$", text, re.M)
    return re.findall(r'"([^"]+)"', line.group(1))


@unittest.skipUnless(BUILD, "KORVEL_BUILD_DIR names no build")
class PrecompiledHeaders(unittest.TestCase):
    def test_windows_h_reaches_only_the_windows_code(self):
        run = subprocess.run(["ninja", "-C", BUILD, "-t", "compdb"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        patterns = windows_only_patterns()
        self.assertTrue(patterns)
        headers = {}
        leaks, windows = [], 0
        for entry in json.loads(run.stdout):
            source = pathlib.Path(entry["directory"], entry["file"]).resolve()
            if not source.is_relative_to(ROOT.resolve()):
                continue
            rel = source.relative_to(ROOT.resolve()).as_posix()
            if rel.split("/")[0] not in OURS:
                continue
            forced = re.findall(r"(?:^|\s)-include\s+(\S+)", entry["command"])
            for header in forced:
                if header not in headers:
                    path = pathlib.Path(entry["directory"], header)
                    headers[header] = path.is_file() and "<windows.h>" in path.read_text()
            with_windows = any(headers[h] for h in forced)
            if any(p in "/" + rel for p in patterns):
                windows += with_windows
            elif with_windows:
                leaks.append(rel)
        self.assertEqual(leaks, [])
        # Not passing for want of anything to look at.
        if os.environ.get("KORVEL_KIND", "").startswith("win"):
            self.assertGreater(windows, 0, "no Windows source compiles with windows.h precompiled")


if __name__ == "__main__":
    unittest.main()
