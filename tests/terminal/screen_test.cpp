/*
 * Writes byte streams into a TerminalScreen and compares what comes of them: replies, cursor,
 * stored cells, history, margins, log lines and the changed area a write reports. Term joins a
 * screen to collecting listeners and to a clock that moves only when a test changes fakeNow.
 * Tables of independent cases make a new Term for each row, while the step table and the longer
 * scenarios carry one screen through and depend on their order. Random editing streams are checked
 * against CellSteps, a model that handles one character at a time.
 */
#include "api/terminal/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Global because fakeClock is a plain function with no state of its own. Each Term sets it back to
// 1000000, so a Term made halfway through a test also moves the time of those already there.
uint64_t fakeNow = 0;
uint64_t fakeClock() { return fakeNow; }

// Collects what the screen sends, and counts bells and change calls.
class Collector : public EventListener {
public:
    // A null event is only counted. Any other is taken for a TerminalOutputEvent without a check,
    // so this listener fits only senders of that type or of null. Several replies run together in
    // got.
    void invoke(IEvent* e) override
    {
        if (e)
            got += std::string(static_cast<TerminalOutputEvent*>(e)->bytes.c_str(),
                static_cast<TerminalOutputEvent*>(e)->bytes.size());
        ++calls;
    }
    std::string got;
    int calls = 0;
};

// A screen at its starting size, which the tests take to be 24 rows of 80 columns, with separate
// listeners for output, changes and bells so that their counts do not mix.
struct Term {
    Term() : out(new Collector), changes(new Collector), bells(new Collector)
    {
        fakeNow = 1000000;
        s.setClock(&fakeClock);
        s.setOutputListener(out.get());
        s.setChangeListener(changes.get());
        s.setBellListener(bells.get());
    }
    TerminalArea put(const std::string& bytes) { return s.write(bytes.data(), uint32_t(bytes.size())); }
    // A live row as text: cells as ASCII, others as '?', trailing blanks kept
    // only as far as the line holds cells.
    std::string row(int r) const
    {
        std::string t;
        // History and live rows share one numbering, oldest line first, so live row r is line
        // historyCount() + r. A row that holds no cells gives an empty string.
        const TerminalLine& l = s.line(s.historyCount() + uint32_t(r));
        for (const TerminalCell& c : l)
            t += c.ch < 128 ? char(c.ch) : '?';
        return t;
    }
    // The history, then the live rows, each as row() writes them, joined
    // by "|"; the history ends in "#".
    std::string all() const
    {
        std::string t;
        for (uint32_t i = 0; i < s.historyCount(); ++i)
            t += historyRow(i) + "|";
        t += "#";
        for (int r = 0; r < s.rows(); ++r)
            t += "|" + row(r);
        return t;
    }
    std::string historyRow(uint32_t i) const
    {
        std::string t;
        for (const TerminalCell& c : s.line(i))
            t += c.ch < 128 ? char(c.ch) : '?';
        return t;
    }
    TerminalScreen s;
    Reference<Collector> out;
    Reference<Collector> changes;
    Reference<Collector> bells;
};

// A string of its own, since a hex escape takes in all the hex digits after it: "\x1bc" would be
// one character of value 0x1bc, not ESC and c.
const std::string E = "\x1b";

// Replies are compared whole, so an empty one means that nothing may be sent. Positions are
// reported row first and counted from 1: after "abc" the cursor is in column 3 and the answer says
// 1;4. The query ending in c is answered for no parameter, for 0 and for ";", but not for 1 or
// "0;0".
TEST(TerminalScreen, Replies)
{
    struct Case {
        std::string input;
        std::string reply;
    };
    const Case cases[] = {
        {E + "[6n", E + "[1;1R"},
        {E + "[5;10H" + E + "[6n", E + "[5;10R"},
        {E + "[5;10H" + E + "[?6n", E + "[?5;10R"},
        {"abc" + E + "[6n", E + "[1;4R"},
        {E + "[5n", E + "[0n"},
        {E + "[?5n", ""},
        {E + "[7n", ""},
        {E + "[c", E + "[?1;2c"},
        {E + "[0c", E + "[?1;2c"},
        {E + "[;c", E + "[?1;2c"},
        {E + "[1c", ""},
        {E + "[0;0c", ""},
        {E + "Z", E + "[?1;2c"},
        // Values saturate: a number that wraps to 0 in 32 bits is not 0.
        {E + "[4294967296c", ""},
        {E + "[18446744073709551616c", ""},
        {E + "[99999;99999H" + E + "[6n", E + "[24;80R"},
        {E + "[99999999999999B" + E + "[99999999999C" + E + "[6n", E + "[24;80R"},
        {E + "[3;3H" + E + "[99999999999A" + E + "[99999999999D" + E + "[6n", E + "[1;1R"},
    };
    for (const Case& c : cases) {
        Term t;
        t.put(c.input);
        EXPECT_EQ(t.out->got, c.reply) << c.input.substr(1);
    }
}

