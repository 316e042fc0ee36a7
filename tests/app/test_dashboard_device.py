"""The dashboard's device monitors against the simulator: the clock [24, 0]
and the resources [24, 2] read through the description's holders, their
values on the applets, the clock's subscription and notice, and the boot
time that a clock jump re-anchors once."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))

from devsim import Config, Simulator  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import system  # noqa: E402
from helper_process import PASSWORD, HelperProcess, helper_path  # noqa: E402

HELPER = helper_path("helper_dashboard")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SYSTEM = os.path.join(SOURCE, "tools", "devsim", "descriptions", "system.txt")


def after(lines, mark):
    """The lines after the last `mark`."""
    return lines[len(lines) - lines[::-1].index(mark):] if mark in lines else []


def boots(lines):
    return [int(l.split()[1]) for l in lines if l.startswith("BOOT ")]


def boot_after(helper, mark, timeout=60):
    """The boot time the helper printed after `mark`."""
    helper.wait_line(mark, timeout)
    end = time.monotonic() + timeout
    with helper.cond:
        while not boots(after(helper.lines, mark)):
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("no BOOT after %s:\n%s" % (mark, "\n".join(helper.lines[-30:])))
            helper.cond.wait(min(left, 0.5))
        return boots(after(helper.lines, mark))[-1]


@unittest.skipUnless(os.path.exists(HELPER), "helper_dashboard not built")
class DashboardDevice(unittest.TestCase):
    def test_monitors_show_the_device_and_a_clock_jump_reanchors_the_boot_time_once(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        resources = sim.service("resources")
        resources.set_values(cpu=42)
        helper = HelperProcess("helper_dashboard", sim.port, "desc=" + SYSTEM)
        try:
            helper.wait_line("READY")
            values = {l.split()[1]: l.split(" ", 2)[2] for l in helper.lines if l.startswith("VALUE ")}
            self.assertEqual(sorted(values), ["CPU:", "Date:", "Memory:", "Time:", "Uptime:"])
            self.assertEqual(values["CPU:"], "42%")
            self.assertRegex(values["Time:"], r"^\d\d:\d\d:\d\d$")

            # The subscription went to the clock without a reply expected.
            sub = sim.device.wait_received(
                lambda m: m.u32(F.SYS_CMD, 0) == F.CMD_SUBSCRIBE and m.array(F.SYS_TO) == [24, 0]
                and m.u32(system.NOTICE_FIELD, 0) == system.CLOCK_NOTICE)
            self.assertIsNotNone(sub)
            self.assertFalse(sub.get(F.SYS_REPLYEXP, False))

            first = boots(helper.lines)[-1]
            device = sim.service("clock").clock
            expected = int((device.now() - resources.clock.uptime()) * 100)
            self.assertLess(abs(first - expected), 200)
            self.assertEqual([l for l in helper.lines if "updating bootTime" in l], [])

            sim.service("clock").jump(3600)
            helper.send_line("notice")
            moved = boot_after(helper, "NOTICED")
            self.assertLess(abs(moved - first - 360000), 200)
            logged = [l for l in helper.lines if "updating bootTime" in l]
            self.assertEqual(len(logged), 1, helper.lines[-20:])
            m = re.search(r"INF: updating bootTime (\d+) -> (\d+) diff:(\d+)", logged[0])
            self.assertIsNotNone(m, logged[0])
            self.assertEqual((int(m.group(1)), int(m.group(2))), (first, moved))
            self.assertEqual(int(m.group(3)), moved - first)

            # Read again without a jump: the boot time stays, nothing logged.
            helper.send_line("reread")
            self.assertEqual(boot_after(helper, "REREAD"), moved)
            self.assertEqual(len([l for l in helper.lines if "updating bootTime" in l]), 1)
        finally:
            helper.send_line("quit")
            lines = helper.finish()
        self.assertIn("END", lines)


if __name__ == "__main__":
    unittest.main()
