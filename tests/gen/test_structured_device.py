"""Structured, layout, grid and bar kinds over the simulator's own tables.

The simulator's description set (descriptions/structured.txt) describes its
firewall rules (descriptions/model.json): the action is a union chosen by a
selector word, the ports a tuple, the protocol an enumeration with a number
for the others, the load a bar in hundredths, the target a deck on the kind.
helper_times reads the description, unpacks each of the simulator's elements
and prints what each field shows; the expected texts are made here from the
simulator's values."""

import os
import struct
import unittest

from devsim import model
from devsim.faults import Faults
from devsim.message import flatten
from helper_run import DESCRIPTIONS, HELPER, run_times, shown, string, u32

RULES = (44, 1)

PROTOCOLS = {1: "icmp", 6: "tcp", 17: "udp"}


def hundredths(value):
    signed = struct.unpack("<i", struct.pack("<I", value))[0]
    sign = "-" if signed < 0 else ""
    return "%s%d.%02d" % (sign, abs(signed) // 100, abs(signed) % 100)


@unittest.skipUnless(os.path.exists(HELPER), "helper_times not built")
class StructuredKindsOverTheSimulatorsTables(unittest.TestCase):
    def setUp(self):
        self.rules = model.load(Faults(()), os.path.join(DESCRIPTIONS, "model.json"))[RULES]
        with self.rules.lock:
            self.rows = [self.rules.objects[oid] for oid in self.rules.order]

    def run_helper(self):
        lines = ["clock 0 0 0 0"]
        lines += ["obj %d %s" % (n, flatten(row).hex()) for n, row in enumerate(self.rows)]
        lines += ["show %d" % n for n in range(len(self.rows))]
        return shown(run_times(self, "structured.txt", "Rules", lines))

    def test_each_rule_shows_its_values(self):
        texts = self.run_helper()
        self.assertEqual(len(self.rows), 4)
        for n, row in enumerate(self.rows):
            def text(fid):
                return (row.get(fid) or b"").decode()

            protocol = row.get(u32(2))
            selector = row.get(u32(5))
            action = {0: text(string(6)), 1: str(row.get(u32(7), 0)), 2: text(string(8))}.get(selector, "")
            expected = {
                "name": text(string(1)),
                "protocol": PROTOCOLS.get(protocol, str(protocol)),
                "ports": "%d-%d" % (row.get(u32(3)), row.get(u32(4))),
                "action": action,
                "load": hundredths(row.get(u32(9))),
                "kind": str(row.get(u32(10))),
                "address": text(string(11)),
                "interface": text(string(12)),
                "peer": text(string(13)),
            }
            for name, value in expected.items():
                self.assertEqual(texts[n, name], value, (n, name))

    def test_a_selector_naming_no_member_leaves_the_members_alone(self):
        # The last rule's selector 7 names no member: its action shows the
        # members' initial values, and the rest of the row is read as usual.
        texts = self.run_helper()
        last = len(self.rows) - 1
        self.assertEqual(self.rows[last].get(u32(5)), 7)
        self.assertEqual(texts[last, "action"], "")
        self.assertEqual(texts[last, "load"], "-1.00")


if __name__ == "__main__":
    unittest.main()
