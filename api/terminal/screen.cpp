#include "api/terminal/screen.h"

#include <chrono>
#include <cstring>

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

// What a slot of the screen or of the history holds. A filled slot reads as
// the buffer's alignment line (ESC # 8), so that filling a screen marks its
// slots instead of writing every cell; a spent slot reads as empty. Either
// gets the cells it reads as when something writes to it.
enum SlotMark : uint8_t {
    kEmpty = 0,
    kCells = 1,  // its own cells, maybe none
    kFilled = 2,
    kSpent = 4,
};

}  // namespace

// The history: lines scrolled off the top, oldest first, in a ring, so that
// a line joining or leaving moves no other. A slot let go keeps its cells
// until it is taken again: the line that arrives swaps with it, and whoever
// gets the old cells back clears them.
class TerminalScreen::LineRing {
public:
    explicit LineRing(const TerminalLine& fill) : fill(fill), head(0), count(0) {}

    uint32_t size() const { return count; }
    const TerminalLine& at(uint32_t i) const
    {
        const uint32_t s = slotOf(i);
        return marks[s] == kFilled ? fill : slots[s];
    }

    // line joins at the end, read as the alignment line when filled; it comes
    // back holding a spent slot's cells.
    void pushBack(TerminalLine& line, bool filled)
    {
        if (count == slots.size())
            grow();
        const uint32_t s = slotOf(count++);
        slots[s].swap(line);
        marks[s] = filled ? kFilled : kCells;
    }
    // The last line into line, whose cells take its slot.
    void popBack(TerminalLine& line)
    {
        const uint32_t s = slotOf(--count);
        if (marks[s] == kFilled)
            line = fill;
        else
            slots[s].swap(line);
    }
    void popFront()
    {
        head = slotOf(1);
        --count;
    }
    void clear() { head = count = 0; }
    // Filled lines get cells of their own, before the alignment line changes.
    void keepFilled()
    {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t s = slotOf(i);
            if (marks[s] == kFilled) {
                slots[s] = fill;
                marks[s] = kCells;
            }
        }
    }

private:
    uint32_t slotOf(uint32_t i) const { return (head + i) & (uint32_t(slots.size()) - 1); }
    void grow()
    {
        const size_t n = slots.empty() ? 32 : slots.size() * 2;
        vector<TerminalLine> bigger(n);
        vector<uint8_t> biggerMarks(n, uint8_t(kCells));
        for (uint32_t i = 0; i < count; ++i) {
            bigger[i].swap(slots[slotOf(i)]);
            biggerMarks[i] = marks[slotOf(i)];
        }
        slots.swap(bigger);
        marks.swap(biggerMarks);
        head = 0;
    }

    const TerminalLine& fill;
    vector<TerminalLine> slots;  // a power of two in size
    vector<uint8_t> marks;
    uint32_t head;
    uint32_t count;
};

// The rows of a screen, a slot each. The scroll region turns like a ring: a
// line feed or reverse index in it moves the region's start by one slot, not
// its lines, so that neither costs more on a taller screen; the slots are put
// back in row order only when another region scrolls. Erasing a stretch of
// rows clears the slots with cells and passes over the others 32 at a time.
class TerminalScreen::Rows {
public:
    Rows(int count, const TerminalLine& fill) : fill(fill), slots(size_t(count)), marks(size_t(count), kEmpty)
    {
    }

    int count() const { return int(slots.size()); }
    TerminalLine& at(int row)
    {
        const uint32_t s = slotOf(row);
        if (marks[s] == kFilled)
            slots[s] = fill;
        else if (marks[s] == kSpent)
            slots[s].clear();
        marks[s] = kCells;
        return slots[s];
    }
    const TerminalLine& at(int row) const
    {
        const uint32_t s = slotOf(row);
        return marks[s] == kFilled ? fill : marks[s] == kSpent ? emptyLine() : slots[s];
    }
    // Every row reads as the alignment line.
    void fillAll() { memset(marks.data(), kFilled, marks.size()); }

