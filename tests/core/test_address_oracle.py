"""The address parsers and texts against Python's ipaddress and socket.

helper_address parses and prints; ipaddress decides where it reads the same
texts the same way: four-part IPv4 texts, IPv6 texts whose groups have at
most four digits and whose IPv4 tail has four parts, prefixes, containment
and the compressed IPv6 text. The places where the program reads more than
ipaddress does (two- and three-part IPv4 texts, longer zero-padded groups,
the dotted tail of ::a.b.c.d) are checked against socket.inet_aton or built
from ipaddress's own pieces.
"""
import ipaddress
import os
import random
import shlex
import socket
import subprocess
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_address" + EXE)


def hexarg(text):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return data.hex() or "-"


def ask(requests):
    """Answers of helper_address, one per request (a tuple of command and texts)."""
    lines = "".join(" ".join([r[0]] + [hexarg(t) for t in r[1:]]) + "\n" for r in requests)
    out = subprocess.run(RUN + [HELPER], input=lines.encode(), stdout=subprocess.PIPE, check=True).stdout
    answers = [l.strip() for l in out.decode().splitlines() if l.strip()]
    assert len(answers) == len(requests), (len(answers), len(requests))
    return answers


def py_ipv6(text):
    try:
        return ipaddress.IPv6Address(text)
    except ValueError:
        pass
    # The program also lets "::" stand for no groups at all before an IPv4
    # tail that completes the address (1:2:3:4:5:6::1.2.3.4); ipaddress
    # reads that text once the "::" is a single ':'.
    if "::" in text and "." in text and text.count("::") == 1 and ":::" not in text:
        head = text[2:] if text.startswith("::") else text.replace("::", ":", 1)
        if head.count(":") == 6 and not head.startswith(":"):
            try:
                return ipaddress.IPv6Address(head)
            except ValueError:
                pass
    return None


def expected_text(addr, as_ipv4):
    """The program's text of an address, from ipaddress's pieces."""
    if as_ipv4 and addr.ipv4_mapped is not None:
        return str(addr.ipv4_mapped)
    groups = [int.from_bytes(addr.packed[i:i + 2], "big") for i in range(0, 16, 2)]
    tail = str(ipaddress.IPv4Address(addr.packed[12:]))
    run = 0
    while run < 8 and groups[run] == 0:
        run += 1
    # A leading zero run is the longest when it is 5 or 6 groups long.
    if run == 6:
        return "::" + tail
    if run == 5 and groups[5] == 0xFFFF:
        return "::ffff:" + tail
    return addr.compressed


class Gen:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def octet(self):
        r = self.rng.random()
        if r < 0.7:
            return str(self.rng.choice([0, 1, 9, 10, 99, 100, 199, 255, self.rng.randint(0, 255)]))
        if r < 0.8:
            return str(self.rng.randint(256, 999))
        if r < 0.9:
            return "0" + str(self.rng.randint(0, 99))
        return self.rng.choice(["", "1234", "x", "1 ", "-1", "+1", "0x1"])

    def ipv4(self, parts=None):
        parts = parts or self.rng.choice([1, 2, 3, 4, 4, 4, 4, 5])
        return ".".join(self.octet() for _ in range(parts))

    def group(self):
        r = self.rng.random()
        if r < 0.3:
            return "0"
        digits = self.rng.randint(1, 4)
        g = "".join(self.rng.choice("0123456789abcdefABCDEF") for _ in range(digits))
        return g

    def ipv6(self):
        n = self.rng.choice([0, 1, 2, 3, 5, 6, 7, 8, 8, 8, 9])
        groups = [self.group() for _ in range(n)]
        tail = self.rng.random() < 0.25
        if tail:
            groups = groups[:6] + [self.ipv4(4)]
        if self.rng.random() < 0.6 and groups is not None:
            at = self.rng.randint(0, len(groups))
            text = ":".join(groups[:at]) + "::" + ":".join(groups[at:])
        else:
            text = ":".join(groups)
        r = self.rng.random()
        if r < 0.05:
            text += ":"
        elif r < 0.10:
            text = ":" + text
        elif r < 0.13:
            text = text.replace("::", ":::", 1)
        elif r < 0.16:
            text += "::1"
        elif r < 0.18:
            text += "g"
        return text


