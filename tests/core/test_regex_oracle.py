"""The regular-expression engine against Python's re.

Patterns are drawn from the subset on which both agree in meaning: literals,
quoted specials, '.', '^', '$', bracket expressions without classes or
backslashes, groups, '|' and one quantifier per atom. The engine finds a
pattern anywhere in the text, which is re.search with DOTALL (its '.' takes
every byte); texts hold no newline, where Python's '$' differs. helper_regex
compiles and matches; the answers are compared line by line.
"""
import os
import random
import re
import shlex
import subprocess
import unittest
import warnings

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_regex" + EXE)

ALPHABET = "abc"
SPECIALS = ".[]()|*+?^$\\"


def run_helper(pairs):
    """Answers of helper_regex for (pattern bytes, text bytes) pairs."""
    lines = []
    for pattern, text in pairs:
        lines.append("%s %s\n" % (pattern.hex() or "-", text.hex() or "-"))
    out = subprocess.run(RUN + [HELPER], input="".join(lines).encode(),
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    answers = [line.strip() for line in out.splitlines() if line.strip()]
    assert len(answers) == len(pairs), (len(answers), len(pairs))
    return answers


class Generator:
    def __init__(self, rng):
        self.rng = rng

    def atom(self, depth):
        r = self.rng.random()
        if r < 0.40:
            return self.rng.choice(ALPHABET)
        if r < 0.47:
            return "\\" + self.rng.choice(SPECIALS)
        if r < 0.55:
            return "."
        if r < 0.70:
            return self.bracket()
        if r < 0.90 and depth < 3:
            return "(" + self.alternation(depth + 1) + ")"
        return self.rng.choice(ALPHABET)

    def bracket(self):
        items = []
        if self.rng.random() < 0.2:
            items.append("]")
        for _ in range(self.rng.randint(1, 3)):
            lo = self.rng.choice("abcd")
            if self.rng.random() < 0.3:
                hi = chr(self.rng.randint(ord(lo), ord("d")))
                items.append(lo + "-" + hi)
            else:
                items.append(lo)
        if self.rng.random() < 0.15:
            items.append("-")
        neg = "^" if self.rng.random() < 0.3 else ""
        return "[" + neg + "".join(items) + "]"

    def piece(self, depth):
        r = self.rng.random()
        if r < 0.05:
            return "^"
        if r < 0.10:
            return "$"
        a = self.atom(depth)
        q = self.rng.random()
        if q < 0.15:
            a += "?"
        elif q < 0.30:
            a += "*"
        elif q < 0.40:
            a += "+"
        return a

    def sequence(self, depth):
        return "".join(self.piece(depth) for _ in range(self.rng.randint(0, 4)))

    def alternation(self, depth):
        alts = [self.sequence(depth)]
        while self.rng.random() < 0.3:
            alts.append(self.sequence(depth))
        return "|".join(alts)

    def text(self):
        return "".join(self.rng.choice("abcd.*[]") for _ in range(self.rng.randint(0, 8)))


def python_search(pattern, text):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            compiled = re.compile(pattern, re.DOTALL)
        except re.error:
            return None
    return 1 if compiled.search(text) else 0


class RegexOracle(unittest.TestCase):
    def test_search_agrees_with_python(self):
        rng = random.Random(1114)
        gen = Generator(rng)
        cases = []
        while len(cases) < 20000:
            pattern = gen.alternation(0)
            for _ in range(4):
                text = gen.text()
                expected = python_search(pattern, text)
                if expected is not None:
                    cases.append((pattern, text, expected))
        answers = run_helper([(p.encode(), t.encode()) for p, t, _ in cases])
        failures = []
        compared = 0
        for (pattern, text, expected), answer in zip(cases, answers):
            if answer.startswith("error"):
                # Only the state budget may refuse a pattern Python takes.
                self.assertIn("regular expression too compex", answer, pattern)
                continue
            compared += 1
            if answer != "match %d" % expected:
                failures.append((pattern, text, expected, answer))
        self.assertGreater(compared, 15000)
        self.assertEqual(failures[:10], [])

    def test_every_byte_value(self):
        # Single bytes, quoted and in brackets, against every byte of a text.
        cases = []
        for b in range(256):
            c = bytes([b])
            for pattern in (b"\\" + c, b"[" + c + b"]" if c != b"^" else b"[\\^]"):
                for t in range(0, 256, 51):
                    cases.append((pattern, bytes([t, b, t])))
                    cases.append((pattern, bytes([t])))
        answers = run_helper(cases)
        for (pattern, text), answer in zip(cases, answers):
            c = pattern[1:2] if pattern.startswith(b"\\") else pattern[-2:-1]
            expected = c in text
            self.assertEqual(answer, "match %d" % expected, (pattern, text))

    def test_classes_match_posix_sets(self):
        # Python has no [:name:]; the byte sets come from the str predicates.
        sets = {
            "alnum": lambda c: c.isascii() and c.isalnum(),
            "alpha": lambda c: c.isascii() and c.isalpha(),
            "blank": lambda c: c in " \t",
            "cntrl": lambda c: ord(c) < 32 or ord(c) == 127,
            "digit": lambda c: c in "0123456789",
            "graph": lambda c: 33 <= ord(c) <= 126,
            "lower": lambda c: "a" <= c <= "z",
            "print": lambda c: 32 <= ord(c) <= 126,
            "punct": lambda c: 33 <= ord(c) <= 126 and not c.isalnum(),
            "space": lambda c: c in " \t\n\r\f\v",
            "upper": lambda c: "A" <= c <= "Z",
            "xdigit": lambda c: c in "0123456789abcdefABCDEF",
        }
        cases = []
        for name in sets:
            for neg in ("", "^"):
                for b in range(256):
                    cases.append((("[%s[:%s:]]" % (neg, name)).encode(), bytes([b])))
        answers = run_helper(cases)
        for (pattern, text), answer in zip(cases, answers):
            name = pattern.decode().strip("[]^:")
            inside = sets[name](chr(text[0]))
            expected = inside != pattern.startswith(b"[^")
            self.assertEqual(answer, "match %d" % expected, (pattern, text))


if __name__ == "__main__":
    unittest.main()
