#include "core/string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/vector.h"
#include "tests/core/exact_blocks.h"

namespace {

void expectCapacity(const string& s, uint32_t expected)
{
    if (kExactBlocks)
        EXPECT_EQ(s.capacity(), expected);
    else
        EXPECT_GE(s.capacity(), expected);
}

std::string plain(const string& s) { return std::string(s.c_str(), s.size()); }

constexpr uint32_t npos = string::npos;

// Every byte against the C library's reading of it as a digit: the one digit
// reader every parser calls takes both cases and nothing else.
TEST(String, DigitValuesOfEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        char c = char(b);
        char text[2] = {c, 0};
        char* end = nullptr;
        long value = strtol(text, &end, 36);
        bool digit = end == text + 1;
        EXPECT_EQ(digitValue(c), digit ? int(value) : 99) << b;
        EXPECT_EQ(hexDigitValue(c), digit && value < 16 ? int(value) : -1) << b;
    }
}

TEST(String, EmptyStringOwnsNoBlock)
{
    string s;
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    s.clear();  // must not write to the shared block
    s.erase(0, 5);
    s.resize(0);
    EXPECT_EQ(s.capacity(), 0u);

    string copy(s);
    expectCapacity(copy, 3);  // an 8-byte block of its own
    EXPECT_NE(copy.c_str(), s.c_str());

    string moved(static_cast<string&&>(copy));
    EXPECT_EQ(copy.capacity(), 0u);
    EXPECT_EQ(copy.size(), 0u);
    expectCapacity(moved, 3);
}

TEST(String, ReserveSizesAreExact)
{
    string s;
    s.reserve(0);
    expectCapacity(s, 19);
    const char* block = s.c_str();
    s.reserve(19);
    EXPECT_EQ(s.c_str(), block);
    s.reserve(20);
    expectCapacity(s, 27);

    // allocateBlock sizes: 8 for 0..3 characters, 16 for 4..11, 24 for 12..19.
    struct {
        uint32_t length, capacity;
    } copies[] = {{0, 3}, {3, 3}, {4, 11}, {11, 11}, {12, 19}, {20, 27}, {28, 35}};
    for (auto c : copies) {
        string original(c.length, 'x');
        string copy(original);
        SCOPED_TRACE(c.length);
        expectCapacity(copy, c.capacity);
        expectCapacity(original, c.capacity);
    }
}

TEST(String, GrowsExactlyWithoutDoubling)
{
    string s;
    for (int i = 0; i < 19; ++i)
        s.push_back('a');
    expectCapacity(s, 19);
    s.push_back('b');
    expectCapacity(s, 27);
    EXPECT_EQ(plain(s), std::string(19, 'a') + "b");
    if (kExactBlocks) {
        // Exact growth: each append needs a block just big enough.
        string t;
        t.append(100, 'z');
        EXPECT_EQ(t.capacity(), 107u);
        t.append(1, 'z');
        EXPECT_EQ(t.capacity(), 107u);
        t.append(7, 'z');
        EXPECT_EQ(t.capacity(), 115u);
    }
    // Shrinking keeps the block.
    uint32_t cap = s.capacity();
    s.erase(1);
    s.clear();
    s.assign("x");
    EXPECT_EQ(s.capacity(), cap);
}

// A text built from many pieces, as a list convertor writes one: each piece
// grown into room made at least twice the size, so 100,000 pieces move the
// block a few dozen times, not once every 8 characters.
TEST(String, ReserveGrowingDoublesTheRoom)
{
    string s;
    int moves = 0;
    char const* block = s.c_str();
    for (int i = 0; i < 100000; ++i) {
        s.reserveGrowing(s.size() + 3);
        s.append("12,", 3);
        if (s.c_str() != block) {
            block = s.c_str();
            ++moves;
        }
    }
    EXPECT_EQ(s.size(), 300000u);
    EXPECT_LE(moves, 40);
    EXPECT_GE(s.capacity(), s.size());
}

