"""A test helper program of this build, run with the simulator's port and
the admin password (or any program), its output read line by line as it
comes."""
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


def check_printed(name, lines, status):
    """A helper prints before it ends; one that printed nothing did not run,
    and its exit status is all there is to say why."""
    if not lines:
        raise AssertionError("%s printed nothing, exit status %s" % (name, status))


class ProcessLines:
    """A process started with argv (and env), its output read line by line as
    it comes."""

    def __init__(self, argv, env=None):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE,
                                     env=env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.cond.notify_all()

    def wait_for(self, found, what, timeout=60):
        """The first line that found() accepts, once there is one."""
        end = time.monotonic() + timeout
        seen = 0  # lines already tested: a helper may print thousands
        with self.cond:
            while True:
                for line in self.lines[seen:]:
                    if found(line):
                        return line
                seen = len(self.lines)
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not self.reader.is_alive():
                    ended = self.proc.poll()
                    raise AssertionError("no line %s in:\n%s\n(%s)" % (
                        what, "\n".join(self.lines[-30:]),
                        "still running" if ended is None else "exit status %d" % ended))
                self.cond.wait(min(left, 0.5))

    def wait_line(self, text, timeout=60):
        return self.wait_for(lambda line: line == text, repr(text), timeout)

    def wait_start(self, start, timeout=60):
        return self.wait_for(lambda line: line.startswith(start), "starting " + repr(start), timeout)

    def send_line(self, text):
        self.proc.stdin.write(text.encode() + b"\n")
        self.proc.stdin.flush()

    def finish(self, timeout=120):
        self.proc.wait(timeout)
        self.reader.join(10)
        self.proc.stdin.close()
        self.proc.stdout.close()
        return self.lines


class HelperProcess(ProcessLines):
    def __init__(self, name, port, *args):
        self.name = name
        super().__init__(RUN + [helper_path(name), str(port), "password=" + PASSWORD] + list(args))

    def finish(self, timeout=120):
        lines = super().finish(timeout)
        check_printed(self.name, lines, self.proc.returncode)
        return lines
