// The terminal model on arbitrary device output, in chunks cut where the
// first byte says, with the screen size taken from the next two bytes (below
// 128 a console's size, from 128 on up to the model's limits, where a cost
// per byte that grows with the window would show as a timeout). The cursor
// and the changed area must stay on the screen, and the same bytes in one
// write must leave the same cells.
#include <stddef.h>
#include <stdint.h>

#include "api/terminal/screen.h"
#include "core/stream.h"
#include "fuzz/check.h"

namespace {

uint64_t frozen() { return 0; }

void checkScreen(const TerminalScreen& s, const TerminalArea& a)
{
    check(s.cursorColumn() >= 0 && s.cursorColumn() < s.columns());
    check(s.cursorRow() >= 0 && s.cursorRow() < s.rows());
    check(s.topMargin() >= 0 && s.topMargin() <= s.bottomMargin() && s.bottomMargin() < s.rows());
    check(a.empty() || (a.left >= 0 && a.top >= 0 && a.right <= s.columns() && a.bottom <= s.rows()));
    check(s.historyCount() + uint32_t(s.rows()) <= TerminalScreen::kMainLimit || s.historyCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    streambuf* saved = logStream.rdbuf();
    stringbuf sink(stringbuf::out);
    logStream.rdbuf(&sink);

    const uint32_t step = 1 + data[0] % 32;
    const int columns = data[1] < 128 ? 1 + data[1] % 100 : 1 + (data[1] - 128) * 16;
    const int rows = data[2] < 128 ? 1 + data[2] % 40 : 1 + (data[2] - 128) * 8;
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    const uint32_t length = uint32_t(size - 3);

    TerminalScreen chunked, whole;
    for (TerminalScreen* s : {&chunked, &whole}) {
        s->setClock(&frozen);
        s->setColumns(columns);
        s->setRows(rows);
    }
    for (uint32_t at = 0; at < length; at += step) {
        const uint32_t n = length - at < step ? length - at : step;
        checkScreen(chunked, chunked.write(bytes + at, n));
    }
    checkScreen(whole, whole.write(bytes, length));
    check(whole.cursorColumn() == chunked.cursorColumn() && whole.cursorRow() == chunked.cursorRow());
    check(whole.historyCount() == chunked.historyCount());
    // Line by line, history included: the same cells in both.
    for (uint32_t i = 0; i < whole.historyCount() + uint32_t(whole.rows()); ++i) {
        const TerminalLine& a = whole.line(i);
        const TerminalLine& b = chunked.line(i);
        check(a.size() == b.size());
        for (size_t c = 0; c < a.size(); ++c)
            check(a[c] == b[c]);
    }

    // Resizing after any stream keeps everything on the screen.
    chunked.setRows(1 + data[0] % 50);
    chunked.setColumns(1 + data[size - 1] % 120);
    checkScreen(chunked, chunked.write("x\n", 2));
    logStream.rdbuf(saved);
    return 0;
}
