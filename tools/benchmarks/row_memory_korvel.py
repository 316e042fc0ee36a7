#!/usr/bin/env python3
"""tools/benchmarks/row_memory_korvel.py [BUILD_DIR] [--rows N] [--runs R] [--large M]:
the memory a row of a described table takes in korvel.exe itself, on the
user's path. After `source tools/wine-env`: the simulator started as tools/run
starts it (the complete device) with the benchmarks' big table of N rows
(default 100,000) and one more description file that puts "Big Table" at the
top of the launcher; korvel.exe of a win64 build started with the address,
the login and the password, as the journeys start it (tools/e2e); a real
click (xdotool) on the launcher's first row once the main window is there;
the wait until the table's window shows in the MDI area and the program has
gone quiet (under 30 ms of CPU a second, two seconds running), by which time
the rows are in: the capture of the table shows their count in its status
line.

The program's resident anonymous memory (RssAnon of its Wine process: what
it wrote of its own) is read from /proc just before the click and once the
rows are in. Printed a run: the growth in bytes a row, against the bytes of
the row's own values as the simulator sent them (row_memory_device.py);
goal at most twice them. Beside it the growth of VmData (address space the
heap reserved as well). With --out DIR the last run's log and captures (the
main window, the launcher, the open table) stay in DIR.

With --large M, each run is a pair: N rows, then M rows, and the figure is
the slope between them, (growth at M - growth at N) / (M - N): what one more
row costs, without what the first rows bring once (the window, its sort's
and the map's fixed parts) or a size that happens to round well (goal at
most 120 bytes)."""
import argparse
import os
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "e2e"), here]

from devsim import Simulator, complete  # noqa: E402
import devbench  # noqa: E402
import harness  # noqa: E402
import journeys  # noqa: E402
import mainwindow_device  # noqa: E402
import screenwatch  # noqa: E402
from row_memory_device import memory_kb, row_values  # noqa: E402


class Run:
    """What journeys.MainWindow needs of a journey: the display and captures."""

    def __init__(self, display, folder):
        self.display, self.dir, self.shots = display, folder, 0

    def capture(self, window, what):
        img = self.display.grab(window)
        self.shots += 1
        img.path = os.path.join(self.dir, "%02d-%s.png" % (self.shots, what))
        img.save(img.path)
        return img


def quiet(pids, seconds=2.0, busy=0.03):
    """Waits until the processes used under `busy` seconds of CPU in each
    second for `seconds` running."""
    still, last = 0.0, sum(map(devbench.process_cpu, pids))
    while still < seconds:
        time.sleep(0.5)
        now = sum(map(devbench.process_cpu, pids))
        still = still + 0.5 if now - last < busy / 2 else 0.0
        last = now


