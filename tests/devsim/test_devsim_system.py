"""The simulator's clock [24, 0], identity [24, 1] and resources [24, 2],
driven through its own client; times checked against Python's datetime."""

import datetime
import os
import sys
import time
import unittest

DEVSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim")
sys.path.insert(0, DEVSIM)

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import password, system  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402

NOTICE_FIELD = 0x08FF0011


class SystemObjects(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0)).start()
        self.addCleanup(self.sim.stop)
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        self.c = ObjectClient(s, 5)

    def get(self, path):
        r = self.c.call(F.CMD_GET, path)
        self.assertIsNotNone(r)
        self.assertNotEqual(r.get(F.SYS_STATUS), F.STATUS_ERROR)
        return r

    def notices(self, timeout=1.0):
        self.c.drain(timeout)
        return [m for m in self.c.replies if m.u32(F.SYS_CMD, 0) == system.CLOCK_NOTICE]

    def test_clock_reads_the_date_at_midnight_and_the_time_of_day(self):
        r = self.get(C.CLOCK_PATH)
        date, tod = r.u32(system.CLOCK_DATE), r.u32(system.CLOCK_TIME)
        now = datetime.datetime.now(datetime.timezone.utc)
        day = datetime.datetime.fromtimestamp(date, datetime.timezone.utc)
        self.assertEqual((day.hour, day.minute, day.second), (0, 0, 0))
        self.assertLess(abs(date + tod - now.timestamp()), 3)
        self.assertLess(tod, 86400)

    def test_subscribed_notice_follows_a_jump_and_a_set(self):
        self.c.send(F.CMD_SUBSCRIBE, C.CLOCK_PATH, {NOTICE_FIELD: system.CLOCK_NOTICE})
        self.c.drain(0.2)
        before = self.get(C.CLOCK_PATH)
        self.sim.service("clock").jump(3600)
        notes = self.notices()
        self.assertEqual(len(notes), 1)
        self.assertEqual(notes[0].array(F.SYS_FROM), [24, 0])
        self.assertEqual(notes[0].array(F.SYS_TO), [0, 5])
        after = self.get(C.CLOCK_PATH)
        moved = (after.u32(system.CLOCK_DATE) + after.u32(system.CLOCK_TIME)) - \
            (before.u32(system.CLOCK_DATE) + before.u32(system.CLOCK_TIME))
        self.assertTrue(3600 <= moved <= 3602, moved)

        # Setting the time tells the subscriber too; other subscribers get no notice.
        self.c.replies.clear()
        r = self.c.call(F.CMD_SET, C.CLOCK_PATH, {system.CLOCK_DATE: 1709164800, system.CLOCK_TIME: 3600})
        self.assertNotEqual(r.get(F.SYS_STATUS), F.STATUS_ERROR)
        self.assertEqual(len(self.notices()), 1)
        now = self.get(C.CLOCK_PATH)
        self.assertEqual(now.u32(system.CLOCK_DATE), 1709164800)
        self.assertTrue(3600 <= now.u32(system.CLOCK_TIME) <= 3602)

    def test_plain_subscription_gets_notifications_but_no_notice(self):
        self.c.send(F.CMD_SUBSCRIBE, C.CLOCK_PATH)
        self.c.drain(0.2)
        self.sim.service("clock").jump(-60)
        self.assertEqual(self.notices(0.5), [])
        self.assertEqual(len(self.c.elements(1, 2.0)), 1)

    def test_resources_with_and_without_jiffies(self):
        r = self.get(C.RESOURCE_PATH)
        self.assertEqual(r[system.RES_BOARD], b"DV-Sim")
        self.assertEqual(r[system.RES_ARCH], b"x86")
        up, jiffies = r.u32(system.RES_UPTIME), r.u32(system.RES_JIFFIES)
        self.assertTrue(3600 <= up <= 3605, up)
        self.assertTrue(up * 100 <= jiffies < (up + 1) * 100, (up, jiffies))
        self.sim.service("resources").jiffies = False
        self.assertNotIn(system.RES_JIFFIES, self.get(C.RESOURCE_PATH))
        # Read-only: the device refuses a set.
        r = self.c.call(F.CMD_SET, C.RESOURCE_PATH, {system.RES_CPU: 50})
        self.assertEqual(r.get(F.SYS_ERRNO), F.ERROR_NOTALLOWED)

    def test_resources_notify_their_subscribers_as_the_uptime_moves(self):
        # The program counts the uptime itself only after it has heard the
        # resources change a few times; a device that never notifies leaves
        # its uptime standing still.
        self.c.send(F.CMD_SUBSCRIBE, C.RESOURCE_PATH)
        seen = self.c.elements(3, 4.5)
        self.assertGreaterEqual(len(seen), 3)
        ups = [e.u32(system.RES_UPTIME) for e in seen]
        self.assertEqual(ups, sorted(ups))
        self.assertGreater(ups[-1], ups[0])
        self.assertTrue(all(n.array(F.SYS_FROM) == list(C.RESOURCE_PATH) for n in self.c.notes))

    def test_identity_and_version(self):
        r = self.get(C.IDENTITY_SERVICE_PATH)
        self.assertEqual((r[system.IDENTITY_NAME], r[system.IDENTITY_VERSION]), (b"devsim", b"7.1"))

    def test_a_model_keeps_the_system_objects(self):
        sim = Simulator(Config(port=0, objects={"tables": []}))
        self.assertIn(tuple(C.CLOCK_PATH), sim.objects)
        self.assertIn(tuple(C.RESOURCE_PATH), sim.objects)


