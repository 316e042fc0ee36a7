"""The terminal screen model against pyte, an independent VT102 emulator.

Random streams are drawn from the part of VT102 on which both agree: printable
ASCII, CR, LF, BS, HT, cursor addressing and motion (counts of 1 or more),
erasing in line and display, deleting characters, index, reverse index,
save and restore of the cursor, and scroll regions with the cursor inside
them (pyte holds a cursor outside the region to its edges, a VT102 does not;
and pyte's form feed keeps the column). Erasing follows a cursor
placement, because pyte leaves a cursor that has just filled the last column
outside the screen. helper_terminal runs the same streams; the characters of
every cell and the cursor position must agree.
"""
import os
import random
import shlex
import subprocess
import sys
import unittest

try:
    import pyte
except ImportError:  # the Debian package, when python3 is not the system's
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_terminal" + EXE)

ESC = b"\x1b"


def run_helper(cases):
    lines = "".join("%d %d %s\n" % (cols, rows, stream.hex() or "-") for cols, rows, stream in cases)
    out = subprocess.run(RUN + [HELPER], input=lines.encode(), stdout=subprocess.PIPE, check=True).stdout
    answers = []
    for line in out.decode().splitlines():
        words = line.split()
        if not words:
            continue
        x, y = int(words[0]), int(words[1])
        rows = [bytes.fromhex(w).decode("utf-8") for w in words[2:]]
        answers.append((x, y, rows))
    assert len(answers) == len(cases), (len(answers), len(cases))
    return answers


def oracle(cols, rows, stream):
    screen = pyte.Screen(cols, rows)
    pyte.ByteStream(screen).feed(stream)
    return min(screen.cursor.x, cols - 1), screen.cursor.y, list(screen.display)


class Streams:
    def __init__(self, rng, cols, rows, margins):
        self.rng, self.cols, self.rows, self.margins = rng, cols, rows, margins
        self.top, self.bottom = 1, rows

    def count(self):
        return str(self.rng.choice([1, 1, 2, 3, 5, 9, 30, 100]))

    def place(self):
        r = self.rng
        if self.margins:
            row = r.randrange(self.top, self.bottom + 1)
        else:
            row = r.randrange(1, self.rows + 3)
        return ESC + b"[%d;%dH" % (row, r.randrange(1, self.cols + 3))

    def op(self):
        r = self.rng
        k = r.random()
        if k < 0.35:
            return bytes(r.choice(b"abcdefgh ABC0123456789.-_") for _ in range(r.randrange(1, 2 * self.cols)))
        if k < 0.45:
            return r.choice([b"\r", b"\n", b"\r\n", b"\b", b"\t", b"\x0b"])
        if k < 0.55:
            return self.place()
        if k < 0.63 and not self.margins:
            return ESC + b"[" + self.count().encode() + r.choice([b"A", b"B", b"C", b"D"])
        if k < 0.68:
            return ESC + b"[" + self.count().encode() + r.choice([b"C", b"D"])
        if k < 0.78:
            erase = r.choice([b"[K", b"[0K", b"[1K", b"[2K", b"[J", b"[0J", b"[1J", b"[2J",
                              b"[P", b"[" + self.count().encode() + b"P"])
            return self.place() + ESC + erase
        if k < 0.88:
            return ESC + r.choice([b"D", b"M"])
        if k < 0.92 and not self.margins:
            # pyte keeps saved cursors on a stack: save and restore in pairs.
            return ESC + b"7" + self.place() + b"saved" + ESC + b"8"

        if self.margins:
            self.top = r.randrange(1, self.rows)
            self.bottom = r.randrange(self.top + 1, self.rows + 1)
            # pyte homes the cursor on a new region; place it explicitly.
            return ESC + b"[%d;%dr" % (self.top, self.bottom) + self.place()
        return b"\r\n" * r.randrange(1, 4)

    def stream(self):
        # With margins the cursor stays inside the region: outside it pyte
        # keeps the cursor to the region's edges where a VT102 does not.
        start = b""
        if self.margins:
            self.top = self.rng.randrange(1, self.rows)
            self.bottom = self.rng.randrange(self.top + 1, self.rows + 1)
            start = ESC + b"[%d;%dr" % (self.top, self.bottom) + self.place()
        return start + b"".join(self.op() for _ in range(self.rng.randrange(1, 60)))


