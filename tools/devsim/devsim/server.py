"""The simulator: TCP listener, MAC-link responder, device model, faults."""

import selectors
import socket
import sys
import threading
import time
from dataclasses import dataclass, field

from . import constants as C
from . import framing
from . import fields as F
from .device import Device, make_error
from .faults import Faults
from . import board
from . import files
from . import model
from . import ombra
from . import password
from . import safemode
from . import sandbox
from . import terminal
from .legacy import LegacyChannel
from .link import CrashCollector, DeviceLink, EchoChannel, ResyncRecorder
from .session import SecureChannel


@dataclass
class Config:
    host: str = C.DEFAULT_HOST
    port: int = C.DEFAULT_PORT            # 0 = any free port
    users: dict = field(default_factory=lambda: {C.DEFAULT_USER: C.DEFAULT_PASSWORD})
    salted: bool = False                  # 49-byte challenge instead of 33
    mac_port: int = None                  # None = no MAC link; 0 = any free port
    mac_host: str = C.DEFAULT_HOST
    mac_address: bytes = bytes.fromhex("020000000001")
    faults: tuple = ()
    echo_channels: tuple = ()             # test channels that send every frame back
    verbose: bool = False
    objects: object = None                # object model: None = ready-made, a dict or a JSON file
    big_rows: int = 0                     # rows of the ready-made benchmark table (0 = none)
    churn: int = 0                        # objects of that table changed per second (0 = none)
    board: dict = None                    # board facts over board.DEFAULT_BOARD (None: the defaults)
    grow: bool = True                     # counters of tables with growth move on once a second,
                                          # the resources notify their changing uptime
    files: dict = None                    # more listed description files: name -> bytes
    legacy_only: bool = False             # no secure session; the plain login (MD5 answer) is required
    sandbox: str = None                   # folder of the device's own files ([72], file transfer); None: none
    ombra: dict = None                    # an Ombra agent: check ("ok", "ask", "off"), enabled,
                                          # neighbours (ombra.neighbour rows), devices (MAC -> Simulator)


