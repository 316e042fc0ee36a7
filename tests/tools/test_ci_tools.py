"""The CI's own tools on small made-up inputs: the summary must not let a
skipped suite, a crashed or stuck fuzzer or a failed check pass, the layer
check must name each upward include, each of our headers named other than
from the root in quotes and each call of an object into a higher folder, and
the format check each file the formatter would change."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = pathlib.Path(os.environ.get("KORVEL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
SUMMARY = ROOT / "tools" / "test-summary"
LAYERS = ROOT / "tools" / "check-layers"
FORMAT = ROOT / "tools" / "check-format"


def temp_dir(test, prefix):
    """A fresh folder removed when the test ends."""
    path = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    test.addCleanup(shutil.rmtree, path, ignore_errors=True)
    return path


def ctest_log(*tests):
    """A verbose CTest log of (name, verdict, output lines) tests."""
    lines = []
    for number, (name, verdict, body) in enumerate(tests, 1):
        lines += [f"{number}: {line}" for line in body]
        lines.append(f"{number}/{len(tests)} Test #{number}: {name} {'.' * 20}   {verdict}    0.10 sec")
    return "\n".join(lines) + "\n"


GTEST_OK = ["[==========] 2 tests ran.", "[  PASSED  ] 2 tests."]
GTEST_SKIP = ["[==========] 3 tests ran.", "[  PASSED  ] 2 tests.", "[  SKIPPED ] 1 test, listed below:",
              "[  SKIPPED ] Suite.Case"]
UNIT_SKIP = ["test_a (m.C.test_a) ... ok", "test_b (m.C.test_b) ... skipped 'helper missing'",
             "", "Ran 2 tests in 0.1s", "", "OK (skipped=1)"]
FUZZ_OK = ["Done 100 runs", "stat::number_of_executed_units: 100", "fuzzer exit status: 0"]
FUZZ_FORKED = ["#5: cov: 10 ft: 12 corp: 3 exec/s 0 oom/timeout/crash: 0/0/0 time: 0s job: 1 dft_time: 0",
               "#73837: cov: 62 ft: 63 corp: 26 exec/s 3622 oom/timeout/crash: {} time: 20s job: 5 dft_time: 0",
               "INFO: exiting: 0 time: 20s", "fuzzer exit status: 0"]
E2E_OK = ["journey connect: passed", "journey exit: passed", "journeys done"]


class Summary(unittest.TestCase):
    def setUp(self):
        self.out = temp_dir(self, "korvel-summary-")

    def run_summary(self, files):
        for name, text in files.items():
            (self.out / name).write_text(text)
        run = subprocess.run([sys.executable, str(SUMMARY), str(self.out)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_verdicts(self):
        # (what the logs hold, passes, words the report must hold)
        cases = [
            ("clean run", {"ctest-host.log": ctest_log(("core", "Passed", GTEST_OK)),
                           "fuzz-message.log": "\n".join(FUZZ_OK)}, True, ["3 passed, 0 failed"]),
            ("python suite skipping where none is expected",
             {"ctest-host.log": ctest_log(("py_core_test_png", "Passed", UNIT_SKIP))}, False,
             ["py_core_test_png: 1 skipped, not expected (helper missing)", "1 skipped"]),
            ("python suite skipping where that is expected",
             {"ctest-host.log": ctest_log(("py_api_test_maclink", "Passed", UNIT_SKIP))}, True,
             ["1 passed, 0 failed", "1 skipped"]),
            ("the same suite in a build that has its helpers",
             {"ctest-win64.log": ctest_log(("py_api_test_maclink", "Passed", UNIT_SKIP))}, False,
             ["not expected"]),
            ("gtest case skipped", {"ctest-host.log": ctest_log(("core", "Passed", GTEST_SKIP))}, False,
             ["host/core: 1 skipped, not expected"]),
            ("fuzzer stuck on one input",
             {"fuzz-message.log": "ALARM: working on the last Unit for 11 seconds\n"
                                  "==1== ERROR: libFuzzer: timeout after 11 seconds\nfuzzer exit status: 70\n"},
             False, ["fuzz message: an input ran past the time limit"]),
            ("fuzzer ending badly without a report",
             {"fuzz-png.log": "stat::number_of_executed_units: 5\nfuzzer exit status: 1\n"}, False,
             ["fuzz png: exit status 1"]),
            ("forking fuzzer", {"fuzz-services.log": "\n".join(FUZZ_FORKED).format("0/0/0")}, True,
             ["fuzz services: 73837 executions, no crash"]),
            ("forking fuzzer whose job crashed", {"fuzz-services.log": "\n".join(FUZZ_FORKED).format("0/0/1")},
             False, ["fuzz services: a job ran out of memory or time or crashed"]),
            ("Windows suites and journeys",
             {"ctest-win64.log": ctest_log(("core", "Passed", GTEST_OK)), "e2e.log": "\n".join(E2E_OK)}, True,
             ["4 passed, 0 failed"]),
            ("Windows suites without journeys", {"ctest-win64.log": ctest_log(("core", "Passed", GTEST_OK))},
             False, ["end-to-end: no "]),
            ("a failed journey", {"e2e.log": "journey exit: FAILED: exit status 5\n    capture x.png\njourneys done"},
             False, ["journey exit: exit status 5", "capture x.png"]),
            ("journeys that did not finish", {"e2e.log": "journey connect: passed\n"}, False,
             ["end-to-end: the journeys did not finish"]),
            ("failed source check", {"check-layers.log": "core/a.h:2: core may not include ...\ncheck exit status: 1\n"},
             False, ["check-layers: see"]),
            ("failed format check",
             {"check-format.log": "core/a.cpp:3:9: error: code should be clang-formatted [-Wclang-format-violations]\n"
                                  "check-format: 1 of 9 file(s) not formatted\ncheck exit status: 1\n",
              "check-layers.log": "check-layers: 0 violation(s)\ncheck exit status: 0\n"},
             False, ["check-format: see", "1 passed, 1 failed"]),
            ("passed source check", {"check-layers.log": "check-layers: 0 violation(s)\ncheck exit status: 0\n",
                                     "ctest-host.log": ctest_log(("core", "Passed", GTEST_OK))}, True,
             ["3 passed, 0 failed"]),
        ]
        for name, files, passes, words in cases:
            with self.subTest(name):
                for f in self.out.iterdir():
                    f.unlink()
                code, text = self.run_summary(files)
                self.assertEqual(code == 0, passes, text)
                for w in words:
                    self.assertIn(w, text)


class Layers(unittest.TestCase):
    def setUp(self):
        self.root = temp_dir(self, "korvel-layers-")

    def write(self, path, text):
        p = self.root / path
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(textwrap.dedent(text))

    def check(self):
        run = subprocess.run([sys.executable, str(LAYERS), str(self.root)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_downward_includes_pass(self):
        self.write("core/a.h", '#include <vector>\n#include "core/b.h"\n#include "neighbour.h"\n')
        self.write("qaw/window/w.cpp", '#include "qaw/gdi/dc.h"\n#include "qaw/persist/settings.h"\n')
        self.write("api/connection/link.cpp", '#include "crypto/cbc.h"\n#include "core/a.h"\n')
        self.write("api/connection/win/link.cpp", '#include "qaw/window/window.h"\n#include "api/connection/win/tcp.h"\n')
        self.write("api/connection/win/tcp.cpp", '#include "api/connection/looper.h"\n#include "core/a.h"\n')
        self.write("api/window/w.cpp", '#include "api/object/o.h"\n#include "api/form/v.h"\n#include "api/window/x.h"\n')
        self.write("gen/slots/k.cpp", '#include "gen/reader.h"\n#include "gen/type/type.h"\n#include "gen/service/s.h"\n')
        self.write("tests/core/t.cpp", '#include "app/main.h"\n#include "app/main/mainwindow.h"\n')
        self.write("tests/gen/deep/t.cpp", '#include "gen/slots/k.h"\n')
        self.write("qaw/startup/timers.cpp", '#include "qaw/window/timer.h"\n')
        self.write("app/main.cpp", '#include "gen/model.h"\n#include "app/sessionstart/p.h"\n')
        self.write("app/win/main.cpp", '#include "qaw/startup/timers.h"\n#include "app/win/datafolder.h"\n')
        # Written through a macro the file defines, an include is checked as any other.
        self.write("gen/type/t.cpp", '#define KIND_HEADER "gen/reader.h"\n#include KIND_HEADER\n')
        self.write("app/main/m.cpp", '#include "app/connect/c.h"\n#include "app/local/l.h"\n#include "app/crash.h"\n')
        self.write("app/win/crash.cpp", '#include "app/crash.h"\n#include "app/sessionstart/p.h"\n')
        code, text = self.check()
        self.assertEqual(code, 0, text)

    def test_each_upward_include_is_named_with_its_line(self):
        self.write("core/a.h", '// top\n#include "core/b.h"\n  #  include "crypto/digest.h"\n')
        self.write("qaw/gdi/dc.cpp", '#include "qaw/window/window.h"\n')
        self.write("qaw/persist/settings.cpp", '\n\n#include "qaw/window/loop.h"\n')
        self.write("api/connection/link.cpp", '#include "app/crash.h"\n#include "gen/model.h"\n')
        self.write("odd/thing.cpp", '#include "core/a.h"\n')
        code, text = self.check()
        self.assertNotEqual(code, 0)
        for where in ["core/a.h:3: core may not include crypto/digest.h",
                      "qaw/gdi/dc.cpp:1: qaw/gdi may not include qaw/window/window.h",
                      "qaw/persist/settings.cpp:3: qaw/persist may not include qaw/window/loop.h",
                      "api/connection/link.cpp:1: api/connection may not include app/crash.h (app)",
                      "api/connection/link.cpp:2: api/connection may not include gen/model.h (gen)",
                      "odd/thing.cpp:1: no layer for folder odd"]:
            self.assertIn(where, text)
        self.assertNotIn("core/a.h:2", text)

    def test_folders_inside_a_top_folder_only_look_down(self):
        # (file, its includes, the report of each include against the order)
        cases = [
            ("api/object/query.cpp", ["api/container/objectmap.h"],
             "api/object may not include api/container/objectmap.h (api/container)"),
            ("api/container/map.cpp", ["api/window/tablepane.h"],
             "api/container may not include api/window/tablepane.h (api/window)"),
            ("api/login/login.cpp", ["api/download/download.h"],
             "api/login may not include api/download/download.h (api/download)"),
            ("api/connection/win/tcp.cpp", ["api/object/o.h"],
             "api/connection may not include api/object/o.h (api/object)"),
            ("app/connect/connectwindow.cpp", ["app/main/art.h"],
             "app/connect may not include app/main/art.h (app/main)"),
            ("app/crash.cpp", ["app/local/version.h"], "app may not include app/local/version.h (app/local)"),
            ("app/win/crash.cpp", ["app/local/version.h"], "app may not include app/local/version.h (app/local)"),
            ("app/local/names.cpp", ["app/devicetools/filedrop.h"],
             "app/local may not include app/devicetools/filedrop.h (app/devicetools)"),
            ("gen/type/containers.h", ["gen/slots/groups.h"],
             "gen/type may not include gen/slots/groups.h (gen/slots)"),
            ("gen/service.cpp", ["gen/type/type.h"], "gen may not include gen/type/type.h (gen/type)"),
            ("core/graphmodel.cpp", ["core/convert/convertor.h"],
             "core may not include core/convert/convertor.h (core/convert)"),
            ("qaw/widget/button.cpp", ["qaw/table/table.h"],
             "qaw/widget may not include qaw/table/table.h (qaw/table)"),
            ("api/window/w.cpp", ["api/object/o.h", "api/novel/n.h"],
             "api/window may not include api/novel/n.h (api/novel)"),
        ]
        for source, includes, report in cases:
            with self.subTest(source):
                for f in self.root.iterdir():
                    shutil.rmtree(f)
                self.write(source, "".join(f'#include "{i}"\n' for i in includes))
                code, text = self.check()
                self.assertNotEqual(code, 0, text)
                self.assertIn(f"{source}:{len(includes)}: {report}", text)
                self.assertIn("check-layers: 1 violation(s)", text)

    def test_includes_through_macros_are_followed_or_named(self):
        # (file, its text, the report)
        cases = [
            ("core/a.cpp", '#define HEADER "crypto/digest.h"\n#include HEADER\n',
             "core/a.cpp:2: core may not include crypto/digest.h (crypto)"),
            ("api/object/o.cpp", '#define HEADER <api/container/objectmap.h>\n#  include HEADER\n',
             "api/object/o.cpp:2: api/object names our own header api/container/objectmap.h in angle brackets"),
            ("gen/type/t.cpp", '#include "gen/type/defs.h"\n#include SLOT_HEADER\n',
             "gen/type/t.cpp:2: gen/type includes through the macro SLOT_HEADER, which names no header in this "
             "file (write the header's name)"),
        ]
        for source, text, report in cases:
            with self.subTest(source):
                self.write(source, text)
                code, out = self.check()
                (self.root / source).unlink()
                self.assertNotEqual(code, 0, out)
                self.assertIn(report, out)
                self.assertIn("check-layers: 1 violation(s)", out)

    def test_includes_are_read_through_comments_and_joined_lines(self):
        # (file, its text, the report, or None where nothing is wrong)
        cases = [
            ("core/a.cpp", '#include "core/b.h"\n#include /*c*/ "crypto/digest.h"\n',
             "core/a.cpp:2: core may not include crypto/digest.h (crypto)"),
            ("core/a.cpp", '# /* a */ include/**/"crypto/digest.h" // why\n',
             "core/a.cpp:1: core may not include crypto/digest.h (crypto)"),
            ("core/a.cpp", '\n#include \\\n    "crypto/digest.h"\n',
             "core/a.cpp:2: core may not include crypto/digest.h (crypto)"),
            ("core/a.cpp", '#inc\\\nlude "crypto/digest.h"\n',
             "core/a.cpp:1: core may not include crypto/digest.h (crypto)"),
            ("core/a.cpp", '#include /* one\n  two */ "core/b.h"\n#include "crypto/x.h"\n',
             "core/a.cpp:3: core may not include crypto/x.h (crypto)"),
            ("api/object/o.cpp", '#define HEADER /* c */ \\\n  "api/container/objectmap.h"\n#include HEADER\n',
             "api/object/o.cpp:3: api/object may not include api/container/objectmap.h (api/container)"),
            # What a comment or a text holds is not an include.
            ("core/a.cpp", '// #include "crypto/digest.h"\n/*\n#include "crypto/digest.h"\n*/\n', None),
            ("core/a.cpp", 'char const* u = "http://x/*";\n#include "core/b.h"\nint n = 1\'000; // */\n', None),
            ("core/a.cpp", '// a comment that goes on \\\n#include "crypto/digest.h"\n', None),
        ]
        for source, text, report in cases:
            with self.subTest(text=text):
                self.write(source, text)
                code, out = self.check()
                (self.root / source).unlink()
                if report is None:
                    self.assertEqual(code, 0, out)
                    continue
                self.assertNotEqual(code, 0, out)
                self.assertIn(report, out)
                self.assertIn("check-layers: 1 violation(s)", out)

    def test_portable_sources_include_no_windows_only_header(self):
        # (file, its include, whether that is refused)
        cases = [
            ("api/connection/platform.cpp", "api/connection/win/platform.h", True),
            ("api/connection/platform.h", "api/connection/win/platform.h", True),
            ("app/main/safemode.cpp", "app/main/win/mainwindow.h", True),
            ("app/cache.cpp", "app/win/datafolder.h", True),
            ("gen/slots/flags.cpp", "qaw/window/flags.h", True),
            ("app/local/names.cpp", "api/window/tablepane.h", True),
            ("api/connection/win/tcp.cpp", "api/connection/win/platform.h", False),
            ("app/win/cache.cpp", "app/win/datafolder.h", False),
            ("api/form/pane.cpp", "qaw/window/window.h", False),
            ("gen/slots/win/views.cpp", "api/form/objectpane.h", False),
            # The tests and tools are not the program's portable code.
            ("tests/gen/helper.cpp", "qaw/window/flags.h", False),
        ]
        for source, include, refused in cases:
            with self.subTest(source):
                self.write(source, f'#include "core/a.h"\n#include "{include}"\n')
                code, out = self.check()
                (self.root / source).unlink()
                if refused:
                    self.assertNotEqual(code, 0, out)
                    self.assertIn(f"{source}:2: ", out)
                    self.assertIn(f"is portable and may not include the Windows-only {include}", out)
                    self.assertIn("check-layers: 1 violation(s)", out)
                else:
                    self.assertEqual(code, 0, out)

    def test_folder_outside_the_order_is_named(self):
        self.write("api/novel/thing.cpp", '#include "core/a.h"\n')
        self.write("gen/slots/win/view.cpp", '#include "gen/type/type.h"\n')
        code, text = self.check()
        self.assertNotEqual(code, 0)
        self.assertIn("api/novel/thing.cpp:1: no layer for folder api/novel", text)
        self.assertIn("check-layers: 1 violation(s)", text)


    def test_own_headers_are_named_from_the_root_in_quotes(self):
        # (file, its include, the report); the headers named exist, so a name
        # written relative to the file finds one of ours.
        self.write("qaw/window/window.h", "")
        self.write("qaw/table/table.h", "")
        self.write("tests/support/pump.h", "")
        cases = [
            ("qaw/table/input.cpp", '"../table/table.h"',
             'qaw/table names ../table/table.h relative to its own folder (write "qaw/table/table.h")'),
            ("qaw/table/paint.cpp", '"table.h"',
             'qaw/table names table.h relative to its own folder (write "qaw/table/table.h")'),
            ("qaw/table/rows.cpp", '"./table.h"',
             'qaw/table names ./table.h relative to its own folder (write "qaw/table/table.h")'),
            ("app/main/m.cpp", "<qaw/window/window.h>",
             'app/main names our own header qaw/window/window.h in angle brackets (write "qaw/window/window.h")'),
            # Above the layers the spelling still holds.
            ("tests/gen/t.cpp", '"../support/pump.h"',
             'tests/gen names ../support/pump.h relative to its own folder (write "tests/support/pump.h")'),
            # Written relatively, an upward include would pass the layer rule.
            ("qaw/window/w.cpp", '"../table/table.h"', "qaw/window names ../table/table.h relative"),
        ]
        for source, include, report in cases:
            with self.subTest(source):
                self.write(source, f"#include <vector>\n#include {include}\n")
                code, text = self.check()
                (self.root / source).unlink()
                self.assertNotEqual(code, 0, text)
                self.assertIn(f"{source}:2: {report}", text)
                self.assertIn("check-layers: 1 violation(s)", text)
        code, text = self.check()
        self.assertEqual(code, 0, text)


class Symbols(unittest.TestCase):
    """tools/check-layers --symbols on objects compiled from small sources,
    laid out as CMake lays out a build folder."""

    def setUp(self):
        self.build = temp_dir(self, "korvel-symbols-")

    def compile(self, sources):
        """{root-relative source: C++ text}, each compiled to its object."""
        runs = []
        for source, text in sources.items():
            target = source.split("/")[0]
            obj = self.build / "CMakeFiles" / f"korvel_{target}.dir" / f"{source}.o"
            obj.parent.mkdir(parents=True, exist_ok=True)
            src = self.build / "src" / source
            src.parent.mkdir(parents=True, exist_ok=True)
            src.write_text(textwrap.dedent(text))
            runs.append(subprocess.Popen(["c++", "-c", "-o", str(obj), str(src)]))
        for run in runs:
            self.assertEqual(run.wait(), 0)

    def check(self):
        run = subprocess.run([sys.executable, str(LAYERS), "--symbols", str(self.build), str(self.build / "src")],
                             capture_output=True, text=True)
        return run.returncode, run.stdout

    # A small program in the shape of gen: the types read fields, the field
    # kinds stand above them.
    BASE = {
        "core/text.cpp": """
            #include <string.h>
            unsigned textLength(char const* s) { return strlen(s); }
            """,
        "gen/type/slot.cpp": """
            struct JSNode;
            struct Slot;
            unsigned textLength(char const* s);
            Slot* (*slotMaker)(JSNode const*);
            Slot* createSlotFromNode(JSNode const* node) { return slotMaker(node); }
            unsigned nameLength(char const* name) { return textLength(name); }
            """,
        "gen/slots/factory.cpp": """
            struct JSNode;
            struct Slot {};
            Slot* createSlotFromNode(JSNode const* node);
            Slot* makeKind(JSNode const*) { static Slot s; return &s; }
            extern Slot* (*slotMaker)(JSNode const*);
            void installSlotKinds() { slotMaker = makeKind; }
            Slot* readChild(JSNode const* node) { return createSlotFromNode(node); }
            """,
        "app/main.cpp": """
            void installSlotKinds();
            unsigned nameLength(char const* name);
            int start() { installSlotKinds(); return nameLength("x"); }
            """,
        # Tests use anything, and what they define excuses nothing.
        "tests/gen/t.cpp": """
            struct JSNode;
            struct Slot;
            Slot* makeKind(JSNode const*);
            unsigned textLength(char const* s) { return 0; }
            void* probe() { return (void*)makeKind; }
            """,
    }

    def test_downward_calls_pass(self):
        self.compile(self.BASE)
        code, text = self.check()
        self.assertEqual(code, 0, text)
        self.assertIn("check-layers: 0 violation(s)", text)

    def test_each_upward_call_is_named(self):
        # (what is planted, the report)
        cases = [
            ("gen/type/type.cpp", """
                struct JSNode;
                struct Slot;
                Slot* makeKind(JSNode const*);
                Slot* readField(JSNode const* node) { return makeKind(node); }
                """,
             "gen/type/type.cpp: gen/type needs makeKind(JSNode const*), which only gen/slots defines "
             "(gen/slots/factory.cpp)"),
            ("core/convert/number.cpp", """
                unsigned nameLength(char const* name);
                unsigned width(char const* n) { return nameLength(n); }
                """,
             "core/convert/number.cpp: core/convert needs nameLength(char const*), which only gen/type defines"),
            ("core/more.cpp", """
                void installSlotKinds();
                void setUp() { installSlotKinds(); }
                """,
             "core/more.cpp: core needs installSlotKinds(), which only gen/slots defines"),
        ]
        for source, text, report in cases:
            with self.subTest(source):
                shutil.rmtree(self.build)
                self.compile({**self.BASE, source: text})
                code, out = self.check()
                self.assertNotEqual(code, 0, out)
                self.assertIn(report, out)
                self.assertIn("check-layers: 1 violation(s)", out)

    def test_a_symbol_defined_below_too_passes(self):
        # A function that a high folder defines as well as a low one: the low
        # one serves.
        self.compile({**self.BASE, "app/text.cpp": "unsigned textLength(char const*) { return 1; }\n"})
        code, text = self.check()
        self.assertEqual(code, 0, text)

    def test_the_object_of_a_moved_source_is_left_out(self):
        self.compile({**self.BASE, "gen/enums.cpp": """
            unsigned nameLength(char const* name);
            unsigned width(char const* n) { return nameLength(n); }
            """})
        (self.build / "src" / "gen" / "enums.cpp").unlink()
        code, text = self.check()
        self.assertEqual(code, 0, text)

    def test_a_build_without_our_objects_fails(self):
        code, text = self.check()
        self.assertNotEqual(code, 0)
        self.assertIn("no object files of our folders", text)


class Format(unittest.TestCase):
    """tools/check-format on a small git checkout with the repository's
    .clang-format."""

    def setUp(self):
        self.root = temp_dir(self, "korvel-format-")
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        shutil.copy(ROOT / ".clang-format", self.root / ".clang-format")

    def write(self, path, text, track=True):
        p = self.root / path
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(text)
        if track:
            subprocess.run(["git", "-C", str(self.root), "add", path], check=True)

    def check(self):
        run = subprocess.run([sys.executable, str(FORMAT), str(self.root)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_formatted_tree_passes(self):
        self.write("core/a.cpp", "int twice(int x) { return 2 * x; }\n")
        self.write("core/a.h", "#pragma once\n\nint twice(int x);\n")
        # Only tracked C and C++ sources are the formatter's.
        self.write("core/untracked.cpp", "int  loose ( ) ;\n", track=False)
        self.write("tools/script.py", "x  =  1\n")
        code, text = self.check()
        self.assertEqual(code, 0, text)
        self.assertIn("check-format: 0 of 2 file(s) not formatted", text)

    def test_each_unformatted_source_is_named(self):
        self.write("core/a.cpp", "int twice(int x) { return 2 * x; }\n")
        self.write("core/b.h", "#pragma once\nint  twice ( int x ) ;\n")
        self.write("tests/c.cpp", "int f()\n{\n  return 1;\n}\n")
        self.write("tools/d.inc", "int g(int *p);\n")
        code, text = self.check()
        self.assertNotEqual(code, 0, text)
        for name in ("core/b.h", "tests/c.cpp", "tools/d.inc"):
            self.assertIn(f"{name}: not formatted (clang-format -i {name})", text)
        self.assertNotIn("core/a.cpp: not formatted", text)
        self.assertIn("check-format: 3 of 4 file(s) not formatted", text)

    def test_outside_a_checkout_the_check_fails(self):
        plain = temp_dir(self, "korvel-format-plain-")
        run = subprocess.run([sys.executable, str(FORMAT), str(plain)], capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("could not list the sources", run.stdout)


if __name__ == "__main__":
    unittest.main()


class WineEnv(unittest.TestCase):
    """tools/wine-env against stand-in wine commands that log their calls:
    `wine cmd /c echo` succeeds only from the given boot on."""

    def setUp(self):
        self.dir = temp_dir(self, "korvel-wineenv-")
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        log = self.dir / "calls"
        stub = {
            "wineboot": f'echo wineboot >> "{log}"',
            "wineserver": f'echo "wineserver $*" >> "{log}"',
            # A boot counts once wineboot ran; echo works from boot GOOD on.
            "wine": textwrap.dedent(f'''\
                echo "wine $*" >> "{log}"
                boots=$(grep -c '^wineboot' "{log}")
                if [ "$1 $2 $3" = "cmd /c echo" ] && [ "$boots" -ge "$GOOD" ]; then echo "$4"; fi
                exit 0'''),
            "xdpyinfo": "exit 0",
        }
        for name, body in stub.items():
            p = bin_dir / name
            p.write_text("#!/bin/sh\n" + body + "\n")
            p.chmod(0o755)
        self.env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", KORVEL_DISPLAY=":99",
                        WINEPREFIX=str(self.dir / "prefix"))
        self.log = log

    def source(self, good):
        script = f'source "{ROOT / "tools" / "wine-env"}"; echo "status=$?"'
        run = subprocess.run(["bash", "-c", script], env=dict(self.env, GOOD=str(good)),
                             capture_output=True, text=True)
        calls = self.log.read_text().splitlines() if self.log.exists() else []
        ready = (self.dir / "prefix" / ".korvel-ready").exists()
        return run.stdout + run.stderr, calls, ready

    def test_boot_is_verified_and_retried_once(self):
        # (first boot whose prefix runs a program, status, boots, ready)
        cases = [(1, 0, 1, True), (2, 0, 2, True), (3, 1, 2, False)]
        for good, status, boots, ready in cases:
            with self.subTest(good=good):
                shutil.rmtree(self.dir / "prefix", ignore_errors=True)
                if self.log.exists():
                    self.log.unlink()
                text, calls, made = self.source(good)
                self.assertIn(f"status={status}", text)
                self.assertEqual(sum(c == "wineboot" for c in calls), boots, calls)
                self.assertEqual(made, ready)

    def test_every_font_of_wine_is_copied_into_the_prefix(self):
        # Wine's own fonts, as fonts-wine installs them; the prefix's Fonts
        # folder with one of them already there, out of date.
        wine_fonts = self.dir / "wine-fonts"
        wine_fonts.mkdir()
        for name, body in (("tahoma.ttf", b"tahoma"), ("marlett.ttf", b"marlett"), ("sserife.fon", b"serif")):
            (wine_fonts / name).write_bytes(body)
        fonts = self.dir / "prefix" / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True)
        (fonts / "tahoma.ttf").write_bytes(b"older")
        self.env["KORVEL_WINE_FONTS"] = str(wine_fonts)
        text, calls, made = self.source(1)
        self.assertIn("status=0", text)
        self.assertEqual(sorted(p.name for p in fonts.iterdir()), ["marlett.ttf", "sserife.fon", "tahoma.ttf"])
        for name in ("tahoma.ttf", "marlett.ttf", "sserife.fon"):
            self.assertEqual((fonts / name).read_bytes(), (wine_fonts / name).read_bytes(), name)

    def test_ready_prefix_that_stopped_working_is_made_again(self):
        text, calls, made = self.source(1)
        self.assertTrue(made)
        self.log.write_text("")
        # No boot in the log now: echo fails until the prefix is booted again.
        text, calls, made = self.source(1)
        self.assertIn("status=0", text)
        self.assertIn("stopped running programs", text)
        self.assertEqual(sum(c == "wineboot" for c in calls), 1, calls)
        self.assertTrue(made)
