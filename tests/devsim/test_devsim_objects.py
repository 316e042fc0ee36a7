"""The simulator's object model, driven through its own client over a
logged-in secure session."""

import ipaddress
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

DEVSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim")
sys.path.insert(0, DEVSIM)

from devsim import Config, Message, Simulator  # noqa: E402
from devsim import constants as C  # noqa: E402
from devsim import fields as F  # noqa: E402
from devsim import model, objects  # noqa: E402
from devsim.client import LinkClient, ObjectClient, SecureClient  # noqa: E402

NONE = 0xFFFFFFFF
NAME = F.string_id(1)
NUM = F.u32_id(1)


def table(name, path, rows, **opts):
    return dict(name=name, path=list(path), rows=rows, **opts)


def ids(elements):
    return [e[F.STD_ID] for e in elements]


def errno(reply):
    return reply.get(F.SYS_ERRNO) if reply.get(F.SYS_STATUS) == F.STATUS_ERROR else None


class ObjectCase(unittest.TestCase):
    OBJECTS = None
    BIG = 0

    def start(self, objects=None, big=0, faults=(), churn=0):
        self.sim = Simulator(Config(port=0, objects=objects if objects is not None else self.OBJECTS,
                                    big_rows=big or self.BIG, faults=faults, churn=churn)).start()
        self.addCleanup(self.sim.stop)
        return self.sim

    def client(self, handler=7):
        link = LinkClient.tcp("127.0.0.1", self.sim.port)
        self.addCleanup(link.close)
        s = SecureClient(link)
        self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        return ObjectClient(s, handler)

    def setUp(self):
        self.start()
        self.c = self.client()


class Loading(ObjectCase):
    OBJECTS = {"tables": [
        table("pages", (50, 1), [{"u32:1": n} for n in range(1, 46)], page=19),
        table("records", (50, 2), [{"u32:1": n} for n in range(1, 6)], page=2, continuation="record"),
        table("plain", (50, 3), [], ordered=False, status="running", views=[3]),
        table("nolist", (50, 4), [{"u32:1": 1}], deny=[F.CMD_ADDOBJ, F.CMD_CREDIT]),
    ], "standard": True}

    def test_pages_carry_the_next_id_until_the_last(self):
        elements, pages = self.c.getall((50, 1))
        self.assertEqual([len(p[F.STD_OBJS]) for p in pages], [19, 19, 7])
        self.assertEqual([p.get(F.STD_GETALLID) for p in pages], [20, 39, None])
        self.assertEqual(ids(elements), list(range(1, 46)))
        self.assertEqual([e[NUM] for e in elements], list(range(1, 46)))
        self.assertTrue(all(p[F.STD_COUNT] == 45 for p in pages))

    def test_continuation_record_form(self):
        elements, pages = self.c.getall((50, 2))
        self.assertEqual(ids(elements), [1, 2, 3, 4, 5])
        self.assertEqual(len(pages), 3)
        self.assertTrue(all(not p.has(F.STD_GETALLID) for p in pages))
        self.assertIsInstance(pages[0][F.STD_CONTINUE], Message)

    def test_continuation_at_a_removed_object_is_unknown(self):
        first = self.c.call(F.CMD_GETALL, (50, 1))
        self.assertIsNone(errno(self.c.call(F.CMD_REMOVEOBJ, (50, 1), {F.STD_ID: 20})))
        r = self.c.call(F.CMD_GETALL, (50, 1), {F.STD_GETALLID: first[F.STD_GETALLID]})
        self.assertEqual(errno(r), F.ERROR_UNKNOWNID)

    def test_status_view_and_template(self):
        r = self.c.call(F.CMD_GETALL, (50, 3))
        self.assertEqual((r[F.STD_OBJS], r[F.STD_STATUS], r[F.STD_COUNT]), ([], b"running", 0))
        self.assertIsNone(errno(self.c.call(F.CMD_GETALL, (50, 3), {F.STD_VIEW: 3})))
        self.assertEqual(errno(self.c.call(F.CMD_GETALL, (50, 3), {F.STD_VIEW: 4})), F.ERROR_UNAVAILABLE)
        t = self.c.call(F.CMD_GETALL, C.INTERFACES_PATH, {F.STD_SELECTOR: F.SELECT_TEMPLATE, F.STD_VIEW: 0})
        self.assertFalse(t.has(F.STD_OBJS))
        self.assertEqual(t[F.STD_TEMPLATE].get(model.IFACE_MTU), 1500)

    def test_policies(self):
        cases = ((C.INTERFACES_PATH, {F.CMD_ADDOBJ: True, F.CMD_MOVEOBJ: False, F.CMD_CREDIT: True}),
                 (C.ADDRESSES_PATH, {F.CMD_SETOBJ: True, F.CMD_CREDIT: False}),
                 (C.RULES_PATH, {F.CMD_MOVEOBJ: True, F.CMD_GETOBJ: True}),
                 (C.IDENTITY_PATH, {F.CMD_GET: True, F.CMD_SET: True}),
                 (C.ACTION_PATH, {F.CMD_START: True, F.CMD_CANCEL: True}),
                 ((50, 4), {F.CMD_ADDOBJ: False, F.CMD_SETOBJ: True, F.CMD_CREDIT: False}))
        for path, want in cases:
            with self.subTest(path=path):
                r = self.c.call(F.CMD_GETPOLICIES, path)
                got = {p[F.STD_ID]: p[F.SYS_POLICY_ALLOWED] for p in r[F.STD_OBJS]}
                self.assertEqual({k: got.get(k) for k in want}, want)
        self.assertEqual(errno(self.c.call(F.CMD_ADDOBJ, (50, 4), {NUM: 2})), F.ERROR_NOTALLOWED)
        self.assertIsNone(errno(self.c.call(F.CMD_SETOBJ, (50, 4), {F.STD_ID: 1, NUM: 2})))


