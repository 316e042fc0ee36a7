"""Safe Mode, undo and redo at [17], and the device's notes to the program:
the default configuration at [24, 8] and the system note at [48, 5].

Every edit the program makes to a table (add, set, remove, move) lands in the
change history as the object's state before and after; undo puts the state
before back, redo the state after, and the tables notify their subscribers as
for any change. A new edit forgets what could be redone.

Safe Mode belongs to one session at a time. Entering grants a new id; when
another session enters, the holder gets the notice 0x80004 (taken over); a
test can also release it with the notice 0x80005. The holder's release keeps
its changes; when the holder's link closes, every change since it entered
(its own and other sessions' alike: the history is one) is unrolled."""

import threading

from . import constants as C
from . import fields as F
from .device import DeviceError, Service
from .message import Message

NONE = 0xFFFFFFFF


class ChangeHistory:
    def __init__(self):
        self.lock = threading.Lock()
        self.undone = []   # (table, id, before, after), oldest first
        self.redone = []   # what undo took back, latest last

    def record(self, table, oid, before, after):
        with self.lock:
            self.undone.append((table, oid, before, after))
            self.redone.clear()

    def mark(self):
        with self.lock:
            return len(self.undone)

    def undo(self):
        """Takes the latest change back; False when there is none."""
        return self._step(self.undone, self.redone, 2)

    def redo(self):
        return self._step(self.redone, self.undone, 3)

    def _step(self, source, target, state):
        """Moves the latest change from source to target and puts its table
        into the state that change[state] holds (before or after)."""
        with self.lock:
            if not source:
                return False
            change = source.pop()
            target.append(change)
        change[0].restore(change[1], change[state])
        return True

    def unroll(self, mark):
        """Takes back every change after the mark, for good."""
        count = 0
        while self.mark() > mark and self.undo():
            count += 1
        with self.lock:
            del self.redone[len(self.redone) - count:]
        return count


class SafeMode(Service):
    def __init__(self, history):
        super().__init__()
        self.name = "safemode"
        self.history = history
        self.holder = None     # [link, route back, id, history mark]
        self.counter = 0
        self.released = []     # ids released by their holder, for tests
        self.unrolled = []     # (id, changes taken back) when a holder's link closed
        self.commands = {C.SAFE_MODE_UNDO: self.on_undo, C.SAFE_MODE_REDO: self.on_redo,
                         C.SAFE_MODE_ENTER: self.on_enter, C.SAFE_MODE_RELEASE: self.on_release}

    def on_undo(self, request):
        if not self.history.undo():
            raise DeviceError(F.ERROR_FAILED, "nothing to undo")
        return None

    def on_redo(self, request):
        if not self.history.redo():
            raise DeviceError(F.ERROR_FAILED, "nothing to redo")
        return None

    def on_enter(self, request):
        route = request.msg.array(F.SYS_FROM)
        with self.lock:
            previous = self.holder
            self.counter = self.counter + 1 if self.counter < NONE - 1 else 1
            self.holder = [request.link, route, self.counter, self.history.mark()]
            granted = self.counter
        if previous is not None and not (previous[0] is request.link and previous[1] == route):
            request.later(lambda: self._notice(previous, C.SAFE_MODE_TAKEN))
        return Message({F.STD_ID: granted})

    def on_release(self, request):
        sid = request.msg.u32(F.STD_ID, NONE)
        with self.lock:
            h = self.holder
            if h is None or h[0] is not request.link or h[2] != sid:
                raise DeviceError(F.ERROR_UNKNOWNID, "not in safe mode")
            self.holder = None
            self.released.append(sid)
        return None

    def release_holder(self):
        """Releases the holder from outside (another process): notice 0x80005."""
        with self.lock:
            h, self.holder = self.holder, None
        if h is not None:
            self._notice(h, C.SAFE_MODE_RELEASE)
        return h is not None

    def holder_id(self):
        with self.lock:
            return self.holder[2] if self.holder is not None else None

    def _notice(self, holder, cmd):
        link, route = holder[0], holder[1]
        if link.is_open():
            link.send_message(Message({F.SYS_TO: route, F.SYS_FROM: list(C.SAFE_MODE_PATH), F.SYS_CMD: cmd}))

    def drop_link(self, link):
        super().drop_link(link)
        with self.lock:
            h = self.holder
            if h is None or h[0] is not link:
                return
            self.holder = None
        self.unrolled.append((h[2], self.history.unroll(h[3])))


class DefaultConfiguration(Service):
    """[24, 8]: CMD_GET answers string 2 (the text) and string 3 (the
    script); commands 11 (keep) and 12 (remove) are recorded. There is one
    only while present() holds (the board information's bool 19); without
    it every command is refused."""

    TEXT, SCRIPT = F.string_id(2), F.string_id(3)

    def __init__(self, present=lambda: True, text="Default configuration:\r\n ether1 192.168.88.1/24\r\n",
                 script="address add 192.168.88.1/24 ether1\r\n"):
        super().__init__()
        self.name = "defconf"
        self.present = present
        self.text, self.script = text, script
        self.received = []     # commands 11 and 12 in order
        self.gets = 0
        self.commands = {F.CMD_GET: self.on_get, C.DEFAULT_CONFIG_KEEP: self.on_command,
                         C.DEFAULT_CONFIG_REMOVE: self.on_command}

    def __call__(self, request):
        if request.cmd in self.commands and not self.present():
            raise DeviceError(F.ERROR_NOTIMP, "no default configuration")
        return super().__call__(request)

    def on_get(self, request):
        with self.lock:
            self.gets += 1
        return Message({self.TEXT: self.text.encode(), self.SCRIPT: self.script.encode()})

    def on_command(self, request):
        with self.lock:
            self.received.append(request.cmd)
        return None


class SystemNote(Service):
    """[48, 5]: CMD_GET answers bool 502 (show at login) and string 501."""

    SHOW, TEXT = F.bool_id(502), F.string_id(501)

    def __init__(self, show=False, text=""):
        super().__init__()
        self.name = "systemnote"
        self.show, self.text = show, text
        self.gets = 0
        self.commands = {F.CMD_GET: self.on_get}

    def on_get(self, request):
        with self.lock:
            self.gets += 1
            return Message({self.SHOW: bool(self.show), self.TEXT: self.text.encode()})
