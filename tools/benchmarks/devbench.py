"""What the device benchmarks share: the machine's load, the CPU time of
processes, a Windows program run against the simulator with marks on its
standard output, and the device's yardstick: the same simulator streaming
the same table to bench_win_bare_reader, a client that logs in, reads,
deciphers and drops, run in the same process as the simulator's driver so
that its figures and the program's come from one run.

The yardstick is the bare reader's wall time from its subscribe to its last
element: how long the device takes to send the table to a client that keeps
up. The simulator's serving thread's CPU time and its whole process's are
read over the same span."""
import os
import subprocess
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TICK = os.sysconf("SC_CLK_TCK")


def load():
    """The 1-minute load average now."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def process_cpu(pid):
    """User and system seconds of a process and its threads, 0 once gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return 0.0


def task_cpu(pid, tid):
    """CPU seconds of one thread from its scheduler statistics, which count
    nanoseconds (its /proc stat and Wine's thread times step in ticks of 10
    ms); 0 once gone."""
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0


def threads_cpu(pid):
    """CPU seconds of a process's live threads, each read as task_cpu."""
    try:
        tids = [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return 0.0
    return sum(task_cpu(pid, t) for t in tids)


def processes(pred):
    """Our processes of this Wine prefix whose command line passes pred, this
    one left out: the driver runs the simulator, and its own command line
    may name the program (a build of it given to compare)."""
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    found = []
    for d in os.listdir("/proc"):
        if not d.isdigit() or int(d) == os.getpid():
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


def run_marked(exe, args, sim, on_line=None, timeout=1800, on_mark=None):
    """Runs a Windows program under Wine; at its "OPEN" and "OPENED" lines
    reads the clock, the simulator's serving thread (busy wall and CPU), the
    simulator's process, the wine server's and the program's CPU, then
    answers the program with a line (it is given ack=1 and waits for it), so
    that a loaded machine that lets this process read late does not move the
    program's figures. Returns the program's "key value" figures from
    standard error with, over the span OPEN..OPENED, device_busy_ms,
    device_cpu_ms, sim_cpu_ms, wineserver_cpu_ms, process_cpu_ms (the
    program's processes from /proc, in ticks), threads_cpu_ms (their threads'
    scheduler time, in nanoseconds), main_thread_cpu_ms (the thread Wine runs
    the program's main thread on, its GUI thread) and the load at both ends.
    on_line(text, program) sees every other line of standard output;
    on_mark(text, pids), when given, each mark with the program's process
    ids."""
    name = os.path.splitext(os.path.basename(exe))[0].encode()
    server = processes(lambda c: b"wineserver" in c)
    p = subprocess.Popen([os.path.join(root, "tools", "wine-run"), exe] + args + ["ack=1"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = []
    reader = threading.Thread(target=lambda: err.extend(p.stderr), daemon=True)
    reader.start()
    marks, out, program = {}, [], []
    for raw in p.stdout:
        text = raw.decode("utf-8", "replace").strip()
        out.append(text)
        if text in ("OPEN", "OPENED"):
            if not program:
                program = processes(lambda c: name in c and b"wine-run" not in c)
            # The simulator runs in this process: its CPU is ours. Wine runs
            # a program's main thread on its process's first thread.
            marks[text] = (time.monotonic(), sim.serve_busy, sim.serve_cpu, time.process_time(),
                           sum(map(process_cpu, server)), sum(map(process_cpu, program)), load(),
                           sum(map(threads_cpu, program)), sum(task_cpu(pid, pid) for pid in program))
            if on_mark:
                on_mark(text, program)
            try:
                p.stdin.write(b"\n")
                p.stdin.flush()
            except OSError:
                pass
        elif on_line:
            on_line(text, p)
    p.wait(timeout=timeout)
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
        print("\n".join(out[-20:]))
        print(b"".join(err).decode("utf-8", "replace")[-2000:])
        raise SystemExit("%s failed (exit %d)" % (os.path.basename(exe), p.returncode))
    (w0, b0, c0, s0, x0, p0, l0, t0, m0), (w1, b1, c1, s1, x1, p1, l1, t1, m1) = marks["OPEN"], marks["OPENED"]
    figures["device_busy_ms"] = (b1 - b0) * 1e3
    figures["device_cpu_ms"] = (c1 - c0) * 1e3
    figures["sim_cpu_ms"] = (s1 - s0) * 1e3
    figures["wineserver_cpu_ms"] = (x1 - x0) * 1e3
    figures["process_cpu_ms"] = (p1 - p0) * 1e3
    figures["threads_cpu_ms"] = (t1 - t0) * 1e3
    figures["main_thread_cpu_ms"] = (m1 - m0) * 1e3
    figures["load_start"], figures["load_end"] = l0, l1
    return figures


def bare_reader(build, sim, password, rows, on_mark=None):
    """The yardstick: bench_win_bare_reader streaming the table at [40, 3]
    from sim; its figures as run_marked gives them (on_mark as there)."""
    exe = os.path.join(build, "bin", "bench_win_bare_reader.exe")
    return run_marked(exe, ["port=%d" % sim.port, "password=" + password, "rows=%d" % rows], sim,
                      on_mark=on_mark)


def figure(name, median, runs, goal, load_range):
    """One line of tools/bench-device's summary: a figure's name, its median,
    each run's value, its goal and the load it was taken at. Values are
    numbers or texts; runs a list of them."""
    def text(v):
        return "%.3g" % v if isinstance(v, float) else str(v)
    print("FIGURE %s | median %s | runs %s | goal %s | load %s"
          % (name, text(median), " ".join(text(r) for r in runs), goal, load_range), flush=True)


def loads(runs):
    """The load range of a list of run figures, as "a-b"."""
    values = [r[k] for r in runs for k in ("load_start", "load_end")]
    return "%.1f-%.1f" % (min(values), max(values))


def transfer_folders(work, megabytes):
    """A file-transfer run's folders under work: the device's store (one small
    file: the helper waits for a list with rows before it uploads), the
    upload folder with big.bin of random bytes, and the download folder.
    Answers (store, up, down, data)."""
    store, up, down = (os.path.join(work, n) for n in ("store", "up", "down"))
    for folder in (store, up, down):
        os.makedirs(folder)
    data = os.urandom(megabytes * 1000000)
    with open(os.path.join(store, "readme.txt"), "wb") as f:
        f.write(b"device files\n")
    with open(os.path.join(up, "big.bin"), "wb") as f:
        f.write(data)
    return store, up, down, data
