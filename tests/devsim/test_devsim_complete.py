"""The complete device that tools/run starts: every path its descriptions
name answers, every description file is listed, the file store holds the
seeded files and folders, and the command line's temporary store goes when
the simulator ends."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DEVSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim")
sys.path.insert(0, DEVSIM)

from devsim import Simulator, complete, files  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import sandbox  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient, request  # noqa: E402

DESCRIPTIONS = os.path.join(DEVSIM, "descriptions")


def described_paths(text):
    return {tuple(int(n, 0) for n in p.split(b",")) for p in re.findall(rb"path:\[([0-9a-fx, ]+)\]", text)}


class CompleteDevice(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.sim = Simulator(complete.config(self.folder, port=0))

    def test_lists_every_description_and_answers_every_path_they_name(self):
        listed = {name: data for name, data, version in self.sim.files.described() if version}
        sources = set(files.DESCRIPTIONS.values()) | set(complete.MORE_DESCRIPTIONS.values())
        self.assertEqual(sources, {n for n in os.listdir(DESCRIPTIONS) if n.endswith(".txt")} - {"labels.txt"})
        self.assertEqual(len(listed), len(sources))
        paths = set().union(*(described_paths(data) for data in listed.values()))
        self.assertIn((72,), paths)
        for path in sorted(paths):
            with self.subTest(path=path):
                reply = self.sim.device.handle(request(F.CMD_GETPOLICIES, path), None)
                self.assertNotEqual(reply.get(F.SYS_STATUS), F.STATUS_ERROR, reply.get(F.SYS_ERRSTR))

    def test_the_file_store_holds_the_seeded_files_and_folders(self):
        table = self.sim.sandbox.table
        rows = {table.objects[oid].get(sandbox.NAME).decode(): table.objects[oid] for oid in table.order}
        for name, data in complete.SEED.items():
            with self.subTest(name=name):
                row = rows[name.rstrip("/")]
                if data is None:
                    self.assertEqual(row.get(sandbox.TYPE), sandbox.FOLDER)
                else:
                    self.assertEqual((row.get(sandbox.TYPE), row.get(sandbox.SIZE)), (sandbox.FILE, len(data)))
        self.assertEqual(rows["logs/old/log.1.txt"].get(sandbox.CONTAINER), self.sim.sandbox.ids["logs/old"])


class CommandLine(unittest.TestCase):
    def test_complete_with_a_temporary_store_removed_at_the_end(self):
        with tempfile.TemporaryDirectory() as scratch:
            portfile = os.path.join(scratch, "port")
            env = dict(os.environ, TMPDIR=scratch)
            proc = subprocess.Popen([sys.executable, "-m", "devsim", "--complete", "--port", "0",
                                     "--port-file", portfile], cwd=DEVSIM, env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                deadline = time.monotonic() + 20
                while not os.path.exists(portfile) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(os.path.exists(portfile), "the simulator did not start")
                stores = [n for n in os.listdir(scratch) if n.startswith("devsim-files-")]
                self.assertEqual(len(stores), 1, os.listdir(scratch))
                self.assertTrue(os.path.isfile(os.path.join(scratch, stores[0], "logs", "log.0.txt")))
                # What a logged-in program gets: the description set's tables and the seeded files.
                with open(portfile) as f:
                    link = LinkClient.tcp("127.0.0.1", int(f.read()))
                try:
                    secure = SecureClient(link)
                    self.assertTrue(secure.login("admin", ""))
                    client = ObjectClient(secure, 5)
                    listed, _ = client.getall((72,))
                    self.assertEqual(len(listed), len(complete.SEED))
                    addresses, _ = client.getall((41, 4))
                    self.assertEqual(len(addresses), 2)
                finally:
                    link.close()
            finally:
                proc.send_signal(signal.SIGTERM)
                _, err = proc.communicate(timeout=20)
            self.assertEqual(proc.returncode, 0, err)
            self.assertEqual([n for n in os.listdir(scratch) if n.startswith("devsim-files-")], [])

    def test_system_note_and_default_configuration_from_the_command_line(self):
        """What tools/run --complete adds: the note shown at login and a
        default configuration; without them neither is offered."""
        cases = [([], False, b"", True),
                 (["--system-note", "Read me", "--default-configuration"], True, b"Read me", False)]
        for extra, show, text, refused in cases:
            with self.subTest(extra=extra), tempfile.TemporaryDirectory() as scratch:
                portfile = os.path.join(scratch, "port")
                proc = subprocess.Popen([sys.executable, "-m", "devsim", "--complete", "--port", "0",
                                         "--port-file", portfile] + extra, cwd=DEVSIM,
                                        env=dict(os.environ, TMPDIR=scratch),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    deadline = time.monotonic() + 20
                    while not os.path.exists(portfile) and time.monotonic() < deadline:
                        time.sleep(0.05)
                    with open(portfile) as f:
                        link = LinkClient.tcp("127.0.0.1", int(f.read()))
                    try:
                        secure = SecureClient(link)
                        self.assertTrue(secure.login("admin", ""))
                        client = ObjectClient(secure, 5)
                        note = client.call(F.CMD_GET, [48, 5])
                        self.assertEqual((note.get(F.bool_id(502)), note.get(F.string_id(501))), (show, text))
                        board = client.call(7, [13, 4])
                        self.assertEqual(board.get(F.bool_id(19)), not refused)
                        config = client.call(F.CMD_GET, [24, 8])
                        self.assertEqual(config.get(F.SYS_STATUS) == F.STATUS_ERROR, refused)
                    finally:
                        link.close()
                finally:
                    proc.send_signal(signal.SIGTERM)
                    _, err = proc.communicate(timeout=20)
                self.assertEqual(proc.returncode, 0, err)


if __name__ == "__main__":
    unittest.main()
