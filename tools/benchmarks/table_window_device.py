#!/usr/bin/env python3
"""tools/benchmarks/table_window_device.py [BUILD_DIR] [ROWS] [STEPS]: a table
window over the simulator's "big" table of ROWS objects (100000), opened and
then scrolled and stepped through STEPS times (300), once on a quiet device
and once while the device changes 10,000 objects a second (bench_win_table_window
of a win64 build under Wine, after `source tools/wine-env`). Prints the
program's figures side by side."""
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
steps = int(sys.argv[3]) if len(sys.argv) > 3 else 300
sys.path[:0] = [os.path.join(root, "tools", "devsim")]

from devsim import Config, Simulator  # noqa: E402

PASSWORD = "bench-only"
EXE = os.path.join(build, "bin", "bench_win_table_window.exe")


def run(churn):
    sim = Simulator(Config(port=0, users={"admin": PASSWORD}, big_rows=rows, churn=churn))
    sim.start()
    try:
        sim.service("big").warm()
        p = subprocess.run([os.path.join(root, "tools", "wine-run"), EXE, "port=%d" % sim.port,
                            "password=" + PASSWORD, "rows=%d" % rows, "steps=%d" % steps],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=1800)
        figures = {}
        for raw in p.stderr.decode("utf-8", "replace").splitlines():
            parts = raw.split()
            if len(parts) == 2:
                try:
                    figures[parts[0]] = float(parts[1])
                except ValueError:
                    pass
        if p.returncode != 0 or "select_ms" not in figures:
            sys.stdout.write(p.stdout.decode("utf-8", "replace")[-2000:])
            sys.stdout.write(p.stderr.decode("utf-8", "replace")[-2000:])
            raise SystemExit("bench_win_table_window failed (exit %d)" % p.returncode)
        return figures
    finally:
        sim.stop()


quiet = run(0)
flood = run(10000)
print("%-18s %12s %12s" % ("", "quiet", "10000/s"))
for key in quiet:
    print("%-18s %12.2f %12.2f" % (key, quiet[key], flood.get(key, 0)))
