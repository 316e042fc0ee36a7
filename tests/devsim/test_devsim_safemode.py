"""The simulator's Safe Mode, undo and redo at [17], its default
configuration at [24, 8] and system note at [48, 5], driven through its own
client over logged-in secure sessions."""

import os
import sys
import time
import unittest

DEVSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim")
sys.path.insert(0, DEVSIM)

from devsim import Config, Message, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402

NONE = 0xFFFFFFFF
NAME, ACTION = F.string_id(1), F.u32_id(2)


def errno(reply):
    return reply.get(F.SYS_ERRNO) if reply.get(F.SYS_STATUS) == F.STATUS_ERROR else None


def rows(client, path):
    """The table as (id, name, action, next id) in walk order."""
    elements, _ = client.getall(path)
    return [(e[F.STD_ID], e.get(NAME), e.get(ACTION), e.get(F.STD_NEXTID)) for e in elements]


class SafeModeCase(unittest.TestCase):
    def start(self, **config):
        self.sim = Simulator(Config(port=0, **config)).start()
        self.addCleanup(self.sim.stop)
        return self.sim

    def client(self, handler=7):
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        c = ObjectClient(s, handler)
        c.link = link
        return c

    def wait(self, test, timeout=5.0):
        end = time.monotonic() + timeout
        while not test():
            self.assertLess(time.monotonic(), end, "condition not reached")
            time.sleep(0.02)


class UndoRedo(SafeModeCase):
    def setUp(self):
        self.start()
        self.c = self.client()

    def test_undo_and_redo_put_each_kind_of_edit_back(self):
        # The ordered rules table: edits that change fields, membership and order.
        edits = [
            ("set", F.CMD_SETOBJ, {F.STD_ID: 2, NAME: b"renamed", ACTION: 7}),
            ("erase", F.CMD_SETOBJ, {F.STD_ID: 3, F.SYS_ERASE: [ACTION]}),
            ("add", F.CMD_ADDOBJ, {NAME: b"new", F.STD_NEXTID: 2}),
            ("remove", F.CMD_REMOVEOBJ, {F.STD_ID: 4}),
            ("move", F.CMD_MOVEOBJ, {F.STD_ID: 5, F.STD_NEXTID: 1}),
        ]
        for name, cmd, fields in edits:
            with self.subTest(edit=name):
                before = rows(self.c, C.RULES_PATH)
                self.assertIsNone(errno(self.c.call(cmd, C.RULES_PATH, fields)))
                after = rows(self.c, C.RULES_PATH)
                self.assertNotEqual(before, after)
                self.assertIsNone(errno(self.c.call(C.SAFE_MODE_UNDO, C.SAFE_MODE_PATH)))
                self.assertEqual(rows(self.c, C.RULES_PATH), before)
                self.assertIsNone(errno(self.c.call(C.SAFE_MODE_REDO, C.SAFE_MODE_PATH)))
                self.assertEqual(rows(self.c, C.RULES_PATH), after)

    def test_undo_walks_back_through_several_changes_and_errors_at_the_end(self):
        start = rows(self.c, C.INTERFACES_PATH)
        for mtu in (1400, 1300, 1200):
            self.c.call(F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 1, F.u32_id(3): mtu})
        for _ in range(3):
            self.assertIsNone(errno(self.c.call(C.SAFE_MODE_UNDO, C.SAFE_MODE_PATH)))
        self.assertEqual(rows(self.c, C.INTERFACES_PATH), start)
        self.assertEqual(errno(self.c.call(C.SAFE_MODE_UNDO, C.SAFE_MODE_PATH)), F.ERROR_FAILED)

    def test_a_new_edit_forgets_what_could_be_redone(self):
        self.assertEqual(errno(self.c.call(C.SAFE_MODE_REDO, C.SAFE_MODE_PATH)), F.ERROR_FAILED)
        self.c.call(F.CMD_SETOBJ, C.RULES_PATH, {F.STD_ID: 1, ACTION: 9})
        self.c.call(C.SAFE_MODE_UNDO, C.SAFE_MODE_PATH)
        self.c.call(F.CMD_SETOBJ, C.RULES_PATH, {F.STD_ID: 2, ACTION: 9})
        self.assertEqual(errno(self.c.call(C.SAFE_MODE_REDO, C.SAFE_MODE_PATH)), F.ERROR_FAILED)

    def test_an_undo_is_notified_to_subscribers(self):
        watcher = self.client(handler=8)
        watcher.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000})
        self.c.call(F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 2, F.u32_id(3): 9000})
        self.c.call(C.SAFE_MODE_UNDO, C.SAFE_MODE_PATH)
        seen = [e for e in watcher.elements(2) if e.get(F.STD_ID) == 2]
        self.assertEqual([e.get(F.u32_id(3)) for e in seen], [9000, 1500])


