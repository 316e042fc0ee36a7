"""The address-list file and the exported list checked against an independent
implementation: SHA-1 and ARC4 from python3-cryptography, struct for the
byte layouts, and the simulator's message codec for the records."""

import os
import random
import shlex
import struct
import subprocess
import unittest
import warnings

from cryptography.hazmat.primitives import hashes

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import ARC4
    from cryptography.hazmat.primitives.ciphers import Cipher

from devsim import fields as F
from devsim.message import Message

rng = random.Random(8111)


def helper():
    exe = os.path.join(os.environ.get("KORVEL_BUILD_DIR", ""), "bin", "helper_addresslist")
    if os.path.exists(exe + ".exe"):
        exe += ".exe"
    return shlex.split(os.environ.get("KORVEL_RUN", "")) + [exe], os.path.exists(exe)


def run(commands):
    cmd, _ = helper()
    out = subprocess.run(cmd, input="".join(c + "\n" for c in commands).encode(),
                         stdout=subprocess.PIPE, check=True, timeout=600).stdout
    return out.decode().replace("\r", "").split("\n")[:len(commands)]


def h(b):
    return b.hex() if b else "-"


def keystream_cipher(nonce, password):
    digest = hashes.Hash(hashes.SHA1())
    digest.update(nonce + password)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        c = Cipher(ARC4(digest.finalize()), mode=None).encryptor()
    c.update(bytes(768))
    return c


def address(host, user, pwd=None, keep=True, group=b"", note=b"", secure=True):
    m = Message()
    m.set(F.string_id(1), host)
    m.set(F.string_id(2), user)
    if pwd is not None:
        m.set(F.string_id(3), pwd)
    m.set(F.string_id(4), note)
    m.set(F.bool_id(5), secure)
    m.set(F.string_id(6), b"<own>")
    m.set(F.bool_id(7), keep)
    m.set(F.string_id(8), group)
    m.set(F.u32_id(9), 0xFFFFFFFF)
    return m


def sample_records(n):
    out = []
    for i in range(n):
        out.append(address(b"10.0.%d.%d" % (i, rng.randrange(256)), b"admin%d" % i,
                           bytes(rng.randrange(256) for _ in range(rng.randrange(12))),
                           keep=bool(i % 2), group=b"lab" if i % 3 else b"",
                           note=b"\xc3\xa9 note" if i == 1 else b""))
    return out


def plain_list(records):
    body = struct.pack("<I", 0xC01DF00D)
    for r in records:
        flat = r.flatten()
        body += struct.pack("<I", len(flat)) + flat
    return body


def enciphered_list(records, password, nonce):
    return struct.pack("<I", 0x4011F00D) + nonce + keystream_cipher(nonce, password).update(plain_list(records))


def decoded(line):
    """(state, records, "opens"/"closed" or None) of a helper answer."""
    words = line.split()
    opens = words.pop() if words[-1] in ("opens", "closed") else None
    return words[0], [Message.unflatten(bytes.fromhex(w)) for w in words[1:]], opens


@unittest.skipUnless(helper()[1], "helper_addresslist is not built here")
class AddressListFile(unittest.TestCase):
    def test_our_enciphered_file_is_the_reference_cipher(self):
        cases, expect = [], []
        for n, pw in ((0, b"x"), (1, b"master"), (5, b"p\xc3\xa4ss word"), (40, bytes(range(1, 200)))):
            records = sample_records(n)
            nonce = bytes(rng.randrange(256) for _ in range(32))
            cases.append("cdb-encode %s %s %s" % (h(pw), h(nonce), " ".join(r.flatten().hex() for r in records)))
            expect.append(enciphered_list(records, pw, nonce).hex())
        self.assertEqual(run(cases), expect)

    def test_plain_file_layout(self):
        records = sample_records(3)
        line = run(["cdb-encode - - " + " ".join(r.flatten().hex() for r in records)])[0]
        self.assertEqual(line, plain_list(records).hex())

    def test_reference_files_decode(self):
        records = sample_records(7)
        nonce = os.urandom(32)
        enc = enciphered_list(records, b"secret", nonce)
        plain = plain_list(records)
        oversized = plain_list(records[:2]) + struct.pack("<I", 0x10000) + bytes(0x10000)
        short = plain_list(records[:3])[:-1]
        lines = run(["cdb-decode %s %s" % (h(b"secret"), enc.hex()),
                     "cdb-decode - %s" % enc.hex(),
                     "cdb-decode %s %s" % (h(b"wrong"), enc.hex()),
                     "cdb-decode - %s" % plain.hex(),
                     "cdb-decode %s %s" % (h(b"any"), plain.hex()),
                     "cdb-decode - %s" % oversized.hex(),
                     "cdb-decode - %s" % short.hex(),
                     "cdb-decode %s %s" % (h(b"secret"), enc[:20].hex())])
        state, got, opens = decoded(lines[0])
        self.assertEqual((state, opens), ("loaded", "opens"))
        self.assertEqual(got, records)
        self.assertEqual(lines[1], "locked closed")
        self.assertEqual(lines[2], "locked closed")
        state, got, opens = decoded(lines[3])
        self.assertEqual((state, got, opens), ("loaded", records, "opens"))
        self.assertEqual(decoded(lines[4])[1], records)  # a plain list ignores the password
        self.assertEqual(decoded(lines[5])[1], records[:2])  # stops at the oversized record
        self.assertEqual(decoded(lines[6])[1], records[:2])  # and at the short one
        self.assertEqual(lines[7], "empty closed")


