"""File transfer against the device simulator: a folder uploaded through the
Files window's "Upload..." lands byte for byte in the device's file store,
and "Download" of every row brings it back byte for byte, while the hostile
entries of the device's list (names that would leave the chosen folder or
name a device, folders that contain themselves, a size that lies) write
nothing anywhere."""

import os
import shlex
import subprocess
import tempfile
import time
import unittest

from devsim import Config, Simulator

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_filetransfer" + EXE)
PASSWORD = "s3cret-Pw!"


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tree(root):
    """Every file under root by its relative name, with its bytes; folders end in '/'."""
    out = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        for d in dirs:
            out[os.path.normpath(os.path.join(rel, d)).replace(os.sep, "/") + "/"] = None
        for f in files:
            with open(os.path.join(folder, f), "rb") as fh:
                out[os.path.normpath(os.path.join(rel, f)).replace(os.sep, "/")] = fh.read()
    return out


@unittest.skipUnless(os.path.exists(HELPER), "helper_filetransfer not built")
class FileTransferDevice(unittest.TestCase):
    def test_a_folder_goes_up_and_comes_back_and_hostile_entries_write_nothing(self):
        work = tempfile.mkdtemp(prefix="korvel-files-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", work]))
        store, up, down = (os.path.join(work, n) for n in ("store", "up", "down"))
        for folder in (store, os.path.join(up, "logs"), down):
            os.makedirs(folder)
        sent = {"up/": None, "up/logs/": None, "up/a.bin": os.urandom(70000), "up/empty.txt": b"",
                "up/logs/one.txt": b"first line\n", "up/logs/big.bin": os.urandom(100000)}
        for name, data in sent.items():
            if data is not None:
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)

        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=store)).start()
        self.addCleanup(sim.stop)
        hostile = sim.sandbox.hostile()
        files = win(os.path.join(SOURCE, "tools", "devsim", "descriptions", "files.txt"))
        p = subprocess.run(RUN + [HELPER, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                  "upload=" + win(up), "download=" + win(down)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                           timeout=240)
        lines = p.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
        report = "\n".join(lines[-60:])
        self.assertEqual(p.returncode, 0, report)
        self.assertIn("ROWS %d" % len(hostile), lines, report)
        self.assertIn("UPLOADED %d" % (len(hostile) + len(sent)), lines, report)
        self.assertIn("DOWNLOADED", lines, report)
        self.assertIn("END", lines, report)

        # Up: the device's store holds exactly what was sent.
        self.assertEqual(tree(store), sent)
        # Down: the same files, and of the hostile entries only the folders
        # with plain names (each made once, however they nest).
        got = tree(down)
        self.assertEqual({k: v for k, v in got.items() if k.startswith("up/")}, sent)
        self.assertEqual(sorted(k for k in got if not k.startswith("up/")), ["loop/", "ping/", "ping/pong/"])
        # Nothing was written beside the chosen folder, nor asked of the
        # device under a name that leaves its store.
        self.assertEqual(sorted(os.listdir(work)), ["down", "store", "up"])
        self.assertEqual(sim.sandbox.refused, [])

    def download(self, fault, kept, dropped=True, present=None):
        """The device's store seeded with kept, a note uploaded into it, and
        every row downloaded under the fault (if any) into a folder that
        already holds present: the store's and the download folder's trees
        (and the helper's output as self.output). dropped: every transfer
        must have been dropped by the program."""
        work = tempfile.mkdtemp(prefix="korvel-files-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", work]))
        store, up, down = (os.path.join(work, n) for n in ("store", "up", "down"))
        for folder in (store, up, down):
            os.makedirs(folder)
        for name, data in kept.items():
            with open(os.path.join(store, name), "wb") as f:
                f.write(data)
        with open(os.path.join(up, "note.txt"), "wb") as f:
            f.write(b"note")
        for name, data in (present or {}).items():
            with open(os.path.join(down, name), "wb") as f:
                f.write(data)

        faults = (fault,) if fault else ()
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=store, faults=faults)).start()
        self.addCleanup(sim.stop)
        files = win(os.path.join(SOURCE, "tools", "devsim", "descriptions", "files.txt"))
        p = subprocess.run(RUN + [HELPER, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                  "upload=" + win(up), "download=" + win(down), "run=20000"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                           timeout=240)
        lines = p.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
        report = "\n".join(lines[-60:])
        self.assertEqual(p.returncode, 0, report)
        self.assertIn("DOWNLOADED", lines, report)
        self.output = lines
        # Every read the program left open was dropped.
        for _ in range(50 if dropped else 0):
            if not sim.sandbox.handles:
                break
            time.sleep(0.1)
        if dropped:
            self.assertEqual(sim.sandbox.handles, {})
        return sim, tree(store), tree(down)

    def test_a_file_that_grows_while_it_is_read_arrives_whole(self):
        """A log the device writes to while it is read: each file comes as
        long as it is when the device says its last chunk, not cut at the
        size the list gave before."""
        kept = {"grow.log": b"line\n" * 20, "data.bin": os.urandom(70000)}
        sim, store, got = self.download("file-growing", kept)
        self.assertGreater(sim.sandbox.grown, 0)
        for name, data in kept.items():
            self.assertGreater(len(store[name]), len(data), name)
            self.assertEqual(store[name][:len(data)], data, name)
        self.assertEqual(got, store)

    def test_a_download_from_a_device_that_never_ends_fails_and_keeps_nothing(self):
        """A device whose reads go on past the file's end and never say last:
        no file is kept as if it were whole, and every transfer is dropped."""
        kept = {"grow.log": b"line\n" * 20, "data.bin": os.urandom(70000)}
        sim, store, got = self.download("file-endless", kept)
        self.assertEqual(got, {"up/": None})


    def test_a_file_whose_basename_is_not_its_shown_name_is_not_written(self):
        """A device that lists "aaa-report.pdf" with the basename
        "aaa-report.pdf.exe": nothing is written under either name, and the
        folders, whose names agree, still come."""
        kept = {"aaa-report.pdf": b"MZ no report\r\n"}
        sim, store, got = self.download("file-other-basename", kept)
        self.assertEqual(store["aaa-report.pdf"], kept["aaa-report.pdf"])
        self.assertEqual(got, {"up/": None})

    def test_a_download_cut_by_a_lost_link_leaves_no_part_and_names_the_file(self):
        """The link goes while a file is read (past the program's first disk
        block): neither the file's name nor its partial file is left in the
        folder, and the file is named as cut short."""
        kept = {"big.bin": os.urandom(1 << 20)}
        sim, store, got = self.download("file-cut-link", kept, dropped=False)
        self.assertTrue([n for n in self.output if n.startswith("download cut short: ") and
                         n.endswith("\\big.bin")], "\n".join(self.output[-60:]))
        self.assertFalse([n for n in got if n.startswith("big.bin")], sorted(got))

    def test_a_download_writes_over_no_file_of_its_own_nor_a_partial_one_it_did_not_make(self):
        """Names that are one file on the local disk ("README", "Readme"),
        a listed "b.part" beside "b", and a "report.pdf.part" that a browser
        left in the chosen folder: each file written is the one of its name,
        one of two names that are one file is refused rather than written
        over the other, and the browser's file is left as it was."""
        kept = {"README": b"upper case\n", "Readme": b"mixed case\n", "b.part": b"listed part\n",
                "b": b"plain b\n", "report.pdf": b"%PDF- the report\n"}
        browser = b"half of another report"
        sim, store, got = self.download(None, kept, present={"report.pdf.part": browser})
        self.assertEqual(got["report.pdf.part"], browser)
        for name in ("b", "b.part", "report.pdf"):
            self.assertEqual(got.get(name), kept[name], name)
        readmes = {n: got[n] for n in got if n.lower() == "readme"}
        self.assertEqual(len(readmes), 1, sorted(got))
        (name, data), = readmes.items()
        self.assertEqual(data, kept[name])
        self.assertEqual(sorted(got), sorted(["up/", "up/note.txt", "b", "b.part", "report.pdf",
                                              "report.pdf.part", name]))


if __name__ == "__main__":
    unittest.main()
