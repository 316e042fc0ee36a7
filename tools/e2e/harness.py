"""What the journeys use to drive the shipped program as a user would: the
simulated device started as tools/run starts it, korvel.exe started under
Wine from its own command line, the real top-level windows of the X display
(found by title, clicked, typed into, captured with their frames), and the
program's log on standard output.

Standard library only, plus xdotool, xwininfo and ImageMagick's import.
Every wait polls until its condition holds or its time is up, so a loaded
machine only makes a journey slower."""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEVSIM = os.path.join(ROOT, "tools", "devsim")
sys.path.insert(0, DEVSIM)

# Lines that only a fault writes: the crash report's first line, a failed
# internal check, an exhausted heap, and Wine's own report of a fault.
CRASH = re.compile(r"EXCEPTION at address|EXCEPTION\b.*at address|^ASSERT in |out of memory$|"
                   r"^backtrace:|Unhandled (exception|page fault)")


class Failed(Exception):
    """A journey step did not see what a user should see."""


def check(condition, text):
    if not condition:
        raise Failed(text)


def wait_for(condition, timeout, what, step=0.2):
    """condition() until it gives something true; Failed after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        got = condition()
        if got:
            return got
        if time.monotonic() > end:
            raise Failed("%s (waited %d s)" % (what, timeout))
        time.sleep(step)


# --- pictures -----------------------------------------------------------------

class Image:
    """An RGB picture: width, height and 3 bytes a pixel, row after row."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    @classmethod
    def from_ppm(cls, blob):
        # P6, then width, height and the largest value, each after blanks.
        fields, pos = [], 2
        while len(fields) < 3:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos)
                continue
            start = pos
            while not blob[pos:pos + 1].isspace():
                pos += 1
            fields.append(int(blob[start:pos]))
        width, height, top = fields
        if blob[:2] != b"P6" or top != 255:
            raise ValueError("not an 8-bit P6 picture")
        data = blob[pos + 1:pos + 1 + width * height * 3]
        if len(data) != width * height * 3:
            raise ValueError("short picture")
        return cls(width, height, data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = max(0, min(w, self.width - x)), max(0, min(h, self.height - y))
        return Image(w, h, b"".join(self.row(yy, x, x + w) for yy in range(y, y + h)))

    def colours(self, enough=1 << 30):
        """How many different colours, counting no further than `enough`."""
        seen = set()
        for y in range(self.height):
            r = self.row(y)
            seen.update(r[i:i + 3] for i in range(0, len(r), 3))
            if len(seen) >= enough:
                break
        return len(seen)

    def uniform(self):
        """One colour over the whole picture (an empty picture counts as one)."""
        if not self.data:
            return True
        first = self.data[:3] * self.width
        return all(self.row(y) == first for y in range(self.height))

    def differing(self, other):
        """Pixels that differ from another picture of the same size."""
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height
        n = 0
        for y in range(self.height):
            a, b = self.row(y), other.row(y)
            if a != b:
                n += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
        return n

    def save(self, path):
        raw = b"".join(b"\0" + self.row(y) for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


# --- the X display ------------------------------------------------------------

class Window:
    def __init__(self, wid, name, x, y, width, height):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return "%s %r %dx%d+%d+%d" % (hex(self.id), self.name, self.width, self.height, self.x, self.y)


class Display:
    """The X server Wine draws on. Without a window manager, Wine draws the
    frames itself, so a top-level X window is the whole window as a user
    sees it: frame, caption, menu bar and client area."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        out = self.run(["xdpyinfo"])
        m = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", out)
        self.width, self.height = (int(m.group(1)), int(m.group(2))) if m else (0, 0)

    def run(self, argv, timeout=120, data=False):
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
        return r.stdout if data else r.stdout.decode("utf-8", "replace")

    def xdo(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def windows(self, klass="korvel.exe"):
        """The visible top-level windows of that X class, topmost last."""
        visible = set(int(w) for w in self.xdo("search", "--onlyvisible", "--class", klass).split())
        found = []
        for line in self.run(["xwininfo", "-root", "-children"]).splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)',
                         line)
            if m and int(m.group(1), 16) in visible:
                found.append(Window(int(m.group(1), 16), m.group(2) or "", int(m.group(5)), int(m.group(6)),
                                    int(m.group(3)), int(m.group(4))))
        # xwininfo lists the topmost child first.
        return found[::-1]

    def window(self, title, timeout=60, gone=False):
        """The visible window whose title matches the regular expression
        (the topmost of several); with gone=True, waits until none matches."""
        pattern = re.compile(title)

        def look():
            hits = [w for w in self.windows() if pattern.search(w.name)]
            if gone:
                return not hits
            return hits[-1] if hits else None
        what = "no window titled %r went away" if gone else "no window titled %r"
        try:
            return wait_for(look, timeout, what % title)
        except Failed as e:
            raise Failed("%s; windows: %s" % (e, self.windows()))

    def click(self, window, x, y, button=1, count=1):
        """A click at (x, y) of the window's own picture (its frame's corner
        is 0, 0), the pointer gliding there from where it was at about the
        pace of a quick hand."""
        self.glide(window, x, y, step=10, pause=0.002)
        self.xdo("click", "--repeat", count, "--delay", 90, button)
        time.sleep(0.2)

    def move_to(self, window, x, y):
        self.glide(window, x, y, step=10, pause=0.002)

    def glide(self, window, x, y, step=3, pause=0.012):
        """The pointer moved to (x, y) of the window's picture as a hand
        moves it: in steps of a few pixels along the straight line from
        where it is, so every window on the way sees it pass (a border's
        narrow zone too), not in one jump."""
        self.refresh(window)
        here = dict(re.findall(r"(\w+)=(-?\d+)", self.xdo("getmouselocation", "--shell")))
        x0, y0 = int(here.get("X", 0)), int(here.get("Y", 0))
        x1, y1 = window.x + x, window.y + y
        n = max(1, max(abs(x1 - x0), abs(y1 - y0)) // step)
        path = []
        for i in range(1, n + 1):
            path += ["mousemove", x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n, "sleep", pause]
        self.xdo(*path)
        time.sleep(0.1)

    def key(self, *keys):
        """Keys as xdotool names them (Return, Tab, ctrl+a, F10), to the focused window."""
        self.xdo("key", "--delay", 80, *keys)
        time.sleep(0.2)

    def type(self, text, delay=40):
        self.xdo("type", "--delay", delay, text)
        time.sleep(0.2)

    def focus(self, window):
        """Activates a window as a user does: a click on its caption, left of its buttons."""
        self.click(window, max(8, window.width // 3), 10)

    def menu(self, window, top, item):
        """Opens the top-th menu of the menu bar by keyboard and runs its
        item-th entry (both from 0, separators not counted; a negative item
        counts from the end)."""
        def popups():
            return [w for w in self.windows() if not w.name and w.width > 20 and w.height > 20]
        def menu_bar():
            # The caption and the menu bar, left of what a status shows.
            img = self.grab(window)
            return img.crop(0, 0, img.width // 2, 120).data
        before = len(popups())
        for attempt in (1, 2):
            self.focus(window)
            # The menu loop starts once F10 is released: keys before that
            # are lost. It has started when the bar shows its first menu
            # chosen, which on a loaded machine takes a while.
            bar = menu_bar()
            self.key("F10")
            try:
                wait_for(lambda: menu_bar() != bar, 10, "F10 chose no menu", 0.2)
            except Failed:
                pass
            for key in ["Right"] * top + ["Down"]:
                self.key(key)
            try:
                wait_for(lambda: len(popups()) > before, 15, "the menu did not open", 0.2)
                break
            except Failed:
                self.key("Escape", "Escape")
                if attempt == 2:
                    raise Failed("menu %d of %r did not open" % (top, window.name))
        for key in ["Down"] * item if item >= 0 else ["Up"] * -item:
            self.key(key)
        self.key("Return")
        time.sleep(0.3)

    def refresh(self, window):
        """The window's geometry as it is now (it may have moved or changed size)."""
        out = self.run(["xwininfo", "-id", hex(window.id)])
        got = {k: int(v) for k, v in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", out)}
        if len(got) == 4:
            window.x, window.y = got["Absolute upper-left X"], got["Absolute upper-left Y"]
            window.width, window.height = got["Width"], got["Height"]
        return window

    def settle(self, window, quiet=0.4, timeout=10):
        """The window's picture once it stays the same for `quiet` seconds,
        or as it is after `timeout`: a tree still filling a folder on a busy
        machine takes the next keys before it shows where they land, and a
        window still painting is no picture to judge."""
        end = time.monotonic() + timeout
        last = self.grab(window)
        while time.monotonic() < end:
            time.sleep(quiet)
            now = self.grab(window)
            if now.data == last.data:
                return now
            last = now
        return last

    def grab(self, window):
        """The window's picture in its own coordinates. The parts off the
        screen (a maximized window's outer frame) come out black."""
        self.refresh(window)
        blob = self.run(["import", "-silent", "-window", hex(window.id), "-depth", "8", "ppm:-"], data=True)
        img = Image.from_ppm(blob)
        ox, oy = max(0, -window.x), max(0, -window.y)
        if (img.width, img.height) == (window.width, window.height) or img.width + ox > window.width:
            return img
        rows = [b"\0" * (3 * window.width)] * window.height
        for y in range(img.height):
            if oy + y < window.height:
                line = bytearray(rows[oy + y])
                line[3 * ox:3 * (ox + img.width)] = img.row(y)
                rows[oy + y] = bytes(line)
        return Image(window.width, window.height, b"".join(rows))


# --- the simulated device -----------------------------------------------------

class Device:
    """The simulator as tools/run starts it: `python3 -m devsim` on a free
    loopback port with the account admin and a fresh password. It can be
    stopped and started again on the same port, as a device that goes away
    and comes back."""

    # What tools/run gives `python3 -m devsim` besides the port and the account.
    RUN_ARGS = ["--complete"]

    def __init__(self, log_path):
        import secrets
        # Not beginning with "-": command lines would read it as an option.
        self.password = "p" + secrets.token_urlsafe(9)
        self.port = 0
        self.proc = None
        self.log_path = log_path
        self.folder = DEVSIM

    def start(self, timeout=30):
        portfile = tempfile.mktemp(prefix="korvel-e2e-port")
        argv = [sys.executable, "-m", "devsim"] + self.RUN_ARGS + ["--port", str(self.port), "--port-file", portfile,
                                                               "--user", "admin", "--password", self.password]
        self.proc = subprocess.Popen(argv, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=open(self.log_path, "a"),
                                     stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: os.path.exists(portfile) or self.proc.poll() is not None, timeout,
                     "the simulator did not start (see %s)" % self.log_path, 0.05)
            check(self.proc.poll() is None, "the simulator ended at once (see %s)" % self.log_path)
            with open(portfile) as f:
                self.port = int(f.readline())
        finally:
            if os.path.exists(portfile):
                os.unlink(portfile)
        return self

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.proc = None

    @property
    def address(self):
        return "127.0.0.1:%d" % self.port

    def client(self):
        """A second administrator's session on the device, to see its state
        apart from the program: an ObjectClient (call, getall)."""
        from devsim.client import LinkClient, ObjectClient, SecureClient
        link = LinkClient.tcp("127.0.0.1", self.port)
        session = SecureClient(link)
        check(session.login("admin", self.password), "the second session could not log in")
        return ObjectClient(session, handler=11)


# --- the program --------------------------------------------------------------

class Korvel:
    """korvel.exe under Wine, started with a command line; its log lines
    (standard output and standard error) kept and written to a file as
    they come. A process it hands over to writes to the same stream."""

    def __init__(self, exe, args, log_path):
        self.exe = exe
        self.lines = []
        self.cond = threading.Condition()
        self.log = open(log_path, "w", encoding="utf-8", errors="replace")
        self.log_path = log_path
        self.before = set(korvel_pids(exe))
        self.proc = subprocess.Popen(["wine", exe] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self.cond:
                self.lines.append(line)
                if not self.log.closed:
                    self.log.write(line + "\n")
                    self.log.flush()
                self.cond.notify_all()

    def has(self, pattern, since=0):
        """The first log line from index `since` on that matches, or None."""
        rx = re.compile(pattern)
        with self.cond:
            for line in self.lines[since:]:
                if rx.search(line):
                    return line
        return None

    def wait_log(self, pattern, timeout=60, since=0):
        try:
            return wait_for(lambda: self.has(pattern, since), timeout, "no log line %r" % pattern, 0.1)
        except Failed as e:
            raise Failed("%s; the log ends: %s" % (e, " | ".join(self.tail(6))))

    def mark(self):
        """The log's length now, for has(..., since=mark)."""
        with self.cond:
            return len(self.lines)

    def tail(self, n=20):
        with self.cond:
            return self.lines[-n:]

    def crash_lines(self):
        with self.cond:
            return [l for l in self.lines if CRASH.search(l)]

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("the process did not end within %d s" % timeout)

    def started_since(self):
        """Processes of the program that are not the one started here and
        were not there before it (the ones it handed over to)."""
        return [p for p in korvel_pids(self.exe) if p not in self.before and p != self.proc.pid]

    def stop(self):
        """Ends this process and those it started, each by its id."""
        for pid in [self.proc.pid] + self.started_since():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            pass
        # Wine's own helper processes (explorer.exe) may keep the pipe open
        # for good: only what is left in it is waited for.
        self.reader.join(1)
        with self.cond:
            self.log.close()


def korvel_pids(exe):
    """Ids of the running processes of that executable in this Wine prefix
    (the machine may run other copies of the program in other prefixes)."""
    # A process the program starts itself runs as "korvel -" (the hand-off).
    name = os.path.splitext(os.path.basename(exe))[0].lower().encode()
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv0 = f.read().split(b"\0", 1)[0]
            base = argv0.replace(b"\\", b"/").split(b"/")[-1].lower()
            if base not in (name, name + b".exe"):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if prefix not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(int(entry))
    return found


def set_screen_dpi(dpi):
    """The DPI that Wine gives the programs started from now on (the user's
    LogPixels setting); None gives back the default, 96."""
    key = r"HKCU\Control Panel\Desktop"
    if dpi:
        argv = ["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    else:
        argv = ["wine", "reg", "delete", key, "/v", "LogPixels", "/f"]
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)


def roaming_folders(prefix):
    """The application data folders of the prefix's users."""
    users = os.path.join(prefix, "drive_c", "users")
    if not os.path.isdir(users):
        return []
    found = [os.path.join(users, u, "AppData", "Roaming") for u in sorted(os.listdir(users))]
    return [f for f in found if os.path.isdir(f)]


def user_data_folder(prefix):
    """The program's user data folder of the prefix's user, made when it is
    not there yet: where a journey puts files before the program starts."""
    roaming = [f for f in roaming_folders(prefix) if os.path.basename(os.path.dirname(os.path.dirname(f))) != "Public"]
    if len(roaming) != 1:
        raise Failed("no single user's application data folder in %s: %s" % (prefix, roaming))
    folder = os.path.join(roaming[0], "Trelanic", "Korvel")
    os.makedirs(folder, exist_ok=True)
    return folder


def clear_user_data(prefix):
    """A new user of the program: no settings, address list, sessions or cache."""
    for roaming in roaming_folders(prefix):
        for vendor in os.listdir(roaming):
            folder = os.path.join(roaming, vendor, "Korvel")
            if os.path.isdir(folder):
                shutil.rmtree(folder, ignore_errors=True)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
