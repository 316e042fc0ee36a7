"""Runs bin/helper_crypto of the build under test with a batch of commands."""

import os
import shlex
import subprocess


def run_helper(commands):
    build = os.environ.get("KORVEL_BUILD_DIR", "")
    prefix = shlex.split(os.environ.get("KORVEL_RUN", ""))
    exe = os.path.join(build, "bin", "helper_crypto")
    if os.path.exists(exe + ".exe"):
        exe += ".exe"
    out = subprocess.run(prefix + [exe], input="".join(c + "\n" for c in commands).encode(),
                         stdout=subprocess.PIPE, check=True, timeout=600).stdout
    lines = out.decode().replace("\r", "").split("\n")
    return lines[:len(commands)]


def h(b):
    return b.hex() if b else "-"
