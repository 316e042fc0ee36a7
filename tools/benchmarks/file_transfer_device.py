#!/usr/bin/env python3
"""tools/benchmarks/file_transfer_device.py [BUILD_DIR] [MB]: a file of MB
megabytes (default 100) uploaded through the Files window's "Upload..." to the
simulator over 127.0.0.1 and downloaded back with "Download", one request in
flight (helper_filetransfer of a win64 build under Wine, after `source
tools/wine-env`). The bytes are checked both ways.

Each way prints the wall time and MB/s, then where the time went: the
program's CPU (its own process times), the simulator's (its TCP thread) and
the wineserver's (every socket call and window message of the program passes
through it), each per chunk and as the rate that share alone would allow; what
is left of the wall time is waiting (scheduling on a loaded machine, the
kernel's loopback).

The yardstick is measured in the same run, once before the transfer and
once after (their mean: a loaded machine moves it a lot): a plain socket
copy under the same Wine (bench_win_socket_copy: the same bytes each way over
127.0.0.1 in the same chunks, blocking sockets, no messages, no crypto)
against a Python peer that only takes and gives bytes. Each way's rate is
printed as a ratio of it (goal: 0.6), the program's CPU per chunk beside its
goal (0.2 ms), and each share as the ratio it alone would allow: with one
request in flight the simulator's own share bounds the ratio.

The streamed copy never waits for its peer; the file service allows one
request in flight, so every chunk of a transfer also pays a round trip
through both ends. The same copy in lock step (a one-byte answer per chunk
up, a one-byte ask per chunk down) is measured beside it and its ratio
printed too: what the one-request rule leaves of the streamed rate with no
message, crypto or device work at all, with the copy's own CPU a chunk: what
Wine's socket calls alone cost a process in lock step.

The simulator's own Python work is charged to every lock-step transfer with
it; the last yardstick leaves it out: the same lock-step copy against a
native peer that does the device's cipher work for every chunk (AES-128-CBC
and HMAC-SHA1 with OpenSSL, as the simulator does; bench_cipher_peer of the
bench build, `tools/build bench BENCH_DIR bench_cipher_peer`, default
build/bench). It too runs before and after the transfer, and the program's
wall time is printed as a ratio of it.

The same lock-step copy against the native peer, driven by its message loop
(the socket's events as window messages, each answer read when its message
comes), is what a program that waits for the device in its message loop pays
at least; it is printed, not judged: its native peer answers at once, so it
finds half its answers waiting, and it does none of a transfer's cipher or
file work.

The figure each way judges is the fair copy (goal: the program's CPU a
chunk at most 1.2 times its): the same message-loop copy against the native
peer answering each chunk after the device's own time a chunk (the
simulator's CPU a chunk in this run's transfer, so the copy waits at each
step as the program does), reading the upload's chunks from the file and
writing the download's to a file under the same Wine, and charged the
program's share of each chunk's cipher work as OpenSSL does it natively
(bench_cipher_peer work=1: seal a chunk and open a status reply up, seal a
request and open a chunk down). It runs after the transfer, whose device
time it needs.

Usage: file_transfer_device.py [BUILD_DIR] [MB] [BENCH_DIR] [HELPER]
(HELPER: another build of helper_filetransfer.exe, to set two builds of the
program against the same yardsticks.)"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "benchmarks")]
run = [os.path.join(root, "tools", "wine-run")]
bench_build = sys.argv[3] if len(sys.argv) > 3 else os.path.join(root, "build", "bench")
helper = sys.argv[4] if len(sys.argv) > 4 else os.path.join(build, "bin", "helper_filetransfer.exe")
plain = os.path.join(build, "bin", "bench_win_socket_copy.exe")
peer = os.path.join(bench_build, "bin", "bench_cipher_peer")
PASSWORD = "bench-Pw1"
CHUNK = 32168
GOAL_RATIO = 0.6
GOAL_CHUNK_MS = 0.2
GOAL_FAIR = 1.2

import devbench  # noqa: E402
from devsim import Config, Simulator  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def wineserver_cpu():
    """A function answering the CPU seconds of this prefix's wineserver so
    far (None when it cannot be found): the server works in the folder named
    after the prefix's device and inode."""
    prefix = os.environ.get("WINEPREFIX", os.path.join(root, "build", "wineprefix"))
    try:
        st = os.stat(prefix)
    except OSError:
        return lambda: None
    folder = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) != folder:
                continue
            with open("/proc/%s/comm" % pid) as f:
                if not f.read().startswith("wineserver"):
                    continue
        except OSError:
            continue
        tick = os.sysconf("SC_CLK_TCK")

        def cpu(pid=pid):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                return None
            return (int(fields[11]) + int(fields[12])) / tick
        return cpu
    return lambda: None


