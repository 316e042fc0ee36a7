"""The simulator's address lists shown through their description.

helper_addrlists reads tools/devsim/descriptions/addresses.txt, follows the
table it describes over a logged-in session and prints every field's text;
the texts are compared with what Python's ipaddress makes of the rows the
simulator holds (descriptions/model.json).
"""
import ipaddress
import json
import os
import unittest

from devsim import Config, Simulator
from helper_process import PASSWORD, HelperProcess, helper_path

HELPER = helper_path("helper_addrlists")
ROOT = os.environ.get("KORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDER = os.path.join(ROOT, "tools", "devsim", "descriptions")


def rows_of(lines):
    rows, current = {}, None
    for l in lines:
        if l.startswith("ROW "):
            current = rows.setdefault(l[4:], {})
        elif l.startswith("FIELD ") and current is not None:
            name, _, value = l[6:].partition("=")
            current[name] = value
    return rows


def net(address, mask):
    return ipaddress.IPv4Network("%s/%s" % (address, mask), strict=False)


def expected(row):
    """The texts of the fields that the program shows, from ipaddress."""
    n = net(row["ipv4:4"], row["ipv4:5"])
    first, last = ipaddress.IPv4Address(row["ipv4:6"]), ipaddress.IPv4Address(row["ipv4:7"])
    summary = list(ipaddress.summarize_address_range(first, last))
    prefix = ipaddress.IPv6Network("%s/%d" % (row["addr6:0xd"], row["u32:0xe"]))
    words = row.get("ipv4[]:0x14", [])
    out = {
        "address": str(ipaddress.IPv4Address(row["ipv4:2"])),
        "netmask": str(net("0.0.0.0", row["ipv4:3"]).prefixlen),
        "network": str(n.network_address) + ("" if n.prefixlen == 32 else "/%d" % n.prefixlen),
        "range": str(first) if first == last else str(summary[0]) if len(summary) == 1 else "%s-%s" % (first, last),
        "peer": row["ipv4:8"] + (":%d" % row["u32:9"] if row["u32:9"] else ""),
        "address6": ipaddress.IPv6Address(row["addr6:0xa"]).compressed,
        "prefix": "%s/%d" % (prefix.network_address.compressed, prefix.prefixlen),
        "mac": ":".join(row["raw:0xf"][i:i + 2].upper() for i in range(0, 12, 2)),
        "dns": ", ".join(str(ipaddress.IPv4Address(a)) for a in row.get("ipv4[]:0x13", [])),
        "subnets": ", ".join(str(net(words[i], words[i + 1])) for i in range(0, len(words), 2)),
        "tags": ", ".join(row.get("string[]:0x20", [])),
    }
    bits = row.get("u32:0x1b", 0)
    names = ["read", "write", "test", "policy", "sniff"]
    # Numbers with names show both.
    out["policy"] = ", ".join("%d (%s)" % (b, names[b]) for b in range(5) if bits >> b & 1)
    return out


@unittest.skipUnless(os.path.exists(HELPER), "helper_addrlists not built")
class AddressListsDevice(unittest.TestCase):
    def test_every_field_shows_the_devices_value(self):
        model = os.path.join(FOLDER, "model.json")
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, objects=model))
        sim.start()
        self.addCleanup(sim.stop)
        table = [t for t in json.load(open(model))["tables"] if t["name"] == "address-lists"][0]
        helper = HelperProcess("helper_addrlists", sim.port, "file=" + os.path.join(FOLDER, "addresses.txt"),
                               "expect=%d" % len(table["rows"]))
        lines = helper.finish()
        rows = rows_of(lines)
        self.assertEqual(len(rows), len(table["rows"]), "\n".join(lines[-40:]))
        shown = {r["name"]: r for r in rows.values()}
        for row in table["rows"]:
            with self.subTest(row=row["string:1"]):
                got = shown[row["string:1"]]
                for field, text in expected(row).items():
                    self.assertEqual(got[field], text, field)
        office = shown["office"]
        # The kinds whose texts come from the program's own conventions.
        self.assertEqual(office["gateway"], "10.0.1.1/32")
        self.assertEqual(office["mac-mask"], "02:00:00:00:00:00/FF:FF:FF:00:00:00")
        self.assertEqual(office["dns6"], "2001:4860:4860::8888")
        self.assertEqual(office["prefixes"], "2001:db8::/32, fd00::/8")
        self.assertEqual(office["mac-filters"], "02:00:00:00:00:00/FF:FF:FF:00:00:00")
        self.assertEqual(office["counters"], "1, 4000000000")
        self.assertEqual(office["ranges"], "10.0.0.0/24, 192.168.0.1-192.168.0.9")
        self.assertEqual(office["ports"], "22, 80")
        self.assertEqual(office["gateways"], "10.0.0.1, 10.0.0.2")
        self.assertEqual(office["services"], "80/http, 443/https")
        self.assertEqual(office["keys"], "0a0b, 0c")


if __name__ == "__main__":
    unittest.main()
