#!/usr/bin/env python3
"""tools/benchmarks/address_list_korvel.py [BUILD_DIR] [--counts N,...] [--runs R]:
what an address list costs korvel.exe at its start, on the user's path.
After `source tools/wine-env` with a display: for each count (default
20,000, 100,000 and the largest list the program reads, from the bounds in
app/local/addresslistfile.h; "most" asks for the most addresses it reads,
each the address alone) the user's Addresses.cdb is written with that
many addresses of the shape users keep (address, login, kept password,
note, group), korvel.exe of a win64 build is started without arguments, as
a user starts it, and left until it has gone quiet (under 30 ms of CPU in
a second, for two seconds): by then the list is read and the Managed table
filled. Every run also starts the program over an empty list, the
baseline, in turn with the list.

Printed a run: the wall time from the start to the last busy tenth of a
second, the program's CPU time (/proc), and its peak resident memory
(VmHWM of its Wine process), each with the baseline's; then per count the
medians of what the list adds to them, and that cost per 1,000 addresses,
which stays flat when reading grows with the list and no faster. The file
is checked to be left as it was."""
import argparse
import os
import re
import statistics
import struct
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "e2e"), here]

from devsim import fields as F  # noqa: E402
from devsim.message import Message  # noqa: E402
import devbench  # noqa: E402
import harness  # noqa: E402


def bounds():
    """(most addresses, most bytes) of a list, as the program's source says."""
    with open(os.path.join(root, "app", "local", "addresslistfile.h")) as f:
        text = f.read()
    count = re.search(r"kMaxListAddresses = (\d+)u?(?: << (\d+))?;", text)
    size = re.search(r"kMaxListFileBytes = size_t\((\d+)\) << (\d+);", text)
    harness.check(count and size, "no list bounds in addresslistfile.h")
    return int(count.group(1)) << int(count.group(2) or 0), int(size.group(1)) << int(size.group(2))


def record(i, bare=False):
    """The flat form of address i as the program saves it; bare: the
    address alone, the most addresses a byte can carry."""
    m = Message()
    m.set(F.string_id(1), "10.%d.%d.%d" % (i >> 16, (i >> 8) & 255, i & 255))
    if bare:
        flat = m.flatten()
        return struct.pack("<I", len(flat)) + flat
    m.set(F.string_id(2), "admin")
    m.set(F.string_id(3), "secret-password")
    m.set(F.string_id(4), "rack 4, row 2")
    m.set(F.bool_id(5), True)
    m.set(F.string_id(6), "<own>")
    m.set(F.bool_id(7), True)
    m.set(F.string_id(8), "lab" if i % 7 else "core")
    m.set(F.u32_id(9), 1 if i % 7 else 2)
    flat = m.flatten()
    return struct.pack("<I", len(flat)) + flat


def address_list(count, limit=None, bare=False):
    """A plain list of count addresses, or of as many as fit both bounds
    when limit is (most addresses, most bytes)."""
    out = bytearray(struct.pack("<I", 0xC01DF00D))
    i = 0
    while i < count:
        r = record(i, bare)
        if limit and (i == limit[0] or len(out) + len(r) > limit[1]):
            break
        out += r
        i += 1
    return bytes(out), i


def peak_kb(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                m = re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M)
            total += int(m.group(1)) if m else 0
        except OSError:
            pass
    return total


