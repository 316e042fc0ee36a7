"""Convertor texts and readers against Python's standard library.

helper_convert prints and reads; calendar.timegm and time.strftime decide
the dates (every u32 second, leap years and 2100 included), printf-style
'%.1f' the byte sizes, socket.inet_aton the dotted IPv4 forms in any base,
decimal.Decimal the fixed-point texts, and plain arithmetic the durations.
"""
import calendar
import decimal
import os
import random
import shlex
import socket
import struct
import subprocess
import time
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_convert" + EXE)


def hexarg(text):
    return text.encode("latin-1").hex() or "-"


def ask(requests):
    lines = "".join(" ".join(r) + "\n" for r in requests)
    out = subprocess.run(RUN + [HELPER], input=lines.encode(), stdout=subprocess.PIPE, check=True).stdout
    answers = [l.strip() for l in out.decode("latin-1").splitlines() if l.strip()]
    assert len(answers) == len(requests), (len(answers), len(requests))
    return answers


class Dates(unittest.TestCase):
    def test_texts_and_readers(self):
        rng = random.Random(1)
        seconds = [0, 59, 86399, 86400, 951782400, 951868800, 4102444800, 4107542400, 2**31, 2**32 - 1]
        seconds += [rng.randrange(2**32) for _ in range(2000)]
        texts = ask([("date", str(s)) for s in seconds])
        for s, text in zip(seconds, texts):
            self.assertEqual(text, time.strftime("%b/%d/%Y %H:%M:%S", time.gmtime(s)), s)
        back = ask([("parsedate", hexarg(t)) for t in texts])
        for s, answer in zip(seconds, back):
            self.assertEqual(answer, "ok %d" % s)
        # Days past the month's end run on into the next month.
        cases = ["Feb/29/2023", "Apr/31/2024", "Feb/29/2100", "dec/31/2105 23:59:59"]
        for text, answer in zip(cases, ask([("parsedate", hexarg(t)) for t in cases])):
            m, d, rest = text.split("/")
            y = int(rest.split()[0])
            month = [x.lower() for x in calendar.month_abbr].index(m.lower())
            extra = 0
            if " " in rest:
                h, mi, se = (int(v) for v in rest.split()[1].split(":"))
                extra = h * 3600 + mi * 60 + se
            expect = calendar.timegm((y, month, 1, 0, 0, 0)) + (int(d) - 1) * 86400 + extra
            self.assertEqual(answer, "ok %d" % expect, text)


class Sizes(unittest.TestCase):
    def test_one_decimal_rounds_as_printf(self):
        rng = random.Random(2)
        # Exact halves (5376 / 1024 = 5.25) and random sizes of every range.
        ns = [4999, 5000, 5376, 5120 * 1024 + 512 * 100, 4999999, 5000000, 2**32 - 1]
        ns += [rng.randrange(5000, 2**32) for _ in range(3000)]
        for n, answer in zip(ns, ask([("bytes", str(n)) for n in ns])):
            b, kib, b64 = answer.split("|")

            def text(v, units):
                for limit, div, unit in units:
                    if limit is None or v <= limit:
                        return ("%u " % v + unit) if div == 1 else ("%.1f " % (v / div)) + unit

            self.assertEqual(b, text(n, [(4999, 1, "B"), (4999999, 1024, "KiB"), (None, 1048576, "MiB")]), n)
            self.assertEqual(kib, text(n, [(4999, 1, "KiB"), (4999999, 1024, "MiB"), (None, 1048576, "GiB")]), n)
            self.assertEqual(b64, text(n, [(4999, 1, "B"), (4999999, 1024, "KiB"), (4999999999, 1048576, "MiB"),
                                           (None, 1073741824, "GiB")]), n)

    def test_fixed_point(self):
        rng = random.Random(3)
        cases = [(-5, 10), (15, 10), (-2**31, 10), (2**31 - 1, 1000), (7, 1000)]
        cases += [(rng.randrange(-2**31, 2**31), rng.choice([10, 100, 1000, 10000])) for _ in range(2000)]
        for (v, div), answer in zip(cases, ask([("fixed", str(v), str(d)) for v, d in cases])):
            places = len(str(div)) - 1
            expect = str((decimal.Decimal(v) / div).quantize(decimal.Decimal(1).scaleb(-places)))
            self.assertEqual(answer, expect, (v, div))


class DottedIPv4(unittest.TestCase):
    def test_against_inet_aton(self):
        rng = random.Random(4)
        parts = ["0", "1", "10", "255", "256", "010", "08", "0x0A", "0xff", "0x100", "0377", "00", ""]
        texts = []
        for _ in range(4000):
            k = rng.randrange(1, 6)
            texts.append(".".join(rng.choice(parts) for _ in range(k)))
        for text, answer in zip(texts, ask([("v4", hexarg(t)) for t in texts])):
            try:
                packed = socket.inet_aton(text)
            except OSError:
                packed = None
            pieces = text.split(".")

            def part(p):
                try:
                    return int(p, 0) if not (len(p) > 1 and p[0] == "0" and p[1] not in "xX") else int(p, 8)
                except ValueError:
                    return None

            values = [part(p) for p in pieces]
            ours_should = 2 <= len(pieces) <= 4 and all(v is not None and v <= 255 for v in values)
            if ours_should:
                self.assertIsNotNone(packed, text)
                self.assertEqual(answer, "ok " + socket.inet_ntoa(packed), text)
            else:
                self.assertEqual(answer, "fail", text)


class Durations(unittest.TestCase):
    def test_clock_forms(self):
        rng = random.Random(5)
        cases = []
        for _ in range(2000):
            unit = rng.choice([1, 10, 1000])
            d, h, m, s = rng.randrange(60), rng.randrange(100), rng.randrange(100), rng.randrange(100)
            frac = rng.randrange(unit) if unit > 1 else 0
            sec = str(s) + ("." + str(frac).rjust(len(str(unit)) - 1, "0") if unit > 1 else "")
            text = ("%dd %d:%d:%s" % (d, h, m, sec)) if rng.randrange(2) else ("%d:%d:%s" % (h, m, sec))
            if not text.count("d"):
                d = 0
            expect = ((d * 1440 + h * 60 + m) * 60 + s) * unit + frac
            cases.append((text, unit, expect))
        for (text, unit, expect), answer in zip(cases, ask([("duration", hexarg(t), str(u)) for t, u, _ in cases])):
            self.assertEqual(answer, "ok %d" % expect if expect < 2**32 else "fail", text)


if __name__ == "__main__":
    unittest.main()
