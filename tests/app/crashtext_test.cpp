/*
 * Checks the pieces of text a crash report is put together from: hex numbers, exception names,
 * registers, stack words, code bytes and stack frames. Apart from the plain hex checks, a test
 * appends to a CrashText and compares exactly its first length characters. Frames are laid out
 * twice from the same address, with the image for the device's copy and without it for the log.
 */
#include "app/crashtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The buffer holds sixteen digits and the terminating zero, so digits must not exceed 16.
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
    // Stops before the last digit, so the value 0 keeps one: seven underscores and "0".
    while (zeros + 1 < s.size() && s[zeros] == '0')
        ++zeros;
    for (size_t i = 0; i < zeros; ++i)
        s[i] = '_';
    // The zero next to the number becomes a space: 0x12 goes from "00000012" over "______12" to
    // "_____ 12". For the value 0 the digit left is itself '0', and no space is put in.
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
    // 1, 4, 13, 40 and so on passes through the number widths, then wraps within 64 bits. The
    // 8-digit check takes the low 32 bits, because printf would print a larger value in more than
    // eight digits.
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
    // The last argument sets the width: 4 gives eight digits here, and 8 gives sixteen in the
    // frame lines below.
    CrashRegister const regs[] = {{"eax", 0}, {"ebx", 0x12}, {"ecx", 0xFFFFFFFF}};
    addRegisterLine(t, regs, 3, 4);
    EXPECT_EQ(std::string(t.text, t.length), "eax=_______0 ebx=_____ 12 ecx=ffffffff\n");

    t.clear();
    uint64_t words[17];
    for (unsigned i = 0; i < 17; ++i)
        words[i] = i;
    addStackWords(t, words, 17, 4);
    std::string stack(t.text, t.length);
    // A word takes nine characters, eight digits and a space, which the positions below count in.
    EXPECT_EQ(stack.substr(0, 18), "_______0 ______ 1 ");
    // Breaks before the ninth and the seventeenth word, none at the start.
    EXPECT_EQ(stack.find('\n'), 8 * 9u);
    // Sixteen words make 144 characters, and the first break adds one: 145.
    EXPECT_EQ(stack.rfind('\n'), 16 * 9u + 1);
    EXPECT_EQ(stack.substr(stack.size() - 9), "_____ 10 ");

    t.clear();
    t.addCodeByte(0x0F);
    t.addCodeByte(-1);
    t.addCodeByte(0xC3);
    EXPECT_EQ(std::string(t.text, t.length), "0f ?? c3 ");
}

// The device's copy names addresses by their offset in the program's image
// only: no absolute address of the image, another module, heap or stack.
TEST(CrashText, DeviceCopyShowsOffsetsInTheImageOnly)
{
    // The image covers 0x140000000 up to but not including 0x14002A000. The cases try its first
    // and last byte and the addresses just outside.
    CrashImage const image = {"korvel.exe", 0x140000000ull, 0x2A000};
    CrashSymbol const none = {nullptr, nullptr, 0};
    CrashSymbol const known = {"crashHere", "./app/x.cpp", 0x2A};
    struct {
        uint64_t address;
        CrashSymbol symbol;
        char const* device;
        char const* log;
    } const cases[] = {
        {0x140001000ull, known, "korvel.exe+___ 1000 crashHere ./app/x.cpp:_____ 2a\n",
            "______ 140001000 crashHere ./app/x.cpp:_____ 2a\n"},
        {0x140000000ull, none, "korvel.exe+_______0 \n", "______ 140000000 \n"},
        {0x140029FFFull, none, "korvel.exe+__ 29fff \n", "______ 140029fff \n"},
        {0x14002A000ull, known, "elsewhere\n", "______ 14002a000 crashHere ./app/x.cpp:_____ 2a\n"},
        {0x7FFB12345678ull, known, "elsewhere\n", "___ 7ffb12345678 crashHere ./app/x.cpp:_____ 2a\n"},
        {0x13FFFFFFFull, none, "elsewhere\n", "______ 13fffffff \n"},
        {0x21F3A0ull, none, "elsewhere\n", "_________ 21f3a0 \n"},
    };
    for (auto const& c : cases) {
        CrashText device, log;
        // With an image, an address outside it gives "elsewhere" alone, even when its symbol is
        // known; without one, the whole address and the symbol are shown.
        addFrameLine(device, c.address, c.symbol, &image, 8);
        addFrameLine(log, c.address, c.symbol, nullptr, 8);
        EXPECT_EQ(std::string(device.text, device.length), c.device) << std::hex << c.address;
        EXPECT_EQ(std::string(log.text, log.length), c.log) << std::hex << c.address;
    }
    CrashText at;
    addImageOffset(at, 0x140001234ull, image);
    at.add(" ");
    addImageOffset(at, 0x7FFB00001234ull, image);
    EXPECT_EQ(std::string(at.text, at.length), "korvel.exe+___ 1234 elsewhere");
}

TEST(CrashText, CutsAPartAtItsSize)
{
    // 2000 characters are offered, which must be at least kSize for the text to be full. The
    // number added after that must leave no trace, not even a part of its digits.
    CrashText t;
    std::string line(100, 'x');
    for (int i = 0; i < 20; ++i)
        t.add(line.c_str());
    t.addHex8(0x12);
    EXPECT_EQ(t.length, CrashText::kSize);
    EXPECT_EQ(std::string(t.text, t.length), std::string(CrashText::kSize, 'x'));
}

}  // namespace
