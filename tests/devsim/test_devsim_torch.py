"""The simulator's traffic monitor "Torch" at [40, 20] over the wire: each
start's filter and grouping decide the rows its polls answer; the expected
rates are sums worked out by hand from the flow table."""

import ipaddress
import os
import struct
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import torch as T  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402


def ip(text):
    return struct.unpack("<I", ipaddress.IPv4Address(text).packed)[0]


class TorchCase(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0)).start()
        self.addCleanup(self.sim.stop)
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        self.c = ObjectClient(s, handler=9)

    def run_query(self, params):
        start = self.c.call(F.CMD_START, T.TORCH_PATH, params)
        qid = start.get(F.STD_ID)
        rows, pages = self.c.getall(T.TORCH_PATH, {F.STD_ID: qid})
        self.assertFalse(pages[-1].get(F.STD_FINISHED, True), "a monitor runs until stopped")
        self.c.call(F.CMD_CANCEL, T.TORCH_PATH, {F.STD_ID: qid})
        self.assertIn(qid, self.sim.service("torch").stopped)
        return rows

    def test_the_rows_follow_the_filter_and_the_grouping(self):
        cases = [
            ("by source and protocol", {T.GROUP_SRC: True, T.GROUP_PROTOCOL: True}, T.ROW_SRC,
             {(ip("10.1.1.1"), 6): 168000, (ip("10.1.1.1"), 17): 1200, (ip("10.1.1.2"), 17): 1000,
              (ip("10.1.1.2"), 6): 90000, (ip("10.1.1.3"), 1): 600, (ip("10.1.1.3"), 6): 5000,
              (ip("192.168.88.10"), 17): 300}),
            ("10.1.1.0/24 by destination",
             {T.SRC: ip("10.1.1.0"), T.SRC_MASK: ip("255.255.255.0"), T.GROUP_DST: True}, T.ROW_DST,
             {(ip("192.168.88.10"), None): 250000, (ip("192.168.88.20"), None): 13000,
              (ip("8.8.8.8"), None): 2200, (ip("192.168.88.1"), None): 600}),
            ("port 53 by port", {T.PORT: 53, T.GROUP_PORT: True}, T.ROW_SPORT,
             {(53000, None): 1200, (53001, None): 1000}),
            ("VLAN 10 ungrouped", {T.VLAN: 10}, T.ROW_VLAN, {(None, None): 90600}),
            ("a host that sends nothing", {T.SRC: ip("10.9.9.9"), T.SRC_MASK: 0xFFFFFFFF, T.GROUP_SRC: True},
             T.ROW_SRC, {}),
        ]
        for what, params, key, want in cases:
            with self.subTest(what):
                rows = self.run_query(params)
                got = {(r.get(key), r.get(T.ROW_PROTOCOL)): r.get(T.ROW_TX) for r in rows}
                self.assertEqual(got, want)
        starts = self.sim.service("torch").starts
        self.assertEqual(starts[1]["src"], (ip("10.1.1.0"), ip("255.255.255.0")))
        self.assertEqual(starts[1]["group"], ("dst",))


if __name__ == "__main__":
    unittest.main()
