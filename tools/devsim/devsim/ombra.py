"""The Ombra agent: a device that reaches other devices by MAC address.

[127, 2] its Ombra service: command 9 checks that Ombra runs (success,
ERROR_NOTALLOWED for an account that must ask with CMD_GET, or ERROR_FAILED
when it is off); CMD_GET answers bool 1 = enabled.
[127, 4] its neighbour discovery: CMD_START answers STD_ID = a discovery id,
command 5 with that STD_ID stops it; the neighbours are a table there
(raw 1 MAC, u32 2 cost, u32 3 hops, u32 4 L2MTU, raw[] 5 path, string 6
identity, string 7 version, bool 8 active, string 9 board).
[2] the relay: request 2001 {raw 4 MAC, bool 6 secure, string 7 login,
string 8 password} opens a session to a device behind the agent and answers
STD_ID = the session id and bool 6 = secure; messages sent to
[2, <session id>, ...] then go to that device, its replies come back.
Session ids start at 100, clear of the file service at [2, 2]."""

import threading

from . import constants as C
from . import fields as F
from .device import DeviceError, Service
from .message import Message
from .objects import Table

CMD_CHECK = C.OMBRA_STATE
CMD_STOP = C.OMBRA_NEIGHBOURS
CMD_RELAY = C.OMBRA_RELAY
FIRST_SESSION = 100

CHECK_OK, CHECK_ASK, CHECK_OFF = "ok", "ask", "off"


def neighbour(mac, identity, cost=10, hops=1, active=True, version="7.1", board="DV-Sim", l2mtu=1500, path=()):
    return Message({F.raw_id(1): bytes(mac), F.u32_id(2): cost, F.u32_id(3): hops, F.u32_id(4): l2mtu,
                    F.field_id(F.T_RAW_ARRAY, 5): [bytes(p) for p in path], F.string_id(6): identity,
                    F.string_id(7): version, F.bool_id(8): active, F.string_id(9): board})


class OmbraService(Service):
    def __init__(self, check=CHECK_OK, enabled=True):
        super().__init__()
        self.check, self.enabled = check, enabled
        self.commands = {CMD_CHECK: self.on_check, F.CMD_GET: self.on_get}

    def on_check(self, request):
        if self.check == CHECK_ASK:
            raise DeviceError(F.ERROR_NOTALLOWED, "not allowed")
        if self.check == CHECK_OFF or not self.enabled:
            raise DeviceError(F.ERROR_FAILED, "ombra is off")
        return None

    def on_get(self, request):
        return Message({F.bool_id(1): bool(self.enabled)})


class OmbraDiscovery(Table):
    def __init__(self, faults, neighbours=()):
        super().__init__(faults, name="ombra-neighbours", editable=False, rows=neighbours)
        self.running = {}                 # discovery id -> link
        self.started = []                 # every discovery id handed out
        self.stopped = []
        self._next = 0
        self.commands[F.CMD_START] = self.on_start
        self.commands[CMD_STOP] = self.on_stop

    def on_start(self, request):
        with self.lock:
            self._next += 1
            self.running[self._next] = request.link
            self.started.append(self._next)
            return Message({F.STD_ID: self._next})

    def on_stop(self, request):
        did = request.msg.u32(F.STD_ID, 0)
        with self.lock:
            self.stopped.append(did)
            self.running.pop(did, None)
        return None


class Relay(Service):
    """devices: MAC bytes -> the Simulator behind the agent."""

    def __init__(self, devices):
        super().__init__()
        self.devices = dict(devices or {})
        self.sessions = {}                # session id -> (the device's simulator, the agent's link)
        self.requests = []                # (mac, login, secure) of every request 2001
        self._next = FIRST_SESSION - 1
        self.relay_lock = threading.Lock()
        self.commands = {CMD_RELAY: self.on_relay}

    def on_relay(self, request):
        msg = request.msg
        mac = msg.get(F.raw_id(4), b"")
        login = msg.get(F.string_id(7), b"")
        login = login.decode("utf-8", "replace") if isinstance(login, bytes) else login
        password = msg.get(F.string_id(8), b"")
        password = password.decode("utf-8", "replace") if isinstance(password, bytes) else password
        secure = bool(msg.get(F.bool_id(6), False))
        with self.relay_lock:
            self.requests.append((bytes(mac), login, secure))
        sim = self.devices.get(bytes(mac))
        if sim is None:
            raise DeviceError(F.ERROR_FAILED, "no such neighbour")
        if sim.config.users.get(login) != password:
            raise DeviceError(F.ERROR_NOTALLOWED, "wrong username or password")
        with self.relay_lock:
            self._next += 1
            sid = self._next
            self.sessions[sid] = (sim, request.link)
        sim.logged_in(request.link, login, "relay")
        return Message({F.STD_ID: sid, F.bool_id(6): secure})

    def forward(self, msg, link):
        """A message for [2, <session>, ...]: handled by the device behind
        the agent. Its reply, or None when the session is unknown."""
        route = msg.array(F.SYS_TO)
        if len(route) < 3 or route[0] != 2:
            return None, False
        with self.relay_lock:
            entry = self.sessions.get(route[1])
        if entry is None or entry[1] is not link:
            return None, False
        sim = entry[0]
        inner = Message(dict(msg.items()))
        inner.set(F.SYS_TO, list(route[2:]))
        return sim.device.handle(inner, link), True
