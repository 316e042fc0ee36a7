#!/usr/bin/env python3
"""tools/benchmarks/objmap_device.py [BUILD_DIR] [ROWS] [RUNS]: streams the
simulator's "big" table of ROWS objects (100000) into an object map over a
logged-in session (helper_objmap of a win64 build under Wine, after `source
tools/wine-env`; quiet=1: it prints only the count that ends the stream, a
line an event would be read by this process, the simulator's, and slow the
device it measures) and, in the same run from the same simulator, to
bench_win_bare_reader (a client that logs in, reads, deciphers and drops; see
devbench.py), the two taking turns which goes first. Prints objects per
second, the map's wall time, the bare reader's, the simulator's serving
thread's CPU time and its whole process's over each, and the ratio judged:
the map's wall time over the bare reader's, with the load at which the run
was taken. The simulator's elements are flattened before the clock starts.
With RUNS (1) the medians."""
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
os.environ.setdefault("KORVEL_BUILD_DIR", build)
os.environ.setdefault("KORVEL_KIND", "win64")
os.environ.setdefault("KORVEL_RUN", os.path.join(root, "tools", "wine-run"))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tests", "api"), here]

import devbench  # noqa: E402
import test_objmap_device as t  # noqa: E402
from devsim import Config, Simulator  # noqa: E402


def object_map(sim):
    h = t.Helper(sim.port, "path=40,3", "until=%d" % rows, "quiet=1", "run=600000")
    h.wait_line("READY", 120)
    l0 = devbench.load()
    start, cpu, proc = time.monotonic(), sim.serve_cpu, time.process_time()
    h.wait_line("COUNT %d" % rows, 600)
    wall = time.monotonic() - start
    cpu, proc = sim.serve_cpu - cpu, time.process_time() - proc
    l1 = devbench.load()
    h.finish()
    return {"wall": wall, "device_cpu": cpu, "sim_cpu": proc, "load_start": l0, "load_end": l1}


def once(bare_first):
    sim = Simulator(Config(port=0, users={"admin": t.PASSWORD}, big_rows=rows))
    sim.start()
    try:
        sim.service("big").warm()
        bare = devbench.bare_reader(build, sim, t.PASSWORD, rows) if bare_first else None
        r = object_map(sim)
        if not bare_first:
            bare = devbench.bare_reader(build, sim, t.PASSWORD, rows)
        r["bare"] = bare["open_full_ms"] / 1e3
        r["bare_device_cpu"] = bare["device_cpu_ms"] / 1e3
        r["bare_sim_cpu"] = bare["sim_cpu_ms"] / 1e3
        r["load_start"] = min(r["load_start"], bare["load_start"])
        r["load_end"] = max(r["load_end"], bare["load_end"])
        return r
    finally:
        sim.stop()


print("load at start %.1f" % devbench.load())
results = [once(i % 2 == 0) for i in range(runs)]
for r in results:
    print("objects/s %.0f  wall %.2f s  bare reader %.2f s  wall / bare %.2f  device CPU %.2f s (bare %.2f)"
          "  sim CPU %.2f s (bare %.2f)  load %.1f-%.1f"
          % (rows / r["wall"], r["wall"], r["bare"], r["wall"] / r["bare"], r["device_cpu"], r["bare_device_cpu"],
             r["sim_cpu"], r["bare_sim_cpu"], r["load_start"], r["load_end"]))
if runs > 1:
    wall = statistics.median(r["wall"] for r in results)
    bare = statistics.median(r["bare"] for r in results)
    ratio = statistics.median(r["wall"] / r["bare"] for r in results)
    print("median: wall %.2f s  bare reader %.2f s  wall / bare %.2f  load %s"
          % (wall, bare, ratio, devbench.loads(results)))
ratios = sorted(r["wall"] / r["bare"] for r in results)
devbench.figure("object map / bare reader", statistics.median(ratios), ratios, "<= 1.2", devbench.loads(results))
