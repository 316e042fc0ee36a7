#!/usr/bin/env python3
"""tools/benchmarks/mainwindow_device.py [BUILD_DIR] [RUNS] [--table ROWS]:
from startSession to the main window shown with the launcher filled from the
simulator's description set (helper_mainwindow of a win64 build under Wine,
after `source tools/wine-env`), over a link the helper logged in to the
simulator on 127.0.0.1. Prints the best and the median of RUNS runs (default
10), with the load at which they were taken.

With --table ROWS, the user's path to a big table instead: the same start-up
and main window with one more description, a launcher entry "Big Table" for
the simulator's big table of ROWS objects, then a click on that entry (mouse
messages to the launcher) and the wait until its window shows every row,
painted; the click's wall time and the process's CPU time (all its threads,
as Windows counts them, and from /proc with the wine server's beside it) and
the GUI thread's. In every run the same simulator also streams the same
table to bench_win_bare_reader (devbench.py), the two taking turns which goes
first: the click is judged against that bare reader of the same run (goal:
<= 1.2 times it), and its GUI thread's CPU against the device's serving CPU
for the same rows (goal: <= 0.6)."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), here]
run = [os.path.join(root, "tools", "wine-run")]
PASSWORD = "bench-Pw1"
DESCRIPTIONS = ["system.txt", "interfaces.txt", "ip.txt", "tools.txt", "files.txt", "setup.txt"]
# The simulator's big table ([40, 3]: u32 1 = n, string 2 = "row n") as a
# device would describe it, at the launcher's top level.
BIG = ("[{name:'Big Table', prio:1, icon:20,"
       " c:[{type:'map', title:'Big Table', name:'Row', path:[40,3], nameval:'text',"
       " c:[{type:'number', name:'number', title:'Number', id:'u1', width:80},"
       " {type:'string', name:'text', title:'Text', id:'s2', width:140}]}]}]\n")

from devsim import Config, Simulator  # noqa: E402
import devbench  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def shown(helper, files):
    sim = Simulator(Config(port=0, users={"admin": PASSWORD})).start()
    try:
        l0 = devbench.load()
        out = subprocess.run(run + [helper, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                    "steps=disconnect", "run=20000"],
                             capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
        l1 = devbench.load()
    finally:
        sim.stop()
    shown = [l for l in out.splitlines() if l.startswith("SHOWN ms=")]
    entries = [l for l in out.splitlines() if l.startswith(("ENTRY ", "GROUP "))]
    if not shown or not entries:
        raise SystemExit("no main window: " + out[-2000:])
    return float(shown[0][len("SHOWN ms="):]), len(entries), {"load_start": l0, "load_end": l1}


def table(helper, build, files, rows, bare_first):
    sim = Simulator(Config(port=0, users={"admin": PASSWORD}, big_rows=rows)).start()
    try:
        sim.service("big").warm()
        bare = devbench.bare_reader(build, sim, PASSWORD, rows) if bare_first else None
        f = devbench.run_marked(helper, [str(sim.port), "password=" + PASSWORD, "files=" + files,
                                         "rows=%d" % rows, "steps=click=Big Table,disconnect", "run=600000"], sim)
        if not bare_first:
            bare = devbench.bare_reader(build, sim, PASSWORD, rows)
    finally:
        sim.stop()
    for key in ("open_full_ms", "open_cpu_ms", "device_cpu_ms", "sim_cpu_ms", "main_thread_cpu_ms"):
        f["bare_" + key] = bare[key]
    f["load_start"] = min(f["load_start"], bare["load_start"])
    f["load_end"] = max(f["load_end"], bare["load_end"])
    f["open_over_bare"] = f["open_full_ms"] / max(bare["open_full_ms"], 1e-9)
    return f


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("runs", nargs="?", type=int, default=10)
    a.add_argument("--table", type=int, default=0, metavar="ROWS")
    o = a.parse_args()
    helper = os.path.join(o.build, "bin", "helper_mainwindow.exe")
    folder = os.path.join(root, "tools", "devsim", "descriptions")
    paths = [os.path.join(folder, name) for name in DESCRIPTIONS]
    print("load at start %.1f" % devbench.load())
    if not o.table:
        files = ";".join(win(p) for p in paths)
        results = [shown(helper, files) for _ in range(o.runs)]
        times = [r[0] for r in results]
        print("startSession to main window shown, %d launcher rows, %d runs: best %.1f ms, median %.1f ms  load %s"
              % (results[0][1], o.runs, min(times), statistics.median(times), devbench.loads([r[2] for r in results])))
        return
    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, "big.txt")
        with open(big, "w") as f:
            f.write(BIG)
        files = ";".join(win(p) for p in paths + [big])
        results = [table(helper, o.build, files, o.table, i % 2 == 0) for i in range(o.runs)]
    for r in results:
        print("click to %d rows and their count painted %.0f ms (first rows %.0f ms)  process CPU %.0f ms (/proc"
              " threads; Wine's %.0f; wine server %.0f)  GUI thread CPU %.0f ms (/proc; Wine's %.0f)"
              "  bare reader %.0f ms (CPU %.0f)  click / bare %.2f"
              "  device CPU %.0f ms (bare %.0f)  sim CPU %.0f ms (bare %.0f)  load %.1f-%.1f"
              % (o.table, r["open_full_ms"], r["open_first_ms"], r["threads_cpu_ms"], r["process_open_cpu_ms"],
                 r["wineserver_cpu_ms"], r["main_thread_cpu_ms"], r["open_cpu_ms"], r["bare_open_full_ms"],
                 r["bare_main_thread_cpu_ms"], r["open_over_bare"], r["device_cpu_ms"], r["bare_device_cpu_ms"],
                 r["sim_cpu_ms"], r["bare_sim_cpu_ms"], r["load_start"], r["load_end"]))
    if o.runs > 1:
        med = {k: statistics.median(r[k] for r in results) for k in results[0]}
        print("median: click %.0f ms  bare %.0f ms  click / bare %.2f (runs %s)  process CPU %.0f ms"
              "  GUI thread CPU %.0f ms  load %s"
              % (med["open_full_ms"], med["bare_open_full_ms"], med["open_over_bare"],
                 " ".join("%.2f" % r["open_over_bare"] for r in sorted(results, key=lambda r: r["open_over_bare"])),
                 med["threads_cpu_ms"], med["main_thread_cpu_ms"], devbench.loads(results)))
    ratios = sorted(r["open_over_bare"] for r in results)
    devbench.figure("click Big Table to its last change on screen / bare reader", statistics.median(ratios), ratios,
                    "<= 1.2", devbench.loads(results))
    cpu = sorted(r["threads_cpu_ms"] for r in results)
    devbench.figure("click Big Table, process CPU ms", statistics.median(cpu), cpu, "-", devbench.loads(results))
    shares = sorted(r["main_thread_cpu_ms"] / max(r["device_cpu_ms"], 1e-9) for r in results)
    devbench.figure("click Big Table, GUI thread CPU / device's serving CPU", statistics.median(shares), shares,
                    "<= 0.6", devbench.loads(results))


if __name__ == "__main__":
    main()
