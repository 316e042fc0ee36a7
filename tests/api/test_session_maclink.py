"""The secure session and the legacy channel over the MAC-address link,
against the device simulator on loopback.

helper_session runs the program side with link=mac: its start and data
packets go to 127.0.0.1 at the simulator's UDP port, never to a broadcast
address. The simulator serves both session layers over any link.
"""
import os
import unittest

from devsim import Config, Simulator

from test_session_device import (HELPER, PASSWORD, Helper, check_keep_alive, check_legacy_fallback,
                                 check_wrong_password, events, link_down, received_tags, replies, run_helper)

DEVICE = "02:00:00:00:00:01"


@unittest.skipUnless(os.path.exists(HELPER), "helper_session not built")
class SessionOverMacLink(unittest.TestCase):
    def start(self, salted=False, faults=()):
        sim = Simulator(Config(port=0, mac_port=0, salted=salted, users={"admin": PASSWORD},
                               faults=tuple(faults)))
        sim.start()
        self.addCleanup(sim.stop)
        return sim

    def run_mac(self, sim, *args):
        return run_helper(sim.mac_port, "link=mac", "device=" + DEVICE, *args)

    def assert_only_mac_links(self, sim):
        # The program reached the device through UDP, not the TCP listener.
        self.assertTrue(sim.links)
        self.assertTrue(all(l.name.startswith("mac ") for l in sim.links), [l.name for l in sim.links])

    def test_both_login_variants_open_and_requests_come_back(self):
        # mac-drop: every data packet of the device is lost once and resent;
        # the session's frames must still arrive whole and in order.
        for salted, variant in ((False, "ec"), (True, "salted")):
            for faults in ((), ("mac-drop",)):
                with self.subTest(variant=variant, faults=faults):
                    sim = self.start(salted=salted, faults=faults)
                    lines = self.run_mac(sim, "password=" + PASSWORD, "early=3", "after=2", "replies=5")
                    self.assertIn("LINK up", lines)
                    self.assertEqual(sim.logins, [("admin", variant)])
                    self.assertIn("STATE 3", lines)
                    self.assertIsNone(link_down(lines))
                    self.assertEqual(events(lines, "LOGIN"), [])
                    self.assertEqual(received_tags(sim), [0, 1, 2, 3, 4])
                    self.assertEqual(replies(lines), [0, 1, 2, 3, 4])
                    text = "\n".join(lines)
                    self.assertNotIn(PASSWORD, text)
                    self.assertIn("recvd peer challenge %d" % (49 if salted else 33), text)
                    self.assert_only_mac_links(sim)
                    if faults:
                        dropped = sim.maclink.drops
                        self.assertGreater(dropped, 0)

    def test_wrong_password_is_reported_and_nothing_leaves(self):
        for salted in (False, True):
            with self.subTest(salted=salted):
                sim = self.start(salted=salted)
                check_wrong_password(self, sim, self.run_mac)
                self.assert_only_mac_links(sim)

    def test_legacy_channel_handshake_and_order(self):
        sim = self.start()
        lines = self.run_mac(sim, "mode=legacy", "after=4", "replies=4")
        self.assertEqual(sim.logins, [(None, "legacy")])
        self.assertEqual(lines.count("sending first handshake"), 1)
        self.assertEqual(received_tags(sim), [0, 1, 2, 3])
        self.assertEqual(replies(lines), [0, 1, 2, 3])
        self.assertIsNone(link_down(lines))
        self.assert_only_mac_links(sim)

    def test_legacy_fallback_when_legacy_mode_is_on(self):
        sim = self.start(faults=("no-secure",))
        check_legacy_fallback(self, sim, lambda sim, *args: self.run_mac(sim, *args))
        self.assert_only_mac_links(sim)

    def test_a_broken_session_frame_takes_the_mac_link_down(self):
        for mode in ("secure", "legacy"):
            with self.subTest(mode=mode):
                sim = self.start()
                sim.faults.set("bad-mac", count=1)
                lines = self.run_mac(sim, "mode=" + mode, "password=" + PASSWORD, "after=2", "run=6000")
                self.assertEqual(link_down(lines), "decryption failed")
                self.assertEqual(replies(lines), [])

    def test_keep_alive_then_close_without_an_answer(self):
        # A silent device also stops acknowledging MAC packets; the session's
        # own no-answer time still decides when the program gives up.
        for mode in ("secure", "legacy"):
            with self.subTest(mode=mode):
                check_keep_alive(self, self.start(), lambda sim, *args: Helper(
                    sim.mac_port, "link=mac", "device=" + DEVICE, *args), mode)


if __name__ == "__main__":
    unittest.main()
