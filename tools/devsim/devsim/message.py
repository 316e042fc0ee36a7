"""The typed message and its flat byte form (magic "M2", little-endian fields).

A Message is an ordered mapping from full field id (type code included, the
flat form's short bit never set) to a Python value:

    bool -> bool            u32 -> int            u64 -> int
    addr6 -> 16 bytes       string -> bytes       raw -> bytes
    message -> Message (bytes when the nested form does not parse)
    arrays -> list of the element values above
"""

import struct

from . import fields as F

MAGIC = b"M2"  # 0x324D little-endian
MAX_LEN = 0xFFFF


class DecodeError(ValueError):
    """Unreadable flat form; `partial` holds the fields read before the fault."""

    def __init__(self, reason, partial=None):
        super().__init__(reason)
        self.partial = partial


def _norm_bytes(v):
    if isinstance(v, str):
        return v.encode("utf-8")
    if isinstance(v, (bytes, bytearray, memoryview)):
        return bytes(v)
    raise TypeError("expected bytes or str, got %r" % type(v).__name__)


def _norm_u32(v):
    v = int(v)
    if not 0 <= v <= 0xFFFFFFFF:
        raise ValueError("u32 out of range: %d" % v)
    return v


def _norm_u64(v):
    v = int(v)
    if not 0 <= v <= 0xFFFFFFFFFFFFFFFF:
        raise ValueError("u64 out of range: %d" % v)
    return v


def _norm_addr6(v):
    v = _norm_bytes(v)
    if len(v) != 16:
        raise ValueError("addr6 needs 16 bytes")
    return v


def _norm_message(v):
    if isinstance(v, Message):
        return v
    return _norm_bytes(v)  # a flat form kept as it is


_ELEMENT_NORM = {
    F.T_BOOL: bool, F.T_U32: _norm_u32, F.T_U64: _norm_u64, F.T_ADDR6: _norm_addr6,
    F.T_STRING: _norm_bytes, F.T_MESSAGE: _norm_message, F.T_RAW: _norm_bytes,
}


def _normalise(fid, value):
    t = F.type_of(fid)
    if t & F.T_ARRAY:
        norm = _ELEMENT_NORM[t & ~F.T_ARRAY & 0xFFFFFFFF]
        return [norm(x) for x in value]
    return _ELEMENT_NORM[t](value)


class Message:
    __slots__ = ("_f",)

    def __init__(self, items=None):
        self._f = {}
        if items:
            for k, v in (items.items() if isinstance(items, dict) else items):
                self.set(k, v)

    # --- field access -------------------------------------------------
    def set(self, fid, value):
        fid &= 0xFFFFFFFF
        if fid & F.SHORT_BIT or F.type_of(fid) not in F.ALL_TYPES:
            raise ValueError("not a field id: 0x%08x" % fid)
        self._f[fid] = _normalise(fid, value)
        return self

    def get(self, fid, default=None):
        return self._f.get(fid, default)

    def has(self, fid):
        return fid in self._f

    def erase(self, fid):
        self._f.pop(fid, None)

    def copy(self):
        m = Message()
        for k, v in self._f.items():
            m._f[k] = list(v) if isinstance(v, list) else v
        return m

    def items(self):
        return list(self._f.items())

    def keys(self):
        return list(self._f.keys())

    def __contains__(self, fid):
        return fid in self._f

    def __getitem__(self, fid):
        return self._f[fid]

    def __setitem__(self, fid, value):
        self.set(fid, value)

    def __delitem__(self, fid):
        self.erase(fid)

    def __len__(self):
        return len(self._f)

    def __eq__(self, other):
        if not isinstance(other, Message):
            return NotImplemented
        return self._f == other._f

    def __repr__(self):
        return "Message(%s)" % ", ".join(
            "%s=%r" % (F.field_name(k), v) for k, v in self._f.items())

    # convenience for routing code
    def u32(self, fid, default=0):
        return self._f.get(fid, default)

    def array(self, fid):
        return list(self._f.get(fid, []))

    # --- flat form ------------------------------------------------------
    def flatten(self):
        return flatten(self)

    @staticmethod
    def unflatten(data):
        return unflatten(data)


def _put_len_value(out, fid, data):
    n = len(data)
    if n > MAX_LEN:
        raise ValueError("value of %d bytes does not fit the flat form" % n)
    if n <= 255:
        out += struct.pack("<IB", fid | F.SHORT_BIT, n)
    else:
        out += struct.pack("<IH", fid, n)
    out += data


def _flat_of(v):
    return flatten(v) if isinstance(v, Message) else v


