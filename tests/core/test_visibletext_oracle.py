"""Which characters the program shows as escapes and which joiners it keeps
(core/visibletext.h), at every code point, against the Unicode Character
Database as Python's unicodedata (general categories, combining classes) and
Perl's copy of it (default ignorables, bidi controls, joining types,
extended pictographs) give it.

helper_visibletext answers, in runs of code points, how each looks alone and
how a ZWJ, ZWNJ, U+FE0F or tag beside it looks there; the expectations follow
RFC 5892's rules for the joiners that shape letters, the ZWJ between a
consonant and its script's virama (the Bengali ya-phala after ra), and the
emoji sequences (joined, with a selector, with tags) for those that only a
presentation needs. Texts of several characters it judges as they are sent
(--texts)."""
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


# The viramas, each with its script; the characters of those scripts, each
# with its script and whether it is a consonant.
PERL_INDIC = r"""
use Unicode::UCD qw(charscript prop_invlist);
my %seen;
for my $cp (0 .. 0x10FFFF) {
    next unless chr($cp) =~ /\p{Canonical_Combining_Class=Virama}/;
    my $s = charscript($cp);
    printf "virama %s %X\n", $s, $cp;
    next if $seen{$s}++;
    my @runs = prop_invlist("Script=$s");
    for (my $i = 0; $i < @runs; $i += 2) {
        my $last = $i + 1 < @runs ? $runs[$i + 1] - 1 : 0x10FFFF;
        for my $c ($runs[$i] .. $last) {
            printf "letter %s %X %d\n", $s, $c, chr($c) =~ /\p{Indic_Syllabic_Category=Consonant}/ ? 1 : 0;
        }
    }
}
"""

PLAIN, ALIKE, HIDDEN = 0, 1, 2
ZWJ, ZWNJ = 0x200D, 0x200C


def indic_scripts():
    """script -> its viramas; and [(code point, script, consonant)] of the
    characters of the scripts that write one."""
    out = subprocess.run(["perl", "-e", PERL_INDIC], check=True, capture_output=True, text=True).stdout
    viramas, letters = {}, []
    for line in out.splitlines():
        words = line.split()
        if words[0] == "virama":
            viramas.setdefault(words[1], []).append(int(words[2], 16))
        else:
            letters.append((int(words[2], 16), words[1], words[3] == "1"))
    return viramas, letters


def judged(texts):
    """How the program judges texts given as (index, [code points]): the
    look of the character at index of each."""
    lines = "".join("%X %s\n" % (at, " ".join("%X" % c for c in cps)) for at, cps in texts)
    out = subprocess.run(RUN + [HELPER, "--texts"], input=lines.encode(), stdout=subprocess.PIPE,
                         check=True).stdout
    answers = [int(w) for w in out.split()]
    assert len(answers) == len(texts), (len(answers), len(texts))
    return answers


def program_answers():
    out = subprocess.run(RUN + [HELPER], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    answers = {}
    for line in out.decode().splitlines():
        words = line.split()
        if len(words) != 11:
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
                alike if pictograph else hidden,
                alike if pictograph else hidden,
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

    def test_a_joiner_before_a_virama(self):
        """Every character of a script that writes a virama, a ZWJ and each
        of its script's viramas: the ZWJ is kept after a consonant (and
        after a virama, as ever); before another script's virama it is not."""
        viramas, letters = indic_scripts()
        scripts = sorted(viramas)
        texts, want, named = [], [], []
        for cp, script, consonant in letters:
            if 0xD800 <= cp <= 0xDFFF:
                continue
            virama = unicodedata.combining(chr(cp)) == 9
            other = viramas[scripts[(scripts.index(script) + 1) % len(scripts)]][0]
            for v, same in [(v, True) for v in viramas[script]] + [(other, False)]:
                texts.append((1, [cp, ZWJ, v]))
                want.append(PLAIN if virama or (consonant and same) else HIDDEN)
                named.append("U+%04X %s, ZWJ, U+%04X" % (cp, unicodedata.name(chr(cp), "?"), v))
        got = judged(texts)
        wrong = ["%s: the program says %d, the database %d" % (n, g, w)
                 for n, g, w in zip(named, got, want) if g != w]
        self.assertGreater(sum(1 for w in want if w == PLAIN), 2000)
        self.assertEqual(wrong[:20], [], "%d texts differ" % len(wrong))

    def test_named_texts(self):
        """Names a script or an emoji writes with a joiner or tags, and
        their near misses: the character at the index, as the program must
        judge it."""
        flag = [0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F]
        bengali = [0x09B0, ZWJ, 0x09CD, 0x09AF, 0x09BE, 0x09AC] + [ord(c) for c in ".txt"]
        cases = [
            ("Bengali ra, ZWJ, virama, ya (ya-phala)", 1, bengali, PLAIN),
            ("Kannada ra, ZWJ, virama, ka", 1, [0x0CB0, ZWJ, 0x0CCD, 0x0C95], PLAIN),
            ("Bengali ra, ZWJ, Devanagari virama", 1, [0x09B0, ZWJ, 0x094D], HIDDEN),
            ("Bengali vowel a, ZWJ, virama", 1, [0x0985, ZWJ, 0x09CD], HIDDEN),
            ("Bengali ra, ZWJ, ya", 1, [0x09B0, ZWJ, 0x09AF], HIDDEN),
            ("Bengali ra, ZWJ at the end", 1, [0x09B0, ZWJ], HIDDEN),
            ("Persian reh, ZWNJ, beh: reh joins nothing after it", 1, [0x0631, ZWNJ, 0x0628], HIDDEN),
            ("Persian alef, ZWNJ, beh", 1, [0x0627, ZWNJ, 0x0628], HIDDEN),
            ("Persian yeh, ZWNJ, khah", 1, [0x06CC, ZWNJ, 0x062E], PLAIN),
        ]
        cases += [("flag of England, tag %d" % i, i, flag, ALIKE) for i in range(1, len(flag))]
        cases += [
            ("waving hand with a skin tone, tags", 2, [0x1F44B, 0x1F3FD, 0xE0067, 0xE007F], ALIKE),
            ("black flag, selector, tags", 2, [0x1F3F4, 0xFE0F, 0xE0067, 0xE007F], ALIKE),
            ("a tag after a letter", 1, [0x61, 0xE0067, 0xE007F], HIDDEN),
            ("a cancel tag alone after the flag", 1, [0x1F3F4, 0xE007F], HIDDEN),
            ("tags without their cancel tag", 1, [0x1F3F4, 0xE0067, 0xE0062], HIDDEN),
            ("the language tag", 1, [0x1F3F4, 0xE0001, 0xE0067, 0xE007F], HIDDEN),
            ("a tag after the language tag", 2, [0x1F3F4, 0xE0001, 0xE0067, 0xE007F], HIDDEN),
            ("tags after a finished sequence", 8, flag + [0xE0067, 0xE007F], HIDDEN),
            ("a tag past the cancel tag", 7, flag + [0xE0067], HIDDEN),
            ("32 tags", 1, [0x1F3F4] + [0xE0061] * 32 + [0xE007F], ALIKE),
            ("33 tags", 1, [0x1F3F4] + [0xE0061] * 33 + [0xE007F], HIDDEN),
            ("33 tags, at the cancel tag", 34, [0x1F3F4] + [0xE0061] * 33 + [0xE007F], HIDDEN),
        ]
        got = judged([(at, cps) for _, at, cps, _ in cases])
        wrong = ["%s: the program says %d, not %d" % (name, g, want)
                 for (name, _, _, want), g in zip(cases, got) if g != want]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
