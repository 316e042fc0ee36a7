"""The device's object model: tables, single objects, actions, queries and
setups, spoken through the standard object protocol.

A table keeps objects by id and in its walk order (ascending id, or the
device's own order when it is ordered: every element then carries STD_NEXTID,
the id of the object that follows it). Subscribers get notifications under a
credit counted in objects; a streaming subscriber first gets the whole table
that way. Misbehaviour comes from the simulator's Faults (see faults.py)."""

import bisect
import collections
import ipaddress
import struct
import threading

from . import constants as C
from . import fields as F
from .device import DeviceError, Request, Service, make_reply
from .message import Message, flatten

NONE = 0xFFFFFFFF

# Fields of a request that steer it and are never stored in an object.
CONTROL_FIELDS = {
    F.STD_ID, F.STD_NEXTID, F.STD_GETALLID, F.STD_SELECTOR, F.STD_CONTINUE,
    F.STD_FILTERS, F.STD_VIEW, F.STD_COUNT, F.SYS_ERASE, F.SYS_CREDIT, F.SYS_STREAM,
}


POLICY_COMMANDS = (F.CMD_GETALL, F.CMD_ADDOBJ, F.CMD_SETOBJ, F.CMD_REMOVEOBJ,
                   F.CMD_MOVEOBJ, F.CMD_GETOBJ, F.CMD_CREDIT)

ADDRESS_FIELDS = (F.ADDR_IPV4, F.ADDR_IPV6, F.ADDR_PREFIX)


def make_stale(request_msg, body):
    """A reply to a request that the program has already given up (or answered)."""
    return make_reply(request_msg, body)


def object_fields(msg):
    """The fields of a request that describe the object itself."""
    out = Message()
    for fid, v in msg.items():
        if (fid >> 16) & 0xFF == F.NS_SYS or fid in CONTROL_FIELDS:
            continue
        out.set(fid, v)
    return out


def policies(allowed):
    """CMD_GETPOLICIES reply: one record per command."""
    return Message({F.STD_OBJS: [
        Message({F.STD_ID: cmd, F.SYS_POLICY_LEVEL: 0, F.SYS_POLICY_ALLOWED: ok})
        for cmd, ok in allowed]})


# --- hard filters -------------------------------------------------------------

def _ipv4_of(u32):
    """The address bytes of a u32 IPv4 field (network order in memory)."""
    return struct.pack("<I", u32)


def _address(m):
    """The network of an address-with-suffix form (no prefix: one host), or None."""
    plen = m.get(F.ADDR_PREFIX)
    if m.has(F.ADDR_IPV6):
        n = 128 if plen is None or plen > 128 else plen
        return ipaddress.IPv6Network((m[F.ADDR_IPV6], n), strict=False)
    if m.has(F.ADDR_IPV4):
        n = 32 if plen is None or plen > 32 else plen
        return ipaddress.IPv4Network((_ipv4_of(m[F.ADDR_IPV4]), n), strict=False)
    return None


def _contains(have, want):
    if isinstance(have, list):
        wants = want if isinstance(want, list) else [want]
        return all(w in have for w in wants)
    if isinstance(have, bytes) and isinstance(want, bytes):
        return want.lower() in have.lower()
    return have == want


def _matches(op, record, obj):
    value = _address(record) if op in (F.FILTER_IN, F.FILTER_CONTAINS) else None
    if value is not None:
        have = _address(obj)
        if have is None or have.version != value.version:
            return False
        # "in": the object's network lies in the value's; "contains": the reverse.
        inner, outer = (have, value) if op == F.FILTER_IN else (value, have)
        if not inner.subnet_of(outer):
            return False
    for fid, want in record.items():
        if fid == F.STD_FILTEROP or (value is not None and fid in ADDRESS_FIELDS):
            continue
        have = obj.get(fid)
        if isinstance(want, Message):
            if not isinstance(have, Message) or not _matches(op, want, have):
                return False
        elif have is None:
            return False
        elif op == F.FILTER_CONTAINS:
            if not _contains(have, want):
                return False
        elif have != want:
            return False
    return True


