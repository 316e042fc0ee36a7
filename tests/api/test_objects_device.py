"""Holder, action, query and setup manager against the device simulator.

helper_objects logs in over 127.0.0.1 and runs one scenario, printing one
event a line; the simulator runs in this process, so the test sees what the
device was asked and can switch its faults.
"""
import os
import shlex
import subprocess
import unittest

from devsim import Config, Simulator
from devsim import fields as F

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_objects" + EXE)
PASSWORD = "0bject-Pw!"


def events(lines, prefix):
    return [l for l in lines if l.startswith(prefix)]


@unittest.skipUnless(os.path.exists(HELPER), "helper_objects not built")
class ObjectsDevice(unittest.TestCase):
    def start(self, faults=(), board=None):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, faults=tuple(faults), board=board))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def run_scenario(self, sim, scenario):
        out = subprocess.run(RUN + [HELPER, str(sim.port), "password=" + PASSWORD, "scenario=" + scenario],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             timeout=120)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertIn("END", lines)
        return lines

    def test_action_is_polled_to_its_end_and_cancelled_with_its_id(self):
        # stale-reply: the device answers the last poll again after the
        # cancel; the program has let that poll go and ignores it.
        for faults in ((), ("stale-reply",)):
            with self.subTest(faults=faults):
                sim = self.start(faults)
                lines = self.run_scenario(sim, "action")
                action = sim.service("action")
                self.assertEqual(len(action.started), 1)
                rid = action.started[0]
                self.assertEqual(action.polled, [(rid, 1), (rid, 2), (rid, 3)])
                self.assertEqual(action.cancelled, [rid])
                self.assertEqual(events(lines, "RESULT"), ["RESULT 1 3", "RESULT 2 3", "RESULT 3 3"])
                self.assertEqual(events(lines, "RUNNING"), ["RUNNING 1", "RUNNING 0"])

    def test_restarted_action_runs_its_new_run_to_the_end(self):
        sim = self.start()
        lines = self.run_scenario(sim, "restart")
        action = sim.service("action")
        self.assertEqual(len(action.started), 2)
        first, second = action.started
        # The first run is cancelled; the second is polled to its end and
        # then cancelled as every finished run is.
        self.assertEqual([p for p in action.polled if p[0] == second], [(second, 1), (second, 2), (second, 3)])
        self.assertEqual(action.cancelled, [first, second])
        self.assertEqual(events(lines, "RUNNING")[-1], "RUNNING 0")
        self.assertEqual(events(lines, "RESULT")[-1], "RESULT 3 3")

    def test_setup_steps_through_to_completion(self):
        sim = self.start()
        lines = self.run_scenario(sim, "setup")
        steps = [l.split(" ", 2)[2] for l in events(lines, "STEP")]
        self.assertEqual(steps[:2], ["Address", "Confirm"])
        self.assertEqual(events(lines, "PROGRESS 1"), ["PROGRESS 1 Setup complete"])
        self.assertEqual(len(sim.service("setup").completed), 1)

    def test_query_polls_every_row_and_stops_once(self):
        sim = self.start()
        lines = self.run_scenario(sim, "query")
        self.assertEqual(events(lines, "ROWS"), ["ROWS 10"])
        self.assertEqual(len(sim.service("query").stopped), 1)

    def test_holder_reads_stores_and_reads_back(self):
        sim = self.start()
        lines = self.run_scenario(sim, "holder")
        self.assertEqual(events(lines, "STORED"), ["STORED failed=0"])
        self.assertEqual(events(lines, "HELD")[0], "HELD devsim")
        self.assertEqual(events(lines, "HELD")[-1], "HELD renamed")

    def test_pane_shows_a_related_object_and_sends_back_what_was_typed(self):
        sim = self.start()
        lines = self.run_scenario(sim, "pane")
        views = events(lines, "VIEW")
        self.assertEqual(views[0], "VIEW devsim")
        self.assertEqual(views[-1], "VIEW renamed")
        self.assertEqual(events(lines, "STORED"), ["STORED failed=0"])
        self.assertEqual(events(lines, "INVALID"), [])
        name = sim.service("identity").fields.get(F.string_id(1))
        self.assertEqual(name.decode() if isinstance(name, bytes) else name, "renamed")

    def test_login_reads_the_board_information_and_capabilities(self):
        lines = self.run_scenario(self.start(), "login")
        self.assertEqual(events(lines, "LOGIN"),
                         ["LOGIN ok=1 name=DV-Sim family=DVx86 daughter= pwd=1 caps=3"])

    def test_login_names_the_family_of_a_device_that_does_not_send_it(self):
        board = {"family": None, "platform": "dv200", "daughter": "dbx1", "caps": None}
        lines = self.run_scenario(self.start(board=board), "login")
        self.assertEqual(events(lines, "LOGIN"),
                         ["LOGIN ok=1 name=DV-Sim family=DV200 daughter=DBX-1 board pwd=1 caps=0"])


if __name__ == "__main__":
    unittest.main()
