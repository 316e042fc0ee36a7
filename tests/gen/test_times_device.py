"""Big numbers, rates and times over the simulator's own tables.

The simulator's description set (descriptions/times.txt) describes its
interface traffic table and device clock (descriptions/model.json); its
counters grow by a fixed amount per second. helper_times reads the
description, unpacks the simulator's elements at ticks this test chooses and
prints what each field shows; rates are checked by plain arithmetic over the
growth, dates and times against Python's datetime."""

import datetime
import os
import unittest

from devsim import model
from devsim.faults import Faults
from devsim.message import flatten
from helper_run import DESCRIPTIONS, HELPER, run_times

TRAFFIC, CLOCK = (43, 1), (43, 2)
# Field numbers of the traffic table and the clock holder (model.json).
RX, TX, PACKETS, DROPS = 0x10000002, 0x10000003, 0x08000004, 0x10000005
CLOCK_DATE, CLOCK_TIME, CLOCK_OFFSET, CLOCK_UPTIME = 0x08000001, 0x08000002, 0x08000003, 0x08000004
LAST_UP, LAST_CHANGE, INSTALLED, KEEPALIVE = 0x08000009, 0x0800000A, 0x0800000B, 0x0800000C
EPOCH = datetime.datetime(1970, 1, 1)


def duration(seconds):
    days, rest = divmod(seconds, 86400)
    text = "%02d:%02d:%02d" % (rest // 3600, rest // 60 % 60, rest % 60)
    return "%dd %s" % (days, text) if days else text


def when(seconds, with_time=True):
    t = EPOCH + datetime.timedelta(seconds=seconds)
    return t.strftime("%b/%d/%Y %H:%M:%S" if with_time else "%b/%d/%Y")


def shown(output):
    """{(object, slot): text} and {(object, slot): number}."""
    texts, numbers = {}, {}
    for line in output.splitlines():
        kind, _, rest = line.partition(" ")
        if kind in ("val", "raw"):
            n, name, value = (rest.split(" ", 2) + [""])[:3]
            if kind == "val":
                texts[int(n), name] = value
            else:
                numbers[int(n), name] = int(value)
    return texts, numbers


@unittest.skipUnless(os.path.exists(HELPER), "helper_times not built")
class TimesOverTheSimulatorsTables(unittest.TestCase):
    def setUp(self):
        self.model = model.load(Faults(()), os.path.join(DESCRIPTIONS, "model.json"))
        self.traffic = self.model[TRAFFIC]
        self.clock = self.model[CLOCK].fields
        self.uptime = self.clock.get(CLOCK_UPTIME)

    def elements(self):
        with self.traffic.lock:
            return [(n, flatten(self.traffic.objects[oid])) for n, oid in enumerate(self.traffic.order)]

    def run_helper(self, title, requests):
        lines = ["clock %d %d %d %d" % (self.uptime, self.clock.get(CLOCK_DATE), self.clock.get(CLOCK_TIME),
                                         self.clock.get(CLOCK_OFFSET))] + requests
        return shown(run_times(self, "times.txt", title, lines))

    def sample(self, at):
        return ["at %d" % at] + ["obj %d %s" % (n, flat.hex()) for n, flat in self.elements()]

    def show(self):
        return ["show %d" % n for n, _ in self.elements()]

    def test_rates_follow_the_growing_counters(self):
        requests = self.sample(5000)
        self.traffic.grow(1)
        requests += self.sample(6000)
        requests += self.show()
        # Half a second later nothing moves; a second after the last sample
        # counts the whole second again.
        self.traffic.grow(0.5)
        requests += self.sample(6500) + self.show()
        self.traffic.grow(0.5)
        requests += self.sample(7000) + self.show()
        texts, numbers = self.run_helper("Traffic", requests)
        for n in range(len(self.traffic.order)):
            row = n + 1  # the n-th row grows n times the table's growth
            g = {fid: step * row for fid, step in self.traffic.growth.items()}
            self.assertEqual(numbers[n, "rx-rate"], g[RX] * 8, n)  # bytes to bits per second
            self.assertEqual(numbers[n, "tx-rate"], g[TX] * 8, n)
            self.assertEqual(numbers[n, "rx-pps"], g[PACKETS], n)
            self.assertEqual(numbers[n, "drop-rate"], g[DROPS], n)
            with self.traffic.lock:
                obj = self.traffic.objects[self.traffic.order[n]]
            self.assertEqual(numbers[n, "rx-byte"], obj.get(RX))
            self.assertEqual(texts[n, "name"], obj.get(0x20000001).decode())

    def test_dates_ages_and_intervals_of_each_row(self):
        texts, numbers = self.run_helper("Traffic", self.sample(5000) + self.show())
        for n, oid in enumerate(self.traffic.order):
            obj = self.traffic.objects[oid]
            stamp = obj.get(LAST_UP)
            self.assertEqual(texts[n, "link-up"], "" if stamp == 0xFFFFFFFF else duration(abs(self.uptime - stamp)))
            self.assertEqual(texts[n, "last-change"], when(obj.get(LAST_CHANGE)))
            self.assertEqual(texts[n, "installed"], when(obj.get(INSTALLED), with_time=False))
            self.assertEqual(texts[n, "keepalive"], duration(obj.get(KEEPALIVE)))
        # One row is a day, an hour, a minute and a second old.
        self.assertIn("1d 01:01:01", [texts[n, "link-up"] for n in range(len(self.traffic.order))])

    def test_the_device_clock(self):
        flat = flatten(self.model[CLOCK].fields)
        texts, _ = self.run_helper("Device Clock", ["obj 0 %s" % flat.hex(), "show 0"])
        offset = self.clock.get(CLOCK_OFFSET)
        self.assertEqual(texts[0, "date"], when(self.clock.get(CLOCK_DATE), with_time=False))
        self.assertEqual(texts[0, "time"], when(self.clock.get(CLOCK_TIME))[-8:])
        self.assertEqual(texts[0, "offset"], "%s%02d:%02d" % ("-" if offset < 0 else "+", abs(offset) // 3600,
                                                            abs(offset) // 60 % 60))
        self.assertEqual(texts[0, "uptime"], duration(self.uptime))

    def test_counters_grow_per_row_and_wrap_at_their_width(self):
        table = self.traffic
        with table.lock:
            before = [dict(table.objects[oid].items()) for oid in table.order]
        table.grow(3)
        for n, oid in enumerate(table.order):
            for fid, step in table.growth.items():
                mask = (1 << 64) - 1 if fid >> 24 == 0x10 else (1 << 32) - 1
                self.assertEqual(table.objects[oid].get(fid), (before[n].get(fid, 0) + step * (n + 1) * 3) & mask)


if __name__ == "__main__":
    unittest.main()