// x and y count from 0 while the sequences count from 1, so ESC [5;5H alone gives 4, 4. A written
// 0 moves by nothing and a missing number by 1: from there ESC [0A stays in row 4 and ESC [A goes
// to row 3.
TEST(TerminalScreen, CursorMotion)
{
    struct Case {
        std::string input;
        int x, y;
    };
    // Line feed and vertical tab keep the column, form feed returns to column 0. In "abc" ESC
    // [2\bC the backspace first takes the cursor from column 3 to 2, then C moves it on by 2 to
    // column 4.
    const Case cases[] = {
        {E + "[5;5H" + E + "[0A", 4, 4},
        {E + "[5;5H" + E + "[A", 4, 3},
        {E + "[5;5H" + E + "[;A", 4, 3},
        {E + "[5;5H" + E + "[3B", 4, 7},
        {E + "[5;5H" + E + "[2C", 6, 4},
        {E + "[5;5H" + E + "[9D", 0, 4},
        {E + "[0;0H", 0, 0},
        {E + "[;7H", 6, 0},
        {E + "[7f", 0, 6},
        {"ab\b\b\b", 0, 0},
        {"\t", 8, 0},
        {"abcdefghi\t", 16, 0},
        {E + "[1;78H\t\t", 79, 0},
        {"ab\rc", 1, 0},
        {"ab\n", 2, 1},
        {"ab\x0b", 2, 1},
        {"ab\x0c", 0, 1},
        {E + "[10;10H" + E + "D", 9, 10},
        {E + "[10;10H" + E + "E", 0, 10},
        {E + "[10;10H" + E + "M", 9, 8},
        {E + "[3;4H" + E + "7" + E + "[20;30H" + E + "8", 3, 2},
        // A control inside a sequence acts at once; the sequence goes on.
        {E + "[2\n;5H", 4, 1},
        {"abc" + E + "[2\bC", 4, 0},
        // Cursor arithmetic on saturated values stays on the screen.
        {E + "[65535;65535H" + E + "[65535C" + E + "[65535B", 79, 23},
    };
    for (const Case& c : cases) {
        Term t;
        t.put(c.input);
        EXPECT_EQ(t.s.cursorColumn(), c.x) << c.input.substr(1);
        EXPECT_EQ(t.s.cursorRow(), c.y) << c.input.substr(1);
    }
}

TEST(TerminalScreen, TextAndErasing)
{
    struct Case {
        std::string input;
        std::vector<std::string> rows;  // rows 0.. as stored
    };
    // Erasing to the end cuts the stored line, erasing from the start writes blanks up to and
    // including the cursor: at column 2 of "abcdef" ESC [K leaves "ab" and ESC [1K leaves three
    // blanks and "def". Deleting short of the end shortens the line; deleting up to the end keeps
    // its length, so ESC [10P leaves "ab" and four blanks.
    const Case cases[] = {
        {"abcdef" + E + "[1;3H" + E + "[1K", {"   def"}},
        {"abcdef" + E + "[1;3H" + E + "[K", {"ab"}},
        {"abcdef" + E + "[1;3H" + E + "[0K", {"ab"}},
        {"abcdef" + E + "[1;3H" + E + "[2K", {""}},
        {"abcdef" + E + "[1;3H" + E + "[3K", {"abcdef"}},
        {"abcdef" + E + "[1;3H" + E + "[2P", {"abef"}},
        {"abcdef" + E + "[1;3H" + E + "[P", {"abdef"}},
        {"abcdef" + E + "[1;3H" + E + "[0P", {"abcdef"}},
        {"abcdef" + E + "[1;3H" + E + "[10P", {"ab    "}},
        {"ab" + E + "[1;6H" + E + "[P", {"ab   "}},
        {"abcdef" + E + "[1;3H" + E + "[4hXY", {"abXYcdef"}},
        {"abcdef" + E + "[1;3H" + E + "[4h" + E + "[4lXY", {"abXYef"}},
        {"one\r\ntwo\r\nthree" + E + "[2;2H" + E + "[J", {"one", "t"}},
        {"one\r\ntwo\r\nthree" + E + "[2;2H" + E + "[1J", {"", "  o", "three"}},
        {"one\r\ntwo\r\nthree" + E + "[2;2H" + E + "[2J", {}},
        {"one\r\ntwo\r\nthree" + E + "[2;2H" + E + "[5J", {"one", "two", "three"}},
        {E + "[3;3Hx", {"", "", "  x"}},
        // A new ESC abandons the sequence being collected.
        {"abc" + E + "[1" + E + "[2J", {}},
        {"abc" + E + "[1" + E + "[2JZ", {"   Z"}},
        {"abc" + E + "(" + E + "[1D!", {"ab!"}},
        // DEC special graphics through G0 and through G1 with SO and SI.
        {E + "(0lqk" + E + "(Bq", {"???q"}},
        {"q\x0eq\x0fq", {"q?q"}},
        {E + ")Bq\x0eq", {"qq"}},
        {E + "(0\x60\x62\x72\x7f", {"?H_ "}},
        {"\x80\xff\xc3\xa9", {"    "}},
    };
    for (const Case& c : cases) {
        Term t;
        t.put(c.input);
        uint32_t live = 0;
        while (!t.s.line(t.s.historyCount() + live).empty() || live < c.rows.size())
            ++live;
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(t.row(int(r)), c.rows[r]) << c.input.substr(1) << " row " << r;
        // Rows the case does not list may be stored as empty or as blanks; anything else in them
        // fails.
        for (uint32_t r = uint32_t(c.rows.size()); r < 24; ++r)
            EXPECT_EQ(t.row(int(r)).find_first_not_of(' '), std::string::npos)
                << c.input.substr(1) << " row " << r;
    }
    // The alignment pattern fills exactly the screen.
    Term align;
    align.put("abc\r\n" + E + "#8" + E + "[1;1Hx");
    EXPECT_EQ(align.row(0), "x" + std::string(79, 'E'));
    EXPECT_EQ(align.row(23), std::string(80, 'E'));
    EXPECT_EQ(align.row(24), "");
    // Graphics characters as drawn.
    Term g;
    g.put(E + "(0lqkxmj" + E + "(B");
    // row() shows all of these as '?', so the cells are read directly.
    const uint16_t want[] = {0x250C, 0x2500, 0x2510, 0x2502, 0x2514, 0x2518};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g.s.cell(i, 0).ch, want[i]);
}

