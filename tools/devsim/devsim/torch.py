"""The traffic monitor: the query "Torch" of the service "Torch" in the group
"Tools" (descriptions/torch.txt). A fixed set of flows, filtered and grouped
by the parameters of each start, so that a test can watch a drill-down narrow
the results.

Parameters (the start's fields): u32 1/2 source network (address, mask),
u32 3/4 destination network, u32 5 protocol, u32 6 port (either end),
u32 7 VLAN id (0 = any for each), bool 8-12 group by source, destination,
protocol, port (both ends), VLAN. Rows: u32 1 tx rate, 2 protocol, 3 source,
4 destination, 5 VLAN, 6 source port, 7 destination port, 8 rx rate, each
value only when grouped by it; rates are summed over the flows of a row.
Addresses are u32 fields that hold the address bytes, as everywhere."""
import threading

from . import fields as F
from . import model
from .message import Message
from .objects import NONE, Query

TORCH_PATH = (40, 20)

SRC, SRC_MASK, DST, DST_MASK, PROTOCOL, PORT, VLAN = (F.u32_id(n) for n in range(1, 8))
GROUP_SRC, GROUP_DST, GROUP_PROTOCOL, GROUP_PORT, GROUP_VLAN = (F.bool_id(n) for n in range(8, 13))
ROW_TX, ROW_PROTOCOL, ROW_SRC, ROW_DST, ROW_VLAN, ROW_SPORT, ROW_DPORT, ROW_RX = (F.u32_id(n) for n in range(1, 9))

TCP, UDP, ICMP = 6, 17, 1

# protocol, source, destination, source port, destination port, VLAN, tx, rx (bits/s)
FLOWS = [
    (TCP, "10.1.1.1", "192.168.88.10", 51000, 443, 0, 120000, 3000000),
    (TCP, "10.1.1.1", "192.168.88.10", 51001, 80, 0, 40000, 800000),
    (TCP, "10.1.1.1", "192.168.88.20", 51002, 22, 0, 8000, 16000),
    (UDP, "10.1.1.1", "8.8.8.8", 53000, 53, 0, 1200, 2400),
    (UDP, "10.1.1.2", "8.8.8.8", 53001, 53, 0, 1000, 2000),
    (TCP, "10.1.1.2", "192.168.88.10", 52000, 443, 10, 90000, 1500000),
    (ICMP, "10.1.1.3", "192.168.88.1", 0, 0, 10, 600, 600),
    (TCP, "10.1.1.3", "192.168.88.20", 52010, 22, 20, 5000, 9000),
    (UDP, "192.168.88.10", "10.1.1.1", 123, 123, 0, 300, 300),
]


def parameters(msg):
    """The filter and grouping of a start, as plain values."""
    return {
        "src": (msg.u32(SRC, 0), msg.u32(SRC_MASK, 0)),
        "dst": (msg.u32(DST, 0), msg.u32(DST_MASK, 0)),
        "protocol": msg.u32(PROTOCOL, 0), "port": msg.u32(PORT, 0), "vlan": msg.u32(VLAN, 0),
        "group": tuple(name for name, fid in (("src", GROUP_SRC), ("dst", GROUP_DST),
                                              ("protocol", GROUP_PROTOCOL), ("port", GROUP_PORT),
                                              ("vlan", GROUP_VLAN)) if msg.get(fid, False)),
    }


def _in(network, address):
    net, mask = network
    return (address & mask) == (net & mask)


def results(p):
    """The rows for parameters p: [Message], in first-seen order of their keys."""
    rows = {}
    for proto, src, dst, sport, dport, vlan, tx, rx in FLOWS:
        src, dst = model.ipv4(src), model.ipv4(dst)
        if not (_in(p["src"], src) and _in(p["dst"], dst)):
            continue
        if p["protocol"] and p["protocol"] != proto:
            continue
        if p["port"] and p["port"] not in (sport, dport):
            continue
        if p["vlan"] and p["vlan"] != vlan:
            continue
        values = {}
        if "protocol" in p["group"]:
            values[ROW_PROTOCOL] = proto
        if "src" in p["group"]:
            values[ROW_SRC] = src
        if "dst" in p["group"]:
            values[ROW_DST] = dst
        if "vlan" in p["group"]:
            values[ROW_VLAN] = vlan
        if "port" in p["group"]:
            values[ROW_SPORT], values[ROW_DPORT] = sport, dport
        key = tuple(sorted(values.items()))
        row = rows.setdefault(key, dict(values, tx=0, rx=0))
        row["tx"] += tx
        row["rx"] += rx
    out = []
    for n, row in enumerate(rows.values(), 1):
        m = Message({F.STD_ID: n, ROW_TX: row.pop("tx"), ROW_RX: row.pop("rx")})
        for fid, v in row.items():
            m.set(fid, v)
        out.append(m)
    return out


class Torch(Query):
    """Each start computes its rows at once; every poll answers all of them
    and the run goes on until the program stops it, as a monitor does.
    `starts` keeps the parameters of every start, in order."""

    def __init__(self, faults, name="torch"):
        super().__init__(faults, name)
        self.starts = []
        self.by_run = {}        # query id -> [Message]
        self._paging = threading.local()

    def on_start(self, request):
        p = parameters(request.msg)
        rows = results(p)
        with self.lock:
            self.starts.append(p)
            self.counter += 1
            self.by_run[self.counter] = rows
            # made, total, per poll: all at once, never finished.
            self.queries[self.counter] = [len(rows), len(rows) + 1, 0]
            return Message({F.STD_ID: self.counter})

    def on_getall(self, request):
        with self.lock:
            self._paging.rows = self.by_run.get(request.msg.u32(F.STD_ID, NONE), [])
        return super().on_getall(request)

    def on_stop(self, request):
        with self.lock:
            self.by_run.pop(request.msg.u32(F.STD_ID, NONE), None)
        return super().on_stop(request)

    def row(self, n):
        rows = getattr(self._paging, "rows", [])
        return rows[n - 1] if 0 < n <= len(rows) else Message({F.STD_ID: n})
