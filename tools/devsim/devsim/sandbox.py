"""The device's own files for file transfer: a sandbox folder on this machine
shown as the file list [72] and written and read through the file service
[2, 2] (commands 1 open for writing, 2 write a chunk, 3 open for reading,
4 read, 5 abandon, 6 make a folder; see files.FileService).

Objects of the file list: string 1 "File Name" (the full name, folders
separated by "/"), u32 2 "type" (5 a folder, 2 a file), u32 3 "Size", u32 4
"container" (the folder's id, 0xFFFFFFFF at the root), string 5 "basename".

No name leaves the sandbox: absolute names, drive letters, backslashes and
".." parts are refused with error 2. An abandoned or failed write deletes
what it wrote. hostile() adds entries a careless program would write outside
its folder (and a folder that contains itself, and a size that lies); they
name no file here."""

import os
import threading

from . import fields as F
from .device import DeviceError
from .message import Message
from .objects import Table

NAME = F.string_id(1)
TYPE = F.u32_id(2)
SIZE = F.u32_id(3)
CONTAINER = F.u32_id(4)
BASENAME = F.string_id(5)
LENGTH = F.u32_id(2)
DATA = F.raw_id(3)
LAST = F.bool_id(4)
FOLDER, FILE = 5, 2
ROOT = 0xFFFFFFFF
MISSING = 2
MAX_READ = 65536
CHUNK = 32168                  # the most one write may carry
FIRST_HANDLE = 1 << 20          # apart from the description fetch's transfers
# What a file gains before each read under the fault file-growing.
# Under the fault file-other-basename, what each file's basename adds.
OTHER_BASENAME = ".exe"
GROWTH = b"".join(b"%02d:00:00 system,info line written while the file was read\r\n" % (i % 24)
                  for i in range(64))

HOSTILE = ["..", "../evil.txt", "..\\evil.txt", "a\\evil.txt", "c:evil.txt", "C:\\evil.txt", "CON",
           "nul.txt", "LPT1.log", "com1", "trail.", "trail ", "/abs.txt", "nul .txt", "CON .log", "com\u00b2.txt",
           "lpt\u00b9"]


