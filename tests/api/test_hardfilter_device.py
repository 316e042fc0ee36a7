"""Filters of a described table applied by the device.

helper_hardfilter shows the simulator's address table through
tools/devsim/descriptions/filtered.txt, whose address column the device can
filter, and fills the table's filter panel with real window messages. The
rows expected are worked out here with Python's ipaddress from the rows the
simulator holds; what the program asked for is read from the simulator's
record of received messages.
"""
import ipaddress
import os
import struct
import unittest

from devsim import Config, Simulator
from devsim import constants as C
from devsim import fields as F
from helper_process import HelperProcess, PASSWORD, helper_path

HELPER = helper_path("helper_hardfilter")
ROOT = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DESCRIPTION = os.path.join(ROOT, "tools", "devsim", "descriptions", "filtered.txt")


def shown(lines):
    rows = [l[5:] for l in lines if l.startswith("ROWS ")]
    return [sorted(r.split("|")) if r else [] for r in rows]


def counts(lines):
    return [int(l[4:]) for l in lines if l.startswith("MAP ")]


@unittest.skipUnless(os.path.exists(HELPER), "helper_hardfilter not built")
class HardFiltersOverTheSimulator(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        self.sim.start()
        self.addCleanup(self.sim.stop)
        table = self.sim.service("addresses")
        with table.lock:
            self.rows = [table.objects[oid].copy() for oid in table.order]

    def network(self, row):
        address = ipaddress.IPv4Address(struct.pack("<I", row[F.ADDR_IPV4]))
        return ipaddress.IPv4Interface("%s/%d" % (address, row[F.ADDR_PREFIX]))

    def names(self, keep):
        # The name column shows the address as the device gave it.
        return sorted(str(self.network(r)) for r in self.rows if keep(r))

    def requests(self, since=0):
        return [m for m in self.sim.device.received[since:]
                if m.get(F.SYS_CMD, 0) in (F.CMD_GETALL, F.CMD_SUBSCRIBE)
                and list(m.get(F.SYS_TO, []))[:2] == list(C.ADDRESSES_PATH)]

    def start_helper(self, *steps):
        return HelperProcess("helper_hardfilter", self.sim.port, "file=" + DESCRIPTION,
                             "wait:%d" % len(self.rows), "rows", *steps)

    def run_helper(self, *steps):
        lines = self.start_helper(*steps).finish()
        self.assertIn("END", lines, "\n".join(lines[-30:]))
        self.assertFalse([l for l in lines if l.startswith("NO ")], lines)
        return lines

    def test_the_device_sends_only_what_the_address_filter_keeps(self):
        ten = ipaddress.ip_network("10.0.0.0/8")
        lines = self.run_helper("panel", "row:0:Address:in:10.0.0.0/8", "apply", "rows", "panel", "rows")
        everything = self.names(lambda r: True)
        inside = self.names(lambda r: self.network(r).network.subnet_of(ten))
        self.assertTrue(0 < len(inside) < len(everything))
        self.assertEqual(shown(lines), [everything, inside, everything])
        # The map itself holds only what the device sent: the device filtered.
        self.assertEqual(counts(lines), [len(everything), len(inside), len(everything)])
        records = [m.get(F.STD_FILTERS) for m in self.requests() if m.has(F.STD_FILTERS)]
        self.assertTrue(records)
        for r in records:
            self.assertEqual(len(r), 1)
            self.assertEqual(r[0].u32(F.STD_FILTEROP), F.FILTER_IN)
            self.assertEqual(ipaddress.IPv4Address(struct.pack("<I", r[0].u32(F.ADDR_IPV4))),
                             ten.network_address)
            self.assertEqual(r[0].u32(F.ADDR_PREFIX), ten.prefixlen)
        # Hiding the panel asks for everything again, without records.
        last = self.requests()[-1]
        self.assertFalse(last.has(F.STD_FILTERS))

    def test_a_local_filter_hides_rows_without_asking_the_device(self):
        interface = self.rows[0][F.ADDR_INTERFACE]
        h = self.start_helper("pause", "panel", "row:0:Interface:is:%d" % interface, "apply", "rows",
                              "panel", "rows")
        h.wait_line("PAUSE")
        before = len(self.sim.device.received)
        h.send_line("go")
        lines = h.finish()
        self.assertIn("END", lines, "\n".join(lines[-30:]))
        kept = self.names(lambda r: r[F.ADDR_INTERFACE] == interface)
        self.assertTrue(0 < len(kept) < len(self.rows))
        self.assertEqual(shown(lines)[1:], [kept, self.names(lambda r: True)])
        self.assertEqual(counts(lines), [len(self.rows)] * 3)
        # Neither filtering nor showing everything again asked the device.
        self.assertEqual(self.requests(before), [])

    def test_device_and_local_filters_together(self):
        ten = ipaddress.ip_network("10.0.0.0/8")
        interface = self.rows[0][F.ADDR_INTERFACE]
        lines = self.run_helper("panel", "row:0:Address:in:10.0.0.0/8", "row:1:Interface:is:%d" % interface,
                                "apply", "rows")
        self.assertEqual(shown(lines)[-1], self.names(
            lambda r: r[F.ADDR_INTERFACE] == interface and self.network(r).network.subnet_of(ten)))
        self.assertEqual(counts(lines)[-1], len(self.names(lambda r: self.network(r).network.subnet_of(ten))))
        self.assertEqual([len(m.get(F.STD_FILTERS)) for m in self.requests() if m.has(F.STD_FILTERS)][-1], 1)


if __name__ == "__main__":
    unittest.main()
