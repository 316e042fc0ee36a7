#include "api/terminal/screen.h"

#include <chrono>

#include "core/stream.h"

namespace {

constexpr TerminalCell kBlank = {' ', termattr::kDefault};

// DEC special graphics for the bytes 0x60-0x7F.
constexpr uint16_t kGraphics[32] = {
    0x2666,
    0x2592,
    'H',
    'F',
    'C',
    'L',
    0x00B0,
    0x00B1,
    'N',
    'V',
    0x2518,
    0x2510,
    0x250C,
    0x2514,
    0x253C,
    0x00AF,
    0x00AF,
    0x2500,
    '_',
    '_',
    0x251C,
    0x2524,
    0x2534,
    0x252C,
    0x2502,
    0x2264,
    0x2265,
    0x00B6,
    0x2260,
    0x00A3,
    0x2219,
    ' ',
};

uint64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const TerminalLine& emptyLine()
{
    static const TerminalLine empty;
    return empty;
}

}  // namespace

// The lines of a buffer in a ring, so that a line scrolling into the history
// or out of it moves no other line.
class TerminalScreen::LineRing {
public:
    LineRing() : head(0), count(0) {}

    uint32_t size() const { return count; }
    TerminalLine& at(uint32_t i) { return slots[(head + i) & (uint32_t(slots.size()) - 1)]; }
    const TerminalLine& at(uint32_t i) const { return slots[(head + i) & (uint32_t(slots.size()) - 1)]; }

    void pushBack()
    {
        if (count == slots.size())
            grow();
        ++count;
    }
    void popFront()
    {
        at(0).clear();
        head = (head + 1) & (uint32_t(slots.size()) - 1);
        --count;
    }
    void truncate(uint32_t n)
    {
        while (count > n)
            at(--count).clear();
    }
    // An empty line at i; the lines from i on move one down.
    void insertEmpty(uint32_t i)
    {
        pushBack();
        for (uint32_t j = count - 1; j > i; --j)
            at(j).swap(at(j - 1));
        at(i).clear();
    }
    void erase(uint32_t i)
    {
        for (uint32_t j = i; j + 1 < count; ++j)
            at(j).swap(at(j + 1));
        at(--count).clear();
    }
    void clear()
    {
        truncate(0);
        head = 0;
    }

private:
    void grow()
    {
        vector<TerminalLine> bigger(slots.empty() ? 32 : slots.size() * 2);
        for (uint32_t i = 0; i < count; ++i)
            bigger[i].swap(at(i));
        slots.swap(bigger);
        head = 0;
    }

    vector<TerminalLine> slots;  // a power of two in size
    uint32_t head;
    uint32_t count;
};

struct TerminalScreen::Buffer {
    explicit Buffer(uint32_t limit) : history(0), limit(limit) {}
    uint32_t live() const { return lines.size() - history; }

    LineRing lines;
    uint32_t history;
    uint32_t limit;
    uint64_t dropped = 0;  // history lines let go at the limit
};

TerminalScreen::TerminalScreen()
    : mainBuffer(*new Buffer(kMainLimit)),
      alternate(*new Buffer(0)),
      current(&mainBuffer),
      columnCount(80),
      rowCount(24),
      curX(0),
      curY(0),
      attr(termattr::kDefault),
      g0Graphics(false),
      g1Graphics(true),
      shiftG1(false),
      saved {0, 0, termattr::kDefault, false, true},
      marginTop(0),
      marginBottom(23),
      pendingWrap(false),
      appCursorKeys(false),
      insert(false),
      area {0, 0, 0, 0},
      intake(Intake::Text),
      clock(&steadyMilliseconds),
      lastBell(0),
      bellRang(false),
      logWindowStart(0),
      logLines(0),
      logDropped(0)
{
}

TerminalScreen::~TerminalScreen()
{
    delete &mainBuffer;
    delete &alternate;
}

void TerminalScreen::setClock(TerminalClock c) { clock = c ? c : &steadyMilliseconds; }

TerminalArea TerminalScreen::write(const string& bytes) { return write(bytes.data(), bytes.size()); }