def start(exe, data, folder):
    """Starts the program over the list data; its figures once quiet."""
    prefix = os.environ.get("WINEPREFIX", "")
    harness.clear_user_data(prefix)
    path = os.path.join(harness.user_data_folder(prefix), "Addresses.cdb")
    with open(path, "wb") as f:
        f.write(data)
    l0 = devbench.load()
    began = time.monotonic()
    k = harness.Korvel(exe, [], os.path.join(folder, "korvel.log"))
    try:
        pids, last, busy, peak = [], 0.0, began, 0
        while time.monotonic() - busy < 2.0:
            time.sleep(0.1)
            pids = pids or [p for p in harness.korvel_pids(exe) if p not in k.before]
            now = sum(map(devbench.process_cpu, pids))
            peak = max(peak, peak_kb(pids))
            if now - last > 0.003:
                busy = time.monotonic()
            last = now
            harness.check(time.monotonic() - began < 600, "korvel.exe did not go quiet in 600 s")
        harness.check(pids, "no process of korvel.exe")
        harness.check(not k.crash_lines(), "the log reports a crash")
        refused = k.has(r"^ERROR: .*Addresses\.cdb .*: not read")
        figures = {"wall": busy - began, "cpu": last, "peak_kb": max(peak, peak_kb(pids)),
                   "refused": bool(refused), "load_start": l0, "load_end": devbench.load()}
    finally:
        k.stop()
    with open(path, "rb") as f:
        harness.check(f.read() == data, "the list file was written over")
    return figures


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("--counts", default="20000,100000,largest",
                   help="comma-separated address counts; 'largest': the largest list read; 'most': the most"
                        " addresses read, each the address alone (the worst a file of the bounds can ask)")
    a.add_argument("--runs", type=int, default=3)
    o = a.parse_args()
    exe = os.path.join(o.build, "bin", "korvel.exe")
    limit = bounds()
    print("bounds: %d addresses, %d bytes; load at start %.1f" % (limit[0], limit[1], devbench.load()), flush=True)
    empty, _ = address_list(0)
    lists = []
    for c in o.counts.split(","):
        if c in ("largest", "most"):
            data, n = address_list(1 << 40, limit, bare=c == "most")
        else:
            data, n = address_list(int(c))
        lists.append((n, data))
    with tempfile.TemporaryDirectory() as folder:
        for n, data in lists:
            added = []
            for i in range(o.runs):
                pair = {}
                # The baseline first in one run, second in the next.
                for which in (("base", "list") if i % 2 == 0 else ("list", "base")):
                    pair[which] = start(exe, empty if which == "base" else data, folder)
                b, r = pair["base"], pair["list"]
                added.append({"wall": r["wall"] - b["wall"], "cpu": r["cpu"] - b["cpu"],
                              "mb": (r["peak_kb"] - b["peak_kb"]) / 1024.0,
                              "load_start": min(b["load_start"], r["load_start"]),
                              "load_end": max(b["load_end"], r["load_end"])})
                print("%d addresses (%.1f MB)%s: start to quiet %.2f s (empty list %.2f s), CPU %.2f s (%.2f s),"
                      " peak memory %.0f MB (%.0f MB)  load %.1f-%.1f"
                      % (n, len(data) / 1e6, " REFUSED" if r["refused"] else "", r["wall"], b["wall"], r["cpu"],
                         b["cpu"], r["peak_kb"] / 1024.0, b["peak_kb"] / 1024.0, added[-1]["load_start"],
                         added[-1]["load_end"]), flush=True)
            wall = statistics.median(x["wall"] for x in added)
            cpu = statistics.median(x["cpu"] for x in added)
            mb = statistics.median(x["mb"] for x in added)
            print("median %d addresses beyond the empty list: %.2f s wall, %.2f s CPU, %.0f MB peak;"
                  " per 1,000 addresses %.1f ms wall, %.1f ms CPU, %.2f MB  load %s"
                  % (n, wall, cpu, mb, wall * 1e6 / n, cpu * 1e6 / n, mb * 1e3 / n, devbench.loads(added)),
                  flush=True)
            devbench.figure("korvel.exe start with %d addresses beyond an empty list, s" % n, wall,
                            sorted(x["wall"] for x in added), "-", devbench.loads(added))
            devbench.figure("korvel.exe start with %d addresses beyond an empty list, peak MB" % n, mb,
                            sorted(x["mb"] for x in added), "-", devbench.loads(added))


if __name__ == "__main__":
    main()
