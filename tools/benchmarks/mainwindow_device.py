#!/usr/bin/env python3
"""tools/benchmarks/mainwindow_device.py [BUILD_DIR] [RUNS]: from startSession
to the main window shown with the launcher filled from the simulator's
description set (helper_mainwindow of a win64 build under Wine, after
`source tools/wine-env`), over a link the helper logged in to the simulator
on 127.0.0.1. Prints the best and the median of RUNS runs (default 10)."""
import os
import statistics
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
sys.path[:0] = [os.path.join(root, "tools", "devsim")]
run = [os.path.join(root, "tools", "wine-run")]
helper = os.path.join(build, "bin", "helper_mainwindow.exe")
PASSWORD = "bench-Pw1"
DESCRIPTIONS = ["system.txt", "interfaces.txt", "ip.txt", "tools.txt", "files.txt", "setup.txt"]

from devsim import Config, Simulator  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def once(files):
    sim = Simulator(Config(port=0, users={"admin": PASSWORD})).start()
    try:
        out = subprocess.run(run + [helper, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                    "steps=disconnect", "run=20000"],
                             capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
    finally:
        sim.stop()
    shown = [l for l in out.splitlines() if l.startswith("SHOWN ms=")]
    entries = [l for l in out.splitlines() if l.startswith(("ENTRY ", "GROUP "))]
    if not shown or not entries:
        raise SystemExit("no main window: " + out[-2000:])
    return float(shown[0][len("SHOWN ms="):]), len(entries)


def main():
    folder = os.path.join(root, "tools", "devsim", "descriptions")
    files = ";".join(win(os.path.join(folder, name)) for name in DESCRIPTIONS)
    times, entries = [], 0
    for _ in range(runs):
        ms, entries = once(files)
        times.append(ms)
    print("startSession to main window shown, %d launcher rows, %d runs: best %.1f ms, median %.1f ms"
          % (entries, runs, min(times), statistics.median(times)))


if __name__ == "__main__":
    main()
