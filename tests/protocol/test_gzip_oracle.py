"""The gzip download sink against Python's gzip and zlib: files with every
header field RFC 1952 allows, fed in blocks of many sizes, unpack to what
Python packed; damaged files are refused with the sink's own texts."""

import gzip
import os
import shlex
import struct
import subprocess
import unittest
import zlib

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_gzip" + EXE)

FTEXT, FHCRC, FEXTRA, FNAME, FCOMMENT = 1, 2, 4, 8, 16

# Compressible text and bytes that do not compress: both kinds of deflate block.
DATA = (b"{name:'Routes', title:'IP Routes', prio:200},\n" * 700
        + bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(30000)))


def raw_deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def member(data, flags=0, name=b"dravens.jg", comment=b"device description", extra=b"AB\x04\x00xyzw"):
    """A gzip member laid out by hand, so that each optional field is present."""
    head = bytearray(b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", 0) + b"\x00\xff")
    if flags & FEXTRA:
        head += struct.pack("<H", len(extra)) + extra
    if flags & FNAME:
        head += name + b"\x00"
    if flags & FCOMMENT:
        head += comment + b"\x00"
    if flags & FHCRC:
        head += struct.pack("<H", zlib.crc32(bytes(head)) & 0xFFFF)
    return bytes(head) + raw_deflate(data) + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def forge_at(data, at, crc):
    """data with the four bytes at `at` chosen to make its CRC-32 crc: the
    CRC is affine in those bits, so they solve a 32x32 system over GF(2)."""
    def with_bits(v):
        return data[:at] + v.to_bytes(4, "little") + data[at + 4:]
    base = zlib.crc32(with_bits(0))
    rows = [(zlib.crc32(with_bits(1 << bit)) ^ base, 1 << bit) for bit in range(32)]
    for pivot in range(32):
        at_row = next(i for i in range(pivot, 32) if rows[i][0] >> pivot & 1)
        rows[pivot], rows[at_row] = rows[at_row], rows[pivot]
        for i in range(32):
            if i != pivot and rows[i][0] >> pivot & 1:
                rows[i] = (rows[i][0] ^ rows[pivot][0], rows[i][1] ^ rows[pivot][1])
    chosen = 0
    for pivot in range(32):
        if (crc ^ base) >> pivot & 1:
            chosen ^= rows[pivot][1]
    out = with_bits(chosen)
    assert zlib.crc32(out) == crc
    return out


def forge_crc(data, crc):
    """data and four bytes that make its CRC-32 crc."""
    return forge_at(data + bytes(4), len(data), crc)


@unittest.skipUnless(os.path.exists(HELPER), "helper_gzip not built")
class GzipSinkAgainstPython(unittest.TestCase):
    def unpack(self, cases, crcs=None):
        """cases: (block size, file bytes); answers ("ok", bytes) or ("error", text) each.
        crcs: a list that gets the crc of the packed file of each "ok"."""
        lines = "".join("%d %s\n" % (block, data.hex() or "-") for block, data in cases)
        run = subprocess.run(RUN + [HELPER], input=lines.encode(), capture_output=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout.decode().replace("\r\n", "\n").splitlines()
        self.assertEqual(len(out), len(cases), out)
        answers = []
        for line in out:
            kind, _, rest = line.partition(" ")
            if kind == "ok":
                crc, _, rest = rest.partition(" ")
                if crcs is not None:
                    crcs.append(int(crc))
            answers.append((kind, bytes.fromhex(rest) if kind == "ok" else rest))
        return answers

    def test_header_fields_and_block_sizes(self):
        flag_sets = [0, FNAME, FCOMMENT, FNAME | FCOMMENT, FEXTRA, FHCRC, FTEXT | FNAME,
                     FEXTRA | FNAME | FCOMMENT | FHCRC]
        # 1 byte at a time reaches every split of header, body and trailer.
        blocks = [1, 3, 17, 255, 4096, 32768, 1 << 20]
        cases = []
        for flags in flag_sets:
            for block in blocks if flags in (0, FEXTRA | FNAME | FCOMMENT | FHCRC) else [7, 32768]:
                cases.append(((flags, block), member(DATA, flags)))
        # Python's own writer too (FNAME with the file name and a time stamp).
        cases.append((("gzip module", 1000), gzip.compress(DATA, mtime=1)))
        cases.append((("empty file", 5), member(b"", FNAME)))
        answers = self.unpack([(label[1], data) for label, data in cases])
        for (label, _), answer in zip(cases, answers):
            self.assertEqual(answer, ("ok", DATA if label[0] != "empty file" else b""), label)

    def test_data_after_the_trailer_is_ignored_and_left_out_of_the_crc(self):
        """What inflate never reads is not the file's: the crc of the packed
        file stops at its trailer, so four bytes after it cannot make it any
        crc; a device that pads its files still has them unpacked."""
        good = member(DATA, FNAME | FCOMMENT)
        forged = forge_crc(good, zlib.crc32(b"the genuine file"))
        self.assertEqual(gzip.decompress(good), DATA)
        cases = [good + b"trailing junk", good + member(b"second", 0), forged, good + b"\x00", good]
        for block in (1, 7, 4096, 1 << 20):
            crcs = []
            answers = self.unpack([(block, data) for data in cases], crcs)
            self.assertEqual(answers, [("ok", DATA)] * len(cases), block)
            self.assertEqual(crcs, [zlib.crc32(good)] * len(cases), block)

    def test_the_header_fields_can_make_the_packed_crc_anything(self):
        """Four bytes in the name, the comment or the extra field give the
        packed file any crc and unpack to the same bytes: a crc tells a
        damaged file, never a forged one."""
        want = zlib.crc32(b"the genuine file")
        for flags, field in ((FNAME, "name"), (FCOMMENT, "comment"), (FEXTRA, "extra")):
            # A name or comment ends at a zero byte: a few spacers are tried
            # until the four bytes hold none.
            for n in range(256):
                text = b"%d WXYZ" % n
                value = b"AB" + struct.pack("<H", len(text)) + text if flags == FEXTRA else text
                plain = member(DATA, flags, **{field: value})
                at = plain.index(b"WXYZ")
                data = forge_at(plain, at, want)
                if flags == FEXTRA or 0 not in data[at:at + 4]:
                    break
            crcs = []
            self.assertEqual(self.unpack([(1, data), (4096, data)], crcs), [("ok", DATA)] * 2, field)
            self.assertEqual(crcs, [want] * 2, field)

    def test_damaged_files_are_refused(self):
        good = member(DATA, FNAME | FHCRC)
        body = len(good) - 8
        wrong_crc = good[:body] + struct.pack("<I", zlib.crc32(DATA) ^ 1) + good[body + 4:]
        wrong_size = good[:body + 4] + struct.pack("<I", len(DATA) + 1)
        hcrc = good.index(b"dravens.jg\x00") + len(b"dravens.jg\x00")
        wrong_hcrc = good[:hcrc] + bytes([good[hcrc] ^ 0xFF]) + good[hcrc + 1:]
        corrupt = bytearray(member(DATA))
        corrupt[10] = 0xFF  # reserved block type 3
        cases = [
            ("no magic", zlib.compress(DATA), "bad file format"),
            ("not deflate", b"\x1f\x8b\x07" + good[3:], "bad file format"),
            ("reserved flag", b"\x1f\x8b\x08\x20" + good[4:], "bad file format"),
            ("empty", b"", "bad file format"),
            ("corrupt deflate", bytes(corrupt), "corrupted gzip"),
            ("wrong crc", wrong_crc, "corrupted gzip"),
            ("wrong size", wrong_size, "corrupted gzip"),
            ("wrong header check", wrong_hcrc, "corrupted gzip"),
            ("cut in the body", good[:len(good) // 2], "corrupted gzip"),
            ("cut in the trailer", good[:-3], "corrupted gzip"),
            ("cut in the header", good[:12], "corrupted gzip"),
        ]
        for block in (1, 4096):
            answers = self.unpack([(block, data) for _, data, _ in cases])
            for (label, _, text), answer in zip(cases, answers):
                self.assertEqual(answer, ("error", text), (label, block))


if __name__ == "__main__":
    unittest.main()