class Streaming(ObjectCase):
    BIG = 2500

    def subscribe(self, path=C.BIG_PATH, credit=C.NOTIFY_CREDIT, stream=True, **extra):
        fields = {F.SYS_CREDIT: credit, F.STD_SELECTOR: 5, **extra}
        if stream:
            fields[F.SYS_STREAM] = True
        r = self.c.call(F.CMD_SUBSCRIBE, path, fields)
        self.assertIsNone(errno(r))

    def test_credit_bounds_what_is_sent_and_top_ups_release_the_rest(self):
        self.subscribe()
        got = self.c.elements(1000)
        self.c.drain()
        got = self.c.elements(0)
        self.assertEqual(ids(got), list(range(1, 1001)))  # not one past the credit
        self.assertTrue(all(len(n[F.STD_OBJS]) <= C.NOTIFY_BATCH for n in self.c.notes))
        self.assertTrue(all(n[F.SYS_TO] == [0, 7] for n in self.c.notes))
        self.c.send(F.CMD_CREDIT, C.BIG_PATH, {F.SYS_CREDIT: 600})
        self.c.elements(1600)
        self.c.drain()
        self.assertEqual(len(self.c.elements(0)), 1600)
        self.c.send(F.CMD_CREDIT, C.BIG_PATH, {F.SYS_CREDIT: 1000})
        self.assertEqual(ids(self.c.elements(2500)), list(range(1, 2501)))

    def test_changes_wait_for_credit_and_coalesce(self):
        self.subscribe(credit=1000)
        self.c.elements(1000)
        self.c.drain()
        big = self.sim.service("big")
        big.churn(5)               # objects 1..5 change while 1001..2500 still wait
        big.update(3, Message({F.u32_id(0x7FFE): 9}))  # and 3 again before it is sent
        self.c.send(F.CMD_CREDIT, C.BIG_PATH, {F.SYS_CREDIT: 2000})
        self.c.elements(2505)
        self.c.drain()
        got = self.c.elements(0)
        self.assertEqual(ids(got)[1000:], list(range(1001, 2501)) + [1, 2, 3, 4, 5])
        self.assertEqual([e[F.u32_id(0x7FFE)] for e in got[-5:]], [1, 1, 9, 1, 1])

    def test_continuous_churn_walks_the_table(self):
        self.sim.stop()
        self.start(big=50, churn=400)
        c = self.client()
        c.call(F.CMD_SUBSCRIBE, C.BIG_PATH, {F.SYS_CREDIT: 100000, F.SYS_STREAM: True})
        changes = c.elements(50 + 120, timeout=10)[50:]
        self.assertGreaterEqual(len(changes), 120)
        # Round robin: every object changes once before any changes twice.
        counts = {}
        for e in changes[:100]:
            counts[e[F.STD_ID]] = e[F.u32_id(0x7FFE)]
        self.assertEqual(sorted(counts), list(range(1, 51)))

    def test_batch_size_and_reload_signal(self):
        self.sim.service("big").batch = 49
        self.subscribe(credit=200)
        self.c.elements(200)
        self.c.drain()
        self.assertEqual([len(n[F.STD_OBJS]) for n in self.c.notes], [49, 49, 49, 49, 4])
        self.assertEqual({n[F.STD_COUNT] for n in self.c.notes}, {2500})
        self.c.notes.clear()
        self.sim.service("big").reload_signal()
        self.c.drain()
        self.assertEqual([n.has(F.STD_OBJS) for n in self.c.notes], [False])

    def test_follower_without_stream_gets_changes_only(self):
        self.subscribe(C.ADDRESSES_PATH)  # asks for the stream; this table does not stream
        self.c.drain()
        self.assertEqual(self.c.notes, [])
        self.assertIsNone(errno(self.c.call(F.CMD_SETOBJ, C.ADDRESSES_PATH, {F.STD_ID: 2, F.ADDR_PREFIX: 16})))
        self.assertEqual([(e[F.STD_ID], e[F.ADDR_PREFIX]) for e in self.c.elements(1)], [(2, 16)])

    def test_unsubscribe_and_closed_link_stop_notifications(self):
        self.subscribe(C.INTERFACES_PATH)
        self.c.elements(5)
        self.c.send(F.CMD_UNSUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000, F.SYS_STREAM: True})
        self.c.drain()
        self.sim.service("interfaces").churn(3)
        self.c.drain()
        self.assertEqual(len(self.c.elements(0)), 5)
        self.assertEqual(self.sim.service("interfaces").subs, [])

    def test_two_subscribers_each_have_their_credit(self):
        other = self.client(handler=9)
        self.subscribe(credit=10)
        other.call(F.CMD_SUBSCRIBE, C.BIG_PATH, {F.SYS_CREDIT: 30, F.SYS_STREAM: True})
        self.c.drain()
        other.drain()
        self.assertEqual((len(self.c.elements(0)), len(other.elements(0))), (10, 30))
        self.assertTrue(all(n[F.SYS_TO] == [0, 9] for n in other.notes))