TerminalArea TerminalScreen::write(const char* bytes, uint32_t length)
{
    area = {0, 0, 0, 0};
    const int oldX = curX, oldY = curY;
    const char* p = bytes;
    const char* const end = bytes + length;
    while (p < end) {
        if (intake == Intake::Text && uint8_t(*p) >= 32) {
            const char* run = p;
            while (p < end && uint8_t(*p) >= 32)
                ++p;
            textRun(run, p);
            continue;
        }
        byte(uint8_t(*p++));
    }
    if (curX != oldX || curY != oldY) {
        changed(oldX, oldY, oldX + 1, oldY + 1);
        changed(curX, curY, curX + 1, curY + 1);
    }
    return area;
}

void TerminalScreen::send(const string& bytes)
{
    if (output)
        deliverEvent(output.get(), new TerminalOutputEvent(bytes));
}

void TerminalScreen::reply(const char* text) { send(string(text)); }

void TerminalScreen::byte(uint8_t c)
{
    if (c < 32) {
        control(c);
        return;
    }
    switch (intake) {
    case Intake::Text:
        textRun(reinterpret_cast<const char*>(&c), reinterpret_cast<const char*>(&c) + 1);
        break;
    case Intake::Escape:
        escapeByte(c);
        break;
    case Intake::Csi:
        csiByte(c);
        break;
    }
}

void TerminalScreen::control(uint8_t c)
{
    switch (c) {
    case 0:
        break;
    case 7:
        if (bell) {
            const uint64_t now = clock();
            if (!bellRang || now - lastBell >= kBellIntervalMs) {
                bellRang = true;
                lastBell = now;
                Reference<EventListener> keep = bell;
                keep->invoke(nullptr);
            }
        }
        break;
    case 8:
        if (curX > 0)
            --curX;
        pendingWrap = false;
        break;
    case 9:
        curX = (curX / 8 + 1) * 8;
        if (curX > columnCount - 1)
            curX = columnCount - 1;
        pendingWrap = false;
        break;
    case 10:
    case 11:
        lineFeed();
        break;
    case 12:
        curX = 0;
        pendingWrap = false;
        lineFeed();
        break;
    case 13:
        curX = 0;
        pendingWrap = false;
        break;
    case 14:
        shiftG1 = true;
        break;
    case 15:
        shiftG1 = false;
        break;
    case 27:
        // A new ESC abandons whatever sequence was being collected.
        escape.clear();
        intake = Intake::Escape;
        break;
    default:
        if (mayLog())
            logStream << "unknown ctrl " << uint32_t(c) << endl;
        break;
    }
}

uint16_t TerminalScreen::shown(uint8_t c, bool graphics)
{
    if (c >= 128)
        return ' ';
    if (graphics && c >= 0x60)
        return kGraphics[c - 0x60];
    return c;
}

void TerminalScreen::textRun(const char* p, const char* end)
{
    const bool graphics = shiftG1 ? g1Graphics : g0Graphics;
    if (insert) {
        for (; p < end; ++p)
            text(shown(uint8_t(*p), graphics));
        return;
    }
    // Overwriting: as many cells as fit on the cursor's row at a time.
    while (p < end) {
        if (pendingWrap) {
            curX = 0;
            lineFeed();
            pendingWrap = false;
        }
        extendToCursor();
        TerminalLine& l = liveLine(curY);
        const size_t room = size_t(columnCount - curX);
        const size_t n = size_t(end - p) < room ? size_t(end - p) : room;
        if (l.size() < size_t(curX) + n)
            l.resize(size_t(curX) + n, kBlank);
        TerminalCell* cell = l.data() + curX;
        for (size_t i = 0; i < n; ++i)
            cell[i] = TerminalCell {shown(uint8_t(p[i]), graphics), attr};
        changed(curX, curY, curX + int(n), curY + 1);
        p += n;
        if (n == room) {
            curX = columnCount - 1;
            pendingWrap = true;
        } else {
            curX += int(n);
        }
    }
}

