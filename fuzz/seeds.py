#!/usr/bin/env python3
"""Writes the large seeds of the fuzz targets: fuzz/corpus/<target>/large_*.

A fuzzer grows its inputs slowly from small seeds; these start it at the sizes
a device, a file or a user really produce (up to each target's max_len), in
the shapes they have: a console session on a big window, a full description,
a list file of hundreds of addresses. The output is fixed (one seed for the
random choices), so running this again changes nothing unless it changes.

    python3 fuzz/seeds.py [CORPUS_DIR]
"""

import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "devsim"))

from devsim import fields as F  # noqa: E402
from devsim import proofs  # noqa: E402
from devsim.message import Message  # noqa: E402

LIMIT = 65536  # the fuzzers' max_len unless their options say less
rng = random.Random(4113)
ESC = b"\x1b"


def fill(unit, size, head=b""):
    """head, then unit again and again up to size bytes, whole units only."""
    out = bytearray(head)
    while len(out) + len(unit) <= size:
        out += unit
    return bytes(out)


def words(n):
    return rng.choice([b"router", b"ether", b"bridge", b"vlan", b"wlan", b"address", b"list", b"10.0.0.1",
                       b"up", b"down", b"running", b"disabled"]) if n == 1 else b" ".join(words(1) for _ in range(n))


# ---- terminal ---------------------------------------------------------------
# Three bytes: the chunk step, then columns and rows (from 128 on, 16 columns
# and 8 rows a step: 0xFE 0xFC is 2000x1000 after the model's limits).

def terminal_console():
    """A busy console on a 193x57 window: coloured log lines, prompts,
    cursor addressing and erasing, as a device's shell writes them."""
    out = bytearray()
    while len(out) < LIMIT - 200:
        k = rng.random()
        if k < 0.6:
            out += ESC + b"[3%dm" % rng.randrange(8) + words(rng.randrange(3, 20)) + ESC + b"[0m\r\n"
        elif k < 0.7:
            out += b"[admin@router] > " + words(3) + b"\r\n"
        elif k < 0.8:
            out += ESC + b"[%d;%dH" % (rng.randrange(1, 58), rng.randrange(1, 194)) + ESC + b"[K" + words(4)
        elif k < 0.9:
            out += b"\t".join(words(1) for _ in range(8)) + b"\r\n"
        else:
            out += ESC + b"[%dD" % rng.randrange(1, 40) + ESC + b"[P" * rng.randrange(1, 5) + b"\r\n"
    return bytes([7, 128 + 12, 128 + 7]) + bytes(out)


def terminal_monitor():
    """A full-screen monitor on a 2000x1000 window: a fixed header, a scroll
    region below it in which lines arrive and leave, redrawn now and then."""
    out = bytearray(ESC + b"[?47h" + ESC + b"[2J" + ESC + b"[1;1H" + b"Flags  Name  Rx  Tx" + ESC + b"[3;1000r")
    while len(out) < LIMIT - 100:
        k = rng.random()
        if k < 0.5:
            out += ESC + b"[1000;1H" + b"\n" * rng.randrange(1, 30) + words(5)
        elif k < 0.7:
            out += ESC + b"[3;1H" + (ESC + b"M") * rng.randrange(1, 20) + words(3)
        elif k < 0.8:
            top = rng.randrange(2, 900)
            out += ESC + b"[%d;1000r" % top + ESC + b"[1000;1H\n\n"
        elif k < 0.9:
            out += ESC + b"[%d;1H" % rng.randrange(3, 1001) + ESC + rng.choice([b"[J", b"[1J", b"[2J"])
        else:
            out += ESC + b"#8" + ESC + b"[1;1H" + ESC + b"[7m" + words(4) + ESC + b"[27m"
    return bytes([31, 0xFE, 0xFC]) + bytes(out)


def terminal_pager():
    """A pager on a 550x166 window: the whole screen scrolls back and forth
    by reverse index and line feed, with regions of every height."""
    out = bytearray()
    while len(out) < LIMIT - 6000:
        top = rng.randrange(1, 160)
        bottom = rng.randrange(top + 1, 167)
        out += ESC + b"[%d;%dr" % (top, bottom)
        out += ESC + b"[%d;1H" % bottom + (words(6) + b"\r\n") * rng.randrange(1, 40)
        out += ESC + b"[%d;1H" % top + (ESC + b"M" + words(2) + b"\r") * rng.randrange(1, 40)
    return bytes([0, 128 + 34, 128 + 21]) + bytes(out)


# ---- descriptions -----------------------------------------------------------

def description_texts():
    folder = os.path.join(HERE, "..", "tools", "devsim", "descriptions")
    parts = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt"):
            text = open(os.path.join(folder, name), "rb").read().strip()
            if text.startswith(b"[") and text.endswith(b"]"):
                parts.append(text[1:-1].strip().rstrip(b","))
    return parts


def description_all():
    """Every description the simulator serves, in one array."""
    return bytes([1]) + b"[" + b",\n".join(description_texts()) + b"]"