TEST(String, AppendToItselfDoubles)
{
    string s("abcdefghijklmnopqrs");  // capacity 19: the append must move it
    s.append(s);
    EXPECT_EQ(plain(s), "abcdefghijklmnopqrsabcdefghijklmnopqrs");
    s += s;
    EXPECT_EQ(s.size(), 76u);
    string t("hello");
    t.append(t.c_str() + 1, 3);
    EXPECT_EQ(plain(t), "helloell");
    t.insert(0, t.c_str() + 5, 3);
    EXPECT_EQ(plain(t), "ellhelloell");
    t.replace(0, 3, t);
    EXPECT_EQ(plain(t), "ellhelloellhelloell");
    t.assign(t.c_str() + 3, 5);
    EXPECT_EQ(plain(t), "hello");
}

TEST(String, ComparesBytesAsSignedValues)
{
    struct Case {
        const char* a;
        uint32_t la;
        const char* b;
        uint32_t lb;
        int expected;
    } cases[] = {
        {"\x80", 1, "a", 1, -1},
        {"\xff", 1, "\x01", 1, -1},
        {"\x7f", 1, "\x80", 1, 1},
        {"a", 1, "ab", 2, -1},
        {"abc", 3, "abd", 3, -1},
        {"abd", 3, "abc", 3, 1},
        {"abc", 3, "abc", 3, 0},
        {"", 0, "", 0, 0},
        {"", 0, "\x80", 1, -1},
        {"a\0b", 3, "a\0c", 3, -1},
        {"a\0", 2, "a", 1, 1},
        {"0123456789abcdef\x90", 17, "0123456789abcdef\x10", 17, -1},  // past the word-wide prefix
        {"01234567\x80", 9, "01234567\x7f", 9, -1},
    };
    for (const Case& c : cases) {
        string a(c.a, c.la), b(c.b, c.lb);
        SCOPED_TRACE(std::string(c.a, c.la) + " vs " + std::string(c.b, c.lb));
        EXPECT_EQ(a.compare(b), c.expected);
        EXPECT_EQ(b.compare(a), -c.expected);
        EXPECT_EQ(a < b, c.expected < 0);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a != b, c.expected != 0);
    }
    string s("abcdef");
    EXPECT_EQ(s.compare(2, 2, "cd"), 0);
    EXPECT_EQ(s.compare(4, 100, "ef"), 0);
    EXPECT_EQ(s.compare(4, 100, "e"), 1);
    EXPECT_EQ(s.compare(6, 1, ""), 0);
    EXPECT_TRUE(string("abc", 3) == "abc");
    EXPECT_FALSE(string("abc\0", 4) == "abc");
}