def parse_kvx(data):
    """The exported list as a list of {key: value}, read with struct."""
    (magic,) = struct.unpack_from("<I", data, 0)
    assert magic == 0xBEC0100F
    pos, out, cur = 4, [], {}
    while pos < len(data):
        (n,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if n == 0:
            out.append(cur)
            cur = {}
            continue
        klen = data[pos]
        key = data[pos + 1:pos + 1 + klen]
        cur[key] = data[pos + 1 + klen:pos + n]
        assert list(cur) == sorted(cur), "keys out of order"
        pos += n
    return out


def kvx(records):
    out = struct.pack("<I", 0xBEC0100F)
    for rec in records:
        for k in sorted(rec):
            v = rec[k]
            out += struct.pack("<HB", 1 + len(k) + len(v), len(k)) + k + v
        out += struct.pack("<H", 0)
    return out


@unittest.skipUnless(helper()[1], "helper_addresslist is not built here")
class ExportedList(unittest.TestCase):
    def test_export_layout_and_passwords(self):
        records = [address(b"10.0.0.1", b"admin", b"pw1", keep=True, group=b"lab", note=b"n"),
                   address(b"00:0C:42:01:02:03", b"joe", b"pw2", keep=False, secure=False)]
        flat = " ".join(r.flatten().hex() for r in records)
        with_pw, without = run(["kvx-export 1 " + flat, "kvx-export 0 " + flat])
        got = parse_kvx(bytes.fromhex(with_pw))
        self.assertEqual(got[0], {b"type": b"addr", b"host": b"10.0.0.1", b"login": b"admin", b"pwd": b"pw1",
                                  b"note": b"n", b"group": b"lab", b"secure-mode": b"\x01", b"keep-pwd": b"\x01"})
        self.assertNotIn(b"pwd", got[1])
        self.assertEqual(got[1][b"keep-pwd"], b"\x00")
        self.assertEqual(got[1][b"secure-mode"], b"\x00")
        for rec in parse_kvx(bytes.fromhex(without)):
            self.assertNotIn(b"pwd", rec)
            self.assertEqual(rec[b"keep-pwd"], b"\x00")

    def test_import_defaults_and_bad_records(self):
        data = kvx([{b"type": b"addr", b"host": b"10.0.0.9"},
                    {b"type": b"other", b"host": b"skipped"},
                    {b"type": b"addr", b"host": b"h2", b"login": b"joe", b"pwd": b"x", b"secure-mode": b"\x00",
                     b"keep-pwd": b"\x00\x00", b"group": b"core"}])
        # An entry whose key length is not below its length is skipped.
        bad = kvx([]) + struct.pack("<HB", 3, 7) + b"zz" + struct.pack("<HB", 5, 4) + b"type" + b"" + \
            struct.pack("<HB", 9, 4) + b"hostabcd" + struct.pack("<HB", 9, 4) + b"typeaddr" + struct.pack("<H", 0)
        lines = run(["kvx-import " + data.hex(), "kvx-import " + bad.hex(),
                     "kvx-import " + data[:-5].hex()])
        state, got, _ = decoded(lines[0])
        self.assertEqual(state, "loaded")
        self.assertEqual(len(got), 2)
        first, second = got
        self.assertEqual(first.get(F.string_id(2)), b"admin")
        self.assertTrue(first.get(F.bool_id(5)))
        self.assertTrue(first.get(F.bool_id(7)))
        self.assertFalse(first.has(F.string_id(3)))
        self.assertEqual(second.get(F.string_id(3)), b"x")
        self.assertFalse(second.get(F.bool_id(5)))
        self.assertTrue(second.get(F.bool_id(7)))  # a two-byte boolean takes the default
        self.assertEqual(second.get(F.string_id(8)), b"core")
        _, got, _ = decoded(lines[1])
        self.assertEqual([m.get(F.string_id(1)) for m in got], [b"abcd"])
        _, got, _ = decoded(lines[2])
        self.assertEqual(len(got), 1)  # the cut record lost its "type" (the last key) and is skipped


if __name__ == "__main__":
    unittest.main()
