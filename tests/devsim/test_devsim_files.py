"""The simulator's device files, checked with Python's gzip and zlib: the
file service at [2, 2], link channel 2, and each misbehaviour."""

import gzip
import os
import re
import struct
import sys
import unittest
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import files  # noqa: E402
from devsim.client import LinkClient, request  # noqa: E402


def open_and_read(sim, name, size=32768):
    """The file service's answer for name: bytes, or the error number."""
    reply = sim.device.handle(request(files.CMD_OPEN, files.FILE_PATH, fields={files.NAME: name}), None)
    if reply.u32(F.SYS_STATUS, 1) != 1:
        return reply.u32(F.SYS_ERRNO)
    transfer, out = reply.u32(F.STD_ID), b""
    for reqid in range(2, 10000):
        reply = sim.device.handle(request(files.CMD_READ, files.FILE_PATH, reqid=reqid,
                                          fields={F.STD_ID: transfer, files.LENGTH: size}), None)
        data = reply.get(files.DATA, b"")
        out += data
        if reply.get(files.END):
            return out
    raise AssertionError("no end")


def link_fetch(client, name):
    """The file through channel 2: (bytes, None) or (None, error code)."""
    out = b""
    while True:
        req = name.encode()[:11].ljust(11, b"\0") + b"\0\xff\xed" + struct.pack(">I", len(out))
        client.send(2, req)
        reply = client.unit(2)
        if reply[11] == 2:
            return None, reply[18]
        count = struct.unpack(">H", reply[12:14])[0]
        assert len(reply) == 18 + count
        if count == 0:
            return out, None
        out += reply[18:]


