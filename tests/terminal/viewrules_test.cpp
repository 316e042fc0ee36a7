/*
 * Checks the rules that turn terminal state into keys sent, drawing style, palette colours, paste
 * pieces, copied text, word bounds and history counts. The copy, word and history tests feed raw
 * bytes through a TerminalScreen and read the result back, while the others call the rule
 * functions directly with plain values. Most tests walk a local table of cases and name the
 * failing case in the message. A screen is local to its test, so nothing carries over between
 * them.
 */
#include "api/terminal/viewrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the size rather than stopping at a terminator, so a stray zero byte in copied text shows
// up as a mismatch.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

TerminalArea feed(TerminalScreen& s, std::string const& bytes)
{
    return s.write(bytes.data(), uint32_t(bytes.size()));
}

TEST(TerminalKeys, SendTheVt102Sequences)
{
    // Application mode changes the arrows from ESC [ to ESC O, while PageUp keeps its ESC [ 5~
    // form. The function key numbers are not consecutive: F5 is 15 but F6 is 17, so they can't be
    // computed by adding to F5.
    struct Case {
        TerminalKey key;
        bool application;
        char const* sent;
    } cases[] = {
        {TerminalKey::F7, false, "\x1b[18~"},
        {TerminalKey::F1, false, "\x1bOP"},
        {TerminalKey::F4, true, "\x1bOS"},
        {TerminalKey::F5, false, "\x1b[15~"},
        {TerminalKey::F6, false, "\x1b[17~"},
        {TerminalKey::F10, false, "\x1b[21~"},
        {TerminalKey::Up, false, "\x1b[A"},
        {TerminalKey::Up, true, "\x1bOA"},
        {TerminalKey::Left, true, "\x1bOD"},
        {TerminalKey::Right, false, "\x1b[C"},
        {TerminalKey::PageUp, true, "\x1b[5~"},
        {TerminalKey::PageDown, false, "\x1b[6~"},
        {TerminalKey::Home, false, "\x1b[1~"},
        {TerminalKey::End, false, "\x1b[4~"},
        {TerminalKey::Delete, false, "\x1b[3~"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(std::string(terminalKeySequence(c.key, c.application)), c.sent) << int(c.key);
}

TEST(TerminalRunStyle, BoldIsBrightOnColourAndBoldOnTheWindowColour)
{
    using namespace termattr;
    auto attr = [](uint32_t style, int fg, int bg, uint32_t extra = 0) {
        return style | uint32_t(fg) << kForegroundShift | uint32_t(bg) << kBackgroundShift | extra;
    };
    // The expected style reads foreground, background, bold font, underline. Brightening adds 8 to
    // the colour, so 1 becomes 9. Reverse and selection swap the colours last: bold 1 on 4 first
    // becomes 9 on 4, then 4 on 9. The bold font likewise follows the background before the swap,
    // which is why reversed bold text ends on 0 and still gets it.
    struct Case {
        char const* what;
        uint32_t attribute;
        bool selected;
        bool underscore;
        TerminalRunStyle style;
    } cases[] = {
        {"plain", kDefault, false, false, {0, 15, false, false}},
        {"bold red on window", attr(kBold, 1, 15), false, false, {1, 15, true, false}},
        {"bold red on blue", attr(kBold, 1, 4), false, false, {9, 4, false, false}},
        {"bright bold", attr(kBold, 1, 4, kBright), false, false, {9, 4, true, false}},
        {"bright plain", attr(0, 2, 15, kBright), false, false, {10, 15, false, false}},
        {"bold underscore", attr(kBold, 1, 15), false, true, {1, 15, false, false}},
        {"underline", attr(kUnderline, 3, 15), false, false, {3, 15, false, true}},
        {"reverse", attr(0, 0, 15, kReverse), false, false, {15, 0, false, false}},
        {"reverse bold takes the bold font", attr(kBold, 0, 15, kReverse), false, false,
            {15, 0, true, false}},
        {"selected", kDefault, true, false, {15, 0, false, false}},
        {"selected bold on colour", attr(kBold, 1, 4), true, false, {4, 9, false, false}},
    };
    for (Case const& c : cases) {
        TerminalRunStyle s = terminalRunStyle(c.attribute, c.selected, c.underscore);
        EXPECT_EQ(s.foreground, c.style.foreground) << c.what;
        EXPECT_EQ(s.background, c.style.background) << c.what;
        EXPECT_EQ(s.boldFont, c.style.boldFont) << c.what;
        EXPECT_EQ(s.underline, c.style.underline) << c.what;
    }
}

TEST(TerminalPalette, HoldsTheSixteenColours)
{
    // Values hold red in the lowest byte, as a Windows COLORREF does, so colour 1, a red, is
    // 0x00009b.
    EXPECT_EQ(terminalPaletteColour(0), 0x000000u);
    EXPECT_EQ(terminalPaletteColour(1), 0x00009bu);
    EXPECT_EQ(terminalPaletteColour(9), 0x5555ffu);
    EXPECT_EQ(terminalPaletteColour(15), 0xffffffu);
}

TEST(TerminalPaste, LongTextLeavesInPiecesOf16384)
{
    // Text up to 32767 stays whole; splitting starts at 32768, and the last piece takes the
    // remainder: 40000 - 2 * 16384 = 7232.
    struct Case {
        uint32_t length;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {0, {}},
        {5, {5}},
        {32767, {32767}},
        {32768, {16384, 16384}},
        {40000, {16384, 16384, 7232}},
    };
    for (Case const& c : cases) {
        vector<uint32_t> got = terminalPastePieces(c.length);
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), c.pieces) << c.length;
    }
}

