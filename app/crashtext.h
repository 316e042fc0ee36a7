// The text of the crash report, built without the heap: the filter runs when
// the heap may be what failed. Numbers are shown in the report's own hex
// form, in which leading zeros read as underscores with a blank before the
// first significant digit ("_____ 12"), so that columns line up and the
// significant digits stand out.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes digits (at most 16) lower-case hex digits of value in the report's
// form, and a terminating zero, to out. Zero shows as underscores and a
// final 0. Digits above the width are dropped.
void crashHex(char* out, uint64_t value, unsigned digits);

// One part of the report, cut without a mark at its size.
struct CrashText {
    static constexpr size_t kSize = 1300;
    char text[kSize];
    size_t length = 0;

    void clear() { length = 0; }
    void add(char const* s);
    void add(char const* s, size_t n);
    // A 32-bit value as 8 digits.
    void addHex8(uint32_t value);
    // A machine word: 8 digits on 32-bit builds, 16 on 64-bit ones.
    void addWord(uint64_t value, unsigned wordSize);
    // A code byte as two plain digits and a blank; "?? " when unreadable.
    void addCodeByte(int byte);
};

// "ACCESS VIOLATION EXCEPTION" and the others by Windows exception code;
// "UNKNOWN EXCEPTION " and the code for any other.
void addExceptionName(CrashText& out, uint32_t code);

struct CrashRegister {
    char const* name;
    uint64_t value;
};
// "name=value name=value ...\n", each value a machine word.
void addRegisterLine(CrashText& out, CrashRegister const* registers, size_t count, unsigned wordSize);
// Stack words, each followed by a blank, a line break before every eighth
// word after the first.
void addStackWords(CrashText& out, uint64_t const* words, size_t count, unsigned wordSize);

// The program's own image, for the device's copy of the report.
struct CrashImage {
    char const* name;  // its file name
    uint64_t base;
    uint64_t size;
};

// What the symbol reader found for a back-trace address; null or 0 when it
// found nothing.
struct CrashSymbol {
    char const* name;
    char const* file;
    uint32_t line;
};

// The device's copy of the report names an address only by its offset in the
// program's image: the image's name, "+" and the offset as 8 digits; any
// other address is "elsewhere". Absolute addresses (registers, stack, module
// bases) would show the device where the system placed the program, its
// libraries, heap and stack, which stay put until the next start or reboot.
void addImageOffset(CrashText& out, uint64_t address, CrashImage const& image);

// One back-trace line: the address, then the symbol's name and " " and its
// file, ":" and line when known, "\n". With an image (the device's copy) the
// address is its offset, and a frame outside the image shows "elsewhere" and
// nothing more.
void addFrameLine(
    CrashText& out, uint64_t address, CrashSymbol const& symbol, CrashImage const* image, unsigned wordSize);