class Simulator:
    """A stand-in device. Use start()/stop() or a with-block:

        with Simulator(Config(port=0)) as sim:
            connect to ("127.0.0.1", sim.port)
    """

    def __init__(self, config=None, log=None):
        self.config = config or Config()
        faults = tuple(self.config.faults)
        if self.config.legacy_only and "no-secure" not in faults:
            faults += ("no-secure",)
        self.faults = Faults(faults)
        self._log = log
        self.device = Device(log=self.log)
        self.objects = model.load(self.faults, self.config.objects, self.config.big_rows)
        for path, service in self.objects.items():
            self.device.register(path, service)
        self.history = safemode.ChangeHistory()
        for service in self.objects.values():
            if hasattr(service, "history"):
                service.history = self.history.record
                for child in getattr(service, "children", {}).values():
                    child.history = self.history.record
        self.safe_mode = safemode.SafeMode(self.history)
        self.default_config = safemode.DefaultConfiguration(lambda: self.board.facts.get("default_configuration"))
        self.system_note = safemode.SystemNote()
        self.device.register(C.SAFE_MODE_PATH, self.safe_mode)
        self.device.register(C.DEFAULT_CONFIG_PATH, self.default_config)
        self.device.register(C.SYSTEM_NOTE_PATH, self.system_note)
        self.link_users = {}              # link -> the account logged in on it
        self.board = board.BoardService(self.config.board, self.has_password, self.config.users, self.logged_in,
                                        self.faults)
        self.device.register(board.BOARD_PATH, self.board)
        self.password = password.PasswordChange(self.config.users, self.link_users.get)
        if C.PASSWORD_PATH not in self.objects:
            self.device.register(C.PASSWORD_PATH, self.password)
        self.device.register(board.CAPS_PATH, board.CapsService(self.config.board))
        self.files = files.FileStore(self.faults, lambda: self.board.facts.get("skin") or "",
                                     self.config.files)
        self.sandbox = sandbox.Sandbox(self.faults, self.config.sandbox)
        self.device.register(C.FILE_LIST_PATH, self.sandbox.table)
        self.device.register(files.FILE_PATH, files.FileService(self.files, self.sandbox))
        self.terminal = terminal.TerminalService(self.faults)
        self.device.register(C.TERMINAL_PATH, self.terminal)
        self.ombra = self.ombra_discovery = self.relay = None
        if self.config.ombra is not None:
            o = self.config.ombra
            self.ombra = ombra.OmbraService(o.get("check", ombra.CHECK_OK), o.get("enabled", True))
            self.ombra_discovery = ombra.OmbraDiscovery(self.faults, o.get("neighbours", ()))
            self.relay = ombra.Relay(o.get("devices"))
            self.device.register(C.OMBRA_PATH, self.ombra)
            self.device.register(C.OMBRA_DISCOVERY_PATH, self.ombra_discovery)
            self.device.register(C.RELAY_PATH, self.relay)
        self.crash_reports = []
        self.crash_frames = []
        self.resync_frames = []
        self.logins = []                  # (user, variant) of every successful login
        self.links = []
        self.channel_factories = {
            framing.CH_SECURE: SecureChannel,
            framing.CH_LEGACY: LegacyChannel,
            framing.CH_CRASH: CrashCollector,
            0: ResyncRecorder,
        }
        self.channel_factories[framing.CH_FILES] = lambda link: files.FileChannel(link, self.files)
        for ch in self.config.echo_channels:
            self.channel_factories[ch] = lambda link, ch=ch: EchoChannel(link, ch)
        self.port = None
        self.serve_cpu = 0.0              # CPU seconds of the TCP thread so far (the device's share)
        self.serve_busy = 0.0             # wall seconds it spent handling: its sends block while the program does not read
        self.mac_port = None
        self._listener = None
        self._thread = None
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._sockets = []
        self.maclink = None
        self.login_event = threading.Condition()

    def service(self, name):
        """The object-model service (table, holder, action, query, setup) of that name."""
        for svc in self.objects.values():
            if svc.name == name:
                return svc
        raise KeyError(name)

    # --- logging and events ----------------------------------------------
    def log(self, text):
        if self._log is not None:
            self._log(text)
        elif self.config.verbose:
            print("devsim: " + text, file=sys.stderr, flush=True)

    def logged_in(self, link, user, variant):
        self.log("%s logged in (%s)" % (user if user is not None else "legacy client", variant))
        with self.login_event:
            self.link_users[link] = user
            self.logins.append((user, variant))
            self.login_event.notify_all()

    def has_password(self, link):
        user = self.link_users.get(link)
        return bool(user is not None and self.config.users.get(user))

    def deliver(self, link, msg):
        """A message from the program: route it and send any reply back."""
        after = []
        if self.config.legacy_only and not self._plain_login_done(link) and not self._is_plain_login(msg):
            if msg.get(F.SYS_REPLYEXP, False):
                link.send_message(make_error(msg, F.ERROR_NOTALLOWED, "not logged in"))
            return
        if self.relay is not None:
            reply, relayed = self.relay.forward(msg, link)
            if relayed:
                if reply is not None:
                    link.send_message(reply)
                return
        reply = self.device.handle(msg, link, after)
        if reply is not None:
            link.send_message(reply)
        for fn in after:
            fn()

    def _plain_login_done(self, link):
        return self.link_users.get(link) is not None

    @staticmethod
    def _is_plain_login(msg):
        route = tuple(msg.array(F.SYS_TO))
        return route == tuple(C.LOGIN_PATH) and msg.u32(F.SYS_CMD, 0) in (C.LOGIN_CHALLENGE, C.LOGIN_ANSWER)

    def wait_login(self, count=1, timeout=5.0):
        with self.login_event:
            return self.login_event.wait_for(lambda: len(self.logins) >= count, timeout)

    def send_to_all(self, msg):
        """Pushes a message to the program on every logged-in link."""
        for link in list(self.links):
            if link.is_open() and link.session is not None:
                link.send_message(msg)

    def drop_links(self, reason="link dropped on command"):
        """Closes every TCP link from the device's side, as a lost link would."""
        dropped = 0
        for link in list(self.links):
            if link.is_open():
                link.close(reason)
                dropped += 1
        return dropped

    # --- life cycle ---------------------------------------------------------
    def start(self):
        self._listener = socket.create_server((self.config.host, self.config.port))
        self._listener.setblocking(False)
        self.port = self._listener.getsockname()[1]
        if self.config.mac_port is not None:
            from .maclink import MacLinkServer
            self.maclink = MacLinkServer(self, self.config.mac_host, self.config.mac_port,
                                         self.config.mac_address)
            self.mac_port = self.maclink.port
            self.maclink.start()
        self._thread = threading.Thread(target=self._serve, name="devsim-tcp", daemon=True)
        self._thread.start()
        if self.config.churn and C.BIG_PATH in self.objects:
            threading.Thread(target=self._churn, name="devsim-churn", daemon=True).start()
        if self.config.grow and any(getattr(t, "growth", None) or hasattr(t, "tick") for t in self.objects.values()):
            threading.Thread(target=self._grow, name="devsim-grow", daemon=True).start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join(5)
        if self.maclink is not None:
            self.maclink.stop()
        for link in list(self.links):
            link.close("simulator stopped")

    def _churn(self):
        """Changes the benchmark table at the configured rate, in tenths of a
        second; a rate set to 0 while running stops the changes."""
        table, tick = self.objects[C.BIG_PATH], 0.1
        due = time.monotonic()
        while not self._stop.is_set():
            if self.config.churn:
                table.churn(max(1, round(self.config.churn * tick)))
            due += tick
            self._stop.wait(max(0.0, due - time.monotonic()))

    def _grow(self):
        """Moves the counters of tables with growth on once a second, and tells
        the services that change with time (tick) that a second passed."""
        due = time.monotonic()
        while not self._stop.is_set():
            due += 1.0
            self._stop.wait(max(0.0, due - time.monotonic()))
            if not self._stop.is_set():
                for t in self.objects.values():
                    if getattr(t, "growth", None):
                        t.grow(1)
                    if hasattr(t, "tick"):
                        t.tick()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def serve_forever(self):
        try:
            while not self._stop.wait(0.5):
                pass
        except KeyboardInterrupt:
            pass
        self.stop()

    # --- TCP ------------------------------------------------------------------
    def _serve(self):
        sel = selectors.DefaultSelector()
        sel.register(self._listener, selectors.EVENT_READ, None)
        try:
            while not self._stop.is_set():
                ready = sel.select(0.1)
                start = time.monotonic()
                for key, _ in ready:
                    if key.data is None:
                        self._accept(sel)
                    else:
                        self._read(sel, key.fileobj, key.data)
                if ready:
                    self.serve_busy += time.monotonic() - start
                self.serve_cpu = time.thread_time()
        finally:
            for key in list(sel.get_map().values()):
                sel.unregister(key.fileobj)
                key.fileobj.close()
            sel.close()

    def _accept(self, sel):
        try:
            conn, peer = self._listener.accept()
        except BlockingIOError:
            return
        conn.setblocking(True)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        closed = threading.Event()

        def write(data):
            if closed.is_set():
                return
            try:
                conn.sendall(data)
            except OSError:
                pass

        def close():
            closed.set()
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        link = DeviceLink(self, write, close, "tcp %s:%d" % peer[:2])
        link.log("connected")
        self.links.append(link)
        sel.register(conn, selectors.EVENT_READ, link)

    def _read(self, sel, conn, link):
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if data and link.is_open():
            link.on_bytes(data)
        if not data or not link.is_open():
            sel.unregister(conn)
            conn.close()
            link.close("peer closed connection")
            self.links.remove(link)
