#include "core/regex.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

struct Compiled {
    Regex re;
    int result;
    const char* error = nullptr;
    const char* at = nullptr;
    std::string pattern;

    explicit Compiled(std::string p) : pattern(std::move(p))
    {
        result = re.compile(pattern.data(), pattern.data() + pattern.size(), &error, &at);
    }
    int match(std::string const& text) const { return re.match(text.data(), text.data() + text.size()); }
    long errorOffset() const { return at ? long(at - pattern.data()) : -1; }
};

struct MatchCase {
    const char* pattern;
    std::string text;
    int expected;
};

TEST(Regex, MatchesAnywhereInTheText)
{
    const MatchCase cases[] = {
        {"", "", 1},
        {"", "anything", 1},
        {"b", "abc", 1},
        {"^b", "abc", 0},
        {"c$", "abc", 1},
        {"a$", "abc", 0},
        {"ab*", "a", 1},
        {"x+", "y", 0},
        {"a|b", "xb", 1},
        {"a|b", "xc", 0},
        {"^abc$", "abc", 1},
        {"^abc$", "abcd", 0},
        {"^$", "", 1},
        {"^$", "a", 0},
        {"a.c", "a\nc", 1},                  // '.' takes line ends too
        {"a.c", std::string("a\0c", 3), 1},  // and the zero byte
        {"[^a]", std::string("\0", 1), 1},
        {"[^a]", "a", 0},
        {"[]a]", "]", 1},
        {"[a-]", "-", 1},
        {"[a-c]", "b", 1},
        {"[a-c]", "d", 0},
        {"[[:digit:]]+x", "ab12x", 1},
        {"[[:xdigit:]]", "g", 0},
        {"colou?r", "color", 1},
        {"colou?r", "colour", 1},
        {"^(RB|CCR)[0-9]+", "CCR1036", 1},
        {"^(RB|CCR)[0-9]+", "xRB1", 0},
        {"^(RB|CCR)[0-9]+", "RBx", 0},
    };
    for (MatchCase const& c : cases) {
        Compiled re(c.pattern);
        ASSERT_EQ(re.result, 0) << c.pattern;
        EXPECT_EQ(re.match(c.text), c.expected) << c.pattern << " on " << c.text;
    }
}

// Where this engine reads a pattern differently from Perl-style engines:
// no escapes with meaning, no counted repeats, a second quantifier is a byte.
TEST(Regex, OnlyItsOwnSyntaxIsSpecial)
{
    const MatchCase cases[] = {
        {"a**", "aaa", 0},
        {"a**", "aa*", 1},
        {"a**", "*", 1},  // zero a's and the star
        {"a{2}", "aa", 0},
        {"a{2}", "a{2}", 1},
        {"\\d", "1", 0},
        {"\\d", "d", 1},
        {"\\.", "a", 0},
        {"\\.", ".", 1},
        {"[\\]", "\\", 1},  // a backslash in brackets is itself
        {"*a", "*a", 1},    // nothing to repeat: a literal star
        {"a|*", "*", 1},
    };
    for (MatchCase const& c : cases) {
        Compiled re(c.pattern);
        ASSERT_EQ(re.result, 0) << c.pattern;
        EXPECT_EQ(re.match(c.text), c.expected) << c.pattern << " on " << c.text;
    }
}