def flatten(msg):
    """Flat form: magic, then bools, u32s, scalars and arrays."""
    out = bytearray(MAGIC)
    sections = ([], [], [], [])
    for fid, v in msg._f.items():
        t = F.type_of(fid)
        sections[0 if t == F.T_BOOL else 1 if t == F.T_U32 else 3 if t & F.T_ARRAY else 2].append((fid, t, v))
    for fid, t, v in sections[0]:
        out += struct.pack("<I", fid | (F.SHORT_BIT if v else 0))
    for fid, t, v in sections[1]:
        if v <= 255:
            out += struct.pack("<IB", fid | F.SHORT_BIT, v)
        else:
            out += struct.pack("<II", fid, v)
    for fid, t, v in sections[2]:
        if t == F.T_U64:
            out += struct.pack("<IQ", fid, v)
        elif t == F.T_ADDR6:
            out += struct.pack("<I", fid) + v
        else:
            _put_len_value(out, fid, _flat_of(v))
    for fid, t, v in sections[3]:
        if len(v) > MAX_LEN:
            raise ValueError("array of %d elements does not fit the flat form" % len(v))
        out += struct.pack("<IH", fid, len(v))
        et = t & ~F.T_ARRAY & 0xFFFFFFFF
        for x in v:
            if et == F.T_BOOL:
                out.append(1 if x else 0)
            elif et == F.T_U32:
                out += struct.pack("<I", x)
            elif et == F.T_U64:
                out += struct.pack("<Q", x)
            elif et == F.T_ADDR6:
                out += x
            else:
                b = _flat_of(x)
                if len(b) > MAX_LEN:
                    raise ValueError("array element of %d bytes does not fit" % len(b))
                out += struct.pack("<H", len(b)) + b
    return bytes(out)


class _Reader:
    def __init__(self, data, pos=0):
        self.d = data
        self.p = pos

    def left(self):
        return len(self.d) - self.p

    def take(self, n):
        if n > self.left():
            raise DecodeError("truncated field")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack("<H", self.take(2))[0]
    def u32(self): return struct.unpack("<I", self.take(4))[0]
    def u64(self): return struct.unpack("<Q", self.take(8))[0]


def _nested(b):
    if not b:
        return b""  # an empty nested value stays empty rather than becoming "M2"
    try:
        return unflatten(b)
    except DecodeError:
        return bytes(b)


def unflatten(data):
    """Reads a flat form (or the older counted form); raises DecodeError."""
    data = bytes(data)
    msg = Message()
    if len(data) == 0:
        return msg
    if len(data) < 2:
        raise DecodeError("one byte is no message", msg)
    head = struct.unpack("<H", data[:2])[0]
    if data[:2] != MAGIC:
        if head >= 256:
            raise DecodeError("bad magic 0x%04x" % head, msg)
        return _unflatten_counted(data, msg)
    r = _Reader(data, 2)
    try:
        while r.left() >= 4:
            raw = r.u32()
            t = F.type_of(raw)
            fid = raw & ~F.SHORT_BIT & 0xFFFFFFFF
            short = bool(raw & F.SHORT_BIT)
            if t == F.T_BOOL:
                msg._f[fid] = short
            elif t == F.T_U32:
                msg._f[fid] = r.u8() if short else r.u32()
            elif t == F.T_U64:
                msg._f[fid] = r.u64()
            elif t == F.T_ADDR6:
                msg._f[fid] = r.take(16)
            elif t in (F.T_STRING, F.T_RAW, F.T_MESSAGE):
                n = r.u8() if short else r.u16()
                b = r.take(n)
                msg._f[fid] = _nested(b) if t == F.T_MESSAGE else b
            elif t in F.ARRAY_TYPES:
                count = r.u16()
                et = t & ~F.T_ARRAY & 0xFFFFFFFF
                out = []
                msg._f[fid] = out
                for _ in range(count):
                    if et == F.T_BOOL:
                        out.append(r.u8() != 0)
                    elif et == F.T_U32:
                        out.append(r.u32())
                    elif et == F.T_U64:
                        out.append(r.u64())
                    elif et == F.T_ADDR6:
                        out.append(r.take(16))
                    else:
                        b = r.take(r.u16())
                        out.append(_nested(b) if et == F.T_MESSAGE else b)
            else:
                raise DecodeError("unknown type code 0x%08x" % t)
        if r.left():
            raise DecodeError("%d stray bytes after the last field" % r.left())
    except DecodeError as e:
        e.partial = msg
        raise
    return msg


_COUNTED_KIND = {1: F.T_BOOL, 2: F.T_U32, 3: F.T_STRING, 4: F.T_RAW, 5: F.T_MESSAGE}
_COUNTED_NS = {1: F.NS_STD, 2: F.NS_LOCAL, 3: F.NS_SYS}


