"""Building the object model: the ready-made tables and a JSON description.

Field keys in JSON are "type:number" with the type one of bool, u32, u64,
addr6, string, raw, message (a "[]" suffix makes an array) or ipv4 (a u32
given as dotted text), and the number the field's low 24 bits, namespace
included ("u32:3", "u32:0xfeff25"). Values: numbers, texts (string), hex
(raw), IPv6 text (addr6), objects (message)."""

import ipaddress
import json
import struct

from . import constants as C
from . import fields as F
from .message import Message
from .command import Command
from .objects import Action, Holder, KeyedTable, Query, Setup, Table
from .system import system_services
from .torch import TORCH_PATH, Torch

_TYPES = {"bool": F.T_BOOL, "u32": F.T_U32, "u64": F.T_U64, "addr6": F.T_ADDR6,
          "string": F.T_STRING, "raw": F.T_RAW, "message": F.T_MESSAGE, "ipv4": F.T_U32}


def ipv4(text):
    """A dotted IPv4 address as the u32 field that holds its bytes."""
    return struct.unpack("<I", ipaddress.IPv4Address(text).packed)[0]


def field_key(key):
    kind, _, number = key.partition(":")
    array = kind.endswith("[]")
    kind = kind[:-2] if array else kind
    if kind not in _TYPES or not number:
        raise ValueError("bad field key %r" % key)
    low = int(number, 0)
    if not 0 <= low <= 0xFFFFFF:
        raise ValueError("field number out of range in %r" % key)
    return (_TYPES[kind] | (F.T_ARRAY if array else 0) | low) & 0xFFFFFFFF, kind


def _value(kind, v):
    if kind == "ipv4":
        return ipv4(v)
    if kind == "string":
        return v.encode("utf-8") if isinstance(v, str) else v
    if kind == "raw":
        return bytes.fromhex(v)
    if kind == "addr6":
        return ipaddress.IPv6Address(v).packed
    if kind == "message":
        return fields_of(v)
    return v


def fields_of(desc):
    """A Message from a JSON object of "type:number" keys."""
    m = Message()
    for key, v in (desc or {}).items():
        fid, kind = field_key(key)
        try:
            m.set(fid, [_value(kind, x) for x in v] if fid & F.T_ARRAY else _value(kind, v))
        except (TypeError, ValueError, AttributeError) as e:
            raise ValueError("bad value for %r: %s" % (key, e)) from None
    return m


def big_rows(count):
    """Rows of the benchmark table: u32 1 = the row number, string 2 its text."""
    for n in range(1, count + 1):
        yield Message({F.u32_id(1): n, F.string_id(2): b"row %d" % n})


# Interfaces: string 1 name, u32 2 type, u32 3 MTU, raw 4 MAC, STD_DISABLED.
IFACE_NAME, IFACE_TYPE, IFACE_MTU, IFACE_MAC = F.string_id(1), F.u32_id(2), F.u32_id(3), F.raw_id(4)
# Rules (ordered): string 1 name, u32 2 action.
RULE_NAME, RULE_ACTION = F.string_id(1), F.u32_id(2)
# Identity: string 1 name.
IDENTITY_NAME = F.string_id(1)
# Device interfaces at DEVICE_INTERFACES_PATH (what "%name" in a terminal
# address resolves through): string 1 name, u32 2 link number.
DEVICE_IFACE_NAME, DEVICE_IFACE_LINK = F.string_id(1), F.u32_id(2)
DEVICE_IFACES = ((b"ether1", 3), (b"ether2", 4), (b"bridge", 9))


def interface(n, name, mtu=1500, disabled=False):
    return Message({IFACE_NAME: name.encode(), IFACE_TYPE: 6, IFACE_MTU: mtu,
                    IFACE_MAC: bytes([2, 0, 0, 0, 0, n]), F.STD_DISABLED: disabled})


def address(text, iface):
    net = ipaddress.IPv4Interface(text)
    return Message({F.ADDR_IPV4: ipv4(str(net.ip)), F.ADDR_PREFIX: net.network.prefixlen,
                    F.ADDR_INTERFACE: iface})


