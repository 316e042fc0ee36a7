"""A single device command: the program sends one packed object and the
device performs it. Every request is kept for tests. u32 2 non-zero in the
request makes the device refuse it, with string 3 as its error text."""

from . import fields as F
from .device import DeviceError, Service
from .objects import object_fields

COMMAND = 0xFE0020  # the command the simulator's doit objects send


class Command(Service):
    REFUSE, REASON = F.u32_id(2), F.string_id(3)

    def __init__(self, faults, name="command", command=COMMAND):
        super().__init__()
        self.faults, self.name = faults, name
        self.received = []  # object fields of every request, in order
        self.commands = {command: self.on_command}

    def on_command(self, request):
        with self.lock:
            self.received.append(object_fields(request.msg))
        if request.msg.u32(self.REFUSE, 0):
            reason = request.msg.get(self.REASON, b"refused")
            raise DeviceError(F.ERROR_FAILED, reason.decode("utf-8", "replace")
                              if isinstance(reason, bytes) else reason)
        return None