def accepts(records, obj):
    """True when the object passes every filter record: operator 0 "is"
    (equal fields), 6 "in" (addresses), 7 "contains" (addresses, texts, lists)."""
    for r in records:
        if not isinstance(r, Message):
            return False  # an unreadable record lets nothing through
        if not _matches(r.u32(F.STD_FILTEROP, F.FILTER_IS), r, obj):
            return False
    return True


# --- tables -------------------------------------------------------------------

class Subscription:
    def __init__(self, link, route, msg):
        self.link, self.route = link, route
        self.credit = msg.get(F.SYS_CREDIT)       # None: the subscriber counts nothing
        self.stream = bool(msg.get(F.SYS_STREAM, False))
        self.filters = [r for r in msg.get(F.STD_FILTERS, [])]
        self.pending = collections.OrderedDict()  # ids to send, in order
        self.sent = 0                             # objects sent, for tests

    def matches(self, link, route):
        return self.link is link and self.route == route


class Table(Service):
    """One device table at a path."""

    def __init__(self, faults, name="table", ordered=False, stream=True, editable=True,
                 page=C.GETALL_PAGE, count=True, status="", template=None, unique=None,
                 continuation="id", views=(), rows=(), batch=C.NOTIFY_BATCH, deny=(), growth=None):
        super().__init__()
        self.faults = faults
        self.name = name
        self.ordered = ordered
        self.stream = stream              # allows the credit command: the map follows by stream
        self.editable = editable
        self.page = max(1, int(page))
        self.batch = max(1, int(batch))   # elements per notification
        self.count = count                # report the total number of objects
        self.status = status
        self.template = template          # Message for new objects, or None
        self.unique = unique              # field id whose value must be unique
        self.continuation = continuation  # "id": STD_GETALLID; "record": a continuation record
        self.views = set(views)           # view values this table answers (0 always)
        self.deny = set(deny)             # commands this user may not use (policy false, refused)
        self.growth = dict(growth or {})  # counter field id -> growth per second of the first row
        self.objects = {}
        self.order = []
        self._pos = None
        self.counter = 0
        self.subs = []
        self.last_load = {}                 # (link, sender) -> its last get-all, for stale replies
        self._flat = {}                     # id -> (next id, flat element)
        self._churn_at = 0
        self.lock = threading.RLock()
        self.path = ()
        self.history = None                 # history(table, id, before, after) of the program's edits
        self.commands = {
            F.CMD_GETALL: self.on_getall, F.CMD_GETOBJ: self.on_getobj,
            F.CMD_SETOBJ: self.on_setobj, F.CMD_ADDOBJ: self.on_addobj,
            F.CMD_REMOVEOBJ: self.on_removeobj, F.CMD_MOVEOBJ: self.on_moveobj,
            F.CMD_GETPOLICIES: self.on_policies, F.CMD_CREDIT: self.on_credit,
        }
        for r in rows:
            self.insert(r)

    # --- store ------------------------------------------------------------
    def _index(self):
        if self._pos is None:
            self._pos = {i: n for n, i in enumerate(self.order)}
        return self._pos

    def _new_id(self, wanted=None):
        if wanted is not None and wanted not in self.objects and 0 < wanted < NONE:
            self.counter = max(self.counter, wanted)
            return wanted
        candidate = self.counter
        for _ in range(len(self.objects) + 2):
            candidate = candidate + 1 if candidate < 0xFFFFFFFE else 1
            if candidate not in self.objects:
                self.counter = candidate
                return candidate
        raise DeviceError(F.ERROR_FAILED, "table full")

    def next_id(self, oid):
        """The id after oid in walk order, NONE at the end."""
        n = self._index()[oid] + 1
        return self.order[n] if n < len(self.order) else NONE

    def insert(self, fields, oid=None, before=NONE, notify=True):
        """Stores a new object (before `before` in an ordered table); its id."""
        with self.lock:
            oid = self._new_id(oid)
            self.objects[oid] = object_fields(fields)
            self._flat.pop(oid, None)
            if self.ordered and before in self.objects:
                self.order.insert(self._index()[before], oid)
            elif self.ordered or not self.order or oid > self.order[-1]:
                self.order.append(oid)
            else:
                bisect.insort(self.order, oid)
            self._pos = None
            if notify:
                self.changed([oid])
            return oid

    def update(self, oid, fields, erase=(), notify=True):
        with self.lock:
            obj = self.objects[oid]
            self._flat.pop(oid, None)
            for fid, v in object_fields(fields).items():
                obj.set(fid, v)
            for fid in erase:
                obj.erase(fid)
            if notify:
                self.changed([oid])

    def remove(self, oid, notify=True):
        with self.lock:
            del self.objects[oid]
            self._flat.pop(oid, None)
            self.order.remove(oid)
            self._pos = None
            if notify:
                self.changed([oid])

    def move(self, oid, before=NONE, notify=True):
        with self.lock:
            self.order.remove(oid)
            self._pos = None
            if before in self.objects:
                self.order.insert(self._index()[before], oid)
            else:
                self.order.append(oid)
            self._pos = None
            if notify:
                self.changed([oid])

    def snapshot(self, oid):
        """An object's state for undo: (fields, the id it stands before), or
        None when there is no such object."""
        obj = self.objects.get(oid)
        if obj is None:
            return None
        return obj.copy(), self.next_id(oid) if self.ordered else NONE

    def restore(self, oid, state):
        """Puts an object back into a state that snapshot gave, and notifies."""
        with self.lock:
            if state is None:
                if oid in self.objects:
                    self.remove(oid)
                return
            fields, before = state
            if oid not in self.objects:
                self.insert(fields, oid=oid, before=before)
                return
            self.objects[oid] = fields.copy()
            self._flat.pop(oid, None)
            if self.ordered and self.next_id(oid) != before:
                self.move(oid, before, notify=False)
            self.changed([oid])

    def _record(self, oid, before):
        if self.history is not None:
            self.history(self, oid, before, self.snapshot(oid))

    def element(self, oid, fault=True):
        """The object as the program sees it: its fields, STD_ID, and its
        STD_NEXTID in an ordered table; a dead record once it is gone."""
        obj = self.objects.get(oid)
        if obj is None:
            return Message({F.STD_ID: oid, F.STD_DEAD: 1})
        m = obj.copy()
        m.set(F.STD_ID, oid)
        if self.ordered:
            m.set(F.STD_NEXTID, oid if fault and self.faults.take("self-nextid") else self.next_id(oid))
        return m

    def _wire(self, oid, first=False):
        """The element in flat form, kept while the object and its successor
        stay the same (streaming a big table flattens each object once).
        Element faults spoil only the first element of a message, which is
        always sent, whatever its size."""
        if first and self.faults.any(("oversize-element", "truncated-element", "self-nextid")):
            element = self._out(self.element(oid))
            return element if isinstance(element, bytes) else flatten(element)
        if oid not in self.objects:
            return flatten(self.element(oid, fault=False))
        after = self.next_id(oid) if self.ordered else None
        hit = self._flat.get(oid)
        if hit is None or hit[0] != after:
            hit = self._flat[oid] = (after, flatten(self.element(oid, fault=False)))
        return hit[1]

    def warm(self):
        """Flattens every element ahead, so a timed stream measures sending only."""
        with self.lock:
            for oid in self.order:
                self._wire(oid)

    def _out(self, element):
        """An element on its way out, spoiled when a fault asks for it."""
        if self.faults.take("oversize-element"):
            element = element.copy()
            element.set(F.string_id(0x7FFF), b"x" * C.OVERSIZE_LEN)
        if self.faults.take("truncated-element"):
            return flatten(element)[:-3]
        return element

    # --- notifications ------------------------------------------------------
    def changed(self, ids):
        """Queues the objects for every subscriber and sends what credit allows."""
        with self.lock:
            for s in self.subs:
                for oid in ids:
                    s.pending[oid] = None
            for s in list(self.subs):
                self.pump(s)

    def pump(self, sub):
        with self.lock:
            while sub.pending and sub.link.is_open():
                room = self.batch
                if sub.credit is not None and not self.faults.on("credit-overrun"):
                    room = min(room, sub.credit)
                if room <= 0:
                    return
                out, size = [], 0
                while sub.pending and len(out) < room:
                    oid = next(iter(sub.pending))
                    if oid in self.objects and not accepts(sub.filters, self.objects[oid]):
                        del sub.pending[oid]
                        continue
                    element = self._wire(oid, first=not out)
                    if out and size + len(element) > C.MAX_OBJS_BYTES:
                        break
                    del sub.pending[oid]
                    out.append(element)
                    size += len(element) + 2
                if not out:
                    return
                if sub.credit is not None:
                    sub.credit = max(0, sub.credit - len(out))
                sub.sent += len(out)
                m = Message({F.STD_OBJS: out})
                if self.count:
                    m.set(F.STD_COUNT, len(self.objects))
                self._send(sub, m)

    def _send(self, sub, body):
        body.set(F.SYS_TO, sub.route)
        body.set(F.SYS_FROM, list(self.path))
        body.set(F.SYS_CMD, F.CMD_NOTIFY)
        sub.link.send_message(body)

    def reload_signal(self):
        """A notification without objects: the program loads again."""
        with self.lock:
            for s in self.subs:
                self._send(s, Message())

    def subscriber(self, request):
        route = request.msg.array(F.SYS_FROM)
        for s in self.subs:
            if s.matches(request.link, route):
                return s
        return None

    def __call__(self, request):
        self.path = tuple(request.path)
        cmd = request.cmd
        with self.lock:
            if cmd == F.CMD_SUBSCRIBE:
                s = Subscription(request.link, request.msg.array(F.SYS_FROM), request.msg)
                # The flag is asked for by every follower; only a table that
                # allows the credit command answers it with the whole table.
                if s.stream and self.stream:
                    s.pending = collections.OrderedDict.fromkeys(self.order)
                self.subs.append(s)
                request.later(lambda: self.pump(s))
                return None
            if cmd == F.CMD_UNSUBSCRIBE:
                s = self.subscriber(request)
                if s is not None:
                    self.subs.remove(s)
                return None
            if cmd in self.deny:
                raise DeviceError(F.ERROR_NOTALLOWED, "not enough permissions")
            return super().__call__(request)

    def drop_link(self, link):
        with self.lock:
            self.subs = [s for s in self.subs if s.link is not link]
            self.last_load = {k: v for k, v in self.last_load.items() if k[0] != id(link)}

    # --- commands -------------------------------------------------------------
    def on_policies(self, request):
        edit = self.editable
        allowed = {F.CMD_GETALL: True, F.CMD_GETOBJ: True, F.CMD_SETOBJ: edit, F.CMD_ADDOBJ: edit,
                   F.CMD_REMOVEOBJ: edit, F.CMD_MOVEOBJ: edit and self.ordered, F.CMD_CREDIT: self.stream}
        return policies((cmd, allowed[cmd] and cmd not in self.deny) for cmd in POLICY_COMMANDS)

    def on_credit(self, request):
        s = self.subscriber(request)
        if s is not None and s.credit is not None:
            s.credit = min(s.credit + request.msg.u32(F.SYS_CREDIT, 0), 0xFFFFFFFF)
            request.later(lambda: self.pump(s))
        return None

    def _start(self, msg):
        """Walk position of a get-all: 0, or where its continuation points."""
        cont = msg.get(F.STD_CONTINUE)
        start = msg.get(F.STD_GETALLID)
        if isinstance(cont, Message) and cont.has(F.u32_id(1)):
            start = cont.u32(F.u32_id(1))
        if start is None or start == NONE:
            if self.faults.take("unknownid-first"):
                raise DeviceError(F.ERROR_UNKNOWNID, "no such item")
            return 0
        pos = self._index().get(start)
        if pos is None:
            raise DeviceError(F.ERROR_UNKNOWNID, "no such item")
        return pos

    def on_getall(self, request):
        if self.faults.take("getall-error"):
            raise DeviceError(F.ERROR_FAILED, "temporarily unavailable")
        key = (id(request.link), tuple(request.msg.array(F.SYS_FROM)))
        with self.lock:
            previous, self.last_load[key] = self.last_load.get(key), request.msg
        if previous is not None and self.faults.take("stale-reply"):
            request.later(lambda: request.link.send_message(make_stale(previous, self._page_or_error(previous))))
        return self._page(request.msg)

    def _page_or_error(self, msg):
        try:
            return self._page(msg)
        except DeviceError as e:
            return Message({F.SYS_STATUS: F.STATUS_ERROR, F.SYS_ERRNO: e.errno})

    def _page(self, msg):
        """One get-all reply: the template, or a page of the table."""
        if msg.u32(F.STD_SELECTOR, 0) & F.SELECT_TEMPLATE:
            return Message({F.STD_TEMPLATE: self.template}) if self.template is not None else Message()
        view = msg.u32(F.STD_VIEW, 0)
        if view and view not in self.views:
            raise DeviceError(F.ERROR_UNAVAILABLE, "not available")
        filters = msg.get(F.STD_FILTERS, [])
        out, size = [], 0
        reply = Message()
        with self.lock:
            pos = self._start(msg)
            while pos < len(self.order):
                oid = self.order[pos]
                if accepts(filters, self.objects[oid]):
                    element = self._wire(oid, first=not out) if len(out) < self.page else None
                    if element is None or (out and size + len(element) > C.MAX_OBJS_BYTES):
                        if self.continuation == "record":
                            reply.set(F.STD_CONTINUE, Message({F.u32_id(1): oid}))
                        else:
                            reply.set(F.STD_GETALLID, oid)
                        break
                    out.append(element)
                    size += len(element) + 2
                pos += 1
            reply.set(F.STD_OBJS, out)
            if self.count:
                reply.set(F.STD_COUNT, len(self.objects))
            if self.status:
                reply.set(F.STD_STATUS, self.status)
        return reply

    def _find(self, msg):
        oid = msg.u32(F.STD_ID, NONE)
        if oid not in self.objects:
            raise DeviceError(F.ERROR_UNKNOWNID, "no such item")
        return oid

    def _check_unique(self, fields, own=None):
        if self.unique is None or not fields.has(self.unique):
            return
        for oid, obj in self.objects.items():
            if oid != own and obj.get(self.unique) == fields[self.unique]:
                raise DeviceError(F.ERROR_EXISTS, "already have such entry")

    def _editable(self):
        if not self.editable:
            raise DeviceError(F.ERROR_NOTALLOWED, "not allowed")

    def _notify_after(self, request, oid):
        """The change goes out after the reply, or before it with notify-first."""
        if self.faults.take("notify-first"):
            self.changed([oid])
        else:
            request.later(lambda: self.changed([oid]))

    def _announce(self, request, oid):
        """Notifies the object after the reply; with the removed-object fault
        the object vanishes instead, and its dead record overtakes the reply."""
        if self.faults.take("reply-removed"):
            self.remove(oid)
        else:
            self._notify_after(request, oid)

    def on_getobj(self, request):
        with self.lock:
            oid = self._find(request.msg)
            reply = self.element(oid)
            if self.faults.take("reply-removed"):
                self.remove(oid)
            return reply

    def on_setobj(self, request):
        self._editable()
        with self.lock:
            oid = self._find(request.msg)
            fields = object_fields(request.msg)
            self._check_unique(fields, own=oid)
            before = self.snapshot(oid)
            self.update(oid, fields, request.msg.get(F.SYS_ERASE, []), notify=False)
            self._record(oid, before)
            self._announce(request, oid)
            return None

    def on_addobj(self, request):
        self._editable()
        with self.lock:
            fields = object_fields(request.msg)
            self._check_unique(fields)
            before = request.msg.u32(F.STD_NEXTID, NONE)
            if self.ordered and before != NONE and before not in self.objects:
                raise DeviceError(F.ERROR_UNKNOWNNEXTID, "no such item")
            oid = self.insert(fields, before=before, notify=False)
            self._record(oid, None)
            self._notify_after(request, oid)
            return Message({F.STD_ID: oid})

    def on_removeobj(self, request):
        self._editable()
        with self.lock:
            oid = self._find(request.msg)
            before = self.snapshot(oid)
            self.remove(oid, notify=False)
            self._record(oid, before)
            self._notify_after(request, oid)
            return None

    def on_moveobj(self, request):
        self._editable()
        if not self.ordered:
            raise DeviceError(F.ERROR_NOTIMP, "unknown command")
        with self.lock:
            oid = self._find(request.msg)
            before = request.msg.u32(F.STD_NEXTID, NONE)
            if before != NONE and before not in self.objects:
                raise DeviceError(F.ERROR_UNKNOWNNEXTID, "no such item")
            if before != oid:
                was = self.snapshot(oid)
                self.move(oid, before, notify=False)
                self._record(oid, was)
                self._notify_after(request, oid)
            return None

    # --- for tests --------------------------------------------------------------
    def churn(self, count, field=F.u32_id(0x7FFE)):
        """Changes `count` objects (round robin over the table) and notifies."""
        with self.lock:
            ids = []
            for _ in range(count if self.order else 0):
                self._churn_at = (self._churn_at + 1) % len(self.order)
                oid = self.order[self._churn_at - 1]
                obj = self.objects[oid]
                obj.set(field, (obj.get(field, 0) + 1) & 0xFFFFFFFF)
                self._flat.pop(oid, None)
                ids.append(oid)
            self.changed(ids)


    def grow(self, seconds=1):
        """Counters move on by `seconds` of traffic: the n-th row's counter
        grows n times its field's growth per second (wrapping at its width)."""
        with self.lock:
            ids = []
            for n, oid in enumerate(self.order, 1):
                obj = self.objects[oid]
                for fid, per_second in self.growth.items():
                    mask = 0xFFFFFFFFFFFFFFFF if (fid & F.TYPE_MASK) == F.T_U64 else 0xFFFFFFFF
                    obj.set(fid, (obj.get(fid, 0) + int(per_second * n * seconds)) & mask)
                self._flat.pop(oid, None)
                ids.append(oid)
            if self.growth:
                self.changed(ids)