// Every search, checked against std::string over all small strings of a
// three-letter alphabet (one byte above 0x7F), every position and needle.
TEST(String, SearchesAgreeWithStandardStrings)
{
    const char alphabet[] = {'a', 'b', '\x80'};
    std::vector<std::string> texts {""};
    for (size_t len = 1; len <= 4; ++len) {
        std::vector<std::string> next;
        for (const auto& t : texts)
            if (t.size() == len - 1)
                for (char c : alphabet)
                    next.push_back(t + c);
        texts.insert(texts.end(), next.begin(), next.end());
    }
    auto same = [](size_t expected, uint32_t got) {
        return expected == std::string::npos ? got == npos : got == expected;
    };
    const uint32_t positions[] = {0, 1, 2, 3, 4, 5, 6, npos - 1, npos};
    int checked = 0;
    for (const auto& t : texts) {
        string s(t.data(), uint32_t(t.size()));
        for (uint32_t pos : positions) {
            size_t p = pos == npos ? std::string::npos : pos;
            for (char c : alphabet) {
                ASSERT_TRUE(same(t.find(c, p), s.find(c, pos))) << t << " " << pos;
                ASSERT_TRUE(same(t.rfind(c, p), s.rfind(c, pos))) << t << " " << pos;
                ASSERT_TRUE(same(t.find_first_not_of(c, p), s.find_first_not_of(c, pos))) << t << " " << pos;
                ASSERT_TRUE(same(t.find_last_not_of(c, p), s.find_last_not_of(c, pos))) << t << " " << pos;
            }
            for (const auto& n : texts) {
                if (n.size() > 3)
                    continue;
                string needle(n.data(), uint32_t(n.size()));
                ASSERT_TRUE(same(t.find(n, p), s.find(needle, pos))) << t << " / " << n << " " << pos;
                ASSERT_TRUE(same(t.rfind(n, p), s.rfind(needle, pos))) << t << " / " << n << " " << pos;
                ASSERT_TRUE(same(t.find_first_of(n, p), s.find_first_of(needle, pos))) << t << " / " << n;
                ASSERT_TRUE(same(t.find_last_of(n, p), s.find_last_of(needle, pos))) << t << " / " << n;
                ASSERT_TRUE(same(t.find_first_not_of(n, p), s.find_first_not_of(needle, pos)))
                    << t << " / " << n;
                ASSERT_TRUE(same(t.find_last_not_of(n, p), s.find_last_not_of(needle, pos)))
                    << t << " / " << n;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(String, SearchEdgeCases)
{
    string abc("abc");
    EXPECT_EQ(abc.find("", 3), 3u);
    EXPECT_EQ(abc.find("", 4), npos);
    EXPECT_EQ(abc.find('c', 3), npos);
    EXPECT_EQ(string("aba").rfind('a', npos), 2u);
    EXPECT_EQ(string().rfind('a'), npos);
    EXPECT_EQ(abc.rfind("", npos), 3u);
    EXPECT_EQ(abc.rfind("abcd"), npos);
    EXPECT_EQ(abc.find_first_not_of("", 1, 0), 1u);
    EXPECT_EQ(abc.find_first_of("", 0, 0), npos);
    EXPECT_EQ(abc.find_last_of("", npos, 0), npos);
    // A needle whose first byte occurs only too late to fit.
    EXPECT_EQ(string("xxab").find("abc"), npos);
    EXPECT_EQ(findByte("", 0, 'a'), nullptr);
    EXPECT_EQ(findBytes("abcabc", 6, 1, "bc", 2), 1u);
    EXPECT_EQ(findBytes("a\0b", 3, 0, "\0b", 2), 1u);
}

TEST(String, ReplaceForms)
{
    struct Case {
        const char* text;
        uint32_t pos, len;
        const char* with;
        const char* expected;
    } cases[] = {
        {"hello world", 6, 5, "there", "hello there"},
        {"hello world", 6, 100, "you", "hello you"},
        {"hello", 1, 3, "EYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYL",
            "hEYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYLo"},
        {"hello", 0, 5, "", ""},
        {"hello", 5, 0, "!", "hello!"},
        {"", 0, 0, "x", "x"},
        {"abc", 1, 0, "XY", "aXYbc"},
    };
    for (const Case& c : cases) {
        string s(c.text);
        s.replace(c.pos, c.len, c.with);
        EXPECT_EQ(plain(s), c.expected) << c.text;
        string t(c.text);
        t.replace(t.begin() + c.pos, t.begin() + c.pos + std::min<uint32_t>(c.len, t.size() - c.pos),
            string(c.with));
        EXPECT_EQ(plain(t), c.expected) << c.text;
    }
    string f("abcdef");
    f.replace(1, 4, 2u, '-');
    EXPECT_EQ(plain(f), "a--f");
    f.replace(1, 1, 3u, '+');
    EXPECT_EQ(plain(f), "a+++-f");
    f.replace(0, 1, string("XYZ"), 1, 100);
    EXPECT_EQ(plain(f), "YZ+++-f");
}

TEST(String, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"aaa", "", "x", "aaa"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"abab", "ab", "", ""},
        {"xax", "a", "a", "xax"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"", "a", "b", ""},
        {"ab", "abc", "x", "ab"},
        {"tail a", "a", "[a]", "t[a]il [a]"},
    };
    for (const Case& c : cases) {
        string s(c.text);
        s.replaceAll(string(c.from), string(c.to));
        EXPECT_EQ(plain(s), c.expected) << c.text << " " << c.from << " " << c.to;
    }
    string self("abab");
    self.replaceAll(self, string("x"));
    EXPECT_EQ(plain(self), "x");
}

TEST(String, Split)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",,a", {"", "", "a"}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) {
        vector<string> got = split(string(c.text), ',');
        ASSERT_EQ(got.size(), c.pieces.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(plain(got[i]), c.pieces[i]) << c.text;
    }
}

TEST(String, ToDecimal)
{
    EXPECT_EQ(plain(toDecimal(int32_t(0))), "0");
    EXPECT_EQ(plain(toDecimal(int32_t(-12))), "-12");
    EXPECT_EQ(plain(toDecimal(int32_t(INT32_MIN))), "-2147483648");
    EXPECT_EQ(plain(toDecimal(uint32_t(UINT32_MAX))), "4294967295");
    EXPECT_EQ(plain(toDecimal(int64_t(INT64_MIN))), "-9223372036854775808");
    EXPECT_EQ(plain(toDecimal(uint64_t(UINT64_MAX))), "18446744073709551615");
}

TEST(String, ConstructionAndEditing)
{
    string s("hello world");
    EXPECT_EQ(plain(string(s, 6)), "world");
    EXPECT_EQ(plain(string(s, 6, 2)), "wo");
    EXPECT_EQ(plain(string(s, 11, 5)), "");
    EXPECT_EQ(plain(string(3, 'z')), "zzz");
    EXPECT_EQ(plain(string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(plain(s.substr(3, 100)), "lo world");
    char buf[8] = {};
    EXPECT_EQ(s.copy(buf, 8, 8), 3u);
    EXPECT_STREQ(buf, "rld");

    string t("abc");
    t.insert(t.begin() + 1, 2, '-');
    EXPECT_EQ(plain(t), "a--bc");
    t.erase(t.begin());
    EXPECT_EQ(plain(t), "--bc");
    t.erase(1, npos);
    EXPECT_EQ(plain(t), "-");
    t.resize(4, '+');
    EXPECT_EQ(plain(t), "-+++");
    t.resize(2);
    EXPECT_EQ(plain(t), "-+");
    t.assign(3, 'q');
    EXPECT_EQ(plain(t), "qqq");
    t.insert(3, string("xyz"), 1, 9);
    EXPECT_EQ(plain(t), "qqqyz");
    EXPECT_EQ(plain(string("a") + "b" + string("c") + 'd'), "abcd");
    t = s;
    EXPECT_EQ(plain(t), "hello world");
    t = t;
    EXPECT_EQ(plain(t), "hello world");
}

// Random edits applied to string and std::string alike must agree; the
// sources are often the string's own characters.
TEST(String, RandomEditsAgreeWithStandardStrings)
{
    std::mt19937 rng(1234);
    string s;
    std::string ref;
    auto pick = [&](uint32_t n) { return n ? uint32_t(rng() % (n + 1)) : 0u; };
    for (int step = 0; step < 4000; ++step) {
        uint32_t size = s.size();
        uint32_t pos = pick(size);
        uint32_t len = pick(size - pos);
        int op = int(rng() % 9);
        std::string piece(rng() % 12, char('a' + rng() % 3));
        if (ref.size() > 300)
            op = 3;
        switch (op) {
        case 0:
            s.append(piece.data(), uint32_t(piece.size()));
            ref.append(piece);
            break;
        case 1:
            s.insert(pos, piece.data(), uint32_t(piece.size()));
            ref.insert(pos, piece);
            break;
        case 2:
            s.replace(pos, len, piece.data(), uint32_t(piece.size()));
            ref.replace(pos, len, piece);
            break;
        case 3:
            s.erase(pos, len);
            ref.erase(pos, len);
            break;
        case 4: {  // own characters as the source
            std::string own = ref.substr(pos, len);
            s.append(s.c_str() + pos, len);
            ref.append(own);
            break;
        }
        case 5: {
            std::string own = ref.substr(pos, len);
            uint32_t at = pick(size);
            s.insert(at, s.c_str() + pos, len);
            ref.insert(at, own);
            break;
        }
        case 6: {
            std::string own = ref.substr(pos, len);
            uint32_t at = pick(size);
            uint32_t n = pick(size - at);
            s.replace(at, n, s.c_str() + pos, len);
            ref.replace(at, n, own);
            break;
        }
        case 7:
            s.push_back(char('a' + rng() % 3));
            ref.push_back(s.back());
            break;
        case 8: {
            std::string from(1 + rng() % 2, char('a' + rng() % 3));
            std::string to(rng() % 3, char('a' + rng() % 3));
            s.replaceAll(string(from.c_str()), string(to.c_str()));
            for (size_t p = ref.find(from); p != std::string::npos; p = ref.find(from, p + to.size()))
                ref.replace(p, from.size(), to);
            break;
        }
        }
        ASSERT_EQ(plain(s), ref) << "step " << step << " op " << op;
        ASSERT_EQ(s.c_str()[s.size()], 0);
        ASSERT_GE(s.capacity(), s.size());
    }
}

}  // namespace

// A failed EXPECT_EQ shows the text itself, readable whatever bytes it holds.
TEST(String, GoogletestShowsTheText)
{
    struct Case {
        string value;
        const char* shown;
    };
    const Case cases[] = {
        {string(""), "\"\""},
        {string("plain text"), "\"plain text\""},
        {string("line\nbreak\ttab\r"), "\"line\\nbreak\\ttab\\r\""},
        {string("quote \" and \\"), "\"quote \\\" and \\\\\""},
        {string("\x00\x1b\x7f\xff", 4), "\"\\x00\\x1B\\x7F\\xFF\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(::testing::PrintToString(c.value), c.shown);
}

// Cuts of device texts land on character boundaries: "é" is two bytes, "€" three.
TEST(String, Utf8PrefixNeverEndsInsideACharacter)
{
    struct {
        char const* text;
        uint32_t limit;
        char const* prefix;
    } const cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xE2\x82\xAC", 0, ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(std::string(utf8Prefix(c.text, c.limit).c_str()), c.prefix) << c.text << " " << c.limit;
}

// Assigning over an earlier value, longer, as long, shorter and empty: the
// text, the length and the terminator are the new value's.
TEST(String, AssignOverAnEarlierValue)
{
    std::string const values[] = {"a longer value of twenty", "same length value here!!", "short", "", "x",
        "grown again past the old one"};
    string s;
    for (std::string const& text : values) {
        s.assign(text.data(), uint32_t(text.size()));
        EXPECT_EQ(plain(s), text);
        EXPECT_EQ(s.c_str()[s.size()], '\0');
        EXPECT_GE(s.capacity(), s.size());
        string copy;
        copy = s;
        EXPECT_EQ(plain(copy), text);
    }
}

// A value a few characters longer than the one before it may go into the
// same block without asking the heap for its size (the room a block of that
// length always has): every such value must still land whole, inside the
// block (the sanitizer build sees a write past it), and change the block
// only when the room is short.
TEST(String, LongerValuesWithinTheRoomOfTheOldLength)
{
    for (uint32_t before = 0; before <= 40; ++before)
        for (uint32_t after = before; after <= before + 12; ++after) {
            string s(before, 'a');
            uint32_t room = s.capacity();
            char const* block = s.c_str();
            std::string text(after, 'b');
            s.assign(text.data(), after);
            SCOPED_TRACE(std::to_string(before) + " -> " + std::to_string(after));
            EXPECT_EQ(plain(s), text);
            EXPECT_EQ(s.c_str()[after], '\0');
            EXPECT_GE(s.capacity(), after);
            if (after <= room)
                EXPECT_EQ(s.c_str(), block);
        }
}