    // Rows top + 1 to bottom move up one and bottom becomes empty; the line
    // that was at top goes into keep when there is one.
    void turnUp(int top, int bottom, LineRing* keep)
    {
        turnRegion(top, bottom);
        const uint32_t s = slotOf(top);
        if (keep)
            giveTo(s, *keep);
        clearSlot(s);
        turn = turn + 1 == turnSize ? 0 : turn + 1;
    }
    // Rows top to bottom - 1 move down one and top becomes empty.
    void turnDown(int top, int bottom)
    {
        turnRegion(top, bottom);
        clearSlot(slotOf(bottom));
        turn = turn == 0 ? turnSize - 1 : turn - 1;
    }
    // Empties the rows from up to to.
    void erase(int from, int to)
    {
        const int regionEnd = turnTop + int(turnSize);
        eraseSlots(from, to < turnTop ? to : turnTop);
        eraseSlots(from > regionEnd ? from : regionEnd, to);
        const int a = from > turnTop ? from : turnTop, b = to < regionEnd ? to : regionEnd;
        if (a >= b)
            return;
        const uint32_t s = slotOf(a), n = uint32_t(b - a);
        const uint32_t first = uint32_t(regionEnd) - s < n ? uint32_t(regionEnd) - s : n;
        eraseSlots(int(s), int(s + first));
        eraseSlots(turnTop, turnTop + int(n - first));
    }

    // Resizing: the k rows from the top go into keep (shrink), or k rows
    // arrive at the top, the last of them from keep's end while it has any
    // and empty above those (grow).
    void shrink(int k, int newCount, LineRing& keep)
    {
        turnRegion(0, -1);
        for (int r = 0; r < k; ++r) {
            giveTo(uint32_t(r), keep);
            clearSlot(uint32_t(r));
        }
        rotate(0, uint32_t(slots.size()), uint32_t(k));
        slots.erase(slots.begin() + newCount, slots.end());
        marks.erase(marks.begin() + newCount, marks.end());
    }
    void grow(int k, uint32_t fromKeep, LineRing& keep)
    {
        turnRegion(0, -1);
        slots.insert(slots.begin(), size_t(k), TerminalLine());
        marks.insert(marks.begin(), size_t(k), uint8_t(kCells));
        for (uint32_t j = fromKeep; j-- > 0;)
            keep.popBack(slots[size_t(k) - fromKeep + j]);
    }

private:
    uint32_t slotOf(int row) const
    {
        uint32_t d = uint32_t(row - turnTop);
        if (d >= turnSize)
            return uint32_t(row);
        d += turn;
        return uint32_t(turnTop) + (d >= turnSize ? d - turnSize : d);
    }
    void giveTo(uint32_t s, LineRing& keep)
    {
        if (marks[s] == kSpent)
            slots[s].clear();
        keep.pushBack(slots[s], marks[s] == kFilled);
    }
    void clearSlot(uint32_t s)
    {
        slots[s].clear();
        marks[s] = kEmpty;
    }
    // Slots from up to to, in slot order. A block of 32 without cells is
    // marked spent whole.
    void eraseSlots(int from, int to)
    {
        constexpr uint64_t kCellsInEveryByte = 0x0101010101010101ull * kCells;
        for (int s = from; s < to;) {
            if (to - s >= 32) {
                uint64_t block[4];
                memcpy(block, &marks[size_t(s)], sizeof block);
                const uint64_t any = block[0] | block[1] | block[2] | block[3];
                if (!(any & kCellsInEveryByte)) {
                    if (any)
                        memset(&marks[size_t(s)], kSpent, 32);
                    s += 32;
                    continue;
                }
            }
            for (const int end = to - s >= 32 ? s + 32 : to; s < end; ++s) {
                if (marks[size_t(s)] == kCells)
                    clearSlot(uint32_t(s));
                else if (marks[size_t(s)] == kFilled)
                    marks[size_t(s)] = kSpent;
            }
        }
    }
    // The region that turns from now on; the slots of the one before go back
    // into row order.
    void turnRegion(int top, int bottom)
    {
        const uint32_t size = bottom >= top ? uint32_t(bottom - top + 1) : 0;
        if (top == turnTop && size == turnSize)
            return;
        if (turn)
            rotate(uint32_t(turnTop), turnSize, turn);
        turnTop = top;
        turnSize = size;
        turn = 0;
    }
    // Slots first to first + n, with their marks, turned left by k.
    void rotate(uint32_t first, uint32_t n, uint32_t k)
    {
        rotateBytes(slots.data() + first, n, k, sizeof(TerminalLine));
        rotateBytes(marks.data() + first, n, k, 1);
    }
    // A line stays valid when its bytes move (vector moves its elements so):
    // a region of a thousand rows turns with two block copies, not a thousand
    // swaps.
    static void rotateBytes(void* items, uint32_t n, uint32_t k, size_t size)
    {
        alignas(TerminalLine) char held[(kMaxRows / 2 + 1) * sizeof(TerminalLine)];
        char* const base = static_cast<char*>(items);
        if (k <= n - k) {
            memcpy(held, base, k * size);
            memmove(base, base + k * size, (n - k) * size);
            memcpy(base + (n - k) * size, held, k * size);
        } else {
            memcpy(held, base + k * size, (n - k) * size);
            memmove(base + (n - k) * size, base, k * size);
            memcpy(base, held, (n - k) * size);
        }
    }

