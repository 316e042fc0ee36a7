"""The device's own system objects the main window shows: the clock [24, 0],
the identity and version [24, 1] and the system resources [24, 2].

They are holders (CMD_GET, CMD_SET where editable, notifications to holder
subscribers). The clock also takes a subscription whose u32 0xff0011 is the
notice 0x60001: those subscribers get a bare message with SYS_CMD 0x60001
from [24, 0] whenever the clock's time is set or jumps.

The clock and the uptime run on the simulator's monotonic clock; tests move
them with `jump(seconds)` (the clock only) and `advance(seconds)` (both).
The resources change every second (their uptime), so their subscribers are
notified once a second, as a device notifies them."""

import threading
import time

from . import constants as C
from . import fields as F
from .device import Service
from .message import Message
from .objects import Holder, object_fields

CLOCK_NOTICE = 0x60001
NOTICE_FIELD = F.u32_id(0x11, F.NS_SYS)   # full id 0x08ff0011

# [24, 0]
CLOCK_DATE, CLOCK_TIME, CLOCK_OFFSET = F.u32_id(1), F.u32_id(2), F.u32_id(3)
# [24, 1]
IDENTITY_NAME, IDENTITY_VERSION = F.string_id(1), F.string_id(2)
# [24, 2]
RES_VERSION, RES_BOARD, RES_ARCH = F.string_id(1), F.string_id(2), F.string_id(3)
RES_UPTIME, RES_CPU, RES_FREE_MEMORY, RES_JIFFIES = F.u32_id(4), F.u32_id(5), F.u32_id(6), F.u32_id(7)

VERSION = "7.1"
DAY = 86400


class DeviceTime:
    """The device's wall clock and uptime: the host's clocks plus offsets."""

    def __init__(self, start=None, uptime=3600.0, gmt_offset=0):
        self.lock = threading.Lock()
        self.base_wall = time.time() if start is None else float(start)
        self.base_mono = time.monotonic()
        self.base_uptime = float(uptime)
        self.wall_offset = 0.0
        self.gmt_offset = int(gmt_offset)

    def _elapsed(self):
        return time.monotonic() - self.base_mono

    def now(self):
        """Seconds since 1970 on the device's clock (universal time)."""
        with self.lock:
            return self.base_wall + self._elapsed() + self.wall_offset

    def uptime(self):
        with self.lock:
            return self.base_uptime + self._elapsed()

    def jump(self, seconds):
        with self.lock:
            self.wall_offset += seconds

    def advance(self, seconds):
        """Time passes: the clock and the uptime move on together."""
        with self.lock:
            self.base_uptime += seconds
            self.wall_offset += seconds

    def date_and_time(self):
        """(date, time of day): local midnight in seconds since 1970 and the
        seconds since then."""
        local = int(self.now()) + self.gmt_offset
        return (local - local % DAY) & 0xFFFFFFFF, local % DAY


class ClockHolder(Holder):
    def __init__(self, faults, clock, name="clock"):
        super().__init__(faults, name, Message(), editable=True)
        self.clock = clock
        self.noticed = []          # (link, route) of the notice subscribers
        self.notices_sent = 0

    def __call__(self, request):
        self.path = tuple(request.path)
        if request.cmd == F.CMD_SUBSCRIBE and request.msg.u32(NOTICE_FIELD, 0) == CLOCK_NOTICE:
            with self.lock:
                self.noticed.append((request.link, request.msg.array(F.SYS_FROM)))
            return None
        return super().__call__(request)

    def on_get(self, request):
        date, tod = self.clock.date_and_time()
        return Message({CLOCK_DATE: date, CLOCK_TIME: tod, CLOCK_OFFSET: self.clock.gmt_offset & 0xFFFFFFFF})

    def on_set(self, request):
        fields = object_fields(request.msg)
        date, tod = self.clock.date_and_time()
        if CLOCK_OFFSET in fields:
            off = fields.u32(CLOCK_OFFSET, 0)
            self.clock.gmt_offset = off - (1 << 32) if off >= 1 << 31 else off
        if CLOCK_DATE in fields or CLOCK_TIME in fields:
            want = fields.u32(CLOCK_DATE, date) + fields.u32(CLOCK_TIME, tod)
            self.clock.jump(want - (date + tod))
        request.later(self.changed)
        return None

    def jump(self, seconds):
        """Sets the clock `seconds` on (or back) and tells the subscribers."""
        self.clock.jump(seconds)
        self.changed()

    def changed(self):
        self.announce()
        self.notice()

    def announce(self):
        body = self.on_get(None)
        self.notify(Message({F.STD_OBJS: [body]}), self.path or C.CLOCK_PATH)

    def notice(self):
        with self.lock:
            subs = list(self.noticed)
        for link, route in subs:
            if not link.is_open():
                continue
            m = Message()
            m.set(F.SYS_TO, route)
            m.set(F.SYS_FROM, list(C.CLOCK_PATH))
            m.set(F.SYS_CMD, CLOCK_NOTICE)
            link.send_message(m)
            with self.lock:
                self.notices_sent += 1

    def drop_link(self, link):
        super().drop_link(link)
        with self.lock:
            self.noticed = [s for s in self.noticed if s[0] is not link]


class ResourceHolder(Holder):
    """Board, architecture, CPU load, free memory, uptime and, with
    `jiffies`, the hundredths of a second since boot."""

    def __init__(self, faults, clock, name="resources", board="DV-Sim", arch="x86", jiffies=True,
                 cpu=7, free_memory=200 * 1024 * 1024):
        super().__init__(faults, name, Message({RES_VERSION: VERSION, RES_BOARD: board, RES_ARCH: arch,
                                                RES_CPU: cpu, RES_FREE_MEMORY: free_memory}),
                         editable=False)
        self.clock, self.jiffies = clock, jiffies

    def on_get(self, request):
        with self.lock:
            m = self.fields.copy()
        up = self.clock.uptime()
        m.set(RES_UPTIME, int(up) & 0xFFFFFFFF)
        if self.jiffies:
            m.set(RES_JIFFIES, int(up * 100) & 0xFFFFFFFF)
        return m

    def set_values(self, **values):
        """cpu=, free_memory=, board=, arch=: new values, notified."""
        keys = {"cpu": RES_CPU, "free_memory": RES_FREE_MEMORY, "board": RES_BOARD, "arch": RES_ARCH}
        with self.lock:
            for k, v in values.items():
                self.fields.set(keys[k], v)
        self.announce()

    def announce(self):
        self.notify(Message({F.STD_OBJS: [self.on_get(None)]}), self.path or C.RESOURCE_PATH)

    def tick(self):
        """A second passed: the uptime changed, and subscribers hear of it as
        they would from a device."""
        with self.lock:
            heard = bool(self.subscribers)
        if heard:
            self.announce()


def system_services(faults, clock=None, jiffies=True):
    """{path: service} of the clock, identity and resources."""
    clock = clock or DeviceTime()
    return {
        C.CLOCK_PATH: ClockHolder(faults, clock),
        C.IDENTITY_SERVICE_PATH: Holder(faults, "system-identity",
                                        Message({IDENTITY_NAME: "devsim", IDENTITY_VERSION: VERSION})),
        C.RESOURCE_PATH: ResourceHolder(faults, clock, jiffies=jiffies),
    }