class Holding(SafeModeCase):
    def setUp(self):
        self.start()

    def enter(self, client):
        r = client.call(C.SAFE_MODE_ENTER, C.SAFE_MODE_PATH)
        self.assertIsNone(errno(r))
        return r[F.STD_ID]

    def test_another_session_taking_over_sends_the_holder_a_notice(self):
        first, second = self.client(), self.client(handler=9)
        a = self.enter(first)
        b = self.enter(second)
        self.assertNotEqual(a, b)
        self.assertEqual(self.sim.safe_mode.holder_id(), b)
        note = first.c.recv(5.0)
        self.assertIsNotNone(note)
        self.assertEqual(note.u32(F.SYS_CMD), C.SAFE_MODE_TAKEN)
        self.assertEqual(note.array(F.SYS_FROM), list(C.SAFE_MODE_PATH))
        self.assertEqual(note.array(F.SYS_TO), [0, 7])
        self.assertFalse(note.get(F.SYS_REPLYEXP, False))
        # The new holder hears nothing of its own entry.
        self.assertIsNone(second.c.recv(0.3))

    def test_a_test_release_notifies_the_holder(self):
        c = self.client()
        self.enter(c)
        self.assertTrue(self.sim.safe_mode.release_holder())
        note = c.c.recv(5.0)
        self.assertEqual(note.u32(F.SYS_CMD), C.SAFE_MODE_RELEASE)
        self.assertIsNone(self.sim.safe_mode.holder_id())

    def test_release_keeps_the_changes_and_a_lost_holder_unrolls_them(self):
        watcher = self.client(handler=8)
        start = rows(watcher, C.RULES_PATH)
        for release in (True, False):
            with self.subTest(release=release):
                c = self.client()
                sid = self.enter(c)
                c.call(F.CMD_SETOBJ, C.RULES_PATH, {F.STD_ID: 1, NAME: b"in safe mode"})
                c.call(F.CMD_ADDOBJ, C.RULES_PATH, {NAME: b"added in safe mode"})
                changed = rows(watcher, C.RULES_PATH)
                if release:
                    # A wrong id releases nothing.
                    c.send(C.SAFE_MODE_RELEASE, C.SAFE_MODE_PATH, {F.STD_ID: sid + 100})
                    c.send(C.SAFE_MODE_RELEASE, C.SAFE_MODE_PATH, {F.STD_ID: sid})
                    self.wait(lambda: self.sim.safe_mode.released == [sid])
                c.link.close()
                if release:
                    time.sleep(0.3)
                    self.assertEqual(rows(watcher, C.RULES_PATH), changed)
                    start = changed
                else:
                    self.wait(lambda: self.sim.safe_mode.unrolled)
                    self.assertEqual(self.sim.safe_mode.unrolled, [(sid, 2)])
                    self.assertEqual(rows(watcher, C.RULES_PATH), start)


class Notes(SafeModeCase):
    def test_board_flags_follow_the_configuration(self):
        cases = [({}, False, None), ({"default_configuration": True, "password_change": True}, True, True)]
        for board, flag19, flag38 in cases:
            with self.subTest(board=board):
                self.start(board=board)
                r = self.client().call(C.LOGIN_BOARD_INFO, C.LOGIN_PATH)
                self.assertEqual(r.get(F.bool_id(19)), flag19)
                self.assertEqual(r.get(F.bool_id(38)), flag38)
                self.sim.stop()

    def test_without_the_board_flag_there_is_no_default_configuration(self):
        self.start()
        c = self.client()
        c.send(C.DEFAULT_CONFIG_REMOVE, C.DEFAULT_CONFIG_PATH)
        # Answered after the command before it: the link keeps the order.
        self.assertEqual(errno(c.call(F.CMD_GET, C.DEFAULT_CONFIG_PATH)), F.ERROR_NOTIMP)
        # Set on command, as a board that gained one.
        self.sim.board.facts["default_configuration"] = True
        self.assertIsNone(errno(c.call(F.CMD_GET, C.DEFAULT_CONFIG_PATH)))
        self.assertEqual(self.sim.default_config.received, [])

    def test_default_configuration_and_system_note(self):
        self.start(board={"default_configuration": True})
        self.sim.default_config.text, self.sim.default_config.script = "the text", "the script"
        self.sim.system_note.show, self.sim.system_note.text = True, "hello"
        c = self.client()
        r = c.call(F.CMD_GET, C.DEFAULT_CONFIG_PATH)
        self.assertEqual((r.get(F.string_id(2)), r.get(F.string_id(3))), (b"the text", b"the script"))
        c.send(C.DEFAULT_CONFIG_KEEP, C.DEFAULT_CONFIG_PATH)
        c.send(C.DEFAULT_CONFIG_REMOVE, C.DEFAULT_CONFIG_PATH)
        self.wait(lambda: self.sim.default_config.received == [11, 12])
        r = c.call(F.CMD_GET, C.SYSTEM_NOTE_PATH)
        self.assertEqual((r.get(F.bool_id(502)), r.get(F.string_id(501))), (True, b"hello"))


if __name__ == "__main__":
    unittest.main()
