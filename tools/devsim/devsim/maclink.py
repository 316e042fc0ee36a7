"""Device side of the MAC-address link over UDP.

Packet: version 1, type (0 start, 1 data, 2 ack), source MAC, destination
MAC, 2-byte session id (opaque), tag 0x0F90, 4-byte big-endian offset, then
at most 1450 payload bytes in data packets. Each direction is one ordered
byte stream of link frames, acknowledged by the next offset expected.

The simulator binds to one given address (loopback by default) and answers
the datagram's sender directly; it never broadcasts."""

import select
import socket
import struct
import threading
import time
from collections import deque

from .link import DeviceLink

VERSION = 1
START, DATA, ACK = 0, 1, 2
TAG = 3984
HEADER = 22
MAX_PAYLOAD = 1450
WINDOW = 16
RESEND_S = 0.1
MAX_RESENDS = 30

_HEAD = struct.Struct(">BB6s6s2sHI")


def pack(kind, src, dst, sid, offset, payload=b""):
    return _HEAD.pack(VERSION, kind, src, dst, sid, TAG, offset & 0xFFFFFFFF) + payload


def unpack(datagram):
    """(type, src, dst, session id, offset, payload), or None when too short or not version 1."""
    if len(datagram) < HEADER or datagram[0] != VERSION:
        return None
    version, kind, src, dst, sid, tag, offset = _HEAD.unpack_from(datagram)
    return kind, src, dst, sid, offset, datagram[HEADER:]


def parse_mac(text):
    parts = text.replace("-", ":").split(":")
    if len(parts) != 6:
        raise ValueError("not a MAC address: %r" % text)
    return bytes(int(p, 16) for p in parts)


class MacSession:
    """One client session: its link, the stream offsets and the send window."""

    def __init__(self, server, peer, client_mac, sid):
        self.server, self.peer, self.client_mac, self.sid = server, peer, client_mac, sid
        self.recv_offset = 0
        self.send_offset = 0          # offset of the next byte not yet sent
        self.base = 0                 # offset of the first unacknowledged byte
        self.buffer = bytearray()     # unacknowledged bytes from `base` on
        self.in_flight = []           # [offset, length]
        self.resends = 0
        self.deadline = None
        self.dropped = set()          # offsets whose first transmission the drop fault ate
        self.held = None              # packet kept back by the reorder fault
        self.link = DeviceLink(server.sim, self.write, self.close,
                               "mac %s" % ":".join("%02X" % b for b in client_mac))

    def packet(self, kind, offset, payload=b""):
        return pack(kind, self.server.mac, self.client_mac, self.sid, offset, payload)

    def write(self, data):
        with self.server.lock:
            self.buffer += data
            self.flush()

    def close(self):
        self.server.forget(self)

    def flush(self):
        while len(self.in_flight) < WINDOW:
            unsent = self.base + len(self.buffer) - self.send_offset
            if unsent <= 0:
                break
            n = min(unsent, MAX_PAYLOAD)
            start = self.send_offset - self.base
            self.in_flight.append([self.send_offset, n])
            self.transmit(self.send_offset, bytes(self.buffer[start:start + n]), first=True)
            self.send_offset += n
        if self.held is not None and not self.server.sim.faults.on("mac-reorder"):
            self.server.sendto(self.held, self.peer)
            self.held = None
        if not self.in_flight:
            self.deadline = None

    def transmit(self, offset, payload, first=False):
        datagram = self.packet(DATA, offset, payload)
        faults = self.server.sim.faults
        self.deadline = time.monotonic() + RESEND_S
        if first and faults.on("mac-drop") and offset not in self.dropped:
            self.dropped.add(offset)
            self.server.drops += 1
            return
        if first and faults.on("mac-reorder"):
            if self.held is None:
                self.held = datagram
                return
            self.server.sendto(datagram, self.peer)
            datagram, self.held = self.held, None
        self.server.sendto(datagram, self.peer)

    def on_ack(self, d):
        for i, (off, n) in enumerate(self.in_flight):
            if (off + n) & 0xFFFFFFFF == d:
                acked = d - self.base
                del self.buffer[:acked]
                self.base = d
                del self.in_flight[:i + 1]
                self.resends = 0
                self.flush()
                return
        if self.in_flight and self.in_flight[0][0] == d:
            self.flush()

    def on_data(self, offset, payload):
        if offset == self.recv_offset:
            self.recv_offset = (self.recv_offset + len(payload)) & 0xFFFFFFFF
            self.server.deliveries.append((self, payload))
        behind = (self.recv_offset - offset) & 0xFFFFFFFF
        if behind < 0x80000000:
            self.server.sendto(self.packet(ACK, self.recv_offset), self.peer)
        else:
            self.server.sim.log("mac: out of order data at %d, expected %d" % (offset, self.recv_offset))

    def on_timer(self, now):
        if self.held is not None:
            self.server.sendto(self.held, self.peer)
            self.held = None
        if self.deadline is None or now < self.deadline or not self.in_flight:
            return
        self.resends += 1
        if self.resends > MAX_RESENDS:
            self.server.sim.log("mac: timed out")
            self.link.close("timed out")
            return
        for off, n in self.in_flight:
            start = off - self.base
            self.transmit(off, bytes(self.buffer[start:start + n]))