def run(exe, rows, display, folder, bare_first=False):
    password = "p" + os.urandom(6).hex()
    build = os.path.dirname(os.path.dirname(exe))
    bare = None
    with tempfile.TemporaryDirectory() as store:
        cfg = complete.config(store, port=0, users={"admin": password}, big_rows=rows,
                              files={"bigtable.jg": mainwindow_device.BIG.encode()})
        sim = Simulator(cfg).start()
        k = None
        try:
            big = sim.service("big")
            big.warm()
            values = row_values(big)
            if bare_first:
                bare = devbench.bare_reader(build, sim, password, rows)
            harness.clear_user_data(os.environ.get("WINEPREFIX", ""))
            address = "127.0.0.1:%d" % sim.port
            k = harness.Korvel(exe, [address, "admin", password], os.path.join(folder, "korvel.log"))
            k.wait_log(r"^startServices done", 120)
            w = display.window(r"^admin@%s\b" % address.replace(".", r"\."), 30)
            pids = [p for p in harness.korvel_pids(exe) if p not in k.before]
            harness.check(pids, "no process of korvel.exe")
            quiet(pids)
            m = journeys.MainWindow(Run(display, folder), w)
            display.focus(w)
            m.park_mouse()
            img = m.shot("launcher")
            empty = m.mdi_image(img)
            launcher = m.launcher_rows(img)
            harness.check(len(launcher) > len(journeys.LAUNCHER), "the launcher shows %d rows, not %d + Big Table"
                          % (len(launcher), len(journeys.LAUNCHER)))
            top, bottom = launcher[0]
            x0, _, x1, _ = m.launcher
            quiet(pids)
            before = memory_kb(pids)
            l0 = devbench.load()
            # The click's time ends at the last change on screen (the rows,
            # the status line's count), watched every 20 ms in the window
            # area: the launcher's tooltip under the pointer is not the
            # table's.
            watch = screenwatch.ScreenWatch(os.environ["DISPLAY"], w, m.mdi).start()
            cpu0 = sum(map(devbench.threads_cpu, pids))
            display.refresh(w)
            display.xdo("mousemove", w.x + (x0 + x1) // 2, w.y + (top + bottom) // 2)
            time.sleep(0.1)
            # From the start of the click (xdotool's own start counts).
            clicked = time.monotonic()
            display.xdo("click", 1)
            # The watch tells when the window area changes; a capture (a
            # process, and the whole window through the X server) would
            # slow what it waits for.
            harness.wait_for(lambda: watch.last_change is not None, 60, "nothing changed on screen")
            quiet(pids)
            waited = time.monotonic() - clicked
            cpu = sum(map(devbench.threads_cpu, pids)) - cpu0
            watch.stop()
            harness.check(m.mdi_image(display.grab(w)).differing(empty) >= 2000, "no window opened for Big Table")
            m.shot("rows")
            after = memory_kb(pids)
            l1 = devbench.load()
            harness.check(not k.crash_lines(), "the log reports a crash")
            k.stop()
            k = None
            if not bare_first:
                bare = devbench.bare_reader(build, sim, password, rows)
        finally:
            if k:
                k.stop()
            sim.stop()
    grown = (after[0] - before[0]) * 1024
    click_ms = (watch.last_change - clicked) * 1e3 if watch.last_change else float("nan")
    return {"rows": rows, "before_kb": before[0], "after_kb": after[0], "grown": grown, "per_row": grown / rows,
            "values": values, "data_per_row": (after[1] - before[1]) * 1024 / rows, "waited": waited,
            "click_ms": click_ms, "cpu_ms": cpu * 1e3, "bare_ms": bare["open_full_ms"],
            "load_start": min(l0, bare["load_start"]), "load_end": max(l1, bare["load_end"])}


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("--rows", type=int, default=100000)
    a.add_argument("--runs", type=int, default=3)
    a.add_argument("--out", metavar="DIR", help="keep the program's log and the capture there")
    a.add_argument("--large", type=int, default=0, metavar="M", help="also M rows, and the slope between")
    o = a.parse_args()
    exe = os.path.join(o.build, "bin", "korvel.exe")
    display = harness.Display(os.environ["DISPLAY"])
    print("load at start %.1f" % devbench.load())
    results = []
    with tempfile.TemporaryDirectory() as folder:
        if o.out:
            os.makedirs(o.out, exist_ok=True)
            folder = o.out
        slopes, large = [], []
        for i in range(o.runs):
            for rows in (o.rows, o.large) if o.large else (o.rows,):
                r = run(exe, rows, display, folder, i % 2 == 0)
                (large if rows == o.large else results).append(r)
                print("%d rows: %d KiB before the click, %d KiB with the rows: %.0f bytes a row, values %.1f bytes"
                      " a row (%.1fx)  VmData %.0f bytes a row  click to quiet %.1f s  load %.1f-%.1f"
                      % (r["rows"], r["before_kb"], r["after_kb"], r["per_row"], r["values"],
                         r["per_row"] / r["values"], r["data_per_row"], r["waited"], r["load_start"], r["load_end"]),
                      flush=True)
                print("  click to the last change on screen %.0f ms  bare reader %.0f ms  click / bare %.2f"
                      "  process CPU %.0f ms (/proc)" % (r["click_ms"], r["bare_ms"], r["click_ms"] / r["bare_ms"],
                                                         r["cpu_ms"]), flush=True)
            if o.large:
                slopes.append((large[-1]["grown"] - results[-1]["grown"]) / (o.large - o.rows))
                print("slope %d -> %d rows: %.1f bytes a row" % (o.rows, o.large, slopes[-1]), flush=True)
    ratios = sorted(r["click_ms"] / r["bare_ms"] for r in results)
    devbench.figure("korvel.exe: click Big Table (%d rows) to the last change on screen / bare reader" % o.rows,
                    statistics.median(ratios), ratios, "<= 1.2", devbench.loads(results))
    cpu = sorted(r["cpu_ms"] for r in results)
    devbench.figure("korvel.exe: click Big Table (%d rows), process CPU ms" % o.rows, statistics.median(cpu), cpu,
                    "-", devbench.loads(results))
    med = statistics.median(r["per_row"] for r in results)
    values = results[0]["values"]
    print("median korvel.exe %d rows: %.0f bytes a row = %.1f x the values (%.1f bytes; goal <= 2x)  load %s"
          % (o.rows, med, med / values, values, devbench.loads(results)))
    if o.large:
        slope = statistics.median(slopes)
        print("median slope %d -> %d rows: %.1f bytes a row (goal <= 120)  load %s"
              % (o.rows, o.large, slope, devbench.loads(results + large)))
        devbench.figure("memory a row in korvel.exe, slope %d -> %d rows, bytes" % (o.rows, o.large), slope,
                        sorted(slopes), "<= 120", devbench.loads(results + large))


if __name__ == "__main__":
    main()
