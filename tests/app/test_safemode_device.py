"""Safe Mode, Undo and Redo and the device's notes over a logged-in session:
helper_safemode clicks the buttons and boxes with real mouse messages, the
simulator keeps the change history, the Safe Mode holder and the notes, and
a second session of the simulator's own client takes Safe Mode over."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402
from helper_process import PASSWORD, HelperProcess, helper_path  # noqa: E402

HELPER = helper_path("helper_safemode")
MTU = F.u32_id(3)

# The note under the device's text in the default-configuration box.
NOTE = ("\r\nYou can click on \"Show Script\" to see the exact commands that are used to add and remove "
        "this default configuration.To remove this default configuration click on \"Remove "
        "Configuration\" or click on \"OK\" to continue. \r\n\r\nNOTE: If you are connected using the "
        "above IP and you remove it, you will be disconnected.\r\n")
OK, FIRST_OWN = 1, 16   # box buttons: "OK", the first of the caller's
ANSWERS = {"STATE", "BOX", "BOXES", "ERROR", "ASKED", "QUIT", "PRESSED", "OPENED", "LINK"}


def shown(text):
    return text.replace("\r", "\\r").replace("\n", "\\n")


@unittest.skipUnless(os.path.exists(HELPER), "helper_safemode not built")
class SafeModeDevice(unittest.TestCase):
    def start(self, **config):
        self.sim = Simulator(Config(port=0, users={"admin": PASSWORD}, **config)).start()
        self.addCleanup(self.sim.stop)
        self.helper = HelperProcess("helper_safemode", self.sim.port)
        self.addCleanup(self.finish)
        self.helper.wait_line("READY")

    def finish(self):
        if self.helper.proc.poll() is None:
            self.helper.send_line("quit")
        lines = self.helper.finish()
        self.assertIn("END", lines)

    def ask(self, request, until, count=1):
        """Sends a request and returns the lines it printed up to `until`."""
        start = len(self.helper.lines)
        self.helper.send_line(request)
        end = time.monotonic() + 60
        with self.helper.cond:
            while sum(l.startswith(until) for l in self.helper.lines[start:]) < count:
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("no %r after %r in:\n%s" % (until, request, "\n".join(self.helper.lines[-30:])))
                self.helper.cond.wait(min(left, 0.5))
            # The program's own log shares the output: keep the helper's answers.
            return [l for l in self.helper.lines[start:] if l.split(" ")[0] in ANSWERS]

    def client(self):
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login("admin", PASSWORD))
        return ObjectClient(s, handler=9)

    def test_undo_and_redo_of_a_real_change(self):
        self.start()
        other = self.client()
        table = self.sim.service("interfaces")
        before = table.objects[1].get(MTU)
        other.call(F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 1, MTU: before + 10})
        self.assertEqual(self.ask("click 1", "STATE"), ["STATE id=-1 pressed=0"])
        self.assertEqual(table.objects[1].get(MTU), before)
        self.ask("click 2", "STATE")
        self.assertEqual(table.objects[1].get(MTU), before + 10)
        self.ask("click 1", "STATE")
        got = self.ask("click 1", "STATE")
        self.assertEqual(got, ["ERROR Dravenos Korvel Error|Could not Undo - nothing to undo (6)",
                               "STATE id=-1 pressed=0"])
        self.assertEqual(table.objects[1].get(MTU), before)

    def test_a_release_by_another_session_is_shown_and_no_keeps_the_session(self):
        self.start()
        self.assertEqual(self.ask("click 4", "STATE"), ["STATE id=1 pressed=1"])
        self.assertEqual(self.sim.safe_mode.holder_id(), 1)
        other = self.client()
        r = other.call(C.SAFE_MODE_ENTER, C.SAFE_MODE_PATH)
        self.assertEqual(r[F.STD_ID], 2)
        got = self.ask("wait", "BOXES")
        self.assertEqual(got, ["STATE id=-1 pressed=0", "BOX Info|Safe Mode released by other process", "BOXES 1"])
        self.ask("press %d" % OK, "PRESSED")

        # In Safe Mode again: No keeps the session and its Safe Mode; Yes goes on.
        self.assertEqual(self.ask("click 4", "STATE"), ["STATE id=3 pressed=1"])
        self.assertEqual(self.ask("close no", "QUIT"),
                         ["ASKED Korvel|You are in Safe Mode.  Quitting will unroll changes. Quit?", "QUIT 0"])
        self.assertEqual(self.sim.safe_mode.holder_id(), 3)
        self.assertEqual(self.ask("click 1", "STATE")[-1], "STATE id=3 pressed=1")
        self.assertEqual(self.ask("close yes", "QUIT")[-1], "QUIT 1")
        # Releasing by the button hands the id back.
        self.assertEqual(self.ask("click 4", "STATE"), ["STATE id=-1 pressed=0"])
        deadline = time.monotonic() + 10
        while self.sim.safe_mode.released != [3] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.sim.safe_mode.released, [3])
        self.assertEqual(self.ask("close no", "QUIT"), ["QUIT 1"])

    def test_quitting_in_safe_mode_unrolls_the_changes(self):
        self.start()
        self.assertEqual(self.ask("click 4", "STATE"), ["STATE id=1 pressed=1"])
        table = self.sim.service("interfaces")
        before = table.objects[2].get(MTU)
        self.client().call(F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 2, MTU: before + 1})
        self.assertEqual(self.ask("close yes", "QUIT")[-1], "QUIT 1")
        self.helper.send_line("quit")
        self.helper.finish()
        deadline = time.monotonic() + 10
        while not self.sim.safe_mode.unrolled and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.sim.safe_mode.unrolled, [(1, 1)])
        self.assertEqual(table.objects[2].get(MTU), before)

    def test_the_default_configuration_box_and_its_commands(self):
        self.start(board={"default_configuration": True})
        self.sim.default_config.text = "Default configuration:\r\n ether1 192.168.88.1/24\r\n"
        self.sim.default_config.script = "address add 192.168.88.1/24 ether1\r\n"
        box = "BOX Dravenos Default Configuration|" + shown(self.sim.default_config.text + NOTE)
        for button, received in ((OK, [11]), (FIRST_OWN, [11, 12])):
            self.assertEqual(self.ask("notes", "BOXES"), [box, "BOXES 1"])
            self.ask("press %d" % button, "PRESSED")
            deadline = time.monotonic() + 10
            while self.sim.default_config.received != received and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.sim.default_config.received, received)
            self.assertEqual(self.ask("boxes", "BOXES"), ["BOXES 0"])
        self.ask("notes", "BOXES")
        self.ask("press %d" % (FIRST_OWN + 1), "PRESSED")
        self.assertEqual(self.ask("boxes", "BOXES"),
                         ["BOX Dravenos Default Configuration Script|" + shown(self.sim.default_config.script),
                          "BOXES 1"])
        self.assertEqual(self.sim.default_config.received, [11, 12])

    def test_no_default_configuration_request_without_the_flag_and_the_note_only_when_asked(self):
        self.start()
        for show, text, boxes in ((False, "Maintenance at 22:00", []),
                                  (True, "Maintenance at 22:00", ["BOX System Note|Maintenance at 22:00"])):
            with self.subTest(show=show):
                self.sim.system_note.show, self.sim.system_note.text = show, text
                self.assertEqual(self.ask("notes", "BOXES"), boxes + ["BOXES %d" % len(boxes)])
                self.ask("press %d" % OK, "PRESSED")
        self.assertEqual(self.sim.default_config.gets, 0)
        self.assertEqual(self.sim.system_note.gets, 2)
        self.assertFalse([m for m in self.sim.device.received
                          if m.array(F.SYS_TO) == list(C.DEFAULT_CONFIG_PATH)])

    def test_the_login_reply_field_38_opens_the_password_change(self):
        for flag, opened in ((False, "OPENED 0"), (True, "OPENED 1")):
            with self.subTest(flag=flag):
                self.start(board={"password_change": flag})
                self.assertEqual(self.ask("password", "OPENED"), [opened])
                self.finish()
                self.sim.stop()


if __name__ == "__main__":
    unittest.main()
