"""Action, query and doit windows against the device simulator.

helper_actionwindows logs in over 127.0.0.1, opens one window and presses its
buttons with real clicks, printing what the user sees; the simulator runs in
this process, so the test sees what the device was asked."""
import os
import shlex
import subprocess
import unittest

from devsim import Config, Simulator
from devsim import fields as F

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_actionwindows" + EXE)
PASSWORD = "Acti0n-Pw!"
# The error box's text is cut to this many bytes, whatever the device sends.
MAX_BOX_TEXT = 511


def events(lines, prefix):
    return [l[len(prefix):].strip() for l in lines if l.startswith(prefix)]


@unittest.skipUnless(os.path.exists(HELPER), "helper_actionwindows not built")
class ActionWindowsDevice(unittest.TestCase):
    def start(self, faults=()):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, faults=tuple(faults)))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def run_scenario(self, sim, scenario, **extra):
        args = [HELPER, str(sim.port), "password=" + PASSWORD, "scenario=" + scenario]
        args += ["%s=%s" % kv for kv in extra.items()]
        out = subprocess.run(RUN + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, timeout=120)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertIn("END", lines, "\n".join(lines))
        return lines

    def test_action_runs_to_its_end_with_the_running_title(self):
        sim = self.start()
        lines = self.run_scenario(sim, "action")
        action = sim.service("action")
        self.assertEqual(len(action.started), 1)
        rid = action.started[0]
        self.assertEqual(action.polled, [(rid, 1), (rid, 2), (rid, 3)])
        self.assertEqual(action.cancelled, [rid])
        self.assertEqual(events(lines, "RESULT"), ["1 3", "2 3", "3 3"])
        self.assertEqual(events(lines, "TITLE"), ["Ping", "Ping (Running)", "Ping"])
        self.assertEqual(events(lines, "ERROR"), [])

    def test_stop_cancels_the_run_and_says_so(self):
        sim = self.start()
        lines = self.run_scenario(sim, "stop", steps=1000)
        action = sim.service("action")
        rid = action.started[0]
        self.assertEqual(action.cancelled, [rid])
        self.assertEqual([p for p in action.polled if p[0] != rid], [])
        self.assertLess(len(action.polled), 10)
        self.assertEqual(events(lines, "STATUS")[-1], "stopped")
        self.assertEqual(events(lines, "TITLE")[-1], "Ping")

    def test_device_errors_are_shown_with_the_devices_text(self):
        cases = [
            ("fail", (), "Couldn't continue - action failed"),
            ("nostart", (), "Couldn't start - no such path"),
            ("stop", ("cancel-error",), "Couldn't stop - cancel refused"),
        ]
        for scenario, faults, text in cases:
            with self.subTest(scenario=scenario, faults=faults):
                sim = self.start(faults)
                lines = self.run_scenario(sim, scenario, steps=1000 if scenario == "stop" else 3)
                errors = events(lines, "ERROR")
                self.assertEqual(len(errors), 1, lines)
                self.assertTrue(errors[0].split("|", 1)[1].startswith(text), errors)
                self.assertEqual(events(lines, "TITLE")[-1], "Ping")

    def test_doit_sends_its_fields_once_and_closes(self):
        sim = self.start()
        lines = self.run_scenario(sim, "doit")
        got = sim.service("command").received
        self.assertEqual(len(got), 1)
        self.assertEqual(got[0].u32(F.u32_id(1)), 42)
        self.assertEqual(got[0].get(F.string_id(4)), b"hello")
        self.assertIn("Sending...", events(lines, "STATUS"))
        self.assertIn("CLOSED", lines)
        self.assertEqual(events(lines, "ERROR"), [])

    def test_a_refused_doit_stays_open_and_shows_the_reason_bounded(self):
        for size in (12, 40000):
            with self.subTest(size=size):
                sim = self.start()
                lines = self.run_scenario(sim, "refused", steps=size)
                self.assertEqual(len(sim.service("command").received), 1)
                errors = events(lines, "ERROR")
                self.assertEqual(len(errors), 1)
                title, text = errors[0].split("|", 1)
                self.assertTrue(text.startswith("Couldn't perform action - " + "r" * min(size, 100)), text)
                self.assertLessEqual(len(text), MAX_BOX_TEXT)
                self.assertIn("OPEN run=1", lines)
                self.assertNotIn("CLOSED", lines)
                self.assertEqual(events(lines, "STATUS")[-1], "")

    def test_a_doit_closed_while_sending_drops_the_late_answer(self):
        sim = self.start()
        lines = self.run_scenario(sim, "closed")
        self.assertEqual(len(sim.service("command").received), 1)
        self.assertIn("CLOSED", lines)
        self.assertEqual(events(lines, "ERROR"), [])
        self.assertFalse([l for l in lines if "Unhandled" in l])

    def test_query_runs_with_its_parameters_and_its_table_shows_the_results(self):
        sim = self.start()
        # 7 rows, not the device's default of 10: the parameters reached it.
        lines = self.run_scenario(sim, "query", steps=7)
        self.assertEqual(events(lines, "ROWS")[-1], "7")
        self.assertEqual(events(lines, "STATUS")[-1], "7 items")
        self.assertEqual(events(lines, "TITLE"), ["Scan", "Scan (Running)", "Scan"])
        self.assertEqual(len(sim.service("query").stopped), 1)
        self.assertEqual(events(lines, "ERROR"), [])

    def test_query_stop_ends_it_on_the_device_once(self):
        sim = self.start()
        lines = self.run_scenario(sim, "querystop", steps=1000)
        rows = [int(n) for n in events(lines, "ROWS")]
        self.assertGreaterEqual(rows[-1], 6)
        self.assertLess(rows[-1], 1000)
        self.assertEqual(sim.service("query").stopped, [1])
        self.assertEqual(events(lines, "TITLE")[-1], "Scan")


if __name__ == "__main__":
    unittest.main()