class Editing(ObjectCase):
    def setUp(self):
        super().setUp()
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000})
        self.c.call(F.CMD_SUBSCRIBE, C.RULES_PATH, {F.SYS_CREDIT: 1000})

    def order(self):
        elements, _ = self.c.getall(C.RULES_PATH)
        nexts = {e[F.STD_ID]: e[F.STD_NEXTID] for e in elements}
        # The STD_NEXTID chain and the load order tell the same story.
        self.assertEqual([nexts[i] for i in ids(elements)], ids(elements)[1:] + [NONE])
        return ids(elements)

    def test_add_set_remove_and_their_notifications(self):
        add = self.c.message(F.CMD_ADDOBJ, C.INTERFACES_PATH, {NAME: b"vlan9", F.STD_SELECTOR: 5})
        self.c.c.send(add)
        r, note = self.c.c.recv(), self.c.c.recv()  # the reply comes before its notification
        self.assertEqual((r[F.SYS_REQID], note[F.SYS_CMD]), (add[F.SYS_REQID], F.CMD_NOTIFY))
        new = r[F.STD_ID]
        self.assertEqual(new, 6)
        self.assertEqual(note[F.STD_OBJS][0][NAME], b"vlan9")
        self.c.notes.append(note)
        r = self.c.call(F.CMD_SETOBJ, C.INTERFACES_PATH,
                        {F.STD_ID: new, model.IFACE_MTU: 9000, F.SYS_ERASE: [model.IFACE_TYPE]})
        self.assertIsNone(errno(r))
        e = self.c.elements(2)[-1]
        self.assertEqual((e[model.IFACE_MTU], e.has(model.IFACE_TYPE)), (9000, False))
        got = self.c.call(F.CMD_GETOBJ, C.INTERFACES_PATH, {F.STD_ID: new})
        self.assertEqual((got[F.STD_ID], got[model.IFACE_MTU]), (new, 9000))
        self.assertIsNone(errno(self.c.call(F.CMD_REMOVEOBJ, C.INTERFACES_PATH, {F.STD_ID: new})))
        self.assertEqual(self.c.elements(3)[-1], Message({F.STD_ID: new, F.STD_DEAD: 1}))

    def test_errors(self):
        cases = (
            (F.CMD_ADDOBJ, C.INTERFACES_PATH, {NAME: b"ether1"}, F.ERROR_EXISTS),
            (F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 2, NAME: b"ether1"}, F.ERROR_EXISTS),
            (F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 77}, F.ERROR_UNKNOWNID),
            (F.CMD_REMOVEOBJ, C.INTERFACES_PATH, {}, F.ERROR_UNKNOWNID),
            (F.CMD_GETOBJ, C.INTERFACES_PATH, {F.STD_ID: 77}, F.ERROR_UNKNOWNID),
            (F.CMD_MOVEOBJ, C.INTERFACES_PATH, {F.STD_ID: 1}, F.ERROR_NOTIMP),
            (F.CMD_MOVEOBJ, C.RULES_PATH, {F.STD_ID: 1, F.STD_NEXTID: 99}, F.ERROR_UNKNOWNNEXTID),
            (F.CMD_ADDOBJ, C.RULES_PATH, {F.STD_NEXTID: 99}, F.ERROR_UNKNOWNNEXTID),
            (F.CMD_START, C.INTERFACES_PATH, {}, F.ERROR_NOTIMP),
        )
        for cmd, path, fields, want in cases:
            with self.subTest(cmd=F.COMMAND_NAMES.get(cmd), fields=fields):
                self.assertEqual(errno(self.c.call(cmd, path, fields)), want)
        self.assertEqual(self.c.elements(0), [])  # a refused edit notifies nothing

    def test_read_only_table_refuses_edits(self):
        self.sim.stop()
        self.start(big=10)
        c = self.client()
        for cmd in (F.CMD_ADDOBJ, F.CMD_SETOBJ, F.CMD_REMOVEOBJ):
            self.assertEqual(errno(c.call(cmd, C.BIG_PATH, {F.STD_ID: 1})), F.ERROR_NOTALLOWED)

    def test_ordered_table_add_before_and_move(self):
        self.assertEqual(self.order(), [1, 2, 3, 4, 5])
        r = self.c.call(F.CMD_ADDOBJ, C.RULES_PATH, {NAME: b"new", F.STD_NEXTID: 3})
        self.assertEqual(self.order(), [1, 2, r[F.STD_ID], 3, 4, 5])
        moves = ((5, 1, [5, 1, 2, 6, 3, 4]), (1, NONE, [5, 2, 6, 3, 4, 1]), (2, 2, [5, 2, 6, 3, 4, 1]),
                 (4, None, [5, 2, 6, 3, 1, 4]))
        for oid, before, want in moves:
            with self.subTest(move=oid, before=before):
                fields = {F.STD_ID: oid}
                if before is not None:
                    fields[F.STD_NEXTID] = before
                self.assertIsNone(errno(self.c.call(F.CMD_MOVEOBJ, C.RULES_PATH, fields)))
                self.assertEqual(self.order(), want)
        # Each notification names the new successor; a move before itself sends none.
        self.assertEqual([(e[F.STD_ID], e[F.STD_NEXTID]) for e in self.c.elements(4)],
                         [(6, 3), (5, 1), (1, NONE), (4, NONE)])

    def test_new_ids_are_not_reused_until_they_wrap(self):
        cases = (  # ids in the table, the last id given, the next add's id
            ([1, 2, 3], 3, 4),
            ([1, 2], 3, 4),                # a removed id is not given again
            ([1, 2, 0xFFFFFFFE], 0xFFFFFFFE, 3),
            ([2, 0xFFFFFFFD], 0xFFFFFFFD, 0xFFFFFFFE),
            ([], 0xFFFFFFFE, 1),           # 0xFFFFFFFF is never an id
        )
        for present, last, want in cases:
            with self.subTest(present=present, last=last):
                t = model.Table(self.sim.faults)
                for oid in present:
                    t.insert(Message({NUM: oid}), oid)
                t.counter = last
                self.assertEqual(t.insert(Message()), want)


