"""A test helper program of this build, run with the simulator's port and
the admin password, its output read line by line as it comes."""
import os
import shlex
import subprocess
import threading
import time

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
PASSWORD = "s3cret-Pw!"


def helper_path(name):
    return os.path.join(BUILD, "bin", name + EXE)


class HelperProcess:
    def __init__(self, name, port, *args):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(RUN + [helper_path(name), str(port), "password=" + PASSWORD] + list(args),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.cond.notify_all()

    def wait_line(self, text, timeout=60):
        end = time.monotonic() + timeout
        with self.cond:
            while text not in self.lines:
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not self.reader.is_alive():
                    raise AssertionError("no line %r in:\n%s" % (text, "\n".join(self.lines[-30:])))
                self.cond.wait(min(left, 0.5))

    def send_line(self, text):
        self.proc.stdin.write(text.encode() + b"\n")
        self.proc.stdin.flush()

    def finish(self, timeout=120):
        self.proc.wait(timeout)
        self.reader.join(10)
        self.proc.stdin.close()
        self.proc.stdout.close()
        return self.lines
