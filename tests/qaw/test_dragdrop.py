"""The system's drag loop, run by doDragging in helper_dragdrop and driven by
real pointer and key events (xdotool). The helper runs on a desktop and an X
display of the test's own, so no other test's windows, pointer or keyboard
focus take part: the drop target receives the source's bytes, and Esc, the
right button, a refusing target or a refusing source end the drag as the
user expects."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))

from helper_process import RUN, ProcessLines, helper_path  # noqa: E402

HELPER = helper_path("helper_dragdrop")
DATA = "4b760102"
SIZE = (1280, 1024)


def win(path):
    return "Z:" + path.replace("/", "\\")


def start_display():
    """An Xvfb of our own: its display name and process."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SIZE, "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return ":" + number.decode(), xvfb


def start_helper(display, *args):
    """helper_dragdrop on a desktop of its own on the display (the system's
    desktop would follow the display of whichever program started it)."""
    desktop = "/desktop=korvel-drag,%dx%d" % SIZE
    return ProcessLines(RUN + ["explorer", desktop, win(HELPER)] + list(args),
                        env=dict(os.environ, DISPLAY=display))


@unittest.skipUnless(os.path.exists(HELPER), "helper_dragdrop is built only for Windows")
class SystemDragLoop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise unittest.SkipTest(tool + " is not installed")
        cls.display, cls.xvfb = start_display()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.kill()
        cls.xvfb.wait()

    def xdo(self, *words):
        subprocess.run(["xdotool"] + [str(w) for w in words], check=True, env=dict(os.environ, DISPLAY=self.display))

    def glide(self, start, end, steps=8):
        """The pointer moves as a hand moves it: in steps, each one seen."""
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdo("mousemove", x, y)
            time.sleep(0.05)

    def drag(self, args, end, finish):
        """Presses on the source, moves to `end` ("source" or "target", a few
        pixels off its centre), then ends the drag with `finish`: the xdotool
        words that do it. Answers the helper's lines and the client point
        the drop lands on."""
        helper = start_helper(self.display, *args)
        try:
            words = helper.wait_start("ready").split()
            sx, sy, tx, ty, tw, th = (int(w) for w in words[1:7])
            self.xdo("mousemove", sx, sy)
            time.sleep(0.2)
            self.xdo("mousedown", 1)
            helper.wait_line("dragging")
            time.sleep(0.2)
            goal = (tx + 7, ty + 5) if end == "target" else (sx + 30, sy + 20)
            self.glide((sx, sy), goal)
            time.sleep(0.3)
            for step in finish:
                self.xdo(*step)
                time.sleep(0.1)
            helper.wait_start("answer")
            if ["mouseup", 1] not in finish:
                self.xdo("mouseup", 1)
        finally:
            try:
                lines = helper.finish(60)
            except subprocess.TimeoutExpired:
                helper.proc.kill()
                lines = helper.finish()
        self.assertEqual(helper.proc.returncode, 0, "\n".join(lines))
        # Both windows have the client size the helper gave.
        at = (tw // 2 + 7, th // 2 + 5) if end == "target" else (tw // 2 + 30, th // 2 + 20)
        return lines, at

    def test_drop_delivers_the_data_and_a_cancel_delivers_nothing(self):
        # (name, helper arguments, where the pointer goes, how it ends, the
        #  answer of doDragging, what the windows report). The source takes
        #  drops too: the pointer leaves it on its way to the target.
        release = [["mouseup", 1]]
        cases = [
            ("dropped on the target", [], "target", release, 1,
             ["left source", "dropped on target: read %s at {at}, local 0" % DATA]),
            ("dropped back on the source", [], "source", release, 1,
             ["dropped on source: read %s at {at}, local 1" % DATA]),
            ("Esc", [], "target", [["key", "Escape"]], 0, ["left source", "left target"]),
            ("the right button", [], "target", [["mousedown", 3], ["mouseup", 3]], 0,
             ["left source", "left target"]),
            ("a target that refuses", ["effect=0"], "target", release, 1, ["left source", "left target"]),
            ("a source whose complete refuses", ["complete=0"], "target", release, 0,
             ["left source", "left target"]),
        ]
        for name, args, end, finish, answer, reports in cases:
            with self.subTest(name):
                lines, at = self.drag(args, end, finish)
                self.assertIn("answer %d" % answer, lines, "\n".join(lines))
                events = [l for l in lines if l.startswith(("dropped", "left"))]
                reports = [r.replace("{at}", "%d %d" % at) for r in reports]
                self.assertEqual(events, reports, "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
