#!/usr/bin/env python3
"""tools/benchmarks/table_window_device.py [BUILD_DIR] [ROWS] [STEPS] [--scale K]
[--runs N]: a table window over the simulator's "big" table of ROWS objects
(100000), opened, then stepped through STEPS wheel notches and Down keys (300),
once on a quiet device and once while the device changes 10,000 objects a
second (bench_win_table_window of a win64 build under Wine, after `source
tools/wine-env`). With --scale K only the opens are measured, at ROWS and at K
times ROWS (the steps and the flood are left out).

The device's yardstick is measured apart from the program: in every run the
same simulator streams the same table to bench_win_bare_reader (a client that
logs in, reads, deciphers and drops; see devbench.py), the two taking turns
which goes first, and the program's open is judged against the reader's.
The simulator's elements are flattened before the clock starts. Over each
open the script reads the simulator's serving thread's CPU time ("device
CPU") and its whole process's ("sim CPU": the flood's re-flattening
included), its serving thread's busy wall time (which counts the time it
waits for a slow reader, so it is shown but judges nothing), the wine
server's and the program's whole process's CPU time; the program reports its
GUI thread's. Every figure comes with the load at which it was taken (the
1-minute average at the start and end of its runs). The ratios printed are
the ones the speed goals are judged by:
  open / bare     the open's wall time over the bare reader's in the same
                  run: the median of the runs' own ratios, each run's in
                  brackets (goal <= 1.2)
  GUI / device    the program's GUI thread's CPU over the open against the
                  device's serving CPU for the same rows (goal <= 0.6)
  growth          (--scale) the cost at K x ROWS over the cost at ROWS
  input max       the longest wait of a posted input, and whether the table
                  caught up with the device once the changes stopped."""
import argparse
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), here]

from devsim import Config, Simulator  # noqa: E402
import devbench  # noqa: E402

PASSWORD = "bench-only"


def program(build, sim, rows, steps, big):
    exe = os.path.join(build, "bin", "bench_win_table_window.exe")

    def on_line(text, p):
        if text == "STEPS":
            # Stop the changes, let the device send what it still owes,
            # then tell the program.
            sim.config.churn = 0
            deadline = time.monotonic() + 60
            while any(s.pending for s in big.subs) and time.monotonic() < deadline:
                time.sleep(0.01)
            time.sleep(0.1)
            p.stdin.write(b"QUIET\n")
            p.stdin.flush()

    return devbench.run_marked(exe, ["port=%d" % sim.port, "password=" + PASSWORD, "rows=%d" % rows,
                                     "steps=%d" % steps, "quiet=%d" % (1 if steps else 0)], sim, on_line)


def run(build, rows, steps, churn, bare_first):
    """One run: the program and the bare reader over one simulator, in the
    order given; the program's figures with the reader's as bare_*."""
    sim = Simulator(Config(port=0, users={"admin": PASSWORD}, big_rows=rows, churn=churn))
    sim.start()
    try:
        big = sim.service("big")
        big.warm()
        bare = devbench.bare_reader(build, sim, PASSWORD, rows) if bare_first else None
        figures = program(build, sim, rows, steps, big)
        if not bare_first:
            sim.config.churn = churn
            bare = devbench.bare_reader(build, sim, PASSWORD, rows)
        for key in ("open_full_ms", "open_cpu_ms", "device_cpu_ms", "sim_cpu_ms", "device_busy_ms",
                    "process_cpu_ms", "main_thread_cpu_ms"):
            figures["bare_" + key] = bare[key]
        figures["load_start"] = min(figures["load_start"], bare["load_start"])
        figures["load_end"] = max(figures["load_end"], bare["load_end"])
        figures["open_over_bare"] = figures["open_full_ms"] / max(bare["open_full_ms"], 1e-9)
        return figures
    finally:
        sim.stop()


def runs_of(o, rows, steps, churn):
    return [run(o.build, rows, steps, churn, i % 2 == 0) for i in range(o.runs)]


def median_of(runs):
    return {k: statistics.median(r[k] for r in runs) for k in runs[0]}


def show(columns, names):
    print("%-22s" % "" + "".join("%14s" % n for n in names))
    for key in columns[0]:
        print("%-22s" % key + "".join("%14.2f" % c.get(key, 0) for c in columns))


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("rows", nargs="?", type=int, default=100000)
    a.add_argument("steps", nargs="?", type=int, default=300)
    a.add_argument("--scale", type=int, default=0)
    a.add_argument("--runs", type=int, default=1)
    o = a.parse_args()
    print("load at start %.1f" % devbench.load())
    if o.scale:
        small_runs = runs_of(o, o.rows, 0, 0)
        large_runs = runs_of(o, o.rows * o.scale, 0, 0)
        small, large = median_of(small_runs), median_of(large_runs)
        show([small, large], [str(o.rows), str(o.rows * o.scale)])
        for key in ("open_full_ms", "main_thread_cpu_ms", "process_cpu_ms", "bare_open_full_ms"):
            print("growth %-18s x%.1f for x%d rows (load %s)"
                  % (key, large[key] / max(small[key], 1e-9), o.scale, devbench.loads(small_runs + large_runs)))
        big = "%d rows" % (o.rows * o.scale)
        devbench.figure("table open %s / %d rows" % (big, o.rows), large["open_full_ms"] / max(small["open_full_ms"], 1e-9),
                        [], "<= x%d" % o.scale, devbench.loads(small_runs + large_runs))
        ratios = sorted(r["open_over_bare"] for r in large_runs)
        devbench.figure("table open %s / bare reader" % big, statistics.median(ratios), ratios, "<= 1.2",
                        devbench.loads(large_runs))
        return
    quiet_runs = runs_of(o, o.rows, o.steps, 0)
    flood_runs = runs_of(o, o.rows, o.steps, 10000)
    quiet, flood = median_of(quiet_runs), median_of(flood_runs)
    show([quiet, flood], ["quiet", "10000/s"])
    for name, f, runs in (("quiet", quiet, quiet_runs), ("10000/s", flood, flood_runs)):
        # Each run's own ratio: the device's speed varies more between runs
        # than the program's share does.
        ratios = sorted(r["open_over_bare"] for r in runs)
        print("%-8s open %.0f ms / bare %.0f ms = %.2f (runs %s)  GUI thread CPU %.0f ms (/proc; Wine's %.0f)"
              "  bare reader CPU %.0f ms  device CPU %.0f ms (bare %.0f)  input max %.1f ms  caught up %s  load %s"
              % (name, f["open_full_ms"], f["bare_open_full_ms"], statistics.median(ratios),
                 " ".join("%.2f" % x for x in ratios), f["main_thread_cpu_ms"], f["open_cpu_ms"],
                 f["bare_main_thread_cpu_ms"], f["device_cpu_ms"], f["bare_device_cpu_ms"], f["input_max_ms"],
                 "yes" if all(r.get("consistent") for r in runs) else "no", devbench.loads(runs)))
        devbench.figure("table open / bare reader, %s" % name, statistics.median(ratios), ratios, "<= 1.2",
                        devbench.loads(runs))
        # The program keeps the device's pace only while its GUI thread
        # needs less CPU for the rows than the device spends serving them.
        shares = sorted(r["main_thread_cpu_ms"] / max(r["device_cpu_ms"], 1e-9) for r in runs)
        devbench.figure("table open, GUI thread CPU / device's serving CPU (%.0f / %.0f ms), %s"
                        % (f["main_thread_cpu_ms"], f["device_cpu_ms"], name),
                        statistics.median(shares), shares, "<= 0.6", devbench.loads(runs))


if __name__ == "__main__":
    main()
