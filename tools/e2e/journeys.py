#!/usr/bin/env python3
"""tools/e2e/journeys.py --exe KORVEL.EXE --out DIR [JOURNEY...]: the shipped
program as a user runs it. korvel.exe starts under Wine from its own command
line against the simulator started as tools/run starts it, is driven by real
input (clicks, keys, menus opened by keyboard, typing) and is judged by what
a user sees: captures of its top-level windows, their list, its exit status
and its log.

Each journey starts its own process as a new user (no settings, no cache)
and names one capability. Journeys run side by side (--jobs, by default one
a core): each worker has its own copy of the Wine prefix (WINEPREFIX, as
tools/wine-env sets it up), its own Xvfb and wineserver, and runs its
journeys one after another, each in a process of its own with a simulator
of its own, so that a journey's windows, files and registry are its own.
With --jobs 1 (or one journey) they run here, on DISPLAY and WINEPREFIX,
against one simulator. A journey that checks several things reports each
as "journey NAME/PART". Every capture and log goes to DIR/NAME/; a failing
journey prints their paths.

The last lines are "journey NAME: passed" or "journey NAME: FAILED: why",
which tools/test-summary counts, and "journeys done"."""

import argparse
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (ROOT, Device, Display, Failed, Korvel, check, clear_user_data, set_screen_dpi,  # noqa: E402
                     user_data_folder,
                     wait_for, windows_path)
from devsim import fields as F  # noqa: E402
from devsim import files as devsim_files  # noqa: E402
from devsim import password as P  # noqa: E402
from devsim.message import Message  # noqa: E402

CONNECT_TITLE = r"^Korvel v\d+\.\d+"
ERROR_TITLE = r"^Dravenos Korvel Error$"

# The menu bar of the main window, and the entries of its Session menu
# (separators not counted).
SESSION, SETTINGS, DASHBOARD = 0, 1, 2
OPEN, SAVE, SAVE_AS, CLOSE_ALL, DISCONNECT, EXIT = 1, 2, 3, 5, -2, -1
# The Settings menu: "Inline Comments", "Hide Passwords", "Zoom In", "Zoom Out".
ZOOM_IN, ZOOM_OUT = 2, 3
# The Dashboard menu: "Add Time", "Add Date", "Add CPU", "Add Memory", "Add Uptime".
APPLETS = 5

# The launcher of the simulated device (tools/devsim/descriptions), top to
# bottom: plain entries by name, groups as (name, [their entries,
# alphabetical]). A journey clicks the row at an entry's place in this list,
# so the launcher must show at least as many rows as it has entries.
LAUNCHER = [
    "Quick Set",
    "Overview",
    ("System", ["Clock", "Identity", "Password", "Resources"]),
    "Interfaces",
    "Traffic",
    "Firewall",
    ("Queues", ["Simple Queues"]),
    ("IP", ["Address Filter", "Address Lists", "Addresses", "Routes"]),
    ("Routing", ["BGP Peers"]),
    ("Tools", ["Ping", "SSH", "Telnet", "Torch", "Traffic"]),
    "Files",
    "New Terminal",
    "Switch",
    "New Korvel",
    "Exit",
]

# One service of each kind of window, by its place in the launcher.
WINDOW_KINDS = [
    ("table", ("Interfaces",)),
    ("object-form", ("System", "Identity")),
    ("selector", ("Overview",)),
    ("action", ("Tools", "Ping")),
    ("query", ("Tools", "Traffic")),
    ("command", ("System", "Password")),
    ("wizard", ("Quick Set",)),
]

INTERFACES = [40, 1]
IFACE_NAME, IFACE_MTU = F.string_id(1), F.u32_id(3)
SWITCH_PORTS, PORT_NAME = [41, 7], F.string_id(1)
FILES, FILE_NAME, FILE_SIZE = [72], F.string_id(1), F.u32_id(3)
FILE_SERVICE, FILE_OPEN_READ, FILE_READ = [2, 2], 3, 4


# --- one journey --------------------------------------------------------------

class Journey:
    """One run of one journey: its folder, its captures, its processes."""

    def __init__(self, suite, name):
        self.suite, self.name = suite, name
        self.dir = os.path.join(suite.out, name.replace(" ", "-"))
        os.makedirs(self.dir, exist_ok=True)
        self.display, self.device = suite.display, suite.device
        self.processes = []
        self.dpi = None
        self.shots = 0
        self.parts = []          # (part name, None or the reason it failed)

    def korvel(self, *args, fresh=True, dpi=None):
        """korvel.exe with this command line; a new user unless fresh=False;
        on a screen of that DPI (until the journey ends) when one is given."""
        if fresh:
            clear_user_data(os.environ.get("WINEPREFIX", ""))
        if dpi and dpi != self.dpi:
            set_screen_dpi(dpi)
            self.dpi = dpi
        k = Korvel(self.suite.exe, args, os.path.join(self.dir, "korvel-%d.log" % (len(self.processes) + 1)))
        self.processes.append(k)
        return k

    def capture(self, window, what, settled=True):
        """The window as the screen shows it once its picture settles (with
        settled=False, as it is now), kept as NN-what.png: every verdict is
        taken from a picture that stopped changing, as a loaded machine may
        paint a window a while after it shows."""
        img = self.display.settle(window) if settled else self.display.grab(window)
        self.shots += 1
        path = os.path.join(self.dir, "%02d-%s.png" % (self.shots, what.replace(" ", "-")))
        img.save(path)
        img.path = path
        return img

    def part(self, name, step):
        """A check that counts on its own; the journey goes on after it fails."""
        try:
            step()
            self.parts.append((name, None))
        except Failed as e:
            self.parts.append((name, str(e)))
            self.capture_all("after-" + name.replace(" ", "-"))

    def capture_all(self, what):
        for w in self.display.windows():
            if w.width > 1 and w.height > 1:
                try:
                    self.capture(w, "%s-%s" % (what, hex(w.id)), settled=False)
                except Exception:
                    pass

    def logs(self):
        return [k.log_path for k in self.processes]

    def finish(self):
        for k in self.processes:
            k.stop()
        if self.dpi:
            set_screen_dpi(None)
            self.dpi = None
        # The next journey starts on an empty screen.
        try:
            wait_for(lambda: not [w for w in self.display.windows() if w.width > 1 and w.height > 1], 15,
                     "windows of the program outlived its processes")
        except Failed as e:
            print("    %s: %s" % (e, self.display.windows()))


# --- the main window as a user finds his way in it ------------------------------