class Sandbox:
    def __init__(self, faults, root=None):
        self.faults = faults
        self.root = os.path.realpath(root) if root else None
        self.table = Table(faults, name="files", editable=False, stream=True)
        self.ids = {}               # relative name -> object id
        self.handles = {}           # handle -> [kind, file object, relative name]
        self.next_handle = FIRST_HANDLE
        self.lock = threading.Lock()
        self.refused = []           # names refused, for tests
        self.grown = 0              # bytes the fault file-growing added
        self.sync()

    # --- names ------------------------------------------------------------
    def resolve(self, name):
        """The local path of a device name inside the sandbox, or DeviceError."""
        if self.root is None:
            raise DeviceError(MISSING, "no file store")
        parts = name.split("/")
        bad = (not name or name.startswith("/") or "\\" in name or ":" in name or "\0" in name
               or any(p in ("", ".", "..") for p in parts))
        path = os.path.realpath(os.path.join(self.root, *parts)) if not bad else ""
        if bad or not (path == self.root or path.startswith(self.root + os.sep)) or path == self.root:
            with self.lock:
                self.refused.append(name)
            raise DeviceError(MISSING, "bad file name")
        return path

    # --- the file list ----------------------------------------------------
    def sync(self):
        """Brings the file list in line with the folder."""
        if self.root is None:
            return
        found = {}
        for folder, dirs, files in os.walk(self.root):
            rel = os.path.relpath(folder, self.root)
            rel = "" if rel == "." else rel.replace(os.sep, "/")
            for d in sorted(dirs):
                found[(rel + "/" if rel else "") + d] = (FOLDER, 0)
            for f in sorted(files):
                path = os.path.join(folder, f)
                found[(rel + "/" if rel else "") + f] = (FILE, os.path.getsize(path) & 0xFFFFFFFF)
        with self.lock:
            for name in [n for n in self.ids if n not in found]:
                self.table.remove(self.ids.pop(name))
            for name in sorted(found, key=lambda n: n.count("/")):
                kind, size = found[name]
                parent = name.rsplit("/", 1)[0] if "/" in name else None
                base = name.rsplit("/", 1)[-1]
                if kind == FILE and self.faults.on("file-other-basename"):
                    # The list shows one name; a careless copy writes another.
                    base += OTHER_BASENAME
                fields = Message({NAME: name, TYPE: kind, SIZE: size,
                                  CONTAINER: self.ids.get(parent, ROOT) if parent else ROOT,
                                  BASENAME: base})
                if name in self.ids:
                    self.table.update(self.ids[name], fields)
                else:
                    self.ids[name] = self.table.insert(fields)

    def hostile(self):
        """Entries whose names must never become local paths, a folder that
        contains itself, two that contain each other, and a file whose size
        lies; answers their ids."""
        added = []
        for base in HOSTILE:
            added.append(self.table.insert(Message({NAME: "evil.txt", TYPE: FILE, SIZE: 4,
                                                    CONTAINER: ROOT, BASENAME: base})))
        loop = self.table.insert(Message({NAME: "loop", TYPE: FOLDER, SIZE: 0, CONTAINER: ROOT,
                                          BASENAME: "loop"}))
        self.table.update(loop, Message({CONTAINER: loop}))
        a = self.table.insert(Message({NAME: "ping", TYPE: FOLDER, SIZE: 0, CONTAINER: ROOT, BASENAME: "ping"}))
        b = self.table.insert(Message({NAME: "ping/pong", TYPE: FOLDER, SIZE: 0, CONTAINER: a,
                                       BASENAME: "pong"}))
        self.table.update(a, Message({CONTAINER: b}))
        liar = self.table.insert(Message({NAME: "liar.bin", TYPE: FILE, SIZE: 0xFFFFFFF0, CONTAINER: ROOT,
                                          BASENAME: "liar.bin"}))
        return added + [loop, a, b, liar]

    # --- the file service's commands ----------------------------------------
    def _handle(self, kind, f, name):
        with self.lock:
            h, self.next_handle = self.next_handle, self.next_handle + 1
            self.handles[h] = [kind, f, name]
        reply = Message()
        reply.set(F.STD_ID, h)
        return reply

    def position(self, handle):
        """How far the transfer has read or written its file."""
        with self.lock:
            state = self.handles.get(handle)
        return state[1].tell() if state else 0

    def owns(self, handle):
        with self.lock:
            return handle in self.handles

    def open_write(self, msg):
        name = _text(msg.get(NAME, b""))
        path = self.resolve(name)
        if os.path.isdir(path):
            raise DeviceError(MISSING, "is a folder")
        if not os.path.isdir(os.path.dirname(path)):
            raise DeviceError(MISSING, "no such folder")
        return self._handle("w", open(path, "wb"), name)

    def write(self, msg):
        h = msg.u32(F.STD_ID, 0)
        with self.lock:
            state = self.handles.get(h)
        if state is None or state[0] != "w":
            raise DeviceError(F.ERROR_UNKNOWNID, "no such transfer")
        data = msg.get(DATA, b"")
        if len(data) > CHUNK:
            self._drop(h, delete=True)
            raise DeviceError(F.ERROR_FAILED, "chunk too long")
        state[1].write(data)
        if msg.get(LAST, False):
            self._drop(h, delete=False)
            self.sync()
        return None

    def open_read(self, msg):
        name = _text(msg.get(NAME, b""))
        path = self.resolve(name)
        if not os.path.isfile(path):
            raise DeviceError(MISSING, "no such file")
        return self._handle("r", open(path, "rb"), name)

    def read(self, msg, long_reply, endless=False, growing=False):
        h = msg.u32(F.STD_ID, 0)
        with self.lock:
            state = self.handles.get(h)
        if state is None or state[0] != "r":
            raise DeviceError(F.ERROR_UNKNOWNID, "no such transfer")
        want = min(msg.u32(LENGTH, 0), MAX_READ)
        f = state[1]
        if growing:
            # A log the device writes to while it is read: the read sees
            # the new lines, and the file's last chunk comes later.
            with open(f.name, "ab") as log:
                log.write(GROWTH)
            self.grown += len(GROWTH)
        chunk = f.read(want)
        last = f.tell() >= os.fstat(f.fileno()).st_size
        reply = Message()
        if long_reply:
            chunk = chunk.ljust(want + 1, b"\0")
        if endless:
            # Past its end the file goes on in zeros, and never ends.
            chunk, last = chunk.ljust(want, b"\0"), False
        reply.set(DATA, chunk)
        if last:
            reply.set(LAST, True)
            self._drop(h, delete=False)
        return reply

    def abandon(self, msg):
        self._drop(msg.u32(F.STD_ID, 0), delete=True)
        self.sync()

    def make_folder(self, msg):
        path = self.resolve(_text(msg.get(NAME, b"")))
        os.makedirs(path, exist_ok=True)
        self.sync()
        return None

    def _drop(self, h, delete):
        with self.lock:
            state = self.handles.pop(h, None)
        if state is None:
            return
        state[1].close()
        if delete and state[0] == "w":
            try:
                os.remove(state[1].name)
            except OSError:
                pass

    def close_all(self):
        with self.lock:
            handles = list(self.handles)
        for h in handles:
            self._drop(h, delete=True)


def _text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
