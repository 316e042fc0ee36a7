"""Adapter between the secure session and the login proofs (proofs.py)."""


def proofs():
    from . import proofs as p  # written alongside; imported late so the rest works without it
    return p


class DeviceLogin:
    def __init__(self, config, name, client_public):
        raise NotImplementedError("login proofs are not available yet")
