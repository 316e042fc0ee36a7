"""A small program-side client for tests: link framing over TCP or the MAC
link, the legacy channel and (with the login proofs) the secure session."""

import os
import socket
import struct
import time

from . import cbc, framing, legacy, maclink
from . import fields as F
from .message import Message, flatten, unflatten


class LinkClosed(Exception):
    pass


class TcpTransport:
    def __init__(self, host, port, timeout=5.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)

    def write(self, data):
        self.sock.sendall(data)

    def read(self, timeout):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return None
        if not data:
            raise LinkClosed("peer closed connection")
        return data

    def close(self):
        self.sock.close()


class MacTransport:
    """Program side of the MAC link, stop-and-wait: enough for tests."""

    def __init__(self, host, port, device_mac, local_mac=bytes.fromhex("02000000aa01"), timeout=5.0):
        self.peer = (host, port)
        self.device_mac, self.local_mac = bytes(device_mac), bytes(local_mac)
        self.sid = os.urandom(2)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.send_offset = 0
        self.recv_offset = 0
        self.pending = bytearray()
        self.out_of_order = 0
        self.duplicates = 0
        deadline = time.monotonic() + timeout
        while True:
            self._raw(maclink.START, 0)
            p = self._packet(0.1)
            if p and p[0] == maclink.ACK and p[4] == 0:
                break
            if time.monotonic() > deadline:
                self.sock.close()
                raise LinkClosed("Could not connect")

    def _raw(self, kind, offset, payload=b""):
        self.sock.sendto(maclink.pack(kind, self.local_mac, self.device_mac, self.sid, offset, payload), self.peer)

    def _packet(self, timeout):
        self.sock.settimeout(timeout)
        try:
            datagram, _ = self.sock.recvfrom(2048)
        except socket.timeout:
            return None
        p = maclink.unpack(datagram)
        if p is None or p[1] != self.device_mac or p[2] != self.local_mac or p[3] != self.sid:
            return None
        return p

    def _take(self, p):
        kind, _, _, _, offset, payload = p
        if kind == maclink.DATA:
            if offset == self.recv_offset:
                self.recv_offset += len(payload)
                self.pending += payload
            elif (self.recv_offset - offset) & 0xFFFFFFFF < 0x80000000:
                self.duplicates += 1
            else:
                self.out_of_order += 1
                return None
            self._raw(maclink.ACK, self.recv_offset)
        return kind, offset

    def write(self, data):
        pos = 0
        while pos < len(data):
            chunk = data[pos:pos + maclink.MAX_PAYLOAD]
            want = self.send_offset + len(chunk)
            for _ in range(50):
                self._raw(maclink.DATA, self.send_offset, chunk)
                deadline = time.monotonic() + 0.1
                acked = False
                while not acked and time.monotonic() < deadline:
                    p = self._packet(max(0.0, deadline - time.monotonic()))
                    if p is not None:
                        r = self._take(p)
                        acked = r is not None and r == (maclink.ACK, want)
                if acked:
                    break
            else:
                raise LinkClosed("timed out")
            self.send_offset = want
            pos += len(chunk)

    def read(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            p = self._packet(left)
            if p is not None:
                self._take(p)
        data, self.pending = bytes(self.pending), bytearray()
        return data

    def close(self):
        self.sock.close()


class LinkClient:
    def __init__(self, transport):
        self.t = transport
        self.deframer = framing.Deframer()
        self.frames = []

    @classmethod
    def tcp(cls, host, port, timeout=5.0):
        return cls(TcpTransport(host, port, timeout))

    def send(self, channel, data):
        self.t.write(framing.frame(channel, data))

    def frame(self, timeout=5.0):
        """Next (channel byte, channel, payload); None on time-out."""
        deadline = time.monotonic() + timeout
        while not self.frames:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            data = self.t.read(left)
            if data:
                self.frames += self.deframer.feed(data)
        return self.frames.pop(0)

    def unit(self, channel, timeout=5.0):
        """The payload of the next send on a channel (frames of other channels are skipped)."""
        got = bytearray()
        while True:
            f = self.frame(timeout)
            if f is None:
                return None if not got else bytes(got)
            byte, ch, payload = f
            if ch != channel:
                continue
            got += payload
            if len(payload) < framing.MAX_PAYLOAD:
                return bytes(got)

    def close(self):
        self.t.close()


def request(cmd, path, **extra):
    m = Message()
    m.set(F.SYS_TO, list(path))
    m.set(F.SYS_FROM, [0, 7])
    m.set(F.SYS_CMD, cmd)
    m.set(F.SYS_REPLYEXP, True)
    m.set(F.SYS_REQID, extra.pop("reqid", 1))
    for k, v in extra.get("fields", {}).items():
        m.set(k, v)
    return m


class ChannelClient:
    """A keyed channel's receive side: frames of its channel through its
    reader into messages."""

    channel = None

    def recv(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while not self.messages:
            f = self.link.frame(max(0.0, deadline - time.monotonic()))
            if f is None:
                return None
            if f[1] == self.channel:
                self.messages += [unflatten(p) for p in self.reader.feed(f[2])]
        return self.messages.pop(0)


class LegacyClient(ChannelClient):
    channel = framing.CH_LEGACY

    def __init__(self, link):
        self.link = link
        secret = legacy.make_secret()
        link.send(framing.CH_LEGACY, legacy.public_value(secret))
        peer = link.unit(framing.CH_LEGACY)
        if peer is None or len(peer) != 248:
            raise LinkClosed("recvd bogus data")
        self.send_state, recv_state = legacy.states(legacy.shared_secret(secret, peer), device=False)
        self.reader = legacy.FrameReader(recv_state)
        self.messages = []

    def send(self, msg):
        self.link.send(framing.CH_LEGACY, legacy.seal(self.send_state, flatten(msg)))


class SecureClient(ChannelClient):
    """Program side of the secure session; `login` needs the login proofs."""

    channel = framing.CH_SECURE

    def __init__(self, link):
        self.link = link
        self.messages = []
        self.reader = None
        self.send_cipher = None
        self.challenge = None
        self.answer = None

    def login(self, user, password, timeout=5.0):
        from . import auth
        kx = auth.ClientLogin(user, password)
        self.link.send(framing.CH_SECURE, kx.first_challenge())
        self.challenge = self.link.unit(framing.CH_SECURE, timeout)
        if self.challenge is None:
            return None  # no answer
        reply = kx.step(self.challenge)
        if not reply:
            raise LinkClosed("bogus challenge")
        self.link.send(framing.CH_SECURE, reply)
        self.answer = self.link.unit(framing.CH_SECURE, timeout)
        if self.answer is None or not kx.check(self.answer):
            return False
        send_material, recv_material = kx.session_materials()
        self.send_cipher = cbc.CbcCipher(send_material)
        self.reader = cbc.FrameReader(cbc.CbcCipher(recv_material))
        return True

    def send(self, msg):
        self.link.send(framing.CH_SECURE, cbc.seal(self.send_cipher, flatten(msg)))


class ObjectClient:
    """Requests of the standard object protocol over a logged-in channel
    client; notifications that arrive meanwhile are kept in `notes`."""

    def __init__(self, channel, handler=7):
        self.c = channel
        self.handler = handler
        self.reqid = 0
        self.notes = []      # CMD_NOTIFY messages
        self.replies = []    # replies not yet asked for

    def message(self, cmd, path, fields=None, reply=True):
        self.reqid += 1
        m = Message(fields or {})
        m.set(F.SYS_TO, list(path))
        m.set(F.SYS_FROM, [0, self.handler])
        m.set(F.SYS_CMD, cmd)
        m.set(F.SYS_REQID, self.reqid)
        if reply:
            m.set(F.SYS_REPLYEXP, True)
        return m

    def send(self, cmd, path, fields=None):
        """A message without reply (the credit top-up, an unsubscribe)."""
        self.c.send(self.message(cmd, path, fields, reply=False))

    def _take(self, timeout):
        m = self.c.recv(timeout)
        if m is None:
            return None
        if m.u32(F.SYS_CMD, 0) == F.CMD_NOTIFY and m.u32(F.SYS_TYPE, 0) != F.TYPE_REPLY:
            self.notes.append(m)
        else:
            self.replies.append(m)
        return m

    def reply(self, reqid, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            for m in self.replies:
                if m.u32(F.SYS_REQID) == reqid:
                    self.replies.remove(m)
                    return m
            if self._take(max(0.0, deadline - time.monotonic())) is None:
                return None

    def call(self, cmd, path, fields=None, timeout=5.0):
        """Sends a request and waits for its reply."""
        m = self.message(cmd, path, fields)
        self.c.send(m)
        return self.reply(m.u32(F.SYS_REQID), timeout)

    def elements(self, count, timeout=5.0):
        """Waits until the notifications hold `count` elements; all of them."""
        deadline = time.monotonic() + timeout
        while sum(len(n.get(F.STD_OBJS, [])) for n in self.notes) < count:
            if self._take(max(0.0, deadline - time.monotonic())) is None:
                break
        return [e for n in self.notes for e in n.get(F.STD_OBJS, [])]

    def drain(self, quiet=0.2):
        """Reads until nothing arrives for `quiet` seconds."""
        while self._take(quiet) is not None:
            pass

    def getall(self, path, fields=None):
        """Every page of a get-all: (elements, replies)."""
        out, pages, extra = [], [], dict(fields or {})
        while True:
            r = self.call(F.CMD_GETALL, path, extra)
            pages.append(r)
            if r is None or r.get(F.SYS_STATUS) == F.STATUS_ERROR:
                return out, pages
            out += r.get(F.STD_OBJS, [])
            extra = dict(fields or {})
            if r.get(F.STD_GETALLID, 0xFFFFFFFF) != 0xFFFFFFFF:
                extra[F.STD_GETALLID] = r[F.STD_GETALLID]
            elif r.has(F.STD_CONTINUE):
                extra[F.STD_CONTINUE] = r[F.STD_CONTINUE]
            else:
                return out, pages
