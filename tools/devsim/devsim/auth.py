"""Adapter between the secure session and the login proofs (proofs.py):
account look-up, failure answer, and the program-side client for tests."""

import os
import threading

from . import proofs

FAILURE_ANSWER = b"E=691 R=0"  # no "S=" text and not 32 bytes: proves nothing

_salts = {}
_salts_lock = threading.Lock()


def _salt(name):
    # One salt per account for the simulator's lifetime, as a device keeps it.
    with _salts_lock:
        return _salts.setdefault(name, os.urandom(16))


def _password(users, base_name):
    for name, password in users.items():
        name = name.encode("utf-8") if isinstance(name, str) else name
        if name == base_name:
            return password.encode("utf-8") if isinstance(password, str) else password
    return None


class DeviceLogin:
    """One login attempt on the device: challenge, check, session keys."""

    def __init__(self, config, name, client_public):
        base = proofs.base_user_name(bytes(name))
        password = _password(config.users, base)
        # An unknown user runs the same exchange with a password nobody knows.
        self.known = password is not None
        if password is None:
            password = os.urandom(16).hex().encode()
        self.inner = proofs.DeviceLogin(bytes(name), password, client_public,
                                        salted=config.salted, salt=_salt(base))

    def challenge(self):
        """The challenge to send, or None when the program's key is no valid point."""
        return self.inner.challenge() or None

    def check(self, response):
        """(proved, final answer)."""
        ok, answer = self.inner.check(response)
        ok = ok and self.known
        return ok, (answer if ok else FAILURE_ANSWER)

    def session_materials(self):
        """(send, receive) key material of the device."""
        return self.inner.session_materials()


class ClientLogin:
    """The program's side of the login, for the simulator's tests."""

    def __init__(self, user, password):
        self.inner = proofs.ClientLogin(user, password)

    def first_challenge(self):
        return self.inner.first_challenge()

    def step(self, challenge):
        return self.inner.step(challenge)

    def check(self, answer):
        return self.inner.check(answer)

    def session_materials(self):
        return self.inner.session_materials()