void TerminalScreen::text(uint16_t ch)
{
    if (pendingWrap) {
        curX = 0;
        lineFeed();
        pendingWrap = false;
    }
    extendToCursor();
    TerminalLine& l = liveLine(curY);
    const TerminalCell cell = {ch, attr};
    if (insert) {
        l.insert(l.begin() + curX, cell);
        if (l.size() > size_t(columnCount))
            l.resize(size_t(columnCount));
        changed(curX, curY, columnCount, curY + 1);
    } else {
        if (size_t(curX) < l.size())
            l[size_t(curX)] = cell;
        else
            l.push_back(cell);
        changed(curX, curY, curX + 1, curY + 1);
    }
    if (curX + 1 >= columnCount)
        pendingWrap = true;
    else
        ++curX;
}

void TerminalScreen::escapeByte(uint8_t c)
{
    if (c == '[' && escape.empty()) {
        intake = Intake::Csi;
        return;
    }
    if (c < 0x30 || c > 0x7E) {
        escape.push_back(char(c));
        checkLength();
        return;
    }
    intake = Intake::Text;
    escDispatch(c);
    escape.clear();
}

void TerminalScreen::csiByte(uint8_t c)
{
    if (c < 0x40 || c > 0x7E) {
        escape.push_back(char(c));
        checkLength();
        return;
    }
    intake = Intake::Text;
    parseParameters();
    csiDispatch(c);
    escape.clear();
}

void TerminalScreen::checkLength()
{
    if (escape.size() <= kMaxEscape)
        return;
    if (mayLog())
        logStream << "ERROR: too big ESC sequence" << endl;
    intake = Intake::Text;
    string held;
    held.swap(escape);
    // Shown as text within the same write: the changed area keeps growing.
    for (uint32_t i = 0; i < held.size(); ++i)
        byte(uint8_t(held[i]));
}

void TerminalScreen::parseParameters()
{
    params.clear();
    const uint32_t n = escape.size();
    uint32_t i = 0;
    while (i < n) {
        const char c = escape[i];
        if (c == ';') {
            params.push_back(-1);
            ++i;
        } else if (c >= '0' && c <= '9') {
            int32_t v = 0;
            for (; i < n && escape[i] >= '0' && escape[i] <= '9'; ++i) {
                v = v * 10 + (escape[i] - '0');
                if (v > kMaxParameter)
                    v = kMaxParameter;
            }
            params.push_back(v);
            if (i < n && escape[i] == ';')
                ++i;
        } else {
            ++i;
        }
    }
}

int32_t TerminalScreen::parameter(uint32_t index, int32_t def) const
{
    if (index >= params.size() || params[index] < 0)
        return def;
    return params[index];
}

void TerminalScreen::escDispatch(uint8_t final)
{
    if (!escape.empty() && (escape[0] == '(' || escape[0] == ')')) {
        (escape[0] == '(' ? g0Graphics : g1Graphics) = final == '0';
        return;
    }
    if (!escape.empty() && escape[0] == '#') {
        if (final == '8')
            alignmentTest();
        return;
    }
    switch (final) {
    case 'D':
        lineFeed();
        break;
    case 'E':
        lineFeed();
        curX = 0;
        pendingWrap = false;
        break;
    case 'M':
        reverseIndex();
        break;
    case '7':
        saved = {curX, curY, attr, g0Graphics, g1Graphics};
        break;
    case '8':
        curX = clampInt(saved.x, 0, columnCount - 1);
        curY = clampInt(saved.y, 0, rowCount - 1);
        attr = saved.attr;
        g0Graphics = saved.g0Graphics;
        g1Graphics = saved.g1Graphics;
        pendingWrap = false;
        break;
    case 'Z':
        reply("\x1b[?1;2c");
        break;
    case 'c':
        reset();
        break;
    case 'N':
    case 'O':
        break;
    default:
        logUnknown("unknown ESC ", final);
        break;
    }
}

