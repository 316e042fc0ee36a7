#!/usr/bin/env python3
"""tools/benchmarks/file_transfer_server_calls.py [BUILD_DIR] [MB]: the wine
server round trips a file-transfer chunk costs the program, counted rather
than timed (a count does not move with the machine's load, and instruction
counts do not see the waits on the server).

helper_filetransfer (a win64 build, under Wine after `source
tools/wine-env`, whose display it uses) uploads a file of MB megabytes
(default 4) to the simulator and downloads it back, as file_transfer_device.py
does, in a prefix of its own (build/wineprefix-calls, made on first use)
whose wine server runs in the foreground with its request trace on: every
request of every client is a line there. The helper marks its steps with
named events ("korvel-mark ROWS" before the upload's click, UPLOAD at its
end, UPLOADED before the download, DOWNLOAD at its end); the requests of its
thread between them are counted, by name, per chunk, and so are those of
every other thread and process of the prefix over the same span (the
desktop's, or the helper's own other threads). The fixed cost of a transfer
(opening the files, the progress box) is spread over the chunks: a few
megabytes leave it well under one request a chunk.

Beside it, under the same traced server, the floor: bench_win_socket_copy's
lock-step copy (blocking sockets, no messages) of the same bytes against
the native peer bench_cipher_peer (bench build, BENCH_DIR, default
build/bench), its requests a chunk each way; and the same copy driven by
its message loop (messages=1: the socket's events as window messages, each
answer read when its message comes), the floor of a program that, as this
one does, waits for the device in its message loop.

Usage: file_transfer_server_calls.py [BUILD_DIR] [MB] [BENCH_DIR]"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 4
sys.path[:0] = [os.path.join(root, "tools", "devsim"), os.path.join(root, "tools", "benchmarks")]
helper = os.path.join(build, "bin", "helper_filetransfer.exe")
prefix = os.path.join(root, "build", "wineprefix-calls")
copy = os.path.join(build, "bin", "bench_win_socket_copy.exe")
peer = os.path.join(sys.argv[3] if len(sys.argv) > 3 else os.path.join(root, "build", "bench"), "bin",
                    "bench_cipher_peer")
PASSWORD = "bench-Pw1"
CHUNK = 32168
SHOWN = 12

import devbench  # noqa: E402
from devsim import Config, Simulator  # noqa: E402

# "0124: get_message( flags=... )": a request; its reply reads "name() = ".
REQUEST = re.compile(rb"^([0-9a-f]{4,8}): (\w+)\((?!\) = )")
MARK = re.compile(rb'name=L"korvel-mark (\w+)"')


def main():
    work = tempfile.mkdtemp(prefix="bench-calls-")
    try:
        store, up, down, data = devbench.transfer_folders(work, megabytes)
        files = "Z:" + os.path.join(root, "tools", "devsim", "descriptions", "files.txt").replace("/", "\\")
        trace_path = os.path.join(work, "server.txt")
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        # A prefix of our own: its server is stopped and started again in
        # the foreground with the trace on, and stopped at the end.
        boot = subprocess.run(["bash", "-c", "KORVEL_DISPLAY=$DISPLAY source tools/wine-env"], cwd=root,
                              env=env, stdin=subprocess.DEVNULL)
        if boot.returncode:
            raise SystemExit("no Wine prefix in " + prefix)
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env)
        with open(trace_path, "wb") as trace:
            server = subprocess.Popen(["wineserver", "-f", "-d1"], env=env, stderr=trace,
                                      stdin=subprocess.DEVNULL)
        try:
            with Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=store)) as sim:
                p = subprocess.run(
                    [os.path.join(root, "tools", "wine-run"), helper, str(sim.port), "password=" + PASSWORD,
                     "files=" + files, "upload=Z:" + os.path.join(up, "big.bin").replace("/", "\\"),
                     "download=Z:" + down.replace("/", "\\"), "run=600000"],
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                    timeout=900)
            # The floors, after the helper's last mark: the blocking copy,
            # then the one driven by its message loop.
            step = b""
            for mode in ("steps=1", "messages=1"):
                marker = subprocess.Popen([peer, "mb=%d" % megabytes, "chunk=%d" % CHUNK], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                port = marker.stdout.readline().split()[1].decode()
                step += subprocess.run([os.path.join(root, "tools", "wine-run"), copy, "port=" + port,
                                        "mb=%d" % megabytes, "chunk=%d" % CHUNK, mode],
                                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       stdin=subprocess.DEVNULL, timeout=300).stdout
                marker.communicate(timeout=60)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
            server.wait(timeout=60)
        counts, way, helper_thread = {}, None, None
        floor, copy_run = {}, None
        with open(trace_path, "rb") as trace:
            for line in trace:
                m = REQUEST.match(line)
                if not m:
                    continue
                mark = MARK.search(line)
                if mark:
                    word = mark.group(1).decode()
                    if word in ("COPY", "MESSAGES"):
                        copy_run = word
                    elif word in ("ROWS", "UPLOADED"):
                        way = "upload" if word == "ROWS" else "download"
                        helper_thread = m.group(1)
                        counts[way] = (collections.Counter(), collections.Counter())
                    elif word in ("UPLOAD", "DOWNLOAD"):
                        way = None
                    continue
                if way:
                    counts[way][m.group(1) != helper_thread][m.group(2).decode()] += 1
                elif copy_run:
                    # After the helper: each copy's thread is the one that
                    # moves the bytes, from its first send on (its start-up
                    # before that is no chunk's).
                    thread, request = (copy_run, m.group(1)), m.group(2).decode()
                    if thread in floor or request == "send_socket":
                        floor.setdefault(thread, collections.Counter())[request] += 1
        if set(counts) != {"upload", "download"}:
            raise SystemExit("no transfer (exit %s):\n%s" % (p.returncode, p.stdout.decode("utf-8", "replace")))
        with open(os.path.join(down, "big.bin"), "rb") as f:
            if f.read() != data:
                raise SystemExit("the downloaded bytes differ")
        chunks = -(-len(data) // CHUNK)
        if step.count(b"DOWNSTEP") < 2 or not floor:
            raise SystemExit("no lock-step copy:\n" + step.decode("utf-8", "replace"))
        # Each copy's thread that moved the bytes.
        floors = {}
        for run, what in (("COPY", "the lock-step copy's thread"),
                          ("MESSAGES", "the same copy by its message loop")):
            movers = [c for t, c in floor.items() if t[0] == run and c["send_socket"] >= chunks]
            if not movers:
                raise SystemExit("no %s in the trace" % what)
            floors[run] = (what, movers[0])
        # Both ways in one count: a chunk each way.
        loop_floor = sum(floors["MESSAGES"][1].values()) / chunks / 2
        for name in ("upload", "download"):
            for who, c in zip(("the program's thread", "everything else"), counts[name]):
                total = sum(c.values())
                print("%-8s %d chunks, %s: %6.2f server requests a chunk (%d in all)"
                      % (name, chunks, who, total / chunks, total))
                if who == "the program's thread":
                    # A program that waits in its message loop makes at least
                    # the message-loop copy's requests; no count below it is
                    # a goal.
                    devbench.figure("%s, wine server requests a chunk / message-loop copy's (%.2f / %.2f)"
                                    % (name, total / chunks, loop_floor),
                                    total / chunks / loop_floor, [], "-", "-")
                for request, n in c.most_common(SHOWN):
                    print("  %-28s %6.2f" % (request, n / chunks))
                rest = sum(n for _, n in c.most_common()[SHOWN:])
                if rest:
                    print("  %-28s %6.2f" % ("(others)", rest / chunks))
        for run in ("COPY", "MESSAGES"):
            what, c = floors[run]
            total = sum(c.values())
            print("floor    %d chunks each way, %s: %6.2f server requests a chunk (%d in all, both ways)"
                  % (chunks, what, total / chunks / 2, total))
            for request, n in c.most_common(SHOWN):
                print("  %-28s %6.2f" % (request, n / chunks / 2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