class KeyedTable(Service):
    """One table per key: the program appends the key to the path (container
    maps). A key met for the first time gets an empty table."""

    def __init__(self, faults, name="keyed", keys=None, **table):
        super().__init__()
        self.faults, self.name, self.table = faults, name, table
        self.history = None   # given to every table, see Table.history
        self.children = {}
        for key, rows in (keys or {}).items():
            self.child(key, rows)

    def child(self, key, rows=()):
        with self.lock:
            t = self.children.get(key)
            if t is None:
                t = self.children[key] = Table(self.faults, "%s[%d]" % (self.name, key), rows=rows, **self.table)
                t.history = self.history
            return t

    def __call__(self, request):
        if not request.rest:
            raise DeviceError(F.ERROR_BRKPATH, "no key")
        key = request.rest[0]
        inner = Request(request.device, request.msg, tuple(request.path) + (key,), request.rest[1:],
                        request.link, request.after)
        return self.child(key)(inner)

    def drop_link(self, link):
        with self.lock:
            children = list(self.children.values())
        for t in children:
            t.drop_link(link)


# --- a single object ------------------------------------------------------------

class Holder(Service):
    """A settings object read with CMD_GET and written with CMD_SET."""

    def __init__(self, faults, name="holder", fields=None, editable=True):
        super().__init__()
        self.faults, self.name, self.editable = faults, name, editable
        self.fields = Message() if fields is None else fields.copy()
        self.path = ()
        self.commands = {F.CMD_GET: self.on_get, F.CMD_SET: self.on_set,
                         F.CMD_GETPOLICIES: self.on_policies}

    def __call__(self, request):
        self.path = tuple(request.path)
        return super().__call__(request)

    def on_policies(self, request):
        return policies(((F.CMD_GET, True), (F.CMD_SET, self.editable)))

    def on_get(self, request):
        with self.lock:
            return self.fields.copy()

    def on_set(self, request):
        if not self.editable:
            raise DeviceError(F.ERROR_NOTALLOWED, "not allowed")
        with self.lock:
            for fid, v in object_fields(request.msg).items():
                self.fields.set(fid, v)
            for fid in request.msg.get(F.SYS_ERASE, []):
                self.fields.erase(fid)
        request.later(self.announce)
        return None

    def announce(self):
        with self.lock:
            body = Message({F.STD_OBJS: [self.fields.copy()]})
        self.notify(body, self.path)