class AddressOracle(unittest.TestCase):
    def test_ipv4_four_parts_agree_with_ipaddress(self):
        gen = Gen(111)
        texts = [gen.ipv4() for _ in range(6000)]
        texts += ["0.0.0.0", "255.255.255.255", "1.2.3.4", "01.2.3.4", "1.2.3.04", "1.2.3.4.", ".1.2.3.4"]
        answers = ask([("v4", t) for t in texts])
        checked = 0
        for text, answer in zip(texts, answers):
            parts = text.split(".")
            if len(parts) == 4 or len(parts) > 4 or len(parts) == 1:
                try:
                    expected = "ok " + str(ipaddress.IPv4Address(text))
                except ValueError:
                    expected = "fail"
                checked += 1
            else:
                # Two or three parts: every part must be a valid octet on its
                # own, and the value is what inet_aton makes of the short form.
                valid = all(self._octet_ok(p) for p in parts)
                expected = "ok " + socket.inet_ntoa(socket.inet_aton(text)) if valid else "fail"
            self.assertEqual(answer, expected, text)
        self.assertGreater(checked, 3000)

    @staticmethod
    def _octet_ok(part):
        try:
            ipaddress.IPv4Address(part + ".0.0.0")
            return True
        except ValueError:
            return False

    def test_ipv6_parse_agrees_with_ipaddress(self):
        gen = Gen(112)
        texts = [gen.ipv6() for _ in range(12000)]
        answers = ask([("v6", t) for t in texts])
        accepted = 0
        for text, answer in zip(texts, answers):
            addr = py_ipv6(text)
            if addr is None:
                self.assertEqual(answer, "fail", text)
                continue
            accepted += 1
            self.assertEqual(answer.split()[:2], ["ok", addr.packed.hex()], text)
        self.assertGreater(accepted, 3000)

    def test_ipv6_text(self):
        rng = random.Random(113)
        samples = []
        for _ in range(8000):
            groups = [rng.choice([0, 0, 0, 1, 0xFFFF, rng.randint(0, 0xFFFF)]) for _ in range(8)]
            samples.append(b"".join(g.to_bytes(2, "big") for g in groups))
        for tail in (b"\x01\x02\x03\x04", b"\x00\x00\x00\x00", b"\x00\x00\x00\x01", b"\x0a\x00\x00\x01"):
            samples.append(bytes(12) + tail)
            samples.append(bytes(10) + b"\xff\xff" + tail)
            samples.append(bytes(10) + b"\xff\xfe" + tail)
            samples.append(b"\x00\x01" + bytes(10) + tail)
        answers = ask([("v6bytes", s) for s in samples])
        for raw, answer in zip(samples, answers):
            addr = ipaddress.IPv6Address(raw)
            text, text4 = answer.split()
            self.assertEqual(text, expected_text(addr, False), raw.hex())
            self.assertEqual(text4, expected_text(addr, True), raw.hex())
            # The text reads back as the same address.
            self.assertEqual(ipaddress.IPv6Address(text), addr)
        # And the program's own parser reads its own texts back.
        texts = [a.split()[0] for a in answers]
        again = ask([("v6", t) for t in texts])
        for raw, answer in zip(samples, again):
            self.assertEqual(answer.split()[:2], ["ok", raw.hex()])

    def test_prefix_parse_and_containment(self):
        gen = Gen(114)
        rng = gen.rng
        texts = []
        for _ in range(4000):
            addr = gen.ipv6()
            r = rng.random()
            if r < 0.7:
                texts.append(addr + "/" + str(rng.choice([0, 1, 7, 8, 64, 96, 104, 120, 127, 128, 129, 200])))
            elif r < 0.8:
                texts.append(addr + rng.choice(["/", "/-1", "/+5", "/ 5", "/1/2", "/012", "/1x"]))
            else:
                texts.append(addr)
        answers = ask([("prefix", t) for t in texts])
        accepted = 0
        for text, answer in zip(texts, answers):
            try:
                net = ipaddress.IPv6Network(text, strict=False)
            except ValueError:
                net = None
                head, slash, tail = text.partition("/")
                if py_ipv6(head) is not None:
                    try:
                        net = ipaddress.IPv6Network(str(py_ipv6(head)) + slash + tail, strict=False)
                    except ValueError:
                        pass
            if net is None:
                self.assertEqual(answer, "fail", text)
                continue
            accepted += 1
            fields = answer.split()
            self.assertEqual(fields[0], "ok", text)
            addr = ipaddress.IPv6Address(bytes.fromhex(fields[1]))
            # The address is kept as written, host bits and all.
            self.assertEqual(addr, py_ipv6(text.split("/")[0]), text)
            length = int(fields[2])
            if "/" in text or not addr == ipaddress.IPv6Address("::"):
                self.assertEqual(length, net.prefixlen, text)
            else:
                self.assertEqual(length, 0, text)
        self.assertGreater(accepted, 1000)

        pairs = []
        for _ in range(3000):
            base = ipaddress.IPv6Address(rng.getrandbits(128))
            outer = ipaddress.IPv6Network((base, rng.choice([0, 3, 8, 64, 65, 96, 100, 127, 128])), strict=False)
            inner_len = rng.randint(0, 128)
            if rng.random() < 0.7:
                inner_addr = ipaddress.IPv6Address(int(outer.network_address) | rng.getrandbits(128 - outer.prefixlen)
                                                   if outer.prefixlen < 128 else int(outer.network_address))
            else:
                inner_addr = ipaddress.IPv6Address(rng.getrandbits(128))
            inner = ipaddress.IPv6Network((inner_addr, inner_len), strict=False)
            pairs.append((outer, inner))
        answers = ask([("includes", "%s/%d" % (o.network_address, o.prefixlen),
                        "%s/%d" % (i.network_address, i.prefixlen)) for o, i in pairs])
        for (outer, inner), answer in zip(pairs, answers):
            self.assertEqual(answer, "1" if inner.subnet_of(outer) else "0", (outer, inner))


if __name__ == "__main__":
    unittest.main()
