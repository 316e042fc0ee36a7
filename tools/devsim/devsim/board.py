"""What the device says about itself at login: the board information at
[13, 4] (command 7) and the quick-setup capabilities at [120] (command 5).

The program names a board family from the platform code when a device does
not send its family; BOARD_FAMILIES is the same table, so that a simulator
without a family can be given a code the program knows."""

import hashlib
import os

from . import constants as C
from . import fields as F
from .device import DeviceError, Service
from .message import Message

BOARD_PATH = C.LOGIN_PATH
CAPS_PATH = C.CAPS_PATH
CMD_BOARD_INFO = C.LOGIN_BOARD_INFO
CMD_CHALLENGE, CMD_ANSWER = C.LOGIN_CHALLENGE, C.LOGIN_ANSWER
CHALLENGE_LEN = 16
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
    "min_version": "3.30",             # string 22: the lowest program version
    "family": "DVx86",                 # string 23
    "skin": "",                        # string 24: the skin name
    "identity": "devsim",              # string 38
    "password_change": False,          # bool 38: the account must change its password now
    "caps": 0x3,                       # u32 1 of the capabilities reply
}

STRINGS = {"text2": 2, "arch": 17, "platform": 18, "daughter": 20, "name": 21, "min_version": 22,
           "family": 23, "skin": 24, "identity": 38}


def challenge_answer(password, challenge):
    """The plain login's answer: a zero byte, then MD5 of a zero byte, the
    password and the challenge (RFC 1321)."""
    return b"\0" + hashlib.md5(b"\0" + password.encode("utf-8") + challenge).digest()


class BoardService(Service):
    """has_password(link) -> bool: whether the account logged in on that link
    has a password (bool 28). users: name -> password, for the plain login
    (command 4 gives a challenge in raw 9, command 1 answers it: string 1
    the login, raw 9 the challenge, raw 10 the answer); logged_in(link, user,
    variant) hears of a plain login that passed; faults: "login-any-answer"
    lets every answer pass."""

    def __init__(self, facts, has_password, users=None, logged_in=None, faults=None):
        super().__init__()
        self.faults = faults
        self.facts = dict(DEFAULT_BOARD)
        self.facts.update(facts or {})
        self.has_password = has_password
        self.users = users or {}
        self.logged_in = logged_in
        self.challenges = {}              # link -> the challenge it was given
        self.answers = []                 # (login, passed) of every plain login
        self.commands = {CMD_BOARD_INFO: self.on_board_info, CMD_CHALLENGE: self.on_challenge,
                         CMD_ANSWER: self.on_answer}

    def set_facts(self, **facts):
        """Changes what the next logins are told (min_version = string 22,
        skin = string 24, ...); None leaves a field out."""
        with self.lock:
            self.facts.update(facts)

    def on_challenge(self, request):
        challenge = os.urandom(CHALLENGE_LEN)
        with self.lock:
            self.challenges[request.link] = challenge
        m = Message()
        m.set(F.raw_id(9), challenge)
        return m

    def on_answer(self, request):
        msg = request.msg
        login = msg.get(F.string_id(1), b"")
        login = login.decode("utf-8", "replace") if isinstance(login, bytes) else login
        with self.lock:
            challenge = self.challenges.pop(request.link, None)
        given = msg.get(F.raw_id(9), b"")
        answer = msg.get(F.raw_id(10), b"")
        password = self.users.get(login)
        passed = (challenge is not None and given == challenge and password is not None
                  and answer == challenge_answer(password, challenge))
        if self.faults is not None and self.faults.on("login-any-answer"):
            passed = True
        with self.lock:
            self.answers.append((login, passed))
        if not passed:
            raise DeviceError(F.ERROR_NOTALLOWED, "wrong username or password")
        if self.logged_in is not None:
            self.logged_in(request.link, login, "legacy-md5")
        return self.on_board_info(request)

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
