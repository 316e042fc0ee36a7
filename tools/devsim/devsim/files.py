"""Device files: the descriptor list "list", the description files it names,
label files ("skins/<name>.json", named by string 24 of the board reply) and
icon sheets of 16, 24 and 32 pixels.

Two ways to fetch them:
  - the file service at [2, 2]: command 7 opens a file (string 1 the name; a
    name ending in ".gz" gets the file gzip-packed) and answers u32 STD_ID,
    command 4 reads (u32 STD_ID, u32 2 the wanted length) and answers raw 3
    with bool 4 at the end, command 5 drops a transfer;
  - link channel 2: an 18-byte request (name cut at 11 bytes, zero-padded;
    byte 11 0; 0xFFED; the offset big-endian) answered by an 18-byte header
    (byte 11 kind: 1 data, 2 error; bytes 12-13 the count) and the data, or
    kind 2 with the error code in byte 18. The link request names no
    compression, so every listed file but the icon sheets goes gzip-packed
    on this channel (the program unpacks them as it does from the file
    service); the list and the label files go plain.

A file the device lacks is error 2 on both ways."""

import gzip
import os
import struct
import threading
import zlib

from . import constants as C
from . import fields as F
from .device import DeviceError, Service
from .message import Message
from .sandbox import OTHER_BASENAME

FILE_PATH = C.FILE_PATH
CMD_OPEN, CMD_READ, CMD_CLOSE = C.FILE_OPEN_FETCH, C.FILE_READ, C.FILE_ABANDON
NAME = F.string_id(1)
LENGTH = F.u32_id(2)
DATA = F.raw_id(3)
END = F.bool_id(4)
MISSING = 2                 # error code of a file the device lacks
MAX_READ = 65536            # the most one read answers, whatever was asked
LINK_BLOCK = 4096           # data bytes in one channel-2 reply
DEVICE_VERSION = "6.48"
# The description files the device offers: name on the device -> file in
# tools/devsim/descriptions. Names fit the 11 bytes of a link request.
DESCRIPTIONS = {"dravens.jg": "system.txt", "iface.jg": "interfaces.txt", "ip.jg": "ip.txt",
                "files.jg": "files.txt", "setup.jg": "setup.txt", "tools.jg": "tools.txt"}
DESCRIPTIONS["torch.jg"] = "torch.txt"
DESCRIPTIONS["term.jg"] = "terminal.txt"
HOSTILE_NAMES = ["../evil.jg", "a\\evil.jg", "c:evil.jg", "con.jg", "LPT1.jg", "evil..jg", "nul .jg",
                 "com1 .jg", "lpt\u00b9.jg", "COM\u00b2"]
# The description file a planting device replaces, and what it puts there: a
# file the program cannot interpret (an unknown container type stops it),
# made to carry the genuine file's crc by four characters inside its name, so
# that it parses whole.
PLANTED_NAME = "iface.jg"
PLANTED_HEAD = b"[{name:'Planted "
PLANTED_TAIL = b"', c:[{type:'planted'}]}]\n"
# The description file a forging device replaces with one of its own that
# loads as well as the genuine one (its launcher entry renamed), made to
# carry the genuine file's crc: in its own bytes ("file-forged"), or, packed,
# in four bytes after the gzip trailer that unpacking never reads
# ("file-forged-gzip"), or in four bytes of a gzip header field that
# unpacking skips ("file-forged-gzip-name", "-comment", "-extra").
FORGED_NAME = "iface.jg"
FORGED_LABEL = "PLANTED BY DEVICE"
# What a gzip bomb unpacks to.
BOMB_SIZE = 32 << 20
# The description file a device with an oversized one sends larger than a
# description may be (1 MB in the program), and how much larger: blanks
# inside its array, listed at its size.
LARGE_NAME = "ip.jg"
LARGE_SIZE = (1 << 20) + 4096
# Under file-cut-link: the bytes of a file read before the link goes (more
# than one of the program's 128 KB disk blocks).
CUT_AFTER = 200000
# The version a pre-release device gives dravens.jg: a "-" in it.
PRERELEASE_VERSION = "7.16-rc1"