void TerminalScreen::csiDispatch(uint8_t final)
{
    const int32_t n = parameter(0, 1);
    switch (final) {
    case 'A':
        curY = curY - n < 0 ? 0 : curY - n;
        break;
    case 'B':
        curY = curY + n > rowCount - 1 ? rowCount - 1 : curY + n;
        break;
    case 'C':
        curX = curX + n > columnCount - 1 ? columnCount - 1 : curX + n;
        pendingWrap = false;
        break;
    case 'D':
        curX = curX - n < 0 ? 0 : curX - n;
        pendingWrap = false;
        break;
    case 'H':
    case 'f':
        curY = clampInt(parameter(0, 1) - 1, 0, rowCount - 1);
        curX = clampInt(parameter(1, 1) - 1, 0, columnCount - 1);
        pendingWrap = false;
        break;
    case 'J':
        eraseDisplay(parameter(0, 0));
        pendingWrap = false;
        break;
    case 'K':
        eraseLine(parameter(0, 0));
        pendingWrap = false;
        break;
    case 'P':
        deleteCharacters(n);
        pendingWrap = false;
        break;
    case 'c':
        if (params.size() <= 1 && parameter(0, 0) == 0)
            reply("\x1b[?1;2c");
        break;
    case 'g':
        break;
    case 'h':
        setMode(true);
        break;
    case 'l':
        setMode(false);
        break;
    case 'm':
        selectRendition();
        break;
    case 'n': {
        const bool privateMode = !escape.empty() && escape[0] == '?';
        const int32_t what = parameter(0, 0);
        if (what == 5 && !privateMode) {
            reply("\x1b[0n");
        } else if (what == 6) {
            string r(privateMode ? "\x1b[?" : "\x1b[");
            r += toDecimal(uint32_t(curY + 1));
            r += ';';
            r += toDecimal(uint32_t(curX + 1));
            r += 'R';
            send(r);
        }
        break;
    }
    case 'r': {
        const int top = clampInt(parameter(0, 1), 1, rowCount) - 1;
        const int32_t p1 = parameter(1, 0);
        const int bottom = p1 == 0 ? rowCount - 1 : clampInt(p1 - 1, 0, rowCount - 1);
        // A region upside down is refused, as a VT102 does.
        if (bottom >= top) {
            marginTop = top;
            marginBottom = bottom;
        }
        break;
    }
    default:
        logUnknown("unknown ESC[ ", final);
        break;
    }
}

void TerminalScreen::setMode(bool on)
{
    const int32_t mode = parameter(0, 0);
    if (!escape.empty() && escape[0] == '?') {
        switch (mode) {
        case 1:
            appCursorKeys = on;
            return;
        case 3:
            if (on && mayLog())
                logStream << "WARNING: 132 mode is not implemented" << endl;
            return;
        case 47:
        case 1047:
            switchBuffer(on);
            return;
        default:
            if (mayLog())
                logStream << (on ? "don't know how to enable private mode "
                                 : "don't know how to disable private mode ")
                          << uint32_t(mode) << endl;
            return;
        }
    }
    if (mode == 4) {
        insert = on;
        return;
    }
    if (mayLog())
        logStream << (on ? "don't know how to enable mode " : "don't know how to disable mode ")
                  << uint32_t(mode) << endl;
}

void TerminalScreen::selectRendition()
{
    using namespace termattr;
    const uint32_t count = params.empty() ? 1 : uint32_t(params.size());
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t p = parameter(i, 0);
        if (p == 0) {
            attr = kDefault;
        } else if (p == 1 || p == 22) {
            attr = (attr & ~kStyleMask) | kBold;
        } else if (p == 2) {
            attr &= ~(kStyleMask | kBright);
        } else if (p == 4) {
            attr = (attr & ~kStyleMask) | kUnderline;
        } else if (p == 5 || p == 7) {
            attr |= kReverse;
        } else if (p == 21) {
            attr |= kBright;
        } else if (p == 24) {
            attr &= ~kStyleMask;
        } else if (p == 25 || p == 27) {
            attr &= ~kReverse;
        } else if (p >= 30 && p <= 37) {
            attr = (attr & ~(15u << kForegroundShift)) | uint32_t(p - 30) << kForegroundShift;
        } else if (p == 38) {
            attr = (attr & ~(15u << kForegroundShift) & ~kStyleMask) | kUnderline;
        } else if (p == 39) {
            attr &= ~(15u << kForegroundShift) & ~kStyleMask;
        } else if (p >= 40 && p <= 47) {
            attr = (attr & ~(15u << kBackgroundShift)) | uint32_t(p - 40) << kBackgroundShift;
        } else if (p == 49) {
            attr = (attr & ~(15u << kBackgroundShift)) | kDefaultBackground << kBackgroundShift;
        }
    }
}

