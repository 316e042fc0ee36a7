#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/process.h"

namespace {

std::string text(const ostringstream& s)
{
    string t = s.str();
    return std::string(t.c_str(), t.size());
}

template <class F> std::string format(F write)
{
    ostringstream out;
    write(out);
    return text(out);
}

TEST(Stream, NumberFormats)
{
    struct Case {
        std::string got, expected;
    } cases[] = {
        {format([](ostream& o) { o << hex << 255u; }), "ff"},
        {format([](ostream& o) { o << hex << showbase << 255u; }), "0xff"},
        {format([](ostream& o) { o << oct << showbase << 255u; }), "0377"},
        {format([](ostream& o) { o << oct << 8; }), "10"},
        {format([](ostream& o) { o << hex << -1; }), "ffffffff"},
        {format([](ostream& o) { o << -1; }), "-1"},
        {format([](ostream& o) { o << INT32_MIN; }), "-2147483648"},
        {format([](ostream& o) { o << 4294967295u; }), "4294967295"},
        {format([](ostream& o) { o << hex << int64_t(-1); }), "ffffffffffffffff"},
        {format([](ostream& o) { o << int64_t(INT64_MIN); }), "-9223372036854775808"},
        {format([](ostream& o) { o << hex << showbase << uint64_t(0x123456789ull); }), "0x123456789"},
        {format([](ostream& o) { o << true << false; }), "10"},
        {format([](ostream& o) { o << boolalpha << true << false; }), "truefalse"},
        {format([](ostream& o) { o << 1.5; }), "1.500000"},
        {format([](ostream& o) { o << setprecision(2) << 3.14159; }), "3.14"},
        {format([](ostream& o) {
             o.setf(ios::scientific);
             o << setprecision(3) << 1234.56;
         }),
            "1.235e+03"},
        {format([](ostream& o) { o << 1e300; }).substr(0, 4), "1000"},
        {format([](ostream& o) { o << hex << 255u << dec << 255u; }), "ff255"},
        {format([](ostream& o) { o << 'x' << "yz" << (const char*)nullptr; }), "xyz"},
        {format([](ostream& o) { o << (const void*)nullptr; }), "0x0"},
        {format([](ostream& o) { o << string("a\0b", 3); }), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(format([](ostream& o) { o << 1e300; }).size(), 31u);  // at most 31 characters
}

TEST(Stream, WidthAndFillApplyToOneInsertion)
{
    struct Case {
        std::string got, expected;
    } cases[] = {
        {format([](ostream& o) { o << setw(5) << 42 << 7; }), "   427"},
        {format([](ostream& o) { o << setw(5) << setfill('0') << 42 << setw(3) << 1; }), "00042001"},
        {format([](ostream& o) {
             o << left << setw(4) << "ab"
               << "|" << setw(4) << "cd"
               << "|";
         }),
            "ab  |  cd|"},
        {format([](ostream& o) { o << setw(2) << "long text"; }), "long text"},
        {format([](ostream& o) { o << hex << setw(4) << setfill('0') << 10u; }), "000a"},
        // The base prefix is an insertion of its own and takes the width.
        {format([](ostream& o) { o << hex << showbase << setw(4) << 10u; }), "  0xa"},
        {format([](ostream& o) { o << setw(6) << string("ab"); }), "    ab"},
        {format([](ostream& o) { o << setw(3) << true; }), "  1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    ostringstream o;
    o << setw(8);
    EXPECT_EQ(o.width(), 8);
    o << "x";
    EXPECT_EQ(o.width(), 0);
    EXPECT_EQ(o.flags() & ios::adjustfield, uint32_t(ios::right));
}

TEST(Stream, StringStreamGrowsAndReads)
{
    ostringstream o;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        o << i << ',';
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(text(o), expected);

    stringstream io;
    io << "abc" << 12;
    char buf[8] = {};
    io.read(buf, 5);
    EXPECT_STREQ(buf, "abc12");
    EXPECT_EQ(io.get(), -1);
    EXPECT_TRUE(io.fail());

    istringstream in(string("xy"));
    EXPECT_EQ(in.get(), 'x');
    EXPECT_EQ(in.peek(), 'y');
    EXPECT_EQ(in.get(), 'y');
    EXPECT_EQ(in.get(), -1);

    ostringstream copyOut;
    istringstream source(string("copied through"));
    copyOut << source.rdbuf();
    EXPECT_EQ(text(copyOut), "copied through");
}

TEST(Stream, UserWords)
{
    int32_t a = ios::xalloc();
    int32_t b = ios::xalloc();
    EXPECT_EQ(b, a + 1);
    ostringstream o;
    EXPECT_EQ(o.iword(b), 0);
    o.iword(b) = 42;
    o.iword(b + 10) = 7;  // growing keeps the old cells
    EXPECT_EQ(o.iword(b), 42);
    EXPECT_EQ(o.iword(b + 5), 0);
}

// Small writes gather in the buffer, large ones go straight out; reads and
// a relative seek must account for what is still buffered.
TEST(Stream, FileBufferRoundTrip)
{
    const char* path = "filebuf_test.tmp";
    std::string expected;
    {
        filebuf file;
        ASSERT_TRUE(file.open(path, filebuf::out | filebuf::trunc));
        ostream out(&file);
        for (int i = 0; i < 100; ++i) {
            out << "line " << i << '\n';
            expected += "line " + std::to_string(i) + "\n";
        }
        std::string big(1000, 'B');
        out.write(big.data(), big.size());
        expected += big;
        out << "tail";
        expected += "tail";
    }  // the destructor flushes
    FILE* f = fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::string onDisk;
    char buf[512];
    for (size_t k; (k = fread(buf, 1, sizeof buf, f)) > 0;)
        onDisk.append(buf, k);
    fclose(f);
    EXPECT_EQ(onDisk, expected);

    filebuf file;
    ASSERT_TRUE(file.open(path, filebuf::in));
    istream in(&file);
    char head[5] = {};
    in.read(head, 4);
    EXPECT_STREQ(head, "line");
    EXPECT_EQ(file.sputbackc('e'), 'e');
    EXPECT_EQ(in.get(), 'e');
    // Skip 10 bytes from the reader's position, not the descriptor's.
    EXPECT_EQ(file.pubseekoff(10, ios::cur), 14);
    std::string rest(expected.size() - 14, '\0');
    in.read(rest.data(), rest.size());
    EXPECT_EQ(in.gcount(), rest.size());
    EXPECT_EQ(rest, expected.substr(14));
    EXPECT_EQ(in.get(), -1);
    file.close();
    std::remove(path);
    filebuf missing;
    EXPECT_FALSE(missing.open("no/such/folder/file", filebuf::in));
}

// A buffer whose handle refuses everything.
class RefusingBuffer : public streambuf {
public:
    int overflow(int) override
    {
        ++calls;
        return -1;
    }
    int sync() override { return -1; }
    int calls = 0;
};

TEST(Stream, FailedWriteSilencesTheStream)
{
    RefusingBuffer buf;
    ostream out(&buf);
    EXPECT_TRUE(out.good());
    out << "x";
    EXPECT_TRUE(out.bad());
    int calls = buf.calls;
    out << "more" << 12 << endl;
    EXPECT_EQ(buf.calls, calls);
    ostream none(nullptr);
    EXPECT_TRUE(none.bad());
    none << "nothing" << endl;  // no buffer: nothing happens, nothing crashes
}

TEST(Stream, OnlyFlushedTextReachesTheHandles)
{
    HelperRun run = runHelper("stream", "lost");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("flushed line\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("error line\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("never flushed"), std::string::npos) << run.output;
}

TEST(Stream, LongLinesGoOutAsTheBufferFills)
{
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += char('a' + i % 26);
    HelperRun lost = runHelper("stream", "long");
    EXPECT_EQ(lost.exitCode, 0);
    // 255 bytes fill the buffer; the 256th overflows and takes them out.
    EXPECT_EQ(lost.output, line.substr(0, 256));
    HelperRun whole = runHelper("stream", "pieces");
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.output, line + "\n");
}

std::string logText(std::string const& in, size_t limit = kLogTextLimit)
{
    return format([&](ostream& o) { writeLogText(o, string(in.data(), uint32_t(in.size())), limit); });
}

TEST(LogText, EverythingButPlainTextIsAnEscape)
{
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"plain text, caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
            "plain text, caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        // A backslash in the text cannot pass for an escape.
        {"literal \\n", "literal \\\\n"},
        {"\\x41", "\\\\x41"},
        {std::string("nul\0del\x7f\x1b[2J", 12), "nul\\x00del\\x7f\\x1b[2J"},
        // The C1 controls, encoded and as bare bytes; NEL; the separators.
        {"\xc2\x9b"
         "2J",
            "\\u009b2J"},
        {"\x9b"
         "2J",
            "\\x9b2J"},
        {"line\xc2\x85next", "line\\u0085next"},
        // A no-break space passes for a blank: an escape; the character after it is text.
        {"\xc2\x80\xc2\x9f\xc2\xa0\xc2\xa1", "\\u0080\\u009f\\u00a0\xc2\xa1"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
            "a\\u2028b\\u2029c"},
        // The bidi embeddings, overrides and isolates, first and last of
        // each range; the characters beside them stay text.
        {"a\xe2\x80\xaa"
         "b\xe2\x80\xae"
         "c\xe2\x81\xa6"
         "d\xe2\x81\xa9"
         "e",
            "a\\u202ab\\u202ec\\u2066d\\u2069e"},
        // The narrow no-break space passes for a blank; U+2060-U+206F draw
        // nothing, the one reserved among them too; the characters after
        // each stay text.
        {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x80\xb0\xe2\x81\xa5\xe2\x81\xaa\xe2\x81\xb0",
            "\\u2029\\u202f\xe2\x80\xb0\\u2065\\u206a\xe2\x81\xb0"},
        // The other marks and spaces that draw nothing: LRM, ALM, zero-width
        // space, the byte-order mark, a tag; a prepended mark, which draws,
        // stays.
        {"a\xe2\x80\x8e"
         "b\xd8\x9c"
         "c\xe2\x80\x8b"
         "d\xef\xbb\xbf"
         "e\xf3\xa0\x80\x81"
         "f\xd8\x80",
            "a\\u200eb\\u061cc\\u200bd\\ufeffe\\ue0001f\xd8\x80"},
        // Bytes that are not well-formed UTF-8: overlong, surrogate, past
        // U+10FFFF, cut short, a lone continuation byte.
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe2\x80", "\\xe2\\x80"},
        {"\xbf", "\\xbf"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(logText(c.in), c.out) << c.in;
}

TEST(LogText, CutAtTheLimitNeverInsideACharacter)
{
    EXPECT_EQ(logText(std::string(300, 'x')), std::string(kLogTextLimit, 'x') + "...");
    EXPECT_EQ(logText("abc\xc3\xa9", 4), "abc...");
    EXPECT_EQ(logText("abc\xc3\xa9", 5), "abc\xc3\xa9");
    EXPECT_EQ(logText("ab\n", 2), "ab...");
    // Escapes grow the line, at most fourfold.
    EXPECT_EQ(logText(std::string(200, '\x01')).size(), 4 * kLogTextLimit + 3);
}

// Reading the escapes back gives the text: nothing in the line is ambiguous,
// and no byte of it starts a line or a terminal sequence.
TEST(LogText, EscapesReadBackToTheText)
{
    auto unescape = [](std::string const& line) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\') {
                out += line[i];
                continue;
            }
            char kind = line[++i];
            if (kind == '\\' || kind == 'n' || kind == 'r' || kind == 't') {
                out += kind == '\\' ? '\\' : kind == 'n' ? '\n' : kind == 'r' ? '\r' : '\t';
            } else if (kind == 'x') {
                out += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                EXPECT_EQ(kind, 'u');
                unsigned code = unsigned(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                if (code < 0x800) {
                    out += char(0xC0 | code >> 6);
                } else {
                    out += char(0xE0 | code >> 12);
                    out += char(0x80 | ((code >> 6) & 0x3F));
                }
                out += char(0x80 | (code & 0x3F));
                i += 4;
            }
        }
        return out;
    };
    uint32_t seed = 12345;
    for (int run = 0; run < 2000; ++run) {
        std::string in;
        size_t length = (seed = seed * 1103515245 + 12345) % 40;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            // Mostly the bytes that matter: controls, backslashes, UTF-8 lead
            // and continuation bytes.
            static unsigned char const picks[] = {0, 9, 10, 13, 27, 0x5C, 0x7F, 0x80, 0x85, 0x9B, 0xA8, 0xBF,
                0xC2, 0xE2, 0xED, 0xF0, 0xF4, 'a'};
            in += char(picks[(seed >> 16) % sizeof picks]);
        }
        std::string line = logText(in, 64);
        std::string kept = line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0 && in.size() > 0
            ? line.substr(0, line.size() - 3)
            : line;
        for (unsigned char c : kept)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
        std::string back = unescape(kept);
        EXPECT_EQ(back, in.substr(0, back.size())) << line;
        EXPECT_GE(back.size() + 4, std::min<size_t>(in.size(), 64));
    }
}

}  // namespace
