"""Runs bin/helper_crypto of the build under test with a batch of commands."""

import os
import shlex
import subprocess


def helper_command():
    build = os.environ.get("KORVEL_BUILD_DIR", "")
    exe = os.path.join(build, "bin", "helper_crypto")
    if os.path.exists(exe + ".exe"):
        exe += ".exe"
    return shlex.split(os.environ.get("KORVEL_RUN", "")) + [exe]


def run_helper(commands):
    out = subprocess.run(helper_command(), input="".join(c + "\n" for c in commands).encode(),
                         stdout=subprocess.PIPE, check=True, timeout=600).stdout
    lines = out.decode().replace("\r", "").split("\n")
    return lines[:len(commands)]


def run_helper_raw(commands):
    """(exit code, standard output and error) for commands that end the process."""
    r = subprocess.run(helper_command(), input="".join(c + "\n" for c in commands).encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    return r.returncode, r.stdout.decode(errors="replace")


def h(b):
    return b.hex() if b else "-"
