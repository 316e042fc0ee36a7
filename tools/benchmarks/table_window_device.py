#!/usr/bin/env python3
"""tools/benchmarks/table_window_device.py [BUILD_DIR] [ROWS] [STEPS] [--scale K]
[--runs N]: a table window over the simulator's "big" table of ROWS objects
(100000), opened, then stepped through STEPS wheel notches and Down keys (300),
once on a quiet device and once while the device changes 10,000 objects a
second (bench_win_table_window of a win64 build under Wine, after `source
tools/wine-env`). With --scale K only the opens are measured, at ROWS and at K
times ROWS (the steps and the flood are left out).

The simulator's elements are flattened before the clock starts, so the
device's time is its sending alone. Over the open the script reads the wall
time the simulator's sending thread spent sending ("device": the time the
device takes to send the table when it never waits for the program) and its
CPU time, the wine server's and the program's whole process's CPU time; the
program reports its GUI thread's. The ratios printed are the ones the speed
goals are judged by:
  open / device   the open's wall time over the device's sending time: the
                  median of the runs' own ratios, each run's in brackets
  growth          (--scale) the cost at K x ROWS over the cost at ROWS
  input max       the longest wait of a posted input, and whether the table
                  caught up with the device once the changes stopped."""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(root, "tools", "devsim")]

from devsim import Config, Simulator  # noqa: E402

PASSWORD = "bench-only"
TICK = os.sysconf("SC_CLK_TCK")


def process_cpu(pid):
    """User and system seconds of a process and its threads, 0 once gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return 0.0


def processes(pred):
    """Our processes of this Wine prefix whose command line passes pred."""
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    found = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % d, "rb") as f:
                cmd = f.read()
            if not pred(cmd):
                continue
            with open("/proc/%s/environ" % d, "rb") as f:
                if prefix in f.read().split(b"\0"):
                    found.append(int(d))
        except OSError:
            pass
    return found


def run(build, rows, steps, churn):
    exe = os.path.join(build, "bin", "bench_win_table_window.exe")
    sim = Simulator(Config(port=0, users={"admin": PASSWORD}, big_rows=rows, churn=churn))
    sim.start()
    try:
        big = sim.service("big")
        big.warm()
        server = processes(lambda c: b"wineserver" in c)
        p = subprocess.Popen([os.path.join(root, "tools", "wine-run"), exe, "port=%d" % sim.port,
                              "password=" + PASSWORD, "rows=%d" % rows, "steps=%d" % steps,
                              "quiet=%d" % (1 if steps else 0)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        err = []
        reader = threading.Thread(target=lambda: err.extend(p.stderr), daemon=True)
        reader.start()
        marks, out = {}, []
        program = []
        for raw in p.stdout:
            text = raw.decode("utf-8", "replace").strip()
            out.append(text)
            if text in ("OPEN", "OPENED"):
                if not program:
                    program = processes(lambda c: b"bench_win_table_window" in c and b"wine-run" not in c)
                marks[text] = (time.monotonic(), sim.serve_busy, sim.serve_cpu,
                               sum(map(process_cpu, server)), sum(map(process_cpu, program)))
            elif text == "STEPS":
                # Stop the changes, let the device send what it still owes,
                # then tell the program.
                sim.config.churn = 0
                deadline = time.monotonic() + 60
                while any(s.pending for s in big.subs) and time.monotonic() < deadline:
                    time.sleep(0.01)
                time.sleep(0.1)
                p.stdin.write(b"QUIET\n")
                p.stdin.flush()
        p.wait(timeout=1800)
        reader.join(5)
        figures = {}
        for raw in err:
            parts = raw.decode("utf-8", "replace").split()
            if len(parts) == 2:
                try:
                    figures[parts[0]] = float(parts[1])
                except ValueError:
                    pass
        if p.returncode != 0 or "open_full_ms" not in figures or len(marks) < 2:
            sys.stdout.write("\n".join(out[-20:]) + "\n")
            sys.stdout.write(b"".join(err).decode("utf-8", "replace")[-2000:])
            raise SystemExit("bench_win_table_window failed (exit %d)" % p.returncode)
        (w0, d0, c0, s0, p0), (w1, d1, c1, s1, p1) = marks["OPEN"], marks["OPENED"]
        figures["device_ms"] = (d1 - d0) * 1e3
        figures["device_cpu_ms"] = (c1 - c0) * 1e3
        figures["wineserver_cpu_ms"] = (s1 - s0) * 1e3
        figures["process_cpu_ms"] = (p1 - p0) * 1e3
        return figures
    finally:
        sim.stop()


def median_of(runs):
    return {k: statistics.median(r[k] for r in runs) for k in runs[0]}


def show(columns, names):
    print("%-20s" % "" + "".join("%14s" % n for n in names))
    for key in columns[0]:
        print("%-20s" % key + "".join("%14.2f" % c.get(key, 0) for c in columns))


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("rows", nargs="?", type=int, default=100000)
    a.add_argument("steps", nargs="?", type=int, default=300)
    a.add_argument("--scale", type=int, default=0)
    a.add_argument("--runs", type=int, default=1)
    o = a.parse_args()
    print("load %.1f" % os.getloadavg()[0])
    if o.scale:
        small = median_of([run(o.build, o.rows, 0, 0) for _ in range(o.runs)])
        large = median_of([run(o.build, o.rows * o.scale, 0, 0) for _ in range(o.runs)])
        show([small, large], [str(o.rows), str(o.rows * o.scale)])
        for key in ("open_full_ms", "open_cpu_ms", "process_cpu_ms", "device_ms"):
            print("growth %-16s x%.1f for x%d rows" % (key, large[key] / max(small[key], 1e-9), o.scale))
        return
    quiet_runs = [run(o.build, o.rows, o.steps, 0) for _ in range(o.runs)]
    flood_runs = [run(o.build, o.rows, o.steps, 10000) for _ in range(o.runs)]
    quiet, flood = median_of(quiet_runs), median_of(flood_runs)
    show([quiet, flood], ["quiet", "10000/s"])
    for name, f, runs in (("quiet", quiet, quiet_runs), ("10000/s", flood, flood_runs)):
        # Each run's own ratio: the device's speed varies more between runs
        # than the program's share does.
        ratios = sorted(r["open_full_ms"] / max(r["device_ms"], 1e-9) for r in runs)
        print("%-8s open / device %.2f (runs %s)  GUI thread CPU %.0f ms  input max %.1f ms  caught up %s"
              % (name, statistics.median(ratios), " ".join("%.2f" % x for x in ratios), f["open_cpu_ms"],
                 f["input_max_ms"], "yes" if all(r.get("consistent") for r in runs) else "no"))


if __name__ == "__main__":
    main()