class MacLinkServer:
    def __init__(self, sim, host, port, mac):
        self.sim = sim
        self.mac = bytes(mac)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, port))
        self.port = self.sock.getsockname()[1]
        self.sessions = {}            # (client MAC, session id) -> MacSession
        self.lock = threading.RLock()
        self.deliveries = []
        self._stop = threading.Event()
        self._thread = None
        self.sent = deque(maxlen=4096)  # (type, offset) of recent datagrams sent, for tests
        # Transmissions the drop fault ate, over all sessions: a session goes
        # as soon as its link closes, so its own record may be gone.
        self.drops = 0

    def start(self):
        self._thread = threading.Thread(target=self._run, name="devsim-mac", daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join(5)
        self.sock.close()

    def sendto(self, datagram, peer):
        if self.sim.faults.on("silent"):
            return
        self.sent.append((datagram[1], struct.unpack(">I", datagram[18:22])[0]))
        try:
            self.sock.sendto(datagram, peer)
        except OSError as e:
            self.sim.log("mac: sendto failed: %s" % e)

    def forget(self, session):
        with self.lock:
            key = (session.client_mac, session.sid)
            if self.sessions.get(key) is session:
                del self.sessions[key]
        try:
            self.sim.links.remove(session.link)
        except ValueError:
            pass

    def _run(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.sock], [], [], 0.02)
            if ready:
                try:
                    datagram, peer = self.sock.recvfrom(2048)
                except OSError:
                    continue
                with self.lock:
                    self._handle(datagram, peer)
            with self.lock:
                now = time.monotonic()
                for s in list(self.sessions.values()):
                    s.on_timer(now)
            self._deliver()

    def _deliver(self):
        # Link frames go up outside the lock: handlers answer through write().
        while True:
            with self.lock:
                if not self.deliveries:
                    return
                session, payload = self.deliveries.pop(0)
            session.link.on_bytes(payload)

    def _handle(self, datagram, peer):
        p = unpack(datagram)
        if p is None:
            return
        kind, src, dst, sid, offset, payload = p
        if dst != self.mac:
            return
        key = (src, sid)
        if kind == START:
            if self.sim.faults.on("mac-no-ack") or self.sim.faults.on("silent"):
                return
            old = self.sessions.pop(key, None)
            if old is not None:
                old.link.close("restarted")
            session = MacSession(self, peer, src, sid)
            self.sessions[key] = session
            self.sim.links.append(session.link)
            session.link.log("connected")
            self.sendto(session.packet(ACK, 0), peer)
            return
        session = self.sessions.get(key)
        if session is None:
            return
        session.peer = peer
        if kind == DATA:
            session.on_data(offset, payload)
        elif kind == ACK:
            session.on_ack(offset)
        else:
            self.sim.log("mac: unknown type=%d" % kind)