TEST(TerminalCopy, LinesJoinWithCrLfAndEndWithinTheLastLine)
{
    TerminalScreen s;
    feed(s, "first line\r\nsecond\r\nthird one");
    // Positions are column, then row, and the end column is exclusive. An end past the text, such
    // as column 80, takes the line break too, and an end at column 0 of the next row does the
    // same.
    struct Case {
        TerminalPosition start, end;
        char const* text;
    } cases[] = {
        {{0, 0}, {5, 0}, "first"},
        {{6, 0}, {3, 1}, "line\r\nsec"},
        {{0, 0}, {80, 0}, "first line\r\n"},
        // Backwards selections read the same.
        {{3, 1}, {6, 0}, "line\r\nsec"},
        // A first line shorter than the start column adds nothing.
        {{20, 1}, {5, 2}, "third"},
        {{0, 1}, {0, 3}, "second\r\nthird one\r\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(text(terminalCopyText(s, c.start, c.end)), c.text) << c.text;
}

TEST(TerminalCopy, LineDrawingCopiesAsAsciiStandInsNeverAsZero)
{
    TerminalScreen s;
    // G0 to the graphics set: l q k / x ` x / m q j, then the Latin set again.
    feed(s, "\x1b(0lqk\r\nx`x\r\nmqj\x1b(B");
    EXPECT_EQ(text(terminalCopyText(s, {0, 0}, {3, 2})), "+-+\r\n|*|\r\n+-+");
    // Each graphics character copies as printable ASCII.
    for (uint16_t ch : {0x2666, 0x2592, 0x00B0, 0x00B1, 0x2518, 0x00AF, 0x2264, 0x2265, 0x00B6, 0x2260,
             0x00A3, 0x2219, 0x2502, 0x2500, 0x0100, 0xFFFF, 0, 7, 127}) {
        // Where char is signed, a byte above 127 turns negative and fails the lower bound; where
        // it is unsigned, the upper bound catches it.
        char b = terminalCopyByte(ch);
        EXPECT_TRUE(b >= 32 && b < 127) << ch;
    }
}

TEST(TerminalWord, RunsToTheNeighbouringBlanks)
{
    TerminalScreen s;
    feed(s, "ip address print");
    TerminalLine const& line = s.line(0);
    // The end is exclusive: "address" fills columns 3 to 9 and gives 3, 10. A blank, or a column
    // past the text, finds no word.
    struct Case {
        int column;
        bool found;
        int start, end;
    } cases[] = {{0, true, 0, 2}, {5, true, 3, 10}, {10, false, 0, 0}, {15, true, 11, 16}, {40, false, 0, 0}};
    for (Case const& c : cases) {
        int a = -1, b = -1;
        EXPECT_EQ(terminalWordAt(line, c.column, &a, &b), c.found) << c.column;
        if (c.found) {
            EXPECT_EQ(a, c.start) << c.column;
            EXPECT_EQ(b, c.end) << c.column;
        }
    }
}

}  // namespace

namespace {

TEST(TerminalHistory, CountsTheLinesLetGoAtTheLimit)
{
    TerminalScreen s;
    feed(s, std::string(999, '\n'));
    // The first 23 newlines just move the cursor to the bottom row; the other 976 push a line into
    // history.
    EXPECT_EQ(s.historyCount(), 976u);
    EXPECT_EQ(s.droppedHistory(), 0u);
    feed(s, std::string(10, '\n'));
    EXPECT_EQ(s.historyCount(), 976u);
    EXPECT_EQ(s.droppedHistory(), 10u);
    // The alternate screen keeps no history and counts its own.
    feed(s, "\x1b[?47h" + std::string(30, '\n'));
    EXPECT_EQ(s.droppedHistory(), 30u);  // the cursor stays on the last row
    feed(s, "\x1b[?47l");
    EXPECT_EQ(s.droppedHistory(), 10u);
}

}  // namespace
