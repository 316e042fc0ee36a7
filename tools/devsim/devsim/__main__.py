"""python3 -m devsim [options]: run the simulated device until interrupted."""

import argparse
import os
import shutil
import signal
import sys
import tempfile

from . import constants as C
from .faults import FAULTS
from .maclink import parse_mac
from .server import Config, Simulator


def fault_arg(text):
    name, _, count = text.partition(":")
    if name not in FAULTS or (count and not count.isdigit()):
        raise argparse.ArgumentTypeError("unknown fault %r (see --list-faults)" % text)
    return text


def interrupt(signum, frame):
    signal.signal(signum, signal.SIG_IGN)    # once is enough: let the stop finish
    raise KeyboardInterrupt


def main(argv=None):
    p = argparse.ArgumentParser(prog="devsim", description="Simulated Dravenos device.")
    p.add_argument("--host", default=C.DEFAULT_HOST, help="address to listen on (default %(default)s)")
    p.add_argument("--port", type=int, default=C.DEFAULT_PORT, help="TCP port, 0 for any (default %(default)s)")
    p.add_argument("--user", action="append", help="login name (repeatable; default %s)" % C.DEFAULT_USER)
    p.add_argument("--password", action="append",
                   help="password of the --user in the same position (default empty)")
    p.add_argument("--salted", action="store_true", help="offer the 49-byte (salted) challenge")
    p.add_argument("--mac", action="store_true", help="also serve the MAC-address link over UDP")
    p.add_argument("--mac-host", default=C.DEFAULT_HOST, help="UDP address (default %(default)s)")
    p.add_argument("--mac-port", type=int, default=C.MAC_PORT, help="UDP port (default %(default)s)")
    p.add_argument("--mac-address", default="02:00:00:00:00:01", help="the device's MAC address")
    p.add_argument("--fault", action="append", default=[], type=fault_arg, metavar="NAME[:COUNT]",
                   help="misbehave (repeatable; COUNT = the next COUNT times only); see --list-faults")
    p.add_argument("--complete", action="store_true",
                   help="a complete device: every description's services, all description files listed, "
                        "a seeded file store (see devsim/complete.py)")
    p.add_argument("--sandbox", metavar="DIR",
                   help="folder of the device's own files (the file store); with --complete seeded, and "
                        "without it a temporary folder removed at the end")
    p.add_argument("--objects", metavar="FILE", help="object model from a JSON file (default: the ready-made one)")
    p.add_argument("--big", type=int, default=0, metavar="N",
                   help="add the ready-made benchmark table with N rows")
    p.add_argument("--churn", type=int, default=0, metavar="N",
                   help="change N objects of the benchmark table per second")
    p.add_argument("--legacy-only", action="store_true",
                   help="no secure session: the legacy channel and the plain (MD5) login only")
    p.add_argument("--min-version", metavar="V", help="the lowest program version the device accepts (string 22)")
    p.add_argument("--skin", metavar="NAME", help="the skin the device names at login (string 24)")
    p.add_argument("--system-note", metavar="TEXT",
                   help="the system note the program shows at login ([48, 5] bool 502 and string 501)")
    p.add_argument("--default-configuration", action="store_true",
                   help="the device has a default configuration (board bool 19; [24, 8] answers)")
    p.add_argument("--ombra-agent", action="store_true",
                   help="an Ombra agent with one more simulated device behind it (MAC 02:00:00:00:00:02)")
    p.add_argument("--port-file", metavar="FILE", help="write the TCP port there once listening")
    p.add_argument("--list-faults", action="store_true", help="list the misbehaviour modes")
    p.add_argument("-v", "--verbose", action="store_true", help="log events on standard error")
    a = p.parse_args(argv)
    if a.list_faults:
        for name in sorted(FAULTS):
            print("%-18s %s" % (name, FAULTS[name]))
        return 0
    names = a.user or [C.DEFAULT_USER]
    passwords = a.password or []
    if len(passwords) > len(names):
        p.error("more --password than --user options")
    users = {n: (passwords[i] if i < len(passwords) else "") for i, n in enumerate(names)}
    values = dict(host=a.host, port=a.port, users=users, salted=a.salted,
                  mac_port=a.mac_port if a.mac else None, mac_host=a.mac_host,
                  mac_address=parse_mac(a.mac_address), faults=tuple(a.fault), verbose=a.verbose,
                  big_rows=a.big, churn=a.churn, legacy_only=a.legacy_only,
                  board={k: v for k, v in (("min_version", a.min_version), ("skin", a.skin),
                                           ("default_configuration", a.default_configuration or None))
                         if v is not None} or None)
    if a.objects:
        values["objects"] = a.objects
    if a.sandbox:
        values["sandbox"] = a.sandbox
    # SIGTERM ends the simulator as Ctrl+C does, so that a temporary file
    # store goes with it.
    signal.signal(signal.SIGTERM, interrupt)
    temporary = None
    if a.complete:
        from . import complete
        if a.sandbox is None:
            temporary = tempfile.mkdtemp(prefix="devsim-files-")
        cfg = complete.config(a.sandbox or temporary, **values)
    else:
        cfg = Config(**values)
    try:
        return serve(a, cfg, users)
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)


def serve(a, cfg, users):
    behind = None
    if a.ombra_agent:
        from . import ombra
        behind = Simulator(Config(port=0, users=users, verbose=a.verbose))
        behind.start()
        mac = bytes.fromhex("020000000002")
        cfg.ombra = {"devices": {mac: behind},
                     "neighbours": [ombra.neighbour(mac, "behind-agent"),
                                    ombra.neighbour(bytes.fromhex("020000000003"), "gone", active=False)]}
    sim = Simulator(cfg)
    if a.system_note:
        sim.system_note.show, sim.system_note.text = True, a.system_note
    sim.start()
    if a.port_file:
        with open(a.port_file + ".tmp", "w") as f:
            f.write("%d\n" % sim.port)
        os.replace(a.port_file + ".tmp", a.port_file)
    print("devsim: listening on %s:%d%s" % (a.host, sim.port,
          " and udp %s:%d" % (a.mac_host, sim.mac_port) if sim.mac_port is not None else ""),
          file=sys.stderr, flush=True)
    sim.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
