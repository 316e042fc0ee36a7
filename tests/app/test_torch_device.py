"""The traffic monitor's drill-down against the simulator: helper_torch opens
the "Torch" query of descriptions/torch.txt in a window and presses Start;
the test double-clicks result cells through it and checks the parameters
each run carried to the device and the rows the window then shows. The
expected rows come from the simulator's flow table, filtered and grouped in
the test by plain set arithmetic."""
import ipaddress
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))

from devsim import Config, Simulator  # noqa: E402
from devsim import torch  # noqa: E402
from helper_process import PASSWORD, HelperProcess, helper_path  # noqa: E402

HELPER = helper_path("helper_torch")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DESCRIPTION = os.path.join(SOURCE, "tools", "devsim", "descriptions", "torch.txt")
SOURCE_COLUMN, VLAN_COLUMN, NO_COLUMN = 2, 4, -1


def field(text):
    return struct.unpack("<I", ipaddress.IPv4Address(text).packed)[0]


def expected(src=None, dst=None, group=("src", "protocol")):
    """{(src, dst, protocol, ports, vlan)} of the flows a filter keeps, as the
    cells show them: a column the run does not group by stays blank, and so
    does a value the device leaves unset (port and VLAN 0)."""
    def cell(by, value):
        return str(value) if by in group and value not in (0, "0.0.0.0") else ""
    out = set()
    for proto, fsrc, fdst, sport, dport, vlan, _tx, _rx in torch.FLOWS:
        if src and fsrc != src or dst and fdst != dst:
            continue
        out.add((cell("src", fsrc), cell("dst", fdst), cell("protocol", proto),
                 (cell("port", sport), cell("port", dport)), cell("vlan", vlan)))
    return out


def shown(lines):
    """The rows printed since the last DONE, in the same form."""
    end = len(lines) - 1 - lines[::-1].index("DONE")
    rows = set()
    for l in reversed(lines[:end]):
        if not l.startswith("ROW "):
            break
        v = dict(kv.split("=", 1) for kv in l[4:].split("|"))
        rows.add((v["Src. Address"], v["Dst. Address"], v["Protocol"], (v["Src. Port"], v["Dst. Port"]),
                  v["VLAN Id"]))
    return rows


@unittest.skipUnless(os.path.exists(HELPER), "helper_torch not built")
class TorchDevice(unittest.TestCase):
    def wait_for(self, test, timeout=30):
        end = time.monotonic() + timeout
        while not test():
            if time.monotonic() > end:
                raise AssertionError("timed out:\n" + "\n".join(self.helper.lines[-30:]))
            time.sleep(0.05)

    def rows(self, count):
        done = self.helper.lines.count("DONE")
        self.helper.send_line("wait %d" % count)
        self.wait_for(lambda: self.helper.lines.count("DONE") > done)
        self.assertNotIn("TIMEOUT", self.helper.lines)
        return shown(self.helper.lines)

    def command(self, text, answer):
        n = self.helper.lines.count(answer)
        self.helper.send_line(text)
        self.wait_for(lambda: self.helper.lines.count(answer) > n)

    def form(self):
        """The texts of the form's text fields, in window order."""
        n = len([l for l in self.helper.lines if l.startswith("FORM ")])
        self.helper.send_line("form")
        self.wait_for(lambda: len([l for l in self.helper.lines if l.startswith("FORM ")]) > n)
        return [l for l in self.helper.lines if l.startswith("FORM ")][-1][5:].split("|")

    def test_drilling_down_narrows_what_the_device_is_asked_and_shows(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD})).start()
        self.addCleanup(sim.stop)
        monitor = sim.service("torch")
        self.helper = HelperProcess("helper_torch", sim.port, "desc=" + DESCRIPTION)
        try:
            self.helper.wait_line("READY")
            self.wait_for(lambda: len(monitor.starts) == 1)
            first = monitor.starts[0]
            self.assertEqual(first, {"src": (0, 0), "dst": (0, 0), "protocol": 0, "port": 0, "vlan": 0,
                                     "group": ("src", "protocol")})
            start = expected()
            self.assertEqual(self.rows(len(start)), start)

            # The source cell 10.1.1.1: that host alone, grouped by destination.
            self.command("drill %d 10.1.1.1" % SOURCE_COLUMN, "DRILLED")
            self.wait_for(lambda: len(monitor.starts) == 2)
            self.assertEqual(monitor.stopped, [1], "the first run stopped")
            self.assertEqual(monitor.starts[1]["src"], (field("10.1.1.1"), 0xFFFFFFFF))
            self.assertEqual(monitor.starts[1]["dst"], (0, 0))
            self.assertEqual(monitor.starts[1]["group"], ("src", "dst", "protocol"))
            narrowed = expected(src="10.1.1.1", group=("src", "dst", "protocol"))
            self.assertEqual(self.rows(len(narrowed)), narrowed)
            # The form shows the new filter while the run goes on.
            self.assertIn(self.form()[0], ("10.1.1.1", "10.1.1.1/32"))

            # The same cell again: grouped by port as well.
            self.command("drill %d 10.1.1.1" % SOURCE_COLUMN, "DRILLED")
            self.wait_for(lambda: len(monitor.starts) == 3)
            self.assertEqual(monitor.starts[2]["group"], ("src", "dst", "protocol", "port"))
            self.assertEqual(monitor.starts[2]["port"], 0)
            ports = expected(src="10.1.1.1", group=("src", "dst", "protocol", "port"))
            self.assertEqual(self.rows(len(ports)), ports)

            # A VLAN cell of 0 runs again with the same parameters.
            self.command("drill %d 10.1.1.1" % VLAN_COLUMN, "DRILLED")
            self.wait_for(lambda: len(monitor.starts) == 4)
            self.assertEqual(monitor.starts[3], monitor.starts[2])

            # The form shows what the drill-down set: Stop and Start store it
            # and the device gets the same parameters again.
            self.command("restart", "STARTED")
            self.wait_for(lambda: len(monitor.starts) == 5)
            self.assertEqual(monitor.starts[4], monitor.starts[2])
            self.assertEqual(self.rows(len(ports)), ports)
            self.helper.send_line("quit")
        finally:
            lines = self.helper.finish()
        self.assertIn("END", lines)
        self.assertFalse([l for l in lines if l.startswith("ERROR ")], "\n".join(lines[-30:]))


if __name__ == "__main__":
    unittest.main()