# --- an action ------------------------------------------------------------------

class Action(Service):
    """Runs for a number of polls. Arguments: u32 1 = polls it takes
    (default `steps`), u32 2 = the poll that fails (0 = none). Results:
    u32 1 = polls done, u32 2 = polls it takes, string 3 = a progress text."""

    STEPS, FAIL_AT = F.u32_id(1), F.u32_id(2)
    DONE, TOTAL, TEXT = F.u32_id(1), F.u32_id(2), F.string_id(3)

    def __init__(self, faults, name="action", steps=3):
        super().__init__()
        self.faults, self.name, self.steps = faults, name, steps
        self.runs = {}         # id -> [done, total, fail_at]
        self.counter = 0
        self.started = []      # ids in start order, for tests
        self.cancelled = []
        self.polled = []       # (id, polls done) of every poll answered
        self.last_poll = None  # (link, request) of the last poll, for the stale-reply fault
        self.commands = {F.CMD_START: self.on_start, F.CMD_POLL: self.on_poll,
                         F.CMD_CANCEL: self.on_cancel, F.CMD_GETPOLICIES: self.on_policies}

    def on_policies(self, request):
        return policies((cmd, True) for cmd in (F.CMD_START, F.CMD_POLL, F.CMD_CANCEL))

    def on_start(self, request):
        msg = request.msg
        total = min(max(1, msg.u32(self.STEPS, self.steps)), C.MAX_ACTION_STEPS)
        with self.lock:
            wanted = msg.u32(F.STD_ID, NONE)
            if wanted != NONE and wanted not in self.runs:
                rid = wanted
            else:
                self.counter += 1
                while self.counter in self.runs:
                    self.counter += 1
                rid = self.counter
            self.runs[rid] = [0, total, msg.u32(self.FAIL_AT, 0)]
            self.started.append(rid)
        return Message({F.STD_ID: rid})

    def _results(self, run):
        done, total, _ = run
        return Message({self.DONE: done, self.TOTAL: total,
                        self.TEXT: ("step %d of %d" % (done, total)).encode(),
                        F.STD_FINISHED: done >= total})

    def on_poll(self, request):
        with self.lock:
            run = self.runs.get(request.msg.u32(F.STD_ID, NONE))
            if run is None:
                raise DeviceError(F.ERROR_UNKNOWNID, "no such item")
            self.last_poll = (request.link, request.msg)
            if run[0] < run[1]:
                run[0] += 1
            self.polled.append((request.msg.u32(F.STD_ID), run[0]))
            if run[2] and run[0] >= run[2]:
                raise DeviceError(F.ERROR_FAILED, "action failed")
            return self._results(run)

    def on_cancel(self, request):
        with self.lock:
            rid = request.msg.u32(F.STD_ID, NONE)
            run = self.runs.pop(rid, None)
            self.cancelled.append(rid)
            if run is not None and self.last_poll is not None and self.faults.take("stale-reply"):
                link, poll = self.last_poll
                stale = self._results([max(0, run[0] - 1), run[1], 0])
                request.later(lambda: link.send_message(make_stale(poll, stale)))
        if self.faults.take("cancel-error"):
            raise DeviceError(F.ERROR_FAILED, "cancel refused")
        return None


