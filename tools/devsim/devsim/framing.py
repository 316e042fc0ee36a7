"""Link frames: [length 0-255][channel or 0xFF continuation][payload]."""

CONTINUATION = 0xFF
MAX_PAYLOAD = 255

CH_FILES = 2
CH_SESSION3 = 3
CH_CRASH = 4
CH_LEGACY = 5
CH_SECURE = 6

_FULL_CONTINUATION = bytes((MAX_PAYLOAD, CONTINUATION))
_FULL = bytes((MAX_PAYLOAD,))  # == bytes((CONTINUATION,))


def frame(channel, data):
    """Frames of one send: the first on `channel`, the rest as continuations."""
    data = bytes(data)
    if not 0 <= channel <= 254:
        raise ValueError("channel %d" % channel)
    first = min(len(data), MAX_PAYLOAD)
    full_end = first + (len(data) - first) // MAX_PAYLOAD * MAX_PAYLOAD
    # A chunk of file data is some 130 frames: the full continuations are
    # slices joined by their two-byte header, so no loop builds the frames.
    parts = [bytes((first, channel)) + data[:first]]
    parts += [data[pos:pos + MAX_PAYLOAD] for pos in range(first, full_end, MAX_PAYLOAD)]
    if full_end < len(data):
        parts[-1] += bytes((len(data) - full_end, CONTINUATION)) + data[full_end:]
    return _FULL_CONTINUATION.join(parts)


def frame_list(channel, data):
    """The same frames as `frame`, one bytes object per link frame."""
    buf = frame(channel, data)
    out, pos = [], 0
    while pos < len(buf):
        n = buf[pos]
        out.append(buf[pos:pos + 2 + n])
        pos += 2 + n
    return out


class Deframer:
    """Splits a byte stream into frames; keeps an incomplete frame for later."""

    def __init__(self):
        self.buf = bytearray()
        self.last_channel = 255

    def feed(self, data):
        """Returns [(channel byte as received, resolved channel, payload)]."""
        return [(byte, channel, payload) for channel, frames in self.runs(data) for byte, payload in frames]

    def runs(self, data):
        """The same frames grouped into runs of one channel:
        [(resolved channel, [(channel byte as received, payload), ...])]."""
        self.buf += data
        # Slices of bytes are one copy each; of the bytearray they were two.
        buf = bytes(self.buf)
        out, pos, end = [], 0, len(buf)
        channel, frames = self.last_channel, None
        while end - pos >= 2:
            n = buf[pos]
            following = pos + 2 + n
            if following > end:
                break
            byte = buf[pos + 1]
            if n == MAX_PAYLOAD and byte == CONTINUATION and frames is not None:
                # A stretch of full continuations (a chunk of file data is
                # some 130): their headers are found by stride, not one by one.
                stride = MAX_PAYLOAD + 2
                last = pos + (end - pos) // stride * stride
                lengths, bytes_ = buf[pos:last:stride], buf[pos + 1:last:stride]
                count = min(len(lengths) - len(lengths.lstrip(_FULL)), len(bytes_) - len(bytes_.lstrip(_FULL)))
                frames += [(CONTINUATION, buf[at + 2:at + stride]) for at in range(pos, pos + count * stride, stride)]
                pos += count * stride
                continue
            if byte != CONTINUATION and byte != channel:
                channel = byte
                frames = None
            if frames is None:
                frames = []
                out.append((channel, frames))
            frames.append((byte, buf[pos + 2:following]))
            pos = following
        self.last_channel = channel
        del self.buf[:pos]
        return out


class UnitAssembler:
    """Rebuilds the payload of one send from its link frames.

    A unit ends with a frame shorter than 255 bytes; a full frame may be
    followed by continuations, so callers that know the length of what they
    wait for may also take a unit as complete early (see `pending`)."""

    def __init__(self):
        self.parts = bytearray()
        self.open = False

    def feed(self, byte, payload):
        """Adds one frame; returns the list of units it finished."""
        done = []
        if byte != CONTINUATION:
            if self.open:
                done.append(bytes(self.parts))  # ended exactly on a full frame
            self.parts = bytearray()
        elif not self.open:
            return done  # continuation of nothing we kept
        self.parts += payload
        self.open = len(payload) == MAX_PAYLOAD
        if not self.open:
            done.append(bytes(self.parts))
            self.parts = bytearray()
        return done

    def pending(self):
        return bytes(self.parts)

    def take(self):
        unit = bytes(self.parts)
        self.parts = bytearray()
        self.open = False
        return unit
