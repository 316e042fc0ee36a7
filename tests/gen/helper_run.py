"""The helper programs of this build over the simulator's description sets.
helper_times reads a description set, takes requests one a line on
standard input (clock, at, obj, show) and prints what each field of the
described element shows."""

import os
import shlex
import subprocess

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
DESCRIPTIONS = os.path.join(SOURCE, "tools", "devsim", "descriptions")


def helper_path(name):
    return os.path.join(BUILD, "bin", name + EXE)


HELPER = helper_path("helper_times")


def u32(n):
    return 0x08000000 | n


def string(n):
    return 0x20000000 | n


def run_times(test, description, title, lines):
    """The helper's output for the description file's element `title`, with
    \\r\\n turned to \\n; the test fails when the helper does."""
    run = subprocess.run(RUN + [HELPER, os.path.join(DESCRIPTIONS, description), title],
                         input=("\n".join(lines) + "\n").encode(), capture_output=True, timeout=180)
    test.assertEqual(run.returncode, 0, run.stdout + run.stderr)
    return run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def shown(output):
    """{(object, slot): text} of the "val" lines. A column alias repeats a
    field's name after it: the field's own line comes first and counts."""
    texts = {}
    for line in output.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "val":
            n, name, value = (rest.split(" ", 2) + [""])[:3]
            texts.setdefault((int(n), name), value)
    return texts
