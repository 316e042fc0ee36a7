#!/usr/bin/env python3
"""tools/benchmarks/table_order_instructions.py [BUILD_DIR] [ROWS] [RUNS]
[--cache] [--profile REGION]: the header-click sorts of bench_win_table_order (part=sort, ROWS
rows (100000), RUNS timed clicks a column (2)) counted in instructions by
valgrind's callgrind under Wine (after `source tools/wine-env`), beside
std::sort of the same keys in the same process. Instructions do not grow with
the machine's load as seconds do: a ratio that holds here but not in seconds
is the load's, one that also fails here is the code's. With --cache callgrind
also simulates the caches and the branch predictor and prints the data reads
that missed the first level and the last (what a loaded machine, sharing its
caches, pays more for) and the mispredicted conditional branches. With
--profile REGION (e.g. "fresh number") it also prints where that region's
first run spent its instructions, a line a function of the program (named
by the mingw nm from the program's symbols) or a library. Prints, for each column, the instructions of a click with the keys
kept and made afresh and of one std::sort, and their ratios (goal <= 2), with
the load at the start and end (which moves the run's length, not its
counts). Run it with no other Wine program in the same prefix: runs that
overlapped others ended early (which the script reports)."""
import argparse
import bisect
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [here]

import devbench  # noqa: E402


def counts(path):
    """The event names and totals of one callgrind dump."""
    events, totals = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith(("summary:", "totals:")):
                totals = [int(x) for x in line.split()[1:]]
    return dict(zip(events, totals or []))


def profile(dump, exe, top=25):
    """A flat profile of a dump taken with --dump-instr=yes: the
    instructions of each function of exe (by its symbols) or object."""
    nm = shutil.which("x86_64-w64-mingw32-nm") or "nm"
    symbols = []
    for line in subprocess.run([nm, "-C", "-n", exe], capture_output=True, text=True).stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] and parts[1] in ("t", "T", "w", "W"):
            symbols.append((int(parts[0], 16), parts[2]))
    starts = [a for a, _ in symbols]
    spent, where, after_call = collections.Counter(), "", False
    with open(dump) as f:
        for line in f:
            if after_call:
                after_call = False  # a call's inclusive cost, counted where it was spent
            elif line.startswith("ob="):
                where = "[%s]" % line[3:].strip().rsplit("/", 1)[-1]
            elif line.startswith("calls="):
                after_call = True
            elif line.startswith("0x"):
                fields = line.split()
                address, cost = int(fields[0], 16), int(fields[-1])
                i = bisect.bisect_right(starts, address) - 1
                inside = symbols and starts[0] <= address <= starts[-1] + 0x10000
                spent[symbols[i][1] if inside and i >= 0 else where] += cost
    total = sum(spent.values()) or 1
    for name, cost in spent.most_common(top):
        print("  %12d %5.1f%%  %s" % (cost, 100.0 * cost / total, name[:140]))


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("rows", nargs="?", type=int, default=100000)
    a.add_argument("runs", nargs="?", type=int, default=2)
    a.add_argument("--cache", action="store_true")
    a.add_argument("--profile", metavar="REGION")
    o = a.parse_args()
    exe = os.path.join(o.build, "bin", "bench_win_table_order.exe")
    env = dict(os.environ, WINELOADERNOEXEC="1")
    l0 = devbench.load()
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "cg.%p")
        p = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--trace-children=yes",
                            "--callgrind-out-file=" + out] + (["--cache-sim=yes", "--branch-sim=yes"] if o.cache else []) +
                           (["--dump-instr=yes", "--compress-pos=no", "--compress-strings=no"] if o.profile else []) +
                           [os.path.join(root, "tools", "wine-run"), exe, "part=sort", "rows=%d" % o.rows,
                            "runs=%d" % o.runs],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=7200)
        err = p.stderr.decode("utf-8", "replace")
        labels = [l[len("region "):].strip() for l in err.splitlines() if l.startswith("region ")]
        dumps = sorted((f for f in glob.glob(os.path.join(work, "cg.*.*")) if re.search(r"\.\d+\.\d+$", f)),
                       key=lambda f: int(f.rsplit(".", 1)[1]))
        if not labels or len(labels) != len(dumps):
            print(err[-3000:])
            raise SystemExit("%d regions named, %d callgrind dumps" % (len(labels), len(dumps)))
        if p.returncode != 0 or "reload of" not in err:
            # A run cut short leaves regions out: its figures are not whole.
            print(err[-3000:])
            raise SystemExit("bench_win_table_order ended early under callgrind (exit %d)" % p.returncode)
        regions = collections.defaultdict(list)
        for label, dump in zip(labels, dumps):
            regions[label].append(counts(dump))
        if o.profile:
            if o.profile not in labels:
                raise SystemExit("no region %r; there are: %s" % (o.profile, ", ".join(sorted(set(labels)))))
            print("where the instructions of %r went:" % o.profile)
            profile(dumps[labels.index(o.profile)], exe)
    l1 = devbench.load()

    def mean(label, event):
        found = regions.get(label, [])
        return sum(c.get(event, 0) for c in found) / len(found) if found else 0

    columns = []
    for label in labels:
        what, column = label.split(" ", 1)
        if what == "kept" and column not in columns:
            columns.append(column)
    print("header click sorting %d rows by another column, instructions (callgrind under Wine), mean of %d;"
          " std::sort of the same keys in the same process; goal: ratio <= 2; load %.1f-%.1f"
          % (o.rows, o.runs, l0, l1))
    print("  %-22s %14s %14s %14s %8s %8s" % ("column", "keys kept", "keys afresh", "std::sort", "kept", "afresh"))
    for c in columns:
        kept, fresh, std = (mean(w + " " + c, "Ir") for w in ("kept", "fresh", "std"))
        print("  %-22s %14.0f %14.0f %14.0f %7.2fx %7.2fx"
              % (c, kept, fresh, std, kept / std if std else 0, fresh / std if std else 0))
    if o.cache:
        print("data reads missing the first-level cache / the last-level cache / mispredicted conditional branches:")
        for c in columns:
            print("  %-22s" % c + "".join("  %s %9.0f / %8.0f / %8.0f" % (w, mean(w + " " + c, "D1mr"),
                                                                        mean(w + " " + c, "DLmr"),
                                                                        mean(w + " " + c, "Bcm"))
                                          for w in ("kept", "fresh", "std")))


if __name__ == "__main__":
    main()