    const TerminalLine& fill;
    vector<TerminalLine> slots;
    vector<uint8_t> marks;
    int turnTop = 0;
    uint32_t turnSize = 0;
    uint32_t turn = 0;  // the region's first row is in slot turnTop + turn
};

// Rows from live on have not been reached yet: they read as empty.
struct TerminalScreen::Buffer {
    Buffer(uint32_t limit, int rows) : history(fill), rows(rows, fill), live(0), limit(limit) {}

    TerminalLine fill;  // the alignment line that filled slots read as
    LineRing history;
    Rows rows;
    uint32_t live;
    uint32_t limit;
    uint64_t dropped = 0;  // history lines let go at the limit
};

TerminalScreen::TerminalScreen()
    : mainBuffer(*new Buffer(kMainLimit, 24)),
      alternate(*new Buffer(0, 24)),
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
      gapLine(nullptr),
      gapRow(0),
      gapAt(0),
      gapLength(0),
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
    closeGap();
    if (curX != oldX || curY != oldY) {
        changed(oldX, oldY, oldX + 1, oldY + 1);
        changed(curX, curY, curX + 1, curY + 1);
    }
    return area;
}

void TerminalScreen::send(const string& bytes)
{
    // Whoever listens may read the lines.
    closeGap();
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
                closeGap();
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
    // As many cells as fit on the cursor's row at a time.
    while (p < end) {
        if (pendingWrap) {
            curX = 0;
            lineFeed();
            pendingWrap = false;
        }
        const size_t room = size_t(columnCount - curX);
        const size_t n = size_t(end - p) < room ? size_t(end - p) : room;
        TerminalCell* cell;
        if (insert) {
            // Into the gap; what the line then holds past the last column
            // falls off its end.
            openGap(curY);
            padGapLine(size_t(curX));
            moveGap(size_t(curX));
            reserveGap(n);
            cell = gapLine->data() + gapAt;
            gapAt += n;
            gapLength -= n;
            const size_t cells = gapLine->size() - gapLength;
            if (cells > size_t(columnCount))
                gapLine->resize(gapLine->size() - (cells - size_t(columnCount)));
            changed(curX, curY, columnCount, curY + 1);
        } else {
            extendToCursor();
            TerminalLine& l = liveLine(curY);
            if (l.size() < size_t(curX) + n)
                l.resize(size_t(curX) + n, kBlank);
            cell = l.data() + curX;
            changed(curX, curY, curX + int(n), curY + 1);
        }
        for (size_t i = 0; i < n; ++i)
            cell[i] = TerminalCell {shown(uint8_t(p[i]), graphics), attr};
        p += n;
        if (n == room) {
            curX = columnCount - 1;
            pendingWrap = true;
        } else {
            curX += int(n);
        }
    }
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
    closeGap();
    return current->rows.at(row);
}