# --- a query --------------------------------------------------------------------

class Query(Service):
    """A query whose results grow with every poll. Arguments: u32 1 = rows in
    all (default `rows`), u32 2 = rows per poll (default `per_poll`). The
    results are read with CMD_GETALL carrying the query's STD_ID; a get-all
    without STD_ID answers every row at once (a query without start command)."""

    ROWS, PER_POLL = F.u32_id(1), F.u32_id(2)
    SEQ, TEXT = F.u32_id(1), F.string_id(2)

    def __init__(self, faults, name="query", rows=10, per_poll=3, start=F.CMD_START, stop=F.CMD_CANCEL):
        super().__init__()
        self.faults, self.name, self.rows, self.per_poll = faults, name, rows, per_poll
        self.start_cmd, self.stop_cmd = start, stop
        self.queries = {}   # id -> [made, total, per poll]
        self.counter = 0
        self.stopped = []
        self.last_poll = None
        self.commands = {start: self.on_start, F.CMD_GETALL: self.on_getall,
                         stop: self.on_stop, F.CMD_GETPOLICIES: self.on_policies}

    def on_policies(self, request):
        return policies((cmd, True) for cmd in (self.start_cmd, F.CMD_GETALL, self.stop_cmd))

    def _spec(self, msg):
        total = min(msg.u32(self.ROWS, self.rows), C.MAX_QUERY_ROWS)
        return total, max(1, msg.u32(self.PER_POLL, self.per_poll))

    def on_start(self, request):
        total, per = self._spec(request.msg)
        with self.lock:
            self.counter += 1
            self.queries[self.counter] = [0, total, per]
            return Message({F.STD_ID: self.counter})

    @classmethod
    def row(cls, n):
        return Message({F.STD_ID: n, cls.SEQ: n, cls.TEXT: ("reply %d" % n).encode()})

    def on_getall(self, request):
        """A poll: the first page moves the query on; STD_GETALLID pages
        through the rows made so far; STD_FINISHED comes with the last page."""
        msg = request.msg
        with self.lock:
            qid = msg.u32(F.STD_ID, NONE)
            if qid == NONE:
                made, finished = self._spec(msg)[0], True
            else:
                q = self.queries.get(qid)
                if q is None:
                    raise DeviceError(F.ERROR_UNKNOWNID, "no such item")
                if not msg.has(F.STD_GETALLID):
                    q[0] = min(q[0] + q[2], q[1])
                    self.last_poll = (request.link, msg)
                made, finished = q[0], q[0] >= q[1]
        n = max(1, msg.u32(F.STD_GETALLID, 1))
        rows, size = [], 0
        while n <= made and len(rows) < C.GETALL_PAGE:
            row = flatten(self.row(n))
            if rows and size + len(row) > C.MAX_OBJS_BYTES:
                break
            rows.append(row)
            size += len(row) + 2
            n += 1
        reply = Message({F.STD_OBJS: rows})
        if n <= made:
            reply.set(F.STD_GETALLID, n)
        else:
            reply.set(F.STD_FINISHED, finished)
        return reply

    def on_stop(self, request):
        with self.lock:
            qid = request.msg.u32(F.STD_ID, NONE)
            self.stopped.append(qid)
            q = self.queries.pop(qid, None)
            if q is not None and self.last_poll is not None and self.faults.take("stale-reply"):
                link, poll = self.last_poll
                rows = [self.row(n) for n in range(1, min(q[0], C.GETALL_PAGE) + 1)]
                stale = Message({F.STD_OBJS: rows, F.STD_FINISHED: False})
                request.later(lambda: link.send_message(make_stale(poll, stale)))
        return None


