"""An object map against the device simulator over a logged-in session.

helper_objmap follows the simulator's ordered "rules" table (it streams under
the notification credit) and prints its events; the simulator runs in this
process, so the test changes the table on the device side and compares the
program's copy with the device's.
"""
import os
import shlex
import subprocess
import threading
import time
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from devsim.message import Message

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_objmap" + EXE)
PASSWORD = "s3cret-Pw!"
RULE_NAME = F.string_id(1)
RULE_ACTION = F.u32_id(2)


class Helper:
    def __init__(self, port, *args):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(RUN + [HELPER, str(port), "password=" + PASSWORD] + list(args),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.cond.notify_all()

    def wait_line(self, text, timeout=60):
        end = time.monotonic() + timeout
        with self.cond:
            while text not in self.lines:
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not self.reader.is_alive():
                    raise AssertionError("no line %r in:\n%s" % (text, "\n".join(self.lines[-30:])))
                self.cond.wait(min(left, 0.5))

    def finish(self, timeout=120):
        self.proc.wait(timeout)
        self.reader.join(10)
        return self.lines


def order_of(lines):
    found = [l for l in lines if l.startswith("ORDER ")]
    return [int(x) for x in found[-1][len("ORDER "):].split(",") if x] if found else None


@unittest.skipUnless(os.path.exists(HELPER), "helper_objmap not built")
class ObjectMapDevice(unittest.TestCase):
    def start(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def test_follows_a_thousand_device_side_inserts_in_the_device_order(self):
        sim = self.start()
        rules = sim.service("rules")
        before = len(rules.order)
        h = Helper(sim.port, "path=40,8", "until=%d" % (before + 1000), "run=90000")
        h.wait_line("COUNT %d" % before)
        # More than the credit: the stream only completes if the program
        # tops the credit up as it goes.
        for n in range(1000):
            rules.insert(Message({RULE_NAME: b"bulk %d" % n, RULE_ACTION: n % 3}))
        lines = h.finish()
        self.assertIn("COUNT %d" % (before + 1000), lines)
        with rules.lock:
            device_order = list(rules.order)
        self.assertEqual(order_of(lines), device_order)
        tops = [m for m in sim.device.received if m.get(F.SYS_CMD, 0) == 0xFE0017]
        self.assertTrue(tops)

    def test_add_set_move_and_remove_reach_the_device(self):
        sim = self.start()
        rules = sim.service("rules")
        before = len(rules.order)
        lines = Helper(sim.port, "path=40,8", "edits=1", "expect=%d" % before, "run=60000").finish()
        done = [l.split() for l in lines if l.startswith("DONE ")]
        self.assertEqual([(d[1], d[3]) for d in done], [("0", "0"), ("1", "0"), ("2", "0"), ("3", "0")])
        new_id = int(done[0][2])
        self.assertNotEqual(new_id, 0xFFFFFFFF)
        commands = [m.get(F.SYS_CMD, 0) for m in sim.device.received]
        for cmd in (F.CMD_ADDOBJ, F.CMD_SETOBJ, F.CMD_MOVEOBJ, F.CMD_REMOVEOBJ):
            self.assertIn(cmd, commands)
        with rules.lock:
            self.assertNotIn(new_id, rules.objects)
            device_order = list(rules.order)
        self.assertEqual(order_of(lines), device_order)


if __name__ == "__main__":
    unittest.main()
