"""The TCP device link against the device simulator: link frames both ways
(the simulator's own framing is the oracle) and the crash report on channel 4."""

import os
import shlex
import subprocess
import unittest

from devsim import Config, Simulator, framing

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_link" + EXE)


class EchoChannel:
    """Channel 2 stand-in: sends every unit it receives straight back."""

    def __init__(self, link):
        self.link = link
        self.units = framing.UnitAssembler()
        self.frames = []

    def on_frame(self, byte, payload):
        self.frames.append((byte, len(payload)))
        for unit in self.units.feed(byte, payload):
            self.link.send(framing.CH_FILES, unit)


@unittest.skipUnless(os.path.exists(HELPER), "helper_link not built")
class LinkAgainstSimulator(unittest.TestCase):
    def run_helper(self, mode, sim):
        run = subprocess.run(RUN + [HELPER, mode, str(sim.port)], capture_output=True, timeout=180)
        return run.returncode, run.stdout.decode("latin-1").replace("\r\n", "\n")

    def test_frames_round_trip(self):
        sim = Simulator(Config(host="127.0.0.1", port=0))
        echoes = []

        def make(link):
            echo = EchoChannel(link)
            echoes.append(echo)
            return echo

        sim.channel_factories[framing.CH_FILES] = make
        with sim:
            code, out = self.run_helper("echo", sim)
        self.assertEqual(code, 0, out)
        self.assertIn("echo equal 3 frames", out)
        self.assertEqual(echoes[0].frames, [(2, 255), (0xFF, 255), (0xFF, 90)])

    def test_frames_split_by_the_device_arrive_once(self):
        sim = Simulator(Config(host="127.0.0.1", port=0, faults=("split",)))
        sim.channel_factories[framing.CH_FILES] = EchoChannel
        with sim:
            code, out = self.run_helper("echo", sim)
        self.assertEqual(code, 0, out)
        self.assertIn("echo equal 3 frames", out)

    def test_crash_report_reaches_the_device(self):
        with Simulator(Config(host="127.0.0.1", port=0)) as sim:
            code, out = self.run_helper("crash", sim)
            self.assertIn("up", out)
            self.assertNotEqual(code, 0)
            for _ in range(50):
                if sim.crash_reports:
                    break
                import time
                time.sleep(0.1)
        self.assertTrue(sim.crash_reports, out)
        self.assertIn(b"Crash: exception", b"".join(sim.crash_reports))


if __name__ == "__main__":
    unittest.main()