// The rows as the per-character steps make them: a character inserted moves
// the rest of its line and cuts it at the last column, ESC [ P takes cells
// out at the cursor and keeps the line's length when it reaches the end. The
// screen must agree with it whatever cuts the stream into writes.
struct CellSteps {
    // 1000 rows are enough that nothing scrolls: a round has at most 40 operations and each moves
    // down by at most 2 rows. The model therefore needs no history.
    explicit CellSteps(int columns) : columns(columns), rows(1000) {}
    // Fills the row with default blanks up to the cursor but not under it. Afterwards the row
    // holds at least x cells, which the iterator arithmetic in character() and deleteCells()
    // relies on.
    std::vector<TerminalCell>& pad()
    {
        std::vector<TerminalCell>& l = rows[size_t(y)];
        if (l.size() < size_t(x))
            l.resize(size_t(x), TerminalCell {' ', termattr::kDefault});
        return l;
    }
    void character(char c)
    {
        // A character in the last column leaves the cursor there and only sets the flag; the next
        // character pays for the move. This comes before pad(), which must work on the new row.
        if (wrap) {
            x = 0;
            ++y;
            wrap = false;
        }
        std::vector<TerminalCell>& l = pad();
        const TerminalCell cell = {uint16_t(c), attr};
        if (insert) {
            l.insert(l.begin() + x, cell);
            if (l.size() > size_t(columns))
                l.resize(size_t(columns));
        } else if (size_t(x) < l.size()) {
            l[size_t(x)] = cell;
        } else {
            l.push_back(cell);
        }
        // Keeps x within 0 to columns - 1. With a single column every character sets the flag.
        if (x + 1 >= columns)
            wrap = true;
        else
            ++x;
    }
    // A count of 0 takes nothing out, but the row is still padded to the cursor and the pending
    // wrap is dropped, as the screen is expected to do.
    void deleteCells(int n)
    {
        std::vector<TerminalCell>& l = pad();
        size_t count = size_t(x) < l.size() ? l.size() - size_t(x) : 0;
        count = std::min(count, size_t(n));
        if (count) {
            // The blanks go in before the cells go out, while the last cell still tells their
            // attribute. With 4 cells, x = 1 and n = 5, count is 3: the line grows to 7 cells and
            // shrinks back to 4. A deletion that stops short of the end adds no blanks.
            if (size_t(x) + count >= l.size())
                l.insert(l.end(), count, TerminalCell {' ', l.back().attr});
            l.erase(l.begin() + x, l.begin() + x + ptrdiff_t(count));
        }
        wrap = false;
    }
    int columns;
    std::vector<std::vector<TerminalCell>> rows;
    int x = 0, y = 0;
    bool wrap = false, insert = false;
    uint32_t attr = termattr::kDefault;
};