class MainWindow:
    """The main window of a session and where its parts are, found in a
    capture: the MDI area is the large plain area at the lower right; the
    launcher is left of it, the top pane with the tool row and the
    dashboard above it."""

    def __init__(self, journey, window, like=None, clear=None):
        """Its areas found in a capture of it now, or taken from another
        main window `like` it (of the same size). `clear` is a column of
        the MDI area that no other window covers, by default its three
        quarters' width."""
        self.j, self.d, self.w = journey, journey.display, window
        self.empty = like.empty if like else self.j.capture(window, "main-window")
        self.find_areas(self.empty, clear)

    def find_areas(self, img, clear=None):
        w, h = img.width, img.height
        check(w > 200 and h > 150, "the main window is too small to hold anything: %dx%d" % (w, h))
        sx, sy = clear or w * 3 // 4, h - 12
        c = img.pixel(sx, sy)

        def run(x, y, dx, dy):
            while 0 <= x + dx < w and 0 <= y + dy < h and img.pixel(x + dx, y + dy) == c:
                x, y = x + dx, y + dy
            return x, y
        left, _ = run(sx, sy, -1, 0)
        right, _ = run(sx, sy, 1, 0)
        _, top = run(sx, sy, 0, -1)
        _, bottom = run(sx, sy, 0, 1)
        check(right - left > 100 and bottom - top > 80,
              "no MDI area in the main window (the plain area at its lower right is %dx%d)"
              % (right - left + 1, bottom - top + 1))
        self.workspace = c
        self.mdi = (left, top, right + 1, bottom + 1)
        self.border = w - 1 - right
        self.launcher = (self.border, top, left, bottom + 1)

    def mdi_image(self, img):
        x0, y0, x1, y1 = self.mdi
        return img.crop(x0, y0, x1 - x0, y1 - y0)

    def launcher_image(self, img):
        x0, y0, x1, y1 = self.launcher
        return img.crop(x0, y0, x1 - x0, y1 - y0)

    def dashboard_image(self, img):
        """The right half of the top pane's strip above the MDI area, less
        the activity meter at its end (the applets stand at the right)."""
        x0, y0, x1, _ = self.mdi
        mid = (x0 + x1) // 2
        return img.crop(mid, y0 - 24, x1 - 28 - mid, 20)

    def shot(self, what):
        return self.j.capture(self.w, what)

    def park_mouse(self):
        """The pointer out of the launcher's and the tool row's way."""
        x0, y0, x1, y1 = self.mdi
        self.d.move_to(self.w, x1 - 6, y1 - 6)

    # --- the launcher -----------------------------------------------------
    def rows(self, img, x0, x1, y0, y1):
        """Rows of a launcher between its separators: a separator is a
        plain line, not in the background colour, across the right part of
        the rows (where no text reaches); (top, bottom) of each row."""
        face = img.pixel(x1 - 3, y0 + 3)
        lines = []
        for y in range(y0, y1):
            seg = img.row(y, (x0 + 2 * x1) // 3, x1 - 22)
            if seg and seg == seg[:3] * (len(seg) // 3) and seg[:3] != bytes(face):
                lines.append(y)
        # A separator is two lines; its first line ends a row.
        ends = [y for i, y in enumerate(lines) if i == 0 or lines[i - 1] != y - 1]
        rows, top = [], y0 + 2
        for e in ends:
            if e - top >= 8:
                rows.append((top, e))
            top = e
        return rows

    def launcher_rows(self, img=None):
        img = img or self.empty
        x0, y0, x1, y1 = self.launcher
        return self.rows(img, x0, x1, y0, y1)

    def open(self, path, what):
        """Clicks the launcher entry at path (an entry, or a group and an
        entry of its popup) as a user does, and waits for its window in the
        MDI area; its capture. A click that shows no effect is made again
        once, as a user would."""
        # A click that activates the main window may raise it over the
        # popup it opens (Wine without a window manager): the user's window
        # is active before he uses its launcher.
        self.d.focus(self.w)
        self.park_mouse()
        img = self.shot("launcher")
        before = self.mdi_image(img)
        rows = self.launcher_rows(img)
        names = [e if isinstance(e, str) else e[0] for e in LAUNCHER]
        check(path[0] in names, "no launcher entry %r in the journeys' list" % path[0])
        index = names.index(path[0])
        check(len(rows) >= len(LAUNCHER),
              "the launcher shows %d rows, not the %d entries %s" % (len(rows), len(LAUNCHER), names))
        top, bottom = rows[index]
        x0, _, x1, _ = self.launcher
        target = (self.w, (x0 + x1) // 2, (top + bottom) // 2)
        if len(path) > 1:
            items = LAUNCHER[index][1]
            check(path[1] in items, "no entry %r in the launcher group %r" % (path[1], path[0]))

            def popup():
                return [p for p in self.d.windows() if not p.name and p.width > 40 and p.height > 20]
            self.twice(target, popup, 5, "the launcher group %r opened no popup" % path[0])
            pop = popup()[-1]
            # Wine without a window manager may stack a new popup below its
            # owner (even in the Win32 z-order, which Windows never does); a
            # window manager keeps popups on top, and so do the journeys.
            self.d.xdo("windowraise", pop.id)

            def popup_rows():
                img = self.d.grab(pop)
                return img, self.rows(img, 4, img.width - 4, 2, img.height - 2)
            try:
                wait_for(lambda: len(popup_rows()[1]) >= len(items), 5, "", 0.3)
            except Failed:
                pass
            pimg = self.j.capture(pop, "launcher-popup")
            prow = self.rows(pimg, 4, pimg.width - 4, 2, pimg.height - 2)
            check(len(prow) >= len(items), "the popup of %r shows %d rows, not the %d entries %s"
                  % (path[0], len(prow), len(items), items))
            top, bottom = prow[items.index(path[1])]
            target = (pop, pimg.width // 2, (top + bottom) // 2)
            self.d.move_to(*target)

        def shown():
            return self.mdi_image(self.d.grab(self.w)).differing(before) >= 2000
        self.twice(target, shown, 8, "no window opened in the MDI area for %s" % "/".join(path))
        return self.changed(what, before, 30, 2000)

    def twice(self, target, happened, seconds, why):
        """A click at target (window, x, y) until happened() holds: once
        more when nothing happened after `seconds`."""
        for attempt in (1, 2):
            self.d.click(*target)
            try:
                return wait_for(happened, seconds if attempt == 1 else 3 * seconds, why, 0.3)
            except Failed:
                if attempt == 2:
                    raise

    # --- the MDI area -------------------------------------------------------
    def opened(self, what, before=None, timeout=30):
        """Waits until a window shows in the MDI area (it differs from
        `before`, by default the empty area, in many pixels); its capture."""
        return self.changed(what, before or self.mdi_image(self.empty), timeout, 2000,
                            "no window opened in the MDI area for %s" % what)

    def changed(self, what, before, timeout=20, least=12, why=None):
        """Waits until the MDI area differs from `before` in at least
        `least` pixels, then lets it settle; its capture."""
        self.park_mouse()

        def differs():
            img = self.d.grab(self.w)
            return img if self.mdi_image(img).differing(before) >= least else None
        wait_for(differs, timeout, why or "the MDI area did not change for %s" % what, 0.5)
        return self.shot(what)

    def window_box(self, img, step=2):
        """The bounding box of what is not workspace in the MDI area, seen
        in every `step`th row and column (1: to the pixel)."""
        x0, y0, x1, y1 = self.mdi
        c = bytes(self.workspace)
        xs, ys = [], []
        for y in range(y0, y1, step):
            r = img.row(y, x0, x1)
            hits = [i // 3 for i in range(0, len(r), 3 * step) if r[i:i + 3] != c]
            if hits:
                ys.append(y)
                xs += [hits[0], hits[-1]]
        if not ys:
            return None
        return (x0 + min(xs), min(ys), x0 + max(xs), max(ys))

    def caption_bottom(self, img, box):
        """The first row below an MDI window's caption bar (followed down
        left of its buttons, right of its title)."""
        x, y = box[2] - 60, box[1] + 4
        c = img.pixel(x, y)
        while y < box[3] and img.pixel(x, y) == c:
            y += 1
        return y

    def tab_page_top(self, img, box):
        """The first row inside a tabbed MDI window's page: below the line
        its tab row stands on (followed down right of the tabs)."""
        x, y = box[2] - 20, self.caption_bottom(img, box) + 2
        face = img.pixel(x, y)
        while y < box[3] and img.pixel(x, y) == face:
            y += 1
        while y < box[3] and img.pixel(x, y) != face:
            y += 1
        return y

    def toolbar(self, img, box, top=None):
        """The framed buttons of an MDI window's toolbar, left to right, as
        (left, right, middle y): pairs of the long vertical edges in the
        strip below its caption (or below y `top`: a tabbed window's page)."""
        top = self.caption_bottom(img, box) if top is None else top
        x0, x1 = box[0], box[2]
        strip = [img.row(y, x0, x1) for y in range(top, min(top + 32, box[3]))]
        edges = []
        for i in range(x1 - x0):
            run, start, best = 0, 0, (0, 0)
            for y in range(1, len(strip)):
                px, above = strip[y][i * 3:i * 3 + 3], strip[y - 1][i * 3:i * 3 + 3]
                if sum(px) < 3 * 185 and px == above:
                    run += 1
                    if run == 1:
                        start = y - 1
                    best = max(best, (run, start))
                else:
                    run = 0
            if best[0] >= 14:
                edges.append((i, top + best[1] + (best[0] + 1) // 2))
        merged = []
        for e in edges:
            if merged and e[0] - merged[-1][-1][0] <= 3:
                merged[-1].append(e)
            else:
                merged.append([e])
        return [(x0 + a[0][0], x0 + b[-1][0], a[0][1]) for a, b in zip(merged[0::2], merged[1::2])]

    def selected_row(self, img, box):
        """The middle y of the highlighted row of a table in an MDI window."""
        hits = []
        for y in range(self.caption_bottom(img, box), box[3]):
            seg = img.row(y, box[0] + 60, box[0] + 100)
            r, g, b = seg[0], seg[1], seg[2]
            if seg == seg[:3] * 40 and b > r + 25 and b > 150:
                hits.append(y)
        check(hits, "no highlighted row in the table")
        return (hits[0] + hits[-1]) // 2

    def close_all(self):
        self.d.menu(self.w, SESSION, CLOSE_ALL)

    # --- the tool row -------------------------------------------------------
    def tool_buttons(self, img):
        """Centres of the Undo and Redo buttons: the two blue icons of the tool row."""
        x0, y0, _, _ = self.mdi
        cols = []
        for y in range(max(0, y0 - 30), y0):
            r = img.row(y, 0, x0 + 200)
            for i in range(0, len(r), 3):
                red, green, blue = r[i], r[i + 1], r[i + 2]
                if blue > red + 60 and blue > green + 20:
                    cols.append((i // 3, y))
        xs = sorted(set(x for x, _ in cols))
        clusters = []
        for x in xs:
            if clusters and x - clusters[-1][-1] <= 3:
                clusters[-1].append(x)
            else:
                clusters.append([x])
        check(len(clusters) >= 2, "no Undo and Redo icons in the tool row")
        ys = [y for _, y in cols]
        cy = (min(ys) + max(ys)) // 2
        return [((c[0] + c[-1]) // 2, cy) for c in clusters[:2]]


# --- the journeys -------------------------------------------------------------

def login(j, *extra, dpi=None):
    """A session as the command line starts one (address, login and password
    given): the main window once its services are in the launcher."""
    k = j.korvel(j.device.address, "admin", j.device.password, *extra, dpi=dpi)
    w = main_window(j, k)
    return k, w


def main_window(j, k, since=0, timeout=90, device=None):
    """The main window of k's session with the journeys' device, or with
    `device`."""
    k.wait_log(r"^startServices done", timeout, since)
    w = j.display.window(r"^admin@%s\b" % (device or j.device).address.replace(".", r"\."), 30)
    j.display.settle(w)
    return w


def polled(step, timeout):
    """step() again until it passes its checks; its result. After `timeout`
    seconds, the reason of its last failure."""
    end = time.monotonic() + timeout
    while True:
        try:
            return step()
        except Failed:
            if time.monotonic() > end:
                raise
        time.sleep(0.3)


def no_crash(k):
    crash = k.crash_lines()
    check(not crash, "the log reports a crash: %s" % crash[:3])


def journey_connect(j):
    """As tools/run: started with the address and the login, the user types
    the password and presses Enter; the main window replaces the connect window."""
    k = j.korvel(j.device.address, "admin")
    cw = j.display.window(CONNECT_TITLE, 90)
    shot = j.capture(cw, "connect-window")
    check(not shot.uniform(), "the connect window is one plain block")
    j.display.focus(cw)
    j.display.type(j.device.password)
    j.display.key("Return")
    j.capture(main_window(j, k), "main-window")
    j.display.window(CONNECT_TITLE, 20, gone=True)
    no_crash(k)


def form_edits(img):
    """The connect window's Connect To, Login and Password edits, top to
    bottom, as (left, top, right, bottom) of their white insides: the first
    white runs down a line through the form's middle that end short of the
    window's sides (the menu bar, white too, spans it; where it lies depends
    on the caption's font). The line runs near the edits' right ends, where
    neither their text nor a selection in them reaches."""
    x = img.width * 6 // 10
    runs, top = [], None
    for y in range(24, img.height // 2):
        white = img.pixel(x, y) == (255, 255, 255)
        if white and top is None:
            top = y
        elif not white and top is not None:
            if y - top >= 8:
                runs.append((top, y))
            top = None
    edits = []
    for t, b in runs:
        # Along its first row, where no text reaches, to its frame.
        left, right = x, x
        while left > 0 and img.pixel(left - 1, t) == (255, 255, 255):
            left -= 1
        while right < img.width - 1 and img.pixel(right + 1, t) == (255, 255, 255):
            right += 1
        if (right + 1 - left) * 10 < img.width * 9:
            edits.append((left, t, right + 1, b))
    check(len(edits) >= 3, "no Connect To, Login and Password edits in the connect window (white runs %s)" % runs)
    return edits[:3]


def inked_columns(img, box):
    """Columns of an edit's inside that are not plain white: its text, or
    the text's selection (a caret is one)."""
    left, top, right, bottom = box
    return sum(1 for x in range(left + 1, right - 1)
               if any(img.pixel(x, y) != (255, 255, 255) for y in range(top + 1, bottom - 1)))


def journey_kept_password_is_its_devices(j):
    """As tools/run twice, each time with a new simulator on a new port and
    a new password: the second connect window offers no password kept for
    the first device, and the one the user types logs in. Started again
    for the device it kept the password of, the window offers it."""
    k = j.korvel(j.device.address, "admin")
    cw = j.display.window(CONNECT_TITLE, 90)
    j.display.settle(cw)
    first = j.capture(cw, "first-start")
    address, _, password = form_edits(first)
    check(inked_columns(first, address) > 4 and inked_columns(first, password) <= 2,
          "a new user's connect window does not show the address alone")
    j.display.focus(cw)
    j.display.type(j.device.password)
    j.display.key("Return")
    w = main_window(j, k)
    j.display.menu(w, SESSION, EXIT)
    k.wait_exit(30)
    other = Device(os.path.join(j.dir, "devsim-other.log"))
    try:
        other.start()
        k2 = j.korvel(other.address, "admin", fresh=False)
        cw = j.display.window(CONNECT_TITLE, 90)
        j.display.settle(cw)
        shown = j.capture(cw, "other-device")
        check(inked_columns(shown, password) <= 2,
              "the connect window for another device offers the password kept for %s" % j.device.address)
        j.display.focus(cw)
        j.display.type(other.password)
        j.display.key("Return")
        k2.wait_log(r"^startServices done", 90)
        w = j.display.window(r"^admin@%s\b" % other.address.replace(".", r"\."), 30)
        j.display.menu(w, SESSION, EXIT)
        k2.wait_exit(30)
        no_crash(k2)

        # The password kept for this device is offered, and Enter logs in.
        k3 = j.korvel(other.address, "admin", fresh=False)
        cw = j.display.window(CONNECT_TITLE, 90)
        j.display.settle(cw)
        kept = j.capture(cw, "same-device")
        check(inked_columns(kept, password) > 4, "the password kept for %s is not offered" % other.address)
        j.display.focus(cw)
        j.display.key("Return")
        k3.wait_log(r"^startServices done", 90)
        no_crash(k3)
    finally:
        other.stop()


def closed_port():
    """A loopback port that nothing listens on."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def write_exported_list(path, rows):
    """An exported address list (".kvx") of (address, login, password) rows,
    passwords kept: records of key/value entries in key order."""
    out = struct.pack("<I", 0xBEC0100F)
    for address, login, password in rows:
        record = {b"type": b"addr", b"host": address.encode(), b"login": login.encode(),
                  b"pwd": password.encode(), b"keep-pwd": b"\1", b"secure-mode": b"\1"}
        for key in sorted(record):
            out += struct.pack("<HB", 1 + len(key) + len(record[key]), len(key)) + key + record[key]
        out += struct.pack("<H", 0)
    with open(path, "wb") as f:
        f.write(out)


def table_body(img):
    """(top, bottom) of the empty Managed table's white body: the longest
    run of white rows along its Address column."""
    best, top = (0, 0), None
    for y in range(img.height // 3, img.height):
        white = img.row(y, 12, 160) == b"\xff" * (3 * 148)
        if white and top is None:
            top = y
        elif not white and top is not None:
            best = max(best, (top, y), key=lambda r: r[1] - r[0])
            top = None
    check(best[1] - best[0] > 40, "no empty Managed table in the connect window")
    return best


def ink_bands(img, top, bottom):
    """The middle y of each band of rows with dark text between top and
    bottom (along the Address column; the grid lines are light)."""
    bands, start = [], None
    for y in range(top, bottom):
        r = img.row(y, 12, 160)
        ink = any(r[i] + r[i + 1] + r[i + 2] < 3 * 128 for i in range(0, len(r), 3))
        if ink and start is None:
            start = y
        elif not ink and start is not None:
            bands.append((start + y) // 2)
            start = None
    return bands


def address_list_bytes(count):
    """A plain address list (".cdb") of count addresses 10.x.y.z (three
    digits each), login admin: the records magic, then each record's size
    and flat form (one flat form, its address written over)."""
    m = Message()
    m.set(F.string_id(1), "10.000.000.000")
    m.set(F.string_id(2), "admin")
    m.set(F.string_id(4), "rack 4, row 2")
    flat = bytearray(struct.pack("<I", len(m.flatten())) + m.flatten())
    at = flat.index(b"10.000.000.000") + 3
    out = bytearray(struct.pack("<I", 0xC01DF00D))
    for i in range(count):
        flat[at:at + 11] = b"%03d.%03d.%03d" % (i >> 16, (i >> 8) & 255, i & 255)
        out += flat
    return bytes(out)


def max_list_addresses():
    """The most addresses a list holds, as the program's source says."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "local",
                          "addresslistfile.h")
    with open(header) as f:
        m = re.search(r"kMaxListAddresses = (\d+)u?(?: << (\d+))?;", f.read())
    check(m, "no kMaxListAddresses in %s" % header)
    return int(m.group(1)) << int(m.group(2) or 0)


def add_set_button(img, edits):
    """The middle of the connect window's Add/Set button: the first button
    under the form's edits, at the window's left."""
    x, frame = 16, []
    for y in range(edits[-1][3] + 2, edits[-1][3] + 60):
        dark = sum(img.pixel(x, y)) < 3 * 200
        if dark and (not frame or y > frame[-1] + 1):
            frame.append(y)
    check(len(frame) >= 2, "no Add/Set button under the form (frame lines at %s)" % frame)
    return (x + 26, (frame[0] + frame[1]) // 2)


def journey_address_list_past_the_most(j):
    """A user's address list of more addresses than a list holds: the
    connect window comes up with the reason in red in its status line and
    an empty Managed table, rather than reading it row by row at every
    start. An address typed and Add/Set is refused with a box that says
    why, and no row shows: it would be gone at the next start. The file
    is left as it was when the window is closed."""
    clear_user_data(os.environ.get("WINEPREFIX", ""))
    path = os.path.join(user_data_folder(os.environ.get("WINEPREFIX", "")), "Addresses.cdb")
    most = max_list_addresses()
    kept = address_list_bytes(most + 1)
    with open(path, "wb") as f:
        f.write(kept)
    k = j.korvel(fresh=False)
    cw = j.display.window(CONNECT_TITLE, 90)
    wait_for(lambda: red_ink(j.display.grab(cw)) >= 20, 60, "the connect window shows no error in its status line")
    shot = j.capture(cw, "refused")
    body = table_body(shot)
    k.wait_log(r"^ERROR: .*Addresses\.cdb holds more than %d addresses: not read" % most, 10)
    edits = form_edits(shot)
    j.display.click(cw, (edits[0][0] + edits[0][2]) // 2, (edits[0][1] + edits[0][3]) // 2)
    j.display.key("ctrl+a")
    j.display.type("192.0.2.7")
    j.display.click(cw, *add_set_button(shot, edits))
    box = j.display.window(ERROR_TITLE, 20)
    check(not j.capture(box, "add-refused").uniform(), "the error box is one plain block")
    j.display.key("Return")
    j.display.window(ERROR_TITLE, 10, gone=True)
    j.display.settle(cw)
    after = j.capture(cw, "after-add")
    check(not ink_bands(after, body[0], body[1]), "the Managed table shows a row the list did not take")
    j.display.focus(cw)
    j.display.key("alt+F4")
    check(k.wait_exit(30) == 0, "closing the connect window did not end the program cleanly")
    no_crash(k)
    with open(path, "rb") as f:
        check(f.read() == kept, "the refused list was written over")


def journey_connect_to_all_one_down(j):
    """Two managed rows selected, one of them a device that does not answer,
    and Connect To All: the device that answers gets one session, however
    often this window retries the other."""
    k = j.korvel()
    cw = j.display.window(CONNECT_TITLE, 90)
    j.display.settle(cw)
    body = table_body(j.capture(cw, "empty-list"))
    down = "127.0.0.1:%d" % closed_port()
    listed = os.path.join(j.dir, "addresses.kvx")
    write_exported_list(listed, [(j.device.address, "admin", j.device.password), (down, "admin", "x")])
    # Tools > Import...
    j.display.menu(cw, 1, 4)
    dialog = j.display.window(r"^Import Addresses From$", 20)
    j.capture(dialog, "import-dialog")
    j.display.type(windows_path(listed))
    j.display.key("Return")
    j.display.window(r"^Import Addresses From$", 20, gone=True)

    def two_rows():
        rows = ink_bands(j.display.grab(cw), body[0], body[1])
        return rows if len(rows) == 2 else None
    rows = wait_for(two_rows, 20, "the imported list does not show its two rows")
    j.display.click(cw, 60, rows[0])
    j.display.xdo("keydown", "ctrl")
    try:
        j.display.click(cw, 60, rows[1])
    finally:
        j.display.xdo("keyup", "ctrl")
    # This window takes the device that does not answer.
    address = form_edits(j.display.grab(cw))[0]
    j.display.click(cw, (address[0] + address[2]) // 2, (address[1] + address[3]) // 2)
    j.display.key("End", "shift+Home")
    j.display.type(down)
    j.capture(cw, "both-selected")
    mark = k.mark()
    j.display.key("Return")
    k.wait_log(r"^startServices done", 90, mark)
    # Three of this window's retries.
    for _ in range(3):
        since = k.mark()
        k.wait_log(r"^Reconnecting\.\.\.\.", 30, since)
    time.sleep(5)
    # The main window opened over it.
    j.display.xdo("windowraise", cw.id)
    j.display.settle(cw)
    j.capture(cw, "retrying")
    with k.cond:
        sessions = [line for line in k.lines[mark:] if re.match(r"^startServices done", line)]
    check(len(sessions) == 1, "Connect To All started %d sessions for %s" % (len(sessions), j.device.address))
    mains = [x for x in j.display.windows() if re.match(r"^admin@", x.name)]
    check(len(mains) == 1, "%d main windows are open: %s" % (len(mains), mains))
    check(len(k.started_since()) == 1, "%d processes were started" % len(k.started_since()))
    no_crash(k)


def journey_main_window_size(j):
    k, w = login(j)
    d = j.display
    j.capture(w, "main-window")
    check(w.width >= 800 and w.height >= 560,
          "the main window is %dx%d on a %dx%d screen" % (w.width, w.height, d.width, d.height))
    check(w.x >= -8 and w.y >= -8 and w.x + w.width <= d.width + 8 and w.y + w.height <= d.height + 8,
          "the main window %dx%d+%d+%d is not all on the %dx%d screen" % (w.width, w.height, w.x, w.y,
                                                                         d.width, d.height))
    m = MainWindow(j, w)
    x0, y0, x1, y1 = m.mdi
    check(x1 - x0 >= 480 and y1 - y0 >= 360, "the MDI area is only %dx%d" % (x1 - x0, y1 - y0))


def journey_launcher_and_dashboard(j):
    k, w = login(j)
    m = MainWindow(j, w)
    launcher = m.launcher_image(m.empty)
    launcher.save(os.path.join(j.dir, "launcher.png"))
    check(not launcher.uniform(), "the launcher is one plain block %s" % (launcher.pixel(0, 0),))
    rows = m.launcher_rows()
    check(len(rows) >= len(LAUNCHER), "the launcher shows %d rows for %d entries" % (len(rows), len(LAUNCHER)))
    empty = m.dashboard_image(m.empty)
    for i in range(APPLETS):
        j.display.menu(w, DASHBOARD, i)
    try:
        wait_for(lambda: m.dashboard_image(j.display.grab(w)).differing(empty) > 200, 10, "", 0.3)
    except Failed:
        pass
    strip = m.dashboard_image(m.shot("dashboard"))
    strip.save(os.path.join(j.dir, "dashboard.png"))
    check(not strip.uniform(), "the dashboard is one plain block %s" % (strip.pixel(0, 0),))
    check(strip.differing(empty) > 200 and strip.colours() > empty.colours(),
          "the dashboard shows nothing after adding its %d applets" % APPLETS)
    # The clock applet counts the seconds.
    time.sleep(2.2)
    later = m.dashboard_image(m.shot("dashboard-later"))
    check(later.differing(strip) > 0, "the dashboard's values stand still")


def journey_window_kinds(j):
    k, w = login(j)
    m = MainWindow(j, w)
    for kind, path in WINDOW_KINDS:
        def step(kind=kind, path=path):
            # Whatever an earlier part left open (a popup, a menu) goes first.
            j.display.key("Escape", "Escape")
            m.close_all()
            time.sleep(0.5)
            img = m.open(path, "%s-%s" % (kind.replace(" ", "-"), "-".join(path)))
            box = m.window_box(img)
            check(box and box[2] - box[0] >= 120 and box[3] - box[1] >= 60,
                  "the %s window of %s is only %s" % (kind, "/".join(path), box))
            inner = img.crop(box[0], box[1], box[2] - box[0], box[3] - box[1])
            check(inner.colours(8) >= 8, "the %s window of %s is nearly plain" % (kind, "/".join(path)))
            check(k.proc.poll() is None, "the program ended")
        j.part(kind, step)
    no_crash(k)


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def interfaces(device):
    c = device.client()
    rows, _ = c.getall(INTERFACES)
    return {text(r.get(IFACE_NAME)): r.get(IFACE_MTU) for r in rows}


def open_first_interface(j, m):
    """The interface list, its first row opened with the keyboard."""
    table = m.open(("Interfaces",), "interface-list")
    j.display.key("Home")
    time.sleep(0.5)
    table = m.shot("first-row-selected")
    j.display.key("Return")
    form = m.opened("interface-form", m.mdi_image(table))
    return table, form


def edit_mtu(j, m):
    """Changes the first interface's MTU through its form; (old, new) values by name."""
    before = interfaces(j.device)
    table, _ = open_first_interface(j, m)
    first = min(before)
    new = before[first] - 7 if before[first] > 1000 else 1492
    j.display.key("Tab")
    j.display.type(str(new))
    j.display.key("Return")
    wait_for(lambda: interfaces(j.device).get(first) == new, 20,
             "the device's %s did not get the MTU %d (it has %s)" % (first, new, interfaces(j.device)))
    return table, first, before[first], new


def journey_edit_object(j):
    k, w = login(j)
    m = MainWindow(j, w)
    table, name, old, new = edit_mtu(j, m)
    m.changed("table-after-edit", m.mdi_image(table), 20, why="the table looks as before the edit")
    no_crash(k)


def journey_refused_edit(j):
    k, w = login(j)
    m = MainWindow(j, w)
    before = interfaces(j.device)
    open_first_interface(j, m)
    # The first interface renamed as the last: the device keeps names unique.
    j.display.type(max(before))
    j.display.key("Return")
    box = j.display.window(ERROR_TITLE, 20)
    shot = j.capture(box, "error-box")
    check(not shot.uniform(), "the error box is one plain block")
    j.display.key("Return")
    j.display.window(ERROR_TITLE, 10, gone=True)
    check(interfaces(j.device) == before, "the device changed after a refused edit")
    no_crash(k)


def journey_refused_value_keeps_its_field(j):
    """Interface form: MTU "abc" and Return give the "Wrong MTU" box; closed
    with Return, the MTU field still has the keys: Ctrl+A, "1400", Return
    set the MTU, and the name stays as it was."""
    k, w = login(j)
    m = MainWindow(j, w)
    before = interfaces(j.device)
    first = min(before)
    mtu = 1400 if before[first] != 1400 else 1401
    open_first_interface(j, m)
    j.display.key("Tab")
    j.display.type("abc")
    j.display.key("Return")
    box = j.display.window(r"^Wrong MTU$", 20)
    j.capture(box, "wrong-mtu")
    j.display.key("Return")
    j.display.window(r"^Wrong MTU$", 10, gone=True)
    time.sleep(0.5)
    m.shot("box-closed")
    j.display.key("ctrl+a")
    j.display.type(str(mtu))
    j.display.key("Return")
    want = dict(before)
    want[first] = mtu
    try:
        wait_for(lambda: interfaces(j.device) == want, 20, "")
    except Failed:
        m.shot("after-correction")
        raise Failed("after the corrected MTU the device has %s, not %s" % (interfaces(j.device), want))
    check(not [x for x in j.display.windows() if re.search(r"^Wrong |" + ERROR_TITLE, x.name)],
          "a box is left: %s" % j.display.windows())
    no_crash(k)


def text_band(img):
    """The columns of the first line of text in a box's client area, as
    "#" (ink) and "." (none) from its first inked column to its last: below
    the caption (the first run of at least 8 rows inked across), the first
    run of rows that hold something other than the box's face (its most
    common colour), within its frame."""
    counts = {}
    for y in range(0, img.height, 2):
        for x in range(0, img.width, 2):
            p = img.pixel(x, y)
            counts[p] = counts.get(p, 0) + 1
    face = max(counts, key=counts.get)
    x0, x1 = 4, img.width - 4
    inked = [[x for x in range(x0, x1) if img.pixel(x, y) != face] for y in range(img.height)]
    y, caption = 0, None
    while y < img.height and caption is None:
        start = y
        while y < img.height and len(inked[y]) * 10 >= (x1 - x0) * 9:
            y += 1
        if y - start >= 8:
            caption = y
        y = max(y, start + 1)
    check(caption is not None, "no caption on the box")
    while y < img.height and not inked[y]:
        y += 1
    top = y
    while y < img.height and inked[y]:
        y += 1
    check(top < y, "no text in the box")
    columns = set()
    for row in inked[top:y]:
        columns.update(row)
    first, last = min(columns), max(columns)
    return "".join("#" if x in columns else "." for x in range(first, last + 1))


def line_ink(img):
    """The columns of a window holding one line of text (a tooltip), as
    text_band gives them: any colour but its face (its most common one)
    inside its frame."""
    counts = {}
    for y in range(img.height):
        for x in range(img.width):
            p = img.pixel(x, y)
            counts[p] = counts.get(p, 0) + 1
    face = max(counts, key=counts.get)
    columns = set(x for x in range(2, img.width - 2) if any(img.pixel(x, y) != face for y in range(2, img.height - 2)))
    check(columns, "no text in the window")
    return "".join("#" if x in columns else "." for x in range(min(columns), max(columns) + 1))


def ink_alone(j, text, dpi):
    """The text's ink drawn alone in the program's dialog font at that DPI,
    as text_band gives it (the test helper next to korvel.exe draws it)."""
    helper = os.path.join(os.path.dirname(j.suite.exe), "helper_dialogfont.exe")
    check(os.path.exists(helper), "no %s: build the tests of that build" % helper)
    out = j.display.run(["wine", helper, "--ink", str(dpi), text], timeout=120)
    m = re.search(r"^ink: ([#.]+)", out.replace("\r", ""), re.M)
    check(m, "the helper drew no ink for %r: %r" % (text, out[-200:]))
    return m.group(1)


def first_field(m, img, box):
    """A point in the first text field of a form in an MDI window: going
    down from below its caption, the first row with a white run at least 30
    pixels long (a field's inside) in the left three fifths of the window,
    left of the buttons."""
    white = (255, 255, 255)
    for y in range(m.caption_bottom(img, box) + 2, box[3]):
        run = 0
        for x in range(box[0] + 2, box[0] + (box[2] - box[0]) * 3 // 5):
            run = run + 1 if img.pixel(x, y) == white else 0
            if run == 30:
                return x - 15, y + 4
    raise Failed("no text field in the window at %s" % (box,))


def journey_error_text_whole(j):
    """System > Password with a wrong old password, and with a confirmation
    that differs from the new password: the device's refusal shows in an
    error box whose text has all its ink, the ")" of the code included, on
    a 96 and on a 144 DPI screen."""
    code = F.ERROR_FAILED & 0xFFF
    for dpi in (96, 144):
        def step(dpi=dpi):
            k, w = login(j, dpi=dpi)
            try:
                m = MainWindow(j, w)
                cases = [("wrong-old", "p" + j.device.password, "new-secret", "new-secret", P.WRONG_OLD),
                         ("mismatch", j.device.password, "new-secret", "other-secret", P.MISMATCH)]
                for name, old, new, confirm, why in cases:
                    j.display.key("Escape", "Escape")
                    m.close_all()
                    time.sleep(0.5)
                    form = m.open(("System", "Password"), "%d-%s-form" % (dpi, name))
                    box = m.window_box(form)
                    check(box, "no Change Password window in the MDI area")
                    # Into its first field, Old Password: the first white box below the caption.
                    field = first_field(m, form, box)
                    j.display.glide(w, *field)
                    j.display.click(w, *field)
                    for i, secret in enumerate((old, new, confirm)):
                        if i:
                            j.display.key("Tab")
                        j.display.type(secret)
                    m.shot("%d-%s-typed" % (dpi, name))
                    j.display.key("Return")
                    error = j.display.window(ERROR_TITLE, 20)
                    shot = j.capture(error, "%d-%s-error" % (dpi, name))
                    text = "Could not change the password - %s (%d)" % (why, code)
                    shown, alone = text_band(shot), ink_alone(j, text, dpi)
                    check(shown == alone, "the box shows the ink of %r as\n      %s\n    not as\n      %s"
                          % (text, shown, alone))
                    j.display.key("Return")
                    j.display.window(ERROR_TITLE, 10, gone=True)
                no_crash(k)
            finally:
                k.stop()
        j.part("%d-dpi" % dpi, step)


def session_box_ink(m, img):
    """The columns of the session box's text, as text_band gives them: the
    box is the rightmost frame above the MDI area (a hollow rectangle whose
    four sides are lines of one colour), the Safe Mode button left of it;
    its text is what differs from the box's face inside the frame."""
    x0, y0, x1, _ = m.mdi
    lines = {}
    for y in range(max(0, y0 - 80), y0):
        r, x = img.row(y, 0, (x0 + x1) // 2), 0
        while x < len(r) // 3:
            start, c = x, r[3 * x:3 * x + 3]
            while x < len(r) // 3 and r[3 * x:3 * x + 3] == c:
                x += 1
            if x - start >= 30:
                lines.setdefault((start, x, tuple(c)), []).append(y)

    def hollow(left, right, top, bottom, c):
        return (all(img.pixel(x, y) == c for x in (left, right - 1) for y in range(top, bottom + 1))
                and img.pixel(left + 1, top + 1) != c)
    frames = [(start, ys[0], end, ys[-1]) for (start, end, c), ys in lines.items()
              if len(ys) == 2 and ys[1] - ys[0] >= 8 and hollow(start, end, ys[0], ys[1], c)]
    check(frames, "no framed box in the tool row")
    left, top, right, bottom = max(frames)
    face = img.pixel(left + 2, top + 2)
    columns = [x for x in range(left + 1, right - 1)
               if any(img.pixel(x, y) != face for y in range(top + 1, bottom))]
    check(columns, "no text in the session box")
    return "".join("#" if x in columns else "." for x in range(min(columns), max(columns) + 1))


def journey_session_name_whole(j):
    """The session box of the tool row shows all the ink of the session's
    name (the address, figures and a colon), on a 96 and on a 144 DPI
    screen, and again after Zoom In."""
    for dpi in (96, 144):
        def step(dpi=dpi):
            k, w = login(j, dpi=dpi)
            try:
                m = MainWindow(j, w)
                name = j.device.address
                for at in (dpi, snap_up(dpi)):
                    if at != dpi:
                        j.display.menu(w, SETTINGS, ZOOM_IN)
                        wait_for(lambda: j.display.grab(w).differing(m.empty) >= 500, 10,
                                 "Zoom In changed nothing", 0.3)
                        m = MainWindow(j, w)
                    shown, alone = session_box_ink(m, m.empty), ink_alone(j, name, at)
                    check(shown == alone, "at %d DPI the session box shows the ink of %r as\n      %s\n"
                          "    not as\n      %s" % (at, name, shown, alone))
                no_crash(k)
            finally:
                k.stop()
        j.part("%d-dpi" % dpi, step)


def snap_up(dpi):
    """The next DPI of the zoom steps."""
    return next(s for s in (72, 96, 120, 144, 192) if s > dpi)


def journey_undo_redo(j):
    k, w = login(j)
    m = MainWindow(j, w)
    undo, redo = m.tool_buttons(m.empty)
    table, name, old, new = edit_mtu(j, m)
    m.park_mouse()
    edited = m.shot("edited")
    j.display.click(w, *undo)
    wait_for(lambda: interfaces(j.device).get(name) == old, 20, "Undo did not give %s its MTU %d back" % (name, old))
    undone = m.changed("undone", m.mdi_image(edited), why="the table looks as before Undo")
    j.display.click(w, *redo)
    wait_for(lambda: interfaces(j.device).get(name) == new, 20, "Redo did not set %s's MTU %d again" % (name, new))
    m.changed("redone", m.mdi_image(undone), why="the table looks as before Redo")
    # Nothing left to redo: the device's refusal shows.
    j.display.click(w, *redo)
    box = j.display.window(ERROR_TITLE, 20)
    j.capture(box, "nothing-to-redo")
    j.display.key("Return")
    j.display.window(ERROR_TITLE, 10, gone=True)
    no_crash(k)


def journey_find_escape(j):
    """Firewall: a click into the list, Ctrl+F, a text typed, Escape: the
    search ends and the list stays open."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("Firewall",), "firewall")
    box = m.window_box(shown)
    check(box, "no Firewall window in the MDI area")
    top = m.caption_bottom(shown, box)
    # Into the list below its toolbar and header, then its first row.
    j.display.click(w, box[0] + 60, (top + box[3]) // 2)
    j.display.key("Home")
    row = m.changed("row", m.mdi_image(shown), 5, 1)
    j.display.key("ctrl+f")
    # The last rule's name: the search moves to it and marks the match.
    j.display.type("dns")
    typed = m.changed("typed", m.mdi_image(row), 10, 20, "typing in the find box changed nothing")
    j.display.key("Escape")
    m.park_mouse()
    try:
        wait_for(lambda: m.mdi_image(j.display.grab(w)).differing(m.mdi_image(typed)) > 0, 10, "", 0.3)
    except Failed:
        pass
    after = m.shot("after-escape")
    now = m.window_box(after)
    check(now and all(abs(a - b) <= 4 for a, b in zip(now, box)),
          "after Escape in the find box the Firewall window at %s is gone (%s)" % (box, now))
    check(m.mdi_image(after).differing(m.mdi_image(typed)) > 0, "Escape left the list as it was with the search")
    check(k.proc.poll() is None, "the program ended")
    no_crash(k)


def drag(d, w, start, end):
    """The left button pressed at start, the pointer glided to end and the
    button let go there, as a hand drags (points of the window's picture)."""
    d.glide(w, *start)
    d.xdo("mousedown", 1)
    time.sleep(0.2)
    d.glide(w, *end)
    d.xdo("mouseup", 1)


def open_one(m, path, what):
    """The launcher entry at path opened: its capture and its window's box."""
    shown = m.open(path, what)
    box = m.window_box(shown)
    check(box, "no window in the MDI area for %s" % "/".join(path))
    return shown, box


def popups(j):
    """The untitled windows of some size: popups and menus."""
    return [p for p in j.display.windows() if not p.name and p.width > 40 and p.height > 20]


def group_opens_at_first_click(j, m, group, what):
    """The pointer glides from where it is to the launcher group, as a
    hand moves it, and clicks it once: its popup opens over the main
    window. Closed again with Escape."""
    w = m.w
    names = [e if isinstance(e, str) else e[0] for e in LAUNCHER]
    rows = m.launcher_rows(m.shot("before-%s" % what))
    check(len(rows) >= len(LAUNCHER), "the launcher shows %d rows" % len(rows))
    t, b = rows[names.index(group)]
    x0, _, x1, _ = m.launcher
    check(not popups(j), "a popup is open before the click: %s" % popups(j))
    j.display.glide(w, (x0 + x1) // 2, (t + b) // 2)
    j.display.click(w, (x0 + x1) // 2, (t + b) // 2)
    try:
        wait_for(lambda: popups(j), 4, "")
    except Failed:
        m.shot("no-popup-%s" % what)
        raise Failed("one click on the launcher group %r opened no popup" % group)
    time.sleep(0.5)
    stack = [x.id for x in j.display.windows()]
    pop = popups(j)[-1]
    j.capture(pop, "popup-%s" % what)
    if stack.index(pop.id) < stack.index(w.id):
        m.shot("popup-hidden-%s" % what)
        raise Failed("the popup of %r opened below the main window, out of sight" % group)
    j.display.key("Escape")


def journey_launcher_first_click(j):
    """With the focus in a field of an interface's form (clicked into), one
    click on a launcher group opens its popup over the main window."""
    k, w = login(j)
    m = MainWindow(j, w)
    for group in ("Tools", "System"):
        def step(group=group):
            j.display.key("Escape")
            m.close_all()
            time.sleep(0.5)
            _, form = open_first_interface(j, m)
            box = m.window_box(form)
            check(box, "no interface form in the MDI area")
            # Into its first field (Name), where a user types.
            j.display.click(w, box[0] + (box[2] - box[0]) // 3, m.caption_bottom(form, box) + 12)
            time.sleep(0.5)
            group_opens_at_first_click(j, m, group, group)
        j.part(group, step)
    no_crash(k)


def journey_launcher_jump_after_note(j):
    """As tools/run --complete shows it: after the login the device's system
    note (over its default configuration box); Enter closes it. The pointer
    then jumps onto a launcher entry in one motion, as a tablet or a remote
    desktop moves it, at once or once the note is gone, and one click opens
    the entry."""
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--default-configuration", "--system-note",
                                         "A note the device shows after the login."]
    device.start()
    try:
        for when in ("at-once", "note-gone"):
            def step(when=when):
                k = j.korvel(device.address, "admin", device.password)
                try:
                    w = main_window(j, k, device=device)
                    note = j.display.refresh(j.display.window(r"^System Note$", 30))
                    j.capture(note, "system-note")
                    # The area right of the note is clear of it.
                    m = MainWindow(j, w, clear=note.x + note.width + 8 - w.x)
                    top, bottom = m.launcher_rows()[[e if isinstance(e, str) else e[0]
                                                     for e in LAUNCHER].index("Interfaces")]
                    x0, _, x1, _ = m.launcher
                    j.display.refresh(w)
                    # The pointer rests on the note while Enter closes it.
                    j.display.xdo("mousemove", note.x + note.width // 2, note.y + note.height // 2)
                    time.sleep(0.3)
                    j.display.key("Return")
                    if when == "note-gone":
                        j.display.window(r"^System Note$", 10, gone=True)
                        time.sleep(1)
                    j.display.xdo("mousemove", w.x + (x0 + x1) // 2, w.y + (top + bottom) // 2)
                    j.display.xdo("click", 1)
                    # The note's place in the first capture was not painted:
                    # the verdict waits until the area shows what stands in it.
                    time.sleep(3)
                    box = m.window_box(m.shot("after-click"))
                    check(box and box[2] - box[0] >= 100,
                          "one click on Interfaces, the pointer jumped there after the system note, opened nothing")
                    no_crash(k)
                finally:
                    k.stop()
            j.part(when, step)
    finally:
        device.stop()


def journey_leave_pane_by_border(j):
    """A click into a list, a terminal, or a list just resized by its
    corner; then the pointer glides out over the window's left border to
    the launcher: the window lets the pointer go, so one click on a
    launcher group opens its popup, and the window stands where it stood."""
    k, w = login(j)
    m = MainWindow(j, w)
    d = j.display
    for what, path, resize in (("list", ("Interfaces",), False), ("terminal", ("New Terminal",), False),
                               ("resized-list", ("Interfaces",), True)):
        def step(what=what, path=path, resize=resize):
            d.key("Escape")
            m.close_all()
            time.sleep(0.5)
            shown, box = open_one(m, path, what)
            y = (m.caption_bottom(shown, box) + box[3]) // 2
            if resize:
                # Its bottom left corner dragged a little, outwards where
                # the area has room; the pointer leaves from there.
                x, y = box[0] + 1, box[3] - 1
                dx = -20 if box[0] - m.mdi[0] > 30 else 20
                dy = 16 if m.mdi[3] - box[3] > 30 else -16
                drag(d, w, (x, y), (x + dx, y + dy))
                # Seen where the pointer stays: parking it would let the
                # window go by another way.
                before = m.mdi_image(shown)
                wait_for(lambda: m.mdi_image(d.grab(w)).differing(before) >= 50, 10,
                         "dragging the corner did not resize the window")
                time.sleep(0.6)
                box = m.window_box(m.shot("%s-resized" % what))
                y += dy
            else:
                d.glide(w, box[0] + (box[2] - box[0]) // 3, y)
                d.click(w, box[0] + (box[2] - box[0]) // 3, y)
                time.sleep(0.5)
            # Out over the left border, then on to the launcher's middle.
            x0, _, x1, _ = m.launcher
            d.glide(w, (x0 + x1) // 2, y)
            group_opens_at_first_click(j, m, "Tools", what)
            m.park_mouse()
            now = m.window_box(m.shot("%s-after" % what))
            check(now == box, "the window moved from %s to %s" % (box, now))
        j.part(what, step)
    no_crash(k)


def device_files(device):
    """name -> size of the device's file list."""
    c = device.client()
    rows, _ = c.getall(FILES)
    return {text(r.get(FILE_NAME)): r.get(FILE_SIZE, 0) for r in rows}


def device_file(device, name):
    """The bytes of a device file, read through the file service."""
    c = device.client()
    r = c.call(FILE_OPEN_READ, FILE_SERVICE, {F.string_id(1): name})
    check(r is not None and not r.has(F.SYS_ERRNO), "the device cannot open %s for reading" % name)
    handle, data = r.get(F.STD_ID), b""
    while True:
        r = c.call(FILE_READ, FILE_SERVICE, {F.STD_ID: handle, F.u32_id(2): 32168})
        check(r is not None and not r.has(F.SYS_ERRNO), "the device cannot read %s" % name)
        data += bytes(r.get(F.raw_id(3), b""))
        if r.get(F.bool_id(4), False):
            return data


def journey_file_transfer(j):
    """Upload... a local file into the file list; then Download it (the
    list's context menu) into a local folder."""
    k, w = login(j)
    m = MainWindow(j, w)
    name = "upload-e2e.txt"
    sent = b"".join(b"line %05d of the end-to-end upload\r\n" % i for i in range(1500))
    local = os.path.join(j.dir, name)
    with open(local, "wb") as f:
        f.write(sent)
    shown = m.open(("Files",), "file-list")
    box = m.window_box(shown)
    tools = m.toolbar(shown, box)
    check(len(tools) >= 4, "the file list's toolbar shows %d buttons, not Filter, Copy, Paste and Upload..."
          % len(tools))
    left, right, y = tools[3]
    j.display.click(w, (left + right) // 2, y)
    dialog = j.display.window(r"^Upload File$", 20)
    j.capture(dialog, "upload-dialog")
    j.display.type(windows_path(local))
    j.display.key("Return")
    wait_for(lambda: device_files(j.device).get(name) == len(sent), 30,
             "the device's file list has no %s of %d bytes" % (name, len(sent)))
    check(device_file(j.device, name) == sent, "the device holds other bytes than were uploaded")
    m.changed("uploaded", m.mdi_image(shown), why="the file list looks as before the upload")
    # The list is sorted by name: the upload is its last row. The focus came
    # back to Upload... with the dialog's end; a click below the rows gives
    # it to the list.
    j.display.click(w, box[0] + 80, box[3] - 45)
    j.display.key("End")
    time.sleep(0.5)
    selected = m.shot("upload-selected")
    row = m.selected_row(selected, box)
    j.display.click(w, box[0] + 80, row, button=3)
    menu = wait_for(lambda: [p for p in j.display.windows() if not p.name and p.height > 20], 10,
                    "no context menu on the file list")[-1]
    j.capture(menu, "context-menu")
    j.display.key("Up", "Return")
    chooser = j.display.window(r"^Browse for Folder$", 20)
    j.capture(chooser, "folder-chooser")
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    try:
        browse_to(j.display, chooser, folder)
        j.capture(chooser, "folder-chosen")
        j.display.key("Return")
        got = os.path.join(folder, name)
        wait_for(lambda: os.path.exists(got) and os.path.getsize(got) == len(sent), 30,
                 "no %s of %d bytes was downloaded" % (got, len(sent)))
        with open(got, "rb") as f:
            check(f.read() == sent, "the downloaded file differs from the device's")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    no_crash(k)


def journey_download_growing_log(j):
    """A log the device writes to while it is downloaded (the simulator's
    fault file-growing) arrives whole, as long as the device has it when it
    says the last chunk, not cut at the size the file list showed."""
    store = tempfile.mkdtemp(prefix="korvel-e2e-store-")
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    name = "system.log"   # last in the list, which is sorted by name
    listed = b"".join(b"%02d:00:00 system,info device started\r\n" % h for h in range(24))
    with open(os.path.join(store, name), "wb") as f:
        f.write(listed)
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store, "--fault", "file-growing"]
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        chooser = download_last_file(j, m, w, m.window_box(shown), "log")
        browse_to(j.display, chooser, folder)
        j.capture(chooser, "folder-chosen")
        j.display.key("Return")
        got = os.path.join(folder, name)
        wait_for(lambda: os.path.exists(got) and os.path.getsize(got) > len(listed), 30,
                 "no %s longer than its listed %d bytes was downloaded" % (got, len(listed)))
        # The device's copy stops growing once no read is out.
        time.sleep(1)
        with open(os.path.join(store, name), "rb") as f:
            whole = f.read()
        with open(got, "rb") as f:
            check(f.read() == whole, "the downloaded log differs from the device's (%d bytes, the device's %d)"
                  % (os.path.getsize(got), len(whole)))
        check(not [x for x in j.display.windows() if re.match(ERROR_TITLE, x.name)],
              "an error box shows after the download")
        no_crash(k)
    finally:
        device.stop()
        shutil.rmtree(store, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)


def journey_command_asks_first(j):
    """A command without arguments that asks before it runs (the
    simulator's System > Reboot, public in a description file of the
    journey's own that the command line names): chosen in the launcher, it
    shows the question box titled with its name, and Yes (Return) sends the
    command to the device."""
    desc = os.path.join(j.dir, "reboot.txt")
    with open(desc, "w") as f:
        f.write("[{group:'System', name:'Reboot', title:'Reboot', prio:140,\n"
                " c:[{type:'doit', title:'Reboot', path:[41,3], cmd:0xfe000e, confirm:'Reboot the device?'}]}]\n")
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--verbose"]
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password, "--", windows_path(desc))
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        d = j.display
        d.focus(w)
        m.park_mouse()
        # The description's one service, its group first in the launcher.
        rows = m.launcher_rows(m.shot("launcher"))
        check(rows, "the launcher shows no rows")
        x0, _, x1, _ = m.launcher
        top, bottom = rows[0]
        m.twice((w, (x0 + x1) // 2, (top + bottom) // 2), lambda: popups(j), 5,
                "the launcher group 'System' opened no popup")
        pop = popups(j)[-1]
        d.xdo("windowraise", pop.id)
        pimg = j.capture(pop, "launcher-popup")
        prows = m.rows(pimg, 4, pimg.width - 4, 2, pimg.height - 2)
        check(prows, "the popup of 'System' shows no rows")
        top, bottom = prows[0]
        d.click(pop, pimg.width // 2, (top + bottom) // 2)
        try:
            d.window(r"^Reboot$", 10)
        except Failed:
            m.shot("no-question")
            raise Failed("choosing System > Reboot showed no question box")
        close_box(j, r"^Reboot$")

        def sent():
            with open(device.log_path, errors="replace") as f:
                return "reboot requested" in f.read()
        wait_for(sent, 10, "Yes in the question box sent no command to the device")
        no_crash(k)
    finally:
        device.stop()


def download_last_file(j, m, w, box, what):
    """The file list's last row selected (End) and its context menu's last
    entry, "Download": the folder chooser, settled."""
    j.display.key("End")
    time.sleep(0.5)
    row = m.selected_row(m.shot("%s-selected" % what), box)
    j.display.click(w, box[0] + 80, row, button=3)
    menu = wait_for(lambda: popups(j), 10, "no context menu on the file list")[-1]
    j.capture(menu, "%s-context-menu" % what)
    j.display.key("Up", "Return")
    chooser = j.display.window(r"^Browse for Folder$", 20)
    j.display.settle(chooser)
    return chooser


def journey_download_to_typed_folder(j):
    """Download with the path of a folder typed in the folder chooser's
    "Folder:" field (Tab from the tree) and Enter: the file lands in that
    folder, not in the one selected in the tree (the desktop). A typed
    folder that is not there is named in a message and the chooser stays
    open for another. A name alone is a folder under the selected one, the
    chooser's own first selection, the desktop, too."""
    store = tempfile.mkdtemp(prefix="korvel-e2e-store-")
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    name = "typed-folder.txt"   # last in the list, which is sorted by name
    sent = b"".join(b"%04d downloaded into a typed folder\r\n" % i for i in range(200))
    with open(os.path.join(store, name), "wb") as f:
        f.write(sent)
    users = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users")
    made = []

    def on_desktop():
        return [p for p in (os.path.join(users, u, "Desktop", name) for u in os.listdir(users)) if os.path.exists(p)]
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store]
    d = j.display
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        box = m.window_box(shown)

        def typed_folder():
            chooser = download_last_file(j, m, w, box, "typed")
            d.key("Tab")
            d.type(windows_path(folder))
            j.capture(chooser, "folder-typed")
            d.key("Return")
            got = os.path.join(folder, name)
            try:
                wait_for(lambda: os.path.exists(got) and os.path.getsize(got) == len(sent), 30, "")
            except Failed:
                raise Failed("no %s of %d bytes was downloaded into the typed folder; on the desktop: %s"
                             % (got, len(sent), on_desktop()))
            with open(got, "rb") as f:
                check(f.read() == sent, "the downloaded file differs from the device's")
            check(not on_desktop(), "the file landed on the desktop too: %s" % on_desktop())
        j.part("typed-folder", typed_folder)

        def missing_folder():
            # The focus back in the list, a click below its rows.
            d.click(w, box[0] + 80, box[3] - 45)
            chooser = download_last_file(j, m, w, box, "missing")
            missing = os.path.join(folder, "not-there")
            d.key("Tab")
            d.type(windows_path(missing))
            d.key("Return")

            def choosers():
                return [x for x in d.windows() if x.name == "Browse for Folder"]
            try:
                wait_for(lambda: len(choosers()) == 2, 10, "")
            except Failed:
                m.shot("no-message")
                raise Failed("the typed folder %s that is not there was taken without a word (windows: %s; "
                             "on the desktop: %s)" % (missing, d.windows(), on_desktop()))
            j.capture(choosers()[-1], "not-there")
            d.key("Return")
            wait_for(lambda: len(choosers()) == 1, 10, "the message on the missing folder did not close")
            j.capture(chooser, "chooser-stays")
            check(not os.path.exists(missing) and not on_desktop(),
                  "a file was downloaded for a folder that is not there")
            d.key("Escape")
            d.window(r"^Browse for Folder$", 10, gone=True)
        j.part("missing-folder", missing_folder)

        def name_under_selected():
            d.click(w, box[0] + 80, box[3] - 45)
            chooser = download_last_file(j, m, w, box, "under")
            under = os.path.join(folder, "under")
            os.mkdir(under)
            browse_to(d, chooser, folder)
            d.key("Tab")
            d.type("under")
            j.capture(chooser, "name-typed")
            d.key("Return")
            got = os.path.join(under, name)
            wait_for(lambda: os.path.exists(got) and os.path.getsize(got) == len(sent), 30,
                     "no %s of %d bytes was downloaded into the folder named under the selected one" % (got, len(sent)))
        j.part("name-under-selected", name_under_selected)

        def name_under_desktop():
            # A folder the tree lists under "Desktop", named alone in the
            # field while the desktop is still selected.
            under = [os.path.join(users, u, "Desktop", "korvel-e2e-ukdl") for u in os.listdir(users)
                     if os.path.isdir(os.path.join(users, u, "Desktop"))]
            for f in under:
                os.makedirs(f, exist_ok=True)
            made.extend(under)
            d.click(w, box[0] + 80, box[3] - 45)
            chooser = download_last_file(j, m, w, box, "desktop")
            d.key("Tab")
            d.type("korvel-e2e-ukdl")
            j.capture(chooser, "name-typed-under-desktop")
            d.key("Return")

            def landed():
                return [f for f in under if os.path.exists(os.path.join(f, name))
                        and os.path.getsize(os.path.join(f, name)) == len(sent)]
            try:
                wait_for(landed, 30, "")
            except Failed:
                shown = [x for x in d.windows() if x.name == "Browse for Folder"]
                if len(shown) == 2:
                    j.capture(shown[-1], "desktop-refused")
                raise Failed("no %s of %d bytes was downloaded into the folder named under the desktop (%s); "
                             "chooser windows: %d" % (name, len(sent), under, len(shown)))
        j.part("name-under-desktop", name_under_desktop)
        no_crash(k)
    finally:
        device.stop()
        for stray in on_desktop():
            os.remove(stray)
        for f in made:
            shutil.rmtree(f, ignore_errors=True)
        shutil.rmtree(store, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)


def name_cells(m, img, box):
    """The rows of the File List's File Name column (its header's widest
    column) as (middle y, ink) from the top, the ink as text_band gives a
    text's: each band of rows below the header with ink in the cell."""
    y = header_row(m, img, box)
    edges = [box[0] + 2] + header_edges(img, box, y)
    spans = [(b - a, a, b) for a, b in zip(edges, edges[1:])]
    check(spans, "no columns in the File List's header")
    _, left, right = max(spans)
    white = (255, 255, 255)
    x0, x1 = left + 1, right - 3
    row = y
    while row < box[3] and img.pixel(x0, row) != white:
        row += 1
    cells, band = [], []
    for yy in range(row, box[3] - 30):
        xs = [x for x in range(x0, x1) if img.pixel(x, yy) != white]
        # A grid line crosses the whole cell: no text there.
        if xs and len(xs) < (x1 - x0) * 9 // 10:
            band.append((yy, xs))
            continue
        if band:
            columns = set(x for _, xs in band for x in xs)
            first, last = min(columns), max(columns)
            cells.append(((band[0][0] + band[-1][0]) // 2,
                          "".join("#" if x in columns else "." for x in range(first, last + 1))))
            band = []
    return cells


def red_text_ink(img, box):
    """The ink of the red text in the lowest strip of the window at box (its
    status line): the columns from the first pure-red pixel's to the last's,
    counting every pixel not the strip's face colour."""
    x0, y0, x1, y1 = box
    reds = [(x, y) for y in range(y1 - 30, y1) for x in range(x0, x1)
            if img.pixel(x, y)[0] > 200 and max(img.pixel(x, y)[1:]) < 80]
    check(reds, "no red text in the status line")
    top, bottom = min(y for _, y in reds), max(y for _, y in reds)
    left, right = min(x for x, _ in reds), max(x for x, _ in reds)
    face = img.pixel(left - 2, top - 2)
    columns = set(x for y in range(top - 1, bottom + 2) for x in range(left - 2, right + 3)
                  if img.pixel(x, y) != face)
    first, last = min(columns), max(columns)
    return "".join("#" if x in columns else "." for x in range(first, last + 1))


def journey_disguised_file_name(j):
    """A device file named "invoice", U+202E, "fdp.exe", which drawn as it
    stands reads "invoiceexe.pdf": the File List shows its name as the log
    writes it, "invoice\\u202efdp.exe", and Copy refuses it with the reason
    in red in the list's status line; nothing of it reaches this computer."""
    store = tempfile.mkdtemp(prefix="korvel-e2e-store-")
    name = "invoice\u202efdp.exe"
    with open(os.path.join(store, name), "wb") as f:
        f.write(b"MZ this is no invoice\r\n")
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store]
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        box = m.window_box(shown)
        visible = "invoice\\u202efdp.exe"
        want = ink_alone(j, visible, 96)

        def row_shows_the_escape():
            img = m.shot("file-list-rows")
            rows = [y for y, ink in name_cells(m, img, m.window_box(img)) if ink == want]
            check(rows, "no row of the File List shows the ink of %r:\n      %s" % (visible, want))
            return rows[0]
        row = polled(row_shows_the_escape, 20)

        tools = m.toolbar(shown, box)
        check(len(tools) >= 4, "the file list's toolbar shows %d buttons, not Filter, Copy, Paste and Upload..."
              % len(tools))
        j.display.glide(w, box[0] + 80, row)
        j.display.click(w, box[0] + 80, row)
        left, right, ty = tools[1]
        j.display.glide(w, (left + right) // 2, ty)
        j.display.click(w, (left + right) // 2, ty)
        reason = 'Not copied: "%s" reorders its text' % visible

        def refused():
            img = m.shot("copy-refused")
            got, want = red_text_ink(img, m.window_box(img)), ink_alone(j, reason, 96)
            check(got == want, "the status line shows the ink\n      %s\n    not that of %r\n      %s"
                  % (got, reason, want))
        polled(refused, 20)
        check(k.has(r'refused "invoice\\u202efdp\.exe"'), "the log does not name the refused file")
        temp = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users")
        planted = [os.path.join(d, f) for d, _, fs in os.walk(temp) for f in fs if "fdp.exe" in f]
        check(not planted, "the refused file reached this computer: %s" % planted)
        no_crash(k)
    finally:
        device.stop()
        shutil.rmtree(store, ignore_errors=True)


def red_status_starts(j, m, what, reason):
    """The status line's red text, in a capture named what, is the start of
    reason's ink: a reason longer than the list is wide shows its start."""
    img = m.shot(what)
    got, want = red_text_ink(img, m.window_box(img)), ink_alone(j, reason, 96)
    check(len(got) > 100 and want.startswith(got[:100]),
          "the status line shows the ink\n      %s\n    not the start of that of %r\n      %s" % (got, reason, want))


def journey_copy_writes_the_shown_name(j):
    """A device that lists a file as "aaa-report.pdf" whose basename (the
    name a copy would be saved under) is "aaa-report.pdf.exe" (the
    simulator's fault file-other-basename): Copy refuses it with the reason
    in red in the File List's status line, and no file of either name
    reaches this computer."""
    store = tempfile.mkdtemp(prefix="korvel-e2e-store-")
    name = "aaa-report.pdf"
    with open(os.path.join(store, name), "wb") as f:
        f.write(b"MZ this is no report\r\n")
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store, "--fault", "file-other-basename"]
    users = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users")

    def written():
        return [os.path.join(d, f) for d, _, fs in os.walk(users) for f in fs if f.startswith(name)]
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        box = m.window_box(shown)

        # The first row (the list is sorted by name) selected: a click below
        # the rows gives the list the focus.
        j.display.click(w, box[0] + 80, box[3] - 45)
        j.display.key("Home")
        time.sleep(0.5)
        row = m.selected_row(m.shot("report-selected"), box)
        tools = m.toolbar(shown, box)
        check(len(tools) >= 4, "the file list's toolbar shows %d buttons, not Filter, Copy, Paste and Upload..."
              % len(tools))
        left, right, ty = tools[1]
        j.display.glide(w, (left + right) // 2, ty)
        j.display.click(w, (left + right) // 2, ty)
        reason = 'Not copied: "%s" would be saved as "%s.exe"' % (name, name)

        polled(lambda: red_status_starts(j, m, "copy-refused", reason), 20)
        check(k.has(r'refused "aaa-report\.pdf" would be saved as "aaa-report\.pdf\.exe"'),
              "the log does not name the refused file")
        check(not written(), "the refused file reached this computer: %s" % written())
        no_crash(k)
    finally:
        device.stop()
        shutil.rmtree(store, ignore_errors=True)


def journey_download_cut_by_lost_link(j):
    """The link is lost while a file is downloaded into a chosen folder (the
    simulator's fault file-cut-link, past the first 200,000 bytes): the
    folder holds neither the file's name nor its partial file, and the
    process that takes the session over says which file did not finish."""
    store = tempfile.mkdtemp(prefix="korvel-e2e-store-")
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    name = "zz-big60.bin"   # last in the list, which is sorted by name
    with open(os.path.join(store, name), "wb") as f:
        f.write(os.urandom(2 << 20))
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store, "--fault", "file-cut-link"]
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        chooser = download_last_file(j, m, w, m.window_box(shown), "big")
        browse_to(j.display, chooser, folder)
        j.capture(chooser, "folder-chosen")
        mark = k.mark()
        j.display.key("Return")
        k.wait_log(r"^Router .* has been disconnected", 60, mark)
        try:
            told = j.display.window(r"^Download did not finish$", 30)
        except Failed:
            j.capture_all("no-message")
            raise Failed("no message says that %s did not finish; the folder holds %s"
                         % (name, sorted(os.listdir(folder))))
        j.capture(told, "did-not-finish")
        check(k.has(r"download cut short: .*\\zz-big60\.bin$"), "the log does not name the file cut short")
        left = sorted(os.listdir(folder))
        check(not left, "the cut download left %s in the folder (%s)"
              % (left, [os.path.getsize(os.path.join(folder, x)) for x in left]))
        no_crash(k)
    finally:
        device.stop()
        shutil.rmtree(store, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)


def journey_download_names_what_it_passed_over(j):
    """Three files downloaded at once (the list's last three rows, Download,
    the folder typed in the chooser) into a folder where one cannot be written (a folder of its
    name stands there) and another has all its partial names taken
    ("<name>.part" to "<name>.9.part", another program's): the third
    arrives, and once the job ends the File List's status line says in red,
    in place of "Downloading as ...", how many arrived and which did not and
    why. What stood in the way stays as it was."""
    store = os.path.join(j.dir, "store")
    os.makedirs(store, exist_ok=True)
    # The chooser's field takes what its width shows: a short path.
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    for name in ("zx-blocked.txt", "zy-fine.txt", "zz-taken.txt"):
        with open(os.path.join(store, name), "wb") as f:
            f.write(b"%s, 65 bytes or so, as the device holds it\r\n" % name.encode())
    os.mkdir(os.path.join(folder, "zx-blocked.txt"))
    taken = ["zz-taken.txt.part"] + ["zz-taken.txt.%d.part" % n for n in range(1, 10)]
    for name in taken:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"another program's")
    device = Device(os.path.join(j.dir, "devsim.log"))
    device.RUN_ARGS = Device.RUN_ARGS + ["--sandbox", store]
    d = j.display
    try:
        device.start()
        k = j.korvel(device.address, "admin", device.password)
        w = main_window(j, k, device=device)
        m = MainWindow(j, w)
        shown = m.open(("Files",), "file-list")
        box = m.window_box(shown)
        # A click below the rows gives the list the focus; the list is sorted
        # by name, the three files its last rows. The context menu's last
        # entry is "Download".
        d.click(w, box[0] + 80, box[3] - 45)
        d.key("End", "shift+Up", "shift+Up")
        time.sleep(0.5)
        row = m.selected_row(m.shot("three-selected"), box)
        d.click(w, box[0] + 80, row, button=3)
        menu = wait_for(lambda: popups(j), 10, "no context menu on the file list")[-1]
        j.capture(menu, "context-menu")
        d.key("Up", "Return")
        chooser = d.window(r"^Browse for Folder$", 20)
        d.settle(chooser)
        d.key("Tab")
        d.type(windows_path(folder))
        j.capture(chooser, "folder-typed")
        d.key("Return")
        try:
            d.window(r"^Browse for Folder$", 10, gone=True)
        except Failed:
            j.capture_all("chooser-stays")
            raise Failed("the folder chooser did not take the typed folder %s" % windows_path(folder))
        got = os.path.join(folder, "zy-fine.txt")
        wait_for(lambda: os.path.exists(got) and os.path.getsize(got) > 0, 30, "zy-fine.txt was not downloaded")
        reason = ('1 of 3 files arrived. Not downloaded: "zx-blocked.txt": a folder of that name is in the way '
                  '(and 1 more)')

        polled(lambda: red_status_starts(j, m, "download-ended", reason), 20)
        check(k.has(r"could not open local file <.*\\zx-blocked\.txt>: a folder of that name is in the way"),
              "the log does not name the file passed over")
        check(os.path.isdir(os.path.join(folder, "zx-blocked.txt")), "the folder in the way is gone")
        for name in taken:
            with open(os.path.join(folder, name), "rb") as f:
                check(f.read() == b"another program's", "%s was written over" % name)
        left = sorted(set(os.listdir(folder)) - set(taken) - {"zx-blocked.txt", "zy-fine.txt"})
        check(not left, "the download left %s in the folder" % left)
        no_crash(k)
    finally:
        device.stop()
        shutil.rmtree(folder, ignore_errors=True)


def browse_to(display, chooser, folder):
    """Walks the folder chooser's tree to a local folder by keyboard: from
    the desktop down to the root "/", then each part of the path, expanded
    (Right, Right to the first child) and found by typing its name. Each
    step waits for the tree to show the last one."""
    display.key("Down")
    display.settle(chooser)
    for part in folder.strip("/").split("/"):
        display.key("Right")
        display.settle(chooser)
        display.key("Right")
        display.settle(chooser)
        # The tree takes letters less than half a second apart as one name:
        # sent at once, they stay one name on a loaded machine too.
        display.type(part, delay=1)
        # A pause ends the tree's type-ahead, so the next name starts afresh.
        time.sleep(1.3)
        display.settle(chooser)


def journey_terminal(j):
    """A terminal console: it logs in to the device's console, shows its
    prompt, and what the user types comes back on the screen."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("New Terminal",), "terminal")
    k.wait_log(r"^login reply", 20)
    # A new terminal takes the keys at once: no click into it first.
    j.display.type("size")
    j.display.key("Return")
    m.changed("typed", m.mdi_image(shown), why="the terminal shows nothing of what was typed")
    check(k.proc.poll() is None, "the program ended")
    no_crash(k)


def journey_session(j):
    """A window open, Session > Save As... a new session "journey", Exit;
    started again with that session, the window is back where it was."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("Interfaces",), "interface-list")
    box = m.window_box(shown)
    j.display.menu(w, SESSION, SAVE_AS)
    dialog = j.display.window(r"^Save Session As$", 20)
    j.capture(dialog, "save-dialog")
    # The dialog opens in the sessions folder with the file name selected.
    j.display.type("journey")
    j.display.key("Return")
    wait_for(lambda: user_files(r"sessions/journey\.kvw$"), 20, "no session file journey.kvw in the sessions folder")
    size = (w.width, w.height)
    j.display.refresh(w)
    check((w.width, w.height) == size, "saving the session resized the main window from %dx%d to %dx%d"
          % (size + (w.width, w.height)))
    j.display.menu(w, SESSION, EXIT)
    try:
        k.wait_exit(20)
    except Failed:
        pass
    k.stop()
    k2 = j.korvel(j.device.address, "admin", j.device.password, "journey", fresh=False)
    w2 = main_window(j, k2)
    check((w2.width, w2.height) == size,
          "the session reopened at %dx%d, saved at %dx%d" % ((w2.width, w2.height) + size))
    m2 = MainWindow(j, w2, like=m)
    back = m2.opened("reopened", m.mdi_image(m.empty))
    box2 = m2.window_box(back)
    check(box2 and all(abs(a - b) <= 4 for a, b in zip(box, box2)),
          "the reopened window stands at %s, not at %s" % (box2, box))
    no_crash(k2)


def session_after_reconnect(j, name, reconnect):
    """A window open, Session > Save As... a new session `name`, then the
    session handed to a new process (reconnect(k, w) gives its main window):
    it comes back in the session saved as, with that window where it was."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("Interfaces",), "interface-list")
    box = m.window_box(shown)
    save_session_as(j, w, name)
    w2 = reconnect(k, w)
    m2 = MainWindow(j, w2, like=m)
    back = m2.opened("reconnected", m.mdi_image(m.empty))
    box2 = m2.window_box(back)
    check(box2 and all(abs(a - b) <= 4 for a, b in zip(box, box2)),
          "the reconnected session shows its window at %s, not at %s as in %r" % (box2, box, name))
    # The process that handed the session on let go of its file first.
    check(not k.has(r"is held by another process"), "the new process found the session held by the old one")
    no_crash(k)


def journey_session_after_disconnect(j):
    """Save As..., Disconnect and Connect: back in the session saved as."""
    def reconnect(k, w):
        mark = k.mark()
        j.display.menu(w, SESSION, DISCONNECT)
        cw = j.display.window(CONNECT_TITLE, 30)
        j.display.window(r"^admin@", 10, gone=True)
        j.display.settle(cw)
        j.capture(cw, "connect-window")
        # The form holds the session's login: Connect.
        j.display.focus(cw)
        j.display.key("Return")
        return main_window(j, k, mark)
    session_after_reconnect(j, "saved-as", reconnect)


def journey_session_after_lost_link(j):
    """Save As..., the link lost and picked up again: back in the session
    saved as."""
    def reconnect(k, w):
        mark = k.mark()
        j.device.stop()
        try:
            k.wait_log(r"^Router %s has been disconnected" % j.device.address.replace(".", r"\."), 60, mark)
            j.display.window(r"^admin@", 10, gone=True)
        finally:
            j.device.start()
        k.wait_log(r"^Reconnecting\.\.\.\.", 60, mark)
        return main_window(j, k, mark)
    session_after_reconnect(j, "kept-on-loss", reconnect)


def red_ink(img):
    """Pure red pixels: the ink of the connect window's error text."""
    red = b"\xff\x00\x00"
    return sum(1 for i in range(0, len(img.data), 3) if img.data[i:i + 3] == red)


def journey_session_name_stays_in_its_folder(j):
    """A session named on the command line with ".." parts, which would
    climb out of the sessions folder, is refused with the reason in red in
    the connect window's status line: no login, no session file read or
    written outside the folder."""
    evil = "\\".join([".."] * 6 + ["evil-session"])
    k = j.korvel(j.device.address, "admin", j.device.password, evil)
    cw = j.display.window(CONNECT_TITLE, 90)

    def refused():
        check(not k.has(r"^startKeyExchange|^logged in"), "the program logged in with the session %s" % evil)
        check(cw.id in [x.id for x in j.display.windows()], "the connect window went away")
        return red_ink(j.display.grab(cw)) >= 20
    wait_for(refused, 30, "the connect window shows no error in its status line")
    j.capture(cw, "refused")
    time.sleep(3)
    check(not k.has(r"^startKeyExchange|^logged in"), "the program logged in with the session %s" % evil)
    check(not [x for x in j.display.windows() if x.name.startswith("admin@")], "a main window opened")
    check(not user_files(r"evil-session"), "a session file outside the folder: %s" % user_files(r"evil-session"))
    no_crash(k)


def journey_refused_session_name_not_kept(j):
    """A session name with ".." parts is refused, with the reason in red;
    closed (File > Exit) and started again with the address, login and
    password only, the program logs in: the refused name, in the form's
    hidden Session row, refuses no later start."""
    evil = "\\".join([".."] * 6 + ["evil-session"])
    k = j.korvel(j.device.address, "admin", j.device.password, evil)
    cw = j.display.window(CONNECT_TITLE, 90)
    wait_for(lambda: red_ink(j.display.grab(cw)) >= 20, 30, "the connect window shows no error in its status line")
    j.capture(cw, "refused")
    j.display.menu(cw, 0, -1)
    check(k.wait_exit(30) == 0, "File > Exit did not end the program with 0")
    k2 = j.korvel(j.device.address, "admin", j.device.password, fresh=False)
    cw2 = j.display.window(CONNECT_TITLE, 90)
    try:
        k2.wait_log(r"^startServices done", 90)
    except Failed:
        shot = j.capture(cw2, "not-logged-in")
        check(red_ink(shot) < 20, "the second start, without a session, was refused again")
        raise
    j.capture(main_window(j, k2), "logged-in")
    no_crash(k2)


def journey_session_name_past_its_path(j):
    """A session name that a file name holds but whose file's path in the
    sessions folder is past what Windows takes is refused where it is given,
    with the reason in red, as a name too long for a file is: no login, and
    no session that would be lost at its first save."""
    name = "journey-" + "n" * 232
    k = j.korvel(j.device.address, "admin", j.device.password, name)
    cw = j.display.window(CONNECT_TITLE, 90)

    def refused():
        check(not k.has(r"^startKeyExchange|^logged in"), "the program logged in with a session of %d characters"
              % len(name))
        check(cw.id in [x.id for x in j.display.windows()], "the connect window went away")
        return red_ink(j.display.grab(cw)) >= 20
    wait_for(refused, 30, "the connect window shows no error in its status line")
    j.capture(cw, "refused")
    time.sleep(3)
    check(not k.has(r"^startKeyExchange|^logged in"), "the program logged in with a session of %d characters"
          % len(name))
    check(not [x for x in j.display.windows() if x.name.startswith("admin@")], "a main window opened")
    check(not user_files(r"journey-n+"), "a session file: %s" % user_files(r"journey-n+"))
    no_crash(k)


def journey_failed_save_says_so(j):
    """A session whose file cannot be replaced (a folder of that name, not
    empty, made while the session runs, stands where the file goes):
    Session > Exit, with Autosave on Close, does not end in silence: the box
    "Session File" says the session was not saved and asks; Yes (Return)
    ends the program with 0, and what stands there stays as it was."""
    k, w = login(j, "blocked-save")
    sessions = [os.path.join(folder, "sessions")
                for folder, names, _ in os.walk(os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users"))
                if "sessions" in names]
    check(sessions, "no sessions folder in the user's data")
    blocked = os.path.join(sessions[0], "blocked-save.kvw")
    os.makedirs(blocked)
    with open(os.path.join(blocked, "keep"), "w") as f:
        f.write("kept")
    j.display.menu(w, SESSION, EXIT)
    try:
        close_box(j, r"^Session File$")
    except Failed:
        raise Failed("Session > Exit with a session it could not save showed no box")
    check(k.wait_exit(30) == 0, "Yes in the box did not end the program with 0")
    check(k.has(r"^ERROR: settings not saved, .*blocked-save\.kvw kept"), "the log says nothing of the save")
    with open(os.path.join(blocked, "keep")) as f:
        check(f.read() == "kept", "what stood where the session file goes was changed")
    no_crash(k)


def settings_file(messages):
    """The bytes of a settings file: per message (a dict of key -> bytes,
    "id" included), its records in key order (length, key length, key,
    value), then two zero bytes."""
    out = bytearray()
    for message in messages:
        for key in sorted(message):
            value = message[key]
            out += struct.pack("<HB", 1 + len(key) + len(value), len(key)) + key.encode() + value
        out += b"\0\0"
    return bytes(out)


def close_box(j, title):
    """The box of that title, captured, activated by a click on a part of
    its caption that no window above it covers (a main window shown after
    the box may), and closed with Return."""
    box = j.display.window(title, 30)
    j.capture(box, "box")
    stack = j.display.windows()
    above = stack[[w.id for w in stack].index(box.id) + 1:]
    y = box.y + 10
    free = [x for x in range(box.x + 8, box.x + box.width - 80, 4)
            if not any(w.x <= x < w.x + w.width and w.y <= y < w.y + w.height for w in above)]
    check(free, "the caption of the box %r is covered whole" % title)
    j.display.click(box, free[len(free) // 2] - box.x, 10)
    j.display.key("Return")
    j.display.window(title, 10, gone=True)


def click_launcher_entry(m, name):
    """A click on a plain launcher entry of the main window, as a hand does."""
    rows = m.launcher_rows()
    top, bottom = rows[[e if isinstance(e, str) else e[0] for e in LAUNCHER].index(name)]
    x0, _, x1, _ = m.launcher
    m.d.click(m.w, (x0 + x1) // 2, (top + bottom) // 2)


def journey_refused_files_kept(j):
    """A session file of 20,001 settings and a connect window's settings
    file of over 4 MB, beyond what a settings file holds: neither is read,
    a box says so for each, and neither is written over when the session
    starts, nor at its Exit."""
    clear_user_data(os.environ.get("WINEPREFIX", ""))
    folder = user_data_folder(os.environ.get("WINEPREFIX", ""))
    os.makedirs(os.path.join(folder, "sessions"), exist_ok=True)
    session = os.path.join(folder, "sessions", "big.kvw")
    settings = os.path.join(folder, "settings.cfg.kvw")
    files = {
        session: settings_file({"id": struct.pack("<I", i), "k": b"v"} for i in range(20001)),
        settings: settings_file([dict([("id", bytes(4))] + [("p%02d" % n, b"p" * 60000) for n in range(70)])]),
    }
    for path, content in files.items():
        with open(path, "wb") as f:
            f.write(content)
    k = j.korvel(j.device.address, "admin", j.device.password, "big", fresh=False)
    w = main_window(j, k)

    def told():
        close_box(j, r"^Session File$")
        close_box(j, r"^Settings File$")
    j.part("told", told)
    j.display.menu(w, SESSION, EXIT)
    k.wait_exit(30)

    def kept():
        lost = []
        for path, content in files.items():
            with open(path, "rb") as f:
                now = f.read()
            if now != content:
                lost.append("%s of %d bytes, not read, has %d bytes after the session"
                            % (os.path.basename(path), len(content), len(now)))
        check(not lost, "; ".join(lost))
    j.part("kept", kept)
    no_crash(k)


def journey_refused_open_keeps_session(j):
    """Session > Open... of a session file of 20,001 settings, beyond what a
    settings file holds: a box says it was not opened and why, and the
    session on screen stays as it was: its window open where it was, and its
    own file written at Exit; the refused file is left as it is."""
    clear_user_data(os.environ.get("WINEPREFIX", ""))
    folder = user_data_folder(os.environ.get("WINEPREFIX", ""))
    os.makedirs(os.path.join(folder, "sessions"), exist_ok=True)
    big = os.path.join(folder, "sessions", "big.kvw")
    content = settings_file({"id": struct.pack("<I", i), "k": b"v"} for i in range(20001))
    with open(big, "wb") as f:
        f.write(content)
    k = j.korvel(j.device.address, "admin", j.device.password, "kept", fresh=False)
    w = main_window(j, k)
    m = MainWindow(j, w)
    box = m.window_box(m.open(("Interfaces",), "interface-list"))
    j.display.menu(w, SESSION, OPEN)
    dialog = j.display.window(r"^Open Session$", 20)
    j.capture(dialog, "open-dialog")
    j.display.type("big.kvw")
    j.display.key("Return")
    j.part("told", lambda: close_box(j, r"^Session File$"))

    def kept():
        j.display.focus(w)
        shown = m.shot("after-refusal")
        now = m.window_box(shown)
        check(now and all(abs(a - b) <= 4 for a, b in zip(box, now)),
              "after the refused Open the MDI area shows %s, not the window at %s" % (now, box))
    j.part("windows-kept", kept)
    j.display.menu(w, SESSION, EXIT)
    k.wait_exit(30)

    def files():
        check(user_files(r"sessions/kept\.kvw$"), "the session's own file kept.kvw was not written at Exit")
        with open(big, "rb") as f:
            check(f.read() == content, "the refused big.kvw was written over")
    j.part("files", files)
    no_crash(k)


def other_main_window(j, k, others):
    """The main window of k's session that is none of the windows `others`."""
    k.wait_log(r"^startServices done", 90)
    ids = [o.id for o in others]

    def look():
        found = [x for x in j.display.windows() if x.name.startswith("admin@") and x.id not in ids]
        return found[-1] if found else None
    w = wait_for(look, 30, "no second main window")
    j.display.settle(w)
    return w


def journey_session_in_two_processes(j):
    """A session open in one process and started again in a second (as New
    Korvel or Connect To All do): the second says so in a box and opens
    beside the first, not over it; the first ends with its window open, the
    second closes all its windows and ends: the next start finds the first's
    window, as nothing else wrote the file."""
    k1, w1 = login(j, "shared")
    m1 = MainWindow(j, w1)
    m1.open(("Interfaces",), "interface-list")
    mark = k1.mark()
    j.display.menu(w1, SESSION, SAVE)
    k1.wait_log(r"^settings saved", 20, mark)
    k2 = j.korvel(j.device.address, "admin", j.device.password, "shared", fresh=False)
    w2 = other_main_window(j, k2, [w1])
    j.part("told", lambda: close_box(j, r"^Session File$"))

    def beside():
        j.display.refresh(w1)
        j.display.refresh(w2)
        j.capture(w2, "second")
        check((w2.x, w2.y) != (w1.x, w1.y), "the second main window stands exactly over the first, at %d,%d"
              % (w1.x, w1.y))
    j.part("beside", beside)
    # The first ends by its launcher's Exit, brought to the front first
    # (as from the task bar: the second may cover it whole).
    j.display.xdo("windowraise", w1.id)
    click_launcher_entry(m1, "Exit")
    k1.wait_exit(30)
    j.display.menu(w2, SESSION, CLOSE_ALL)
    time.sleep(1)
    j.display.menu(w2, SESSION, EXIT)
    k2.wait_exit(30)
    k3 = j.korvel(j.device.address, "admin", j.device.password, "shared", fresh=False)
    w3 = main_window(j, k3)
    m3 = MainWindow(j, w3, like=m1)
    m3.opened("reopened", m1.mdi_image(m1.empty))
    for k in (k1, k2, k3):
        no_crash(k)


def journey_second_process_beside_maximized(j):
    """A session open maximized in one process and started again in a
    second: the second opens in front in its own normal place, not
    maximized over the first; the first shows around it."""
    k1, w1 = login(j, "wide")
    # Maximized as a hand does it: a double click on the caption.
    j.display.click(w1, max(8, w1.width // 3), 10, count=2)

    def maximized():
        j.display.refresh(w1)
        root = j.display.run(["xwininfo", "-root"])
        width = int(re.search(r"Width:\s+(\d+)", root).group(1))
        return w1.width >= width
    wait_for(maximized, 10, "the double click on the caption did not maximize the main window")
    j.display.settle(w1)
    mark = k1.mark()
    j.display.menu(w1, SESSION, SAVE)
    k1.wait_log(r"^settings saved", 20, mark)
    k2 = j.korvel(j.device.address, "admin", j.device.password, "wide", fresh=False)
    w2 = other_main_window(j, k2, [w1])
    j.part("told", lambda: close_box(j, r"^Session File$"))

    def beside():
        j.display.refresh(w1)
        j.display.refresh(w2)
        j.capture(w2, "second")
        first, second = (w1.x, w1.y, w1.width, w1.height), (w2.x, w2.y, w2.width, w2.height)
        check(second != first, "the second main window stands exactly over the maximized first, at %s" % (first,))
        check(w2.width < w1.width and w2.height < w1.height,
              "the second main window (%dx%d) is as large as the maximized first (%dx%d): it hides it"
              % (w2.width, w2.height, w1.width, w1.height))
    j.part("beside", beside)
    j.display.menu(w2, SESSION, EXIT)
    k2.wait_exit(30)
    j.display.menu(w1, SESSION, EXIT)
    k1.wait_exit(30)
    for k in (k1, k2):
        no_crash(k)


def settings_messages(data):
    """The messages of a settings file's bytes, each a dict of key -> value,
    as settings_file writes them."""
    messages, message, pos = [], {}, 0
    while pos + 2 <= len(data):
        size = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        if size == 0:
            messages.append(message)
            message = {}
            continue
        keylen = data[pos]
        check(1 + keylen <= size and pos + size <= len(data), "a broken record at byte %d of a settings file" % pos)
        message[data[pos + 1:pos + 1 + keylen].decode()] = data[pos + 1 + keylen:pos + size]
        pos += size
    return messages


# A WINDOWPLACEMENT as the settings keep it ("winsize"): length, flags,
# showCmd, the minimized and maximized corners, the normal rectangle.
PLACEMENT = struct.Struct("<III2i2i4i")
SW_SHOWNORMAL, SW_SHOWMAXIMIZED = 1, 3


def caption_ink(img, depth):
    """Columns of a window's picture, in its caption's left two thirds (the
    icon and the title, not the buttons), that hold more than one colour
    between the frame above and the caption's lowest rows: the caption's
    ink, however its fill runs across."""
    top, bottom = depth // 4, depth - 3
    return sum(1 for x in range(depth // 4, img.width * 2 // 3)
               if len({img.pixel(x, y) for y in range(top, bottom)}) > 1)


def journey_second_process_beside_full_first(j):
    """At 144 DPI on this screen a main window's first size is the whole
    work area, not maximized. The session open so in one process and started
    again in a second: the second opens moved down and right and smaller,
    inside the screen, so that the first's caption shows above its own.
    Then, with the first maximized, a session whose file says maximized
    opens in its normal place beside it, and after Exit its file still says
    maximized, in the normal place it had."""
    k1, w1 = login(j, "full", dpi=144)
    d = j.display

    def fills():
        d.refresh(w1)
        check((w1.x, w1.y) == (0, 0) and w1.width >= d.width - 2 and w1.height >= d.height - 2,
              "at 144 DPI the first main window does not fill the %dx%d screen: %s" % (d.width, d.height, w1))
    # The fault needs it: without it this journey proves nothing.
    fills()
    alone = j.capture(w1, "first-alone")
    mark = k1.mark()
    d.menu(w1, SESSION, SAVE)
    k1.wait_log(r"^settings saved", 20, mark)
    # A session saved maximized, at 96 DPI units.
    folder = user_data_folder(os.environ.get("WINEPREFIX", ""))
    kept = os.path.join(folder, "sessions", "kept.kvw")
    normal = (100, 80, 700, 500)
    with open(kept, "wb") as f:
        f.write(settings_file([{"id": struct.pack("<I", 0),
                                "winsize": PLACEMENT.pack(44, 0, SW_SHOWMAXIMIZED, -1, -1, -1, -1, *normal)}]))

    k2 = j.korvel(j.device.address, "admin", j.device.password, "full", fresh=False)
    w2 = other_main_window(j, k2, [w1])
    j.part("told", lambda: close_box(j, r"^Session File$"))

    def both_captions(first, second, what, depth):
        """The second in front of the first, inside the screen, below the
        first's caption (`depth` rows of the window from its top edge,
        frame and caption), which shows its icon and title as it did with
        the first alone."""
        # Brought to the front as from the task bar: which window a box's
        # end leaves in front is not what is judged here.
        d.xdo("windowraise", second.id)
        time.sleep(0.5)
        d.refresh(first)
        d.refresh(second)
        stack = [w.id for w in d.windows()]
        check(first.id in stack and second.id in stack and stack.index(second.id) > stack.index(first.id),
              "the second main window is not in front of the first: %s" % d.windows())
        check(second.x >= 0 and second.y >= 0 and second.x + second.width <= d.width
              and second.y + second.height <= d.height,
              "the second main window %s is not inside the %dx%d screen" % (second, d.width, d.height))
        check(depth >= 16 and second.y >= first.y + depth and second.x > first.x,
              "the second main window %s stands over the first %s: its caption is hidden" % (second, first))
        shown = j.capture(first, what + "-first")
        own, seen = caption_ink(alone, depth), caption_ink(shown, depth)
        check(own > 20 and seen * 2 >= own,
              "the first main window's caption shows %d inked columns above the second, %d alone" % (seen, own))
        check(caption_ink(j.capture(second, what + "-second"), depth) > 20,
              "the second main window's caption holds no title")
    # How far down the first a second one stands is the depth of a caption
    # where it is beside it (a caption at 144 DPI is deeper than 16 rows).
    d.refresh(w1)
    d.refresh(w2)
    caption = w2.y - w1.y
    j.part("beside", lambda: both_captions(w1, w2, "held", caption))
    d.menu(w2, SESSION, EXIT)
    k2.wait_exit(30)

    # Maximized as a hand does it: a double click on the caption.
    d.click(w1, max(8, w1.width // 3), 10, count=2)
    wait_for(lambda: d.refresh(w1).x < 0 or w1.width > d.width, 10,
             "the double click on the caption did not maximize the main window")
    d.settle(w1)
    alone = j.capture(w1, "first-maximized")
    k3 = j.korvel(j.device.address, "admin", j.device.password, "kept", fresh=False)
    w3 = other_main_window(j, k3, [w1])
    j.part("beside-maximized", lambda: both_captions(w1, w3, "maximized", caption if caption >= 16 else 40))
    d.menu(w3, SESSION, EXIT)
    k3.wait_exit(30)

    def still_maximized():
        with open(kept, "rb") as f:
            messages = settings_messages(f.read())
        check(messages and "winsize" in messages[0], "kept.kvw holds no placement after Exit")
        value = messages[0]["winsize"]
        check(len(value) == PLACEMENT.size, "kept.kvw's placement is %d bytes" % len(value))
        placement = PLACEMENT.unpack(value)
        check(placement[2] == SW_SHOWMAXIMIZED,
              "kept.kvw, saved maximized and opened beside a maximized window, says showCmd %d after Exit"
              % placement[2])
        check(placement[7:] == normal, "kept.kvw's normal place became %s, not %s" % (placement[7:], normal))
    j.part("kept-maximized", still_maximized)
    d.menu(w1, SESSION, EXIT)
    k1.wait_exit(30)
    for k in (k1, k2, k3):
        no_crash(k)


def journey_session_name_beyond_ascii(j):
    """A session named "Wien-S\u00fcd" (on the command line, through the
    connect form) is saved, by Session > Save, in the file of that whole
    name, not in one whose letters past ASCII became dots (which "Wien-S\u00f6d"
    would share); started again with the name, the session is read from it."""
    name = "Wien-S\u00fcd"
    k, w = login(j, name)
    m = MainWindow(j, w)
    m.open(("Interfaces",), "interface-list")
    mark = k.mark()
    j.display.menu(w, SESSION, SAVE)
    k.wait_log(r"^settings saved", 20, mark)
    saved = [os.path.basename(f) for f in user_files(r"sessions[/\\][^/\\]*\.kvw$")]
    check(saved == [name + ".kvw"], "the session was saved as %r, not as %r" % (saved, name + ".kvw"))
    k2, w2, m2 = session_again(j, k, m, name)
    m2.opened("reopened", m.mdi_image(m.empty))
    no_crash(k)
    no_crash(k2)


def journey_session_name_past_the_code_page(j):
    """A session named with letters the system's code page lacks (Cyrillic
    and a decomposed "caf\u00e9"), on the command line through the connect
    form, logs in and is saved by Session > Save in the file of that whole
    name; started again with only the address, login and password, the
    form's settings give the whole name back and the session is read from
    that file."""
    name = "\u041c\u043e\u0441\u043a\u0432\u0430-cafe\u0301"
    k, w = login(j, name)
    m = MainWindow(j, w)
    m.open(("Interfaces",), "interface-list")
    mark = k.mark()
    j.display.menu(w, SESSION, SAVE)
    k.wait_log(r"^settings saved", 20, mark)
    saved = [os.path.basename(f) for f in user_files(r"sessions[/\\][^/\\]*\.kvw$")]
    check(saved == [name + ".kvw"], "the session was saved as %r, not as %r" % (saved, name + ".kvw"))
    j.display.menu(m.w, SESSION, EXIT)
    try:
        k.wait_exit(20)
    except Failed:
        pass
    k.stop()
    k2 = j.korvel(j.device.address, "admin", j.device.password, fresh=False)
    w2 = main_window(j, k2)
    m2 = MainWindow(j, w2, like=m)
    m2.opened("reopened", m.mdi_image(m.empty))
    saved = [os.path.basename(f) for f in user_files(r"sessions[/\\][^/\\]*\.kvw$")]
    check(saved == [name + ".kvw"], "the second start kept sessions %r, not only %r" % (saved, name + ".kvw"))
    no_crash(k)
    no_crash(k2)


def short_name(path):
    """The 8.3 name Wine gives the file at that Unix path, as "dir /x" of
    its folder (through Z:) lists it before the long name."""
    folder, name = os.path.split(path)
    out = subprocess.run(["wine", "cmd", "/c", "dir", "/x", "Z:" + folder.replace("/", "\\")],
                         capture_output=True, timeout=60, stdin=subprocess.DEVNULL).stdout
    for line in out.decode("utf-8", "replace").replace("\r", "").splitlines():
        words = line.split()
        if len(words) >= 2 and words[-1] == name:
            return words[-2]
    return ""


def journey_session_held_by_any_spelling(j):
    """A session open in one process is held under every spelling of its
    file: a second process given the file's 8.3 short name, or its folder
    through another drive letter (Wine's Z:), says the session is open in
    another Korvel and keeps no file; the first's windows are what the
    file holds."""
    k1, w1 = login(j, "hostile-session-long")
    m1 = MainWindow(j, w1)
    m1.open(("Interfaces",), "interface-list")
    mark = k1.mark()
    j.display.menu(w1, SESSION, SAVE)
    k1.wait_log(r"^settings saved", 20, mark)
    file = user_files(r"sessions[/\\]hostile-session-long\.kvw$")
    check(len(file) == 1, "no session file hostile-session-long.kvw: %s" % file)
    short = short_name(file[0])
    check(short.upper().endswith(".KVW") and short.upper() != "HOSTILE-SESSION-LONG.KVW",
          "no short name for %s: %r" % (file[0], short))
    folder = "Z:" + os.path.dirname(file[0]).replace("/", "\\")
    spellings = [("short-name", short[:-4]), ("second-drive", folder + "\\hostile-session-long")]
    for what, session in spellings:
        def step(session=session):
            k = j.korvel(j.device.address, "admin", j.device.password, session, fresh=False)
            try:
                other_main_window(j, k, [w1])
                wait_for(lambda: k.has(r"is held by another process"), 20,
                         "the session %s was not found held by the first process" % session)
                close_box(j, r"^Session File$")
                no_crash(k)
            finally:
                k.stop()
        j.part(what, step)
    no_crash(k1)


def save_session_as(j, w, name):
    """Session > Save As... a new session of that name: its file."""
    j.display.menu(w, SESSION, SAVE_AS)
    j.display.window(r"^Save Session As$", 20)
    j.display.type(name)
    j.display.key("Return")
    return wait_for(lambda: user_files(r"sessions/%s\.kvw$" % name), 20,
                    "no session file %s.kvw in the sessions folder" % name)[0]


def session_again(j, k, m, name):
    """Session > Exit, then the program started again with the session:
    the new process, its main window and the window's parts (found as in m)."""
    j.display.menu(m.w, SESSION, EXIT)
    try:
        k.wait_exit(20)
    except Failed:
        pass
    k.stop()
    k2 = j.korvel(j.device.address, "admin", j.device.password, name, fresh=False)
    w2 = main_window(j, k2)
    return k2, w2, MainWindow(j, w2, like=m)


def journey_session_traffic(j):
    """Two services whose titles begin alike ("Interface List" and "Interface
    Traffic" shared a key): the traffic table saved in a session comes back
    as the traffic table, not the interface list."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("Traffic",), "traffic")
    box = m.window_box(shown)
    check(box, "no traffic window in the MDI area")
    save_session_as(j, w, "traffic")
    k2, w2, m2 = session_again(j, k, m, "traffic")
    back = m2.opened("reopened", m.mdi_image(m.empty))
    box2 = m2.window_box(back)
    check(box2, "no window came back in the MDI area")
    # Its column titles and toolbar, below the caption (the caption's colour
    # follows the focus, the rows' values the device's counters).
    top, top2 = m.caption_bottom(shown, box), m2.caption_bottom(back, box2)
    width = min(box[2] - box[0], box2[2] - box2[0]) - 8
    was = shown.crop(box[0] + 4, top, width, 40)
    now = back.crop(box2[0] + 4, top2, width, 40)
    was.save(os.path.join(j.dir, "saved-columns.png"))
    now.save(os.path.join(j.dir, "reopened-columns.png"))
    check(now.differing(was) * 20 < width * 40,
          "the reopened window is another one: %d of %d pixels of its column titles differ"
          % (now.differing(was), width * 40))
    no_crash(k2)


def journey_session_saved_again(j):
    """Session > Save, again and again, with a tabbed list open: the session
    file keeps its size, in this process and in the next one that opened
    the session and reopened the list."""
    k, w = login(j)
    m = MainWindow(j, w)
    m.open(("Firewall",), "firewall")
    path = save_session_as(j, w, "again")
    k.wait_log(r"^settings saved", 20)
    first = os.path.getsize(path)

    def save(k, w, n):
        mark = k.mark()
        j.display.menu(w, SESSION, SAVE)
        k.wait_log(r"^settings saved", 20, mark)
        check(os.path.getsize(path) == first, "the session file of %d bytes has %d after save %d"
              % (first, os.path.getsize(path), n))
    save(k, w, 2)
    save(k, w, 3)
    k2, w2, m2 = session_again(j, k, m, "again")
    m2.opened("reopened", m.mdi_image(m.empty))
    save(k2, w2, 4)
    save(k2, w2, 5)
    no_crash(k2)


def switch_ports(device):
    """name -> disabled, of the device's switch ports."""
    rows, _ = device.client().getall(SWITCH_PORTS)
    return {text(r.get(PORT_NAME)): bool(r.get(F.STD_DISABLED, False)) for r in rows}


def journey_switch_enable(j):
    """Switch Ports: Ctrl+D disables the selected port and Ctrl+E enables it
    again, on the device and on the screen (a disabled row is grey)."""
    k, w = login(j)
    m = MainWindow(j, w)
    before = switch_ports(j.device)
    first = min(before)
    check(not before[first], "the device's %s is disabled before the journey" % first)
    try:
        table = m.open(("Switch",), "switch-ports")
        j.display.key("Home")
        time.sleep(0.5)
        selected = m.shot("first-port-selected")
        j.display.key("ctrl+d")
        wait_for(lambda: switch_ports(j.device).get(first), 20,
                 "Ctrl+D did not disable %s on the device (it has %s)" % (first, switch_ports(j.device)))
        disabled = m.changed("disabled", m.mdi_image(selected), why="the table looks as before Ctrl+D")
        j.display.key("ctrl+e")
        wait_for(lambda: switch_ports(j.device).get(first) is False, 20,
                 "Ctrl+E did not enable %s on the device again" % first)
        m.changed("enabled", m.mdi_image(disabled), why="the table looks as before Ctrl+E")
        check(not [x for x in j.display.windows() if re.search(ERROR_TITLE, x.name or "")],
              "an error box came up for a change the device made")
    finally:
        if switch_ports(j.device).get(first):
            c = j.device.client()
            rows, _ = c.getall(SWITCH_PORTS)
            for r in rows:
                if text(r.get(PORT_NAME)) == first:
                    c.call(F.CMD_SETOBJ, SWITCH_PORTS, {F.STD_ID: r.get(F.STD_ID), F.STD_DISABLED: False})
    no_crash(k)


def user_files(pattern):
    """Files of the program's user data folder whose path matches."""
    rx = re.compile(pattern)
    found = []
    for folder, _, names in os.walk(os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users")):
        found += [os.path.join(folder, n) for n in names if rx.search(os.path.join(folder, n))]
    return found


def address_list(rows, master=None):
    """An address list (".cdb") of (address, login, password, session) rows,
    passwords kept; with a master password, enciphered under it: the records
    after a 32-byte nonce, under ARC4 keyed with the SHA-1 of the nonce and
    the password, its first 768 bytes dropped."""
    records = struct.pack("<I", 0xC01DF00D)
    for address, login, password, session in rows:
        m = Message()
        for n, value in ((1, address), (2, login), (3, password), (4, ""), (6, session), (8, "")):
            m.set(F.string_id(n), value.encode())
        m.set(F.bool_id(5), True)
        m.set(F.bool_id(7), True)
        m.set(F.u32_id(9), 0xFFFFFFFF)
        flat = m.flatten()
        records += struct.pack("<I", len(flat)) + flat
    if master is None:
        return records
    import hashlib
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
        except ImportError:
            from cryptography.hazmat.primitives.ciphers.algorithms import ARC4
        from cryptography.hazmat.primitives.ciphers import Cipher
        nonce = os.urandom(32)
        cipher = Cipher(ARC4(hashlib.sha1(nonce + master.encode()).digest()), mode=None).encryptor()
    cipher.update(bytes(768))
    return struct.pack("<I", 0x4011F00D) + nonce + cipher.update(records)


def journey_typed_after_unlock(j):
    """As tools/run for a user whose address list has a master password:
    started with the address and the login, the connect window asks for the
    master password first; the user types it and Enter, then the router's
    password and Enter at once: it lands in "Password:" and logs in."""
    master = "m" + j.device.password[::-1]
    clear_user_data(os.environ.get("WINEPREFIX", ""))
    with open(os.path.join(user_data_folder(os.environ.get("WINEPREFIX", "")), "Addresses.cdb"), "wb") as f:
        f.write(address_list([("10.9.9.9", "ops", "", "<own>")], master))
    k = j.korvel(j.device.address, "admin", fresh=False)
    cw = j.display.window(CONNECT_TITLE, 90)
    k.wait_log(r"^loadConfig ", 30)
    j.capture(cw, "master-password-prompt")
    j.display.focus(cw)
    mark = k.mark()
    j.display.type(master)
    j.display.key("Return")
    # The list opens again with the password: the unlock took.
    k.wait_log(r"^loadConfig ", 20, mark)
    j.capture(cw, "unlocked")
    j.display.type(j.device.password)
    j.display.key("Return")
    try:
        w = main_window(j, k, mark, timeout=60)
    except Failed:
        j.capture(cw, "typed")
        raise Failed("the password typed after the unlock did not log in")
    j.capture(w, "main-window")
    no_crash(k)


def faulty_device(j, fault):
    """A simulator of its own as tools/run starts it, with that misbehaviour."""
    device = Device(os.path.join(j.dir, "devsim-%s.log" % fault))
    device.RUN_ARGS = Device.RUN_ARGS + ["--fault", fault]
    return device.start()


def session_on(j, k, device):
    """The main window of k's session with that device, once its services
    are in the launcher; a failed login is said as the log says it."""
    k.wait_log(r"^startServices done|^login failed", 90)
    check(not k.has(r"^login failed"), "the login failed: %s" % k.has(r"^login failed"))
    w = j.display.window(r"^admin@%s\b" % re.escape(device.address), 30)
    j.display.settle(w)
    return w


def journey_description_left_out(j):
    """A device one of whose descriptions is past what a description may
    hold (ip.jg, over 1 MB): the session opens without it, and a box says
    which description was left out and why. A device whose every
    description unpacks past that (dravens.jg too) still gets its session,
    empty of them."""
    def left_out(fault, names):
        device = faulty_device(j, fault)
        k = j.korvel(device.address, "admin", device.password)
        try:
            w = session_on(j, k, device)
            for name in names:
                check(k.has(r"^description too large: %s, left out$" % re.escape(name)),
                      "the log does not name %s as left out" % name)
            box = j.display.window(r"^Descriptions Left Out$", 30)
            shot = j.capture(box, "%s-box" % fault)
            check(not shot.uniform(), "the box shows nothing")
            j.display.key("Return")
            j.display.window(r"^Descriptions Left Out$", 20, gone=True)
            j.capture(w, "%s-main-window" % fault)
            no_crash(k)
        finally:
            # Ended before its device goes, which would hand the session on.
            k.stop()
            device.stop()
    j.part("one", lambda: left_out("file-large-description", [devsim_files.LARGE_NAME]))
    j.part("every", lambda: left_out("file-bomb", [n for n in devsim_files.DESCRIPTIONS]))


def journey_device_versions(j):
    """A pre-release device whose dravens.jg version holds a "-" ("7.16-rc1")
    logs in; a device whose version cannot name a cache folder ("../../x")
    is refused with that reason in red in the status line."""
    def prerelease():
        device = faulty_device(j, "file-prerelease-version")
        k = j.korvel(device.address, "admin", device.password)
        try:
            j.capture(session_on(j, k, device), "main-window")
            check(user_files(r"/%s-\d+/" % re.escape(devsim_files.PRERELEASE_VERSION)),
                  "no cache folder named after %s" % devsim_files.PRERELEASE_VERSION)
            no_crash(k)
        finally:
            k.stop()
            device.stop()

    def unusable():
        device = faulty_device(j, "file-bad-version")
        k = j.korvel(device.address, "admin", device.password)
        try:
            cw = j.display.window(CONNECT_TITLE, 90)
            said = k.wait_log(r"^login failed", 90)
            check(said == "login failed: the version of dravens.jg cannot name a cache folder",
                  "the connect window says %r" % said)
            wait_for(lambda: red_ink(j.display.grab(cw)) >= 20, 20, "no error in red in the status line")
            j.capture(cw, "refused")
            no_crash(k)
        finally:
            k.stop()
            device.stop()
    j.part("pre-release", prerelease)
    j.part("unusable", unusable)


def journey_imported_session_in_folder(j):
    """An address list imported with its session named by an absolute path
    inside the sessions folder: the row keeps it, and the session it opens
    is saved there."""
    k = j.korvel()
    cw = j.display.window(CONNECT_TITLE, 90)
    j.display.settle(cw)
    body = table_body(j.capture(cw, "empty-list"))
    kept = wait_for(lambda: user_files(r"Korvel/sessionpath$"), 20, "no sessionpath file")[0]
    with open(kept, "rb") as f:
        folder = f.read().decode("utf-8").splitlines()[0]
    listed = os.path.join(j.dir, "old-list.cdb")
    with open(listed, "wb") as f:
        f.write(address_list([(j.device.address, "admin", j.device.password, folder + "\\imported-session")]))
    # Tools > Import...
    j.display.menu(cw, 1, 4)
    j.display.window(r"^Import Addresses From$", 20)
    j.display.type(windows_path(listed))
    j.display.key("Return")
    j.display.window(r"^Import Addresses From$", 20, gone=True)
    rows = wait_for(lambda: ink_bands(j.display.grab(cw), body[0], body[1]), 20, "the imported row does not show")
    check(not k.has(r"imported sessions lie outside the sessions folder"), "the import dropped the session")
    j.capture(cw, "imported")
    mark = k.mark()
    j.display.click(cw, 60, rows[0], count=2)
    w = main_window(j, k, mark)
    j.display.menu(w, SESSION, EXIT)
    k.wait_exit(30)
    check(user_files(r"sessions/imported-session\.kvw$"),
          "the session was not saved as imported-session.kvw in the sessions folder: %s" % user_files(r"\.kvw$"))
    no_crash(k)


def journey_lost_link(j):
    k, w = login(j)
    mark = k.mark()
    j.device.stop()
    try:
        k.wait_log(r"^Router %s has been disconnected" % j.device.address.replace(".", r"\."), 60, mark)
        cw = j.display.window(CONNECT_TITLE, 30)
        first = j.capture(cw, "countdown")
        time.sleep(1.3)
        second = j.capture(cw, "countdown-later")
        check(second.differing(first) > 0, "the countdown stands still")
        j.display.window(r"^admin@", 10, gone=True)
        time.sleep(4)
    finally:
        j.device.start()
    k.wait_log(r"^Reconnecting\.\.\.\.", 60, mark)
    j.capture(main_window(j, k, mark), "reconnected")
    no_crash(k)


def journey_disconnect(j):
    k, w = login(j)
    j.capture(w, "main-window")
    mark = k.mark()
    j.display.menu(w, SESSION, DISCONNECT)
    cw = j.display.window(CONNECT_TITLE, 30)
    j.capture(cw, "connect-window")
    j.display.window(r"^admin@", 10, gone=True)
    status = k.wait_exit(30)
    check(status == 0, "the session's process ended with status %d" % status)
    time.sleep(3)
    check(not k.has(r"^startKeyExchange", mark), "the connect window logged in again by itself")
    no_crash(k)
    # The user closes the connect window: File > Exit.
    j.display.menu(cw, 0, -1)
    j.display.window(CONNECT_TITLE, 20, gone=True)


def journey_salted_then_unsalted(j):
    """A device at 127.0.0.1 that logs in with the salted login, the session
    ended; then an impostor at the same address and port, spelled 127.1,
    that offers only the unsalted login: the connect window refuses it, its
    reason in red in the status line, whole in the tooltip the pointer finds
    there with the line of the record to remove, and no session starts. The
    device that tools/run starts, at another port of the same address, is
    another device: it logs in and its main window opens."""
    try:
        salted = Device(os.path.join(j.dir, "salted-devsim.log"))
        salted.RUN_ARGS = Device.RUN_ARGS + ["--salted"]
        try:
            salted.start()
            k = j.korvel(salted.address, "admin", salted.password)
            k.wait_log(r"^startServices done", 90)
            w = j.display.window(r"^admin@127\.0\.0\.1:%d\b" % salted.port, 30)
            j.capture(w, "salted-session")
            j.display.menu(w, SESSION, EXIT)
            check(k.wait_exit(30) == 0, "Exit did not end the salted session")
        finally:
            salted.stop()
        impostor = Device(os.path.join(j.dir, "impostor-devsim.log"))
        impostor.port = salted.port
        try:
            impostor.start()
            k = j.korvel("127.1:%d" % salted.port, "admin", salted.password, fresh=False)
            k.wait_log(r"^refused the unsalted login", 90)
            cw = j.display.window(CONNECT_TITLE, 30)
            j.display.settle(cw)
            shot = j.capture(cw, "refused")
            # The status line under the buttons is the window's one red text.
            red = [x for y in range(shot.height) for x in range(shot.width)
                   if shot.pixel(x, y)[0] > 160 and max(shot.pixel(x, y)[1:]) < 100]
            check(len(red) > 200 and max(red) - min(red) > shot.width // 3,
                  "no error in red in the status line (%d red pixels)" % len(red))
            logged = k.has(r'^refused the unsalted login: 127\.0\.0\.1:%d used the salted login before \(line 1 '
                           r'\("127\.0\.0\.1:%d salted"\) of .*\\securehosts\)$' % (salted.port, salted.port))
            check(logged, "the refusal does not name the line of the record")
            # The status line cuts the text; the pointer resting on it shows the
            # whole, with the way on.
            text = ("ERROR: router used the salted login before, refusing to connect without it (if the router was "
                    "reset or replaced, remove %s)" % re.search(r"\((line 1 .*)\)$", logged).group(1))
            ys = [y for y in range(shot.height) for x in range(shot.width)
                  if shot.pixel(x, y)[0] > 160 and max(shot.pixel(x, y)[1:]) < 100]
            shown = [w.id for w in j.display.windows()]
            j.display.glide(cw, shot.width // 2, (min(ys) + max(ys)) // 2)
            tips = wait_for(lambda: [w for w in j.display.windows() if w.id not in shown], 10,
                            "no tooltip on the status line")
            tip = j.capture(tips[0], "status-tooltip")
            inked, alone = line_ink(tip), ink_alone(j, text, j.dpi or 96)
            check(inked == alone, "the status line's tooltip shows the ink of %r as\n      %s\n    not as\n      %s"
                  % (text, inked, alone))
            time.sleep(2)
            check(not k.has(r"^startServices done"), "a session started with the unsalted login")
            check(not k.has(r"^recvd response"), "the unsalted challenge was answered")
            # Another address typed: the refusal, which is about 127.1, goes
            # from the status line rather than pass for the new one's.
            address = form_edits(j.display.grab(cw))[0]
            j.display.click(cw, (address[0] + address[2]) // 2, (address[1] + address[3]) // 2)
            j.display.key("End", "shift+Home")
            j.display.type("10.0.0.9")
            j.display.settle(cw)
            shot = j.capture(cw, "another-address")
            red = [x for y in range(shot.height) for x in range(shot.width)
                   if shot.pixel(x, y)[0] > 160 and max(shot.pixel(x, y)[1:]) < 100]
            check(len(red) < 20, "the refusal of 127.1 stays in red after another address was typed "
                                 "(%d red pixels)" % len(red))
            no_crash(k)
            j.display.menu(cw, 0, -1)
            j.display.window(CONNECT_TITLE, 20, gone=True)
        finally:
            impostor.stop()
        k = j.korvel(j.device.address, "admin", j.device.password, fresh=False)
        w = main_window(j, k)
        j.capture(w, "another-port")
        j.display.menu(w, SESSION, EXIT)
        check(k.wait_exit(30) == 0, "Exit did not end the session at another port")
        no_crash(k)
    finally:
        # The record names a port that a later test may be given.
        for k in j.processes:
            k.stop()
        clear_user_data(os.environ.get("WINEPREFIX", ""))


def journey_exit(j):
    k, w = login(j)
    j.capture(w, "main-window")
    j.display.menu(w, SESSION, EXIT)
    status = k.wait_exit(30)
    check(status == 0, "Exit ended the process with status %d" % status)
    no_crash(k)
    left = [x for x in j.display.windows() if x.width > 1 and x.height > 1]
    check(not left, "windows are left after Exit: %s" % left)


def close_all_windows(j, order=None):
    """What a shutdown that closes applications does (the Restart Manager,
    or `taskkill` without /f): WM_CLOSE posted to every top-level window of
    the program, the hidden ones too. With an order, the test helper beside
    korvel.exe posts them so ("reverse", "hidden-first")."""
    image = os.path.basename(j.suite.exe)
    if order is None:
        out = j.display.run(["wine", "taskkill", "/im", image], timeout=120)
    else:
        helper = os.path.join(os.path.dirname(j.suite.exe), "helper_closeall.exe")
        check(os.path.exists(helper), "no %s: build the tests of that build" % helper)
        out = j.display.run(["wine", helper, image, order], timeout=120)
    with open(os.path.join(j.dir, "close-all.txt"), "a") as f:
        f.write(out)


def ends_cleanly(k, how):
    status = k.wait_exit(60)
    check(status == 0, "%s ended the program with status %d" % (how, status))
    check(not k.has(r"^ASSERT in "), "%s: the log says %r" % (how, k.has(r"^ASSERT in ")))
    no_crash(k)


def journey_closed_at_shutdown(j):
    """Every window of the program asked to close at once, as the Restart
    Manager does at shutdown (`wine taskkill /im korvel.exe`), the hidden
    ones among them: on the connect window while it looks for neighbours,
    and on a logged-in main window with the File List open, the program
    ends with status 0 and no ASSERT in its log; so it does when the same
    closes come in the reverse order, or the hidden windows' first."""
    def connect_window(order):
        k = j.korvel(j.device.address, "admin")
        cw = j.display.window(CONNECT_TITLE, 90)
        k.wait_log(r"^rescaning", 30)
        j.capture(cw, "connect-window-%s" % (order or "taskkill"))
        close_all_windows(j, order)
        ends_cleanly(k, "closing every window of the connect window's program")

    def main_window_open(order):
        k, w = login(j)
        m = MainWindow(j, w)
        m.open(("Files",), "file-list-%s" % (order or "taskkill"))
        close_all_windows(j, order)
        ends_cleanly(k, "closing every window of the logged-in program")

    j.part("connect-window", lambda: connect_window(None))
    j.part("main-window", lambda: main_window_open(None))
    j.part("connect-window-reverse", lambda: connect_window("reverse"))
    j.part("main-window-hidden-first", lambda: main_window_open("hidden-first"))


def end_windows_session(j):
    """The Windows session ends for the program as a logoff ends it: every
    top-level window of its processes asked WM_QUERYENDSESSION, told
    WM_ENDSESSION, then the processes ended, as the system ends them (the
    test helper beside korvel.exe)."""
    helper = os.path.join(os.path.dirname(j.suite.exe), "helper_closeall.exe")
    check(os.path.exists(helper), "no %s: build the tests of that build" % helper)
    out = j.display.run(["wine", helper, os.path.basename(j.suite.exe), "end-session"], timeout=120)
    with open(os.path.join(j.dir, "end-session.txt"), "a") as f:
        f.write(out)
    check(out.startswith("ended"), "the end of the Windows session: %r" % out.strip())


def journey_saved_at_logoff(j):
    """A logoff or shutdown ends the Windows session while a session with a
    window open is in Safe Mode: it is saved as Exit saves it, without the
    Safe Mode question, which would hold the logoff up, and started again it
    shows that window; a connect window ended so keeps what was typed into
    its form."""
    def main_window_part():
        k, w = login(j, "logoff")
        m = MainWindow(j, w)
        m.open(("Interfaces",), "interface-list")
        m.park_mouse()
        before = m.shot("tool-row")
        undo, redo = m.tool_buttons(before)
        # Safe Mode is the text button right of Redo, two icon steps on.
        step = redo[0] - undo[0]

        def button(img):
            return img.crop(redo[0] + step // 2, redo[1] - 10, 3 * step, 20)
        mark = k.mark()
        j.display.click(w, redo[0] + 2 * step, redo[1])
        m.park_mouse()
        wait_for(lambda: button(j.display.grab(w)).differing(button(before)) > 20, 20,
                 "the Safe Mode button did not stay pressed")
        j.capture(w, "safe-mode")
        end_windows_session(j)
        k.wait_exit(30)
        check(k.has(r"^settings saved", mark), "the session was not saved before the process ended")
        k2 = j.korvel(j.device.address, "admin", j.device.password, "logoff", fresh=False)
        m2 = MainWindow(j, main_window(j, k2), like=m)
        m2.opened("reopened", m.mdi_image(m.empty))
        j.display.menu(m2.w, SESSION, EXIT)
        k2.wait_exit(30)
        for p in (k, k2):
            no_crash(p)

    def connect_window_part():
        k = j.korvel()
        cw = j.display.window(CONNECT_TITLE, 90)
        k.wait_log(r"^rescaning", 30)
        j.display.focus(cw)
        edits = form_edits(j.capture(cw, "connect-window"))
        j.display.click(cw, (edits[0][0] + edits[0][2]) // 2, (edits[0][1] + edits[0][3]) // 2)
        j.display.type("10.20.30.40")
        end_windows_session(j)
        k.wait_exit(30)
        k2 = j.korvel(fresh=False)
        cw2 = j.display.window(CONNECT_TITLE, 90)
        shot = j.capture(cw2, "started-again")
        inked = inked_columns(shot, form_edits(shot)[0])
        check(inked > 20, "started again, the Connect To field is empty (%d columns of ink): what was typed "
              "before the logoff was not saved" % inked)
        for p in (k, k2):
            no_crash(p)

    j.part("main-window", main_window_part)
    j.part("connect-window", connect_window_part)


def header_row(m, img, box):
    """The middle y of the header of the table in an MDI window: going down
    at the window's left part, a run of one colour (not white) at least 10
    rows high that the table's white rows follow within 2 rows."""
    x = box[0] + 60
    white = (255, 255, 255)
    runs, y = [], m.caption_bottom(img, box)
    while y < box[3]:
        c, top = img.pixel(x, y), y
        while y < box[3] and img.pixel(x, y) == c:
            y += 1
        runs.append((c, top, y))
    for i, (c, top, bottom) in enumerate(runs):
        if c == white or bottom - top < 10:
            continue
        for c2, top2, bottom2 in runs[i + 1:i + 3]:
            if c2 == white and top2 - bottom <= 2 and bottom2 - top2 >= 10:
                return (top + bottom) // 2
    raise Failed("no table header in the window at %s" % (box,))


def header_edges(img, box, y):
    """The x of each column's right edge in the header row at y: a dark
    line across the header's middle rows."""
    edges = []
    for x in range(box[0] + 4, box[2] - 4):
        if all(sum(img.pixel(x, y + d)) < 3 * 190 for d in (-4, 0, 4)):
            if not edges or x - edges[-1] > 3:
                edges.append(x)
    return edges


def journey_table_columns_kept(j):
    """A column moved in the Firewall window is where the user put it when
    the window is closed and opened again."""
    k, w = login(j)
    m = MainWindow(j, w)
    m.open(("Firewall",), "firewall")

    def with_header():
        """A capture of the window once its table's header shows: a loaded
        machine may paint the table a while after the window."""
        img = m.shot("firewall")
        box = m.window_box(img)
        check(box, "no Firewall window")
        return img, box, header_row(m, img, box)
    first, box, y = polled(with_header, 20)
    edges = header_edges(first, box, y)
    check(len(edges) >= 5, "the Firewall window's header shows %d column edges, not 5" % len(edges))

    def header(img):
        return img.crop(box[0] + 2, y - 6, box[2] - box[0] - 40, 13)

    # The table's left edge comes first: Protocol, the second column, dragged
    # by its header to the end of Ports, the third.
    grab = ((edges[1] + edges[2]) // 2, y)
    drop = (edges[3] - 4, y)
    m.d.move_to(w, *grab)
    m.d.xdo("mousedown", 1)
    time.sleep(0.2)
    for step in range(1, 6):
        m.d.move_to(w, grab[0] + (drop[0] - grab[0]) * step // 5, y)
    m.d.xdo("mouseup", 1)
    time.sleep(0.3)
    moved = m.changed("column-moved", m.mdi_image(first), 10, 50, "the header did not change after the drag")
    check(header(moved).differing(header(first)) >= 50, "the drag left the header as it was")
    check(header_edges(moved, box, y)[:3] != edges[:3], "the column edges did not move with the drag")

    j.display.key("F4")
    wait_for(lambda: m.window_box(m.d.grab(w)) is None, 10, "F4 left the Firewall window open")
    m.shot("closed")
    m.open(("Firewall",), "firewall-again")

    def reopened():
        again = m.shot("firewall-again")
        check(m.window_box(again) == box, "the window came back at %s, not at %s" % (m.window_box(again), box))
        check(header(again).differing(header(moved)) < 20,
              "the reopened window's header is not the one the user left (it differs in %d pixels; "
              "the default one in %d)" % (header(again).differing(header(moved)),
                                          header(again).differing(header(first))))
    polled(reopened, 10)
    no_crash(k)


# Lines that a clean run never writes.
UNCLEAN = re.compile(r"^(ERROR|WARNING)\b|not found")


def journey_clean_log(j):
    """A clean login, a list with its filter row shown, the list closed, a
    terminal opened and the program ended with it: the log holds no error,
    no warning and nothing "not found" (the filter row's icons included)."""
    k, w = login(j)
    m = MainWindow(j, w)
    shown = m.open(("IP", "Addresses"), "addresses")
    box = m.window_box(shown)
    check(box, "no Addresses window")
    tools = m.toolbar(shown, box)
    # Add, Remove, Comment, Filter, then the Find box.
    check(len(tools) >= 4, "the Addresses window's toolbar shows %d buttons, not 4" % len(tools))
    left, right, y = tools[3]
    j.display.click(w, (left + right) // 2, y)
    row = m.changed("filter-row", m.mdi_image(shown), 10, 200, "the Filter button showed no filter row")
    # The row's Add and Remove buttons show their icons, a green plus and a
    # red minus (the toolbar's own above them is left out).
    strip = row.crop(box[0], y + 12, box[2] - box[0], 40)
    ink = {(0x2E, 0x8B, 0x3A): 0, (0xC0, 0x39, 0x2B): 0}
    for yy in range(strip.height):
        line = strip.row(yy)
        for i in range(0, len(line), 3):
            px = tuple(line[i:i + 3])
            if px in ink:
                ink[px] += 1
    check(all(n >= 6 for n in ink.values()), "the filter row's buttons show no green plus and red minus: %s"
          % ink)
    j.display.key("F4")
    wait_for(lambda: m.window_box(m.d.grab(w)) is None, 10, "F4 left the Addresses window open")
    m.open(("New Terminal",), "terminal")
    k.wait_log(r"^login reply", 20)
    # The terminal takes the keys: the launcher's Exit ends the program.
    rows = m.launcher_rows(m.shot("before-exit"))
    top, bottom = rows[[e if isinstance(e, str) else e[0] for e in LAUNCHER].index("Exit")]
    j.display.click(w, (m.launcher[0] + m.launcher[2]) // 2, (top + bottom) // 2)
    status = k.wait_exit(30)
    check(status == 0, "Exit ended the process with status %d" % status)
    unclean = [line for line in k.tail(1 << 30) if UNCLEAN.search(line)]
    check(not unclean, "the log of a clean run holds: %s" % unclean[:6])
    no_crash(k)


def without_unit(v, dpi):
    """True when no whole 96-DPI unit scales to pixel v at dpi (rounded
    down, as the program scales): every third pixel at 144 DPI."""
    near = v * 96 // dpi
    return all(u * dpi // 96 != v for u in range(near - 2, near + 3))


def drag_caption(m, shown, box, dx, dy, what):
    """The MDI window at box in the capture `shown` dragged by its caption
    by dx, dy: the capture once it moved."""
    # Half way down the caption: its top pixels are the top edge's resize
    # zone, deeper at 144 DPI.
    grab = (box[0] + 40, (box[1] + m.caption_bottom(shown, box)) // 2)
    drag(m.d, m.w, grab, (grab[0] + dx, grab[1] + dy))
    return m.changed(what, m.mdi_image(shown), 10, 50, "the caption drag did not move the window")


def at_each_dpi(j, steps):
    """steps(j, k, w, dpi) in a session of its own on a 96 and on a 144 DPI
    screen, each a part of the journey."""
    for dpi in (96, 144):
        def step(dpi=dpi):
            k, w = login(j, dpi=dpi)
            try:
                steps(j, k, w, dpi)
            finally:
                k.stop()
        j.part("%d-dpi" % dpi, step)


def journey_detail_mode_reopens_in_place(j):
    """Interfaces, moved by its caption and put in Detail Mode (its context
    menu), closed with F4 and opened again, twice: it stands where it was
    closed, to the pixel, at the size it had, also once its rows have come
    and gone; on a 96 and on a 144 DPI screen, where the caption is dropped
    on pixels that no 96-DPI unit scales to."""
    at_each_dpi(j, reopen_in_place)


def reopen_in_place(j, k, w, dpi):
    m = MainWindow(j, w)
    d = j.display
    shown, box = open_one(m, ("Interfaces",), "%d-interfaces" % dpi)
    box = m.window_box(shown, step=1)
    # The window's place in the MDI area: the area's edge lines stand
    # inside it, one pixel left of and above the workspace.
    left, top = box[0] - (m.mdi[0] - 1), box[1] - (m.mdi[1] - 1)
    dx = next(dx for dx in range(60, 66) if dpi == 96 or without_unit(left + dx, dpi))
    dy = next(dy for dy in range(30, 36) if dpi == 96 or without_unit(top + dy, dpi))
    moved = drag_caption(m, shown, box, dx, dy, "%d-moved" % dpi)
    box = m.window_box(moved, step=1)
    want = (left + dx + m.mdi[0] - 1, top + dy + m.mdi[1] - 1)
    check(box[:2] == want, "the caption dragged by %d, %d left the window at %s, not at %s" % (dx, dy, box, want))
    row = (box[0] + 80, (m.caption_bottom(moved, box) + box[3]) // 2)
    d.glide(w, *row)
    d.click(w, *row, button=3)
    wait_for(lambda: popups(j), 10, "no context menu on the list")
    j.capture(popups(j)[-1], "%d-context-menu" % dpi)
    # "Show Categories", then "Detail Mode".
    d.key("Down", "Down", "Return")
    m.changed("%d-detail-mode" % dpi, m.mdi_image(moved), 10, 50, "Detail Mode changed nothing in the list")
    d.settle(w, quiet=1)
    box = m.window_box(m.shot("%d-closing" % dpi), step=1)
    for opened in (1, 2):
        d.key("F4")
        wait_for(lambda: m.window_box(d.grab(w)) is None, 10, "F4 left the Interfaces window open")
        m.open(("Interfaces",), "%d-reopened-%d" % (dpi, opened))
        d.settle(w, quiet=1)
        got = m.window_box(m.shot("%d-settled-%d" % (dpi, opened)), step=1)
        check(got == box, "the window closed at %s came back at %s (opened %d times)" % (box, got, opened))
    no_crash(k)


def journey_filter_row_gives_room_back(j):
    """Files: the Filter button shows the filter row, which takes room of its
    own; pressed again, it hides the row and gives the room back: the window
    stands as it stood before."""
    k, w = login(j)
    m = MainWindow(j, w)
    d = j.display
    shown, box = open_one(m, ("Files",), "file-list")
    img, where = shown, box
    for state in ("shown", "hidden"):
        tools = m.toolbar(img, where)
        check(tools, "the file list shows no toolbar")
        left, right, y = tools[0]
        d.glide(w, (left + right) // 2, y)
        d.click(w, (left + right) // 2, y)
        img = m.changed("filter-%s" % state, m.mdi_image(img), 10, 50, "the Filter button left the list as it was")
        where = m.window_box(img)
    d.settle(w, quiet=1)
    got = m.window_box(m.shot("settled"))
    check(got == box, "with the filter row shown and hidden again the window stands at %s, not at %s" % (got, box))
    no_crash(k)


def funnel(img, box, top):
    """The middle of the Filter button's funnel (slate blue ink) in the
    toolbar strip of an MDI window that begins at `top`."""
    hits = []
    for y in range(top, min(top + 60, box[3])):
        p = img.row(y, box[0], box[2])
        hits += [(box[0] + i // 3, y) for i in range(0, len(p), 3)
                 if 30 < p[i] < 90 and p[i + 2] > p[i] + 40 and p[i + 2] > p[i + 1] + 20]
    check(hits, "no Filter button (its funnel) in the toolbar below y %d" % top)
    xs, ys = [x for x, _ in hits], [y for _, y in hits]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def filter_row_buttons(img, box):
    """The middles of each filter row's "+" (green) and "-" (red) buttons in
    an MDI window, top row first: [(plus, minus)], each an (x, y)."""
    def ink(test):
        rows = {}
        for y in range(box[1], box[3]):
            r = img.row(y, box[2] - 160, box[2] - 40)
            xs = [box[2] - 160 + i // 3 for i in range(0, len(r), 3) if test(r[i], r[i + 1], r[i + 2])]
            if xs:
                rows[y] = xs
        bands, last = [], None
        for y in sorted(rows):
            if last is None or y > last + 1:
                bands.append([])
            bands[-1].append(y)
            last = y
        out = []
        for band in bands:
            xs = [x for y in band for x in rows[y]]
            out.append(((min(xs) + max(xs)) // 2, (band[0] + band[-1]) // 2))
        return out
    plus = ink(lambda r, g, b: g > r + 60 and g > b + 60)
    minus = ink(lambda r, g, b: r > g + 80 and r > b + 80)
    check(len(plus) == len(minus), "%d green \"+\" but %d red \"-\" buttons in the filter rows"
          % (len(plus), len(minus)))
    return list(zip(plus, minus))


def journey_filter_row_keeps_window_in_place(j):
    """Firewall dragged down to the MDI area's bottom, where it has no room
    to grow: Filter shows the filter row, the row's "+" adds one, the new
    row's "-" removes it and Filter hides the row again. At every step the
    window stands where it stood (its table gives up the room), so each
    click lands on what the pointer was over; on a 96 and a 144 DPI screen."""
    at_each_dpi(j, filter_rows_in_place)


def filter_rows_in_place(j, k, w, dpi):
    m = MainWindow(j, w)
    d = j.display
    shown, box = open_one(m, ("Firewall",), "%d-firewall" % dpi)
    box = m.window_box(shown, step=1)
    drag_caption(m, shown, box, 0, m.mdi[3] - 1 - box[3], "%d-at-the-bottom" % dpi)
    d.settle(w, quiet=1)
    img = m.shot("%d-settled" % dpi)
    placed = m.window_box(img, step=1)
    check(placed[3] >= m.mdi[3] - 2, "the window dragged down ends at %d, above the MDI area's bottom %d"
          % (placed[3], m.mdi[3]))
    filter_button = funnel(img, placed, m.tab_page_top(img, placed))

    def click(what, at, rows):
        """A click at `at`, which the window must leave where it stood,
        showing `rows` filter rows once it settles."""
        nonlocal img
        d.glide(w, *at)
        d.click(w, *at)
        img = m.changed("%d-%s" % (dpi, what), m.mdi_image(img), 10, 50, "%s changed nothing in the window" % what)
        d.settle(w, quiet=1)
        img = m.shot("%d-%s-settled" % (dpi, what))
        got = m.window_box(img, step=1)
        check(got[:2] == placed[:2], "after %s the window's top left stands at %s, not at %s where it stood"
              % (what, got[:2], placed[:2]))
        buttons = filter_row_buttons(img, got)
        check(len(buttons) == rows, "after %s the window shows %d filter rows, not %d" % (what, len(buttons), rows))
        return buttons
    buttons = click("filter", filter_button, 1)
    buttons = click("plus", buttons[0][0], 2)
    click("minus", buttons[1][1], 1)
    click("filter-again", filter_button, 0)
    got = m.window_box(img, step=1)
    check(got == placed, "with the filter rows gone the window stands at %s, not at %s" % (got, placed))
    no_crash(k)


def filter_apply_button(img, box, minus):
    """The middle of the filter panel's "Filter" button, right of the first
    row's "-" at `minus`: the dark ink of its caption once it is enabled."""
    x0, y = minus[0] + 10, minus[1]
    xs = [x for x in range(x0, box[2] - 8) for yy in range(y - 5, y + 6) if sum(img.pixel(x, yy)) < 3 * 90]
    check(xs, "no enabled Filter button right of the filter row's \"-\" at %s" % (minus,))
    return (min(xs) + max(xs)) // 2, y


def table_rows(img, box, below):
    """The middles of the rows of the table in an MDI window below y
    `below`: the bands of dark text in its first column (short names, left
    of x + 40) where the column is white further right, which the header,
    the scroll bar and the status line are not; a text is at least 4 rows
    high, the dotted lines of the focus frame 1."""
    x0, x1 = box[0] + 6, box[0] + 40
    white = (255, 255, 255)
    bands, start = [], None
    for y in range(below, box[3]):
        r = img.row(y, x0, x1)
        ink = img.pixel(box[0] + 60, y) == white and any(max(r[i:i + 3]) < 100 for i in range(0, len(r), 3))
        if ink and start is None:
            start = y
        elif not ink and start is not None:
            if y - start >= 4:
                bands.append((start + y) // 2)
            start = None
    return bands


def load_filter(j):
    """Firewall opened and its filter row set to "Load >=", the value edit
    focused; gives the main window, the window, the filter row's +/- buttons
    and applied(value, what), which types value, presses the row's apply
    button and gives the settled picture and the window's box."""
    k, w = login(j)
    m = MainWindow(j, w)
    d = j.display
    shown, box = open_one(m, ("Firewall",), "firewall")
    d.settle(w, quiet=1)
    img = m.shot("firewall-settled")
    box = m.window_box(img, step=1)
    top = m.tab_page_top(img, box)
    every = table_rows(img, box, top)
    check(len(every) == 4, "the Firewall list shows %d rows, not its 4 rules" % len(every))
    click_at = funnel(img, box, top)
    d.glide(w, *click_at)
    d.click(w, *click_at)
    img = m.changed("filter-row", m.mdi_image(img), 10, 50, "the Filter button showed no filter row")
    d.settle(w, quiet=1)
    img = m.shot("filter-row-settled")
    box = m.window_box(img, step=1)
    buttons = filter_row_buttons(img, box)
    check(len(buttons) == 1, "the Filter button showed %d filter rows, not 1" % len(buttons))
    plus, minus = buttons[0]
    # The value edit has the focus: back to the column list, "Load" by its
    # first letter, then the operator list, ">=" by its, then the value.
    d.key("shift+Tab", "shift+Tab")
    d.type("L")
    d.key("Return", "Tab")
    d.type(">>")
    d.key("Return", "Tab")

    def applied(value, what):
        before = m.mdi_image(m.shot(what + "-before"))
        d.type(value)
        img = m.changed(what + "-typed", before, 10, 10, "typing %s changed nothing" % value)
        at = filter_apply_button(img, box, minus)
        d.glide(w, *at)
        d.click(w, *at)
        d.settle(w, quiet=1)
        img = m.shot(what)
        return img, m.window_box(img, step=1)
    return m, w, plus, minus, applied


def journey_filter_reads_scaled_column(j):
    """Firewall: a filter on "Load", a bar with a scale whose cells show
    12.34, 62.50, 90.50 and -1.00, reads the value as the cells show it:
    ">= 91" keeps no row (the raw 9050 is no longer compared with 91), and
    ">= 50.00", as the column writes it, is taken and keeps two rows."""
    m, w, plus, minus, applied = load_filter(j)
    img, now = applied("91", "at-least-91")
    rows = table_rows(img, now, minus[1] + 12)
    check(not rows, "Load >= 91 keeps %d rows of loads up to 90.50 (the raw numbers compared)" % len(rows))
    # Into the value edit, at the end of its text, which then goes.
    j.display.click(w, plus[0] - 40, plus[1])
    j.display.key("BackSpace", "BackSpace")
    img, now = applied("50.00", "at-least-50")
    rows = table_rows(img, now, minus[1] + 12)
    check(len(rows) == 2, "Load >= 50.00 keeps %d rows, not the two of 62.50 and 90.50" % len(rows))


def journey_filter_keeps_rows_for_unread_value(j):
    """Firewall: "Load >= 50.00" keeps the two rows of 62.50 and 90.50; then
    "50x", which the column cannot read, typed in its place and applied: the
    two rows stay (not all four back as if every row matched) and the status
    line under them says in red why the value was not taken."""
    m, w, plus, minus, applied = load_filter(j)
    d = j.display
    img, now = applied("50.00", "at-least-50")
    rows = table_rows(img, now, minus[1] + 12)
    check(len(rows) == 2, "Load >= 50.00 keeps %d rows, not the two of 62.50 and 90.50" % len(rows))
    # Into the value edit, at the end of its text, which then goes.
    d.glide(w, plus[0] - 40, plus[1])
    d.click(w, plus[0] - 40, plus[1])
    d.key(*["BackSpace"] * 5)
    img, now = applied("50x", "unread-50x")
    rows = table_rows(img, now, minus[1] + 12)
    check(len(rows) == 2, "after \"50x\", which Load cannot read, the list shows %d rows, not the two "
          "it kept before" % len(rows))
    ink = red_text_ink(img, now)
    check(len(ink) > 150, "the status line's red text is %d pixels wide, no reason for \"50x\"" % len(ink))


FIREWALL, RULE_NAME = [44, 1], F.string_id(1)


def firewall_rules(device):
    """The names of the device's firewall rules."""
    c = device.client()
    rows, _ = c.getall(FIREWALL)
    return sorted(text(r.get(RULE_NAME)) for r in rows)


SELECTED_ROW = bytes((157, 192, 234))


def highlighted_lines(img, box, top):
    """The lines of an MDI window, below y top, with a stretch of at least
    20 pixels in the colour of a table's selected rows."""
    return [y for y in range(top, box[3]) if SELECTED_ROW * 20 in img.row(y, box[0], box[2])]


def journey_filter_hides_selection(j):
    """Firewall: the rule "web" selected (found with Ctrl+F, then Space),
    then the filter panel opened with its toolbar button and Name contains
    "ping" chosen in its fields and applied with its "Filter" button: the
    list shows "ping" alone and nothing highlighted, and Remove, clicked in
    the toolbar, takes nothing off the device: "web" is still there."""
    k, w = login(j)
    m = MainWindow(j, w)
    d = j.display
    rules = firewall_rules(j.device)
    check("web" in rules and "ping" in rules, "the device's firewall has no \"web\" and \"ping\" rules: %s" % rules)
    shown, box = open_one(m, ("Firewall",), "firewall")
    # Its rules are the first tab's page.
    top = m.tab_page_top(shown, box)
    tools = m.toolbar(shown, box, top)
    check(len(tools) >= 2, "the Firewall window shows %d toolbar buttons, not Add and Remove" % len(tools))
    remove = ((tools[1][0] + tools[1][1]) // 2, tools[1][2])
    # While nothing is selected the Filter button's funnel is the only blue
    # icon (Comment's is grey).
    filter_at = funnel(shown, box, top)
    # Into the list below its header, then to "web" by the find box.
    d.click(w, box[0] + 60, (top + box[3]) // 2)
    d.key("Home")
    img = m.changed("first-row", m.mdi_image(shown), 5, 1)
    d.key("ctrl+f")
    d.type("web")
    d.key("Escape")
    d.key("space")
    time.sleep(0.5)
    img = m.shot("web-selected")
    check(len(highlighted_lines(img, box, top)) >= 8, "no row is highlighted after Space on \"web\"")
    d.glide(w, *filter_at)
    d.click(w, *filter_at)
    img = m.changed("filter-row", m.mdi_image(img), 10, 50, "the Filter button showed no filter row")
    buttons = filter_row_buttons(img, m.window_box(img))
    check(len(buttons) == 1, "the filter panel shows %d rows, not 1" % len(buttons))
    # The value field has the focus: back to the column list, its first
    # column (Name), then the operator list's first operator (contains).
    d.key("shift+Tab", "shift+Tab", "Home", "Tab", "Home", "Tab")
    d.type("ping")
    img = m.changed("filter-typed", m.mdi_image(img), 10, 20, "typing into the filter row changed nothing")
    apply_at = filter_apply_button(img, m.window_box(img), buttons[0][1])
    d.glide(w, *apply_at)
    d.click(w, *apply_at)
    img = m.changed("filtered", m.mdi_image(img), 10, 20, "the filter's \"Filter\" button changed nothing")
    img = d.settle(w)
    j.capture(w, "filtered-settled")
    check(not highlighted_lines(img, box, top), "a row is still highlighted once \"web\" is filtered out")
    d.glide(w, *remove)
    d.click(w, *remove)
    time.sleep(2)
    m.shot("after-remove")
    rules = firewall_rules(j.device)
    check("web" in rules, "Remove took the rule \"web\", which the filter hid, off the device: it has %s" % rules)
    check(k.proc.poll() is None, "the program ended")
    no_crash(k)


def caption_point(box):
    """A point on an MDI window's caption bar, on its title."""
    return box[0] + 40, box[1] + 7


def journey_maximize_list(j):
    """A list window maximized by a double click on its caption takes the
    whole MDI area, on a 96 and on a 144 DPI screen."""
    for dpi in (96, 144):
        def step(dpi=dpi):
            k, w = login(j, dpi=dpi)
            try:
                m = MainWindow(j, w)
                shown = m.open(("Interfaces",), "%d-interface-list" % dpi)
                box = m.window_box(shown)
                check(box, "no window in the MDI area")
                j.display.click(w, *caption_point(box), count=2)
                big = m.changed("%d-maximized" % dpi, m.mdi_image(shown), why="the double click changed nothing")
                x0, y0, x1, y1 = m.mdi
                got = m.window_box(big)
                check(got and got[2] - got[0] >= (x1 - x0) * 95 // 100 and got[3] - got[1] >= (y1 - y0) * 95 // 100,
                      "the maximized list covers %s of the MDI area %s" % (got, m.mdi))
                no_crash(k)
            finally:
                k.stop()
        j.part("%d-dpi" % dpi, step)


def button_faces(img, box, y, face):
    """Pixels of the caption buttons' face colour in the caption row y."""
    row = img.row(y, box[0], box[2] + 1)
    return sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == face)


def journey_wide_lists_open_inside(j):
    """Lists wider than the MDI area open inside it, their caption buttons
    on the screen, on a 96 and on a 144 DPI screen."""
    for dpi in (96, 144):
        def step(dpi=dpi):
            k, w = login(j, dpi=dpi)
            try:
                m = MainWindow(j, w)
                # The launcher's face is the buttons' face (COLOR_BTNFACE).
                lx0, ly0, lx1, _ = m.launcher
                face = bytes(m.empty.pixel(lx1 - 3, ly0 + 3))
                for path in [("Traffic",), ("Firewall",), ("Routing", "BGP Peers")]:
                    j.display.key("Escape", "Escape")
                    m.close_all()
                    time.sleep(0.5)
                    img = m.open(path, "%d-%s" % (dpi, path[-1].replace(" ", "-")))
                    box = m.window_box(img)
                    check(box, "no window in the MDI area for %s" % path[-1])
                    y = (box[1] + m.caption_bottom(img, box)) // 2
                    check(button_faces(img, box, y, face) >= 8,
                          "%s opened past the MDI area %s: its caption buttons are off it (window at %s)"
                          % (path[-1], m.mdi, box))
                no_crash(k)
            finally:
                k.stop()
        j.part("%d-dpi" % dpi, step)


def journey_high_dpi_windows(j):
    """On a 144 DPI screen the main window of a first start holds as much as
    on a 96 DPI one (up to the whole screen), and a connect window last
    closed on a 96 DPI screen opens on the screen, not flush with its
    bottom-right corner."""
    d = j.display

    def main_window_size():
        k, w = login(j, dpi=144)
        try:
            j.capture(w, "main-window")
            want_w, want_h = min(d.width, d.width * 3 // 4 * 3 // 2), min(d.height, d.height * 3 // 4 * 3 // 2)
            check(w.width >= want_w - 8 and w.height >= want_h - 8,
                  "the main window opens at %dx%d on a %dx%d screen of 144 DPI, not at %dx%d"
                  % (w.width, w.height, d.width, d.height, want_w, want_h))
            no_crash(k)
        finally:
            k.stop()
    j.part("main-window", main_window_size)

    def connect_window():
        k, w = login(j, dpi=96)
        k.stop()
        d.window(r"^admin@", 20, gone=True)
        k = j.korvel(j.device.address, "admin", dpi=144, fresh=False)
        try:
            cw = d.window(CONNECT_TITLE, 90)
            time.sleep(1)
            d.refresh(cw)
            j.capture(cw, "connect-window")
            right, bottom = d.width - cw.x - cw.width, d.height - cw.y - cw.height
            check(cw.x >= 0 and cw.y >= 0 and right >= 8 and bottom >= 8,
                  "the connect window %s stands flush with the %dx%d screen's edge" % (cw, d.width, d.height))
            no_crash(k)
        finally:
            k.stop()
    j.part("connect-window", connect_window)


def journey_zoom_round_trip(j):
    """Settings > Zoom In, then Zoom Out, on a 144 DPI screen leave an open
    list window where it stood."""
    k, w = login(j, dpi=144)
    m = MainWindow(j, w)
    shown = m.open(("Interfaces",), "interface-list")
    box = m.window_box(shown)
    check(box, "no window in the MDI area")
    j.display.menu(w, SETTINGS, ZOOM_IN)
    zoomed = m.changed("zoomed-in", m.mdi_image(shown), why="Zoom In changed nothing")
    j.display.menu(w, SETTINGS, ZOOM_OUT)
    back = m.changed("zoomed-out", m.mdi_image(zoomed), why="Zoom Out changed nothing")
    got = m.window_box(back)
    # The box is sampled every second pixel.
    check(got and all(abs(a - b) <= 2 for a, b in zip(got, box)),
          "after Zoom In and Out the window stands at %s, not at %s" % (got, box))
    no_crash(k)


JOURNEYS = [
    ("connect", journey_connect),
    ("kept-password-is-its-devices", journey_kept_password_is_its_devices),
    ("connect-to-all-one-down", journey_connect_to_all_one_down),
    ("address-list-past-the-most", journey_address_list_past_the_most),
    ("main-window-size", journey_main_window_size),
    ("launcher-and-dashboard", journey_launcher_and_dashboard),
    ("window-kinds", journey_window_kinds),
    ("edit-object", journey_edit_object),
    ("refused-edit", journey_refused_edit),
    ("refused-value-keeps-its-field", journey_refused_value_keeps_its_field),
    ("error-text-whole", journey_error_text_whole),
    ("session-name-whole", journey_session_name_whole),
    ("command-asks-first", journey_command_asks_first),
    ("find-escape", journey_find_escape),
    ("launcher-first-click", journey_launcher_first_click),
    ("launcher-jump-after-note", journey_launcher_jump_after_note),
    ("leave-pane-by-border", journey_leave_pane_by_border),
    ("undo-redo", journey_undo_redo),
    ("file-transfer", journey_file_transfer),
    ("download-growing-log", journey_download_growing_log),
    ("download-to-typed-folder", journey_download_to_typed_folder),
    ("disguised-file-name", journey_disguised_file_name),
    ("copy-writes-the-shown-name", journey_copy_writes_the_shown_name),
    ("download-cut-by-lost-link", journey_download_cut_by_lost_link),
    ("download-names-what-it-passed-over", journey_download_names_what_it_passed_over),
    ("terminal", journey_terminal),
    ("session-file", journey_session),
    ("session-traffic", journey_session_traffic),
    ("session-after-disconnect", journey_session_after_disconnect),
    ("session-after-lost-link", journey_session_after_lost_link),
    ("session-saved-again", journey_session_saved_again),
    ("session-name-stays-in-its-folder", journey_session_name_stays_in_its_folder),
    ("refused-session-name-not-kept", journey_refused_session_name_not_kept),
    ("session-name-past-its-path", journey_session_name_past_its_path),
    ("failed-save-says-so", journey_failed_save_says_so),
    ("refused-files-kept", journey_refused_files_kept),
    ("session-in-two-processes", journey_session_in_two_processes),
    ("second-process-beside-maximized", journey_second_process_beside_maximized),
    ("second-process-beside-full-first", journey_second_process_beside_full_first),
    ("refused-open-keeps-session", journey_refused_open_keeps_session),
    ("session-held-by-any-spelling", journey_session_held_by_any_spelling),
    ("session-name-beyond-ascii", journey_session_name_beyond_ascii),
    ("session-name-past-the-code-page", journey_session_name_past_the_code_page),
    ("switch-enable", journey_switch_enable),
    ("lost-link", journey_lost_link),
    ("disconnect", journey_disconnect),
    ("salted-then-unsalted", journey_salted_then_unsalted),
    ("exit", journey_exit),
    ("closed-at-shutdown", journey_closed_at_shutdown),
    ("saved-at-logoff", journey_saved_at_logoff),
    ("table-columns-kept", journey_table_columns_kept),
    ("clean-log", journey_clean_log),
    ("detail-mode-reopens-in-place", journey_detail_mode_reopens_in_place),
    ("filter-row-gives-room-back", journey_filter_row_gives_room_back),
    ("filter-row-keeps-window-in-place", journey_filter_row_keeps_window_in_place),
    ("filter-reads-scaled-column", journey_filter_reads_scaled_column),
    ("filter-keeps-rows-for-unread-value", journey_filter_keeps_rows_for_unread_value),
    ("filter-hides-selection", journey_filter_hides_selection),
    ("maximize-list", journey_maximize_list),
    ("wide-lists-open-inside", journey_wide_lists_open_inside),
    ("zoom-round-trip", journey_zoom_round_trip),
    ("high-dpi-windows", journey_high_dpi_windows),
    ("typed-after-unlock", journey_typed_after_unlock),
    ("description-left-out", journey_description_left_out),
    ("device-versions", journey_device_versions),
    ("imported-session-in-folder", journey_imported_session_in_folder),
]


# --- running them -------------------------------------------------------------

# The journeys that take longest, started first when they run side by side
# so that none of them is left to end the run alone.
LONGEST = ["filter-row-keeps-window-in-place", "wide-lists-open-inside", "detail-mode-reopens-in-place",
           "window-kinds", "error-text-whole", "launcher-first-click", "leave-pane-by-border"]

class Suite:
    def __init__(self, exe, out, device_log=None):
        self.exe, self.out = os.path.abspath(exe), os.path.abspath(out)
        os.makedirs(self.out, exist_ok=True)
        self.display = Display(os.environ["DISPLAY"])
        self.device = Device(device_log or os.path.join(self.out, "devsim.log"))
        # A run broken off inside a journey of another DPI left it set.
        set_screen_dpi(None)


def run_journey(suite, name, fn):
    j = Journey(suite, name)
    t0 = time.monotonic()
    failure = None
    try:
        fn(j)
    except Failed as e:
        failure = str(e)
    except Exception:
        failure = "the journey broke: " + traceback.format_exc().strip().splitlines()[-1]
        traceback.print_exc()
    if failure:
        j.capture_all("failed")
        j.parts.append((None, failure))
    windows = j.display.windows()
    j.finish()
    seconds = time.monotonic() - t0
    # A journey of parts counts each part, and itself only when it broke
    # off outside them.
    results = [(name if part is None else "%s/%s" % (name, part), why) for part, why in j.parts]
    if not results:
        results = [(name, None)]
    for full, why in results:
        if why is None:
            print("journey %s: passed" % full)
        else:
            print("journey %s: FAILED: %s" % (full, why))
    if any(why for _, why in results):
        print("    captures: %s" % j.dir)
        print("    log: %s" % ", ".join(j.logs()))
        print("    windows at the end: %s" % windows)
    print("    %.1f s" % seconds)
    sys.stdout.flush()
    return all(why is None for _, why in results)


def run_here(a, chosen, device_log=None):
    """The chosen journeys one after another on this process's display and
    Wine prefix, all against one simulator."""
    suite = Suite(a.exe, a.out, device_log)
    ok = True
    suite.device.start()
    try:
        for name, fn in chosen:
            ok = run_journey(suite, name, fn) and ok
    finally:
        suite.device.stop()
    return ok


def default_jobs():
    """As many journeys at a time as this process may use cores, and no more
    than the memory holds: each runs in its own Xvfb and Wine prefix, whose
    server and services take some hundreds of MB."""
    cores = len(os.sched_getaffinity(0))
    try:
        with open("/proc/meminfo") as f:
            kb = int(re.search(r"^MemAvailable:\s+(\d+)", f.read(), re.M).group(1))
        cores = min(cores, kb // (768 * 1024))
    except (OSError, AttributeError):
        pass
    return max(1, cores)


class Worker:
    """A place where journeys run one after another, apart from those of the
    other workers: its own copy of the Wine prefix, its own Xvfb and
    wineserver (tools/wine-env, sourced by a shell that lives as long as the
    worker, which keeps the prefix's services up)."""

    def __init__(self, folder):
        self.folder = folder
        self.prefix = os.path.join(folder, "prefix")
        self.env = None
        self.shell = None
        self.problem = None
        self.journey = None     # the process of the journey it runs

    def start(self, base_prefix):
        os.makedirs(self.folder, exist_ok=True)
        folder = self.folder
        try:
            subprocess.run(["cp", "-a", "--reflink=auto", base_prefix, self.prefix], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        except (subprocess.SubprocessError, OSError) as e:
            self.problem = "the Wine prefix %s could not be copied: %s" % (base_prefix, e)
            return
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "KORVEL_DISPLAY", "KORVEL_XVFB_PID", "KORVEL_WINE_KEEPER")}
        env["WINEPREFIX"] = self.prefix
        envfile = os.path.join(folder, "env")
        setup = os.path.join(folder, "setup.log")
        # The shell waits on its standard input, which close() ends.
        script = 'source "$1" || exit 1; env -0 > "$2.new" && mv "$2.new" "$2"; read -r _'
        wine_env = os.path.join(ROOT, "tools", "wine-env")
        self.shell = subprocess.Popen(["bash", "-c", script, "worker", wine_env, envfile],
                                      env=env, stdin=subprocess.PIPE, stdout=open(setup, "w"),
                                      stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: os.path.exists(envfile) or self.shell.poll() is not None, 600,
                     "the display and Wine prefix were not ready")
        except Failed as e:
            self.problem = "%s (see %s)" % (e, setup)
            return
        if not os.path.exists(envfile):
            self.problem = "the display and Wine prefix could not be set up (see %s)" % setup
            return
        with open(envfile, "rb") as f:
            pairs = [e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e]
        self.env = {k.decode(): v.decode() for k, v in pairs}

    def run(self, a, name):
        """One journey in a process of its own; its lines of report."""
        argv = [sys.executable, os.path.abspath(__file__), "--exe", a.exe, "--out", a.out, "--jobs", "1",
                "--one", name]
        self.journey = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        out, _ = self.journey.communicate()
        p, self.journey = self.journey, None
        lines = out.decode("utf-8", "replace").splitlines()
        if not any(re.match(r"journey %s(/.*)?: " % re.escape(name), l) for l in lines):
            lines.append("journey %s: FAILED: its process ended with status %d and no verdict" % (name, p.returncode))
            lines.append("    captures: %s" % os.path.join(a.out, name.replace(" ", "-")))
        return lines

    def close(self):
        journey = self.journey
        if journey is not None:
            journey.terminate()
        if self.shell is not None:
            self.shell.stdin.close()
            try:
                self.shell.wait(30)
            except subprocess.TimeoutExpired:
                self.shell.kill()
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            xvfb = self.env.get("KORVEL_XVFB_PID", "")
            if xvfb.isdigit():
                try:
                    os.kill(int(xvfb), signal.SIGTERM)
                except ProcessLookupError:
                    pass
        shutil.rmtree(self.prefix, ignore_errors=True)


def run_side_by_side(a, chosen, jobs):
    """The chosen journeys on `jobs` workers, each journey taken by the next
    worker free, the longest first; their reports printed in the order of the
    list, each once it and those before it are done, whatever order they
    ended in."""
    import queue
    import threading
    base = os.environ.get("WINEPREFIX", "")
    folders = [os.path.join(a.out, "workers", str(i + 1)) for i in range(jobs)]
    workers = [Worker(f) for f in folders]
    t0 = time.monotonic()

    def start(w):
        try:
            w.start(base)
        except Exception:
            w.problem = "its setup broke: " + traceback.format_exc().strip().splitlines()[-1]
    starters = [threading.Thread(target=start, args=(w,)) for w in workers]
    for t in starters:
        t.start()
    for t in starters:
        t.join()
    ready = [w for w in workers if w.env is not None]
    print("    %d workers ready in %.1f s" % (len(ready), time.monotonic() - t0))
    for w in workers:
        if w.problem:
            print("    worker %s: %s" % (w.folder, w.problem))
    todo = queue.Queue()
    rank = {name: r for r, name in enumerate(LONGEST)}
    for i, (name, _) in sorted(enumerate(chosen), key=lambda c: (rank.get(c[1][0], len(rank)), c[0])):
        todo.put((i, name))
    reports = [None] * len(chosen)
    done = threading.Condition()

    def work(w):
        while True:
            try:
                i, name = todo.get_nowait()
            except queue.Empty:
                return
            try:
                lines = w.run(a, name)
            except Exception:
                why = traceback.format_exc().strip().splitlines()[-1]
                lines = ["journey %s: FAILED: the runner broke: %s" % (name, why)]
            with done:
                reports[i] = lines
                done.notify_all()
    threads = [threading.Thread(target=work, args=(w,), daemon=True) for w in ready]
    for t in threads:
        t.start()
    ok = True
    # Broken off, the run still ends its journeys, servers and displays.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        for i, (name, _) in enumerate(chosen):
            with done:
                while reports[i] is None and any(t.is_alive() for t in threads):
                    done.wait(1)
                lines = reports[i] or ["journey %s: FAILED: no worker could run it" % name]
            for line in lines:
                print(line)
                ok = ok and not re.match(r"journey .+?: FAILED", line)
            sys.stdout.flush()
    finally:
        while not todo.empty():
            todo.get_nowait()
        for w in workers:
            w.close()
        for t in threads:
            t.join(60)
    return ok


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--exe", required=True, help="korvel.exe")
    p.add_argument("--out", required=True, help="folder for captures and logs")
    p.add_argument("--jobs", type=int, default=0,
                   help="journeys at a time, each on its own display and Wine prefix (default: one a core)")
    p.add_argument("--one", help=argparse.SUPPRESS)
    p.add_argument("journeys", nargs="*", help="only these journeys")
    a = p.parse_args()
    a.exe, a.out = os.path.abspath(a.exe), os.path.abspath(a.out)
    if a.one:
        # One journey of a run side by side, with a simulator of its own,
        # which ends with it when the run is broken off.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        chosen = [(n, f) for n, f in JOURNEYS if n == a.one]
        folder = os.path.join(a.out, a.one.replace(" ", "-"))
        os.makedirs(folder, exist_ok=True)
        return 0 if run_here(a, chosen, os.path.join(folder, "simulator.log")) else 1
    unknown = [n for n in a.journeys if n not in dict(JOURNEYS)]
    if unknown:
        print("no such journey: %s" % ", ".join(unknown))
        return 2
    chosen = [(n, f) for n, f in JOURNEYS if not a.journeys or n in a.journeys]
    jobs = min(a.jobs or default_jobs(), len(chosen))
    if jobs <= 1:
        ok = run_here(a, chosen)
    else:
        ok = run_side_by_side(a, chosen, jobs)
    print("journeys done")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
