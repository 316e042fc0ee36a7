"""Groups, graphs, status bars, embedded objects and number tables over the
simulator's own queues.

The simulator's description set (descriptions/groups.txt) describes its
simple queues (descriptions/model.json): the limits are a switched group,
the rate and queue length feed a graph and grow while the simulator runs,
the shaper is an embedded object and the per-CPU loads a number list read
as a table of (cpu, load) records. helper_times reads the description,
unpacks each of the simulator's elements and prints what each field shows;
the expected texts are made here from the simulator's values."""

import os
import unittest

from devsim import model
from devsim.faults import Faults
from devsim.message import flatten
from helper_run import DESCRIPTIONS, HELPER, run_times, shown, string, u32

QUEUES = (45, 1)


def u32_array(n):
    return 0x88000000 | n


@unittest.skipUnless(os.path.exists(HELPER), "helper_times not built")
class GroupsAndGraphsOverTheSimulatorsQueues(unittest.TestCase):
    def setUp(self):
        self.table = model.load(Faults(()), os.path.join(DESCRIPTIONS, "model.json"))[QUEUES]

    def rows(self):
        with self.table.lock:
            return [self.table.objects[oid].copy() for oid in self.table.order]

    def run_helper(self, *snapshots):
        lines = []
        for rows in snapshots:
            lines += ["obj %d %s" % (n, flatten(row).hex()) for n, row in enumerate(rows)]
            lines += ["show %d" % n for n in range(len(rows))]
        out = run_times(self, "groups.txt", "Queues", lines)
        # One dictionary per snapshot: the helper answers in request order.
        parts = out.split("end\n")
        per = len(snapshots[0])
        return [shown("".join(p + "end\n" for p in parts[k * per:(k + 1) * per])) for k in range(len(snapshots))]

    def expected(self, row):
        def text(fid):
            return (row.get(fid) or b"").decode()

        def number(fid):
            return str(row.get(fid, 0))

        shaper = [t for t in (number(u32(8)), text(string(9))) if t]
        return {
            "name": text(string(1)),
            "target": text(string(2)),
            "max-limit": number(u32(3)),
            "burst": number(u32(4)),
            "rate": number(u32(5)),
            "queued": number(u32(6)),
            # A graph's text is its first curve's, with that field's postfix.
            "rate-graph": number(u32(5)) + " bit/s",
            "shaper": ", ".join(shaper),
            "packets": number(u32(0xb)),
        }

    def test_each_queue_shows_its_values_and_the_graph_follows_the_counters(self):
        before = self.rows()
        self.assertEqual(len(before), 3)
        self.table.grow(3)
        after = self.rows()
        texts_before, texts_after = self.run_helper(before, after)
        for rows, texts in ((before, texts_before), (after, texts_after)):
            for n, row in enumerate(rows):
                for name, value in self.expected(row).items():
                    self.assertEqual(texts[n, name], value, (n, name))
        # The n-th queue's rate grew by n times 1000 a second, by plain
        # arithmetic on the simulator's step.
        for n in range(3):
            grown = int(texts_after[n, "rate-graph"].split()[0]) - int(texts_before[n, "rate-graph"].split()[0])
            self.assertEqual(grown, 1000 * (n + 1) * 3)

    def test_the_per_cpu_list_reads_as_records(self):
        rows = self.rows()
        texts = self.run_helper(rows)[0]
        for n, row in enumerate(rows):
            numbers = row.get(u32_array(0xa)) or []
            self.assertEqual(texts[n, "per-cpu"], ", ".join(str(v) for v in numbers), n)


if __name__ == "__main__":
    unittest.main()