FAULTS = {
    "file-corrupt-gzip": "files: flip a byte inside the deflate data of every gzip-packed file",
    "file-truncated-gzip": "files: gzip-packed files lose their last 12 bytes",
    "file-wrong-crc": "files: gzip-packed files carry a wrong CRC-32 in their trailer",
    "file-bad-names": "files: the list also names files that would leave a cache folder",
    "file-bad-version": "files: the list gives dravens.jg the version '../../x'",
    "file-prerelease-version": "files: the list gives dravens.jg the version %r" % PRERELEASE_VERSION,
    "file-large-description": "files: %s holds %d bytes (blanks inside its array), listed at that size"
                              % (LARGE_NAME, LARGE_SIZE),
    "file-long-reply": "files: a read (file service) or reply (link channel 2) of a file but the list "
                       "carries more data than asked or counted",
    "file-long-chunk": "files: a read of a device file (file transfer) answers one byte more than asked",
    "file-cut-element": "files: dravens.jg ends inside its second element (size and crc match the cut file)",
    "file-lying-crc": "files: the list gives every description file a crc its bytes do not have",
    "file-planted": "files: %s is a description that stops the program, made to carry the genuine file's crc"
                    % PLANTED_NAME,
    "file-forged": "files: %s is a description of the device's own (its entry %r) whose bytes carry the "
                   "genuine file's crc" % (FORGED_NAME, FORGED_LABEL),
    "file-forged-gzip": "files: %s is sent packed as a description of the device's own (its entry %r), four "
                        "bytes after the gzip trailer making the packed bytes' crc the genuine file's"
                        % (FORGED_NAME, FORGED_LABEL),
    "file-forged-gzip-name": "files: %s is sent packed as a description of the device's own (its entry %r), "
                             "four bytes in the gzip header's file name making the packed bytes' crc the "
                             "genuine file's; the list is the genuine one" % (FORGED_NAME, FORGED_LABEL),
    "file-forged-gzip-comment": "files: as file-forged-gzip-name, the four bytes in the gzip header's comment",
    "file-forged-gzip-extra": "files: as file-forged-gzip-name, the four bytes in the gzip header's extra field",
    "file-bomb": "files: every gzip-packed file is a gzip bomb (%d MB of zeros) under the genuine size and crc"
                 % (BOMB_SIZE >> 20),
    "file-endless": "files: a read of a device file (file transfer) never says last and pads past the end",
    "file-growing": "files: a device file (file transfer) grows by a few lines before each read of it, "
                    "as a log the device writes to",
    "file-cut-link": "files: a read of a device file (file transfer) past its first %d bytes closes the link "
                     "instead of answering, as a link lost mid-download" % CUT_AFTER,
    "file-other-basename": "files: the file list gives every file (file transfer) a basename other than the "
                           "last part of its File Name: that name followed by %r" % OTHER_BASENAME,
}

_DESCRIPTIONS_DIR = os.path.join(os.path.dirname(__file__), "..", "descriptions")


def _png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


ICONS_PER_ROW = 32          # the program cuts a sheet into rows of 32 icons


