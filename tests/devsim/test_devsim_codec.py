import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import fields as F  # noqa: E402
from devsim.message import DecodeError, Message, dump, flatten, unflatten  # noqa: E402

G1_U32 = F.u32_id(1)
G2_STR = F.string_id(2)


def le32(v):
    return struct.pack("<I", v)


class FlatFormGolden(unittest.TestCase):
    CASES = [
        # (fields, exact flat bytes)
        ({}, b"\x4d\x32"),
        ({G1_U32: 255}, b"M2" + le32(0x09000001) + b"\xff"),
        ({G1_U32: 256}, b"M2" + le32(0x08000001) + le32(256)),
        ({F.SYS_REPLYEXP: True}, b"M2" + le32(0x01FF0005)),
        ({F.SYS_REPLYEXP: False}, b"M2" + le32(0x00FF0005)),
        ({G2_STR: b"abc"}, b"M2" + le32(0x21000002) + b"\x03abc"),
        ({G2_STR: b"x" * 255}, b"M2" + le32(0x21000002) + b"\xff" + b"x" * 255),
        ({G2_STR: b"x" * 256}, b"M2" + le32(0x20000002) + b"\x00\x01" + b"x" * 256),
        ({F.u64_id(3): 0x0102030405060708}, b"M2" + le32(0x10000003) + bytes.fromhex("0807060504030201")),
        ({F.SYS_TO: [1, 2]}, b"M2" + le32(0x88FF0001) + b"\x02\x00" + le32(1) + le32(2)),
        ({F.raw_array_id(4): [b"", b"ab"]}, b"M2" + le32(0xB0000004) + b"\x02\x00" + b"\x00\x00" + b"\x02\x00ab"),
        ({F.field_id(F.T_BOOL_ARRAY, 5): [True, False]}, b"M2" + le32(0x80000005) + b"\x02\x00\x01\x00"),
        ({F.message_id(6): Message({G1_U32: 7})},
         b"M2" + le32(0x29000006) + b"\x07" + b"M2" + le32(0x09000001) + b"\x07"),
    ]

    def test_flatten_gives_exact_bytes_and_reads_back(self):
        for fields, flat in self.CASES:
            with self.subTest(flat=flat[:24].hex()):
                m = Message(fields)
                self.assertEqual(flatten(m), flat)
                self.assertEqual(unflatten(flat), m)

    def test_empty_input_is_an_empty_message(self):
        self.assertEqual(len(unflatten(b"")), 0)
        self.assertEqual(len(unflatten(b"M2")), 0)

    def test_sections_in_writer_order(self):
        m = Message()
        m.set(F.SYS_TO, [5])
        m.set(G2_STR, b"s")
        m.set(G1_U32, 1)
        m.set(F.SYS_REPLYEXP, True)
        flat = flatten(m)
        ids = [flat[2:6], flat[6:10], flat[11:15], flat[17:21]]
        self.assertEqual(ids, [le32(0x01FF0005), le32(0x09000001), le32(0x21000002), le32(0x88FF0001)])

    def test_same_number_with_two_types_is_two_fields(self):
        m = Message({F.u32_id(9): 1, F.string_id(9): b"one"})
        self.assertEqual(unflatten(flatten(m)), m)
        self.assertEqual(len(m), 2)