class KeyedTables(ObjectCase):
    def test_each_key_is_its_own_table(self):
        base = C.PORTS_PATH
        self.assertEqual([e[NAME] for e in self.c.getall(base + (2,))[0]], [b"port 2.1", b"port 2.2"])
        self.assertEqual(errno(self.c.call(F.CMD_GETALL, base)), F.ERROR_BRKPATH)
        self.assertEqual(self.c.getall(base + (7,))[0], [])  # a new key starts empty
        self.c.call(F.CMD_SUBSCRIBE, base + (1,), {F.SYS_CREDIT: 1000})
        self.c.call(F.CMD_SUBSCRIBE, base + (3,), {F.SYS_CREDIT: 1000})
        r = self.c.call(F.CMD_ADDOBJ, base + (3,), {NAME: b"port 3.3"})
        self.assertEqual(r[F.STD_ID], 3)
        self.c.elements(1)
        self.c.drain()
        self.assertEqual([(n[F.SYS_FROM], ids(n[F.STD_OBJS])) for n in self.c.notes], [(list(base) + [3], [3])])
        self.assertEqual(len(self.c.getall(base + (1,))[0]), 2)


class HardFilters(ObjectCase):
    def test_getall_and_stream_apply_the_records(self):
        net = ipaddress.ip_network("10.0.0.0/8")
        addrs = self.sim.service("addresses")
        # Oracle: Python's ipaddress on the table's own rows.
        want = [oid for oid in addrs.order
                if ipaddress.ip_network("%s/%d" % (ipaddress.IPv4Address(struct.pack(
                    "<I", addrs.objects[oid][F.ADDR_IPV4])), addrs.objects[oid][F.ADDR_PREFIX]),
                    strict=False).subnet_of(net)]
        self.assertEqual(want, [1, 3])
        cases = (
            (C.ADDRESSES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IN, F.ADDR_IPV4: model.ipv4("10.0.0.0"),
                                         F.ADDR_PREFIX: 8})], want),
            (C.ADDRESSES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IN, F.ADDR_IPV4: model.ipv4("10.0.0.0"),
                                         F.ADDR_PREFIX: 8, F.ADDR_INTERFACE: 3})], [3]),
            (C.ADDRESSES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IS, F.ADDR_INTERFACE: 1})], [1, 4]),
            (C.ADDRESSES_PATH, [Message({F.STD_FILTEROP: F.FILTER_CONTAINS,
                                         F.ADDR_IPV4: model.ipv4("10.1.200.1")})], [3]),
            (C.ADDRESSES_PATH, [Message({F.STD_FILTEROP: F.FILTER_CONTAINS, F.ADDR_IPV4: model.ipv4("172.20.0.0"),
                                         F.ADDR_PREFIX: 16})], [4]),
            (C.INTERFACES_PATH, [Message({F.STD_FILTEROP: F.FILTER_CONTAINS, NAME: b"ETHER"})], [1, 2, 3, 4, 5]),
            (C.INTERFACES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IS, NAME: b"ether2"})], [2]),
            (C.INTERFACES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IS, NAME: b"ether2"}),
                                 Message({F.STD_FILTEROP: F.FILTER_IS, F.STD_DISABLED: True})], []),
            (C.INTERFACES_PATH, [Message({F.STD_FILTEROP: F.FILTER_IS, F.STD_DISABLED: True})], [5]),
        )
        for path, records, want in cases:
            with self.subTest(path=path, records=records):
                elements, _ = self.c.getall(path, {F.STD_FILTERS: records})
                self.assertEqual(ids(elements), want)
                c = self.client()
                c.call(F.CMD_SUBSCRIBE, path, {F.SYS_CREDIT: 1000, F.SYS_STREAM: True, F.STD_FILTERS: records})
                c.drain()
                streams = self.sim.objects[path].stream  # addresses are loaded, not streamed
                self.assertEqual(ids(c.elements(0)), want if streams else [])

    def test_nested_and_ipv6_addresses(self):
        where = F.message_id(3)

        def v6(text, plen):
            return Message({F.ADDR_IPV6: ipaddress.IPv6Address(text).packed, F.ADDR_PREFIX: plen})
        rows = [(1, v6("2001:db8:1::1", 64)), (2, v6("2001:db8:2::1", 128)),
                (3, Message({F.ADDR_IPV4: model.ipv4("10.0.0.1"), F.ADDR_PREFIX: 32}))]
        t = model.Table(self.sim.faults, rows=[Message({where: m}) for _, m in rows])
        cases = (("2001:db8::", 32, [1, 2]), ("2001:db8:1::", 48, [1]), ("2001:db8:1::", 96, []),
                 ("::", 0, [1, 2]))
        for text, plen, want in cases:
            with self.subTest(net="%s/%d" % (text, plen)):
                value = ipaddress.ip_network((text, plen))
                oracle = [oid for oid, m in rows if m.has(F.ADDR_IPV6) and ipaddress.ip_network(
                    (m[F.ADDR_IPV6], m[F.ADDR_PREFIX]), strict=False).subnet_of(value)]
                self.assertEqual(oracle, want)
                record = Message({F.STD_FILTEROP: F.FILTER_IN, where: v6(text, plen)})
                self.assertEqual([oid for oid in t.order if objects.accepts([record], t.objects[oid])], want)
        self.assertFalse(objects.accepts([b"\x01"], t.objects[1]))  # an unreadable record passes nothing

    def test_a_stream_leaves_out_objects_that_stop_matching(self):
        records = [Message({F.STD_FILTEROP: F.FILTER_IS, F.STD_DISABLED: False})]
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000, F.SYS_STREAM: True,
                                                         F.STD_FILTERS: records})
        self.assertEqual(ids(self.c.elements(4)), [1, 2, 3, 4])
        other = self.client(handler=8)
        other.call(F.CMD_SETOBJ, C.INTERFACES_PATH, {F.STD_ID: 2, F.STD_DISABLED: True})
        other.call(F.CMD_REMOVEOBJ, C.INTERFACES_PATH, {F.STD_ID: 3})
        self.c.drain()
        # Object 2 no longer matches and is not sent; removals always are.
        self.assertEqual(self.c.elements(0)[4:], [Message({F.STD_ID: 3, F.STD_DEAD: 1})])


