// The terminal model consuming 10 MB of mixed output in 4 KB writes: text
// lines, colour changes, cursor addressing, erasing and scrolling, as a busy
// device console or a full-screen program produces. bytes_per_second is the
// figure; 100 MB/s keeps a flood of output from stalling the GUI.
//
// Then 1 MB floods of one operation each at three window sizes (80x24,
// 550x166 and the model's 2000x1000 limit): line feeds and reverse indexes in
// scroll regions, erasing the display, region changes between scrolls, and
// the alignment pattern; text in insert mode, inserting and deleting
// characters at the start of a row, and inserting at the start of two full
// rows in turn.
// A device chooses what it sends, so the cost of a byte must not grow with
// the number of rows or columns: each flood's bytes_per_second should stay
// about the same at every size. (Writing at column c still fills the c cells before it:
// a row holds its cells up to the last one written.)
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "api/terminal/screen.h"

namespace {

const std::string& terminalStream()
{
    static const std::string stream = [] {
        std::mt19937 rng(3);
        std::string s;
        const std::string esc = "\x1b[";
        while (s.size() < 10u * 1024 * 1024) {
            switch (rng() % 8) {
            case 0:
                s += esc + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H";
                break;
            case 1:
                s += esc + "3" + std::to_string(rng() % 8) + "m" + esc + "1m";
                break;
            case 2:
                s += esc + "K";
                break;
            case 3:
                s += esc + "0m\r\n";
                break;
            default:
                for (int i = 0, n = 20 + int(rng() % 60); i < n; ++i)
                    s += char('!' + rng() % 90);
                s += "\r\n";
                break;
            }
        }
        return s;
    }();
    return stream;
}

void feed(TerminalScreen& screen, const std::string& s)
{
    for (size_t at = 0; at < s.size(); at += 4096) {
        size_t n = s.size() - at < 4096 ? s.size() - at : 4096;
        benchmark::DoNotOptimize(screen.write(s.data() + at, uint32_t(n)));
    }
}

void BM_TerminalStream(benchmark::State& state)
{
    const std::string& s = terminalStream();
    TerminalScreen screen;
    for (auto _ : state)
        feed(screen, s);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

enum Flood {
    kText,            // lines of text and CR LF, the screen scrolling whole
    kRegionLineFeed,  // LF at the bottom of a region from row 2 to the last
    kTopLineFeed,     // LF at the bottom of a region from row 1 to the last but one
    kReverseIndex,    // ESC M at the top of a region from row 2 to the last
    kEraseDisplay,    // a character at the start of the last row, then ESC [ 2 J
    kEraseAbove,      // the same, then ESC [ 1 J
    kRegionChange,    // the region moved by one row between line feeds
    kAlignment,       // ESC # 8 (the screen full of E), then a line feed at the bottom
    kInsertText,      // lines of text and CR LF in insert mode
    kInsertAtStart,   // insert mode: a character at the start of the top row, then CR
    kInsertDelete,    // insert mode: two characters at the start of the top row, CR, ESC [ P
    kInsertTwoRows,   // insert mode: a character at the start of row 1, then of row 2, both full
};

// One flood of about 1 MB for a screen of the given size; its first bytes
// set it up.
std::string flood(Flood kind, int columns, int rows)
{
    const std::string r = std::to_string(rows);
    std::string head, unit;
    switch (kind) {
    case kText:
        unit = "some text from the device, as a busy console writes it\r\n";
        break;
    case kRegionLineFeed:
        head = "\x1b[2;" + r + "r\x1b[" + r + ";1H";
        unit = "\n";
        break;
    case kTopLineFeed:
        head = "\x1b[1;" + std::to_string(rows - 1) + "r\x1b[" + std::to_string(rows - 1) + ";1H";
        unit = "\n";
        break;
    case kReverseIndex:
        head = "\x1b[2;" + r + "r\x1b[2;1H";
        unit = "\x1bM";
        break;
    case kEraseDisplay:
        unit = "\x1b[" + r + ";1Hx\x1b[2J";
        break;
    case kEraseAbove:
        unit = "\x1b[" + r + ";1Hx\x1b[1J";
        break;
    case kRegionChange:
        head = "\x1b[" + r + ";1H";
        unit = "\x1b[2;" + r + "r\x1b[" + r + ";1H\n\x1b[3;" + r + "r\x1b[" + r + ";1H\n";
        break;
    case kAlignment:
        head = "\x1b[" + r + ";1H";
        unit = "\x1b#8\n";
        break;
    case kInsertText:
        head = "\x1b[4h";
        unit = "some text from the device, as a busy console writes it\r\n";
        break;
    case kInsertAtStart:
        head = "\x1b[4h\x1b[1;1H";
        unit = "x\r";
        break;
    case kInsertDelete:
        head = "\x1b[4h\x1b[1;1H";
        unit = "ab\r\x1b[P";
        break;
    case kInsertTwoRows:
        head = "\x1b[1;1H" + std::string(size_t(columns), 'a') + "\x1b[2;1H" +
            std::string(size_t(columns), 'b') + "\x1b[4h";
        unit = "\x1b[1;1Hx\x1b[2;1Hy";
        break;
    }
    std::string s = head;
    while (s.size() < 1024 * 1024)
        s += unit;
    return s;
}

void BM_TerminalFlood(benchmark::State& state)
{
    const Flood kind = Flood(state.range(0));
    const int columns = int(state.range(1)), rows = int(state.range(2));
    const std::string s = flood(kind, columns, rows);
    TerminalScreen screen;
    screen.setColumns(columns);
    screen.setRows(rows);
    // The screen full of text first, so that every line moved holds cells.
    std::string fill;
    for (int i = 0; i < rows; ++i)
        fill += std::string(size_t(columns > 100 ? 100 : columns), 'a' + char(i % 26)) + "\r\n";
    screen.write(fill.data(), uint32_t(fill.size()));
    for (auto _ : state)
        feed(screen, s);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

void floodArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"flood", "columns", "rows"});
    for (int kind = kText; kind <= kInsertTwoRows; ++kind) {
        b->Args({kind, 80, 24});
        b->Args({kind, 550, 166});
        b->Args({kind, 2000, 1000});
    }
}

}  // namespace

BENCHMARK(BM_TerminalStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalFlood)->Apply(floodArguments)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