TEST(TerminalScreen, InsertingAndDeletingAgreeWithThePerCharacterSteps)
{
    // The seed is fixed and the arithmetic wraps at 32 bits, so every run builds the same streams
    // and a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest 8 are
        // dropped. n must not be 0.
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 1000; ++round) {
        const int columns = 1 + int(next(24));
        TerminalScreen s;
        s.setRows(1000);
        s.setColumns(columns);
        CellSteps want(columns);
        std::string stream = E + "[H";  // growing the screen moved the cursor down
        for (int op = 0, ops = 1 + int(next(40)); op < ops; ++op) {
            // Each branch adds bytes to the stream and makes the same change in the model, so the
            // two must be edited together. Text gets three of the ten values and sideways moves
            // the last two.
            const uint32_t k = next(10);
            if (k < 3) {
                // Up to twice the width, so that a run can wrap twice.
                for (uint32_t i = 0, n = 1 + next(2 * uint32_t(columns)); i < n; ++i) {
                    const char c = char('a' + next(26));
                    stream += c;
                    want.character(c);
                }
            } else if (k == 3) {
                stream += next(2) ? "\r" : "\b";
                want.x = stream.back() == '\r' ? 0 : std::max(0, want.x - 1);
                want.wrap = false;
            } else if (k == 4) {
                const uint32_t n = next(4) ? next(2 * uint32_t(columns) + 1) : 1;
                // A count of 1 is left out half of the time, since a missing number means 1. A 0
                // is always written, because it deletes nothing.
                stream += E + "[" + (n == 1 && next(2) ? "" : std::to_string(n)) + "P";
                want.deleteCells(int(n));
            } else if (k == 5) {
                want.insert = next(4) != 0;
                stream += E + (want.insert ? "[4h" : "[4l");
            } else if (k == 6) {
                // At most one row below the present one, which keeps the rows in use few and lets
                // later operations meet earlier text.
                want.y = int(next(uint32_t(want.y) + 2));
                want.x = int(next(uint32_t(columns)));
                want.wrap = false;
                stream += E + "[" + std::to_string(want.y + 1) + ";" + std::to_string(want.x + 1) + "H";
            } else if (k == 7) {
                const uint32_t colour = next(8);
                stream += E + "[3" + std::to_string(colour) + "m";
                // The colour replaces the whole 4-bit foreground field. Starting from the default
                // each time is right because the stream sends no other rendition.
                want.attr = (termattr::kDefault & ~(15u << termattr::kForegroundShift)) |
                    colour << termattr::kForegroundShift;
            } else {
                const uint32_t n = 1 + next(uint32_t(columns));
                const bool right = next(2);
                stream += E + "[" + std::to_string(n) + (right ? "C" : "D");
                want.x = right ? std::min(columns - 1, want.x + int(n)) : std::max(0, want.x - int(n));
                want.wrap = false;
            }
        }
        // In pieces of random size, short or mostly whole: the line's gap
        // closes at the end of each.
        for (size_t at = 0; at < stream.size();) {
            // Odd rounds cut pieces of 1 to 12 bytes, which often end inside a sequence; even
            // rounds go up to 400.
            const size_t n = std::min(stream.size() - at, size_t(1 + next(round % 2 ? 12 : 400)));
            s.write(stream.data() + at, uint32_t(n));
            at += n;
        }
        SCOPED_TRACE(std::to_string(columns) + " columns: " + stream);
        // ASSERT ends the test at the first difference, so the trace shows the one stream that
        // failed and not all that follow.
        ASSERT_EQ(s.cursorColumn(), want.x);
        ASSERT_EQ(s.cursorRow(), want.y);
        for (int r = 0; r < s.rows(); ++r) {
            const TerminalLine& got = s.line(s.historyCount() + uint32_t(r));
            const std::vector<TerminalCell>& expected = want.rows[size_t(r)];
            // The stored length must agree too, not only what is visible: trailing blanks count.
            ASSERT_EQ(got.size(), expected.size()) << "row " << r;
            for (size_t c = 0; c < expected.size(); ++c)
                ASSERT_TRUE(got[c] == expected[c]) << "row " << r << " column " << c;
        }
    }
}

// The 80th character leaves the cursor in column 79 with the wrap pending, and the next one goes
// to column 0 of the following row.
TEST(TerminalScreen, PendingWrap)
{
    Term t;
    t.put(std::string(80, 'a'));
    EXPECT_EQ(t.s.cursorColumn(), 79);
    EXPECT_EQ(t.s.cursorRow(), 0);
    t.put("b");
    EXPECT_EQ(t.row(1), "b");
    EXPECT_EQ(t.s.cursorColumn(), 1);

    Term cr;
    // A carriage return drops the pending wrap, so b lands on the first a instead of on row 1.
    cr.put(std::string(80, 'a') + "\rb");
    EXPECT_EQ(cr.row(0), "b" + std::string(79, 'a'));
    Term move;
    // The cursor cannot go further right, but the move still drops the wrap: b replaces the 80th
    // a.
    move.put(std::string(80, 'a') + E + "[Cb");
    EXPECT_EQ(move.row(0), std::string(79, 'a') + "b");
    // A line feed keeps the wrap pending.
    Term lf;
    lf.put(std::string(80, 'a') + "\nb");
    // The line feed goes to row 1 and the wrap that is still pending takes b on to row 2.
    EXPECT_EQ(lf.row(2), "b");
    // In the last row the wrap scrolls.
    Term last;
    last.put(E + "[24;1H" + std::string(81, 'z'));
    EXPECT_EQ(last.s.historyCount(), 1u);
    EXPECT_EQ(last.row(22), std::string(80, 'z'));
    EXPECT_EQ(last.row(23), "z");
}

TEST(TerminalScreen, Rendition)
{
    using namespace termattr;
    struct Case {
        std::string sgr;
        uint32_t attr;
    };
    const uint32_t fg = kForegroundShift, bg = kBackgroundShift;
    // The table fixes how codes replace one another: 4 after 1 leaves underline without bold, 22
    // sets bold, 24 clears it, 38 sets underline and 39 clears both bold and the colour. Rows that
    // set a background stand without kDefault, since nothing of the default is left once that
    // field is replaced.
    const Case cases[] = {
        {"[m", kDefault},
        {"[1;31m", kDefault | kBold | 1u << fg},
        {"[22m", kDefault | kBold},
        {"[4m", kDefault | kUnderline},
        {"[1;4m", kDefault | kUnderline},
        {"[21;2m", kDefault},
        {"[21m", kDefault | kBright},
        {"[7m", kDefault | kReverse},
        {"[5;27m", kDefault},
        {"[1;24m", kDefault},
        {"[37;38m", kDefault | kUnderline},
        {"[1;35;39m", kDefault},
        {"[42m", 2u << bg},
        {"[42;49m", kDefault},
        {"[31;41;0m", kDefault},
        {"[31;;41m", 1u << bg},  // an empty parameter is a 0
        {"[36;99;3m", kDefault | 6u << fg},
    };
    for (const Case& c : cases) {
        Term t;
        t.put(E + c.sgr + "x");
        EXPECT_EQ(t.s.attribute(), c.attr) << c.sgr;
        // The attribute must reach the cell written with it, not only the screen's current state.
        EXPECT_EQ(t.s.cell(0, 0).attr, c.attr) << c.sgr;
    }
    // Blanks made by erasing carry the default attribute.
    Term t;
    t.put(E + "[44mabc" + E + "[1;2H" + E + "[1K");
    EXPECT_EQ(t.s.cell(0, 0).attr, kDefault);
    EXPECT_EQ(t.s.cell(2, 0).attr, 4u << bg);
    // Deleting to the end keeps the line's colour.
    Term p;
    // From column 1 only three cells are left to delete, though 5 are asked for. The three blanks
    // take the attribute of d, the last cell, so column 3 has background 5.
    p.put("ab" + E + "[45mcd" + E + "[1;2H" + E + "[5P");
    EXPECT_EQ(p.row(0), "a   ");
    EXPECT_EQ(p.s.cell(3, 0).attr, 5u << bg);
}