def standard(faults, big=0):
    """The ready-made model: {path: service}."""
    ifaces = Table(faults, "interfaces", unique=IFACE_NAME,
                   template=Message({IFACE_MTU: 1500, IFACE_TYPE: 6}),
                   rows=[interface(n, "ether%d" % n, disabled=(n == 5)) for n in range(1, 6)])
    addrs = Table(faults, "addresses", stream=False,
                  rows=[address("10.0.0.1/24", 1), address("192.168.88.1/24", 2),
                        address("10.1.2.3/16", 3), address("172.16.0.1/12", 1)])
    rules = Table(faults, "rules", ordered=True,
                  rows=[Message({RULE_NAME: b"rule %d" % n, RULE_ACTION: n % 2}) for n in range(1, 6)])
    model = {
        C.INTERFACES_PATH: ifaces,
        C.ADDRESSES_PATH: addrs,
        C.RULES_PATH: rules,
        C.IDENTITY_PATH: Holder(faults, "identity", Message({IDENTITY_NAME: b"devsim"})),
        C.ACTION_PATH: Action(faults, "action"),
        C.QUERY_PATH: Query(faults, "query"),
        C.SETUP_PATH: Setup(faults, "setup"),
        C.COMMAND_PATH: Command(faults, "command"),
        TORCH_PATH: Torch(faults),
    }
    # The interfaces a terminal address names by "%name": name and link number.
    model[C.DEVICE_INTERFACES_PATH] = Table(faults, "device-interfaces", editable=False, rows=[
        Message({DEVICE_IFACE_NAME: name, DEVICE_IFACE_LINK: link}) for name, link in DEVICE_IFACES])
    # Ports per interface: the path takes the interface id as its last hop.
    model[C.PORTS_PATH] = KeyedTable(faults, "ports", keys={
        n: [Message({F.string_id(1): b"port %d.%d" % (n, p)}) for p in (1, 2)] for n in (1, 2, 3)})
    if big:
        model[C.BIG_PATH] = Table(faults, "big", editable=False, rows=big_rows(big))
    return model


def _path(desc):
    p = desc.get("path")
    if not isinstance(p, list) or not p or not all(isinstance(x, int) and 0 <= x < 2**32 for x in p):
        raise ValueError("%s: path must be a list of u32" % desc.get("name", "?"))
    return tuple(p)


def from_json(faults, desc):
    """{path: service} from a parsed JSON description (see module docstring)."""
    model = {}
    for t in desc.get("tables", []):
        rows = [fields_of(r) for r in t.get("rows", [])]
        if "generate" in t:
            rows += list(big_rows(int(t["generate"])))
        unique = field_key(t["unique"])[0] if t.get("unique") else None
        template = fields_of(t["template"]) if "template" in t else None
        opts = dict(ordered=t.get("ordered", False), stream=t.get("stream", True),
                    editable=t.get("editable", True), page=t.get("page", C.GETALL_PAGE),
                    count=t.get("count", True), status=t.get("status", ""), template=template,
                    unique=unique, continuation=t.get("continuation", "id"), views=t.get("views", ()),
                    batch=t.get("batch", C.NOTIFY_BATCH), deny=t.get("deny", ()))
        if "grow" in t:
            opts["growth"] = {field_key(k)[0]: int(v) for k, v in t["grow"].items()}
        if "keys" in t:
            keys = {int(k, 0): [fields_of(r) for r in v] for k, v in t["keys"].items()}
            model[_path(t)] = KeyedTable(faults, t.get("name", "keyed"), keys=keys, **opts)
        else:
            model[_path(t)] = Table(faults, t.get("name", "table"), rows=rows, **opts)
    for h in desc.get("holders", []):
        model[_path(h)] = Holder(faults, h.get("name", "holder"), fields_of(h.get("fields")),
                                 editable=h.get("editable", True))
    for a in desc.get("actions", []):
        model[_path(a)] = Action(faults, a.get("name", "action"), steps=a.get("steps", 3))
    for q in desc.get("queries", []):
        model[_path(q)] = Query(faults, q.get("name", "query"), rows=q.get("rows", 10),
                                per_poll=q.get("per_poll", 3), start=q.get("start", F.CMD_START),
                                stop=q.get("stop", F.CMD_CANCEL))
    for s in desc.get("setups", []):
        steps = [{"title": st["title"], "require": field_key(st["require"])[0] if st.get("require") else None}
                 for st in s.get("steps", [])] or None
        model[_path(s)] = Setup(faults, s.get("name", "setup"), steps=steps,
                                final=s.get("final", "Setup complete"))
    return model


def load(faults, source, big=0):
    """The model of a Config: None = ready-made, a dict, or a JSON file path."""
    if source is None:
        model = standard(faults, big)
    else:
        if isinstance(source, str):
            with open(source, encoding="utf-8") as f:
                source = json.load(f)
        model = from_json(faults, source)
        if source.get("standard"):
            model = {**standard(faults, big), **model}
    # Every device has its clock, identity and resources, unless a model
    # puts something else there.
    for path, service in system_services(faults).items():
        model.setdefault(path, service)
    return model