def _unflatten_counted(data, msg):
    r = _Reader(data)
    try:
        count = r.u16()
        for _ in range(count):
            if r.left() < 9:
                raise DecodeError("truncated field header")
            kind = r.u8()
            word = r.u32()
            elements = r.u16()
            r.u16()
            if kind not in _COUNTED_KIND:
                raise DecodeError("unknown kind %d" % kind)
            t = _COUNTED_KIND[kind]
            ns = _COUNTED_NS.get((word >> 24) & 0x0F, F.NS_GLOBAL)
            single = elements == 1

            def value(single_value):
                if kind == 1:
                    return r.u8() != 0
                if kind == 2:
                    return r.u32()
                b = r.take(r.u16())
                if kind == 3 and single_value:
                    return b[:-1]  # the length counts a terminating zero
                if kind == 5 and single_value:
                    return _nested(b)
                return b

            if single:
                msg.set(F.field_id(t, word & 0xFFFF, ns), value(True))
            else:
                msg.set(F.field_id(t | F.T_ARRAY, word & 0xFFFF, ns),
                        [value(False) for _ in range(elements)])
    except DecodeError as e:
        e.partial = msg
        raise
    return msg


def dump(msg, prefix="", depth=0):
    """Readable text of a message, one line per field."""
    ind = prefix + "    " * depth
    lines = [ind + "--- zq::message --------"]

    def val(fid, v):
        low = fid & 0xFFFFFF
        if fid == F.SYS_TYPE and v in (1, 2):
            return ("TYPE_REQUEST", "TYPE_REPLY")[v - 1]
        if fid == F.SYS_STATUS and v in (1, 2):
            return ("STATUS_OK", "STATUS_ERROR")[v - 1]
        if low in (0xFF0003, 0xFF0004, 0xFF0007, 0xFF0008):
            if v in F.COMMAND_NAMES and fid != F.SYS_ERRNO:
                return F.COMMAND_NAMES[v]
            if v in F.ERROR_NAMES:
                return F.ERROR_NAMES[v]
        s = v - (1 << 32) if v & 0x80000000 else v
        return "%d 0x%x %s" % (s, v, ".".join(str(b) for b in struct.pack("<I", v)))

    order = sorted(msg._f.items(), key=lambda kv: (
        0 if F.type_of(kv[0]) == F.T_BOOL else 1 if F.type_of(kv[0]) == F.T_U32
        else 3 if F.type_of(kv[0]) & F.T_ARRAY else 2))
    for fid, v in order:
        t, name = F.type_of(fid), F.field_name(fid)
        if t == F.T_BOOL:
            lines.append("%s bool [%s]=%s" % (ind, name, "true" if v else "false"))
        elif t == F.T_U32:
            lines.append("%s u32 [%s]=%s" % (ind, name, val(fid, v)))
        elif t == F.T_U64:
            lines.append("%s u64 [%s]=%d" % (ind, name, v))
        elif t == F.T_ADDR6:
            lines.append("%s addr6 [%s]=%s" % (ind, name, ":".join("%2.2x" % b for b in v)))
        elif t == F.T_STRING:
            lines.append("%s string [%s]=%s" % (ind, name, v.decode("latin-1")))
        elif t == F.T_RAW:
            lines.append("%s raw [%s]=#%d" % (ind, name, len(v)))
        elif t == F.T_MESSAGE:
            lines.append("%s message [%s]..." % (ind, name))
            lines.append(dump(v, prefix, depth + 1) if isinstance(v, Message) else ind + "    (unreadable)")
        else:
            et = t & ~F.T_ARRAY & 0xFFFFFFFF
            kind = {F.T_BOOL: "bool", F.T_U32: "u32", F.T_U64: "u64", F.T_ADDR6: "addr6",
                    F.T_STRING: "string", F.T_RAW: "raw", F.T_MESSAGE: "message"}[et]
            if et == F.T_MESSAGE:
                lines.append("%s message[] [%s].." % (ind, name))
                for x in v:
                    lines.append(dump(x, prefix, depth + 1) if isinstance(x, Message) else ind + "    (unreadable)")
                lines.append("")
                continue
            def el(x):
                if et == F.T_BOOL:
                    return "true" if x else "false"
                if et == F.T_ADDR6:
                    return ":".join("%2.2x" % b for b in x)
                if et == F.T_STRING:
                    return x.decode("latin-1")
                if et == F.T_RAW:
                    return "#%d" % len(x)
                return str(x)
            lines.append("%s %s[] [%s]=%s" % (ind, kind, name, "".join(el(x) + ", " for x in v)))
    lines.append(ind + "------------------------")
    return "\n".join(lines)
