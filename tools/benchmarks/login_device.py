#!/usr/bin/env python3
"""tools/benchmarks/login_device.py [BUILD_DIR] [RUNS]: the salted login
(49-byte challenge), connect to the open session, against one simulator
process on 127.0.0.1: the simulator's own Python client, then the program's
session layer under Wine (bench_win_session part=login of a win64 build,
after `source tools/wine-env`), then the Python client again, RUNS logins
each (default 15). Prints each median and the program's as a ratio of the
Python client's (goal: at most 1.2), with the program's own breakdown.

Both clients pay the simulator's key agreement; the Python client also pays
its own proofs in Python, which the program does in C++."""
import os
import re
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
devsim = os.path.join(root, "tools", "devsim")
sys.path[:0] = [devsim, os.path.join(root, "tools", "benchmarks")]
bench = os.path.join(build, "bin", "bench_win_session.exe")
USER, PASSWORD = "admin", "bench-only"
GOAL = 1.2

import devbench  # noqa: E402
from devsim.client import LinkClient, SecureClient  # noqa: E402


def start_simulator():
    sim = subprocess.Popen([sys.executable, "-m", "devsim", "--host", "127.0.0.1", "--port", "0", "--user", USER,
                            "--password", PASSWORD, "--salted"],
                           cwd=devsim, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    for raw in sim.stdout:
        m = re.match(r"devsim: listening on 127\.0\.0\.1:(\d+)", raw.decode("utf-8", "replace"))
        if m:
            return sim, int(m.group(1))
    raise SystemExit("the simulator did not start")


def python_logins(port):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        link = LinkClient.tcp("127.0.0.1", port)
        try:
            if not SecureClient(link).login(USER, PASSWORD):
                raise SystemExit("the Python client's login failed")
            times.append((time.perf_counter() - t0) * 1000)
        finally:
            link.close()
    return times


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def main():
    load_start = devbench.load()
    sim, port = start_simulator()
    try:
        python_logins(port)  # warm-up: the simulator's first login sets up its account
        before = python_logins(port)
        out = subprocess.run([os.path.join(root, "tools", "wine-run"), bench, "part=login", "salted=%d" % port,
                              "runs=%d" % runs, "user=" + USER, "password=" + PASSWORD],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600).stderr
        report = out.decode("utf-8", "replace")
        after = python_logins(port)
    finally:
        sim.kill()
        sim.wait()
    load_end = devbench.load()
    m = re.search(r"connect -> session open\s+median\s+([\d.]+) ms", report)
    if not m:
        raise SystemExit("no login figure:\n" + report)
    program = float(m.group(1))
    client = median(before + after)
    print("salted login, connect to session open, %d runs each, one simulator on 127.0.0.1, load %.1f-%.1f"
          % (runs, load_start, load_end))
    print("  Python client  median %7.2f ms  (before %.2f, after %.2f)" % (client, median(before), median(after)))
    print("  program        median %7.2f ms  ratio %.2f (goal <= %.1f)" % (program, program / client, GOAL))
    for line in report.splitlines():
        if line.startswith("    "):
            print("  " + line.strip())


if __name__ == "__main__":
    main()
