"""The simulator's traffic table over a logged-in session, shown through its
own description (descriptions/times.txt): the rates of its growing counters.

The simulator's counters move on only when the test says (Config grow off),
and helper_traffic samples them on a tick count the test sets, so each rate
is exact: growth per second times 8 for bits, by plain arithmetic."""
import os
import time
import unittest

from devsim import Config, Simulator
from helper_process import PASSWORD, HelperProcess, helper_path

HELPER = helper_path("helper_traffic")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DESCRIPTIONS = os.path.join(SOURCE, "tools", "devsim", "descriptions")
RX, TX, PACKETS, DROPS = 0x10000002, 0x10000003, 0x08000004, 0x10000005


def wait_for(helper, test, timeout=60):
    end = time.monotonic() + timeout
    with helper.cond:
        while not test():
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("helper did not answer:\n" + "\n".join(helper.lines[-30:]))
            helper.cond.wait(min(left, 0.5))


def rows(lines):
    """The rows printed since the last DONE: {name: {slot: number}}."""
    end = len(lines) - 1 - lines[::-1].index("DONE")
    out = {}
    for l in reversed(lines[:end]):
        if not l.startswith("ROW "):
            break
        words = l.split()
        out[words[1]] = {k: int(v) for k, v in (w.split("=") for w in words[2:])}
    return out


@unittest.skipUnless(os.path.exists(HELPER), "helper_traffic not built")
class TrafficDevice(unittest.TestCase):
    def test_rates_of_the_growing_counters(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, grow=False,
                               objects=os.path.join(DESCRIPTIONS, "model.json")))
        sim.start()
        self.addCleanup(sim.stop)
        traffic = sim.service("traffic")
        names = [traffic.objects[oid].get(0x20000001).decode() for oid in traffic.order]
        helper = HelperProcess("helper_traffic", sim.port, "desc=" + os.path.join(DESCRIPTIONS, "times.txt"),
                               "rows=%d" % len(names))
        try:
            helper.wait_line("READY")

            def step(at, seconds):
                helper.send_line("at %d" % at)
                done = helper.lines.count("DONE")
                wait_for(helper, lambda: "AT" in helper.lines[-3:])
                traffic.grow(seconds)
                helper.send_line("wait %d" % len(names))
                wait_for(helper, lambda: helper.lines.count("DONE") > done)
                self.assertNotIn("TIMEOUT", helper.lines)
                return rows(helper.lines)

            # A second of growth a second after the first sample; half a
            # second later nothing moves; a second after the last sample that
            # counted, the whole second counts again.
            for at, seconds in ((2000, 1), (2500, 0.5), (3000, 0.5)):
                shown = step(at, seconds)
                for n, name in enumerate(names):
                    g = {fid: per_second * (n + 1) for fid, per_second in traffic.growth.items()}
                    with self.subTest(at=at, row=name):
                        self.assertEqual(shown[name]["rx-rate"], g[RX] * 8)
                        self.assertEqual(shown[name]["tx-rate"], g[TX] * 8)
                        self.assertEqual(shown[name]["rx-pps"], g[PACKETS])
                        self.assertEqual(shown[name]["drop-rate"], g[DROPS])
                        self.assertEqual(shown[name]["rx-byte"], traffic.objects[traffic.order[n]].get(RX))
            helper.send_line("quit")
        finally:
            lines = helper.finish()
        self.assertIn("END", lines)


if __name__ == "__main__":
    unittest.main()
