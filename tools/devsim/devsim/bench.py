"""python3 -m devsim.bench [rows]: streams a table of `rows` objects (default
100000) to the simulator's own client under the credit rule, topping up as
the program does, and prints objects per second and the device's CPU share."""

import sys
import time

from . import constants as C
from . import fields as F
from .client import LinkClient, ObjectClient, SecureClient
from .server import Config, Simulator


def stream(rows):
    sim = Simulator(Config(port=0, big_rows=rows)).start()
    try:
        link = LinkClient.tcp("127.0.0.1", sim.port)
        session = SecureClient(link)
        if not session.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD):
            raise SystemExit("login failed")
        c = ObjectClient(session)
        sim.service("big").warm()
        cpu0 = sim.serve_cpu
        t0 = time.perf_counter()
        c.call(F.CMD_SUBSCRIBE, C.BIG_PATH, {F.SYS_CREDIT: C.NOTIFY_CREDIT, F.SYS_STREAM: True})
        credit, got = C.NOTIFY_CREDIT, 0
        while got < rows:
            m = session.recv(5)
            if m is None:
                raise SystemExit("stream stalled after %d objects" % got)
            n = len(m.get(F.STD_OBJS, []))
            got, credit = got + n, credit - n
            if credit < C.NOTIFY_CREDIT // 2:
                c.send(F.CMD_CREDIT, C.BIG_PATH, {F.SYS_CREDIT: C.NOTIFY_CREDIT - credit})
                credit = C.NOTIFY_CREDIT
        elapsed = time.perf_counter() - t0
        link.close()
        return got, elapsed, sim.serve_cpu - cpu0
    finally:
        sim.stop()


def main(argv):
    rows = int(argv[0]) if argv else 100000
    got, elapsed, cpu = stream(rows)
    print("%d objects in %.2f s: %.0f objects/s; device CPU %.2f s (%.0f%%)"
          % (got, elapsed, got / elapsed, cpu, 100 * cpu / elapsed))


if __name__ == "__main__":
    main(sys.argv[1:])