class SingleObjects(ObjectCase):
    def test_holder_get_set_and_notify(self):
        self.assertEqual(self.c.call(F.CMD_GET, C.IDENTITY_PATH)[model.IDENTITY_NAME], b"devsim")
        self.c.call(F.CMD_SUBSCRIBE, C.IDENTITY_PATH)
        self.assertIsNone(errno(self.c.call(F.CMD_SET, C.IDENTITY_PATH, {model.IDENTITY_NAME: b"core1"})))
        e = self.c.elements(1)
        self.assertEqual(len(e), 1)
        self.assertFalse(e[0].has(F.STD_ID))
        self.assertEqual(e[0][model.IDENTITY_NAME], b"core1")
        self.assertEqual(self.c.call(F.CMD_GET, C.IDENTITY_PATH)[model.IDENTITY_NAME], b"core1")

    def test_action_runs_until_finished_when_polled(self):
        r = self.c.call(F.CMD_START, C.ACTION_PATH, {F.u32_id(1): 3})
        rid = r[F.STD_ID]
        polls = [self.c.call(F.CMD_POLL, C.ACTION_PATH, {F.STD_ID: rid}) for _ in range(4)]
        self.assertEqual([(p[F.u32_id(1)], p[F.STD_FINISHED]) for p in polls],
                         [(1, False), (2, False), (3, True), (3, True)])
        self.assertEqual(polls[1][F.string_id(3)], b"step 2 of 3")
        self.assertIsNone(errno(self.c.call(F.CMD_CANCEL, C.ACTION_PATH, {F.STD_ID: rid})))
        self.assertEqual(errno(self.c.call(F.CMD_POLL, C.ACTION_PATH, {F.STD_ID: rid})), F.ERROR_UNKNOWNID)
        self.assertEqual(self.sim.service("action").polled, [(rid, 1), (rid, 2), (rid, 3), (rid, 3)])

    def test_action_given_id_failing_poll_and_cancel_while_running(self):
        r = self.c.call(F.CMD_START, C.ACTION_PATH, {F.STD_ID: 5, F.u32_id(1): 10, F.u32_id(2): 2})
        self.assertEqual(r[F.STD_ID], 5)
        self.assertIsNone(errno(self.c.call(F.CMD_POLL, C.ACTION_PATH, {F.STD_ID: 5})))
        self.assertEqual(errno(self.c.call(F.CMD_POLL, C.ACTION_PATH, {F.STD_ID: 5})), F.ERROR_FAILED)
        other = self.c.call(F.CMD_START, C.ACTION_PATH, {})[F.STD_ID]
        self.assertNotEqual(other, 5)
        self.c.call(F.CMD_CANCEL, C.ACTION_PATH, {F.STD_ID: other})
        self.assertEqual(self.sim.service("action").cancelled, [other])

    def test_query_results_grow_per_poll_until_finished(self):
        qid = self.c.call(F.CMD_START, C.QUERY_PATH, {F.u32_id(1): 7, F.u32_id(2): 3})[F.STD_ID]
        polls = [self.c.call(F.CMD_GETALL, C.QUERY_PATH, {F.STD_ID: qid, F.STD_SELECTOR: 5}) for _ in range(3)]
        self.assertEqual([(len(p[F.STD_OBJS]), p[F.STD_FINISHED]) for p in polls],
                         [(3, False), (6, False), (7, True)])
        self.assertEqual(ids(polls[2][F.STD_OBJS]), list(range(1, 8)))
        self.c.send(F.CMD_CANCEL, C.QUERY_PATH, {F.STD_ID: qid})
        self.assertEqual(errno(self.c.call(F.CMD_GETALL, C.QUERY_PATH, {F.STD_ID: qid})), F.ERROR_UNKNOWNID)
        self.assertEqual(self.sim.service("query").stopped, [qid])
        once = self.c.call(F.CMD_GETALL, C.QUERY_PATH, {F.u32_id(1): 4})  # no start command
        self.assertEqual((len(once[F.STD_OBJS]), once[F.STD_FINISHED]), (4, True))

    def test_query_with_its_own_commands(self):
        self.sim.device.register((61,), objects.Query(self.sim.faults, "own", start=0x10, stop=0x11))
        self.assertEqual(errno(self.c.call(F.CMD_START, (61,))), F.ERROR_NOTIMP)
        qid = self.c.call(0x10, (61,))[F.STD_ID]
        self.c.send(0x11, (61,), {F.STD_ID: qid})
        self.assertEqual(errno(self.c.call(F.CMD_GETALL, (61,), {F.STD_ID: qid})), F.ERROR_UNKNOWNID)
        r = self.c.call(F.CMD_GETPOLICIES, (61,))
        self.assertEqual([p[F.STD_ID] for p in r[F.STD_OBJS]], [0x10, F.CMD_GETALL, 0x11])

    def test_setup_steps_to_completion(self):
        def step(n, state=None, form=None):
            fields = {F.STD_STEPID: n, **(form or {})}
            if state is not None:
                fields[F.STD_STEPSTATE] = state
            return self.c.call(F.CMD_STEP, C.SETUP_PATH, fields)
        name, addr = F.string_id(1), F.u32_id(2)
        r = step(1)
        self.assertEqual((errno(r), r[F.SYS_ERRSTR]), (F.ERROR_STEP, b"Identity: value required"))
        r1 = step(1, form={name: b"r1"})
        self.assertEqual((r1[F.STD_STEPID], r1[F.STD_DESCR]), (2, b"Address"))
        self.assertEqual(r1[F.STD_STEPSTATE][name], b"r1")
        r2 = step(2, r1[F.STD_STEPSTATE], {addr: 7})
        self.assertEqual((r2[F.STD_STEPID], r2[F.STD_DESCR]), (3, b"Confirm"))
        self.assertEqual((r2[F.STD_STEPSTATE][name], r2[F.STD_STEPSTATE][addr]), (b"r1", 7))
        r3 = step(3, r2[F.STD_STEPSTATE])
        self.assertEqual((r3[F.STD_FINISHED], r3[F.STD_DESCR]), (True, b"Setup complete"))
        self.assertEqual(self.sim.service("setup").completed[0][name], b"r1")
        self.assertEqual(errno(step(9)), F.ERROR_STEP)