// A repeated group must restart every alternative, and an empty alternative
// must still let the next one in; these once went wrong.
TEST(Regex, RepeatedGroupsAndEmptyAlternatives)
{
    const MatchCase cases[] = {
        {"^(a|b)*c$", "abbac", 1},
        {"^(a|b)*c$", "abxc", 0},
        {"^(a|b)+$", "ba", 1},
        {"^(ab|c)*$", "cabc", 1},
        {"^(ab|c)*$", "cacb", 0},
        {"^(x(a|b))*$", "xaxbxa", 1},
        {"^(|a)b", "ab", 1},
        {"^(|a)b", "b", 1},
        {"^(a||b)c", "bc", 1},
        {"^(a*|b)c$", "aac", 1},
        {"^(a*|b)c$", "abc", 0},  // no 'b' after a's: alternatives do not mix
        {"^(a+b)?c", "c", 1},
        {"^(a+b)?c", "ac", 0},  // the loop does not take the bypass
        {"^(xb*)?c", "bc", 0},
        {"^^a", "a", 1},
        {"a$$", "a", 1},
        {"$^", "", 1},
        {"$^", "a", 0},
    };
    for (MatchCase const& c : cases) {
        Compiled re(c.pattern);
        ASSERT_EQ(re.result, 0) << c.pattern;
        EXPECT_EQ(re.match(c.text), c.expected) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, CompileErrorsAndWhereTheyStop)
{
    struct Case {
        const char* pattern;
        const char* error;
        long offset;
    } const cases[] = {
        {"(a", "expected ')'", 2},
        {"a)", "expected end", 1},
        {"[abc", "expected ']'", 4},
        {"[^]", "expected ']'", 3},
        {"[z-a]", "invalid range", 3},
        {"[[:foo:]]", "unknown character class name", 1},
        {"[[:alpha]", "expected ':]'", 1},
        {"[[.a.]]", "collating elements are not supported", 1},
        {"[[=a=]]", "equivalence classes are not supported", 1},
        {"ab\\", "trailing '\\'", 2},
        {"(a|(b)", "expected ')'", 6},
    };
    for (Case const& c : cases) {
        Compiled re(c.pattern);
        EXPECT_EQ(re.result, -1) << c.pattern;
        ASSERT_NE(re.error, nullptr) << c.pattern;
        EXPECT_STREQ(re.error, c.error) << c.pattern;
        EXPECT_EQ(re.errorOffset(), c.offset) << c.pattern;
        // A failed automaton matches nothing.
        EXPECT_EQ(re.match("a"), 0) << c.pattern;
        EXPECT_EQ(re.match(""), 0) << c.pattern;
    }
    // The out arguments may be left out.
    Regex re;
    const char bad[] = "(";
    EXPECT_EQ(re.compile(bad, bad + 1), -1);
}

TEST(Regex, SixtyThreeStatesIsTheBudget)
{
    std::string fits(63, 'a');
    Compiled ok(fits);
    EXPECT_EQ(ok.result, 0);
    EXPECT_EQ(ok.match(fits), 1);
    EXPECT_EQ(ok.match(fits.substr(1)), 0);

    Compiled over(fits + "a");
    EXPECT_EQ(over.result, -1);
    EXPECT_STREQ(over.error, "regular expression too compex");
    EXPECT_EQ(over.errorOffset(), 63);

    // Each open group holds one state from the same budget.
    Compiled grouped("(" + fits + ")");
    EXPECT_EQ(grouped.result, -1);
    EXPECT_STREQ(grouped.error, "regular expression too compex");
    EXPECT_EQ(grouped.errorOffset(), 63);
    // Closing the group gives its state back.
    Compiled groupFits("(" + std::string(62, 'a') + ")b");
    EXPECT_EQ(groupFits.result, 0);
    EXPECT_EQ(groupFits.match(std::string(62, 'a') + "b"), 1);

    // Deep nesting runs out of budget rather than stack.
    Compiled deep(std::string(200, '(') + std::string(200, ')'));
    EXPECT_EQ(deep.result, -1);
    EXPECT_STREQ(deep.error, "regular expression too compex");

    // A bracket expression and a '.' are one state each however many bytes they take.
    std::string brackets;
    for (int i = 0; i < 63; ++i)
        brackets += i % 2 ? "[^x]" : ".";
    EXPECT_EQ(Compiled(brackets).result, 0);
}

TEST(Regex, RecompilingStartsAfresh)
{
    Regex re;
    const char a[] = "^abc$";
    const char b[] = "x";
    ASSERT_EQ(re.compile(a, a + 5), 0);
    ASSERT_EQ(re.compile(b, b + 1), 0);
    const char text[] = "abc";
    EXPECT_EQ(re.match(text, text + 3), 0);
    const char bad[] = "[";
    EXPECT_EQ(re.compile(bad, bad + 1), -1);
    EXPECT_EQ(re.match(text, text + 3), 0);
    EXPECT_EQ(re.compile(a, a), 0);  // empty again: everything matches
    EXPECT_EQ(re.match(text, text + 3), 1);
}

TEST(Regex, IncrementalStepsJoinUpToMatch)
{
    Compiled re("ab+c$");
    ASSERT_EQ(re.result, 0);
    const char* parts[] = {"xa", "bb", "bc"};
    uint64_t live = re.re.initialSet();
    for (const char* p : parts) {
        EXPECT_FALSE(re.re.isFinal(live)) << p;
        live = re.re.step(live, p, p + strlen(p));
    }
    EXPECT_TRUE(re.re.isFinal(live));
    // Zero-terminated form; a final state stops the walk early.
    Compiled early("ab");
    uint64_t s = early.re.step(early.re.initialSet(), "xxabzzzz");
    EXPECT_TRUE(early.re.isFinal(s));
    EXPECT_FALSE(re.re.isFinal(re.re.step(re.re.initialSet(), "abcd")));
}

TEST(Regex, MissingAutomatonMatches)
{
    const char text[] = "abc";
    EXPECT_EQ(regexMatch(nullptr, text, text + 3), 1);
    Compiled re("z");
    EXPECT_EQ(regexMatch(&re.re, text, text + 3), 0);
}

}  // namespace
