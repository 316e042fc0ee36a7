"""Address fields and lists of addresses read from the simulator's messages:
the texts they show against Python's ipaddress, and the fields they pack back
against the messages they were read from."""

import ipaddress
import os
import random
import struct
import subprocess
import unittest

from devsim import fields as F
from devsim.message import Message, flatten, unflatten
from helper_run import RUN, helper_path

HELPER = helper_path("helper_packer")

TYPE = ("{name:'Peer',path:[12,1],c:["
        "{type:'ipaddr',name:'address',id:'u1'},"
        "{type:'netmask',name:'mask',id:'u2'},"
        "{type:'network',name:'network',id:'u3',maskid:'u4'},"
        "{type:'network',name:'range',range:1,id:'u5',maskid:'u6'},"
        "{type:'ipaddrandport',name:'peer',id:'u7',portid:'u8'},"
        "{type:'ip6addr',name:'address6',id:'a9'},"
        "{type:'network6',name:'network6',id:'aA',maskid:'uB'},"
        "{type:'macaddr',name:'mac',id:'rC'},"
        "{type:'multiipaddr',name:'addresses',id:'UD',c:{type:'ipaddr'}},"
        "{type:'multinetwork',name:'networks',id:'UE',c:{type:'network'}},"
        "{type:'multiip6addr',name:'addresses6',id:'AF',c:{type:'ip6addr'}}]}")


def u32(address):
    """An IPv4 address as the device sends it: the bytes in network order."""
    return struct.unpack("<I", ipaddress.IPv4Address(address).packed)[0]


def canonical(msg):
    m = Message()
    for k, v in sorted(msg.items()):
        m.set(k, v)
    return flatten(m)


class Gen:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def ipv4(self):
        return ipaddress.IPv4Address(self.rng.getrandbits(32))

    def network(self):
        return ipaddress.IPv4Network((self.rng.getrandbits(32), self.rng.randint(0, 32)), strict=False)

    def ipv6(self):
        # A first group that is not zero: the IPv4-compatible and mapped forms
        # have texts of their own, checked with the address parser.
        return ipaddress.IPv6Address(self.rng.randint(1, 0xFFFF) << 112 | self.rng.getrandbits(112))

    def network6(self):
        return ipaddress.IPv6Network((int(self.ipv6()), self.rng.randint(0, 127)), strict=False)

    def range(self):
        if self.rng.random() < 0.5:
            net = self.network()
            return net.network_address, net.broadcast_address
        a, b = sorted([self.ipv4(), self.ipv4()])
        return a, b


def range_text(first, last):
    """"a/len" where the range is one network, the address where it is one
    address, else "a-b"."""
    if first == last:
        return str(first)
    nets = list(ipaddress.summarize_address_range(first, last))
    return str(nets[0]) if len(nets) == 1 else "%s-%s" % (first, last)


def mask_text(net):
    return str(net.network_address) + ("" if net.prefixlen == 32 else "/%d" % net.prefixlen)


@unittest.skipUnless(os.path.exists(HELPER), "helper_packer not built")
class AddressSlotsAgainstIpaddress(unittest.TestCase):
    def run_helper(self, messages):
        lines = "".join(flatten(m).hex() + " 1\n" for m in messages)
        run = subprocess.run(RUN + [HELPER, TYPE], input=lines.encode(), capture_output=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        out = run.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
        texts, packed, current = [], [], []
        for line in out:
            if line.startswith("text "):
                current.append(bytes.fromhex(line[5:]).decode("latin-1"))
            elif line.startswith("packed "):
                texts.append(current)
                current = []
                packed.append(unflatten(bytes.fromhex(line[7:])))
        return texts, packed

    def test_texts_and_packing_back(self):
        gen = Gen(2215)
        messages, expected = [], []
        for n in range(300):
            address, net, net6 = gen.ipv4(), gen.network(), gen.network6()
            first, last = gen.range()
            mac = bytes(gen.rng.getrandbits(8) for _ in range(6))
            port = gen.rng.choice([0, 22, 8291, 65535])
            address6 = gen.ipv6() if n % 7 else ipaddress.IPv6Address("::")
            lists = [gen.ipv4() for _ in range(n % 4)]
            nets = [gen.network() for _ in range(n % 3)]
            lists6 = [gen.ipv6() for _ in range(n % 3)]
            m = Message()
            m.set(F.u32_id(1), u32(address))
            m.set(F.u32_id(2), u32(net.netmask))
            m.set(F.u32_id(3), u32(net.network_address))
            m.set(F.u32_id(4), u32(net.netmask))
            m.set(F.u32_id(5), u32(first))
            m.set(F.u32_id(6), u32(last))
            m.set(F.u32_id(7), u32(address))
            m.set(F.u32_id(8), port)
            m.set(F.addr6_id(9), address6.packed)
            m.set(F.addr6_id(0xA), net6.network_address.packed)
            m.set(F.u32_id(0xB), net6.prefixlen)
            m.set(F.raw_id(0xC), mac)
            m.set(F.u32_array_id(0xD), [u32(a) for a in lists])
            # Without a mask id the list is one array: a0, m0, a1, m1.
            m.set(F.u32_array_id(0xE), [w for x in nets for w in (u32(x.network_address), u32(x.netmask))])
            m.set(F.field_id(F.T_ADDR6_ARRAY, 0xF), [a.packed for a in lists6])
            messages.append(m)
            expected.append([
                str(address),
                str(net.prefixlen),
                mask_text(net),
                range_text(first, last),
                str(address) + (":%d" % port if port else ""),
                address6.compressed,
                "%s/%d" % (net6.network_address.compressed, net6.prefixlen),
                ":".join("%02X" % b for b in mac),
                ", ".join(str(a) for a in lists),
                ", ".join(mask_text(x) for x in nets),
                ", ".join(a.compressed for a in lists6),
            ])
        texts, packed = self.run_helper(messages)
        self.assertEqual(len(texts), len(messages))
        for m, want, got, back in zip(messages, expected, texts, packed):
            with self.subTest(want=want):
                self.assertEqual(got, want)
                self.assertEqual(canonical(back), canonical(m))


if __name__ == "__main__":
    unittest.main()