TEST(TerminalScreen, ScrollRegion)
{
    Term t;
    for (int r = 0; r < 24; ++r)
        t.put(E + "[" + std::to_string(r + 1) + ";1Hrow" + std::to_string(r));
    // The region is rows 5 to 10 counted from 0, with the cursor on its last row. The line feed
    // drops row5, moves row6 to row10 up by one and empties row 10; the history takes nothing, as
    // the region does not begin at row 0.
    t.put(E + "[6;11r" + E + "[11;1H");
    const int before = t.changes->calls;
    TerminalArea a = t.put("\n");
    EXPECT_EQ(t.s.historyCount(), 0u);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(t.row(r), "row" + std::to_string(r));
    for (int r = 5; r < 10; ++r)
        EXPECT_EQ(t.row(r), "row" + std::to_string(r + 1));
    EXPECT_EQ(t.row(10), "");
    for (int r = 11; r < 24; ++r)
        EXPECT_EQ(t.row(r), "row" + std::to_string(r));
    EXPECT_EQ(t.changes->calls, before + 1);
    // The area's bottom is one past the last changed row, so 5 and 11 are just the region.
    EXPECT_EQ(a.top, 5);
    EXPECT_EQ(a.bottom, 11);

    // Reverse index at the top margin pushes the region down.
    t.put(E + "[6;1H" + E + "M");
    EXPECT_EQ(t.row(5), "");
    EXPECT_EQ(t.row(6), "row6");
    EXPECT_EQ(t.row(10), "row10");
    EXPECT_EQ(t.row(11), "row11");

    // Below the region a line feed stops on the last row.
    t.put(E + "[24;1H\n\n");
    EXPECT_EQ(t.s.cursorRow(), 23);
    EXPECT_EQ(t.row(23), "row23");

    // With top margin 0 lines below the region keep their rows.
    Term u;
    for (int r = 0; r < 24; ++r)
        u.put(E + "[" + std::to_string(r + 1) + ";1Hrow" + std::to_string(r));
    // Here the region starts at row 0, so row0 goes to the history. That shifts the numbering of
    // all live lines by one, and row20 below the region must still be found in row 20.
    u.put(E + "[1;20r" + E + "[20;1H\n");
    EXPECT_EQ(u.s.historyCount(), 1u);
    EXPECT_EQ(u.historyRow(0), "row0");
    EXPECT_EQ(u.row(18), "row19");
    EXPECT_EQ(u.row(19), "");
    EXPECT_EQ(u.row(20), "row20");
}

// Each step's bytes (or a resize, written "rows N" or "columns N") and the
// history and rows after it, on a screen of 6 rows of 5 columns that starts
// with r0 to r5. Regions that have scrolled change, resize and scroll into
// the history; the alignment pattern's lines do too, and keep their width
// when a later pattern is narrower.
TEST(TerminalScreen, ScrolledRegionsAndTheAlignmentPatternKeepTheirLines)
{
    struct Step {
        std::string input;
        std::string after;
    };
    // Each step goes on from the screen the one before left, so their order matters and one
    // failure can bring others after it. In the first, two line feeds at the bottom of rows 1 to 4
    // drop r1 and r2, and r3 and r4 move up below r0. "rows 4" sends the two top rows to the
    // history; "rows 7" brings all three history lines back.
    const Step steps[] = {
        {E + "[2;5r" + E + "[5;1H\n\n", "#|r0|r3|r4|||r5"},
        {E + "[3;6r" + E + "[6;1H\n", "#|r0|r3|||r5|"},
        {E + "[1;4r" + E + "[4;1H\n", "r0|#|r3||||r5|"},
        {E + "[2;3r" + E + "[2;1H" + E + "M", "r0|#|r3||||r5|"},
        {"rows 4", "r0|r3||#|||r5|"},
        {"rows 7", "#|r0|r3||||r5|"},
        {E + "#8", "#|EEEEE|EEEEE|EEEEE|EEEEE|EEEEE|EEEEE|EEEEE"},
        {E + "[7;1H\n\nx", "EEEEE|EEEEE|#|EEEEE|EEEEE|EEEEE|EEEEE|EEEEE||x"},
        {E + "[3;5r" + E + "[5;1H\n" + E + "[3;2Hy", "EEEEE|EEEEE|#|EEEEE|EEEEE|EyEEE|EEEEE|||x"},
        {"columns 3", "EEEEE|EEEEE|#|EEEEE|EEEEE|EyEEE|EEEEE|||x"},
        {E + "[1;7r" + E + "#8" + E + "[7;1H\n", "EEEEE|EEEEE|EEE|#|EEE|EEE|EEE|EEE|EEE|EEE|"},
        {E + "[2;1H" + E + "[J", "EEEEE|EEEEE|EEE|#|EEE||||||"},
        {E + "#8" + E + "[3;2H" + E + "[1J", "EEEEE|EEEEE|EEE|#|||  E|EEE|EEE|EEE|EEE"},
        {E + "[2J", "EEEEE|EEEEE|EEE|#|||||||"},
        {E + "#8" + E + "c", "#|||||||"},
    };
    Term t;
    t.s.setRows(6);
    t.s.setColumns(5);
    // Rows are placed by cursor position and not by line feeds, so nothing scrolls before the
    // first step.
    for (int r = 0; r < 6; ++r)
        t.put(E + "[" + std::to_string(r + 1) + ";1Hr" + std::to_string(r));
    for (const Step& step : steps) {
        // rfind from position 0 matches only at the start, which makes it a prefix test; 5 and 8
        // skip the word and its space.
        if (step.input.rfind("rows ", 0) == 0)
            t.s.setRows(atoi(step.input.c_str() + 5));
        else if (step.input.rfind("columns ", 0) == 0)
            t.s.setColumns(atoi(step.input.c_str() + 8));
        else
            t.put(step.input);
        EXPECT_EQ(t.all(), step.after) << step.input;
    }
}