# --- a setup --------------------------------------------------------------------

class Setup(Service):
    """A dialogue of steps. Each step names a field that its form must fill
    (or none); the state record carries the values gathered so far, which the
    program unpacks into its form."""

    def __init__(self, faults, name="setup", steps=None, final="Setup complete"):
        super().__init__()
        self.faults, self.name, self.final = faults, name, final
        self.steps = steps if steps is not None else [
            {"title": "Identity", "require": F.string_id(1)},
            {"title": "Address", "require": F.u32_id(2)},
            {"title": "Confirm", "require": None},
        ]
        self.completed = []  # state records of finished setups
        self.received = []   # (step id, form fields) of every step asked for
        self.commands = {F.CMD_STEP: self.on_step, F.CMD_GETPOLICIES: self.on_policies}

    def on_policies(self, request):
        return policies([(F.CMD_STEP, True)])

    def on_step(self, request):
        msg = request.msg
        n = msg.u32(F.STD_STEPID, 1)
        if not 1 <= n <= len(self.steps):
            raise DeviceError(F.ERROR_STEP, "unknown step")
        step = self.steps[n - 1]
        form = object_fields(msg)
        form.erase(F.STD_STEPID)
        form.erase(F.STD_STEPSTATE)
        with self.lock:
            self.received.append((n, form.copy()))
        need = step.get("require")
        if need is not None and not form.get(need):
            raise DeviceError(F.ERROR_STEP, "%s: value required" % step["title"])
        state = msg.get(F.STD_STEPSTATE)
        state = state.copy() if isinstance(state, Message) else Message()
        for fid, v in form.items():
            state.set(fid, v)
        if n == len(self.steps):
            with self.lock:
                self.completed.append(state)
            return Message({F.STD_FINISHED: True, F.STD_DESCR: self.final.encode()})
        return Message({F.STD_STEPID: n + 1, F.STD_STEPSTATE: state,
                        F.STD_DESCR: self.steps[n]["title"].encode()})