class Misbehaviour(ObjectCase):
    def test_credit_overrun_sends_past_the_credit(self):
        self.sim.stop()
        self.start(big=1500)
        c = self.client()
        self.sim.faults.set("credit-overrun")
        c.call(F.CMD_SUBSCRIBE, C.BIG_PATH, {F.SYS_CREDIT: 1000, F.SYS_STREAM: True})
        self.assertEqual(len(c.elements(1500)), 1500)

    def test_unknown_id_on_a_first_page(self):
        self.sim.faults.set("unknownid-first", 1)
        self.assertEqual(errno(self.c.call(F.CMD_GETALL, C.INTERFACES_PATH)), F.ERROR_UNKNOWNID)
        self.assertEqual(len(self.c.getall(C.INTERFACES_PATH)[0]), 5)

    def test_self_referencing_next_id(self):
        self.sim.faults.set("self-nextid", 1)
        elements, _ = self.c.getall(C.RULES_PATH)
        self.assertEqual([e[F.STD_ID] == e[F.STD_NEXTID] for e in elements], [True, False, False, False, False])

    def test_reply_for_an_object_that_was_removed(self):
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000})
        for cmd, fields in ((F.CMD_SETOBJ, {F.STD_ID: 1, model.IFACE_MTU: 1400}), (F.CMD_GETOBJ, {F.STD_ID: 2})):
            with self.subTest(cmd=F.COMMAND_NAMES[cmd]):
                self.sim.faults.set("reply-removed", 1)
                self.c.notes.clear()
                m = self.c.message(cmd, C.INTERFACES_PATH, fields)
                self.c.c.send(m)
                first = self.c.c.recv()
                self.assertEqual(first[F.STD_OBJS], [Message({F.STD_ID: fields[F.STD_ID], F.STD_DEAD: 1})])
                reply = self.c.c.recv()
                self.assertEqual((reply[F.SYS_REQID], errno(reply)), (m[F.SYS_REQID], None))
        self.assertNotIn(1, self.sim.service("interfaces").objects)

    def polled_once(self, path, poll_cmd):
        """Starts a run, polls it once, and arms the stale-reply fault: (id, the poll)."""
        rid = self.c.call(F.CMD_START, path, {F.u32_id(1): 9})[F.STD_ID]
        poll = self.c.message(poll_cmd, path, {F.STD_ID: rid})
        self.c.c.send(poll)
        self.c.reply(poll[F.SYS_REQID])
        self.sim.faults.set("stale-reply", 1)
        return rid, poll

    def test_stale_query_poll_after_a_stop(self):
        qid, poll = self.polled_once(C.QUERY_PATH, F.CMD_GETALL)
        self.c.send(F.CMD_CANCEL, C.QUERY_PATH, {F.STD_ID: qid})  # the stop expects no reply
        late = self.c.c.recv()
        self.assertEqual((late[F.SYS_REQID], ids(late[F.STD_OBJS]), late[F.STD_FINISHED]),
                         (poll[F.SYS_REQID], [1, 2, 3], False))

    def test_stale_poll_reply_after_a_cancel(self):
        rid, poll = self.polled_once(C.ACTION_PATH, F.CMD_POLL)
        cancel = self.c.message(F.CMD_CANCEL, C.ACTION_PATH, {F.STD_ID: rid})
        self.c.c.send(cancel)
        got = [self.c.c.recv(), self.c.c.recv()]
        self.assertEqual([m[F.SYS_REQID] for m in got], [cancel[F.SYS_REQID], poll[F.SYS_REQID]])
        self.assertFalse(got[1][F.STD_FINISHED])

    def test_notification_overtakes_the_reply(self):
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000})
        self.sim.faults.set("notify-first", 1)
        add = self.c.message(F.CMD_ADDOBJ, C.INTERFACES_PATH, {NAME: b"fast"})
        self.c.c.send(add)
        note, reply = self.c.c.recv(), self.c.c.recv()
        self.assertEqual((note[F.SYS_CMD], ids(note[F.STD_OBJS])), (F.CMD_NOTIFY, [6]))
        self.assertEqual((reply[F.SYS_REQID], reply[F.STD_ID]), (add[F.SYS_REQID], 6))

    def test_stale_get_all_reply(self):
        first = self.c.message(F.CMD_GETALL, C.INTERFACES_PATH)
        self.c.c.send(first)
        self.c.reply(first[F.SYS_REQID])
        self.sim.faults.set("stale-reply", 1)
        second = self.c.message(F.CMD_GETALL, C.INTERFACES_PATH, {F.STD_SELECTOR: 7})
        self.c.c.send(second)
        got = [self.c.c.recv(), self.c.c.recv()]
        self.assertEqual([m[F.SYS_REQID] for m in got], [second[F.SYS_REQID], first[F.SYS_REQID]])
        self.assertEqual(ids(got[1][F.STD_OBJS]), [1, 2, 3, 4, 5])

    def test_get_all_error_then_recovery(self):
        self.sim.faults.set("getall-error", 2)
        self.assertEqual([errno(self.c.call(F.CMD_GETALL, C.ADDRESSES_PATH)) for _ in range(3)],
                         [F.ERROR_FAILED, F.ERROR_FAILED, None])

    def test_oversized_and_truncated_elements(self):
        for fault in ("oversize-element", "truncated-element"):
            with self.subTest(fault):
                self.sim.faults.set(fault, 1)
                elements, pages = self.c.getall(C.INTERFACES_PATH)
                first, rest = elements[0], elements[1:]
                if fault == "oversize-element":
                    self.assertEqual(len(first[F.string_id(0x7FFF)]), C.OVERSIZE_LEN)
                    self.assertEqual(len(pages[0][F.STD_OBJS]), 1)  # the rest did not fit beside it
                else:
                    self.assertIsInstance(first, bytes)  # no longer a readable message
                self.assertEqual(ids(rest), [2, 3, 4, 5])
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1000, F.SYS_STREAM: True})
        self.c.elements(5)
        self.sim.faults.set("oversize-element", 1)
        self.sim.service("interfaces").churn(3)
        self.c.drain()
        self.assertEqual([len(n[F.STD_OBJS]) for n in self.c.notes], [5, 1, 2])

    def test_big_elements_are_spread_over_messages_that_fit(self):
        self.sim.stop()
        self.start({"tables": [table("wide", (50, 9), [{"raw:1": "ab" * 20000} for _ in range(7)])]})
        c = self.client()
        elements, pages = c.getall((50, 9))
        self.assertEqual(ids(elements), list(range(1, 8)))
        self.assertEqual([len(p[F.STD_OBJS]) for p in pages], [2, 2, 2, 1])
        c.call(F.CMD_SUBSCRIBE, (50, 9), {F.SYS_CREDIT: 1000, F.SYS_STREAM: True})
        self.assertEqual(ids(c.elements(7)), list(range(1, 8)))
        self.assertEqual([len(n[F.STD_OBJS]) for n in c.notes], [2, 2, 2, 1])


