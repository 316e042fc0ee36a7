"""The setup wizard and the mode selector against the device simulator.

helper_wizard logs in over 127.0.0.1 and clicks through one scenario as a
user would, printing what it sees one event a line; the simulator runs in
this process, so the test sees every step the device was asked and changes
the device's modes while the window is open.
"""
import os
import shlex
import subprocess
import threading
import unittest

from devsim import Config, Simulator
from devsim import fields as F

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_wizard" + EXE)
PASSWORD = "W1zard-Pw!"

NAME = F.string_id(1)
ADDRESS = F.u32_id(2)

OBJECTS = {
    "setups": [{"name": "setup", "path": [40, 7], "final": "",
                "steps": [{"title": "Identity", "require": "string:1"},
                          {"title": "Address", "require": "u32:2"},
                          {"title": "Confirm"}]}],
    "tables": [{"name": "modes", "path": [40, 10],
                "rows": [{"string:1": "Router", "bool:7": True},
                         {"string:1": "Bridge", "bool:7": False},
                         {"string:1": "Switch", "bool:7": False}]}],
}


def events(lines, prefix):
    return [l for l in lines if l.startswith(prefix)]


def text(value):
    return value.decode() if isinstance(value, bytes) else value


@unittest.skipUnless(os.path.exists(HELPER), "helper_wizard not built")
class WizardDevice(unittest.TestCase):
    def start(self, objects=None):
        sim = Simulator(Config(port=0, users={"admin": PASSWORD}, objects=objects or OBJECTS))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def command(self, sim, scenario):
        return RUN + [HELPER, str(sim.port), "password=" + PASSWORD, "scenario=" + scenario]

    def run_scenario(self, sim, scenario):
        out = subprocess.run(self.command(sim, scenario), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, timeout=120)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertIn("END", lines)
        return lines

    def test_wizard_steps_from_the_first_page_to_completion(self):
        sim = self.start()
        lines = self.run_scenario(sim, "wizard")
        # The device's refusal shows with its text, on the same page.
        self.assertEqual(events(lines, "BOX"), ["BOX Quick set|Identity: value required",
                                                "BOX Quick set|Setup has completed successfully"])
        pages = events(lines, "PAGE")
        self.assertEqual(pages, ["PAGE 0 ", "PAGE 0 ", "PAGE 1 Address", "PAGE 0 ", "PAGE 1 Address",
                                 "PAGE 2 Confirm"])
        # Back keeps what was typed.
        self.assertEqual(events(lines, "FIELD"), ["FIELD name e2e"])
        self.assertIn("CLOSED", lines)

        setup = sim.service("setup")
        asked = [(n, text(form.get(NAME)), form.get(ADDRESS)) for n, form in setup.received]
        # Going forward again over an unchanged page asks the device nothing.
        self.assertEqual(asked, [(1, "", 0), (1, "e2e", 0), (2, "e2e", 7), (3, "e2e", 7)])
        self.assertEqual(len(setup.completed), 1)
        self.assertEqual(text(setup.completed[0].get(NAME)), "e2e")
        self.assertEqual(setup.completed[0].get(ADDRESS), 7)

    def test_a_reply_reaching_a_closed_wizard_is_dropped(self):
        sim = self.start()
        lines = self.run_scenario(sim, "cancel")
        self.assertIn("CLOSED", lines)
        self.assertEqual(events(lines, "BOX"), [])
        # The step did go out and the device answered it.
        self.assertEqual([n for n, _ in sim.service("setup").received], [1])

    def test_mode_selector_follows_the_device_until_the_user_looks_elsewhere(self):
        sim = self.start()
        table = sim.service("modes")
        ids = {text(table.objects[oid].get(NAME)): oid for oid in table.order or table.objects}

        def activate(name):
            for n, oid in ids.items():
                table.update(oid, {F.bool_id(7): n == name})

        proc = subprocess.Popen(self.command(sim, "modes"), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        killer = threading.Timer(120, proc.kill)
        killer.start()
        self.addCleanup(killer.cancel)
        lines = []
        changed_after_pick = False
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            lines.append(line)
            if line == "SHOWN 0 Router":
                activate("Bridge")
            elif line == "PICKED 2":
                activate("Router")
                changed_after_pick = True
            elif line == "EV" and changed_after_pick:
                changed_after_pick = False
                table.update(ids["Switch"], {NAME: b"end"})
        proc.wait()
        self.assertIn("END", lines)
        shown = events(lines, "SHOWN")
        # The device's mode at first, then the one it moved to, then the
        # user's pick, which the later change on the device leaves alone.
        self.assertEqual(shown, ["SHOWN 0 Router", "SHOWN 1 Bridge", "SHOWN 2 Switch"], lines)


if __name__ == "__main__":
    unittest.main()
