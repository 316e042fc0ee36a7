"""The terminal service at TERMINAL_PATH: connections with a small line shell.

A login (a request) opens a connection and answers its STD_ID. Data goes both
ways as TERMINAL_DATA {STD_ID, raw 2}; the program's data messages carry in
u32 3 how many bytes it has received, which acknowledges them. The device
keeps at most WINDOW bytes unacknowledged and sends the rest as acknowledge-
ments come in, so a stream is paced by the program. Either side may close.

Each connection runs a line shell that echoes what is typed, and on Enter
prints the line once more and a prompt of its kind. Shell commands:
    stream N    sends N MB (at most MAX_STREAM_MB) of numbered, coloured lines
    size        prints the last reported window size as COLSxROWS
    exit        the device closes the connection
Ctrl+D on an empty line closes it as well."""

import threading

from . import constants as C
from . import fields as F
from .device import DeviceError, Service
from .message import Message

ID = F.STD_ID
LOGIN_USER, TERM_TYPE = F.string_id(1), F.string_id(7)
DATA, RECEIVED = F.raw_id(2), F.u32_id(3)
COLUMNS, ROWS = F.u32_id(5), F.u32_id(6)
KIND, ADDRESS, USER, REQUEST = F.u32_id(8), F.string_id(9), F.string_id(10), F.message_id(11)

WINDOW = 1024 * 1024     # unacknowledged bytes the device lets out (our choice)
CHUNK = 32 * 1024        # data bytes per message (our choice; a message must fit a frame)
MAX_STREAM_MB = 1024
MAX_LINE = 4096          # a typed line longer than this is cut

KIND_NAMES = {0: "console", 1: "telnet", 2: "ssh", 3: "mac-telnet", 4: "guest"}


def prompt(conn):
    kind, addr, user = conn.kind, conn.address, conn.user or "admin"
    if kind == 0:
        return "[%s@devsim] > " % conn.login_user
    if kind == 2:
        return "%s@%s$ " % (user, addr)
    return "%s %s$ " % (KIND_NAMES[kind], addr)


