// The one check every name from a device passes before it names a local file.
#include "core/filename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(char const* piece, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A name's length is what Windows counts, UTF-16 units: 255 CJK letters fit
// (765 bytes), 128 emoji do not (256 units in 512 bytes). The oracle is
// Python's len(name.encode("utf-16-le")) // 2.
TEST(FileName, LengthIsCountedInUtf16UnitsAsTheDiskCounts)
{
    struct {
        std::string name;
        uint32_t units;
        bool plain;
    } const cases[] = {
        {std::string(255, 'x'), 255, true},
        {std::string(256, 'x'), 256, false},
        {repeat("\xe6\x9d\xb1", 255), 255, true},
        {repeat("\xe6\x9d\xb1", 256), 256, false},
        {repeat("\xf0\x9f\x93\x84", 127) + "a", 255, true},
        {repeat("\xf0\x9f\x93\x84", 128), 256, false},
        // A byte that starts no sequence counts as the one character it
        // becomes.
        {"a\xff", 2, false},
        {repeat("\xc3\xa9", 255) + "\xc3", 256, false},
    };
    for (auto const& c : cases) {
        string name(c.name.data(), uint32_t(c.name.size()));
        EXPECT_EQ(utf16Length(name), c.units) << c.name.size();
        EXPECT_EQ(isPlainFileName(name), c.plain) << c.name.size();
    }
    std::string problem = fileNameProblem(string(repeat("\xe6\x9d\xb1", 256).c_str())).c_str();
    EXPECT_EQ(problem, "is longer than Windows allows (255 UTF-16 units)");
}

TEST(FileName, OnlyPlainNamesNameLocalFiles)
{
    struct {
        std::string name;
        bool plain;
    } const cases[] = {
        {"backup.bin", true},
        {"flash", true},
        {"a b.txt", true},
        {"con1", true},
        {"console.txt", true},
        {"com10", true},
        {"lpt", true},
        {"lpt\xc2\xb9\xc2\xb9", true},
        {"com\xc2\xb4.txt", true},  // an acute accent is no digit
        {" nul.txt", true},         // leading blanks are kept
        {"nul_.gz", true},
        {"..hidden", true},
        {"caf\xc3\xa9.txt", true},
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../evil", false},
        {"..\\evil", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:evil", false},
        {"file:stream", false},
        {"trailing.", false},
        {"trailing ", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"del\x7f", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a<b>", false},
        // Well-formed UTF-8 without C1 controls or line separators only:
        // the name stands in a log line as it is.
        {"euro\xe2\x82\xac", true},
        {"nel\xc2\x85", false},
        {"csi\xc2\x9bJ", false},
        {"line\xe2\x80\xa8x", false},
        {"bad\xff", false},
        {"over\xc0\xaf", false},
        {"cut\xe2\x82", false},
        // Nothing that draws nothing: a name shows as the file it names
        // ("invoice\u202efdp.exe" would show as "invoiceexe.pdf").
        {"invoice\xe2\x80\xae"
         "fdp.exe",
            false},
        {"a\xe2\x80\x8e.txt", false},  // LRM
        {"a\xe2\x80\x8f.txt", false},  // RLM
        {"a\xd8\x9c.txt", false},      // ALM
        {"a\xe2\x80\x8b.txt", false},  // zero-width space
        {"a\xe2\x80\x8d.txt", false},  // zero-width joiner
        {"a\xe2\x81\xa0.txt", false},  // word joiner
        {"a\xe2\x81\xa9.txt", false},  // pop directional isolate
        {"\xef\xbb\xbf"
         "a.txt",
            false},                        // byte-order mark
        {"a\xc2\xad.txt", false},          // soft hyphen
        {"a\xf3\xa0\x80\xa1.txt", false},  // tag
        {"a\xe2\x80\x8a.txt", true},       // hair space draws a blank
        {"a\xe2\x80\x90.txt", true},       // hyphen
        {"a\xd8\x80.txt", true},           // a prepended number sign draws
        // Device names, whatever the case, extension or blanks before it.
        {"CON", false},
        {"con.txt", false},
        {"Nul", false},
        {"nul.tar.gz", false},
        {"aux", false},
        {"PRN.x", false},
        {"conin$", false},
        {"CONOUT$.log", false},
        {"clock$", false},
        {"COM1", false},
        {"com0", false},
        {"lpt9.log", false},
        {"con .txt", false},
        {"nul .gz", false},
        {"com1 .gz", false},
        {"lpt1 .x", false},
        {"aux   .a.b", false},
        // The superscript digits ¹ ² ³ count as digits.
        {"COM\xc2\xb9", false},
        {"com\xc2\xb2.gz", false},
        {"LPT\xc2\xb3 .txt", false},
        {"lpt\xc2\xb9.x", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(isPlainFileName(string(c.name.data(), uint32_t(c.name.size()))), c.plain) << c.name;
}

}  // namespace