class DeviceFiles(unittest.TestCase):
    def test_list_names_every_file_with_size_and_crc(self):
        with Simulator(Config(port=0)) as sim:
            text = open_and_read(sim, "list").decode()
            for name, data, version in sim.files.described():
                line = "{name:'%s', size:%d, crc:%d" % (name, len(data), zlib.crc32(data))
                self.assertIn(line + (", version:'%s'},\n" % version if version else "},\n"), text)
            self.assertTrue(open_and_read(sim, "icons24.png").startswith(b"\x89PNG"))
            self.assertEqual(open_and_read(sim, "dravens.jg.gz"), gzip.compress(sim.files.lookup("dravens.jg")[0],
                                                                                 mtime=0))
            self.assertEqual(open_and_read(sim, "nothing.jg"), files.MISSING)

    def test_icon_sheets_hold_32_icons_a_row(self):
        # The program takes a sheet's width / 32 as its icon size and refuses
        # a sheet whose quotient is not the size it asked for.
        with Simulator(Config(port=0)) as sim:
            for name, size in (("icons.png", 16), ("icons24.png", 24), ("icons32.png", 32)):
                png = open_and_read(sim, name)
                width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", png[16:29])
                self.assertEqual((png[12:16], depth, kind, interlace), (b"IHDR", 8, 6, 0), name)
                self.assertEqual(width, 32 * size, name)
                self.assertEqual(height % size, 0, name)
                # Every icon number the descriptions use has its row.
                used = [int(n) for n in re.findall(rb"[iI]con:(\d+)", b"".join(
                    data for _, data, version in sim.files.described() if version))]
                self.assertLess(max(used) // 32 * size, height, name)

    def test_reads_in_pieces_and_skins_by_board_name(self):
        big = bytes(range(256)) * 400
        with Simulator(Config(port=0, board={"skin": "dark"}, files={"big.jg": big})) as sim:
            self.assertEqual(gzip.decompress(open_and_read(sim, "big.jg.gz", size=1000)), big)
            self.assertEqual(open_and_read(sim, "skins/dark.json")[:1], b"{")
            self.assertEqual(open_and_read(sim, "skins/light.json"), files.MISSING)

    def test_link_channel_two(self):
        with Simulator(Config(port=0)) as sim:
            client = LinkClient.tcp("127.0.0.1", sim.port)
            try:
                self.assertEqual(link_fetch(client, "list"), (sim.files.list_text(), None))
                packed, _ = link_fetch(client, "dravens.jg")
                self.assertEqual(gzip.decompress(packed), sim.files.lookup("dravens.jg")[0])
                self.assertEqual(link_fetch(client, "icons32.png"), (sim.files.lookup("icons32.png")[0], None))
                self.assertEqual(link_fetch(client, "nothing.jg"), (None, files.MISSING))
            finally:
                client.close()

    def test_misbehaviours(self):
        spoil = {"file-corrupt-gzip": zlib.error, "file-truncated-gzip": EOFError,
                 "file-wrong-crc": gzip.BadGzipFile}
        for fault, error in spoil.items():
            with self.subTest(fault=fault), Simulator(Config(port=0, faults=(fault,))) as sim:
                with self.assertRaises(error):
                    gzip.decompress(open_and_read(sim, "ip.jg.gz"))
                self.assertEqual(open_and_read(sim, "ip.jg"), sim.files.lookup("ip.jg")[0])
        with Simulator(Config(port=0, faults=("file-bad-names", "file-bad-version"))) as sim:
            text = open_and_read(sim, "list").decode()
            self.assertIn("{name:'../evil.jg'", text)
            self.assertIn("{name:'a\\\\evil.jg'", text)
            self.assertIn("version:'../../x'", text)
        with Simulator(Config(port=0, faults=("file-prerelease-version", "file-large-description"))) as sim:
            text = open_and_read(sim, "list").decode()
            self.assertIn("version:'%s'" % files.PRERELEASE_VERSION, text)
            large = open_and_read(sim, files.LARGE_NAME)
            genuine = open(os.path.join(ROOT, "tools", "devsim", "descriptions", "ip.txt"), "rb").read()
            self.assertEqual(len(large), files.LARGE_SIZE)
            self.assertEqual(large.replace(b" ", b""), genuine.replace(b" ", b""))
            self.assertIn("{name:'%s', size:%d, crc:%d" % (files.LARGE_NAME, len(large), zlib.crc32(large)), text)
        with Simulator(Config(port=0, faults=("file-cut-element",))) as sim:
            cut = open_and_read(sim, "dravens.jg")
            self.assertEqual(len(files._element_starts(cut)), 2)
            self.assertIn("size:%d, crc:%d" % (len(cut), zlib.crc32(cut)), open_and_read(sim, "list").decode())
        with Simulator(Config(port=0, faults=("file-lying-crc", "file-planted"))) as sim:
            genuine = open(os.path.join(ROOT, "tools", "devsim", "descriptions", "interfaces.txt"), "rb").read()
            planted = open_and_read(sim, files.PLANTED_NAME)
            self.assertTrue(planted.startswith(files.PLANTED_HEAD) and planted.endswith(files.PLANTED_TAIL))
            self.assertTrue(all(0x20 <= b < 0x7F for b in planted[:-1]))
            self.assertEqual(zlib.crc32(planted), zlib.crc32(genuine))
            text = open_and_read(sim, "list").decode()
            self.assertIn("{name:'ip.jg', size:%d, crc:%d" % (len(sim.files.lookup("ip.jg")[0]),
                                                            zlib.crc32(sim.files.lookup("ip.jg")[0]) ^ 1), text)
            icons = sim.files.lookup("icons.png")[0]
            self.assertIn("{name:'icons.png', size:%d, crc:%d}" % (len(icons), zlib.crc32(icons)), text)
        for fault in ("file-forged", "file-forged-gzip"):
            with self.subTest(fault=fault), Simulator(Config(port=0, faults=(fault,))) as sim:
                with open(os.path.join(ROOT, "tools", "devsim", "descriptions", "interfaces.txt"), "rb") as f:
                    genuine = f.read()
                packed = open_and_read(sim, files.FORGED_NAME + ".gz")
                member = zlib.decompressobj(31)
                forged = member.decompress(packed)
                self.assertIn(b"{name:'%s'" % files.FORGED_LABEL.encode(), forged)
                self.assertNotIn(b"{name:'Interfaces'", forged)
                self.assertIn("{name:'%s', size:%d, crc:%d" % (files.FORGED_NAME, len(open_and_read(
                    sim, files.FORGED_NAME)), zlib.crc32(genuine)), open_and_read(sim, "list").decode())
                if fault == "file-forged":
                    self.assertEqual(zlib.crc32(forged), zlib.crc32(genuine))
                    self.assertEqual(len(files._element_starts(forged)), len(files._element_starts(genuine)))
                else:
                    # The crc lies in bytes after the trailer, which unpacking never reads.
                    self.assertEqual(zlib.crc32(packed), zlib.crc32(genuine))
                    self.assertEqual(len(member.unused_data), 4)
                    self.assertEqual(gzip.decompress(packed[:-4]), forged)
        with Simulator(Config(port=0, faults=("file-bomb",))) as sim:
            packed = open_and_read(sim, "ip.jg.gz")
            self.assertLess(len(packed), files.BOMB_SIZE // 500)
            self.assertEqual(gzip.decompress(packed), bytes(files.BOMB_SIZE))
        with Simulator(Config(port=0, faults=("file-long-reply:1",))) as sim:
            # One read answers 101 bytes for 100 asked; the list is spared.
            self.assertEqual(len(open_and_read(sim, "list", size=100)), len(sim.files.list_text()))
            self.assertEqual(len(open_and_read(sim, "ip.jg", size=100)), len(sim.files.lookup("ip.jg")[0]) + 1)


if __name__ == "__main__":
    unittest.main()