class Reader(unittest.TestCase):
    def test_failures(self):
        bad = {
            "one byte": b"M",
            "magic too big": b"\x00\x01",
            "unknown type": b"M2" + le32(0x38000001),
            "truncated u32": b"M2" + le32(0x08000001) + b"\x01\x02",
            "truncated string": b"M2" + le32(0x21000002) + b"\x05ab",
            "truncated array": b"M2" + le32(0x88000001) + b"\x03\x00" + le32(1),
            "stray bytes": b"M2" + le32(0x09000001) + b"\x01" + b"\x00\x00",
        }
        for name, data in bad.items():
            with self.subTest(name):
                with self.assertRaises(DecodeError):
                    unflatten(data)

    def test_partial_fields_come_with_the_error(self):
        with self.assertRaises(DecodeError) as cm:
            unflatten(b"M2" + le32(0x09000001) + b"\x07" + le32(0x21000002) + b"\x09ab")
        self.assertEqual(cm.exception.partial.get(G1_U32), 7)

    def test_five_trailing_bytes_are_another_field(self):
        m = unflatten(b"M2" + le32(0x09000001) + b"\x01" + le32(0x09000002) + b"\x02")
        self.assertEqual(m.get(F.u32_id(2)), 2)

    def test_repeated_field_keeps_the_last_value(self):
        m = unflatten(b"M2" + le32(0x09000001) + b"\x01" + le32(0x09000001) + b"\x02")
        self.assertEqual(m.get(G1_U32), 2)

    def test_unreadable_nested_message_is_kept_as_bytes(self):
        m = unflatten(b"M2" + le32(0x29000006) + b"\x03xyz")
        self.assertEqual(m.get(F.message_id(6)), b"xyz")
        self.assertEqual(flatten(m), b"M2" + le32(0x29000006) + b"\x03xyz")

    def test_older_counted_form(self):
        def head(kind, word, count):
            return bytes((kind,)) + le32(word) + struct.pack("<HH", count, 0)
        data = (b"\x05\x00"
                + head(1, 0x03000005, 1) + b"\x01"                   # sys bool 5
                + head(2, 0x01000001, 1) + le32(70000)               # std u32 1
                + head(3, 0x00000002, 1) + b"\x04\x00abc\x00"        # string, length counts the zero
                + head(2, 0x00000007, 0)                             # empty u32 array
                + head(3, 0x02000008, 2) + b"\x01\x00a\x02\x00bc")   # local string array
        m = unflatten(data + b"ignored tail")
        self.assertIs(m.get(F.bool_id(5, F.NS_SYS)), True)
        self.assertEqual(m.get(F.u32_id(1, F.NS_STD)), 70000)
        self.assertEqual(m.get(G2_STR), b"abc")
        self.assertEqual(m.get(F.u32_array_id(7)), [])
        self.assertEqual(m.get(F.string_array_id(8, F.NS_LOCAL)), [b"a", b"bc"])

    def test_older_form_truncated_header_fails(self):
        with self.assertRaises(DecodeError):
            unflatten(b"\x01\x00\x02\x01\x00")

    def test_round_trip_of_every_type(self):
        m = Message({
            F.bool_id(1): True, F.bool_id(2): False, G1_U32: 0xFFFFFFFF,
            F.u64_id(1): 2 ** 64 - 1, F.addr6_id(1): bytes(range(16)),
            G2_STR: "text", F.raw_id(1): b"\x00\xff" * 200,
            F.message_id(1): Message({F.SYS_TO: [0, 3]}),
            F.u32_array_id(1): [0, 255, 256], F.field_id(F.T_U64_ARRAY, 1): [1, 2 ** 63],
            F.field_id(F.T_ADDR6_ARRAY, 1): [bytes(16), b"\xff" * 16],
            F.string_array_id(1): [b"", b"a" * 300], F.message_array_id(1): [Message(), Message({G1_U32: 1})],
        })
        self.assertEqual(unflatten(flatten(m)), m)

    def test_unrepresentable_values_are_refused(self):
        with self.assertRaises(ValueError):
            flatten(Message({F.raw_id(1): b"x" * 65536}))
        with self.assertRaises(ValueError):
            Message().set(G1_U32, 1 << 32)


class Dump(unittest.TestCase):
    def test_named_values(self):
        m = Message({F.SYS_TYPE: 2, F.SYS_CMD: 0xFE0008, F.field_id(F.T_U32, 3, 0x12): 0x0100000A})
        lines = dump(m).split("\n")
        self.assertEqual(lines[0], "--- zq::message --------")
        self.assertIn(" u32 [SYS_TYPE]=TYPE_REPLY", lines)
        self.assertIn(" u32 [SYS_CMD]=16646152 0xfe0008 8.0.254.0", lines)
        self.assertIn(" u32 [ns(3)]=16777226 0x100000a 10.0.0.1", lines)
        self.assertEqual(lines[-1], "------------------------")


if __name__ == "__main__":
    unittest.main()
