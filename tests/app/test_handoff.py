"""A session handed to a new process: the parameter message through the
child's standard input, the TCP link moved with it, local description files
loaded in place of cached ones. The simulator's message module writes the
streams the child reads; its echo channel shows that the link still works."""

import os
import shlex
import struct
import subprocess
import tempfile
import time
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from devsim.message import Message, flatten

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_handoff" + EXE)
ECHO = 3


def win(path):
    return "Z:" + path.replace("/", "\\")


def lines_of(data):
    return data.decode("latin-1").replace("\r\n", "\n").splitlines()


def child(stream, pieces=1):
    """Runs the child with stream on its standard input, written in pieces."""
    p = subprocess.Popen(RUN + [HELPER, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    step = max(1, -(-len(stream) // pieces))
    try:
        for at in range(0, len(stream), step):
            p.stdin.write(stream[at:at + step])
            p.stdin.flush()
            if pieces > 1:
                time.sleep(0.05)
        p.stdin.close()
    except BrokenPipeError:
        pass
    out = p.stdout.read()
    p.stdout.close()
    p.wait(timeout=120)
    return p.returncode, lines_of(out)


@unittest.skipUnless(os.path.exists(HELPER), "helper_handoff is built only for Windows")
class HandOff(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.files = {}
        for name, text in (("empty.jg", "[]"), ("one.jg", "[{name:'HandedOne', title:'One'}]"),
                           ("two.jg", "[{name:'HandedTwo'}, 5, {name:'HandedThree'}]"),
                           ("cut.jg", "[{name:'Whole'},{name:'Cut'")):
            path = os.path.join(self.dir.name, name)
            with open(path, "w") as f:
                f.write(text)
            self.files[name] = win(path)

    def tearDown(self):
        self.dir.cleanup()

    def test_the_child_reads_a_message_that_arrives_in_pieces(self):
        pad = [bytes([97 + i]) * 30000 for i in range(12)]
        msg = Message({F.string_id(1): b"admin",
                       F.string_array_id(1006): [self.files["one.jg"].encode(), self.files["empty.jg"].encode()],
                       F.string_array_id(2000): pad})
        flat = flatten(msg)
        code, lines = child(struct.pack("<I", len(flat)) + flat, pieces=40)
        self.assertEqual(code, 0, lines)
        self.assertIn("recvd login 'admin' link 0 padding 360000", lines)
        # The local files, in order; no link was handed over and none is needed.
        self.assertIn("run", lines)
        self.assertIn("main window", lines)
        self.assertIn("service HandedOne", lines)
        self.assertEqual(lines[-1], "started 1", lines)

    def test_broken_streams_give_an_empty_message(self):
        good = flatten(Message({F.string_id(1): b"admin"}))
        cases = [
            (b"", "bad read len"),
            (b"\x05\x00", "bad read len"),
            (struct.pack("<I", 0xFFFFFFFF), "bad read len 4294967295"),
            (struct.pack("<I", len(good) + 10) + good, "read trimmed msg"),
            # A whole stream whose message stops inside its last field.
            (struct.pack("<I", len(good) - 1) + good[:-1], "bad hand-off message"),
        ]
        for stream, line in cases:
            with self.subTest(line=line, length=len(stream)):
                code, lines = child(stream)
                self.assertEqual(code, 0, lines)
                self.assertIn(line, lines)
                self.assertIn("recvd nothing", lines)
                # Nothing to start from: no description files, no window.
                self.assertNotIn("run", lines)
                self.assertEqual(lines[-1], "started 0", lines)

    def test_a_file_that_fails_fails_the_start_but_the_others_load(self):
        msg = Message({F.string_array_id(1006): [self.files["cut.jg"].encode(), self.files["two.jg"].encode(),
                                                 win(os.path.join(self.dir.name, "missing.jg")).encode()]})
        flat = flatten(msg)
        code, lines = child(struct.pack("<I", len(flat)) + flat)
        self.assertEqual(code, 0, lines)
        self.assertIn("service HandedTwo", lines)
        self.assertIn("service HandedThree", lines)
        self.assertNotIn("main window", lines)
        self.assertEqual(lines[-1], "started 0", lines)

    def test_the_link_moves_to_the_child(self):
        with Simulator(Config(host="127.0.0.1", port=0, echo_channels=(ECHO,))) as sim:
            r = subprocess.run(RUN + [HELPER, "parent", str(sim.port), self.files["one.jg"]],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
        lines = lines_of(r.stdout)
        self.assertEqual(r.returncode, 0, lines)
        self.assertIn("handed 1", lines)
        self.assertIn("recvd login 'admin' link 1 padding 360000", lines)
        self.assertIn("main window", lines)
        self.assertIn("link echo ok", lines)
        self.assertIn("service HandedOne", lines)
        self.assertIn("started 1", lines)


if __name__ == "__main__":
    unittest.main()