TerminalLine& TerminalScreen::liveLine(int row)
{
    return current->lines.at(current->history + uint32_t(row));
}

void TerminalScreen::extendTo(int rows)
{
    while (current->live() < uint32_t(rows))
        current->lines.pushBack();
}

void TerminalScreen::extendToCursor()
{
    extendTo(curY + 1);
    TerminalLine& l = liveLine(curY);
    if (l.size() < size_t(curX))
        l.insert(l.end(), size_t(curX) - l.size(), kBlank);
}

void TerminalScreen::lineFeed()
{
    if (curY != marginBottom) {
        if (curY < rowCount - 1)
            ++curY;
        return;
    }
    scrollUp(marginTop, marginBottom);
}

void TerminalScreen::scrollUp(int top, int bottom)
{
    Buffer& b = *current;
    extendTo(bottom + 1);
    if (top == 0) {
        // The top line joins the history; the lines below the region keep
        // their rows.
        ++b.history;
        b.lines.insertEmpty(b.history + uint32_t(bottom));
        const uint32_t keep = b.limit > uint32_t(rowCount) ? b.limit - uint32_t(rowCount) : 0;
        while (b.history > keep) {
            b.lines.popFront();
            --b.history;
            ++b.dropped;
        }
        changedAll();
    } else {
        b.lines.erase(b.history + uint32_t(top));
        b.lines.insertEmpty(b.history + uint32_t(bottom));
        changed(0, top, columnCount, bottom + 1);
    }
    notifyChange();
}

void TerminalScreen::reverseIndex()
{
    if (curY != marginTop) {
        if (curY > 0)
            --curY;
        return;
    }
    Buffer& b = *current;
    extendTo(marginBottom + 1);
    b.lines.erase(b.history + uint32_t(marginBottom));
    b.lines.insertEmpty(b.history + uint32_t(marginTop));
    changed(0, marginTop, columnCount, marginBottom + 1);
    notifyChange();
}

void TerminalScreen::eraseDisplay(int32_t how)
{
    extendToCursor();
    Buffer& b = *current;
    TerminalLine& l = liveLine(curY);
    if (how == 0) {
        if (l.size() > size_t(curX))
            l.resize(size_t(curX));
        b.lines.truncate(b.history + uint32_t(curY) + 1);
        changed(0, curY, columnCount, rowCount);
    } else if (how == 1) {
        for (int r = 0; r < curY; ++r)
            liveLine(r).clear();
        for (size_t i = 0; i < l.size() && i <= size_t(curX); ++i)
            l[i] = kBlank;
        changed(0, 0, columnCount, curY + 1);
    } else if (how == 2) {
        b.lines.truncate(b.history);
        changedAll();
    }
}

void TerminalScreen::eraseLine(int32_t how)
{
    extendToCursor();
    TerminalLine& l = liveLine(curY);
    if (how == 0) {
        if (l.size() > size_t(curX))
            l.resize(size_t(curX));
    } else if (how == 1) {
        for (size_t i = 0; i < l.size() && i <= size_t(curX); ++i)
            l[i] = kBlank;
    } else if (how == 2) {
        l.clear();
    } else {
        return;
    }
    changed(0, curY, columnCount, curY + 1);
}

void TerminalScreen::deleteCharacters(int32_t n)
{
    extendToCursor();
    TerminalLine& l = liveLine(curY);
    const size_t len = l.size();
    const size_t at = size_t(curX);
    size_t count = at < len ? len - at : 0;
    if (size_t(n) < count)
        count = size_t(n);
    if (count) {
        // Deleting up to the end keeps the line's length, in its last colour.
        if (at + count >= len)
            l.insert(l.end(), count, TerminalCell {' ', l[len - 1].attr});
        l.erase(l.begin() + at, l.begin() + at + count);
    }
    changed(curX, curY, columnCount, curY + 1);
}

