// Which characters of a text from outside a reader is shown as escapes, and
// which names that rule keeps from naming a file: a name must not pass for
// another, and a name a script writes with a joiner stays usable.
#include "core/visibletext.h"

#include <gtest/gtest.h>

#include <string>

#include "core/filename.h"
#include "tests/support/utf8.h"

namespace {

string text(std::string const& s) { return string(s.data(), uint32_t(s.size())); }

std::string shown(std::string const& s)
{
    string v = visibleText(text(s));
    return std::string(v.c_str(), v.size());
}

// A name, as the File List and the log show it, and whether it may name a
// local file ("" for a plain name, else its problem).
struct NameCase {
    std::u32string name;
    std::u32string shown;
    std::string problem;
};

constexpr char kReorders[] = "reorders its text";
constexpr char kNothing[] = "holds an invisible character";

void check(NameCase const& c)
{
    std::string name = utf8(c.name);
    EXPECT_EQ(shown(name), utf8(c.shown)) << utf8(c.shown);
    string problem = fileNameProblem(text(name));
    EXPECT_EQ(std::string(problem.c_str(), problem.size()), c.problem) << utf8(c.shown);
}

TEST(VisibleText, WhatReordersOrDrawsNothingIsShownAndRefused)
{
    NameCase const cases[] = {
        {U"invoice\u202Efdp.exe", U"invoice\\u202efdp.exe", kReorders},
        {U"a\u202Ab\u202Dc", U"a\\u202ab\\u202dc", kReorders},
        {U"a\u2066b\u2069c", U"a\\u2066b\\u2069c", kReorders},
        {U"a\u200Eb\u200Fc", U"a\\u200eb\\u200fc", kReorders},
        {U"a\u061Cb", U"a\\u061cb", kReorders},
        {U"a\u200Bb", U"a\\u200bb", kNothing},
        {U"a\u2060b", U"a\\u2060b", kNothing},
        {U"a\u2064b", U"a\\u2064b", kNothing},
        {U"a\u2065b", U"a\\u2065b", kNothing},  // reserved among them
        {U"a\u00ADb", U"a\\u00adb", kNothing},
        {U"a\u034Fb", U"a\\u034fb", kNothing},
        {U"\uFEFFa", U"\\ufeffa", kNothing},
        {U"a\u3164b", U"a\\u3164b", kNothing},
        {U"a\uFFA0b", U"a\\uffa0b", kNothing},
        {U"\u115F\u1161", U"\\u115f\u1161", kNothing},
        {U"a\u2800b", U"a\\u2800b", kNothing},
        {U"a\u17B4b", U"a\\u17b4b", kNothing},
        {U"a\uFFF9b\uFFFBc", U"a\\ufff9b\\ufffbc", kNothing},
        {U"a\U0001D173b", U"a\\u1d173b", kNothing},
        {U"a\U0001BCA0b", U"a\\u1bca0b", kNothing},
        {U"a\U000E0041b\U000E007F", U"a\\ue0041b\\ue007f", kNothing},  // tags
        {U"a\U000E0001", U"a\\ue0001", kNothing},
        // Characters that draw stay as they are, the prepended marks among
        // them; other format characters a text shows.
        {U"\u0600\u0661.txt", U"\u0600\u0661.txt", ""},
        {U"a\u2010b", U"a\u2010b", ""},
        {U"caf\u00E9 \u20AC", U"caf\u00E9 \u20AC", ""},
    };
    for (NameCase const& c : cases)
        check(c);
}

TEST(VisibleText, ASpaceThatIsNoBlankIsShownButKept)
{
    NameCase const cases[] = {
        {U"a\u00A0b.txt", U"a\\u00a0b.txt", ""},
        {U"a\u2002b", U"a\\u2002b", ""},
        {U"a\u200Ab", U"a\\u200ab", ""},
        {U"a\u202Fb", U"a\\u202fb", ""},
        {U"a\u205Fb", U"a\\u205fb", ""},
        {U"a\u3000b", U"a\\u3000b", ""},
        {U"a\u1680b", U"a\\u1680b", ""},
        {U"a b", U"a b", ""},
    };
    for (NameCase const& c : cases)
        check(c);
}

// ZWNJ and ZWJ where a script shapes its letters by them: after a virama,
// ZWNJ between letters that would join; they show as they are. Where only a
// presentation a font may lack needs them (an emoji sequence, an emoji's or
// a keycap's selector, a Mongolian variant) the name keeps them but shows
// them as escapes. Elsewhere they draw nothing: refused.
TEST(VisibleText, AJoinerOrSelectorStaysWhereAScriptNeedsIt)
{
    enum Verdict { kept, keptShown, refused };
    struct Case {
        std::u32string name;
        Verdict verdict;
    } const cases[] = {
        // Persian: "mi-khaham", yeh (joins both ways) ZWNJ khah.
        {U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.txt", kept},
        // Marks between the letters and the ZWNJ are looked past.
        {U"\u0628\u064E\u200C\u0628", kept},
        {U"\u0628\u200C\u0651\u0628", kept},
        // Alef joins to nothing after it: a ZWNJ after it keeps nothing
        // apart; one before it keeps beh from joining it.
        {U"\u0627\u200C\u0628", refused},
        {U"\u0628\u200C\u0627", kept},
        {U"\u0628\u200C", refused},
        {U"\u200C\u0628", refused},
        {U"\u0628\u200C\u200C\u0628", refused},
        // Hindi, Bengali, Malayalam: after a virama.
        {U"\u0915\u094D\u200D\u0937", kept},
        {U"\u0915\u094D\u200C\u0937", kept},
        {U"\u0995\u09CD\u200C\u09B7", kept},
        {U"\u0D28\u0D4D\u200D", kept},
        {U"\u0915\u200D\u0937", refused},
        // A ZWJ between a consonant and its virama: the Bengali ya-phala
        // after ra, the Kannada ra without its arkavattu; before another
        // script's virama, or after a vowel, it does nothing.
        {U"\u09B0\u200D\u09CD\u09AF\u09BE\u09AC.txt", kept},
        {U"\u0CB0\u200D\u0CCD\u0C95", kept},
        {U"\u09B0\u200D\u094D", refused},
        {U"\u0985\u200D\u09CD", refused},
        // Persian: a ZWNJ after reh, which joins to nothing after it.
        {U"\u0631\u200C\u0628", refused},
        // Latin letters need neither.
        {U"pay\u200Dpal.exe", refused},
        {U"a\u200Cb", refused},
        // Emoji: a ZWJ sequence, a skin tone inside one, the presentation
        // selectors, a keycap.
        {U"\U0001F468\u200D\U0001F469\u200D\U0001F467.png", keptShown},
        {U"\U0001F469\U0001F3FD\u200D\U0001F4BB", keptShown},
        {U"\u2764\uFE0F\u200D\U0001F525", keptShown},
        {U"\u2764\uFE0F.txt", keptShown},
        {U"\u2764\uFE0E.txt", keptShown},
        {U"1\uFE0F\u20E3.txt", keptShown},
        {U"\U0001F600\u200Da", refused},
        {U"a\u200D\U0001F600", refused},
        {U"a\uFE0F.txt", refused},
        {U"1\uFE0F.txt", refused},
        {U"\u2764\uFE00", refused},
        {U"\u845B\U000E0100", refused},
        // The flag of England: black flag, the tags "gbeng", cancel tag.
        {U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.png", keptShown},
        {U"\U0001F44B\U0001F3FD\U000E0067\U000E007F", keptShown},
        {U"\U0001F3F4\U000E007F", refused},
        {U"\U0001F3F4\U000E0067\U000E0062", refused},
        {U"\U0001F3F4\U000E0001\U000E0067\U000E007F", refused},
        {U"\U0001F3F4\U000E0067\U000E007F\U000E0067\U000E007F", refused},
        // Mongolian: a variation selector and the vowel separator.
        {U"\u182D\u180B", keptShown},
        {U"\u1828\u180E\u1820", keptShown},
        {U"a\u180B", refused},
        {U"\u180E\u1820", refused},
    };
    for (auto const& c : cases) {
        std::string name = utf8(c.name);
        EXPECT_EQ(fileNameProblem(text(name)).empty(), c.verdict != refused) << shown(name);
        EXPECT_EQ(shown(name).find("\\u") == std::string::npos, c.verdict == kept) << shown(name);
    }
}

TEST(VisibleText, MarksBeforeAJoinerAreLookedPastOnlySoFar)
{
    // The marks a letter carries are looked past up to 32; past that the
    // ZWNJ stands alone.
    for (unsigned marks : {1u, 32u, 33u, 2000u}) {
        std::u32string name = U"\u0628" + std::u32string(marks, U'\u064E') + U"\u200C\u0628";
        EXPECT_EQ(firstHidden(text(utf8(name))) == kNoCharacter, marks <= 32) << marks;
    }
}
TEST(VisibleText, TagsAreReadAsOneSequenceOnlySoFar)
{
    // A flag's tags are looked along up to 32; a longer text of tags is no
    // emoji's.
    for (unsigned tags : {1u, 32u, 33u, 2000u}) {
        std::u32string name = U"\U0001F3F4" + std::u32string(tags, U'\U000E0061') + U"\U000E007F";
        EXPECT_EQ(firstHidden(text(utf8(name))) == kNoCharacter, tags <= 32) << tags;
    }
    std::string flag = utf8(U"\U0001F3F4\U000E0067\U000E0062\U000E007F");
    EXPECT_EQ(shown(flag), utf8(U"\U0001F3F4") + "\\ue0067\\ue0062\\ue007f");
}

TEST(VisibleText, ControlsBackslashesAndStrayBytesAreEscapes)
{
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"a\\u202e", "a\\\\u202e"},
        {std::string("nul\0\x1b\x7f", 6), "nul\\x00\\x1b\\x7f"},
        {"bad\xff", "bad\\xff"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"nel\xc2\x85", "nel\\u0085"},
        {"line\xe2\x80\xa8", "line\\u2028"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(shown(c.in), c.out) << c.out;
}

// The step that the log and the wide painting take: a character's length,
// its code and its escape, and a joiner decided by what surrounds it even
// past the part being shown.
TEST(VisibleText, AStepCoversOneCharacter)
{
    std::string s = utf8(U"\u0628\u200C\u0628\u202E");
    ShownStep zwnj = shownAt(s.data(), uint32_t(s.size()), 2);
    EXPECT_EQ(zwnj.length, 3u);
    EXPECT_EQ(zwnj.code, 0x200Cu);
    EXPECT_STREQ(zwnj.escape, "");
    ShownStep rlo = shownAt(s.data(), uint32_t(s.size()), 7);
    EXPECT_EQ(rlo.length, 3u);
    EXPECT_STREQ(rlo.escape, "\\u202e");
    ShownStep alone = shownAt(s.data(), 5, 2);  // the letter after it cut off
    EXPECT_STREQ(alone.escape, "\\u200c");
    ShownStep stray = shownAt("\x80", 1, 0);
    EXPECT_EQ(stray.length, 1u);
    EXPECT_EQ(stray.code, kNoCharacter);
    EXPECT_STREQ(stray.escape, "\\x80");
}

}  // namespace
