"""The MAC-address link end to end: helper_maclink (the program's link)
against the device simulator's independent implementation, on loopback.

The helper sends a byte pattern on an echo channel of the simulator and
checks that it comes back whole; the simulator's faults drop, reorder or
withhold packets, or fall silent."""
import os
import shlex
import subprocess
import unittest

from devsim import Config, Simulator

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_maclink" + EXE)
ECHO = 3
DEVICE = "02:00:00:00:00:01"


@unittest.skipUnless(os.path.exists(HELPER), "helper_maclink is built only for Windows")
class MacLinkAgainstSimulator(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0, mac_port=0, echo_channels=(ECHO,))).start()

    def tearDown(self):
        self.sim.stop()

    def command(self, **options):
        opts = {"device": DEVICE, "channel": ECHO}
        opts.update(options)
        return RUN + [HELPER, str(self.sim.mac_port)] + ["%s=%s" % kv for kv in opts.items()]

    def run_helper(self, **options):
        p = subprocess.run(self.command(**options), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=120)
        return p.returncode, p.stdout.decode(errors="replace")

    def test_bytes_come_back_whole_and_a_flushing_close_ends_quietly(self):
        code, out = self.run_helper(bytes=40000)
        self.assertEqual(code, 0, out)
        self.assertIn("echo ok 40000", out)
        self.assertIn("closed ''", out)

    def test_a_crash_sends_nothing_over_a_mac_link(self):
        # The report goes to the log only: the crash channel is written on a
        # TCP socket, which a MAC-address link does not have.
        code, out = self.run_helper(crash=1)
        self.assertIn("up", out)
        self.assertNotEqual(code, 0, out)
        self.assertIn("ACCESS VIOLATION EXCEPTION at address: ", out)
        self.assertIn("\ncode:\n", out)
        self.assertEqual(self.sim.crash_frames, [])
        self.assertEqual(self.sim.resync_frames, [])

    def test_faults_of_the_device_side(self):
        for fault in ("mac-drop", "mac-reorder"):
            with self.subTest(fault=fault):
                self.sim.faults.set(fault)
                self.sim.maclink.sent.clear()
                self.sim.maclink.drops = 0
                code, out = self.run_helper(bytes=30000)
                self.sim.faults.clear()
                self.assertEqual(code, 0, out)
                self.assertIn("echo ok 30000", out)
                if fault == "mac-drop":
                    # The device's first transmissions were lost and resent.
                    dropped = self.sim.maclink.drops
                    self.assertGreater(dropped, 10)
                else:
                    # Packets arrived beyond a gap and were waited for.
                    self.assertIn("out of order data recvd seq=", out)

    def test_a_device_that_never_answers_the_start(self):
        self.sim.faults.set("mac-no-ack")
        code, out = self.run_helper(connect=5)
        self.assertEqual(code, 2, out)
        self.assertIn("down 'Could not connect'", out)

    def test_another_device_mac_gets_no_answer(self):
        code, out = self.run_helper(connect=5, device="02:00:00:00:00:99")
        self.assertEqual(code, 2, out)
        self.assertIn("down 'Could not connect'", out)

    def test_a_device_that_falls_silent_times_the_link_out(self):
        p = subprocess.Popen(self.command(resend=10, wait=500), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            lines = []
            for raw in p.stdout:
                line = raw.decode(errors="replace").strip()
                lines.append(line)
                if line == "up":
                    self.sim.faults.set("silent")
                    break
            rest, _ = p.communicate(timeout=120)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        out = "\n".join(lines) + "\n" + rest.decode(errors="replace")
        self.assertEqual(p.returncode, 3, out)
        self.assertIn("down 'timed out'", out)
        # 30 time-outs resend, the 31st gives up; each says "resend".
        self.assertEqual(out.count("\nresend"), 31, out)


if __name__ == "__main__":
    unittest.main()
