#!/usr/bin/env python3
"""tools/benchmarks/objmap_device.py [BUILD_DIR] [ROWS] [RUNS]: streams the
simulator's "big" table of ROWS objects (100000) into an object map over a
logged-in session (helper_objmap of a win64 build under Wine, after `source
tools/wine-env`) and prints objects per second, the wall time, the time the
device's thread spent sending (the time the device takes to send the table
when it never waits for the program) and its CPU time, and the ratio judged:
the wall time over the device's sending time. The simulator's elements are
flattened before the clock starts, so the device's time is its sending
alone. With RUNS (1) the medians."""
import os
import statistics
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
os.environ.setdefault("KORVEL_BUILD_DIR", build)
os.environ.setdefault("KORVEL_KIND", "win64")
os.environ.setdefault("KORVEL_RUN", os.path.join(root, "tools", "wine-run"))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tests", "api")]

import test_objmap_device as t  # noqa: E402
from devsim import Config, Simulator  # noqa: E402



def once():
    sim = Simulator(Config(port=0, users={"admin": t.PASSWORD}, big_rows=rows))
    sim.start()
    try:
        sim.service("big").warm()
        h = t.Helper(sim.port, "path=40,3", "until=%d" % rows, "run=600000")
        h.wait_line("READY", 120)
        start, busy, cpu = time.monotonic(), sim.serve_busy, sim.serve_cpu
        h.wait_line("COUNT %d" % rows, 600)
        wall = time.monotonic() - start
        device, cpu = sim.serve_busy - busy, sim.serve_cpu - cpu
        h.finish()
        return wall, device, cpu
    finally:
        sim.stop()


print("load %.1f" % os.getloadavg()[0])
results = [once() for _ in range(runs)]
for wall, device, cpu in results:
    print("objects/s %.0f  wall %.2f s  device sending %.2f s (CPU %.2f s)  wall / device %.2f"
          % (rows / wall, wall, device, cpu, wall / device))
if runs > 1:
    wall = statistics.median(r[0] for r in results)
    ratio = statistics.median(r[0] / r[1] for r in results)
    print("median: wall %.2f s  wall / device %.2f" % (wall, ratio))