def stream_bytes(megabytes):
    """N MB of numbered lines, every fourth one in colour and bold."""
    out = bytearray()
    target = megabytes * 1024 * 1024
    n = 0
    while len(out) < target:
        n += 1
        text = b"line %08d the quick brown fox jumps over the lazy dog 0123456789" % n
        if n % 4 == 0:
            text = b"\x1b[1;3%dm" % (n // 4 % 8) + text + b"\x1b[0m"
        out += text + b"\r\n"
    return bytes(out[:target])


class Connection:
    def __init__(self, cid, link, route, kind, address, user, login_user, columns, rows):
        self.id, self.link, self.route = cid, link, route
        self.kind, self.address, self.user, self.login_user = kind, address, user, login_user
        self.columns, self.rows = columns, rows
        self.sent = 0            # data bytes sent to the program
        self.acked = 0           # the program's last count of bytes received
        self.pending = bytearray()
        self.line = bytearray()
        self.open = True
        self.received = bytearray()   # every byte the program typed
        self.acks = []                # u32 3 of every data message, in order
        self.ack_only = 0             # data messages without data (acknowledgements)
        self.sizes = []               # window sizes reported after the login


class TerminalService(Service):
    def __init__(self, faults, window=WINDOW, chunk=CHUNK):
        super().__init__()
        self.faults, self.window, self.chunk = faults, window, chunk
        self.name = "terminal"
        self.connections = {}
        self.logins = []          # login requests as received
        self.closed_by_program = []
        self.next_id = 1
        self.cond = threading.Condition(self.lock)
        self.commands = {C.TERMINAL_LOGIN: self.on_login, C.TERMINAL_CLOSE: self.on_close,
                         C.TERMINAL_DATA: self.on_data, C.TERMINAL_WINDOW_SIZE: self.on_size}

    # --- from the program ---------------------------------------------------
    def on_login(self, request):
        m = request.msg
        kind = m.u32(KIND, 0)
        address = m.get(ADDRESS, b"").decode("utf-8", "replace")
        with self.lock:
            self.logins.append(m)
        if kind not in KIND_NAMES:
            raise DeviceError(F.ERROR_FAILED, "unknown terminal kind")
        if kind != 0 and not address:
            raise DeviceError(F.ERROR_MISSING, "address required")
        if self.faults.take("terminal-refuse"):
            raise DeviceError(F.ERROR_FAILED, "terminal refused")
        with self.cond:
            cid = self.next_id
            self.next_id += 1
            conn = Connection(cid, request.link, m.array(F.SYS_FROM), kind, address,
                              m.get(USER, b"").decode("utf-8", "replace"),
                              m.get(LOGIN_USER, b"").decode("utf-8", "replace"),
                              m.u32(COLUMNS, 80), m.u32(ROWS, 24))
            self.connections[cid] = conn
            self.cond.notify_all()
        request.later(lambda: self.output(conn, self.greeting(conn)))
        return Message({ID: cid})

    def greeting(self, conn):
        if conn.kind == 0:
            return ("devsim console\r\n" + prompt(conn)).encode()
        return ("Connected to %s\r\n" % conn.address + prompt(conn)).encode()

    def _conn(self, request):
        cid = request.msg.u32(ID, 0xFFFFFFFF)
        with self.lock:
            conn = self.connections.get(cid)
        if conn is None or not conn.open or conn.link is not request.link:
            raise DeviceError(F.ERROR_UNKNOWNID, "no such connection")
        return conn

    def on_close(self, request):
        conn = self._conn(request)
        with self.cond:
            conn.open = False
            self.closed_by_program.append(conn.id)
            self.cond.notify_all()
        return None

    def on_size(self, request):
        conn = self._conn(request)
        with self.cond:
            conn.columns = request.msg.u32(COLUMNS, conn.columns)
            conn.rows = request.msg.u32(ROWS, conn.rows)
            conn.sizes.append((conn.columns, conn.rows))
            self.cond.notify_all()
        return None

    def on_data(self, request):
        conn = self._conn(request)
        m = request.msg
        data = m.get(DATA, None)
        with self.cond:
            if m.has(RECEIVED):
                count = m.u32(RECEIVED)
                conn.acks.append(count)
                # A count beyond what was sent acknowledges nothing more.
                if count >= conn.acked:
                    conn.acked = min(count, conn.sent)
                if data is None:
                    conn.ack_only += 1
            if data:
                conn.received += data
            self.cond.notify_all()
        if data:
            self.typed(conn, bytes(data))
        self.pump(conn)
        return None

    # --- the shell -------------------------------------------------------------
    def typed(self, conn, data):
        echo = bytearray()
        for b in data:
            if b == 4 and not conn.line:
                self.output(conn, bytes(echo))
                self.close(conn)
                return
            if b in (13, 10):
                line = conn.line.decode("utf-8", "replace")
                conn.line = bytearray()
                echo += b"\r\n" + self.run(conn, line)
            elif b in (8, 127):
                if conn.line:
                    conn.line = conn.line[:-1]
                    echo += b"\b \b"
            elif b >= 32 and len(conn.line) < MAX_LINE:
                conn.line.append(b)
                echo.append(b)
            if not conn.open:
                return
        self.output(conn, bytes(echo))

    def run(self, conn, line):
        words = line.split()
        if words[:1] == ["exit"]:
            self.close(conn)
            return b""
        if words[:1] == ["stream"] and len(words) == 2 and words[1].isdigit():
            data = stream_bytes(min(int(words[1]), MAX_STREAM_MB))
            # The prompt starts a line of its own.
            return data + (b"" if data.endswith(b"\r\n") else b"\r\n") + prompt(conn).encode()
        if words[:1] == ["size"]:
            return ("%dx%d\r\n" % (conn.columns, conn.rows)).encode() + prompt(conn).encode()
        return line.encode() + b"\r\n" + prompt(conn).encode() if line else prompt(conn).encode()

    # --- to the program ---------------------------------------------------------
    def output(self, conn, data):
        with self.lock:
            conn.pending += data
        self.pump(conn)

    def stream(self, cid, nbytes):
        """Queues nbytes of stream text on a connection (tests)."""
        with self.lock:
            conn = self.connections[cid]
        self.output(conn, stream_bytes((nbytes + 1048575) // 1048576)[:nbytes])

    def pump(self, conn):
        """Sends pending output while the unacknowledged bytes stay in the window."""
        while True:
            with self.lock:
                if not conn.open or not conn.link.is_open() or not conn.pending:
                    return
                room = self.window - (conn.sent - conn.acked)
                if self.faults.on("terminal-no-window"):
                    room = self.chunk
                if room <= 0:
                    return
                n = min(room, self.chunk, len(conn.pending))
                piece = bytes(conn.pending[:n])
                del conn.pending[:n]
                conn.sent += n
            m = Message({ID: conn.id, DATA: piece})
            self._send(conn, C.TERMINAL_DATA, m)

    def close(self, conn):
        """The device ends the connection."""
        with self.cond:
            if not conn.open:
                return
            conn.open = False
            self.cond.notify_all()
        self._send(conn, C.TERMINAL_CLOSE, Message({ID: conn.id}))

    def _send(self, conn, cmd, m):
        m.set(F.SYS_TO, conn.route)
        m.set(F.SYS_FROM, list(C.TERMINAL_PATH))
        m.set(F.SYS_CMD, cmd)
        conn.link.send_message(m)

    def drop_link(self, link):
        super().drop_link(link)
        with self.cond:
            for conn in self.connections.values():
                if conn.link is link:
                    conn.open = False
            self.cond.notify_all()

    def wait(self, predicate, timeout=10.0):
        with self.cond:
            return self.cond.wait_for(predicate, timeout)
