"""The password change at [41, 3] (descriptions/system.txt, "Change
Password"): CMD_SET with string 1 the old password, string 2 the new one and
string 3 its confirmation changes the password of the account logged in on
that link; the next login needs the new one.

The device, not the program, checks the three: a wrong old password, an
empty new one or a confirmation that differs is refused with ERROR_FAILED
and a text that says which. A CMD_SET without any of the three fields is the
description's "Reboot": accepted, counted and logged ("reboot requested",
with --verbose), nothing more."""

import threading

from . import fields as F
from .device import DeviceError, Service
from .objects import object_fields, policies

OLD, NEW, CONFIRM = F.string_id(1), F.string_id(2), F.string_id(3)

WRONG_OLD = "old password is not correct"
EMPTY_NEW = "new password must not be empty"
MISMATCH = "new password and confirmation do not match"


def _text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else (value or "")


class PasswordChange(Service):
    def __init__(self, users, user_of):
        """users: the simulator's accounts (name -> password), changed in
        place; user_of(link): the account logged in on a link, or None."""
        super().__init__()
        self.name = "password"
        self.users, self.user_of = users, user_of
        self.changed = []           # (user, new password) of every change made
        self.reboots = 0
        self.commands = {F.CMD_SET: self.on_set, F.CMD_GETPOLICIES: self.on_policies}
        self.change_lock = threading.Lock()

    def on_policies(self, request):
        return policies(((F.CMD_SET, True),))

    def on_set(self, request):
        fields = object_fields(request.msg)
        if not any(f in fields for f in (OLD, NEW, CONFIRM)):
            with self.change_lock:
                self.reboots += 1
            request.link.log("reboot requested")
            return None
        user = self.user_of(request.link)
        if user is None:
            raise DeviceError(F.ERROR_NOTALLOWED, "not logged in")
        user = user.split("+", 1)[0]       # a login's "+..." options name the same account
        old, new, confirm = (_text(fields.get(f, b"")) for f in (OLD, NEW, CONFIRM))
        with self.change_lock:
            if old != _text(self.users.get(user, "")):
                raise DeviceError(F.ERROR_FAILED, WRONG_OLD)
            if not new:
                raise DeviceError(F.ERROR_FAILED, EMPTY_NEW)
            if new != confirm:
                raise DeviceError(F.ERROR_FAILED, MISMATCH)
            self.users[user] = new
            self.changed.append((user, new))
        return None
