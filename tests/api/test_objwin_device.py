"""Object windows against the device simulator.

helper_objwin opens object windows over a table of the simulator and clicks
their buttons and the question boxes they show; this test reads what reached
the device, and what the user was shown, from the simulator and the helper.
"""
import os
import shutil
import tempfile
import unittest

from devsim import Config, Simulator
from devsim import fields as F
from helper_process import EXE, PASSWORD, HelperProcess, helper_path

HELPER = helper_path("helper_objwin")
NAME = F.string_id(1)
VALUE = F.u32_id(2)
NONE = 0xFFFFFFFF

TABLE = {"name": "notes", "path": [60, 1], "ordered": True, "stream": True, "editable": True,
         "unique": "string:1",
         "rows": [{"string:1": "uplink", "u32:2": 1, "string:0xfe0009": "first"},
                  {"string:1": "backup", "u32:2": 2, "bool:0xfe000a": True},
                  {"string:1": "spare", "u32:2": 3}]}


class Helper(HelperProcess):
    def __init__(self, port, script):
        self.signal = tempfile.mkdtemp()
        super().__init__("helper_objwin", port, "path=60,1", "expect=3", "script=" + ",".join(script),
                         "signal=" + self._path(os.path.join(self.signal, "go")))

    @staticmethod
    def _path(path):
        return "Z:" + path.replace("/", "\\") if EXE else path

    def go_on(self, step):
        open(os.path.join(self.signal, "go.%d" % step), "w").close()

    def finish(self, timeout=150):
        lines = super().finish(timeout)
        shutil.rmtree(self.signal, ignore_errors=True)
        return lines


def seen(lines, prefix):
    return [l[len(prefix):] for l in lines if l.startswith(prefix)]


@unittest.skipUnless(os.path.exists(HELPER), "helper_objwin not built")
class ObjectWindowDevice(unittest.TestCase):
    def start(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, objects={"standard": True, "tables": [TABLE]}))
        sim.start()
        self.addCleanup(sim.stop)
        table = sim.service("notes")
        with table.lock:
            ids = list(table.order)
        return sim, table, ids

    def run_script(self, sim, script):
        lines = Helper(sim.port, script).finish()
        self.assertIn("END", lines, "\n".join(lines))
        self.assertEqual(seen(lines, "FAILED "), [], "\n".join(lines))
        return lines

    def sent(self, sim, command):
        return [m for m in sim.device.received if m.get(F.SYS_CMD, 0) == command]

    def test_ok_unmodified_sends_nothing_apply_and_ok_send_the_change(self):
        sim, table, ids = self.start()
        first = ids[0]
        lines = self.run_script(sim, ["open:%d" % first, "press:ok",
                                      "open:%d" % first, "value:42", "press:apply", "press:ok",
                                      "open:%d" % first, "value:43", "press:ok"])
        sets = self.sent(sim, F.CMD_SETOBJ)
        self.assertEqual([s.get(VALUE) for s in sets], [42, 43])
        self.assertTrue(all(s.get(F.STD_ID) == first for s in sets))
        with table.lock:
            self.assertEqual(table.objects[first].get(VALUE), 43)
        # The first OK and the OK after Apply close at once; the last one once
        # the device took the change.
        self.assertEqual(seen(lines, "CLOSED "), ["uplink"] * 3)

    def test_enable_and_disable_with_the_question_before_committing(self):
        sim, table, ids = self.start()
        first, second = ids[0], ids[1]
        lines = self.run_script(sim, ["open:%d" % first, "press:disable", "press:ok",
                                      "open:%d" % second, "value:7", "press:enable", "answer:yes", "press:ok",
                                      "open:%d" % first, "value:9", "press:enable", "answer:no", "press:cancel"])
        self.assertEqual(seen(lines, "BOX "), [
            "Request for commit|Do you want commit all the changes before enabling?",
            "Request for commit|Do you want commit all the changes before enabling?"])
        sets = [(s.get(F.STD_ID), s.get(VALUE), s.get(F.STD_DISABLED)) for s in self.sent(sim, F.CMD_SETOBJ)]
        # Yes commits the form with the new state; No sets the state alone.
        self.assertEqual(sets, [(first, 1, True), (second, 7, False), (first, 1, False)], "\n".join(lines))
        with table.lock:
            self.assertFalse(table.objects[first].get(F.STD_DISABLED, False))
            self.assertFalse(table.objects[second].get(F.STD_DISABLED, False))
            self.assertEqual(table.objects[second].get(VALUE), 7)

    def test_comment_is_edited_and_stored(self):
        sim, table, ids = self.start()
        first = ids[0]
        self.run_script(sim, ["open:%d" % first, "press:comment", "comment:to the core", "press:cancel"])
        sets = self.sent(sim, F.CMD_SETOBJ)
        self.assertEqual([s.get(F.STD_DESCR) for s in sets], [b"to the core"])
        with table.lock:
            self.assertEqual(table.objects[first].get(F.STD_DESCR), b"to the core")

    def test_copy_of_a_new_object_refuses_enabling_and_shows_the_device_error(self):
        sim, table, ids = self.start()
        first = ids[0]
        lines = self.run_script(sim, ["open:%d" % first, "press:copy",
                                      "press:disable", "answer:ok",
                                      # Same name: the device refuses the add with its own text.
                                      "press:ok", "name:uplink copy", "press:ok"])
        self.assertEqual(seen(lines, "BOX "), ["uplink Error|Can not enable/disable not added object"])
        errors = seen(lines, "ERROR ")
        self.assertEqual(len(errors), 1)
        self.assertIn("already have such entry", errors[0])
        adds = self.sent(sim, F.CMD_ADDOBJ)
        self.assertEqual(len(adds), 2)
        # Placed right after the copied object.
        self.assertEqual({a.get(F.STD_NEXTID) for a in adds}, {ids[1]})
        with table.lock:
            order = list(table.order)
            names = [table.objects[i].get(NAME) for i in order]
        self.assertEqual(names, [b"uplink", b"uplink copy", b"backup", b"spare"])
        self.assertEqual(table.objects[order[1]].get(VALUE), 1)

    def test_remove_and_a_removal_on_the_device(self):
        sim, table, ids = self.start()
        first, second, third = ids
        helper = Helper(sim.port, ["open:%d" % third, "press:remove",
                                   "open:%d" % second, "value:5", "wait", "answer:yes", "press:ok",
                                   "open:%d" % first, "wait"])
        helper.wait_line("WAITING 4", 90)
        table.remove(second)
        helper.go_on(4)
        helper.wait_line("WAITING 8", 90)
        table.remove(first)
        helper.go_on(8)
        lines = helper.finish()
        self.assertIn("END", lines)
        self.assertEqual(seen(lines, "FAILED "), [])
        removes = self.sent(sim, F.CMD_REMOVEOBJ)
        self.assertEqual([r.get(F.STD_ID) for r in removes], [third])
        # A modified form offers a copy, which OK adds; an untouched one closes.
        self.assertEqual(seen(lines, "BOX "), ["backup was removed|Object was removed. Do you want to make a copy of it?"])
        adds = self.sent(sim, F.CMD_ADDOBJ)
        self.assertEqual([a.get(VALUE) for a in adds], [5])
        self.assertEqual(seen(lines, "CLOSED "), ["spare", "backup", "uplink"])
        with table.lock:
            names = sorted(o.get(NAME) for o in table.objects.values())
        self.assertEqual(names, [b"backup"])


if __name__ == "__main__":
    unittest.main()