class PasswordChange(unittest.TestCase):
    """The device checks a password change: old, new and confirmation."""

    def login(self, sim, password):
        link = LinkClient.tcp("127.0.0.1", sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        return ObjectClient(s, 5) if s.login("admin", password) else None

    def test_refuses_what_does_not_add_up_and_changes_the_login(self):
        sim = Simulator(Config(port=0, users={"admin": "first", "other": "x"})).start()
        self.addCleanup(sim.stop)
        c = self.login(sim, "first")
        old, new, confirm = F.string_id(1), F.string_id(2), F.string_id(3)
        for given, refusal in (({old: "wrong", new: "b", confirm: "b"}, password.WRONG_OLD),
                               ({old: "first", new: "", confirm: ""}, password.EMPTY_NEW),
                               ({old: "first", new: "second", confirm: "secnod"}, password.MISMATCH)):
            with self.subTest(given=given):
                r = c.call(F.CMD_SET, C.PASSWORD_PATH, given)
                self.assertEqual((r.get(F.SYS_ERRNO), r.get(F.SYS_ERRSTR)), (F.ERROR_FAILED, refusal.encode()))
        self.assertEqual(sim.config.users["admin"], "first")
        r = c.call(F.CMD_SET, C.PASSWORD_PATH, {old: "first", new: "second", confirm: "second"})
        self.assertNotEqual(r.get(F.SYS_STATUS), F.STATUS_ERROR)
        self.assertEqual(sim.config.users, {"admin": "second", "other": "x"})
        self.assertIsNone(self.login(sim, "first"))
        self.assertIsNotNone(self.login(sim, "second"))


class DeviceTimeJumps(unittest.TestCase):
    def test_jump_moves_the_clock_not_the_uptime(self):
        t = system.DeviceTime(start=1709164800 + 3600, uptime=600)
        t.jump(-7200)
        self.assertLess(abs(t.now() - (1709164800 - 3600)), 1)
        self.assertLess(abs(t.uptime() - 600), 1)
        t.advance(30)
        self.assertLess(abs(t.uptime() - 630), 1)
        date, tod = t.date_and_time()
        self.assertEqual(date, 1709164800 - 86400)
        self.assertTrue(86400 - 3600 + 30 <= tod <= 86400 - 3600 + 31)


if __name__ == "__main__":
    unittest.main()
