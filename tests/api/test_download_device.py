"""Description downloads from the simulator over 127.0.0.1, through the file
service and through link channel 2: helper_download runs the program side
(link, secure session, fetcher, descriptor list, cache folder) and the
simulator is the oracle for what must land in the cache."""

import gzip
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import zlib

from devsim import Config, Simulator
from devsim import files

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_download" + EXE)
WAYS = ("service", "link")


def win(path):
    return "Z:" + path.replace("/", "\\")


def done_line(lines):
    found = [l for l in lines if l.startswith("DONE ")]
    if not found:
        return None
    head, _, error = found[0][5:].partition(" error=")
    return dict([kv.split("=", 1) for kv in head.split(" ")] + [("error", error)])


@unittest.skipUnless(EXE and os.path.exists(HELPER), "helper_download not built (Windows only)")
class DownloadFromTheSimulator(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="download-", dir=os.path.join(BUILD, "bin"))
        self.root = os.path.join(self.base, "Trelanic", "Korvel")

    def fresh(self):
        """An empty application data folder."""
        shutil.rmtree(self.base, ignore_errors=True)
        os.makedirs(self.base)

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def download(self, sim, *args, stops=False):
        """The helper's lines and its standard error; stops: the helper is
        expected to end in a fatal stop."""
        run = subprocess.run(RUN + [HELPER, str(sim.port), "appdata=" + win(self.base)] + list(args), capture_output=True,
                             timeout=120)
        lines = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        said = "stdout: %r\nstderr: %r" % (run.stdout[-2000:], run.stderr[-2000:])
        if stops:
            self.assertNotEqual(run.returncode, 0, said)
        else:
            self.assertEqual(run.returncode, 0, said)
        self.assertIn("LOGIN success=1", lines, said)
        return lines, run.stderr.decode("utf-8", "replace")

    def side_files(self):
        """Every side file under the data folder."""
        return [n for _, _, names in os.walk(self.base) for n in names if n.endswith(".crc")]

    def bytes_on_disk(self):
        return sum(os.path.getsize(os.path.join(top, n)) for top, _, names in os.walk(self.base) for n in names)

    def cache(self):
        """The folder of the simulator's release (by the crc its list gives
        dravens.jg) and, in it, the simulator's own."""
        listed = re.search(r"\{name:'dravens.jg', size:\d+, crc:(\d+)", self.sim.files.list_text().decode())
        return os.path.join(self.root, "%s-%s" % (files.DEVICE_VERSION, listed.group(1)),
                            "ip~127.0.0.1~%d@admin~helper" % self.sim.port)

    def test_cold_then_warm_on_both_ways(self):
        for way in WAYS:
            with self.subTest(way=way), Simulator(Config(port=0)) as sim:
                self.sim = sim
                self.fresh()
                lines, _ = self.download(sim, "way=" + way, "load=1")
                listed = sim.files.described()
                total = sum(len(data) for _, data, _ in listed)
                done = done_line(lines)
                self.assertEqual((done["fetch"], done["done"], done["error"]), (str(total), str(total), ""))
                for name, data, _ in listed:
                    with open(os.path.join(self.cache(), name), "rb") as f:
                        self.assertEqual(f.read(), data, name)
                    with open(os.path.join(self.cache(), name + ".crc"), "rb") as f:
                        self.assertEqual(f.read(), b"%d\n" % zlib.crc32(data), name)
                # Every description object became a service.
                self.assertIn("LOAD ok=1 services=%d" % sum(
                    len(files._element_starts(d)) for n, d, _ in listed if not n.endswith(".png")), lines)
                asked = [n for w, n in sim.files.requests]
                self.assertEqual(asked, ["list"] + [n + (".gz" if way == "service" and not n.endswith(".png")
                                                         else "") for n, _, _ in listed])
                # Warm: only the list.
                del sim.files.requests[:]
                lines, _ = self.download(sim, "way=" + way)
                self.assertEqual(done_line(lines)["fetch"], "0")
                self.assertEqual(sim.files.requests, [(way if way == "link" else "service", "list")])

    def test_damaged_files_stop_the_download_and_never_count(self):
        cases = [
            ("file-corrupt-gzip", "corrupted gzip"),
            ("file-truncated-gzip", "corrupted gzip"),
            ("file-wrong-crc", "corrupted gzip"),
            ("file-long-reply", "corrupted data"),
            ("file-bad-version", "the version of dravens.jg cannot name a cache folder"),
        ]
        for way in WAYS:
            for fault, error in cases:
                with self.subTest(way=way, fault=fault), Simulator(Config(port=0, faults=(fault,))) as sim:
                    self.sim = sim
                    self.fresh()
                    lines, _ = self.download(sim, "way=" + way)
                    self.assertEqual(done_line(lines)["error"], error, lines)
                    # No side file says a damaged file is whole, and a bomb
                    # took a few megabytes at most.
                    self.assertEqual(self.side_files(), [])
                    self.assertLess(self.bytes_on_disk(), 8 << 20)

    def test_descriptions_past_their_budget_are_left_out(self):
        """A gzip bomb under the genuine size and crc is stopped where a
        description must end and left out, and so is a description the list
        names larger than that: the download ends without an error, the
        others load, and no bomb stays on disk."""
        for way in WAYS:
            for fault in ("file-bomb", "file-large-description"):
                with self.subTest(way=way, fault=fault), Simulator(Config(port=0, faults=(fault,))) as sim:
                    self.sim = sim
                    self.fresh()
                    lines, _ = self.download(sim, "way=" + way, "load=1")
                    self.assertEqual(done_line(lines)["error"], "", lines)
                    described = [(n, d) for n, d, _ in sim.files.described() if not n.endswith(".png")]
                    left = [n for n, _ in described if fault == "file-bomb" or n == files.LARGE_NAME]
                    for name in left:
                        self.assertIn("description too large: %s, left out" % name, lines)
                        self.assertFalse(os.path.exists(os.path.join(self.cache(), name + ".crc")), name)
                    self.assertIn("LOAD ok=1 services=%d" % sum(
                        len(files._element_starts(d)) for n, d in described if n not in left), lines)
                    self.assertLess(self.bytes_on_disk(), 2 << 20)

    def test_files_that_do_not_bear_out_the_list_serve_one_session(self):
        """A device whose check values are not the CRC-32 of its files (here
        a list that lies) still gets its session, with its own files, and
        nothing of them counts as cached."""
        for way in WAYS:
            with self.subTest(way=way), Simulator(Config(port=0, faults=("file-lying-crc",))) as sim:
                self.sim = sim
                self.fresh()
                lines, errors = self.download(sim, "way=" + way, "load=1")
                self.assertEqual(done_line(lines)["error"], "", lines)
                self.assertTrue([l for l in lines if l.startswith("LOAD ok=1 ")], lines)
                described = [n for n, _, _ in sim.files.described() if not n.endswith(".png")]
                said = "\n".join(lines) + errors
                for name in described:
                    self.assertEqual(said.count("file does not match the list: %s\n" % name), 1, said)
                    with open(os.path.join(self.cache(), name), "rb") as f:
                        self.assertEqual(f.read(), sim_file(sim, name), name)
                self.assertEqual(sorted(self.side_files()), sorted(n + ".crc" for n, _, _ in sim.files.described()
                                                                  if n.endswith(".png")))
                # The next session fetches them again.
                del sim.files.requests[:]
                lines, _ = self.download(sim, "way=" + way)
                self.assertEqual(done_line(lines)["fetch"],
                                 str(sum(len(sim_file(sim, n)) for n in described)), lines)

    def test_bytes_after_the_gzip_trailer_are_ignored_and_not_in_the_crc(self):
        """A packed file with four bytes after its trailer that make the
        packed bytes' crc the listed one: unpacked as it is, but its crc is of
        the packed file up to its trailer, so it never counts as cached."""
        for way in WAYS:
            with self.subTest(way=way), Simulator(Config(port=0, faults=("file-forged-gzip",))) as sim:
                self.sim = sim
                self.fresh()
                lines, errors = self.download(sim, "way=" + way, "load=1")
                self.assertEqual(done_line(lines)["error"], "", lines)
                self.assertTrue([l for l in lines if l.startswith("LOAD ok=1 ")], lines)
                said = "\n".join(lines) + errors
                self.assertIn("file does not match the list: %s\n" % files.FORGED_NAME, said)
                with open(os.path.join(self.cache(), files.FORGED_NAME), "rb") as f:
                    self.assertIn(files.FORGED_LABEL.encode(), f.read())
                names = [n for n, _, _ in sim.files.described()]
                self.assertEqual(sorted(self.side_files()),
                                 sorted(n + ".crc" for n in names if n != files.FORGED_NAME))

    def test_a_forged_file_is_never_used_for_another_device(self):
        """A device that forges the crc of a genuine description of its
        release (in the file's own bytes) has it used for itself alone: a
        genuine device of the same release fetches and loads its own."""
        self.fresh()
        with Simulator(Config(port=0, faults=("file-forged",))) as sim:
            self.sim = sim
            lines, _ = self.download(sim, "load=1")
            self.assertEqual(done_line(lines)["error"], "", lines)
            with open(os.path.join(self.cache(), files.FORGED_NAME), "rb") as f:
                self.assertIn(files.FORGED_LABEL.encode(), f.read())
        with Simulator(Config(port=0)) as sim:
            self.sim = sim
            lines, _ = self.download(sim, "load=1")
            total = sum(len(data) for _, data, _ in sim.files.described())
            done = done_line(lines)
            self.assertEqual((done["fetch"], done["done"], done["error"]), (str(total), str(total), ""), lines)
            with open(os.path.join(self.cache(), files.FORGED_NAME), "rb") as f:
                self.assertEqual(f.read(), sim_file(sim, files.FORGED_NAME))

    def test_a_planted_file_stops_one_session_not_every_later_one(self):
        """A device that claims a genuine release's files plants one that
        stops the program, under the genuine crc: the session that loads it
        stops, and the next one with a genuine device fetches every file again
        instead of loading the planted one."""
        self.fresh()
        with Simulator(Config(port=0, faults=("file-planted",))) as sim:
            self.sim = sim
            lines, _ = self.download(sim, "load=1", stops=True)
            self.assertEqual(done_line(lines)["error"], "", lines)
            self.assertNotIn("LOAD ok=1", " ".join(lines))
        with Simulator(Config(port=0)) as sim:
            self.sim = sim
            lines, _ = self.download(sim, "load=1")
            total = sum(len(data) for _, data, _ in sim.files.described())
            done = done_line(lines)
            self.assertEqual((done["fetch"], done["done"], done["error"]), (str(total), str(total), ""), lines)
            self.assertTrue([l for l in lines if l.startswith("LOAD ok=1 ")], lines)
            with open(os.path.join(self.cache(), files.PLANTED_NAME), "rb") as f:
                self.assertEqual(f.read(), sim.files.lookup(files.PLANTED_NAME)[0])

    def test_hostile_names_are_never_fetched_or_written(self):
        for way in WAYS:
            with self.subTest(way=way), Simulator(Config(port=0, faults=("file-bad-names",))) as sim:
                self.sim = sim
                self.fresh()
                lines, _ = self.download(sim, "way=" + way, "load=1")
                self.assertEqual(done_line(lines)["error"], "", lines)
                asked = [n for _, n in sim.files.requests]
                for name in files.HOSTILE_NAMES:
                    self.assertNotIn(name, asked)
                    self.assertNotIn(name + ".gz", asked)
                written = set()
                for top, _, names in os.walk(self.base):
                    written |= {os.path.relpath(os.path.join(top, n), self.cache()) for n in names}
                expected = {n for n, _, _ in sim.files.described() if n not in files.HOSTILE_NAMES}
                # Beside each file its side file, and the cache's own files: the
                # index of crcs, the record of the device's proof, the mark of
                # the folder in use.
                self.assertEqual(written, expected | {n + ".crc" for n in expected} | {".crcs", ".proof", ".inuse"})

    def test_a_file_ending_inside_an_element_does_not_load(self):
        with Simulator(Config(port=0, faults=("file-cut-element",))) as sim:
            self.sim = sim
            lines, errors = self.download(sim, "load=1")
            self.assertEqual(done_line(lines)["error"], "")
            # Nothing of a file that does not parse is taken.
            self.assertIn("LOAD ok=0 services=0", lines)
            self.assertIn("parse error", errors)

    def test_missing_list(self):
        with Simulator(Config(port=0)) as sim:
            self.sim = sim
            sim.device.unregister(files.FILE_PATH)
            sim.device.register(files.FILE_PATH, MissingList(sim.files))
            lines, _ = self.download(sim)
            done = done_line(lines)
            self.assertEqual((done["error"], done["missing"]), ("could not fetch index", "1"))


class MissingList(files.FileService):
    def on_open(self, request):
        raise files.DeviceError(files.MISSING, "no such file")


def sim_file(sim, name):
    return sim.files.lookup(name)[0]


if __name__ == "__main__":
    unittest.main()
