#!/usr/bin/env python3
"""tools/benchmarks/connect_device.py [BUILD_DIR] [RUNS]: Connect pressed to
the session started and the main window made, over
127.0.0.1 against the simulator (helper_login of a win64 build under Wine,
after `source tools/wine-env`): cold (an empty description cache: the
descriptions are downloaded) and warm (the cache of the run before: only the
list is fetched). Prints the best and the median of RUNS runs (default 7)."""
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "benchmarks")]
wine = [os.path.join(root, "tools", "wine-run")]
helper = os.path.join(build, "bin", "helper_login.exe")

import devbench  # noqa: E402
from devsim import Config, Simulator  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def connect(sim, folder):
    out = subprocess.run(wine + [helper, "127.0.0.1:%d" % sim.port, win(folder), "admin", "bench", "run=120000", "main=1"],
                         capture_output=True, timeout=300).stdout.decode("utf-8", "replace")
    line = [l for l in out.splitlines() if l.startswith("SESSION ")]
    if not line:
        raise SystemExit("no session:\n" + out[-3000:])
    fields = dict(kv.split("=", 1) for kv in line[0][8:].split(" "))
    if fields["ok"] != "1":
        raise SystemExit("the session did not start:\n" + out[-3000:])
    return float(fields["ms"])


def summary(name, times, loads):
    times = sorted(times)
    print("%-5s best %8.1f ms   median %8.1f ms   (%d runs, load %.1f-%.1f)"
          % (name, times[0], times[len(times) // 2], len(times), loads[0], loads[1]))


def main():
    work = tempfile.mkdtemp(prefix="bench-connect-", dir=os.path.join(build, "bin"))
    try:
        with Simulator(Config(port=0, users={"admin": "bench"})) as sim:
            cold, warm = [], []
            load_start = devbench.load()
            for _ in range(runs):
                folder = os.path.join(work, "data")
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                cold.append(connect(sim, folder))
                warm.append(connect(sim, folder))
            loads = (load_start, devbench.load())
            summary("cold", cold, loads)
            summary("warm", warm, loads)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
