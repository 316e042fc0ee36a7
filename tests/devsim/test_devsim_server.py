import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import ECHO_PATH, Config, DecodeError, Message, Service, Simulator  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import framing, legacy  # noqa: E402
from devsim.client import LegacyClient, LinkClient, LinkClosed, MacTransport, request  # noqa: E402

NAME = F.string_id(1)


def echo_request(reqid, text=b"hello"):
    return request(F.CMD_GET, ECHO_PATH, reqid=reqid, fields={NAME: text})


class SimCase(unittest.TestCase):
    FAULTS = ()
    MAC = False

    def setUp(self):
        self.sim = Simulator(Config(port=0, mac_port=0 if self.MAC else None, faults=self.FAULTS)).start()
        self.addCleanup(self.sim.stop)

    def connect(self):
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        return link

    def legacy(self):
        return LegacyClient(self.connect())


class LegacyOverTcp(SimCase):
    def test_echo_noop_and_unknown_path(self):
        c = self.legacy()
        self.assertTrue(self.sim.wait_login())
        self.assertEqual(self.sim.logins, [(None, "legacy")])
        c.send(echo_request(5, b"x" * 600))  # several link frames each way
        r = c.recv()
        self.assertEqual(r.get(F.SYS_TYPE), F.TYPE_REPLY)
        self.assertEqual(r.get(F.SYS_REQID), 5)
        self.assertEqual(r.get(F.SYS_TO), [0, 7])
        self.assertEqual(r.get(NAME), b"x" * 600)

        noop = request(F.CMD_NOOP, [1], reqid=6)
        c.send(noop)
        r = c.recv()
        self.assertEqual((r.get(F.SYS_REQID), r.get(F.SYS_STATUS, 1)), (6, 1))

        c.send(request(F.CMD_GET, [4242], reqid=7))
        r = c.recv()
        self.assertEqual((r.get(F.SYS_STATUS), r.get(F.SYS_ERRNO)), (F.STATUS_ERROR, F.ERROR_BRKPATH))

    def test_no_reply_without_replyexp(self):
        c = self.legacy()
        m = echo_request(1)
        m.erase(F.SYS_REPLYEXP)
        c.send(m)
        c.send(echo_request(2))
        self.assertEqual(c.recv().get(F.SYS_REQID), 2)

    def test_service_subscription_and_notify(self):
        svc = Service()
        self.sim.device.register([30, 1], svc)
        c = self.legacy()
        c.send(request(F.CMD_SUBSCRIBE, [30, 1], reqid=1))
        self.assertEqual(c.recv().get(F.SYS_REQID), 1)
        svc.notify(Message({NAME: b"changed"}), path=[30, 1])
        n = c.recv()
        self.assertEqual((n.get(F.SYS_CMD), n.get(F.SYS_TO), n.get(NAME)), (F.CMD_NOTIFY, [0, 7], b"changed"))
        c.send(request(F.CMD_GETALL, [30, 1], reqid=2))
        self.assertEqual(c.recv().get(F.SYS_ERRNO), F.ERROR_NOTIMP)

    def test_crash_report_is_collected(self):
        link = self.connect()
        link.send(framing.CH_CRASH, b"crash report " * 40)
        deadline = time.monotonic() + 5
        while not self.sim.crash_reports and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(self.sim.crash_reports, [b"crash report " * 40])

    def test_wrong_public_value_closes_the_link(self):
        link = self.connect()
        link.send(framing.CH_LEGACY, bytes(200))
        with self.assertRaises(LinkClosed):
            link.frame(5)


