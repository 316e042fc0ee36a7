"""What the device says about itself at login: the board information at
[13, 4] (command 7) and the quick-setup capabilities at [120] (command 5).

The program names a board family from the platform code when a device does
not send its family; BOARD_FAMILIES is the same table, so that a simulator
without a family can be given a code the program knows."""

from . import constants as C
from . import fields as F
from .device import Service
from .message import Message

BOARD_PATH = C.LOGIN_PATH
CAPS_PATH = C.CAPS_PATH
CMD_BOARD_INFO = C.LOGIN_BOARD_INFO
CMD_CAPS = C.CAPS_GET

BOARD_FAMILIES = {"dv100": "DV100", "dv200": "DV200", "dvx86": "DVx86"}
DAUGHTER_CODE, DAUGHTER_NAME = "dbx1", "DBX-1 board"

# Field number -> the default fact; None leaves the field out.
DEFAULT_BOARD = {
    "text2": "Simulated device",      # string 2
    "permissions": 0xFFFF,             # u32 11
    "arch": "x86",                     # string 17
    "platform": "dvx86",               # string 18
    "default_configuration": False,    # bool 19
    "daughter": "none",                # string 20
    "name": "DV-Sim",                  # string 21
    "min_version": "6.0",              # string 22: the lowest program version
    "family": "DVx86",                 # string 23
    "skin": "",                        # string 24: the skin name
    "identity": "devsim",              # string 38
    "password_change": False,          # bool 38: the account must change its password now
    "caps": 0x3,                       # u32 1 of the capabilities reply
}

STRINGS = {"text2": 2, "arch": 17, "platform": 18, "daughter": 20, "name": 21, "min_version": 22,
           "family": 23, "skin": 24, "identity": 38}


class BoardService(Service):
    """has_password(link) -> bool: whether the account logged in on that link
    has a password (bool 28)."""

    def __init__(self, facts, has_password):
        super().__init__()
        self.facts = dict(DEFAULT_BOARD)
        self.facts.update(facts or {})
        self.has_password = has_password
        self.commands = {CMD_BOARD_INFO: self.on_board_info}

    def on_board_info(self, request):
        m = Message()
        for key, number in STRINGS.items():
            if self.facts.get(key) is not None:
                m.set(F.string_id(number), self.facts[key])
        if self.facts.get("permissions") is not None:
            m.set(F.u32_id(11), self.facts["permissions"])
        m.set(F.bool_id(19), bool(self.facts.get("default_configuration")))
        m.set(F.bool_id(28), bool(self.has_password(request.link)))
        if self.facts.get("password_change"):
            m.set(F.bool_id(38), True)
        return m


class CapsService(Service):
    def __init__(self, facts):
        super().__init__()
        self.caps = (facts or {}).get("caps", DEFAULT_BOARD["caps"])
        self.commands = {CMD_CAPS: self.on_caps}

    def on_caps(self, request):
        m = Message()
        if self.caps is not None:
            m.set(F.u32_id(1), self.caps)
        return m