void TerminalScreen::reset()
{
    curX = curY = 0;
    pendingWrap = false;
    attr = termattr::kDefault;
    g0Graphics = false;
    g1Graphics = true;
    for (Buffer* b : {&mainBuffer, &alternate}) {
        b->lines.clear();
        b->history = 0;
    }
    changedAll();
    notifyChange();
}

void TerminalScreen::switchBuffer(bool alternateOn)
{
    current = alternateOn ? &alternate : &mainBuffer;
    changedAll();
    notifyChange();
}

void TerminalScreen::alignmentTest()
{
    Buffer& b = *current;
    b.lines.truncate(b.history);
    for (int r = 0; r < rowCount; ++r) {
        b.lines.pushBack();
        liveLine(r).assign(size_t(columnCount), TerminalCell {'E', termattr::kDefault});
    }
    changedAll();
}

void TerminalScreen::resizeBuffer(Buffer& b, int oldRows, int newRows)
{
    const int d = oldRows - newRows;
    if (d > 0) {
        const uint32_t k = uint32_t(d) < b.live() ? uint32_t(d) : b.live();
        b.history += k;
    } else if (d < 0) {
        const uint32_t grow = uint32_t(-d);
        const uint32_t back = grow < b.history ? grow : b.history;
        b.history -= back;
        // Blank rows above, so the content moves down with the cursor.
        for (uint32_t i = back; i < grow; ++i)
            b.lines.insertEmpty(b.history);
    }
    const uint32_t keep = b.limit > uint32_t(newRows) ? b.limit - uint32_t(newRows) : 0;
    while (b.history > keep) {
        b.lines.popFront();
        --b.history;
        ++b.dropped;
    }
}

void TerminalScreen::setRows(int rows)
{
    rows = clampInt(rows, 1, kMaxRows);
    const int d = rowCount - rows;
    resizeBuffer(mainBuffer, rowCount, rows);
    resizeBuffer(alternate, rowCount, rows);
    rowCount = rows;
    marginTop = 0;
    marginBottom = rows - 1;
    curY = clampInt(curY - d, 0, rows - 1);
}

void TerminalScreen::setColumns(int columns)
{
    columnCount = clampInt(columns, 1, kMaxColumns);
    if (curX > columnCount - 1)
        curX = columnCount - 1;
}

const TerminalLine& TerminalScreen::line(uint32_t index) const
{
    return index < current->lines.size() ? current->lines.at(index) : emptyLine();
}

TerminalCell TerminalScreen::cell(int column, int row) const
{
    if (row < 0 || column < 0)
        return kBlank;
    const TerminalLine& l = line(current->history + uint32_t(row));
    return size_t(column) < l.size() ? l[size_t(column)] : kBlank;
}

void TerminalScreen::changed(int left, int top, int right, int bottom)
{
    if (right > columnCount)
        right = columnCount;
    if (bottom > rowCount)
        bottom = rowCount;
    if (left >= right || top >= bottom)
        return;
    if (area.empty()) {
        area = {left, top, right, bottom};
        return;
    }
    if (left < area.left)
        area.left = left;
    if (top < area.top)
        area.top = top;
    if (right > area.right)
        area.right = right;
    if (bottom > area.bottom)
        area.bottom = bottom;
}

void TerminalScreen::notifyChange()
{
    if (change) {
        Reference<EventListener> keep = change;
        keep->invoke(nullptr);
    }
}

bool TerminalScreen::mayLog()
{
    const uint64_t now = clock();
    if (logLines == 0 || now - logWindowStart >= 1000) {
        if (logDropped)
            logStream << "terminal: " << logDropped << " log lines suppressed" << endl;
        logWindowStart = now;
        logLines = 0;
        logDropped = 0;
    }
    if (logLines < kLogLinesPerSecond) {
        ++logLines;
        return true;
    }
    ++logDropped;
    return false;
}

void TerminalScreen::logUnknown(const char* what, uint8_t final)
{
    if (mayLog()) {
        logStream << what;
        writeLogText(logStream, escape + char(final));
        logStream << endl;
    }
}

uint32_t TerminalScreen::historyCount() const { return current->history; }

uint64_t TerminalScreen::droppedHistory() const { return current->dropped; }