TEST(TerminalScreen, MarginsFromTheStreamStayOnTheScreen)
{
    struct Case {
        std::string input;
        int top, bottom;
    };
    // Margins past the end are held to row 23, and a missing or 0 one means the screen's edge.
    // 4294967297 would wrap to 1 in 32 bits and make 1;2 a valid region; held at a large value it
    // is upside down with 2, and the full screen stays.
    const Case cases[] = {
        {"[5;10r", 4, 9},
        {"[r", 0, 23},
        {"[0;0r", 0, 23},
        {"[5r", 4, 23},
        {"[5;99999r", 4, 23},
        {"[99999;99999r", 23, 23},
        {"[30;40r", 23, 23},
        {"[10;5r", 0, 23},  // upside down: refused
        {"[4294967297;2r", 0, 23},
    };
    for (const Case& c : cases) {
        Term t;
        t.put(E + c.input);
        EXPECT_EQ(t.s.topMargin(), c.top) << c.input;
        EXPECT_EQ(t.s.bottomMargin(), c.bottom) << c.input;
        // Line feeds and reverse indexes anywhere keep to the screen.
        t.put(E + "[1;1H" + std::string(30, '\n') + std::string(30, '\x1b') + E + "M");
        // 30 reverse indexes are more than the 24 rows, so the cursor runs against the top
        // wherever it began.
        for (int i = 0; i < 30; ++i)
            t.put(E + "M");
        EXPECT_GE(t.s.cursorRow(), 0);
        EXPECT_LT(t.s.cursorRow(), 24);
    }
}

TEST(TerminalScreen, HistoryKeepsAThousandLinesWithTheScreen)
{
    Term t;
    for (int i = 0; i < 1000; ++i)
        t.put("line " + std::to_string(i) + "\r\n");
    // 1000 lines and the cursor on an empty line below them.
    EXPECT_EQ(t.s.historyCount(), 976u);
    EXPECT_EQ(t.historyRow(0), "line 1");
    t.put("more\r\n");
    EXPECT_EQ(t.s.historyCount(), 976u);
    EXPECT_EQ(t.historyRow(0), "line 2");
    EXPECT_EQ(t.row(22), "more");
    // A number past the last line gives an empty line, which row() also relies on for rows below
    // the screen.
    EXPECT_EQ(t.s.line(100000).size(), 0u);
}

TEST(TerminalScreen, AlternateScreen)
{
    Term t;
    for (int i = 0; i < 30; ++i)
        t.put("main " + std::to_string(i) + "\r\n");
    const uint32_t history = t.s.historyCount();
    const int calls = t.changes->calls;
    // Switching counts as one change of the whole screen. The cursor keeps its row, and the
    // alternate screen has no history, however much scrolls off it.
    TerminalArea a = t.put(E + "[?1047h");
    EXPECT_TRUE(t.s.alternateScreen());
    EXPECT_EQ(t.changes->calls, calls + 1);
    EXPECT_EQ(a, (TerminalArea {0, 0, 80, 24}));
    EXPECT_EQ(t.s.historyCount(), 0u);
    EXPECT_EQ(t.s.cursorRow(), 23);
    for (int i = 0; i < 40; ++i)
        t.put("alt " + std::to_string(i) + "\r\n");
    EXPECT_EQ(t.s.historyCount(), 0u);
    EXPECT_EQ(t.row(22), "alt 39");
    // Modes 47 and 1047 lead to the same alternate screen, so one can leave what the other
    // entered. The main screen comes back with its rows and history.
    t.put(E + "[?47l");
    EXPECT_FALSE(t.s.alternateScreen());
    EXPECT_EQ(t.s.historyCount(), history);
    EXPECT_EQ(t.row(22), "main 29");
    t.put(E + "[?47h");
    // The alternate text has been kept as well: "alt 39" was in row 22, so row 0 holds "alt 17".
    EXPECT_EQ(t.row(0), "alt 17");
}

