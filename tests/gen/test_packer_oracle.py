"""Described objects packed to messages, byte for byte: the simulator's own
message code builds what the device sends and reads what the program packs
back."""

import os
import subprocess
import unittest

from devsim import fields as F
from devsim.message import Message, flatten, unflatten
from helper_run import RUN, helper_path

HELPER = helper_path("helper_packer")

ROUTE = ("{name:'Route',nameval:'dst',path:[12,1],c:["
         "{type:'string',name:'dst',id:'s1'},"
         "{type:'string',name:'gateway',id:'s2',on:'viaGateway'},"
         "{type:'string',name:'status',id:'s3',ro:1},"
         "{type:'raw',name:'blob',id:'r4'},"
         "{type:'stringarray',name:'tags',id:'S5'},"
         "{type:'string',name:'kind',id:'s6'},"
         "{type:'cond',name:'viaGateway',hide:1,c:[{on:'kind',pred:{type:'string',value:'gw'}}]}]}")


def fid(type_code, number):
    return type_code | number


def canonical(msg):
    """The flat form with the fields of each section in ascending id order."""
    m = Message()
    for k, v in sorted(msg.items()):
        m.set(k, v)
    return flatten(m)


@unittest.skipUnless(os.path.exists(HELPER), "helper_packer not built")
class PackerAgainstTheSimulatorsMessages(unittest.TestCase):
    def run_helper(self, lines):
        run = subprocess.run(RUN + [HELPER, ROUTE], input="".join(lines).encode(), capture_output=True,
                             timeout=180)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        out = run.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
        names = [l[5:] for l in out if l.startswith("name ")]
        packed = [bytes.fromhex(l[7:]) for l in out if l.startswith("packed ")]
        return names, packed

    def device_object(self, kind):
        m = Message()
        m.set(fid(F.T_STRING, 1), b"10.0.0.0/8")
        m.set(fid(F.T_STRING, 2), b"192.168.88.1")
        m.set(fid(F.T_STRING, 3), b"active")
        m.set(fid(F.T_RAW, 4), bytes(i % 251 for i in range(0, 900, 3)))
        m.set(fid(F.T_STRING | F.T_ARRAY, 5), [b"wan", b"", b"backup"])
        m.set(fid(F.T_STRING, 6), kind)
        return m

    def test_objects_pack_back_their_writable_shown_fields(self):
        cases = [
            # (kind, fields the program sends back)
            (b"gw", [1, 2, 4, 5, 6]),
            (b"local", [1, 4, 5, 6]),  # the gateway is hidden: not sent
        ]
        lines = [flatten(self.device_object(kind)).hex() + " 7\n" for kind, _ in cases]
        names, packed = self.run_helper(lines)
        self.assertEqual(names, ["Route <10.0.0.0/8>"] * len(cases))
        for (kind, sent), got in zip(cases, packed):
            with self.subTest(kind=kind):
                device = self.device_object(kind)
                expected = Message()
                for k, v in device.items():
                    if k & 0xFFFF in sent:
                        expected.set(k, v)
                back = unflatten(got)
                # The same fields, types and values; the same encoding of each
                # (the order within a section is the program's own).
                self.assertEqual(canonical(back), canonical(expected))
                self.assertEqual(len(got), len(flatten(expected)))
                self.assertEqual(got[:2], b"M2")


if __name__ == "__main__":
    unittest.main()
