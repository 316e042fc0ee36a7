/*
 * Formats the pieces of a crash report into a CrashText, a fixed buffer that drops whatever does
 * not fit. The number writers go through crashHex, except for code bytes, which keep their plain
 * digits. A frame line is built either with the absolute address or, when an image is given, with
 * an offset into it.
 */
#include "app/crashtext.h"

#include "core/hex.h"
// out needs room for digits + 1 characters. 0x12 in 8 digits is first "00000012"; six zeros become
// underscores and the last of them a blank, giving "_____ 12". Zero gives "_______0".
void crashHex(char* out, uint64_t value, unsigned digits)
{
    if (digits > 16)
        digits = 16;
    for (unsigned i = digits; i-- > 0;) {
        out[i] = hexDigit(unsigned(value));
        value >>= 4;
    }
    out[digits] = 0;
    // Leading zeros become underscores, the last of them a blank; an all-zero
    // value keeps its final digit.
    unsigned zeros = 0;
    while (zeros + 1 < digits && out[zeros] == '0')
        out[zeros++] = '_';
    if (zeros > 0 && out[zeros] != '0')
        out[zeros - 1] = ' ';
}

void CrashText::add(char const* s)
{
    while (*s && length < kSize)
        text[length++] = *s++;
}

void CrashText::add(char const* s, size_t n)
{
    for (size_t i = 0; i < n && length < kSize; ++i)
        text[length++] = s[i];
}

void CrashText::addHex8(uint32_t value)
{
    char buf[17];
    crashHex(buf, value, 8);
    add(buf);
}

void CrashText::addWord(uint64_t value, unsigned wordSize)
{
    char buf[17];
    crashHex(buf, value, wordSize > 4 ? 16 : 8);
    add(buf);
}

// A negative byte stands for one that could not be read; both forms take three characters, so the
// columns hold.
void CrashText::addCodeByte(int byte)
{
    if (byte < 0) {
        add("?? ");
        return;
    }
    char buf[4] = {hexDigit(unsigned(byte) >> 4), hexDigit(unsigned(byte)), ' ', 0};
    add(buf);
}

void addExceptionName(CrashText& out, uint32_t code)
{
    static struct {
        uint32_t code;
        char const* name;
    } const names[] = {
        {0xC0000005, "ACCESS VIOLATION EXCEPTION"},
        {0x80000002, "DATATYPE MISALIGNMENT EXCEPTION"},
        {0xC000008E, "FLT DIVIDE BY ZERO EXCEPTION"},
        {0xC0000094, "INT DIVIDE BY ZERO EXCEPTION"},
        {0xC00000FD, "STACK OVERFLOW EXCEPTION"},
    };
    for (auto const& n : names) {
        if (n.code == code) {
            out.add(n.name);
            return;
        }
    }
    out.add("UNKNOWN EXCEPTION ");
    out.addHex8(code);
}

void addRegisterLine(CrashText& out, CrashRegister const* registers, size_t count, unsigned wordSize)
{
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            out.add(" ");
        out.add(registers[i].name);
        out.add("=");
        out.addWord(registers[i].value, wordSize);
    }
    out.add("\n");
}

// No line break follows the last word, so the caller ends the block.
void addStackWords(CrashText& out, uint64_t const* words, size_t count, unsigned wordSize)
{
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && i % 8 == 0)
            out.add("\n");
        out.addWord(words[i], wordSize);
        out.add(" ");
    }
}

namespace {

bool inImage(uint64_t address, CrashImage const& image)
{
    // Subtracting after the first test avoids base + size, which could wrap. With base 0x400000
    // and size 0x1000, 0x400FFF is inside and 0x401000 is not.
    return address >= image.base && address - image.base < image.size;
}

}  // namespace

void addImageOffset(CrashText& out, uint64_t address, CrashImage const& image)
{
    if (!inImage(address, image)) {
        out.add("elsewhere");
        return;
    }
    out.add(image.name);
    out.add("+");
    out.addHex8(uint32_t(address - image.base));
}

void addFrameLine(
    CrashText& out, uint64_t address, CrashSymbol const& symbol, CrashImage const* image, unsigned wordSize)
{
    if (image)
        addImageOffset(out, address, *image);
    else
        out.addWord(address, wordSize);
    // The symbol is held back too, since its name would tell what lies at an address just reported
    // as elsewhere.
    if (image && !inImage(address, *image)) {
        out.add("\n");
        return;
    }
    out.add(" ");
    if (symbol.name) {
        out.add(symbol.name);
        out.add(" ");
    }
    if (symbol.file) {
        out.add(symbol.file);
        out.add(":");
        out.addHex8(symbol.line);
    }
    out.add("\n");
}
