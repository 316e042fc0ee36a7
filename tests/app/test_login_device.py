"""The connect window's login sequence against the simulator over
127.0.0.1: helper_login drives it with a form that prints what the window
shows, and the simulator says what reached it."""

import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import unittest

from devsim import Config, Simulator
from devsim import constants as C
from devsim import fields as F
from devsim import files
from devsim import ombra

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_login" + EXE)
NO_LEGACY = ("router does not support secure connection, please enable Legacy Mode if you want to connect "
             "anyway")


def win(path):
    return "Z:" + path.replace("/", "\\")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def requests_to(sim, path, cmd):
    return [m for m in sim.device.received
            if tuple(m.array(F.SYS_TO)) == tuple(path) and m.u32(F.SYS_CMD, 0) == cmd]


@unittest.skipUnless(EXE and os.path.exists(HELPER), "helper_login not built (Windows only)")
class LoginAgainstTheSimulator(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="login-", dir=os.path.join(BUILD, "bin"))
        self.addCleanup(shutil.rmtree, self.base, True)

    def login(self, address, password, *args, user="admin"):
        run = subprocess.run(RUN + [HELPER, address, win(self.base), user, password] + list(args),
                             capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        out = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        return out, run.stderr.decode("utf-8", "replace")

    def session(self, lines):
        found = [l for l in lines if l.startswith("SESSION ")]
        self.assertEqual(len(found), 1, lines)
        return dict(kv.split("=", 1) for kv in found[0][8:].split(" "))

    def test_secure_login_downloads_and_starts(self):
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw")
            s = self.session(lines)
            self.assertEqual((s["ok"], s["login"], s["password"], s["legacy"], s["link"]),
                             ("1", "admin", "1", "0", "1"), err[-2000:])
            self.assertEqual(s["minimum"], "3.30")
            self.assertIn(("admin", "ec"), sim.logins)
            self.assertTrue(requests_to(sim, C.LOGIN_PATH, C.LOGIN_BOARD_INFO))
            asked = [n for _, n in sim.files.requests]
            self.assertEqual(asked[0], "list")
            self.assertIn("STATUS Downloading descriptors...", lines)
            self.assertIn("run", lines)

    def test_skin_named_at_login_is_fetched(self):
        with Simulator(Config(port=0, users={"admin": "pw"}, board={"skin": "blue"})) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw")
            self.assertIn("STATUS Downloading skin...", lines)
            self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
            self.assertEqual([n for _, n in sim.files.requests][-1], "skins/blue.json")

    def test_refusals(self):
        cases = [
            ("newer program required", Config(port=0, users={"admin": "pw"}, board={"min_version": "3.35"}),
             "pw", [], "router requires newer korvel, please upgrade"),
            ("wrong password", Config(port=0, users={"admin": "pw"}), "nope", [], "wrong username or password"),
            ("legacy-only, Legacy Mode off", Config(port=0, users={"admin": "pw"}, legacy_only=True), "pw", [],
             NO_LEGACY),
            ("legacy-only, wrong password", Config(port=0, users={"admin": "pw"}, legacy_only=True), "nope",
             ["legacy=1"], "wrong username or password"),
        ]
        for name, config, password, extra, error in cases:
            with self.subTest(name), Simulator(config) as sim:
                shutil.rmtree(self.base, True)
                os.makedirs(self.base)
                lines, _ = self.login("127.0.0.1:%d" % sim.port, password, "until=error", *extra)
                self.assertIn("ERROR " + error, lines)
                self.assertFalse([l for l in lines if l.startswith("SESSION")], lines)
                self.assertFalse(sim.files.requests)

    def record(self):
        return os.path.join(self.base, "Trelanic", "Korvel", "securehosts")

    def refusal(self, line, text):
        return ("ERROR router used the salted login before, refusing to connect without it (if the router was "
                "reset or replaced, remove line %d (\"%s\") of %s)" % (line, text, win(self.record())))

    def test_a_device_that_used_the_salted_login_is_refused_the_unsalted_one(self):
        # A salted device, then one with the unsalted login at the same
        # address and port, the address spelled in every way the resolver
        # reads it: none gets an answer to its challenge, so it has nothing
        # to test passwords against.
        with Simulator(Config(port=0, users={"admin": "pw"}, salted=True)) as sim:
            port = sim.port
            lines, err = self.login("127.0.0.1:%d" % port, "pw")
            self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
            self.assertEqual(sim.logins, [("admin", "salted")])
        heard = []
        with Simulator(Config(port=port, users={"admin": "pw"}), log=heard.append) as sim:
            for spelling in ("127.0.0.1", "127.000.000.001", "2130706433", "127.1", "0x7f000001"):
                with self.subTest(spelling):
                    lines, err = self.login("%s:%d" % (spelling, port), "pw", "until=error")
                    self.assertIn(self.refusal(1, "127.0.0.1:%d salted" % port), lines, err[-2000:])
                    self.assertFalse([l for l in lines if l.startswith("SESSION")], lines)
            self.assertEqual(sim.logins, [])
            self.assertTrue([l for l in heard if "secure: login of 'admin'" in l], heard)
            self.assertFalse([l for l in heard if "failed" in l], heard)
        # Another port of the address is another device (a port forward),
        # and keeps the unsalted login.
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw")
            self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
            self.assertEqual(sim.logins, [("admin", "ec")])
            other = sim.port
        with open(self.record()) as f:
            self.assertEqual(f.read(), "127.0.0.1:%d salted\n127.0.0.1:%d\n" % (port, other))

    def test_an_older_record_without_a_port_holds_for_every_port_until_its_line_goes(self):
        os.makedirs(os.path.dirname(self.record()))
        with open(self.record(), "w") as f:
            f.write("router.lan\n127.1 salted\n")
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw", "until=error")
            self.assertIn(self.refusal(2, "127.1 salted"), lines, err[-2000:])
            self.assertEqual(sim.logins, [])
            # What the refusal says to do lets the device in.
            with open(self.record(), "w") as f:
                f.write("router.lan\n")
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw")
            self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])

    def hold(self, name):
        """A process that holds "<name>.lock" and is stuck; the answer lets it go."""
        helper = os.path.join(BUILD, "bin", "helper_securehosts" + EXE)
        holder = subprocess.Popen(RUN + [helper, win(self.base), "hold", name], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def release():
            if not holder.stdin.closed:
                holder.stdin.close()
                holder.wait(timeout=60)
                holder.stdout.close()
                holder.stderr.close()
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline().strip(), b"HELD")
        return release

    def obstruct(self, lock, obstacle):
        if obstacle == "folder":
            os.mkdir(lock)
        elif obstacle == "read-only file":
            open(lock, "w").close()
            os.chmod(lock, 0o444)
        else:
            return self.hold(os.path.basename(lock)[:-len(".lock")])
        return lambda: None

    def test_a_salted_login_is_recorded_whatever_holds_the_lock(self):
        # A folder or a read-only file of the lock's name, or a process that
        # holds it and is stuck: the salted login still goes into the record,
        # and the next process refuses the unsalted one there.
        for obstacle in ("folder", "read-only file", "stuck process"):
            with self.subTest(obstacle):
                shutil.rmtree(self.base, True)
                os.makedirs(os.path.dirname(self.record()))
                release = self.obstruct(self.record() + ".lock", obstacle)
                with Simulator(Config(port=0, users={"admin": "pw"}, salted=True)) as sim:
                    port = sim.port
                    lines, err = self.login("127.0.0.1:%d" % port, "pw")
                    self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
                with Simulator(Config(port=port, users={"admin": "pw"})) as sim:
                    lines, err = self.login("127.0.0.1:%d" % port, "pw", "until=error")
                    self.assertIn(self.refusal(1, "127.0.0.1:%d salted" % port), lines, err[-2000:])
                    self.assertEqual(sim.logins, [])
                release()

    def test_a_proof_waiting_for_the_lock_is_recorded_at_exit(self):
        # A process that ends while another holds the lock (a login, then
        # at once Exit or a hand-off) still leaves its proof in the record.
        helper = os.path.join(BUILD, "bin", "helper_securehosts" + EXE)
        os.makedirs(os.path.dirname(self.record()))
        release = self.hold("securehosts")
        run = subprocess.run(RUN + [helper, win(self.base), "300", "1", "exit"], capture_output=True, timeout=300)
        # 3: it ended with the proof still waiting, as this case means to.
        self.assertEqual(run.returncode, 3, run.stderr[-2000:])
        release()
        with open(self.record()) as f:
            self.assertEqual(f.read().splitlines(), ["127.0.1.44:8291"])

    def test_processes_that_record_at_once_lose_no_line(self):
        # Connect To All and hand-offs: several processes note logins at the
        # same moment.
        helper = os.path.join(BUILD, "bin", "helper_securehosts" + EXE)
        runs = [subprocess.Popen(RUN + [helper, win(self.base), str(1000 + 100 * i), "25"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for i in range(8)]
        for run in runs:
            _, err = run.communicate(timeout=300)
            self.assertEqual(run.returncode, 0, err[-2000:])
        with open(self.record()) as f:
            recorded = f.read().splitlines()
        numbers = [1000 + 100 * i + n for i in range(8) for n in range(25)]
        wanted = ["127.0.%d.%d:8291" % (k >> 8, k & 255) for k in numbers]
        self.assertEqual(sorted(recorded), sorted(wanted))

    def test_the_cache_key_is_made_once_protected_and_shared(self):
        # Processes that start at once (Connect To All) take one key; it
        # lies protected, not in the clear, and names the same folders in
        # every later process until it goes.
        helper = os.path.join(BUILD, "bin", "helper_securehosts" + EXE)
        key = os.path.join(self.base, "Trelanic", "Korvel", "cachekey")

        def tags(n):
            def start():
                return subprocess.Popen(RUN + [helper, win(self.base), "tag"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

            runs = [start() for _ in range(n)]
            done = [run.communicate(timeout=300) for run in runs]
            # The helper prints a line on every path, a crash report included:
            # an exit without a byte on either stream never reached it (Wine
            # failed to start it, seen once on a loaded machine), and is
            # started again once.
            for i, (run, (out, err)) in enumerate(zip(runs, done)):
                if run.returncode != 0 and not out and not err:
                    runs[i] = start()
                    done[i] = runs[i].communicate(timeout=300)
            said = [out.decode().strip() for out, _ in done]
            failed = [(run.returncode, said[i], err.decode(errors="replace")[-1500:])
                      for i, (run, (_, err)) in enumerate(zip(runs, done)) if not said[i].startswith("TAG ")]
            self.assertFalse(failed, failed)
            return set(said)

        first = tags(6)
        self.assertEqual(len(first), 1, first)
        with open(key, "rb") as f:
            stored = f.read()
        self.assertGreater(len(stored), 32)
        self.assertEqual(tags(1), first)
        for name, damage in (("gone", None), ("damaged", b"not a protected key")):
            with self.subTest(name):
                os.remove(key)
                if damage:
                    with open(key, "wb") as f:
                        f.write(damage)
                again = tags(1)
                self.assertNotEqual(again, first)
                self.assertEqual(tags(1), again)
                first = again

    def test_the_cache_key_is_made_whatever_holds_its_lock(self):
        # A lock no process can hold is no turn to wait for: the key is made
        # without it. A stuck holder keeps no process waiting for long: the
        # key made is read without the lock, and before there is one the
        # session keeps no files.
        helper = os.path.join(BUILD, "bin", "helper_securehosts" + EXE)
        key = os.path.join(self.base, "Trelanic", "Korvel", "cachekey")

        def tag():
            run = subprocess.run(RUN + [helper, win(self.base), "tag"], capture_output=True, timeout=300)
            return run.stdout.decode().strip().splitlines()[-1]

        for obstacle in ("folder", "read-only file"):
            with self.subTest(obstacle):
                shutil.rmtree(self.base, True)
                os.makedirs(os.path.dirname(key))
                self.obstruct(key + ".lock", obstacle)
                first = tag()
                self.assertTrue(first.startswith("TAG "), first)
                self.assertEqual(tag(), first)
        with self.subTest("stuck process"):
            shutil.rmtree(self.base, True)
            os.makedirs(os.path.dirname(key))
            release = self.hold("cachekey")
            self.assertEqual(tag(), "NO KEY")
            release()
            made = tag()
            self.assertTrue(made.startswith("TAG "), made)
            release = self.hold("cachekey")
            self.assertEqual(tag(), made)
            release()

    def test_legacy_only_device_takes_the_md5_answer(self):
        with Simulator(Config(port=0, users={"admin": "pw"}, legacy_only=True)) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw", "legacy=1")
            self.assertIn("STATUS Logging in without a secure connection (Legacy Mode)...", lines)
            s = self.session(lines)
            self.assertEqual(s["ok"], "1", err[-2000:])
            self.assertEqual(sim.board.answers, [("admin", True)])
            self.assertIn(("admin", "legacy-md5"), sim.logins)
            # The answer went to [13, 4] as command 1 after the challenge (command 4).
            self.assertTrue(requests_to(sim, C.LOGIN_PATH, C.LOGIN_CHALLENGE))
            answer = requests_to(sim, C.LOGIN_PATH, C.LOGIN_ANSWER)[0]
            self.assertEqual(len(answer.get(F.raw_id(10))), 17)

    def test_through_an_ombra_agent(self):
        behind = Simulator(Config(port=0, users={"admin": "pw"}, board={"identity": "behind"}))
        behind.start()
        self.addCleanup(behind.stop)
        mac = bytes.fromhex("020000000002")
        agent = {"devices": {mac: behind}, "neighbours": [ombra.neighbour(mac, "behind")]}
        for check in (ombra.CHECK_OK, ombra.CHECK_ASK):
            with self.subTest(check=check), Simulator(Config(port=0, users={"admin": "pw"},
                                                             ombra=dict(agent, check=check))) as sim:
                del behind.files.requests[:]
                lines, err = self.login("127.0.0.1:%d" % sim.port, "pw", "ombra=02:00:00:00:00:02")
                self.assertIn("AGENT ready", lines, err[-2000:])
                self.assertTrue([l for l in lines if l.startswith("NEIGHBOURS ")], lines)
                s = self.session(lines)
                self.assertEqual(s["ok"], "1", err[-2000:])
                self.assertIn(("admin+r", "ec"), sim.logins)  # the agent is logged in to as "admin+r"
                self.assertEqual(sim.relay.requests, [(mac, "admin", True)])
                self.assertIn(("admin", "relay"), behind.logins)
                # The descriptions came from the device behind the agent.
                self.assertEqual([n for _, n in behind.files.requests][0], "list")
                self.assertFalse(sim.files.requests)
                # The discovery stopped before the target's connect.
                self.assertEqual(sim.ombra_discovery.stopped, sim.ombra_discovery.started[:1])

    def test_a_session_through_an_agent_in_a_new_window_fetches_from_the_device_behind(self):
        """Only the agent proved itself: the files of the device behind it
        serve the session that fetched them, and the process that takes the
        session over fetches them again, from that device."""
        behind = Simulator(Config(port=0, users={"admin": "pw"}, board={"identity": "behind"}))
        behind.start()
        self.addCleanup(behind.stop)
        mac = bytes.fromhex("020000000002")
        agent = {"devices": {mac: behind}, "neighbours": [ombra.neighbour(mac, "behind")]}
        with Simulator(Config(port=0, users={"admin": "pw"}, ombra=agent)) as sim:
            lines, err = self.login("127.0.0.1:%d" % sim.port, "pw", "ombra=02:00:00:00:00:02", "newwindow=1")
            self.assertIn("CHILD ok=1 link=1 legacy=0", lines, err[-2000:])
            # The child takes the list as handed over and fetches every file.
            asked = [n for _, n in behind.files.requests]
            self.assertEqual((asked.count("list"), asked.count("dravens.jg.gz")), (1, 2), asked)
            self.assertFalse(sim.files.requests)
            self.assertFalse([d for d, _, names in os.walk(self.base) for n in names if n.endswith(".crc")])

    def test_open_in_new_window_moves_the_link_without_a_second_login(self):
        for name, config, extra, legacy in [
                ("secure", Config(port=0, users={"admin": "pw"}), [], "0"),
                ("legacy", Config(port=0, users={"admin": "pw"}, legacy_only=True), ["legacy=1"], "1")]:
            with self.subTest(name), Simulator(config) as sim:
                shutil.rmtree(self.base, True)
                os.makedirs(self.base)
                lines, err = self.login("127.0.0.1:%d" % sim.port, "pw", "newwindow=1", *extra)
                self.assertIn("HANDOFF 127.0.0.1:%d" % sim.port, lines, err[-2000:])
                self.assertIn("CHILD ok=1 link=1 legacy=" + legacy, lines, err[-2000:])
                self.assertFalse([l for l in lines if l.startswith("SESSION")])
                self.assertEqual(len(sim.logins), 1 if name == "secure" else 2, sim.logins)
                # The child keeps its files where the parent's login earned it:
                # the device's folder for the proven credential, or a folder
                # of its own after a login that proved nothing.
                loaded = [l for l in lines if l.startswith("loading ")]
                folder = (r"\\ip~127\.0\.0\.1~%d@admin~[0-9a-f]{32}\\" % sim.port if name == "secure"
                          else r"\\session~\d+\\")
                self.assertTrue(loaded and all(re.search(folder, l) for l in loaded), loaded)
                # The child's dump of what it received shows the login, not
                # the password or the session keys.
                self.assertIn("recvd:", lines)
                dump = lines[lines.index("recvd:"):]
                self.assertTrue([l for l in dump if "[global(1)]=admin" in l], dump)
                self.assertFalse([l for l in dump if "global(3)" in l or "global(1018)" in l or "]=pw" in l], dump)

    def test_a_handed_over_session_fetches_cached_descriptions_that_do_not_load_again(self):
        # The first hand-off fills the cache. Then its dravens.jg no longer
        # loads while its side file still vouches for it: the parent, which
        # loads nothing itself, hands it over as cached, and the child empties
        # the folder and fetches everything again over its link, once, as the
        # connect window would, before it starts.
        with Simulator(Config(port=0, users={"admin": "pw"})) as sim:
            address = "127.0.0.1:%d" % sim.port
            lines, err = self.login(address, "pw", "newwindow=1")
            self.assertIn("CHILD ok=1 link=1 legacy=0", lines, err[-2000:])
            cached = [os.path.join(d, "dravens.jg") for d, _, names in os.walk(self.base) if "dravens.jg" in names]
            self.assertEqual(len(cached), 1, cached)
            with open(cached[0], "wb") as f:
                f.write(b"[{name:'Cut'")
            del sim.files.requests[:]
            lines, err = self.login(address, "pw", "newwindow=1")
            self.assertIn("descriptions from the cache did not load: fetching them again", lines, err[-2000:])
            self.assertIn("CHILD ok=1 link=1 legacy=0", lines, err[-2000:])
            asked = [n for _, n in sim.files.requests]
            self.assertEqual(asked.count("list"), 2, asked)  # the parent's, then the child's
            self.assertEqual(asked.count("dravens.jg"), 1, asked)
            with open(cached[0], "rb") as f:
                self.assertNotEqual(f.read(), b"[{name:'Cut'")

    def loaded(self, lines, name):
        """The bytes of the file of that name the session loaded."""
        paths = [l[len("loading "):] for l in lines if l.startswith("loading ") and l.endswith("\\" + name)]
        self.assertEqual(len(paths), 1, lines)
        with open(paths[0][2:].replace("\\", "/"), "rb") as f:
            return f.read()

    def test_a_device_that_did_not_prove_itself_plants_nothing_at_its_address(self):
        """A device at an address, then the genuine device at the same
        address and port: the first serves a description of its own (its
        launcher entry "PLANTED BY DEVICE") under the genuine file's crc,
        forged in the file or in a field of its gzip header. Its files serve
        its own session; the genuine device's session loads the genuine
        file, whether the first device's login proved nothing (the legacy
        channel, here with a device that takes any answer) or proved it for
        another account."""
        cases = [("legacy", fault) for fault in ("file-forged", "file-forged-gzip", "file-forged-gzip-name",
                                                 "file-forged-gzip-comment", "file-forged-gzip-extra")]
        cases.append(("other account", "file-forged-gzip-comment"))
        for hostile, fault in cases:
            with self.subTest(hostile=hostile, fault=fault):
                shutil.rmtree(self.base, True)
                os.makedirs(self.base)
                if hostile == "legacy":
                    config = Config(port=0, users={}, legacy_only=True, faults=(fault, "login-any-answer"))
                    args, user = ["legacy=1"], "admin"
                else:
                    config = Config(port=0, users={"guest": "guest"}, faults=(fault,))
                    args, user = [], "guest"
                with Simulator(config) as sim:
                    port = sim.port
                    lines, err = self.login("127.0.0.1:%d" % port, "pw" if user == "admin" else "guest", *args,
                                            user=user)
                    self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
                    self.assertIn(files.FORGED_LABEL.encode(), self.loaded(lines, files.FORGED_NAME))
                with Simulator(Config(port=port, users={"admin": "pw"})) as sim:
                    lines, err = self.login("127.0.0.1:%d" % port, "pw")
                    self.assertEqual(self.session(lines)["ok"], "1", err[-2000:])
                    self.assertEqual(self.loaded(lines, files.FORGED_NAME),
                                     sim.files.lookup(files.FORGED_NAME)[0])

    def test_refused_connect_counts_down_and_retries(self):
        lines, err = self.login("127.0.0.1:%d" % free_port(), "pw", "run=8000")
        countdown = [l for l in lines if l.startswith("STATUS could not connect to")]
        self.assertTrue(countdown, lines)
        self.assertTrue(countdown[0].endswith(". Will retry in 5 seconds"), countdown[0])
        self.assertIn(countdown[0].replace("5 seconds", "0 seconds"), lines)
        self.assertIn("Reconnecting....", lines)
        self.assertGreaterEqual(len([l for l in lines if l.startswith("STATUS Connecting to")]), 2)


if __name__ == "__main__":
    unittest.main()
