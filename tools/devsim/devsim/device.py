"""The simulated device's services: a handler table keyed by route path.

A message from the program arrives with SYS_TO = [hop, ...] (the hop is the
device service, the rest a route inside it) and SYS_FROM = [0, handler id].
The handler registered for the longest matching prefix of SYS_TO gets it; a
reply goes back with SYS_TO = the request's SYS_FROM."""

import threading
import traceback

from . import fields as F
from .message import Message

ECHO_PATH = (99,)  # test service: answers with the request's own fields


class DeviceError(Exception):
    """Raised by a handler to answer with an error reply."""

    def __init__(self, errno, text=""):
        super().__init__(text or F.ERROR_NAMES.get(errno, str(errno)))
        self.errno = errno
        self.text = text


class Request:
    """What a handler gets: the message, the route left after its own path,
    and the link it came from (to send notifications later)."""

    def __init__(self, device, msg, path, rest, link, after=None):
        self.device, self.msg, self.path, self.rest, self.link = device, msg, path, rest, link
        self.after = after if after is not None else []  # run once the reply has left

    def later(self, fn):
        """Runs fn after the reply is sent (notifications that follow an answer)."""
        self.after.append(fn)

    @property
    def cmd(self):
        return self.msg.u32(F.SYS_CMD, 0)

    def wants_reply(self):
        return (self.msg.get(F.SYS_REPLYEXP, False)
                and self.msg.u32(F.SYS_TYPE, F.TYPE_REQUEST) != F.TYPE_REPLY
                and len(self.msg.array(F.SYS_FROM)) > 0)


def make_reply(request_msg, reply=None, path=None):
    reply = Message() if reply is None else reply.copy()
    reply.set(F.SYS_TO, request_msg.array(F.SYS_FROM))
    reply.set(F.SYS_FROM, list(path if path is not None else request_msg.array(F.SYS_TO)))
    reply.set(F.SYS_TYPE, F.TYPE_REPLY)
    reply.set(F.SYS_REQID, request_msg.u32(F.SYS_REQID, 0))
    return reply


def make_error(request_msg, errno, text=""):
    m = Message()
    m.set(F.SYS_STATUS, F.STATUS_ERROR)
    m.set(F.SYS_ERRNO, errno)
    if text:
        m.set(F.SYS_ERRSTR, text)
    return make_reply(request_msg, m)


class Service:
    """Base of a device service: dispatch by SYS_CMD, subscriptions.

    Subclasses define on_<name>(request) methods or fill `commands`; a method
    returns the reply body (a Message), None for an empty OK reply, or raises
    DeviceError."""

    def __init__(self):
        self.commands = {}
        self.subscribers = []  # (link, route back)
        self.lock = threading.Lock()

    def __call__(self, request):
        cmd = request.cmd
        if cmd == F.CMD_NOOP:
            return None
        if cmd == F.CMD_SUBSCRIBE:
            with self.lock:
                self.subscribers.append((request.link, request.msg.array(F.SYS_FROM)))
            return None
        if cmd == F.CMD_UNSUBSCRIBE:
            route = request.msg.array(F.SYS_FROM)
            with self.lock:
                self.subscribers = [s for s in self.subscribers
                                    if not (s[0] is request.link and s[1] == route)]
            return None
        fn = self.commands.get(cmd)
        if fn is None:
            raise DeviceError(F.ERROR_NOTIMP, "unknown command")
        return fn(request)

    def notify(self, body, path=()):
        """Sends CMD_NOTIFY with `body` to every subscriber still connected."""
        with self.lock:
            subs = list(self.subscribers)
        for link, route in subs:
            if not link.is_open():
                continue
            m = body.copy()
            m.set(F.SYS_TO, route)
            m.set(F.SYS_FROM, list(path))
            m.set(F.SYS_CMD, F.CMD_NOTIFY)
            link.send_message(m)

    def drop_link(self, link):
        with self.lock:
            self.subscribers = [s for s in self.subscribers if s[0] is not link]


def echo(request):
    """Answers with every non-system field of the request."""
    out = Message()
    for fid, v in request.msg.items():
        if (fid >> 16) & 0xFF != F.NS_SYS:
            out.set(fid, v)
    return out


class Device:
    def __init__(self, log=None):
        self.handlers = {}
        self.log = log or (lambda text: None)
        self.received = []
        self.cond = threading.Condition()
        self.register(ECHO_PATH, echo)

    def register(self, path, handler):
        """handler(request) -> reply body Message, or None for an empty OK reply."""
        self.handlers[tuple(path)] = handler

    def unregister(self, path):
        self.handlers.pop(tuple(path), None)

    def find(self, route):
        for n in range(len(route), 0, -1):
            h = self.handlers.get(tuple(route[:n]))
            if h is not None:
                return tuple(route[:n]), h
        return None, None

    def handle(self, msg, link, after=None):
        """Routes one message from the program; returns the reply or None.
        Work a handler defers with request.later() lands in `after`."""
        with self.cond:
            self.received.append(msg)
            self.cond.notify_all()
        route = msg.array(F.SYS_TO)
        path, handler = self.find(route)
        req = Request(self, msg, path, route[len(path):] if path else [], link, after)
        if handler is None:
            if req.cmd == F.CMD_NOOP:
                body = None  # keep-alive: any path will do
            else:
                self.log("no service at %r" % (route,))
                return make_error(msg, F.ERROR_BRKPATH, "no such path") if req.wants_reply() else None
        else:
            try:
                body = handler(req)
            except DeviceError as e:
                return make_error(msg, e.errno, e.text) if req.wants_reply() else None
            except Exception:  # a broken handler must not stop the device's thread
                self.log("handler failed:\n" + traceback.format_exc())
                return make_error(msg, F.ERROR_FAILED, "internal error") if req.wants_reply() else None
        if not req.wants_reply():
            return None
        return make_reply(msg, body, path=route)

    def link_closed(self, link):
        for h in self.handlers.values():
            if isinstance(h, Service):
                h.drop_link(link)

    def wait_received(self, predicate, timeout=5.0):
        """First received message matching predicate, waiting up to timeout."""
        with self.cond:
            found = []

            def ready():
                found[:] = [m for m in self.received if predicate(m)]
                return bool(found)
            self.cond.wait_for(ready, timeout)
            return found[0] if found else None