TEST(TerminalScreen, ModesResetAndUnknownInputLog)
{
    struct Case {
        std::string input;
        std::string log;
    };
    // An empty log stands for input that is handled or passed over in silence; the others must log
    // exactly these lines.
    const Case cases[] = {
        {E + "[?25l", "don't know how to disable private mode 25\n"},
        {E + "[?25h", "don't know how to enable private mode 25\n"},
        {E + "[20h", "don't know how to enable mode 20\n"},
        {E + "[20l", "don't know how to disable mode 20\n"},
        {E + "[?3h", "WARNING: 132 mode is not implemented\n"},
        {E + "[?3l", ""},
        {E + "[?1h", ""},
        {E + "[3g", ""},
        {E + "[5z", "unknown ESC[ 5z\n"},
        {E + " F", "unknown ESC  F\n"},
        {E + "y", "unknown ESC y\n"},
        {E + "#3", ""},
        {E + "N" + E + "O", ""},
        {"\x01\x1f", "unknown ctrl 1\nunknown ctrl 31\n"},
        {"\x00", ""},
    };
    for (const Case& c : cases) {
        Term t;
        LogCapture log;
        t.s.write(c.input.data(), uint32_t(c.input.size()));
        EXPECT_EQ(std::string(log.text().c_str(), log.text().size()), c.log) << c.input.substr(1);
    }
    Term t;
    t.put(E + "[?1h");
    EXPECT_TRUE(t.s.cursorKeysApplication());
    t.put(E + "[?1l" + E + "[4h");
    EXPECT_FALSE(t.s.cursorKeysApplication());
    EXPECT_TRUE(t.s.insertMode());

    // Reset empties both screens and keeps margins, modes and the screen in use.
    t.put(E + "[3;9r" + E + "[31m" + E + "(0");
    for (int i = 0; i < 40; ++i)
        t.put("x\r\n");
    const int calls = t.changes->calls;
    TerminalArea a = t.put(E + "c");
    EXPECT_EQ(t.changes->calls, calls + 1);
    EXPECT_EQ(a, (TerminalArea {0, 0, 80, 24}));
    EXPECT_EQ(t.s.historyCount(), 0u);
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.s.cursorRow(), 0);
    EXPECT_EQ(t.s.attribute(), termattr::kDefault);
    EXPECT_EQ(t.s.topMargin(), 2);
    EXPECT_TRUE(t.s.insertMode());
    // A plain q shows that the reset also ended the graphics set, in which q is a line piece that
    // row() gives as '?'.
    t.put("q");
    EXPECT_EQ(t.row(0), "q");
}

TEST(TerminalScreen, OverlongSequencesShowAsText)
{
    Term t;
    LogCapture log;
    // 129 collected bytes: the buffer's limit is 128.
    std::string params(129, '1');
    t.put("X" + E + "[" + params);
    EXPECT_EQ(std::string(log.text().c_str()), "ERROR: too big ESC sequence\n");
    // The digits are not lost: 79 fit behind X and the other 50 wrap, 129 in all. ESC and the
    // bracket do not appear.
    EXPECT_EQ(t.row(0), "X" + std::string(79, '1'));
    EXPECT_EQ(t.row(1), std::string(50, '1'));

    // 128 bytes are still one sequence.
    Term u;
    // 127 zeros and a 5 make the 128 bytes, and the value is still 5.
    u.put(E + "[" + std::string(127, '0') + "5" + "C");
    EXPECT_EQ(u.s.cursorColumn(), 5);

    // A 10,000-digit parameter and 1,000 parameters do nothing harmful.
    Term v;
    LogCapture quiet;
    v.put(E + "[" + std::string(10000, '9') + "H");
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "7;";
    v.put(E + "[" + many + "m");
    // Both inputs are far over the limit, so their digits turn into text that scrolls the screen;
    // only the cursor's range is checked.
    EXPECT_GE(v.s.cursorRow(), 0);
    EXPECT_LT(v.s.cursorRow(), 24);
    EXPECT_GE(v.s.cursorColumn(), 0);
    EXPECT_LT(v.s.cursorColumn(), 80);
}

TEST(TerminalScreen, ChangedArea)
{
    struct Case {
        std::string setup;
        std::string input;
        TerminalArea area;
    };
    // Areas are left, top, right, bottom, the last two one past the end, and they take in the
    // cursor's old and new cells: "ab" ends with the cursor in column 2, so right is 3. A move
    // from 4, 4 to 2, 1 gives 2, 1, 5, 5. Erasing reports whole rows, inserting and deleting from
    // the cursor to the edge.
    const Case cases[] = {
        {"", "ab", {0, 0, 3, 1}},
        {E + "[5;5H", "", {0, 0, 0, 0}},
        {E + "[5;5H", E + "[2;3H", {2, 1, 5, 5}},
        {"abc" + E + "[3;3H", E + "[K", {0, 2, 80, 3}},
        {"abc" + E + "[3;3H", E + "[1K", {0, 2, 80, 3}},
        {"abc" + E + "[3;3H", E + "[2K", {0, 2, 80, 3}},
        {"abc" + E + "[3;3H", E + "[J", {0, 2, 80, 24}},
        {"abc" + E + "[3;3H", E + "[1J", {0, 0, 80, 3}},
        {"abcdef" + E + "[1;2H", E + "[P", {1, 0, 80, 1}},
        {"abcdef" + E + "[1;2H" + E + "[4h", "x", {1, 0, 80, 1}},
        {E + "[24;1H", "\n", {0, 0, 80, 24}},
        // Text handed back after an overlong sequence adds to the same write's
        // area instead of starting it again.
        {E + "[5;5H", "X" + E + "[" + std::string(129, '1'), {0, 4, 80, 6}},
    };
    // In the last case X and 75 digits fill row 4 and the other 54 go to row 5, so the area is
    // both rows at full width.
    for (const Case& c : cases) {
        Term t;
        // A write of its own, so that the setup's changes stay out of the area compared.
        t.put(c.setup);
        TerminalArea a = t.put(c.input);
        EXPECT_EQ(a.left, c.area.left) << c.input.substr(1);
        EXPECT_EQ(a.top, c.area.top) << c.input.substr(1);
        EXPECT_EQ(a.right, c.area.right) << c.input.substr(1);
        EXPECT_EQ(a.bottom, c.area.bottom) << c.input.substr(1);
    }
}

