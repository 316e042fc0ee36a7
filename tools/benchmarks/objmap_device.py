#!/usr/bin/env python3
"""tools/benchmarks/objmap_device.py [BUILD_DIR] [ROWS]: streams the simulator's
"big" table of ROWS objects (100000) into an object map over a logged-in
session (helper_objmap of a win64 build under Wine, after `source
tools/wine-env`) and prints objects per second, the wall time and the device
thread's CPU time beside it; the rest of the wall time is the program's (and
Wine's)."""
import os
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
os.environ.setdefault("KORVEL_BUILD_DIR", build)
os.environ.setdefault("KORVEL_KIND", "win64")
os.environ.setdefault("KORVEL_RUN", os.path.join(root, "tools", "wine-run"))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tests", "api")]

import test_objmap_device as t  # noqa: E402
from devsim import Config, Simulator  # noqa: E402

sim = Simulator(Config(port=0, users={"admin": t.PASSWORD}, big_rows=rows))
sim.start()
try:
    h = t.Helper(sim.port, "path=40,3", "until=%d" % rows, "run=600000")
    h.wait_line("READY", 120)
    start, cpu = time.monotonic(), sim.serve_cpu
    h.wait_line("COUNT %d" % rows, 600)
    wall = time.monotonic() - start
    h.finish()
    print("objects/s %.0f  wall %.2f s  device thread CPU %.2f s" % (rows / wall, wall, sim.serve_cpu - cpu))
finally:
    sim.stop()
