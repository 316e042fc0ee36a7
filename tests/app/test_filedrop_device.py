"""Drag and drop of files against the device simulator.

helper_filedrop logs in, opens the file list, drops a local file (a CF_HDROP
data object as the shell would offer) onto a folder's row and then drags a
device file out as far as a drop outside the program. This test checks that
the dropped file arrived whole under the folder's name in the simulator's
sandbox, that the dragged file arrived whole in the temporary folder, and
that the temporary file went with the data object. Then it copies the row to
the clipboard: a drag still starts after the copy, and the clipboard's paste
finds the file whole until the clipboard changes.
"""
import hashlib
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from devsim import Config, Simulator

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_filedrop" + EXE)
PASSWORD = "s3cret-Pw!"


def windows_path(path):
    """The path as a program under Wine names a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


@unittest.skipUnless(os.path.exists(HELPER), "helper_filedrop not built")
class FileDropDevice(unittest.TestCase):
    def test_a_dropped_file_goes_up_into_the_folder_and_a_dragged_row_comes_down_whole(self):
        box = tempfile.mkdtemp()
        local = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, box, True)
        self.addCleanup(shutil.rmtree, local, True)
        os.makedirs(os.path.join(box, "logs"))
        # Three chunks of 32,168 bytes and a short fourth both ways.
        kept = bytes((i * 7 + 3) & 0xFF for i in range(100000))
        with open(os.path.join(box, "logs", "boot.log"), "wb") as f:
            f.write(kept)
        dropped = bytes((i * 13 + 1) & 0xFF for i in range(70000))
        drop_path = os.path.join(local, "new.bin")
        with open(drop_path, "wb") as f:
            f.write(dropped)

        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=box)).start()
        self.addCleanup(sim.stop)
        p = subprocess.run(RUN + [HELPER, str(sim.port), "password=" + PASSWORD, "source=" + windows_path(SOURCE),
                                  "drop=" + windows_path(drop_path), "onto=logs", "drag=logs/boot.log"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                           timeout=180)
        lines = p.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
        report = "\n".join(lines[-40:])
        self.assertEqual(p.returncode, 0, report)
        self.assertNotIn("FAILED", report)
        self.assertIn("UPLOADED logs/new.bin", lines, report)
        with open(os.path.join(box, "logs", "new.bin"), "rb") as f:
            self.assertEqual(f.read(), dropped)
        self.assertIn("DRAGGED %d %s" % (len(kept), hashlib.sha256(kept).hexdigest()), lines, report)
        self.assertIn("DELETED", lines, report)
        self.assertIn("DRAGGED AFTER COPY", lines, report)
        self.assertIn("PASTED %d %s" % (len(kept), hashlib.sha256(kept).hexdigest()), lines, report)
        self.assertIn("PASTE DELETED", lines, report)
        self.assertIn("END", lines, report)


if __name__ == "__main__":
    unittest.main()