def description_many():
    """The same, its groups again and again under other names, to 64 KB."""
    parts = description_texts()
    out, i = [], 0
    while sum(len(p) + 2 for p in out) < LIMIT - 8000:
        p = parts[i % len(parts)].replace(b"group:'", b"group:'copy%d " % i)
        out.append(p)
        i += 1
    return bytes([37]) + b"[" + b",\n".join(out) + b"]"


def descriptor_list():
    out = bytearray()
    i = 0
    while len(out) < LIMIT - 200:
        name = rng.choice([b"iface", b"ip", b"routing", b"system", b"wireless", b"queue"]) + b"%d" % i
        ext = rng.choice([b".jg", b".jg.gz", b".png", b".txt"])
        out += b"{name:'%s%s', size:%d, crc:%d, version:'6.%d'},\n" % (
            name, ext, rng.randrange(1, 1 << 20), rng.getrandbits(32), rng.randrange(100))
        i += 1
    return bytes(out)


# ---- messages ---------------------------------------------------------------

def packer_row():
    """An object of the generic packer's type with its lists and blob full."""
    m = Message()
    m.set(F.u32_id(0x0001, F.NS_STD), 7)
    m.set(F.u32_id(1), 1500)
    m.set(F.string_id(2), b"gw")
    m.set(F.string_id(3), words(20))
    m.set(F.raw_id(4), bytes(rng.getrandbits(8) for _ in range(20000)))
    m.set(F.string_array_id(5), [words(2) for _ in range(2000)])
    m.set(F.string_id(6), b"10.0.0.1")
    inner = Message()
    inner.set(F.u32_id(9), 5)
    inner.set(F.string_id(1), b"a" * 3000)
    m.set(F.message_id(0x20), inner)
    flat = m.flatten()
    assert len(flat) <= LIMIT, len(flat)
    return flat


def times_row():
    """A traffic row with every counter and time, among the many other
    fields such an object carries."""
    m = Message()
    m.set(F.u32_id(1), 0xFFFFFFF0)
    for n in range(2, 7):
        m.set(F.u64_id(n), rng.getrandbits(64))
    m.set(F.u64_id(3), 0xFFFFFFFFFFFFFFFF)
    for n in range(7, 16):
        m.set(F.u32_id(n), rng.getrandbits(32))
    for n in range(0x100, 0x900):
        m.set(rng.choice([F.u32_id, F.u64_id])(n), rng.getrandbits(32))
    for n in range(0x900, 0x980):
        m.set(F.string_id(n), words(10))
    flat = m.flatten()
    assert len(flat) + 8 <= LIMIT, len(flat)
    return struct.pack("<II", 123456, 0x01A5E000) + flat


def neighbour_reply():
    """A discovery reply with every value long, as far as a datagram goes."""
    def tlv(t, v):
        return struct.pack(">HH", t, len(v)) + v
    out = bytes(4) + tlv(1, bytes([0, 0x0C, 0x42, 1, 2, 3])) + tlv(5, b"router-" + b"x" * 200)
    out += tlv(7, b"6.48.1 (long-term) " * 10) + tlv(8, b"test" * 50) + tlv(10, struct.pack("<I", 86400 * 400))
    out += tlv(11, b"ether" * 30) + tlv(12, b"board " * 40) + tlv(14, bytes(16)) + tlv(15, b"fe80::1")
    while len(out) < 1400:
        out += tlv(rng.randrange(1, 40), bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 60))))
    return out


# ---- files ------------------------------------------------------------------

def address(i):
    m = Message()
    m.set(F.string_id(1), b"10.%d.%d.%d" % (i >> 16 & 255, i >> 8 & 255, i & 255))
    m.set(F.string_id(2), b"admin%d" % i)
    m.set(F.string_id(3), bytes(rng.getrandbits(8) for _ in range(rng.randrange(16))))
    m.set(F.string_id(4), words(rng.randrange(1, 8)))
    m.set(F.bool_id(5), bool(i % 2))
    m.set(F.string_id(6), b"<own>")
    m.set(F.bool_id(7), bool(i % 3))
    m.set(F.string_id(8), rng.choice([b"", b"lab", b"core", b"edge"]))
    m.set(F.u32_id(9), 0xFFFFFFFF)
    return m


def plain_list():
    """A list file of some 400 addresses (first byte: no password)."""
    body = struct.pack("<I", 0xC01DF00D)
    i = 0
    while True:
        flat = address(i).flatten()
        if len(body) + len(flat) + 8 > LIMIT - 1:
            break
        body += struct.pack("<I", len(flat)) + flat
        i += 1
    return bytes([0]) + body