def receive_exactly(peer, view):
    got = 0
    while got < len(view):
        n = peer.recv_into(view[got:])
        if not n:
            raise SystemExit("plain copy: the program went away")
        got += n


def plain_copy(data):
    """The plain copy's {"UP": ms, "DOWN": ms, "UPSTEP": ms, "DOWNSTEP": ms}:
    streamed, the peer takes len(data) bytes, answers one byte, then sends the
    bytes back; in lock step, it answers each chunk taken with one byte, then
    each one-byte ask with a chunk."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(600)
    p = subprocess.Popen(run + [plain, "port=%d" % listener.getsockname()[1], "mb=%d" % megabytes,
                                "chunk=%d" % CHUNK],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        peer, _ = listener.accept()
        with peer:
            buffer, got = bytearray(1 << 16), 0
            while got < len(data):
                n = peer.recv_into(buffer)
                if not n:
                    break
                got += n
            peer.sendall(b"!")
            view = memoryview(data)
            for pos in range(0, len(data), CHUNK):
                peer.sendall(view[pos:pos + CHUNK])
            step = memoryview(bytearray(CHUNK))
            for pos in range(0, len(data), CHUNK):
                receive_exactly(peer, step[:min(CHUNK, len(data) - pos)])
                peer.sendall(b"!")
            ask = memoryview(bytearray(1))
            for pos in range(0, len(data), CHUNK):
                receive_exactly(peer, ask)
                peer.sendall(view[pos:pos + CHUNK])
            out = p.communicate(timeout=600)[0].decode("utf-8", "replace")
    finally:
        listener.close()
        if p.poll() is None:
            p.kill()
    times = copy_figures(out)
    if {k for k in times if " " not in k} != {"UP", "DOWN", "UPSTEP", "DOWNSTEP"}:
        raise SystemExit("no plain copy:\n" + out)
    return times


def copy_figures(out):
    """{"UP": ms, ..., "UP cpu": ms, ...} from the copy's lines."""
    figures = {}
    for line in out.splitlines():
        if line.startswith(("UP", "DOWN")):
            way, fields = line.split(" ", 1)[0], dict(kv.split("=") for kv in line.split(" ")[1:])
            figures[way] = float(fields["ms"])
            figures[way + " cpu"] = float(fields["cpu_ms"])
    return figures