class ScrollStreams(Streams):
    """Mostly scrolling: runs of line feeds and reverse indexes in regions
    that change between them, erasing above and below, and the alignment
    pattern, on screens up to 200 rows tall, so that a region turns many
    times before it changes."""

    def op(self):
        r = self.rng
        k = r.random()
        if k < 0.3:
            return self.place() + r.choice([b"\n", ESC + b"D", ESC + b"M"]) * r.choice([1, 2, 7, 40, 250])
        if k < 0.45:
            self.top = r.randrange(1, self.rows)
            self.bottom = r.randrange(self.top + 1, self.rows + 1)
            return ESC + b"[%d;%dr" % (self.top, self.bottom) + self.place()
        if k < 0.6:
            return self.place() + bytes(r.choice(b"abcxyz0189") for _ in range(r.randrange(1, 12)))
        if k < 0.75:
            return self.place() + ESC + r.choice([b"[J", b"[1J", b"[2J", b"[K", b"[1K"])
        if k < 0.8:
            return ESC + b"#8"
        return super().op()


class InsertStreams(Streams):
    """Insert mode switched on and off between the operations above, so that
    text goes into lines that hold cells and ESC [ P takes them out again at
    places the cursor reaches; on screens without scroll margins."""

    def op(self):
        r = self.rng
        if r.random() < 0.15:
            return ESC + r.choice([b"[4h", b"[4h", b"[4l"])
        return super().op()


class TerminalOracleTest(unittest.TestCase):
    def compare(self, cases):
        answers = run_helper(cases)
        for (cols, rows, stream), got in zip(cases, answers):
            want = oracle(cols, rows, stream)
            self.assertEqual(got, want, "stream %r on %dx%d" % (stream, cols, rows))

    def test_known_streams(self):
        cases = [
            (80, 24, b"hello\r\nworld"),
            (80, 24, b"x" * 200),
            (10, 4, b"abcdefghij" + b"k"),
            (10, 4, b"abcdef" + ESC + b"[1;3H" + ESC + b"[1K"),
            (10, 4, b"\r\n".join(b"line%d" % i for i in range(9))),
            (10, 4, b"ab" + ESC + b"[2;3r" + ESC + b"[3;1H\n\nxy"),
            (10, 4, b"abc\tX\tY\tZ"),
            (20, 5, ESC + b"[3;5H" + ESC + b"7" + ESC + b"[1;1Habc" + ESC + b"8Q"),
            (12, 3, b"abc" + ESC + b"M" + ESC + b"M" + b"top"),
        ]
        self.compare(cases)

    def test_random_streams(self):
        rng = random.Random(20261214)
        cases = []
        for i in range(400):
            cols = rng.choice([80, 80, 10, 13, 40])
            rows = rng.choice([24, 24, 3, 5, 10])
            cases.append((cols, rows, Streams(rng, cols, rows, margins=i % 3 == 0).stream()))
        self.compare(cases)

    def test_insert_mode_streams(self):
        rng = random.Random(20261217)
        cases = []
        for i in range(300):
            cols = rng.choice([80, 10, 13, 40])
            rows = rng.choice([24, 3, 5, 10])
            cases.append((cols, rows, InsertStreams(rng, cols, rows, margins=False).stream()))
        self.compare(cases)

    def test_scroll_floods(self):
        rng = random.Random(20261216)
        cases = []
        for i in range(150):
            cols = rng.choice([7, 20, 40])
            rows = rng.choice([3, 24, 60, 200])
            cases.append((cols, rows, ScrollStreams(rng, cols, rows, margins=True).stream()))
        self.compare(cases)


if __name__ == "__main__":
    unittest.main()