def settings_file():
    """A settings file: window placements, column lists and long values."""
    def record(key, value):
        return struct.pack("<HB", 1 + len(key) + len(value), len(key)) + key + value

    out = bytearray([0])
    for n in range(56):
        msg = record(b"id", struct.pack("<I", n)) + record(b"name", b"router%d" % n)
        msg += record(b"win", struct.pack("<4h", 10, 20, 1900, 1000))
        msg += record(b"cols", b"".join(struct.pack("<HH", c, 80) for c in range(150)))
        msg += record(b"pw", b"x" * 200) + record(b"note", words(40))
        out += msg + b"\x00\x00"
    return bytes(out)


def settings_packed():
    out = bytearray([1])
    n = 0
    while len(out) < LIMIT - 600:
        value = words(rng.randrange(1, 60))
        key = b"key%d" % n
        out += bytes([len(key)]) + key + struct.pack(">H", len(value)) + value
        n += 1
    return bytes(out)


def png(width, height):
    """An RGBA icon sheet with every filter type on its rows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = bytearray()
    for y in range(height):
        rows.append(y % 5)
        for x in range(width):
            rows += bytes([(x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255, 255 if (x // 16 + y // 16) % 2 else 128])
    data = zlib.compress(bytes(rows), 6)
    idat = b"".join(chunk(b"IDAT", data[i:i + 8192]) for i in range(0, len(data), 8192))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) + idat
            + chunk(b"IEND", b""))


def gzipped(data, level):
    c = zlib.compressobj(level, zlib.DEFLATED, 31)
    return c.compress(data) + c.flush()


# ---- texts ------------------------------------------------------------------

def convert_texts():
    return {
        "large_number_list": b",".join(b"%d" % rng.getrandbits(32) for _ in range(5000)),
        "large_range_list": b",".join(b"%d-%d" % (a, a + rng.randrange(100)) for a in range(0, 400000, 97)),
        "large_address": b"10.0.0.0/8%" + b"ether1" * 2000 + b"@all&" + words(500),
        "large_ipv6_text": b":".join(b"%x" % rng.getrandbits(16) for _ in range(3000)),
        "large_duration": b"%dd " % (10 ** 4000) + b"23:59:59.999",
    }


def address_texts():
    return {
        "large_ipv6": b"1234:5678:9abc:def0:1234:5678:192.168.100.200/128" + b" " * 150 + b"::",
        "large_mac": b"-".join(b"%02X" % rng.getrandbits(8) for _ in range(80))[:255],
        "large_dotted": b".".join(b"0x%x" % rng.getrandbits(8) for _ in range(50))[:255],
    }


def device_key():
    """A valid device key: some point of the curve with its order large."""
    while True:
        point = proofs.point_from_u(rng.getrandbits(255))
        if proofs.is_valid(point):
            return proofs.encode(point)


def key_exchange(mode, challenge):
    """The challenge, then an answer as long as the fuzzer takes."""
    answer = b"S=" + bytes(rng.getrandbits(8) for _ in range(4094 - len(challenge) - 2))
    return bytes([mode, len(challenge)]) + challenge + answer


def regex_pattern(pattern, text):
    return bytes([len(pattern)]) + pattern + text


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    seeds = {
        "terminal": {"large_console": terminal_console(), "large_monitor": terminal_monitor(),
                     "large_pager": terminal_pager()},
        "description": {"large_all": description_all(), "large_many": description_many()},
        "descriptorlist": {"large_list": descriptor_list()},
        "genericpacker": {"large_row": packer_row()},
        "times": {"large_row": times_row()},
        "neighbourreply": {"large_reply": neighbour_reply()},
        "addresslist": {"large_plain": plain_list()},
        "settings": {"large_file": settings_file(), "large_packed": settings_packed(),
                     "large_values": bytes([2]) + bytes(rng.getrandbits(8) for _ in range(16000))},
        "png": {"large_sheet.png": png(256, 64)},
        "gzipsink": {"large_description": bytes([200]) + gzipped(description_all()[1:] * 2, 9),
                     "large_stored": bytes([3]) + gzipped(bytes(rng.getrandbits(8) for _ in range(20000)), 0)},
        "graphmodel": {"large_samples": bytes([3]) + b"".join(
            struct.pack("<I", (i * 2654435761) % 100000) for i in range(4000))},
        "chainedrc4": {"large_message": bytes([3]) + bytes(rng.getrandbits(8) for _ in range(32767))},
        "convert": convert_texts(),
        "address": address_texts(),
        "webaddress": {"large_url": b"http://" + b"a" * 2000 + b".example:8080/" + b"p/" * 1000},
        "keyexchange": {"large_salted": key_exchange(1, device_key() + bytes(range(16))),
                        "large_wrapped": key_exchange(0, device_key())},
        "field25519": {"large_chain": bytes(rng.getrandbits(8) for _ in range(320))},
        "regex": {"large_match": regex_pattern(b"^([a-z]+[0-9]*)(,[a-z]+[0-9]*)*$",
                                               b",".join(b"ether%d" % i for i in range(500)))[:4096],
                  "large_nomatch": regex_pattern(b"(a|aa)*b", b"a" * 4000)},
    }
    for target, files in seeds.items():
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