def cipher_copy(mode="steps=1", prefix="C", peer_args=()):
    """The lock-step copy against the native peer that does the device's
    cipher work: {"C UPSTEP": ms, "C DOWNSTEP": ms, "C UPSTEP cpu": the
    copy's CPU ms, ..., "C UPSTEP peer": the peer's CPU ms, ...}; with
    mode "messages=1" the same copy driven by its message loop, under the
    prefix given (mode may hold more of the copy's options, blank apart;
    peer_args are the peer's)."""
    p = subprocess.Popen([peer, "mb=%d" % megabytes, "chunk=%d" % CHUNK, *peer_args], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        first = p.stdout.readline().decode().split()
        if len(first) != 2 or first[0] != "PORT":
            raise SystemExit("no cipher peer")
        out = subprocess.run(run + [plain, "port=" + first[1], "mb=%d" % megabytes, "chunk=%d" % CHUNK,
                                    *mode.split(" ")],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                             timeout=900).stdout.decode("utf-8", "replace")
        own = p.communicate(timeout=60)[0].decode()
    finally:
        if p.poll() is None:
            p.kill()
    times = copy_figures(out)
    if set(times) != {"UPSTEP", "DOWNSTEP", "UPSTEP cpu", "DOWNSTEP cpu"}:
        raise SystemExit("no copy against the cipher peer:\n" + out)
    for line in own.splitlines():
        way, value = line.split(" ", 1)
        times[way + " peer"] = float(value.split("=")[1])
    if {"UPSTEP peer", "DOWNSTEP peer"} - set(times):
        raise SystemExit("the cipher peer did not finish:\n" + own)
    return {prefix + " " + k: v for k, v in times.items()}


def cipher_work():
    """The program's share of the cipher work a chunk, natively with
    OpenSSL: {"UP": ms a chunk, "DOWN": ms a chunk}."""
    out = subprocess.run([peer, "mb=%d" % megabytes, "chunk=%d" % CHUNK, "work=1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=600).stdout.decode()
    chunks = -(-megabytes * 1000000 // CHUNK)
    work = {}
    for line in out.splitlines():
        way, value = line.split(" ", 1)
        work[way.replace("WORK", "")] = float(value.split("=")[1]) / chunks
    if set(work) != {"UP", "DOWN"}:
        raise SystemExit("no cipher work:\n" + out)
    return work


def main():
    work = tempfile.mkdtemp(prefix="bench-files-")
    try:
        store, up, down, data = devbench.transfer_folders(work, megabytes)
        if not os.path.exists(peer):
            raise SystemExit("no %s: tools/build bench %s bench_cipher_peer" % (peer, bench_build))
        load_start = devbench.load()
        before = plain_copy(data) | cipher_copy() | cipher_copy("messages=1", "M")
        files = win(os.path.join(root, "tools", "devsim", "descriptions", "files.txt"))
        server = wineserver_cpu()
        lines, marks = [], {}
        with Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=store)) as sim:
            p = subprocess.Popen(run + [helper, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                        "upload=" + win(os.path.join(up, "big.bin")), "download=" + win(down),
                                        "run=600000"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            timer = threading.Timer(1200, p.kill)
            timer.start()
            # The device's and the server's CPU are read as each step's line
            # arrives: the transfer starts after ROWS and UPLOADED.
            name = os.path.splitext(os.path.basename(helper))[0].encode()
            pids = []
            for raw in p.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                lines.append(line)
                word = line.split(" ", 1)[0]
                if word in ("ROWS", "UPLOAD", "UPLOADED", "DOWNLOAD"):
                    if not pids:
                        pids = devbench.processes(lambda c: name in c and b"wine-run" not in c)
                    marks[word] = (sim.serve_cpu, server(), sum(map(devbench.threads_cpu, pids)))
            p.wait()
            timer.cancel()
        after = plain_copy(data) | cipher_copy() | cipher_copy("messages=1", "M")
        # The fair copy waits the device's own time a chunk, each way.
        chunks = -(-len(data) // CHUNK)
        device_us = {way: (marks[way][0] - marks[start][0]) * 1e6 / chunks
                     for way, start in (("UPLOAD", "ROWS"), ("DOWNLOAD", "UPLOADED"))}
        fair = cipher_copy("messages=1 file=" + win(os.path.join(up, "big.bin")), "F",
                           ("up_us=%d" % device_us["UPLOAD"], "down_us=%d" % device_us["DOWNLOAD"]))
        work = cipher_work()
        load_end = devbench.load()
        yardstick = {way: (before[way] + after[way]) / 2 for way in before}
        timed = {l.split(" ", 1)[0]: dict(kv.split("=") for kv in l.split(" ")[1:])
                 for l in lines if l.startswith(("UPLOAD ", "DOWNLOAD "))}
        if set(timed) != {"UPLOAD", "DOWNLOAD"} or len(marks) != 4:
            raise SystemExit("no transfer:\n" + "\n".join(lines[-30:]))
        for name, folder in (("device store", store), ("download", down)):
            with open(os.path.join(folder, "big.bin"), "rb") as f:
                if f.read() != data:
                    raise SystemExit(name + ": the bytes differ")
        mb = len(data) / 1e6
        for way, start, copy in (("UPLOAD", "ROWS", "UP"), ("DOWNLOAD", "UPLOADED", "DOWN")):
            ms = float(timed[way]["ms"])
            program = float(timed[way]["cpu_ms"])
            # The program's threads from /proc (nanoseconds), where its own
            # timers step in ticks.
            program_proc = (marks[way][2] - marks[start][2]) * 1000
            device = (marks[way][0] - marks[start][0]) * 1000
            wineserver = None if None in (marks[way][1], marks[start][1]) else (marks[way][1] - marks[start][1]) * 1000
            plain_ms, step_ms = yardstick[copy], yardstick[copy + "STEP"]
            print("%-8s %6.1f MB  %8.1f ms  %7.2f MB/s  plain copy %7.2f MB/s: ratio %.3f (goal %.1f)  load %.1f-%.1f"
                  % (way.lower(), mb, ms, mb / (ms / 1000), mb / (plain_ms / 1000), plain_ms / ms, GOAL_RATIO,
                     load_start, load_end))
            print("  %-10s     %8.1f ms  %7.2f MB/s: ratio %.3f  (the same copy one chunk in flight;"
                  " its CPU %.3f ms/chunk)"
                  % ("lock step", step_ms, mb / (step_ms / 1000), step_ms / ms,
                     yardstick[copy + "STEP cpu"] / chunks))
            native_ms = yardstick["C " + copy + "STEP"]
            print("  %-10s     %8.1f ms  %7.2f MB/s: ratio %.3f  (lock step against a native peer with the"
                  " device's cipher work; copy CPU %.3f, peer CPU %.3f ms/chunk)"
                  % ("C peer", native_ms, mb / (native_ms / 1000), native_ms / ms,
                     yardstick["C " + copy + "STEP cpu"] / chunks, yardstick["C " + copy + "STEP peer"] / chunks))
            print("  %-10s     %8.1f ms  %7.2f MB/s: ratio %.3f  (the same driven by its message loop, as this"
                  " program waits; copy CPU %.3f ms/chunk)"
                  % ("M peer", yardstick["M " + copy + "STEP"], mb / (yardstick["M " + copy + "STEP"] / 1000),
                     yardstick["M " + copy + "STEP"] / ms, yardstick["M " + copy + "STEP cpu"] / chunks))
            fair_ms = fair["F " + copy + "STEP"]
            print("  %-10s     %8.1f ms  %7.2f MB/s: ratio %.3f  (the same against a peer that answers after the"
                  " device's %.3f ms a chunk, with the file work; copy CPU %.3f ms/chunk, its cipher work"
                  " natively %.3f)"
                  % ("fair copy", fair_ms, mb / (fair_ms / 1000), fair_ms / ms, device_us[way] / 1000,
                     fair["F " + copy + "STEP cpu"] / chunks, work[copy]))
            busy = 0.0
            for who, cpu in (("program", program), ("simulator", device), ("wineserver", wineserver)):
                if cpu is None:
                    print("  %-10s         (not found)" % who)
                    continue
                busy += cpu
                print("  %-10s CPU %8.1f ms  %6.3f ms/chunk  alone %8.1f MB/s = ratio %.3f%s"
                      % (who, cpu, cpu / chunks, mb / (cpu / 1000) if cpu > 0 else float("inf"),
                         plain_ms / cpu if cpu > 0 else float("inf"),
                         "  (goal %.1f ms/chunk)" % GOAL_CHUNK_MS if who == "program" else ""))
            copy_cpu = yardstick[copy + "STEP cpu"] / chunks
            message_cpu = yardstick["M " + copy + "STEP cpu"] / chunks
            fair_cpu = fair["F " + copy + "STEP cpu"] / chunks + work[copy]
            print("  %-10s CPU %8.1f ms  %6.3f ms/chunk  (/proc, its threads) = %.2f x the fair copy's %.3f ms/chunk"
                  " (goal <= %.1f); %.2f x the message-loop copy's %.3f, %.2f x the blocking copy's %.3f"
                  % ("program", program_proc, program_proc / chunks, program_proc / chunks / fair_cpu, fair_cpu,
                     GOAL_FAIR, program_proc / chunks / message_cpu, message_cpu, program_proc / chunks / copy_cpu,
                     copy_cpu))
            # The program waits for the device at every chunk and does each
            # chunk's cipher and file work: the fair copy does the same.
            devbench.figure("%s, program CPU a chunk / fair copy's" % way.lower(),
                            program_proc / chunks / fair_cpu, [], "<= %.1f" % GOAL_FAIR,
                            "%.1f-%.1f" % (load_start, load_end))
            user = float(timed[way].get("user_ms", "nan"))
            print("  %-10s     %8.1f ms  %6.3f ms/chunk  (the program's in user mode)" % ("", user, user / chunks))
            print("  %-10s     %8.1f ms  %6.3f ms/chunk" % ("waiting", max(0.0, ms - busy), max(0.0, ms - busy) / chunks))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
