#!/usr/bin/env python3
"""tools/benchmarks/download_device.py [BUILD_DIR]: description downloads from
the simulator over 127.0.0.1 (helper_download of a win64 build under Wine,
after `source tools/wine-env`):
  - the simulator's own description set and a 5 MB set, into a cold cache
    (the simulator warmed by one download first), through the file service
    and through link channel 2: MB/s of device files (their
    unpacked size), wall time, the program's CPU time and the device
    thread's CPU time beside it;
  - the cache check of a 300-entry list against a warm cache (best and
    median of 50 runs; no device involved)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "benchmarks")]
run = [os.path.join(root, "tools", "wine-run")]
helper = os.path.join(build, "bin", "helper_download.exe")

import devbench  # noqa: E402
from devsim import Config, Simulator  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def description_text(n, size):
    """A description file of about size bytes: services with a few containers."""
    out, i = ["["], 0
    while sum(map(len, out)) < size:
        out.append("{group:'Bench%d', name:'S%d_%d', title:'Bench service %d', prio:%d, "
                   "c:[{type:'map', name:'Row', path:[%d,%d], c:[{type:'string', name:'n%d', id:'s1', width:%d}]}]},\n"
                   % (n, n, i, i, i % 900, 40 + n, i % 50, i, 60 + i % 90))
        i += 1
    out[-1] = out[-1].rstrip(",\n") + "\n"
    return ("".join(out) + "]\n").encode()


def download(sim, way, cold_folder):
    shutil.rmtree(cold_folder, ignore_errors=True)
    os.makedirs(cold_folder)
    cpu = sim.serve_cpu
    start = time.monotonic()
    out = subprocess.run(run + [helper, str(sim.port), "appdata=" + win(cold_folder), "way=" + way, "run=600000"],
                         capture_output=True, timeout=900).stdout.decode()
    wall = time.monotonic() - start
    done = [l for l in out.splitlines() if l.startswith("DONE ")]
    if not done:
        raise SystemExit("no download: " + out)
    head, _, error = done[0][5:].partition(" error=")
    fields = dict([kv.split("=", 1) for kv in head.split(" ")] + [("error", error.strip())])
    if fields["error"]:
        raise SystemExit("download failed: " + fields["error"])
    mb = int(fields["done"]) / 1e6
    ms = float(fields["ms"])
    return mb, ms, float(fields["cpu"]), (sim.serve_cpu - cpu) * 1000, wall


def main():
    work = tempfile.mkdtemp(prefix="bench-download-")
    try:
        big = {"b%03d.jg" % n: description_text(n, 256 * 1024) for n in range(20)}
        sets = [("simulator set", {}), ("5 MB set", big)]
        for label, extra in sets:
            with Simulator(Config(port=0, files=extra)) as sim:
                # The simulator packs each file on its first request: one
                # download first, so that the figures are the program's.
                download(sim, "service", os.path.join(work, "cold"))
                for way in ("service", "link"):
                    load_start = devbench.load()
                    mb, ms, cpu, device, wall = download(sim, way, os.path.join(work, "cold"))
                    print("%-13s %-7s %6.2f MB  %8.1f ms  %7.2f MB/s  program CPU %7.1f ms  "
                          "device thread CPU %7.1f ms  load %.1f-%.1f"
                          % (label, way, mb, ms, mb / (ms / 1000), cpu, device, load_start, devbench.load()))
        # A warm cache of 300 entries, then the check alone.
        many = {"w%03d.jg" % n: b"[{name:'W%d'}]\n" % n for n in range(296)}
        with Simulator(Config(port=0, files=many)) as sim:
            warm = os.path.join(work, "warm")
            download(sim, "service", warm)
            listed = os.path.join(work, "list")
            with open(listed, "wb") as f:
                f.write(sim.files.list_text())
            port = str(sim.port)
        load_start = devbench.load()
        out = subprocess.run(run + [helper, port, "appdata=" + win(warm), "check=" + win(listed), "runs=50"],
                             capture_output=True,
                             timeout=300).stdout.decode().strip()
        print("warm check   ", out, " load %.1f-%.1f" % (load_start, devbench.load()))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