class Robustness(ObjectCase):
    def test_odd_requests_get_errors_and_the_device_keeps_answering(self):
        def broken(request):
            return {}["missing"]
        self.sim.device.register((62,), broken)
        cases = (
            ((62,), F.CMD_GET, {}, F.ERROR_FAILED),
            (C.INTERFACES_PATH, F.CMD_GETALL, {F.STD_GETALLID: 12345}, F.ERROR_UNKNOWNID),
            (C.INTERFACES_PATH, F.CMD_GETALL, {F.STD_FILTERS: [b"\x00\x01"]}, None),
            (C.INTERFACES_PATH, F.CMD_GETALL, {F.STD_CONTINUE: b"junk"}, None),
            (C.SETUP_PATH, F.CMD_STEP, {F.STD_STEPID: 2, F.STD_STEPSTATE: b"junk", F.u32_id(2): 1}, None),
            (C.ACTION_PATH, F.CMD_START, {F.u32_id(1): 0xFFFFFFFF}, None),
            (C.QUERY_PATH, F.CMD_GETALL, {F.u32_id(1): 5, F.u32_id(2): 0}, None),
            (C.PORTS_PATH, F.CMD_SUBSCRIBE, {}, F.ERROR_BRKPATH),
        )
        for path, cmd, fields, want in cases:
            with self.subTest(path=path, cmd=F.COMMAND_NAMES.get(cmd, cmd)):
                r = self.c.call(cmd, path, fields)
                self.assertIsNotNone(r)
                self.assertEqual(errno(r), want)
        self.assertEqual(self.sim.service("action").runs[1][1], C.MAX_ACTION_STEPS)
        rows, pages = self.c.getall(C.QUERY_PATH, {F.u32_id(1): 0xFFFFFFFF})
        self.assertEqual(ids(rows), list(range(1, C.MAX_QUERY_ROWS + 1)))
        self.assertEqual([p.get(F.STD_FINISHED) for p in pages], [None] * (len(pages) - 1) + [True])
        self.c.call(F.CMD_SUBSCRIBE, C.INTERFACES_PATH, {F.SYS_CREDIT: 1})
        self.c.send(F.CMD_CREDIT, C.INTERFACES_PATH, {F.SYS_CREDIT: 0xFFFFFFFF})
        self.c.send(F.CMD_CREDIT, C.INTERFACES_PATH, {F.SYS_CREDIT: 0xFFFFFFFF})
        self.c.drain()
        self.assertEqual(self.sim.service("interfaces").subs[0].credit, 0xFFFFFFFF)

    def test_a_message_too_big_for_a_frame_is_dropped_not_fatal(self):
        self.sim.send_to_all(Message({F.SYS_TO: [0, 7], F.SYS_CMD: F.CMD_NOTIFY,
                                      F.raw_array_id(1): [b"x" * 40000, b"y" * 40000]}))
        self.assertEqual(self.c.call(F.CMD_GET, C.IDENTITY_PATH)[model.IDENTITY_NAME], b"devsim")
        self.assertEqual(self.c.notes, [])


