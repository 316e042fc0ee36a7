#!/usr/bin/env python3
"""capture.py GALLERY_EXE OUT_DIR [PREFIX]: runs the gallery under Wine on the
X display in DISPLAY and takes each page's picture from the screen, where the
windows painted themselves, frames and popups included. A page fails when the
screen cannot hold it, or when the client area of one of its top-level
windows, or of one of its drawing windows, is one uniform block: a window
that paints nothing. The prefix is one that tools/wine-env set up (as
tools/screens does): it has the font of the title-bar buttons."""
import os
import struct
import subprocess
import sys
import zlib

# Windows that only draw: one of these in a single colour painted nothing.
DRAWING_CLASSES = {"dravenos_canvas", "dravenos_dbl_canvas"}


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    size = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Width", "Height"):
            size[key] = int(value)
    return size["Width"], size["Height"]


def grab(x, y, w, h):
    """The screen's pixels in the rectangle, 3 bytes each, rows top down."""
    raw = subprocess.run(
        ["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True,
        check=True,
    ).stdout
    if len(raw) != w * h * 3:
        raise RuntimeError(f"import gave {len(raw)} bytes for {w}x{h}")
    return raw


def write_png(path, w, h, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + raw[y * w * 3 : (y + 1) * w * 3] for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 6)))
        f.write(chunk(b"IEND", b""))


def uniform(raw, width, height, rect):
    """True when the part of rect inside the picture is one colour (or empty)."""
    x, y, w, h = rect
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + w, width), min(y + h, height)
    if right <= left or bottom <= top:
        return False
    first = raw[(top * width + left) * 3 : (top * width + left) * 3 + 3]
    row = first * (right - left)
    for yy in range(top, bottom):
        start = (yy * width + left) * 3
        if raw[start : start + len(row)] != row:
            return False
    return True


def judge(name, rect, windows, out_dir, screen):
    x, y, w, h = rect
    if w <= 0 or h <= 0:
        return f"{name}: nothing shown"
    if x < 0 or y < 0 or x + w > screen[0] or y + h > screen[1]:
        return f"{name}: {w}x{h} at {x},{y} does not fit the {screen[0]}x{screen[1]} screen"
    raw = grab(x, y, w, h)
    write_png(os.path.join(out_dir, name + ".png"), w, h, raw)
    blank = []
    for kind, cls, r in windows:
        if r[2] < 2 or r[3] < 2:
            continue
        if (kind == "top" or cls in DRAWING_CLASSES) and uniform(raw, w, h, r):
            blank.append(f"{kind} {cls} {r[2]}x{r[3]} at {r[0]},{r[1]}")
    if blank:
        return f"{name}: one uniform block: " + "; ".join(blank)
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    screen = screen_size()
    args = ["wine", exe] + sys.argv[3:4]
    proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    failures, shots = [], 0
    shot, windows = None, []
    for line in proc.stdout:
        # The program's log shares the output: a request may follow the
        # start of a log line.
        marker = line.find("gallery: ")
        if marker < 0:
            print(line.rstrip(), flush=True)
            continue
        if line[:marker].strip():
            print(line[:marker], flush=True)
        words = line[marker + len("gallery: ") :].split()
        if not words:
            continue
        if words[0] == "shot" and len(words) == 6:
            shot = (words[1], tuple(int(v) for v in words[2:6]))
            windows = []
        elif words[0] in ("top", "window") and len(words) == 6 and shot:
            windows.append((words[0], words[1], tuple(int(v) for v in words[2:6])))
        elif words[0] == "end" and shot:
            shots += 1
            try:
                problem = judge(shot[0], shot[1], windows, out_dir, screen)
            except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
                problem = f"{shot[0]}: no picture: {e}"
            if problem:
                failures.append(problem)
            print(("FAILED " + problem) if problem else f"wrote {os.path.join(out_dir, shot[0])}.png", flush=True)
            try:
                proc.stdin.write("fail\n" if problem else "ok\n")
                proc.stdin.flush()
            except BrokenPipeError:
                break
            shot = None
    status = proc.wait()
    print(f"{shots} pictures, {len(failures)} failed")
    for f in failures:
        print("  " + f)
    if status != 0 and not failures:
        print(f"gallery ended with status {status}")
    return 0 if status == 0 and not failures and shots else 1


if __name__ == "__main__":
    sys.exit(main())
