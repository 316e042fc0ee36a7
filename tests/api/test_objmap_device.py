"""An object map against the device simulator over a logged-in session.

helper_objmap follows the simulator's ordered "rules" table (it streams under
the notification credit) and prints its events; the simulator runs in this
process, so the test changes the table on the device side and compares the
program's copy with the device's.
"""
import os
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from devsim.message import Message
from helper_process import PASSWORD, HelperProcess, helper_path

HELPER = helper_path("helper_objmap")
RULE_NAME = F.string_id(1)
RULE_ACTION = F.u32_id(2)


def Helper(port, *args):
    return HelperProcess("helper_objmap", port, *args)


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