class Configuration(unittest.TestCase):
    MODEL = {"tables": [{"name": "vlans", "path": [60, 1], "ordered": True, "page": 2,
                        "unique": "string:1", "template": {"u32:2": 1},
                        "rows": [{"string:1": "v10", "u32:2": 10, "ipv4:0xfeff20": "10.0.0.1",
                                  "raw:4": "0200aa", "u32[]:5": [1, 2]},
                                 {"string:1": "v20", "u32:2": 20}]}],
             "holders": [{"name": "clock", "path": [60, 2], "fields": {"string:1": "UTC"}}],
             "actions": [{"name": "ping", "path": [60, 3], "steps": 2}],
             "queries": [{"name": "scan", "path": [60, 4], "rows": 2}],
             "setups": [{"name": "wizard", "path": [60, 5], "steps": [{"title": "Only", "require": "u32:9"}]}]}

    def test_json_description_makes_the_services(self):
        objs = model.from_json(None, self.MODEL)
        t = objs[(60, 1)]
        self.assertEqual((t.name, t.ordered, t.page, t.unique), ("vlans", True, 2, NAME))
        self.assertEqual(t.objects[1], Message({NAME: b"v10", F.u32_id(2): 10, F.ADDR_IPV4: 0x0100000A,
                                                F.raw_id(4): b"\x02\x00\xaa", F.u32_array_id(5): [1, 2]}))
        self.assertEqual(objs[(60, 2)].fields[NAME], b"UTC")
        self.assertEqual((objs[(60, 3)].steps, objs[(60, 4)].rows), (2, 2))
        self.assertEqual(objs[(60, 5)].steps, [{"title": "Only", "require": F.u32_id(9)}])
        for bad in ({"tables": [{"path": "x"}]}, {"tables": [{"path": [1], "rows": [{"int:1": 2}]}]},
                    {"holders": [{"path": [1], "fields": {"u32:0x1000000": 1}}]},
                    {"holders": [{"path": [1], "fields": {"u32:1": "ten"}}]},
                    {"holders": [{"path": [1], "fields": {"ipv4:1": "10.0.0.256"}}]},
                    {"holders": [{"path": [1], "fields": {"u32[]:1": 5}}]}):
            with self.subTest(bad=bad):
                with self.assertRaises(ValueError):
                    model.from_json(None, bad)

    def test_example_file_loads(self):
        objs = model.load(None, os.path.join(DEVSIM, "objects-example.json"))
        self.assertEqual((objs[(60, 1)].batch, len(objs[(60, 6)].objects), sorted(objs[(60, 7)].children)),
                         (10, 1000, [1, 2]))
        self.assertEqual(objs[(60, 1)].objects[2][F.ADDR_IPV6], ipaddress.IPv6Address("2001:db8::1").packed)

    def test_command_line_with_file_faults_and_port_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            model_file, port_file = os.path.join(tmp, "objects.json"), os.path.join(tmp, "port")
            with open(model_file, "w") as f:
                json.dump(self.MODEL, f)
            p = subprocess.Popen([sys.executable, "-m", "devsim", "--port", "0", "--objects", model_file,
                                  "--fault", "unknownid-first:1", "--port-file", port_file],
                                 cwd=DEVSIM, stderr=subprocess.DEVNULL)
            self.addCleanup(p.wait)
            self.addCleanup(p.terminate)
            deadline = time.monotonic() + 10
            while not os.path.exists(port_file) and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(port_file) as f:
                port = int(f.read())
            link = LinkClient.tcp("127.0.0.1", port)
            self.addCleanup(link.close)
            s = SecureClient(link)
            self.assertTrue(s.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
            c = ObjectClient(s)
            self.assertEqual(errno(c.call(F.CMD_GETALL, (60, 1))), F.ERROR_UNKNOWNID)
            elements, pages = c.getall((60, 1))
            self.assertEqual((ids(elements), len(pages)), ([1, 2], 1))
            self.assertEqual([e[F.STD_NEXTID] for e in elements], [2, NONE])
            self.assertEqual(errno(c.call(F.CMD_GETALL, C.INTERFACES_PATH)), F.ERROR_BRKPATH)


if __name__ == "__main__":
    unittest.main()
