"""Misbehaviour switches, settable from the command line and from tests."""

import threading

FAULTS = {
    "silent": "accept links but never send anything",
    "no-secure": "ignore the secure session (channel 6): a legacy-only device",
    "no-legacy": "ignore the legacy channel (channel 5)",
    "bad-challenge": "answer the first challenge with 40 bytes",
    "bad-proof": "final login answer that does not prove the password",
    "bad-legacy-value": "legacy handshake: answer with a 200-byte public value",
    "login-any-answer": "plain login: any answer passes, as from a device that does not know the password",
    "bad-mac": "flip one ciphertext byte of each session or legacy frame sent",
    "garbage": "send random bytes in place of each session or legacy frame",
    "bad-flat": "send replies whose flat message ends in a truncated field",
    "oversize": "session frame with length 0xFFFF (legacy: n 0xFFFF) and that many bytes",
    "cut": "send half of the next frame, then close the link",
    "split": "write every link frame in two pieces with a pause between them",
    "reorder": "hold each reply back and send it after the next one",
    "mac-drop": "MAC link: drop the first transmission of each data packet",
    "mac-reorder": "MAC link: send data packets in swapped pairs",
    "mac-no-ack": "MAC link: ignore start packets",
    "credit-overrun": "object tables: notify past the subscriber's credit",
    "unknownid-first": "object tables: answer a first get-all page with ERROR_UNKNOWNID",
    "self-nextid": "ordered tables: an element whose STD_NEXTID is its own id",
    "stale-reply": "actions and queries: after a cancel or stop, answer the last poll again; "
                   "tables: after a get-all, answer the sender's previous get-all again",
    "cancel-error": "actions: answer a cancel with ERROR_FAILED (the run is still ended)",
    "notify-first": "object tables: an edit's notification overtakes its reply",
    "getall-error": "object tables: answer a get-all with ERROR_FAILED",
    "reply-removed": "object tables: a get or set removes the object before its reply",
    "oversize-element": "object tables: the first element of a message carries a 60000-byte string",
    "truncated-element": "object tables: an element whose flat form is cut short",
    "terminal-refuse": "terminal: answer a login with ERROR_FAILED",
    "terminal-no-window": "terminal: send output without waiting for acknowledgements",
}


class Faults:
    """Active faults: name -> remaining uses (None = until cleared)."""

    def __init__(self, names=()):
        self._lock = threading.Lock()
        self._active = {}
        for n in names:
            name, _, count = n.partition(":")  # "name:count" = the next count uses only
            self.set(name, int(count) if count else None)

    def set(self, name, count=None):
        if name not in FAULTS:
            raise ValueError("unknown fault %r (known: %s)" % (name, ", ".join(sorted(FAULTS))))
        with self._lock:
            self._active[name] = count

    def clear(self, name=None):
        with self._lock:
            if name is None:
                self._active.clear()
            else:
                self._active.pop(name, None)

    def on(self, name):
        with self._lock:
            return name in self._active

    def any(self, names):
        """True when one of the names is active."""
        with self._lock:
            return any(n in self._active for n in names)

    def take(self, name):
        """True when the fault applies now; uses up one of a counted fault."""
        with self._lock:
            if name not in self._active:
                return False
            left = self._active[name]
            if left is not None:
                if left <= 1:
                    del self._active[name]
                else:
                    self._active[name] = left - 1
            return True

    def active(self):
        with self._lock:
            return dict(self._active)


# The device files' misbehaviours live beside the files they spoil.
from .files import FAULTS as _FILE_FAULTS  # noqa: E402
FAULTS.update(_FILE_FAULTS)
