#!/usr/bin/env python3
"""tools/benchmarks/file_transfer_device.py [BUILD_DIR] [MB]: a file of MB
megabytes (default 50) uploaded through the Files window's "Upload..." to the
simulator over 127.0.0.1 and downloaded back with "Download", one request in
flight (helper_filetransfer of a win64 build under Wine, after `source
tools/wine-env`): MB/s each way, wall time, the program's CPU time and the
device thread's CPU time beside it. The bytes are checked both ways."""
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "win64")
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 50
sys.path[:0] = [os.path.join(root, "tools", "devsim")]
run = [os.path.join(root, "tools", "wine-run")]
helper = os.path.join(build, "bin", "helper_filetransfer.exe")
PASSWORD = "bench-Pw1"

from devsim import Config, Simulator  # noqa: E402


def win(path):
    return "Z:" + path.replace("/", "\\")


def main():
    work = tempfile.mkdtemp(prefix="bench-files-")
    try:
        store, up, down = (os.path.join(work, n) for n in ("store", "up", "down"))
        for folder in (store, up, down):
            os.makedirs(folder)
        data = os.urandom(megabytes * 1000000)
        # The helper waits for a list with rows before it uploads.
        with open(os.path.join(store, "readme.txt"), "wb") as f:
            f.write(b"device files\n")
        with open(os.path.join(up, "big.bin"), "wb") as f:
            f.write(data)
        files = win(os.path.join(root, "tools", "devsim", "descriptions", "files.txt"))
        with Simulator(Config(port=0, users={"admin": PASSWORD}, sandbox=store)) as sim:
            cpu = sim.serve_cpu
            out = subprocess.run(run + [helper, str(sim.port), "password=" + PASSWORD, "files=" + files,
                                        "upload=" + win(os.path.join(up, "big.bin")), "download=" + win(down),
                                        "run=600000"],
                                 capture_output=True, timeout=1200).stdout.decode("utf-8", "replace")
            device_ms = (sim.serve_cpu - cpu) * 1000
        lines = out.replace("\r", "").splitlines()
        timed = {l.split(" ", 1)[0]: dict(kv.split("=") for kv in l.split(" ")[1:])
                 for l in lines if l.startswith(("UPLOAD ", "DOWNLOAD "))}
        if set(timed) != {"UPLOAD", "DOWNLOAD"}:
            raise SystemExit("no transfer:\n" + "\n".join(lines[-30:]))
        for name, folder in (("device store", store), ("download", down)):
            with open(os.path.join(folder, "big.bin"), "rb") as f:
                if f.read() != data:
                    raise SystemExit(name + ": the bytes differ")
        mb = len(data) / 1e6
        for way in ("UPLOAD", "DOWNLOAD"):
            ms, cpu_ms = float(timed[way]["ms"]), float(timed[way]["cpu_ms"])
            print("%-8s %6.1f MB  %8.1f ms  %7.2f MB/s  program CPU %8.1f ms"
                  % (way.lower(), mb, ms, mb / (ms / 1000), cpu_ms))
        print("device thread CPU (both ways) %8.1f ms" % device_ms)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
