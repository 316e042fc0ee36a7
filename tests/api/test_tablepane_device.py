"""A table pane against the device simulator.

helper_tablepane shows the simulator's ordered "rules" table in an editable
table pane and drives it with real window messages (clicks on rows and
toolbar buttons, keys, drags); the test reads what reached the device from
the simulator's own record of received messages.
"""
import os
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from devsim.message import Message
from helper_process import PASSWORD, HelperProcess, helper_path

HELPER = helper_path("helper_tablepane")
RULE_NAME = F.string_id(1)

# Toolbar ids and key codes the helper's steps use.
ADD, REMOVE, ENABLE, DISABLE, COMMENT = 1, 2, 4, 5, 7
VK_INSERT, VK_DELETE = 0x2D, 0x2E


def Helper(port, *steps):
    return HelperProcess("helper_tablepane", port, "path=40,8", *steps)


def with_prefix(lines, prefix):
    return [l[len(prefix):] for l in lines if l.startswith(prefix)]


def sent(sim, cmd):
    return [m for m in sim.device.received if m.get(F.SYS_CMD, 0) == cmd]


@unittest.skipUnless(os.path.exists(HELPER), "helper_tablepane not built")
class TablePaneDevice(unittest.TestCase):
    def start(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def test_buttons_and_keys_send_their_commands(self):
        sim = self.start()
        rules = sim.service("rules")
        with rules.lock:
            ids = list(rules.order)
        h = Helper(sim.port, "wait:%d" % len(ids),
                   "select:1", "click:%d" % DISABLE,
                   "select:1", "ckey:%d" % ord("E"),
                   "select:1", "ckey:%d" % ord("M"), "comment:to core",
                   "select:0,2", "key:%d" % VK_DELETE,
                   "key:%d" % VK_INSERT, "rows")
        lines = h.finish()
        self.assertIn("END", lines)
        sets = sent(sim, F.CMD_SETOBJ)
        self.assertEqual([(m.u32(F.STD_ID), m.get(F.STD_DISABLED)) for m in sets],
                         [(ids[1], True), (ids[1], False), (ids[1], False)])
        self.assertIn("EDITOR Comment for rule 2", lines)
        self.assertEqual(sets[2].get(F.STD_DESCR), b"to core")
        self.assertEqual([m.u32(F.STD_ID) for m in sent(sim, F.CMD_REMOVEOBJ)], [ids[0], ids[2]])
        adds = sent(sim, F.CMD_ADDOBJ)
        self.assertEqual(len(adds), 1)
        self.assertEqual(adds[0].get(RULE_NAME), b"added")
        self.assertIn("OPEN new", lines)
        with rules.lock:
            names = [rules.objects[i].get(RULE_NAME).decode() for i in rules.order]
            self.assertNotIn(ids[0], rules.objects)
            self.assertFalse(rules.objects[ids[1]].get(F.STD_DISABLED, False))
            self.assertEqual(rules.objects[ids[1]].get(F.STD_DESCR), b"to core")
        # The program's rows follow the device: removed rows gone, the new one there.
        self.assertEqual(with_prefix(lines, "ROWS ")[-1].split("|"), names)

    def test_dropped_rows_move_last_first(self):
        sim = self.start()
        rules = sim.service("rules")
        with rules.lock:
            ids = list(rules.order)
        h = Helper(sim.port, "wait:%d" % len(ids), "select:3,4", "drag:3:0", "rows")
        lines = h.finish()
        moves = [(m.u32(F.STD_ID), m.u32(F.STD_NEXTID)) for m in sent(sim, F.CMD_MOVEOBJ)]
        self.assertEqual(moves, [(ids[4], ids[0]), (ids[3], ids[4])])
        with rules.lock:
            order = list(rules.order)
            names = [rules.objects[i].get(RULE_NAME).decode() for i in order]
        self.assertEqual(order, [ids[3], ids[4], ids[0], ids[1], ids[2]])
        self.assertEqual(with_prefix(lines, "ROWS ")[-1].split("|"), names)

    def test_states_follow_selection_policies_and_dynamic_rows(self):
        sim = self.start()
        rules = sim.service("rules")
        rules.deny.add(F.CMD_REMOVEOBJ)
        rules.insert(Message({RULE_NAME: b"made by the device", F.STD_DYNAMIC: True}))
        count = len(rules.order)
        h = Helper(sim.port, "wait:%d" % count, "states", "select:0", "states",
                   "select:%d" % (count - 1), "states", "select:0,1", "states",
                   "perm:0:1", "states")
        lines = h.finish()
        # add remove enable disable comment copy
        self.assertEqual(with_prefix(lines, "STATES "), [
            "1 0 0 0 0 0",  # nothing selected
            "1 0 1 1 1 1",  # one row; the device denies removal
            "1 0 0 0 0 1",  # the dynamic row: not changed here, but copied
            "1 0 1 1 0 1",  # two rows: no comment
            "0 0 0 0 0 0",  # editing not permitted
        ])
        self.assertTrue(sent(sim, F.CMD_GETPOLICIES))
        self.assertFalse(sent(sim, F.CMD_REMOVEOBJ))

    def test_a_refused_edit_shows_the_devices_text_and_reloads(self):
        sim = self.start()
        rules = sim.service("rules")
        with rules.lock:
            ids = list(rules.order)
        h = Helper(sim.port, "wait:%d" % len(ids), "select:0", "pause", "click:%d" % DISABLE, "rows")
        h.wait_line("PAUSE")
        loads = len(sent(sim, F.CMD_GETALL))
        rules.editable = False  # the policy the program holds still allows it
        h.send_line("go")
        lines = h.finish()
        errors = with_prefix(lines, "ERROR ")
        self.assertEqual(len(errors), 1, lines)
        self.assertIn("Couldn't change rule 1", errors[0])
        self.assertIn("not allowed", errors[0])
        self.assertEqual(len(sent(sim, F.CMD_SETOBJ)), 1)
        self.assertGreater(len(sent(sim, F.CMD_GETALL)), loads)
        with rules.lock:
            self.assertFalse(rules.objects[ids[0]].get(F.STD_DISABLED, False))
        self.assertEqual(len(with_prefix(lines, "ROWS ")[-1].split("|")), len(ids))


if __name__ == "__main__":
    unittest.main()
