"""Device end of one link (TCP or MAC): frames in, frames out, channels."""

import os
import struct
import threading
import time

from . import framing
from .constants import MAX_SESSION_MESSAGE
from .message import DecodeError, flatten, unflatten


class CrashCollector:
    """Channel 4: the program's crash report, kept for tests: each part as
    one unit in crash_reports, and every frame as it came (channel byte,
    payload) in crash_frames."""

    def __init__(self, link):
        self.link = link
        self.units = framing.UnitAssembler()

    def on_frame(self, byte, payload):
        self.link.sim.crash_frames.append((byte, payload))
        for unit in self.units.feed(byte, payload):
            self.link.sim.crash_reports.append(unit)


class ResyncRecorder:
    """Channel 0: nothing speaks on it; a crashing program sends zero bytes
    and the frame 01 00 00 there to put the device's frame reader back in
    step. Payload lengths are kept in resync_frames."""

    def __init__(self, link):
        self.link = link

    def on_frame(self, byte, payload):
        self.link.sim.resync_frames.append(bytes(payload))


class EchoChannel:
    """A test channel: every frame's payload goes straight back on its channel."""

    def __init__(self, link, channel):
        self.link = link
        self.channel = channel

    def on_frame(self, byte, payload):
        self.link.send(self.channel, payload)


class SessionChannel:
    """What the secure and legacy channels share once keyed: link bytes become
    messages for the device, and sealed frames leave with the send faults.
    A subclass names its reader's error and header length and says how to
    spoil a check."""

    frame_error = Exception
    header_len = 0

    def _corrupt(self, frame):
        raise NotImplementedError

    def _keyed(self):
        """Frame bounds no longer matter: the payloads are one byte stream."""
        raise NotImplementedError

    def on_frames(self, frames):
        """Frames of this channel in a row. Once keyed, a chunk of file data
        (some 130 link frames) is read as one piece."""
        for k, (byte, payload) in enumerate(frames):
            if self._keyed():
                self._on_session_bytes(b"".join([p for _, p in frames[k:]]))
                return
            self.on_frame(byte, payload)
            if not self.link.is_open():
                return

    def _on_session_bytes(self, data):
        try:
            for plain in self.reader.opened(data):
                try:
                    msg = unflatten(plain)
                except DecodeError as e:
                    self.log("unreadable message: %s" % e)
                    msg = e.partial
                self.sim.deliver(self.link, msg)
                if not self.link.is_open():
                    return
        except self.frame_error as e:
            self.log(str(e))
            self.link.close(str(e))

    def _send_frame(self, frame):
        if self.faults.take("garbage"):
            frame = os.urandom(len(frame))
        elif self.faults.take("bad-mac"):
            frame = bytearray(frame)
            self._corrupt(frame)
            frame = bytes(frame)
        elif self.faults.take("oversize"):
            frame = struct.pack(">H", 0xFFFF) + frame[2:]
            frame += os.urandom(0xFFFF + self.header_len - len(frame))
        self.link.send(self.channel, frame)


class DeviceLink:
    def __init__(self, sim, write, close, name):
        self.sim = sim
        self.faults = sim.faults
        self.name = name
        self._write = write      # bytes -> None, the transport
        self._close = close      # () -> None
        self._open = True
        self.deframer = framing.Deframer()
        self.lock = threading.RLock()
        self.session = None      # the channel that logged in and carries messages
        self.held = None         # reply kept back by the reorder fault
        self.channels = {ch: make(self) for ch, make in sim.channel_factories.items()}

    def log(self, text):
        self.sim.log("%s: %s" % (self.name, text))

    def is_open(self):
        return self._open

    # --- incoming -------------------------------------------------------
    def on_bytes(self, data):
        if self.faults.on("silent"):
            return
        for channel, frames in self.deframer.runs(data):
            handler = self.channels.get(channel)
            if handler is None:
                continue
            if hasattr(handler, "on_frames"):
                handler.on_frames(frames)
            else:
                for byte, payload in frames:
                    handler.on_frame(byte, payload)
                    if not self._open:
                        return
            if not self._open:
                return

    # --- outgoing -------------------------------------------------------
    def send(self, channel, data):
        """One send on a channel: the first frame, then continuations."""
        if not self._open or self.faults.on("silent"):
            return
        wire = framing.frame(channel, data)
        with self.lock:
            if self.faults.take("cut"):
                self._write(wire[:max(1, len(wire) // 2)])
                self.close("cut")
                return
            if self.faults.on("split"):
                for piece in framing.frame_list(channel, data):
                    half = max(1, len(piece) // 2)
                    self._write(piece[:half])
                    time.sleep(0.02)
                    self._write(piece[half:])
                return
            self._write(wire)

    def send_message(self, msg):
        """A message to the program through the logged-in session."""
        if self.session is None:
            self.log("no open session, dropping message")
            return
        with self.lock:
            if self.faults.take("reorder"):
                if self.held is None:
                    self.held = msg
                    return
                held, self.held = self.held, None
                self._send_flat(msg)
                self._send_flat(held)
                return
            if self.held is not None:
                held, self.held = self.held, None
                self._send_flat(msg)
                self._send_flat(held)
                return
            self._send_flat(msg)

    def _send_flat(self, msg):
        try:
            flat = flatten(msg)
        except ValueError as e:
            self.log("message not sent: %s" % e)
            return
        if self.faults.take("bad-flat"):
            flat = flat + b"\x00\x00\x00\x20\x10"  # a long string field with its length cut off
        if len(flat) > MAX_SESSION_MESSAGE:
            self.log("message of %d bytes does not fit a session frame, not sent" % len(flat))
            return
        self.session.send_plain(flat)

    def garbage(self, n):
        return os.urandom(n)

    def close(self, reason=""):
        if not self._open:
            return
        self._open = False
        self.log("closed %s" % reason)
        self.sim.device.link_closed(self)
        self._close()