// On a wide screen the handed-back text stays on the row: the area must still
// begin at the cell written before the overlong sequence.
TEST(TerminalScreen, ChangedAreaSurvivesAnOverlongSequence)
{
    Term t;
    t.s.setColumns(200);
    t.put(E + "[5;5H");
    // X takes column 4 and the digits columns 5 to 133. The cursor ends in column 134, which makes
    // the right edge 135.
    TerminalArea a = t.put("X" + E + "[" + std::string(129, '1'));
    EXPECT_EQ(a, (TerminalArea {4, 4, 135, 5}));  // up to the cursor after the text
}

TEST(TerminalScreen, BellIsRateLimited)
{
    Term t;
    t.put(std::string(100000, '\a'));
    EXPECT_EQ(t.bells->calls, 1);
    // One millisecond short of the interval the bell stays silent. That silent one must not start
    // the interval again, or the bell 1 ms later would not sound either.
    fakeNow += TerminalScreen::kBellIntervalMs - 1;
    t.put("\a");
    EXPECT_EQ(t.bells->calls, 1);
    fakeNow += 1;
    t.put("\a\a");
    EXPECT_EQ(t.bells->calls, 2);
    TerminalScreen quiet;
    quiet.write("\a", 1);  // no listener: nothing
}

TEST(TerminalScreen, LogIsRateLimited)
{
    Term t;
    LogCapture log;
    t.put(std::string(5000, '\x01'));
    std::string text(log.text().c_str(), log.text().size());
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, size_t(TerminalScreen::kLogLinesPerSecond));
    fakeNow += 1000;
    t.put("\x02");
    text.assign(log.text().c_str(), log.text().size());
    // 20 of the 5000 lines were written and 4980 held back. The count is logged just before the
    // first line let through after the second has passed.
    EXPECT_NE(text.find("terminal: 4980 log lines suppressed\nunknown ctrl 2\n"), std::string::npos);
}

TEST(TerminalScreen, Resizing)
{
    // Growing with no history moves the content and the cursor down.
    Term t;
    t.put("top\r\nnext");
    // Five more rows put five blank ones on top: "top" moves from row 0 to 5 and the cursor from
    // row 1 to 6. The bottom margin follows the new last row.
    t.s.setRows(29);
    EXPECT_EQ(t.row(5), "top");
    EXPECT_EQ(t.row(6), "next");
    EXPECT_EQ(t.s.cursorRow(), 6);
    EXPECT_EQ(t.s.bottomMargin(), 28);

    // Shrinking moves top lines into the history; growing brings them back.
    Term u;
    // The last line has no line feed, so the 24 lines fill the screen and the history is still
    // empty.
    for (int i = 0; i < 24; ++i)
        u.put("r" + std::to_string(i) + (i < 23 ? "\r\n" : ""));
    u.s.setRows(20);
    EXPECT_EQ(u.s.historyCount(), 4u);
    EXPECT_EQ(u.row(0), "r4");
    EXPECT_EQ(u.s.cursorRow(), 19);
    // Six more rows take back the 4 history lines and add 2 blank ones above them, so r0 is in row
    // 2.
    u.s.setRows(26);
    EXPECT_EQ(u.s.historyCount(), 0u);
    EXPECT_EQ(u.row(0), "");
    EXPECT_EQ(u.row(2), "r0");
    EXPECT_EQ(u.s.cursorRow(), 25);

    // Sizes are kept sane whatever the caller passes.
    Term v;
    v.s.setRows(0);
    v.s.setColumns(-5);
    EXPECT_EQ(v.s.rows(), 1);
    EXPECT_EQ(v.s.columns(), 1);
    // On a single cell every character wraps and every position is held to 1;1.
    v.put("abc\r\ndef" + E + "[99;99H" + E + "[6n");
    EXPECT_EQ(v.out->got, E + "[1;1R");
    v.s.setColumns(1 << 30);
    EXPECT_EQ(v.s.columns(), TerminalScreen::kMaxColumns);
    Term w;
    w.put(E + "[1;70H");
    // The cursor was in column 69 and must be brought back to the last of the 40 columns.
    w.s.setColumns(40);
    EXPECT_EQ(w.s.cursorColumn(), 39);
}

}  // namespace
