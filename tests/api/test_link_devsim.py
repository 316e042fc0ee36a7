"""The TCP device link against the device simulator: link frames both ways
(the simulator's own framing is the oracle) and the crash report on channel 4."""

import os
import re
import shlex
import subprocess
import time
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


def number(text):
    """A value in the crash report's hex form."""
    return int(text.replace("_", "").replace(" ", ""), 16)


@unittest.skipUnless(os.path.exists(HELPER), "helper_link not built")
class LinkAgainstSimulator(unittest.TestCase):
    def run_helper(self, mode, sim):
        run = subprocess.run(RUN + [HELPER, str(sim.port), mode], capture_output=True, timeout=180)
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
                if sim.crash_frames and sim.crash_frames[-1] == (0xFF, b"\0"):
                    break
                time.sleep(0.1)
        # 256 zero bytes are 128 empty frames on channel 0; then 01 00 00.
        self.assertEqual(sim.resync_frames, [b""] * 128 + [b"\0"])
        # One part, a channel 4 frame and continuations of 255 bytes, and a
        # last continuation holding a terminating zero.
        frames = sim.crash_frames
        self.assertEqual(frames[-1], (0xFF, b"\0"), frames)
        parts = []
        for byte, payload in frames[:-1]:
            if byte == framing.CH_CRASH:
                parts.append([payload])
            else:
                self.assertEqual(byte, 0xFF)
                parts[-1].append(payload)
        self.assertEqual(len(parts), 1, frames)
        self.assertTrue(all(len(p) == 255 for p in parts[0][:-1]), [len(p) for p in parts[0]])
        self.assertLess(len(parts[0][-1]), 255)
        sent = b"".join(parts[0]).decode("latin-1")

        # The log keeps the whole report: registers, absolute back-trace,
        # stack, modules, code bytes.
        self.assertRegex(out, r"\nrip=[_ 0-9a-f]{16} eflags=[_ 0-9a-f]{8}\nrdi=[_ 0-9a-f]{16} rsi=")
        self.assertRegex(out, r"\n\nstack:\n([_ 0-9a-f]{16} )+")
        self.assertRegex(out, r"\ncode:\n([0-9a-f]{2} |\?\? ){16}\n")
        bases = dict((name, v) for v, name in re.findall(r"\n([_ 0-9a-f]{16})    (\S+)", out))
        base = number(bases["helper_link.exe"])
        logged = out[out.index("backtrace:\n"):out.index("\n\nstack:")].split("\n")[1:-1]
        fault = number(re.search(r"EXCEPTION at address: ([_ 0-9a-f]{16})\n", out).group(1))

        # The device's copy: the exception, the version and the back-trace,
        # each address an offset in the program's image or "elsewhere".
        offset = r"helper_link\.exe\+[_ 0-9a-f]{8}"
        lines = sent.split("\n")
        self.assertRegex(lines[0], r"^ACCESS VIOLATION EXCEPTION at address: (%s|elsewhere)$" % offset)
        self.assertEqual(lines[1:5], ["", "korvel version: 3.34", "", "backtrace:"], sent)
        self.assertEqual(lines[-1], "", sent)
        if not lines[0].endswith("elsewhere"):
            self.assertEqual(number(lines[0][-8:]), fault - base, lines[0])
        trace = lines[5:-1]
        self.assertEqual(len(trace), len(logged), (sent, logged))
        inside = 0
        for mine, full in zip(trace, logged):
            if mine == "elsewhere":
                continue
            self.assertRegex(mine, "^%s( |$)" % offset)
            self.assertEqual(number(mine[16:24]), number(full[:16]) - base, (mine, full))
            self.assertEqual(mine[24:], full[16:], (mine, full))
            inside += 1
        self.assertGreater(inside, 0, sent)
        # No register value or module base reached the device.
        self.assertNotIn("rip=", sent)
        self.assertNotIn("modules:", sent)
        self.assertNotIn("stack:", sent)
        self.assertNotIn("code:", sent)
        for value in re.findall(r"=([_ 0-9a-f]{16})", out) + list(bases.values()):
            self.assertNotIn(value, sent)


if __name__ == "__main__":
    unittest.main()