void TerminalScreen::openGap(int row)
{
    extendTo(row + 1);
    TerminalLine* l = &current->rows.at(row);
    if (l == gapLine)
        return;
    if (gapLine && gapLength) {
        if (parkedOfRow.size() < size_t(rowCount))
            parkedOfRow.resize(size_t(rowCount), 0);
        uint32_t& slot = parkedOfRow[size_t(gapRow)];
        if (!slot) {
            parked.push_back(ParkedGap {});
            slot = parked.size();
        }
        parked[slot - 1] = ParkedGap {gapLine, gapAt, gapLength};
    }
    gapLine = l;
    gapRow = row;
    gapAt = l->size();
    gapLength = 0;
    if (size_t(row) < parkedOfRow.size() && parkedOfRow[size_t(row)]) {
        ParkedGap& own = parked[parkedOfRow[size_t(row)] - 1];
        if (own.line == l) {
            gapAt = own.at;
            gapLength = own.length;
            own.length = 0;
        }
    }
}

// Blanks up to column to, as extendToCursor pads a line.
void TerminalScreen::padGapLine(size_t to)
{
    const size_t cells = gapLine->size() - gapLength;
    if (cells >= to)
        return;
    moveGap(cells);
    reserveGap(to - cells);
    TerminalCell* blank = gapLine->data() + gapAt;
    for (size_t i = 0; i < to - cells; ++i)
        blank[i] = kBlank;
    gapAt = to;
    gapLength -= to - cells;
}

// The cells between the gap and column to cross it: a step along the line
// costs the cells passed, not the line.
void TerminalScreen::moveGap(size_t to)
{
    TerminalCell* c = gapLine->data();
    if (to < gapAt)
        memmove(c + to + gapLength, c + to, (gapAt - to) * sizeof(TerminalCell));
    else if (to > gapAt)
        memmove(c + gapAt, c + gapAt + gapLength, (to - gapAt) * sizeof(TerminalCell));
    gapAt = to;
}

// Room for n cells. The gap grows by the line's length at least, so that
// the rest of the line moves once per as many cells inserted as it holds.
void TerminalScreen::reserveGap(size_t n)
{
    if (gapLength >= n)
        return;
    const size_t more = n - gapLength > gapLine->size() ? n - gapLength : gapLine->size();
    gapLine->insert(gapLine->begin() + gapAt + gapLength, more, kBlank);
    gapLength += more;
}

void TerminalScreen::closeGap()
{
    if (!gapLine)
        return;
    if (gapLength)
        gapLine->erase(gapLine->begin() + gapAt, gapLine->begin() + gapAt + gapLength);
    gapLine = nullptr;
    gapLength = 0;
    if (parked.empty())
        return;
    for (ParkedGap const& g : parked)
        if (g.length)
            g.line->erase(g.line->begin() + g.at, g.line->begin() + g.at + g.length);
    parked.clear();
    parkedOfRow.clear();
}

