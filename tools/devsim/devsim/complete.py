"""A complete device: what tools/run shows and what tests of the whole
program talk to. Beside the ready-made services it has

  - the tables, holders and setups of descriptions/model.json, so that every
    service of every description file answers;
  - every description file of descriptions/ in its list of device files (the
    ready-made device lists only a few);
  - a file store: a folder seeded with a few files and folders (seed());
  - the terminal service, the password change and the system objects, which
    every simulated device has.

From Python:

    with tempfile.TemporaryDirectory() as folder:
        sim = Simulator(complete.config(folder, port=0, users={"admin": pw})).start()

From the command line: python3 -m devsim --complete [--sandbox DIR] ...
(without --sandbox a temporary folder that is removed when the simulator
ends)."""

import os

from .files import DESCRIPTIONS
from .server import Config

_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "descriptions")
MODEL = os.path.join(_DIR, "model.json")

# The description files the ready-made list leaves out, under device names of
# at most 11 bytes (the link channel's request holds no more).
MORE_DESCRIPTIONS = {"addrlist.jg": "addresses.txt", "filtered.jg": "filtered.txt", "groups.jg": "groups.txt",
                     "numbers.jg": "numbers.txt", "struct.jg": "structured.txt", "switch.jg": "switch.txt",
                     "times.jg": "times.txt"}

# name -> contents; a name ending in "/" is a folder.
SEED = {
    "readme.txt": b"Files of the simulated device.\r\nDrag files here to upload them.\r\n",
    "backup/": None,
    "backup/devsim-2024-03-01.backup": bytes(range(256)) * 48,
    "logs/": None,
    "logs/log.0.txt": b"".join(b"%02d:00:00 system,info device started\r\n" % h for h in range(24)),
    "logs/old/": None,
    "logs/old/log.1.txt": b"00:00:00 system,info log rotated\r\n",
    "scripts/": None,
    "scripts/hello.rsc": b":log info \"hello from devsim\"\r\n",
    "flash/": None,
}


def seed(folder):
    """Fills folder with the SEED files and folders; what is there stays."""
    for name, data in SEED.items():
        path = os.path.join(folder, *name.rstrip("/").split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
        elif not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)


def more_descriptions():
    """name on the device -> bytes of the description files only a complete
    device lists."""
    out = {}
    for name, source in MORE_DESCRIPTIONS.items():
        assert name not in DESCRIPTIONS and len(name) <= 11, name
        with open(os.path.join(_DIR, source), "rb") as f:
            out[name] = f.read()
    return out


def config(folder, **given):
    """A Config of the complete device with its file store in folder (seeded
    here); given keys (port, users, faults, board, ...) override."""
    seed(folder)
    files = more_descriptions()
    files.update(given.pop("files", None) or {})
    values = dict(objects=MODEL, sandbox=folder, files=files)
    values.update(given)
    return Config(**values)
