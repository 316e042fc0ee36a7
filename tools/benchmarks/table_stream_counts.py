#!/usr/bin/env python3
"""tools/benchmarks/table_stream_counts.py [BUILD_DIR] [ROWS] [--churn N]
[--only table|objmap|bare]: what each client of the table benchmarks asks of
the simulator for its "big" table of ROWS objects (100000), counted on the
device side from the client's login to the end of its open, so that the
program and the bare reader can be compared without a clock: messages each
way by command and their bytes, the notifications by size in objects, the
credit top-ups and what they gave back, the serving thread's reads and
writes, how often it stopped for want of credit and how long it waited, and
its CPU time in the reads (all of its serving) and in the writes. One
simulator a client: the table window (bench_win_table_window), an object map
over a session (helper_objmap) and bench_win_bare_reader (win64 build under
Wine, after `source tools/wine-env`). The counters are wrapped around the
simulator's functions in this process only; the simulator is unchanged.
Counts hold at any load; the times move with it (the load is printed)."""
import argparse
import collections
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tests", "api"), here]

from devsim import Config, Simulator  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import link as devlink  # noqa: E402
from devsim import objects as devobjects  # noqa: E402
from devsim import server as devserver  # noqa: E402
from devsim.message import flatten  # noqa: E402
import devbench  # noqa: E402

PASSWORD = "bench-only"  # the object map helper logs in with its own


class Counts:
    def __init__(self):
        self.on = False
        self.c = collections.Counter()
        self.batches = collections.Counter()
        self.topups = []
        self.stalled = None

    def add(self, key, n=1):
        if self.on:
            self.c[key] += n


counts = Counts()


def name_of(cmd):
    for k, v in vars(F).items():
        if k.startswith("CMD_") and v == cmd:
            return k
    return "0x%x" % cmd if cmd is not None else "reply"


def install():
    deliver = devserver.Simulator.deliver

    def counted_deliver(self, link, msg):
        cmd = msg.get(F.SYS_CMD)
        key = name_of(cmd)
        counts.add("in " + key)
        counts.add("in bytes", len(flatten(msg)))
        if cmd == F.CMD_CREDIT and counts.on:
            counts.topups.append(msg.u32(F.SYS_CREDIT, 0))
        return deliver(self, link, msg)

    devserver.Simulator.deliver = counted_deliver

    send_flat = devlink.DeviceLink._send_flat

    def counted_send(self, msg):
        if counts.on:
            cmd = msg.get(F.SYS_CMD)
            counts.add("out " + (name_of(cmd) if cmd is not None else "reply"))
            objs = msg.get(F.STD_OBJS)
            if objs is not None:
                counts.add("out elements", len(objs))
                counts.batches[len(objs)] += 1
        return send_flat(self, msg)

    devlink.DeviceLink._send_flat = counted_send

    send = devlink.DeviceLink.send

    def counted_wire(self, channel, data):
        counts.add("writes")
        counts.add("out wire bytes", len(data))
        send(self, channel, data)

    devlink.DeviceLink.send = counted_wire

    # The transport's write: the wall time it blocks (the reader is behind)
    # and the thread's CPU time in it.
    init = devlink.DeviceLink.__init__

    def counted_init(self, sim, write, close, name):
        def timed_write(data):
            t, c = time.monotonic(), time.thread_time()
            write(data)
            counts.add("write wall ms", (time.monotonic() - t) * 1e3)
            counts.add("write CPU ms", (time.thread_time() - c) * 1e3)

        init(self, sim, timed_write, close, name)

    devlink.DeviceLink.__init__ = counted_init

    read = devserver.Simulator._read

    def counted_read(self, sel, conn, link):
        counts.add("reads")
        c = time.thread_time()
        try:
            return read(self, sel, conn, link)
        finally:
            counts.add("serving CPU ms", (time.thread_time() - c) * 1e3)

    devserver.Simulator._read = counted_read

    # The device stops for want of credit when a pump ends with objects
    # still owed; the wait lasts until the next top-up comes.
    pump = devobjects.Table.pump

    def counted_pump(self, sub):
        pump(self, sub)
        if counts.on and sub.pending and sub.credit == 0 and counts.stalled is None:
            counts.add("credit stalls")
            counts.stalled = time.monotonic()

    devobjects.Table.pump = counted_pump

    on_credit = devobjects.Table.on_credit

    def counted_credit(self, request):
        if counts.stalled is not None:
            counts.add("credit stalled ms", (time.monotonic() - counts.stalled) * 1e3)
            counts.stalled = None
        return on_credit(self, request)

    devobjects.Table.on_credit = counted_credit


def marks(text, _pids):
    if text == "OPENED":
        counts.on = False


def simulator(rows, churn):
    sim = Simulator(Config(port=0, users={"admin": PASSWORD}, big_rows=rows, churn=churn))
    sim.start()
    sim.service("big").warm()
    return sim


def table(build, sim, rows):
    exe = os.path.join(build, "bin", "bench_win_table_window.exe")
    return devbench.run_marked(exe, ["port=%d" % sim.port, "password=" + PASSWORD, "rows=%d" % rows, "steps=0",
                                     "quiet=0"], sim, on_mark=marks)


def bare(build, sim, rows):
    return devbench.bare_reader(build, sim, PASSWORD, rows, on_mark=marks)


def objmap(build, sim, rows):
    os.environ.setdefault("KORVEL_BUILD_DIR", build)
    os.environ.setdefault("KORVEL_KIND", "win64")
    os.environ.setdefault("KORVEL_RUN", os.path.join(root, "tools", "wine-run"))
    import test_objmap_device as t
    sim.config.users["admin"] = t.PASSWORD
    # quiet=1: no line an event for this process, the simulator's, to read.
    h = t.Helper(sim.port, "path=40,3", "until=%d" % rows, "quiet=1", "run=600000")
    h.wait_line("READY", 120)
    start, cpu = time.monotonic(), sim.serve_cpu
    h.wait_line("COUNT %d" % rows, 600)
    counts.on = False
    figures = {"open_full_ms": (time.monotonic() - start) * 1e3, "device_cpu_ms": (sim.serve_cpu - cpu) * 1e3}
    h.finish()
    return figures


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("build", nargs="?", default=os.path.join(root, "build", "win64"))
    a.add_argument("rows", nargs="?", type=int, default=100000)
    a.add_argument("--churn", type=int, default=0)
    a.add_argument("--only", choices=("table", "objmap", "bare"))
    o = a.parse_args()
    install()
    print("load at start %.1f" % devbench.load())
    for name, fn in (("table", table), ("objmap", objmap), ("bare", bare)):
        if o.only and o.only != name:
            continue
        counts.c.clear()
        counts.batches.clear()
        counts.topups = []
        counts.stalled = None
        sim = simulator(o.rows, o.churn)
        counts.on = True  # from the login to the end of the open
        try:
            figures = fn(o.build, sim, o.rows)
        finally:
            sim.stop()
        print("== %s  wall %.0f ms  device CPU %.0f ms  load %.1f" % (name, figures["open_full_ms"],
                                                                    figures["device_cpu_ms"], devbench.load()))
        for k in sorted(counts.c):
            print("  %-22s %12.0f" % (k, counts.c[k]))
        print("  notifications by objects: %s" % ", ".join("%dx%d" % (n, c) for n, c in
                                                             sorted(counts.batches.items())))
        t = counts.topups
        if t:
            print("  top-ups %d: min %d max %d mean %.0f" % (len(t), min(t), max(t), sum(t) / len(t)))


if __name__ == "__main__":
    main()