void TerminalScreen::extendTo(int rows)
{
    if (current->live < uint32_t(rows))
        current->live = uint32_t(rows);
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
    closeGap();
    Buffer& b = *current;
    extendTo(bottom + 1);
    if (top == 0) {
        // The top line joins the history; the lines below the region keep
        // their rows.
        b.rows.turnUp(top, bottom, &b.history);
        const uint32_t keep = b.limit > uint32_t(rowCount) ? b.limit - uint32_t(rowCount) : 0;
        while (b.history.size() > keep) {
            b.history.popFront();
            ++b.dropped;
        }
        changedAll();
    } else {
        b.rows.turnUp(top, bottom, nullptr);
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
    closeGap();
    extendTo(marginBottom + 1);
    current->rows.turnDown(marginTop, marginBottom);
    changed(0, marginTop, columnCount, marginBottom + 1);
    notifyChange();
}

void TerminalScreen::eraseDisplay(int32_t how)
{
    closeGap();
    extendToCursor();
    Buffer& b = *current;
    TerminalLine& l = liveLine(curY);
    if (how == 0) {
        if (l.size() > size_t(curX))
            l.resize(size_t(curX));
        b.rows.erase(curY + 1, int(b.live));
        b.live = uint32_t(curY) + 1;
        changed(0, curY, columnCount, rowCount);
    } else if (how == 1) {
        b.rows.erase(0, curY);
        for (size_t i = 0; i < l.size() && i <= size_t(curX); ++i)
            l[i] = kBlank;
        changed(0, 0, columnCount, curY + 1);
    } else if (how == 2) {
        b.rows.erase(0, int(b.live));
        b.live = 0;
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
    openGap(curY);
    padGapLine(size_t(curX));
    const size_t len = gapLine->size() - gapLength;
    const size_t at = size_t(curX);
    size_t count = at < len ? len - at : 0;
    if (size_t(n) < count)
        count = size_t(n);
    if (count) {
        // The cells deleted join the gap, which now ends where they did.
        moveGap(at);
        if (at + count < len) {
            gapLength += count;
        } else {
            // Deleting up to the end keeps the line's length, in its last
            // colour.
            const TerminalCell blank = {' ', gapLine->back().attr};
            for (size_t i = gapAt + gapLength; i < gapLine->size(); ++i)
                (*gapLine)[i] = blank;
        }
    }
    changed(curX, curY, columnCount, curY + 1);
}

void TerminalScreen::reset()
{
    closeGap();
    curX = curY = 0;
    pendingWrap = false;
    attr = termattr::kDefault;
    g0Graphics = false;
    g1Graphics = true;
    for (Buffer* b : {&mainBuffer, &alternate}) {
        b->rows.erase(0, rowCount);
        b->live = 0;
        b->history.clear();
    }
    changedAll();
    notifyChange();
}

void TerminalScreen::switchBuffer(bool alternateOn)
{
    closeGap();
    current = alternateOn ? &alternate : &mainBuffer;
    changedAll();
    notifyChange();
}

void TerminalScreen::alignmentTest()
{
    closeGap();
    Buffer& b = *current;
    if (b.fill.size() != size_t(columnCount)) {
        b.history.keepFilled();
        b.fill.assign(size_t(columnCount), TerminalCell {'E', termattr::kDefault});
    }
    b.rows.fillAll();
    b.live = uint32_t(rowCount);
    changedAll();
}

void TerminalScreen::resizeBuffer(Buffer& b, int oldRows, int newRows)
{
    const int d = oldRows - newRows;
    if (d > 0) {
        // The top lines join the history.
        const uint32_t k = uint32_t(d) < b.live ? uint32_t(d) : b.live;
        b.rows.shrink(int(k), newRows, b.history);
        b.live -= k;
    } else if (d < 0) {
        // The latest history lines come back, blank rows above them, so the
        // content moves down with the cursor.
        const uint32_t grow = uint32_t(-d);
        b.rows.grow(int(grow), grow < b.history.size() ? grow : b.history.size(), b.history);
        b.live += grow;
    }
    const uint32_t keep = b.limit > uint32_t(newRows) ? b.limit - uint32_t(newRows) : 0;
    while (b.history.size() > keep) {
        b.history.popFront();
        ++b.dropped;
    }
}

void TerminalScreen::setRows(int rows)
{
    closeGap();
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
    closeGap();
    columnCount = clampInt(columns, 1, kMaxColumns);
    if (curX > columnCount - 1)
        curX = columnCount - 1;
}

const TerminalLine& TerminalScreen::line(uint32_t index) const
{
    const Buffer& b = *current;
    if (index < b.history.size())
        return b.history.at(index);
    index -= b.history.size();
    return index < b.live ? b.rows.at(int(index)) : emptyLine();
}

TerminalCell TerminalScreen::cell(int column, int row) const
{
    if (row < 0 || column < 0)
        return kBlank;
    const TerminalLine& l = line(current->history.size() + uint32_t(row));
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

uint32_t TerminalScreen::historyCount() const { return current->history.size(); }

uint64_t TerminalScreen::droppedHistory() const { return current->dropped; }
