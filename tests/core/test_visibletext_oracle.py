"""Which characters the program shows as escapes and which joiners it keeps
(core/visibletext.h), at every code point, against the Unicode Character
Database as Python's unicodedata (general categories, combining classes) and
Perl's copy of it (default ignorables, bidi controls, joining types,
extended pictographs) give it.

helper_visibletext answers, in runs of code points, how each looks alone and
how a ZWJ, ZWNJ or U+FE0F beside it looks there; the expectations follow
RFC 5892's rules for the joiners that shape letters, and the emoji sequences
for those that only a presentation needs."""
import os
import shlex
import subprocess
import unicodedata
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_visibletext" + EXE)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Drawn as nothing though Unicode does not count them ignorable.
BLANKS = {0x2800} | set(range(0xFFF9, 0xFFFC)) | set(range(0x13430, 0x13440))

PERL = r"""
my @props;
for my $cp (0 .. 0x10FFFF) {
    my $c = chr($cp);
    my $h = ($c =~ /\p{Default_Ignorable_Code_Point}/ || $c =~ /\p{Bidi_Control}/) ? 1 : 0;
    my $t = $c =~ /\p{Joining_Type=Dual_Joining}/ ? "D"
          : $c =~ /\p{Joining_Type=Right_Joining}/ ? "R"
          : $c =~ /\p{Joining_Type=Left_Joining}/ ? "L"
          : $c =~ /\p{Joining_Type=Transparent}/ ? "T" : "U";
    my $p = $c =~ /\p{Extended_Pictographic}/ ? 1 : 0;
    print "$h$t$p";
}
require Unicode::UCD;
print "\n", Unicode::UCD::UnicodeVersion(), "\n";
"""


def perl_properties():
    """Three characters a code point: ignorable, joining type, pictograph;
    and Perl's Unicode version."""
    out = subprocess.run(["perl", "-e", PERL], check=True, capture_output=True, text=True).stdout
    props, version = out.split("\n")[:2]
    return props, version


def program_answers():
    out = subprocess.run(RUN + [HELPER], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    answers = {}
    for line in out.decode().splitlines():
        words = line.split()
        if len(words) != 9:
            continue
        first, last = int(words[0], 16), int(words[1], 16)
        for cp in range(first, last + 1):
            answers[cp] = tuple(int(w) for w in words[2:])
    return answers


class VisibleTextOracle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.props, version = perl_properties()
        with open(os.path.join(ROOT, "core", "unicodetables.inc")) as f:
            tables = f.read()
        # One version of the database on every side.
        assert version == unicodedata.unidata_version, (version, unicodedata.unidata_version)
        assert "Database\n// %s:" % version in tables, "core/unicodetables.inc is not of Unicode %s" % version
        cls.answers = program_answers()

    def expected(self, cp):
        plain, alike, hidden = 0, 1, 2
        ignorable = self.props[3 * cp] == "1"
        joining, pictograph = self.props[3 * cp + 1], self.props[3 * cp + 2] == "1"
        c = chr(cp)
        virama = unicodedata.combining(c) == 9
        if ignorable or cp in BLANKS:
            alone = hidden
        elif unicodedata.category(c) == "Zs" and cp != 0x20:
            alone = alike
        else:
            alone = plain
        return (alone,
                plain if virama else hidden,
                plain if virama or joining in "LD" else hidden,
                plain if joining in "RD" else hidden,
                plain if virama or joining in "LDT" else hidden,
                plain if virama else alike if pictograph else hidden,
                alike if pictograph else hidden)

    def test_every_code_point(self):
        wrong = []
        for cp in range(0x110000):
            if 0xD800 <= cp <= 0xDFFF:
                continue
            want, got = self.expected(cp), self.answers.get(cp)
            if got != want:
                wrong.append("U+%04X %s: the program says %s, the database %s"
                             % (cp, unicodedata.name(chr(cp), "?"), got, want))
        self.assertEqual(wrong[:20], [], "%d code points differ" % len(wrong))


if __name__ == "__main__":
    unittest.main()
