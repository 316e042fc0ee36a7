#!/usr/bin/env python3
"""tools/benchmarks/terminal_window_device.py [BUILD_DIR] [MB] [RUNS]: MB
megabytes (10) streamed by the simulator's shell into an open, painted
terminal window, RUNS times (5): helper_termwin of a win64 build under Wine
(after `source tools/wine-env`). Prints each run and the median: MB/s, the
program's CPU time, and how long input posted every 20 ms waited in the
message queue (the window's answer to a key while the stream runs)."""
import os
import statistics
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 10
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "benchmarks")]

import devbench  # noqa: E402
from devsim import Config, Simulator  # noqa: E402

PASSWORD = "bench-only"
EXE = os.path.join(build, "bin", "helper_termwin.exe")


def run():
    sim = Simulator(Config(port=0, users={"admin": PASSWORD})).start()
    try:
        load_start = devbench.load()
        p = subprocess.run([os.path.join(root, "tools", "wine-run"), EXE, str(sim.port), "password=" + PASSWORD,
                            "type=x", "stream=%d" % megabytes, "run=600000"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
        for raw in p.stdout.decode("utf-8", "replace").splitlines():
            if raw.startswith("STREAM "):
                figures = dict(kv.split("=") for kv in raw.split()[1:])
                figures = {k: float(v) for k, v in figures.items()}
                figures["device_cpu_ms"] = sim.serve_cpu * 1000
                figures["load_start"], figures["load_end"] = load_start, devbench.load()
                return figures
        sys.stdout.write(p.stdout.decode("utf-8", "replace")[-3000:])
        raise SystemExit("helper_termwin failed (exit %d)" % p.returncode)
    finally:
        sim.stop()


KEYS = ("mbps", "ms", "cpu_ms", "device_cpu_ms", "input_max_ms", "input_avg_ms", "load_start", "load_end")
results = []
print(" ".join("%14s" % k for k in KEYS))
for _ in range(runs):
    f = run()
    results.append(f)
    print(" ".join("%14.2f" % f[k] for k in KEYS))
print(" ".join("%14.2f" % statistics.median(r[k] for r in results) for k in KEYS) + "   median")