class Faults(SimCase):
    def test_silent_device_never_answers(self):
        self.sim.faults.set("silent")
        link = self.connect()
        link.send(framing.CH_LEGACY, legacy.public_value(legacy.make_secret()))
        self.assertIsNone(link.frame(0.5))

    def test_legacy_bad_check_bytes(self):
        c = self.legacy()
        self.sim.faults.set("bad-mac", 1)
        c.send(echo_request(1))
        with self.assertRaises(legacy.LegacyError):
            c.recv()

    def test_garbage_and_oversize_frames_carry_no_message(self):
        for fault in ("garbage", "oversize"):
            with self.subTest(fault):
                c = self.legacy()
                self.sim.faults.set(fault, 1)
                c.send(echo_request(1))
                try:
                    self.assertIsNone(c.recv(1.0))
                except legacy.LegacyError:
                    pass

    def test_oversize_announces_the_largest_length(self):
        link = self.connect()
        c = LegacyClient(link)
        self.sim.faults.set("oversize", 1)
        c.send(echo_request(1))
        byte, ch, payload = link.frame()
        self.assertEqual((ch, payload[:2]), (framing.CH_LEGACY, b"\xff\xff"))

    def test_bad_flat_message_keeps_the_fields_before_the_fault(self):
        c = self.legacy()
        self.sim.faults.set("bad-flat", 1)
        c.send(echo_request(1))
        with self.assertRaises(DecodeError) as cm:
            c.recv()
        self.assertEqual(cm.exception.partial.get(F.SYS_REQID), 1)

    def test_reorder_swaps_two_replies(self):
        c = self.legacy()
        self.sim.faults.set("reorder", 1)
        c.send(echo_request(1))
        c.send(echo_request(2))
        self.assertEqual([c.recv().get(F.SYS_REQID), c.recv().get(F.SYS_REQID)], [2, 1])

    def test_split_frames_still_arrive_whole(self):
        self.sim.faults.set("split")
        c = self.legacy()
        c.send(echo_request(3, b"y" * 300))
        self.assertEqual(c.recv().get(NAME), b"y" * 300)

    def test_cut_closes_inside_a_frame(self):
        link = self.connect()
        c = LegacyClient(link)
        self.sim.faults.set("cut", 1)
        c.send(echo_request(1))
        with self.assertRaises(LinkClosed):
            while True:
                self.assertIsNotNone(link.frame(5))

    def test_legacy_only_device_ignores_secure_channel(self):
        self.sim.faults.set("no-secure")
        link = self.connect()
        link.send(framing.CH_SECURE, b"admin\x00" + bytes(33))
        self.assertIsNone(link.frame(0.5))


class MacLink(SimCase):
    MAC = True

    def mac_client(self):
        t = MacTransport("127.0.0.1", self.sim.mac_port, self.sim.config.mac_address)
        link = LinkClient(t)
        self.addCleanup(link.close)
        return t, LegacyClient(link)

    def test_echo_over_mac_link_with_several_packets(self):
        t, c = self.mac_client()
        big = bytes(range(256)) * 20  # 5120 bytes: four packets each way
        c.send(echo_request(9, big))
        r = c.recv()
        self.assertEqual((r.get(F.SYS_REQID), r.get(NAME)), (9, big))
        self.assertEqual(t.out_of_order, 0)

    def test_lost_and_reordered_packets_are_resent(self):
        for fault in ("mac-drop", "mac-reorder"):
            with self.subTest(fault):
                t, c = self.mac_client()
                self.sim.maclink.sent.clear()
                self.sim.faults.set(fault)
                big = b"z" * 4000
                c.send(echo_request(4, big))
                self.assertEqual(c.recv(10).get(NAME), big)
                self.sim.faults.clear(fault)
                # Every first transmission was lost or came early: only resends delivered it.
                if fault == "mac-reorder":
                    self.assertGreater(t.out_of_order, 0)

    def test_start_is_ignored_with_no_ack(self):
        self.sim.faults.set("mac-no-ack")
        with self.assertRaises(LinkClosed):
            MacTransport("127.0.0.1", self.sim.mac_port, self.sim.config.mac_address, timeout=0.5)

    def test_packets_for_another_mac_are_ignored(self):
        with self.assertRaises(LinkClosed):
            MacTransport("127.0.0.1", self.sim.mac_port, bytes.fromhex("020000000099"), timeout=0.5)


if __name__ == "__main__":
    unittest.main()
