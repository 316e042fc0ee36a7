"""The simulator as an Ombra agent: the state check, the neighbour discovery
and the relay to a second simulated device behind it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import ombra  # noqa: E402
from devsim.client import LegacyClient, LinkClient, request  # noqa: E402

BEHIND = bytes.fromhex("020000000002")


class Agent(unittest.TestCase):
    def start(self, **agent):
        self.behind = Simulator(Config(port=0, users={"admin": "pw"}, board={"identity": "behind"}))
        self.behind.start()
        self.addCleanup(self.behind.stop)
        agent.setdefault("devices", {BEHIND: self.behind})
        agent.setdefault("neighbours", [ombra.neighbour(BEHIND, "behind")])
        self.sim = Simulator(Config(port=0, users={"admin": "pw"}, ombra=agent))
        self.sim.start()
        self.addCleanup(self.sim.stop)
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        self.client = LegacyClient(link)
        self.reqid = 0

    def call(self, cmd, path, fields=None):
        self.reqid += 1
        self.client.send(request(cmd, path, reqid=self.reqid, fields=fields or {}))
        reply = self.client.recv()
        self.assertIsNotNone(reply)
        self.assertEqual(reply.u32(F.SYS_REQID, 0), self.reqid)
        return reply

    def test_state_check(self):
        cases = [
            ({"check": ombra.CHECK_OK}, 0, True),
            ({"check": ombra.CHECK_ASK}, F.ERROR_NOTALLOWED, True),
            ({"check": ombra.CHECK_ASK, "enabled": False}, F.ERROR_NOTALLOWED, False),
            ({"check": ombra.CHECK_OFF}, F.ERROR_FAILED, True),
        ]
        for agent, errno, enabled in cases:
            with self.subTest(agent):
                self.start(**agent)
                self.assertEqual(self.call(ombra.CMD_CHECK, C.OMBRA_PATH).u32(F.SYS_ERRNO, 0), errno)
                self.assertEqual(self.call(F.CMD_GET, C.OMBRA_PATH).get(F.bool_id(1)), enabled)

    def test_discovery_and_its_table(self):
        self.start(neighbours=[ombra.neighbour(BEHIND, "behind"),
                               ombra.neighbour(b"\2\0\0\0\0\3", "gone", active=False)])
        did = self.call(F.CMD_START, C.OMBRA_DISCOVERY_PATH).u32(F.STD_ID, 0)
        self.assertTrue(did)
        rows = self.call(F.CMD_GETALL, C.OMBRA_DISCOVERY_PATH, {F.STD_ID: did}).get(F.STD_OBJS)
        self.assertEqual([r.get(F.string_id(6)) for r in rows], [b"behind", b"gone"])
        self.call(ombra.CMD_STOP, C.OMBRA_DISCOVERY_PATH, {F.STD_ID: did})
        self.assertEqual(self.sim.ombra_discovery.stopped, [did])

    def test_relay_to_the_device_behind(self):
        self.start()
        wrong = self.call(ombra.CMD_RELAY, C.RELAY_PATH, {
            F.raw_id(4): BEHIND, F.bool_id(6): True, F.string_id(7): "admin", F.string_id(8): "nope"})
        self.assertEqual(wrong.u32(F.SYS_ERRNO, 0), F.ERROR_NOTALLOWED)
        unknown = self.call(ombra.CMD_RELAY, C.RELAY_PATH, {
            F.raw_id(4): b"\2\0\0\0\0\9", F.bool_id(6): True, F.string_id(7): "admin", F.string_id(8): "pw"})
        self.assertEqual(unknown.u32(F.SYS_ERRNO, 0), F.ERROR_FAILED)
        opened = self.call(ombra.CMD_RELAY, C.RELAY_PATH, {
            F.raw_id(4): BEHIND, F.bool_id(6): True, F.string_id(7): "admin", F.string_id(8): "pw"})
        sid = opened.u32(F.STD_ID, 0)
        self.assertGreaterEqual(sid, ombra.FIRST_SESSION)
        self.assertTrue(opened.get(F.bool_id(6)))
        board = self.call(C.LOGIN_BOARD_INFO, [2, sid] + list(C.LOGIN_PATH))
        self.assertEqual(board.get(F.string_id(38)), b"behind")
        self.assertIn(("admin", "relay"), self.behind.logins)
        # The agent's own login service is another device.
        self.assertEqual(self.call(C.LOGIN_BOARD_INFO, C.LOGIN_PATH).get(F.string_id(38)), b"devsim")


if __name__ == "__main__":
    unittest.main()
