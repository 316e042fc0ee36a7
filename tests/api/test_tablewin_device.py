"""A table window against the device simulator over a logged-in session.

helper_tablewin shows the simulator's interfaces in a table window with a row
selector and a status field, the per-interface ports behind a map selector,
and saves a tabbed window into a settings file that a second process reads
back; the rows it prints are compared with the simulator's own tables.
"""
import os
import shlex
import subprocess
import tempfile
import unittest

from devsim import Config, Simulator
from devsim import fields as F

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_tablewin" + EXE)
PASSWORD = "s3cret-Pw!"
NAME = F.string_id(1)


def run(port, *args):
    p = subprocess.run(RUN + [HELPER, str(port), "password=" + PASSWORD] + list(args),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=180)
    lines = [l.rstrip("\r") for l in p.stdout.decode("utf-8", "replace").splitlines()]
    return p.returncode, lines


def rows(lines, tag):
    found = [l for l in lines if l.startswith("ROWS %s " % tag) or l == "ROWS %s" % tag]
    if not found:
        raise AssertionError("no rows %r in:\n%s" % (tag, "\n".join(lines[-40:])))
    text = found[-1][len("ROWS %s" % tag):].strip()
    return text.split(",") if text else []


@unittest.skipUnless(os.path.exists(HELPER), "helper_tablewin not built")
class TableWindowDevice(unittest.TestCase):
    def start(self):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def device_names(self, table, disabled=None):
        with table.lock:
            out = []
            for oid in table.order:
                m = table.objects[oid]
                if disabled is None or bool(m.get(F.STD_DISABLED, False)) == disabled:
                    out.append(m.get(NAME).decode())
            return out

    def test_rows_selectors_and_status_fields_follow_the_device(self):
        sim = self.start()
        code, lines = run(sim.port, "scenario=show")
        self.assertEqual(code, 0, "\n".join(lines[-40:]))
        ifaces = sim.service("interfaces")
        self.assertEqual(sorted(rows(lines, "all")), sorted(self.device_names(ifaces)))
        self.assertEqual(sorted(rows(lines, "enabled")), sorted(self.device_names(ifaces, False)))
        self.assertEqual(rows(lines, "disabled"), self.device_names(ifaces, True))
        # Part 0 counts the rows shown; part 1 is the identity's name.
        status = {l.split(" ", 2)[1]: l.split(" ", 2)[2] if l.count(" ") >= 2 else "" for l in lines
                  if l.startswith("STATUS ")}
        self.assertIn(str(len(self.device_names(ifaces, True))), status.get("0", ""))
        self.assertEqual(status.get("1"), "devsim")
        # The map selector shows each interface's own ports table.
        ports = sim.service("ports")
        with ifaces.lock:
            ids = list(ifaces.order)
        for oid in ids:
            expected = self.device_names(ports.child(oid))
            self.assertEqual(sorted(rows(lines, "iface%d" % oid)), sorted(expected), oid)

    def test_selection_panes_and_active_tab_survive_save_and_reopen(self):
        sim = self.start()
        ifaces = sim.service("interfaces")
        with ifaces.lock:
            iface = list(ifaces.order)[1]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "settings.dat")
            code, lines = run(sim.port, "scenario=save", "file=" + path, "iface=%d" % iface)
            self.assertEqual(code, 0, "\n".join(lines[-40:]))
            self.assertIn("SAVED", lines)
            self.assertGreater(os.path.getsize(path), 0)
            code, again = run(sim.port, "scenario=load", "file=" + path)
            self.assertEqual(code, 0, "\n".join(again[-40:]))
        self.assertIn("ACTIVE 1", again)
        self.assertEqual(rows(again, "disabled"), self.device_names(ifaces, True))
        self.assertEqual(sorted(rows(again, "ports")), sorted(self.device_names(sim.service("ports").child(iface))))
        self.assertEqual(rows(again, "ports"), rows(lines, "ports"))


if __name__ == "__main__":
    unittest.main()
