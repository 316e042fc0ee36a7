#include "app/crashtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(uint64_t v, unsigned digits)
{
    char buf[17];
    crashHex(buf, v, digits);
    return buf;
}

// The rule restated over printf's zero-padded form.
std::string oracle(uint64_t v, unsigned digits)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%0*llx", int(digits), (unsigned long long)v);
    std::string s = buf;
    size_t zeros = 0;
    while (zeros + 1 < s.size() && s[zeros] == '0')
        ++zeros;
    for (size_t i = 0; i < zeros; ++i)
        s[i] = '_';
    if (zeros > 0 && s[zeros] != '0')
        s[zeros - 1] = ' ';
    return s;
}

TEST(CrashText, Hex8ShowsLeadingZerosAsUnderscores)
{
    struct {
        uint32_t value;
        char const* text;
    } const cases[] = {
        {0, "_______0"},
        {0x12, "_____ 12"},
        {0x0001F2A0, "__ 1f2a0"},
        {0x1, "______ 1"},
        {0x10, "_____ 10"},
        {0x0FFFFFFF, " fffffff"},
        {0x80000000, "80000000"},
        {0xDEADBEEF, "deadbeef"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(hex(c.value, 8), c.text) << std::hex << c.value;
    EXPECT_EQ(hex(0, 16), "_______________0");
    EXPECT_EQ(hex(0x140001000ull, 16), "______ 140001000");
    uint64_t v = 1;
    for (int i = 0; i < 200; ++i, v = v * 3 + 1) {
        EXPECT_EQ(hex(uint32_t(v), 8), oracle(uint32_t(v), 8));
        EXPECT_EQ(hex(v, 16), oracle(v, 16));
    }
}

TEST(CrashText, NamesExceptionsAndLaysOutTheReport)
{
    struct {
        uint32_t code;
        char const* text;
    } const names[] = {
        {0xC0000005, "ACCESS VIOLATION EXCEPTION"},
        {0x80000002, "DATATYPE MISALIGNMENT EXCEPTION"},
        {0xC000008E, "FLT DIVIDE BY ZERO EXCEPTION"},
        {0xC0000094, "INT DIVIDE BY ZERO EXCEPTION"},
        {0xC00000FD, "STACK OVERFLOW EXCEPTION"},
        {0xE06D7363, "UNKNOWN EXCEPTION e06d7363"},
        {0x4001, "UNKNOWN EXCEPTION ___ 4001"},
    };
    for (auto const& n : names) {
        CrashText t;
        addExceptionName(t, n.code);
        EXPECT_EQ(std::string(t.text, t.length), n.text);
    }

    CrashText t;
    CrashRegister const regs[] = {{"eax", 0}, {"ebx", 0x12}, {"ecx", 0xFFFFFFFF}};
    addRegisterLine(t, regs, 3, 4);
    EXPECT_EQ(std::string(t.text, t.length), "eax=_______0 ebx=_____ 12 ecx=ffffffff\n");

    t.clear();
    uint64_t words[17];
    for (unsigned i = 0; i < 17; ++i)
        words[i] = i;
    addStackWords(t, words, 17, 4);
    std::string stack(t.text, t.length);
    EXPECT_EQ(stack.substr(0, 18), "_______0 ______ 1 ");
    // Breaks before the ninth and the seventeenth word, none at the start.
    EXPECT_EQ(stack.find('\n'), 8 * 9u);
    EXPECT_EQ(stack.rfind('\n'), 16 * 9u + 1);
    EXPECT_EQ(stack.substr(stack.size() - 9), "_____ 10 ");

    t.clear();
    t.addCodeByte(0x0F);
    t.addCodeByte(-1);
    t.addCodeByte(0xC3);
    EXPECT_EQ(std::string(t.text, t.length), "0f ?? c3 ");
}

TEST(CrashText, CutsAPartAtItsSize)
{
    CrashText t;
    std::string line(100, 'x');
    for (int i = 0; i < 20; ++i)
        t.add(line.c_str());
    t.addHex8(0x12);
    EXPECT_EQ(t.length, CrashText::kSize);
    EXPECT_EQ(std::string(t.text, t.length), std::string(CrashText::kSize, 'x'));
}

}  // namespace