def icon_sheet(size, count=64):
    """`count` square icons, ICONS_PER_ROW a row: a coloured disc with a ring,
    each its own hue; the last row is filled up with transparent places."""
    def pixel(x, y):
        n = (y // size) * ICONS_PER_ROW + x // size
        cx, cy = x % size + 0.5, y % size + 0.5
        if n >= count:
            return (0, 0, 0, 0)
        r = ((cx - size / 2) ** 2 + (cy - size / 2) ** 2) ** 0.5
        hue = (n * 47) % 360
        colour = tuple(int(255 * max(0, min(1, abs((hue / 60 + k) % 6 - 3) - 1))) for k in (0, 4, 2))
        if r < size * 0.30:
            return colour + (255,)
        if r < size * 0.44:
            return (40, 40, 40, 255)
        return (0, 0, 0, 0)
    return _png(size * ICONS_PER_ROW, size * -(-count // ICONS_PER_ROW), pixel)


def _element_starts(text):
    """Offsets of the elements of a description file's top-level array."""
    starts, depth, quote = [], 0, None
    for i, c in enumerate(text):
        c = chr(c)
        if quote:
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c in "[{":
            if depth == 1:
                starts.append(i)
            depth += 1
        elif c in "]}":
            depth -= 1
    return starts


def forge_crc(data, crc, suffix=b""):
    """data, four bytes and suffix, the four bytes making the CRC-32 of the
    whole the given one: the CRC is affine in those bits, so they solve a
    32x32 system over GF(2)."""
    base = zlib.crc32(data + bytes(4) + suffix)
    columns = [zlib.crc32(data + (1 << bit).to_bytes(4, "little") + suffix) ^ base for bit in range(32)]
    rows = [(columns[bit], 1 << bit) for bit in range(32)]   # (effect, the bits that make it)
    want, chosen = crc ^ base, 0
    for pivot in range(32):
        mask = 1 << pivot
        at = next(i for i in range(pivot, 32) if rows[i][0] & mask)
        rows[pivot], rows[at] = rows[at], rows[pivot]
        for i in range(32):
            if i != pivot and rows[i][0] & mask:
                rows[i] = (rows[i][0] ^ rows[pivot][0], rows[i][1] ^ rows[pivot][1])
    for pivot in range(32):
        if want & (1 << pivot):
            chosen ^= rows[pivot][1]
    out = data + chosen.to_bytes(4, "little") + suffix
    assert zlib.crc32(out) == crc
    return out


def forged_in_quotes(head, crc, tail):
    """head, a spacer and four bytes, then tail, the whole of CRC-32 crc; the
    four bytes must be characters a quoted string takes, so spacers are
    tried until they are."""
    for n in range(1 << 16):
        start = head + b"%d " % n
        out = forge_crc(start, crc, tail)
        if all(0x20 <= b < 0x7F and b not in b"'\"\\" for b in out[len(start):len(start) + 4]):
            return out
    raise ValueError("no forgery of printable characters")


_planted = {}


def planted_description(genuine):
    """A description that stops the program, with four characters in its
    name that make its CRC-32 the genuine file's."""
    if genuine not in _planted:
        _planted[genuine] = forged_in_quotes(PLANTED_HEAD, zlib.crc32(genuine), PLANTED_TAIL)
    return _planted[genuine]


def relabelled(genuine):
    """The genuine interfaces description with its launcher entry renamed."""
    out = genuine.replace(b"{name:'Interfaces'", b"{name:'%s'" % FORGED_LABEL.encode(), 1)
    assert out != genuine
    return out


_forged = {}

# gzip header flags (RFC 1952) that carry a field the unpacking skips.
GZIP_FIELDS = {"name": 0x08, "comment": 0x10, "extra": 0x04}


def gzip_forged_in_header(data, field, crc):
    """data gzip-packed with one header field (GZIP_FIELDS) holding four
    bytes that make the packed bytes' CRC-32 crc. A name or comment ends at
    a zero byte: spacers are tried until the four bytes hold none."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = packer.compress(data) + packer.flush() + struct.pack("<II", zlib.crc32(data), len(data))
    for n in range(1 << 16):
        text = b"%d " % n
        head = b"\x1f\x8b\x08" + bytes([GZIP_FIELDS[field]]) + bytes(4) + b"\x00\xff"
        if field == "extra":
            # One subfield "KV" holding the spacer and the four bytes.
            head += struct.pack("<H", 4 + len(text) + 4) + b"KV" + struct.pack("<H", len(text) + 4) + text
            out = forge_crc(head, crc, body)
        else:
            out = forge_crc(head + text, crc, b"\x00" + body)
        if field == "extra" or 0 not in out[len(out) - len(body) - 5:len(out) - len(body) - 1]:
            return out
    raise ValueError("no forgery without a zero byte")


def forged_description(genuine):
    """relabelled(genuine) with four characters inside its first title that
    make its CRC-32 the genuine file's."""
    if genuine not in _forged:
        text = relabelled(genuine)
        at = text.index(b"title:'") + len(b"title:'")
        _forged[genuine] = forged_in_quotes(text[:at], zlib.crc32(genuine), text[at:])
    return _forged[genuine]


def _entry(name, data, version, crc=None):
    crc = zlib.crc32(data) if crc is None else crc
    text = "{name:'%s', size:%d, crc:%d" % (name.replace("\\", "\\\\"), len(data), crc)
    if version is not None:
        text += ", version:'%s'" % version
    return text + "},\n"


class FileStore:
    """The files of one simulated device. extra: name -> bytes, more listed
    description files (the benchmark's large set)."""

    def __init__(self, faults, skin_name=lambda: "", extra=None):
        self.faults = faults
        self.skin_name = skin_name
        self.extra = dict(extra or {})
        self.requests = []          # (way, name) of every open or link request, for tests
        self.lock = threading.Lock()
        self._icons = None
        self._bomb = None

    def described(self):
        """The listed files in list order: (name, bytes, version or None)."""
        out = []
        for name, source in DESCRIPTIONS.items():
            with open(os.path.join(_DESCRIPTIONS_DIR, source), "rb") as f:
                data = f.read()
            if name == "dravens.jg" and self.faults.on("file-cut-element"):
                data = data[:_element_starts(data)[1] + 20]
            if name == PLANTED_NAME and self.faults.on("file-planted"):
                data = planted_description(data)
            if name == FORGED_NAME and self.faults.on("file-forged"):
                data = forged_description(data)
            if name == LARGE_NAME and self.faults.on("file-large-description"):
                data = data[:1] + b" " * (LARGE_SIZE - len(data)) + data[1:]
            out.append((name, data, DEVICE_VERSION))
        for name, data in self.extra.items():
            out.append((name, data, DEVICE_VERSION))
        if self._icons is None:
            self._icons = [("icons.png", icon_sheet(16)), ("icons24.png", icon_sheet(24)),
                           ("icons32.png", icon_sheet(32))]
        out += [(name, data, None) for name, data in self._icons]
        if self.faults.on("file-bad-names"):
            out += [(name, b"[{name:'Evil'}]", DEVICE_VERSION) for name in HOSTILE_NAMES]
        return out

    def list_text(self):
        text = ""
        for name, data, version in self.described():
            if name == "dravens.jg" and self.faults.on("file-bad-version"):
                version = "../../x"
            if name == "dravens.jg" and self.faults.on("file-prerelease-version"):
                version = PRERELEASE_VERSION
            lying = self.faults.on("file-lying-crc") and not name.lower().endswith(".png")
            text += _entry(name, data, version, zlib.crc32(data) ^ 1 if lying else None)
        return text.encode()

    def labels(self):
        with open(os.path.join(_DESCRIPTIONS_DIR, "labels.txt"), "rb") as f:
            return f.read()

    def lookup(self, name):
        """The bytes of a device file and whether it is a listed non-png
        file (sent packed on link channel 2); None when there is none."""
        if name == "list":
            return self.list_text(), False
        skin = self.skin_name()
        if skin and name == "skins/%s.json" % skin:
            return self.labels(), False
        for listed, data, _ in self.described():
            if listed == name:
                return data, not listed.lower().endswith(".png")
        return None

    def packed(self, data, name=None):
        """gzip of data (the file name), spoiled as the active faults say."""
        if name == FORGED_NAME and self.faults.on("file-forged-gzip"):
            return forge_crc(gzip.compress(relabelled(data), mtime=0), zlib.crc32(data))
        for field in GZIP_FIELDS:
            if name == FORGED_NAME and self.faults.on("file-forged-gzip-" + field):
                return gzip_forged_in_header(relabelled(data), field, zlib.crc32(data))
        if self.faults.on("file-bomb"):
            if self._bomb is None:
                self._bomb = gzip.compress(bytes(BOMB_SIZE), compresslevel=9, mtime=0)
            return self._bomb
        out = bytearray(gzip.compress(data, mtime=0))
        if self.faults.on("file-corrupt-gzip") and len(out) > 20:
            out[10 + (len(out) - 18) // 2] ^= 0x55
        if self.faults.on("file-wrong-crc"):
            out[-8] ^= 0x01
        if self.faults.on("file-truncated-gzip"):
            out = out[:-12]
        return bytes(out)

    def note(self, way, name):
        with self.lock:
            self.requests.append((way, name))


class FileService(Service):
    """The file service at [2, 2]; with a sandbox (sandbox.py) also the
    transfer of the device's own files."""

    def __init__(self, store, sandbox=None):
        super().__init__()
        self.store = store
        self.sandbox = sandbox
        self.transfers = {}
        self.next_id = 1
        self.commands = {CMD_OPEN: self.on_open, CMD_READ: self.on_read, CMD_CLOSE: self.on_close}
        if sandbox is not None:
            self.commands.update({
                C.FILE_OPEN_WRITE: lambda r: sandbox.open_write(r.msg),
                C.FILE_WRITE: lambda r: sandbox.write(r.msg),
                C.FILE_OPEN_READ: lambda r: sandbox.open_read(r.msg),
                C.FILE_MAKE_FOLDER: lambda r: sandbox.make_folder(r.msg)})

    def on_open(self, request):
        name = request.msg.get(NAME, b"")
        name = name.decode("latin-1") if isinstance(name, bytes) else str(name)
        self.store.note("service", name)
        packed = name.endswith(".gz")
        found = self.store.lookup(name[:-3] if packed else name)
        if found is None:
            raise DeviceError(MISSING, "no such file")
        data = self.store.packed(found[0], name[:-3]) if packed else found[0]
        with self.lock:
            transfer, self.next_id = self.next_id, self.next_id + 1
            self.transfers[transfer] = [data, 0, name]
        reply = Message()
        reply.set(F.STD_ID, transfer)
        return reply

    def on_read(self, request):
        transfer = request.msg.u32(F.STD_ID, 0)
        if self.sandbox is not None and self.sandbox.owns(transfer):
            if self.store.faults.on("file-cut-link") and self.sandbox.position(transfer) >= CUT_AFTER:
                request.link.close("file-cut-link")
                return None
            return self.sandbox.read(request.msg, self.store.faults.take("file-long-chunk"),
                                     self.store.faults.on("file-endless"), self.store.faults.take("file-growing"))
        with self.lock:
            state = self.transfers.get(transfer)
        if state is None:
            raise DeviceError(F.ERROR_UNKNOWNID, "no such transfer")
        want = min(request.msg.u32(LENGTH, 0), MAX_READ)
        data, pos, name = state
        chunk = data[pos:pos + want]
        state[1] = pos + len(chunk)
        if name != "list" and self.store.faults.take("file-long-reply"):
            chunk = chunk.ljust(want + 1, b"\0")
        reply = Message()
        reply.set(DATA, chunk)
        if state[1] >= len(data):
            reply.set(END, True)
            with self.lock:
                self.transfers.pop(transfer, None)
        return reply

    def on_close(self, request):
        if self.sandbox is not None and self.sandbox.owns(request.msg.u32(F.STD_ID, 0)):
            self.sandbox.abandon(request.msg)
            return None
        with self.lock:
            self.transfers.pop(request.msg.u32(F.STD_ID, 0), None)
        return None


class FileChannel:
    """Link channel 2 of one link."""

    def __init__(self, link, store):
        self.link = link
        self.store = store

    @staticmethod
    def header(kind, count):
        return bytes(11) + bytes([kind]) + struct.pack(">H", count) + bytes(4)

    def on_frame(self, byte, payload):
        if byte == 0xFF or len(payload) < 18:
            return
        name = payload[:11].split(b"\0", 1)[0].decode("latin-1")
        offset = struct.unpack(">I", payload[14:18])[0]
        if offset == 0:
            self.store.note("link", name)
        found = self.store.lookup(name)
        if found is None and len(name) == 11:
            # A cut name: the one file it begins.
            matches = [n for n, _, _ in self.store.described() if n.startswith(name)]
            found = self.store.lookup(matches[0]) if len(matches) == 1 else None
        if found is None:
            self.link.send(2, self.header(2, 0) + bytes([MISSING]))
            return
        data = self.store.packed(found[0], name) if found[1] else found[0]
        chunk = data[offset:offset + LINK_BLOCK]
        extra = b"\0" * 10 if name != "list" and self.store.faults.take("file-long-reply") else b""
        self.link.send(2, self.header(1, len(chunk)) + chunk + extra)
