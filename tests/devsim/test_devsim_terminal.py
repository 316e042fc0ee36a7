"""The simulator's terminal service: login, the line shell of each kind, data
paced by the program's acknowledgements, the window size, and closing from
either side; and the interfaces table a terminal address resolves through."""

import os
import sys
import time
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import terminal as T  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402


class TerminalCase(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator(Config(port=0)).start()
        self.addCleanup(self.sim.stop)
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        self.c = ObjectClient(s, handler=9)
        self.received = 0
        self.text = b""
        self.closed = []

    def login(self, kind=0, address=None, user=None, columns=80, rows=24):
        fields = {T.LOGIN_USER: b"admin", T.TERM_TYPE: b"vt102", T.COLUMNS: columns, T.ROWS: rows,
                  T.KIND: kind}
        if address:
            fields[T.ADDRESS] = address.encode()
        if user:
            fields[T.USER] = user.encode()
        return self.c.call(C.TERMINAL_LOGIN, C.TERMINAL_PATH, fields)

    def connect(self, **kw):
        r = self.login(**kw)
        self.assertEqual(r.get(F.SYS_STATUS, F.STATUS_OK), F.STATUS_OK, r)
        return r[F.STD_ID]

    def pump(self, until, timeout=10.0, ack=False, cid=None):
        """Reads terminal messages (acknowledging each when asked) until
        until() holds."""
        deadline = time.monotonic() + timeout
        while not until():
            m = self.c.c.recv(max(0.0, deadline - time.monotonic()))
            if m is None:
                break
            cmd = m.u32(F.SYS_CMD, 0)
            if cmd == C.TERMINAL_DATA:
                self.assertEqual(m.array(F.SYS_FROM), list(C.TERMINAL_PATH))
                data = m.get(T.DATA, b"")
                self.received += len(data)
                self.text += data
                if ack:
                    self.c.send(C.TERMINAL_DATA, C.TERMINAL_PATH, {F.STD_ID: cid, T.RECEIVED: self.received})
            elif cmd == C.TERMINAL_CLOSE:
                self.closed.append(m[F.STD_ID])
        return until()

    def type(self, cid, text):
        self.c.send(C.TERMINAL_DATA, C.TERMINAL_PATH,
                    {F.STD_ID: cid, T.DATA: text, T.RECEIVED: self.received})

    def test_each_kind_greets_echoes_and_repeats_the_line_after_its_prompt(self):
        cases = [
            (0, None, None, b"[admin@devsim] > "),
            (1, "10.0.0.2", None, b"telnet 10.0.0.2$ "),
            (2, "10.0.0.3", "root", b"root@10.0.0.3$ "),
            (3, "02:00:00:00:00:05", None, b"mac-telnet 02:00:00:00:00:05$ "),
            (4, "2", None, b"guest 2$ "),
        ]
        for kind, address, user, prompt in cases:
            with self.subTest(kind=kind):
                self.text = b""
                cid = self.connect(kind=kind, address=address, user=user)
                self.assertTrue(self.pump(lambda: self.text.endswith(prompt)), self.text)
                self.text = b""
                self.type(cid, b"hello\r")
                self.assertTrue(self.pump(lambda: self.text.endswith(prompt)), self.text)
                self.assertEqual(self.text, b"hello\r\nhello\r\n" + prompt)

    def test_a_login_without_its_address_or_of_an_unknown_kind_is_refused(self):
        for kind, address, errno in ((1, None, F.ERROR_MISSING), (9, "x", F.ERROR_FAILED)):
            r = self.login(kind=kind, address=address)
            self.assertEqual((r.get(F.SYS_STATUS), r.get(F.SYS_ERRNO)), (F.STATUS_ERROR, errno))
        self.sim.faults.set("terminal-refuse", 1)
        self.assertEqual(self.login().get(F.SYS_STATUS), F.STATUS_ERROR)
        self.assertEqual(self.login().get(F.SYS_STATUS, F.STATUS_OK), F.STATUS_OK)

    def test_a_stream_waits_for_acknowledgements_beyond_its_window(self):
        svc = self.sim.terminal
        cid = self.connect()
        self.pump(lambda: self.text.endswith(b"> "))
        self.type(cid, b"stream 2\r")
        # Unacknowledged, the device stops at its window.
        self.pump(lambda: False, timeout=1.0)
        self.assertLessEqual(self.received, svc.window + 64)
        self.assertGreaterEqual(self.received, svc.window - svc.chunk)
        # Acknowledged, all of it comes, ending in the prompt.
        total = 2 * 1024 * 1024
        self.c.send(C.TERMINAL_DATA, C.TERMINAL_PATH, {F.STD_ID: cid, T.RECEIVED: self.received})
        self.assertTrue(self.pump(lambda: self.received > total and self.text.endswith(b"> "),
                                  timeout=30, ack=True, cid=cid))
        lines = self.text.split(b"\r\n")
        numbered = [line for line in lines if b"the quick brown fox" in line]
        self.assertIn(b"line 00000001 ", numbered[0])
        self.assertIn(b"\x1b[1;3", self.text)
        # The device takes the last acknowledgements on its own thread.
        conn = svc.connections[cid]
        deadline = time.monotonic() + 10
        while conn.acked < self.received and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertGreater(len(conn.acks), 10)

    def test_window_size_and_close_from_either_side(self):
        svc = self.sim.terminal
        cid = self.connect(columns=80, rows=24)
        self.pump(lambda: self.text.endswith(b"> "))
        self.c.send(C.TERMINAL_WINDOW_SIZE, C.TERMINAL_PATH, {F.STD_ID: cid, T.COLUMNS: 100, T.ROWS: 30})
        self.text = b""
        self.type(cid, b"size\r")
        self.assertTrue(self.pump(lambda: b"100x30" in self.text), self.text)
        self.assertEqual(svc.connections[cid].sizes, [(100, 30)])
        # The device closes on exit.
        self.type(cid, b"exit\r")
        self.assertTrue(self.pump(lambda: cid in self.closed))
        # Data for a closed connection is refused.
        r = self.c.call(C.TERMINAL_DATA, C.TERMINAL_PATH, {F.STD_ID: cid, T.DATA: b"x"})
        self.assertEqual(r.get(F.SYS_ERRNO), F.ERROR_UNKNOWNID)
        # Ctrl+D on an empty line closes as well; the program may close too.
        other = self.connect()
        self.type(other, b"\x04")
        self.assertTrue(self.pump(lambda: other in self.closed))
        third = self.connect()
        self.c.send(C.TERMINAL_CLOSE, C.TERMINAL_PATH, {F.STD_ID: third})
        self.assertTrue(svc.wait(lambda: third in svc.closed_by_program))
        self.assertFalse(svc.connections[third].open)

    def test_the_interfaces_table_names_link_numbers(self):
        elements, _ = self.c.getall(C.DEVICE_INTERFACES_PATH)
        got = {e[F.string_id(1)]: e[F.u32_id(2)] for e in elements}
        self.assertEqual(got, {b"ether1": 3, b"ether2": 4, b"bridge": 9})


if __name__ == "__main__":
    unittest.main()
