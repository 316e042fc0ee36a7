// The terminal screen model: a VT102-style byte stream from the device into
// the cells of a main and an alternate screen, with 1,000 lines of history on
// the main one, the cursor, attributes, character sets, scroll margins and
// the replies to status requests. It knows no window and no link: the view
// feeds it bytes, draws its cells and is told what changed.
//
// Every byte is the device's: parameters saturate, cursor and margins stay on
// the screen, an escape sequence never grows past kMaxEscape bytes, and the
// bell and the log lines of unknown sequences are rate-limited, so no stream
// can crash the model, freeze the GUI or flood the log.
#pragma once

#include <cstdint>

#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

// Attribute word of a cell: bits 0-1 style (0 normal, 1 bold, 2 underline),
// bit 2 bright, bit 3 reverse, bits 4-7 foreground 0-7, bits 8-11 background
// 0-7 or 15 for the default; bits 12-15 are carried along.
namespace termattr {
constexpr uint32_t kStyleMask = 3;
constexpr uint32_t kBold = 1;
constexpr uint32_t kUnderline = 2;
constexpr uint32_t kBright = 4;
constexpr uint32_t kReverse = 8;
constexpr uint32_t kForegroundShift = 4;
constexpr uint32_t kBackgroundShift = 8;
constexpr uint32_t kDefaultBackground = 15;
constexpr uint32_t kDefault = kDefaultBackground << kBackgroundShift;
}  // namespace termattr

struct TerminalCell {
    uint16_t ch;  // UTF-16 code unit
    uint32_t attr;
    bool operator==(const TerminalCell& o) const { return ch == o.ch && attr == o.attr; }
};

// Only the cells written so far; the rest of a row is blank.
typedef vector<TerminalCell> TerminalLine;

// A rectangle of cells, right and bottom exclusive; empty when nothing.
struct TerminalArea {
    int left;
    int top;
    int right;
    int bottom;
    bool empty() const { return left >= right || top >= bottom; }
    bool operator==(const TerminalArea& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The bytes the model sends: replies, and what the view sends through it.
class TerminalOutputEvent : public IEvent {
public:
    explicit TerminalOutputEvent(const string& bytes) : bytes(bytes) {}
    string bytes;
};

// Milliseconds from any fixed start; tests script it.
typedef uint64_t (*TerminalClock)();

class TerminalScreen {
public:
    static constexpr uint32_t kMainLimit = 1000;  // history plus rows
    static constexpr uint32_t kMaxEscape = 128;
    static constexpr int kMaxRows = 1000;
    static constexpr int kMaxColumns = 2000;
    // Parameters above this read as this: far beyond any screen, and no sum
    // of cursor arithmetic on it can overflow.
    static constexpr int32_t kMaxParameter = 65535;
    // A bell rings at most this often; a stream of BEL bytes is one beep.
    static constexpr uint64_t kBellIntervalMs = 250;
    // Log lines about unknown input: at most this many per second.
    static constexpr uint32_t kLogLinesPerSecond = 20;

    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Runs the bytes through the emulator; the cells that changed.
    TerminalArea write(const string& bytes);
    TerminalArea write(const char* bytes, uint32_t length);
    // Hands bytes to the output listener (nothing without one).
    void send(const string& bytes);

    void setOutputListener(EventListener* listener) { output = listener; }
    // Invoked with a null event after scrolling, switching screens or a reset.
    void setChangeListener(EventListener* listener) { change = listener; }
    // The bell seam: invoked with a null event, at most once per
    // kBellIntervalMs of the clock.
    void setBellListener(EventListener* listener) { bell = listener; }
    void setClock(TerminalClock clock);

    void setRows(int rows);
    void setColumns(int columns);

    int rows() const { return rowCount; }
    int columns() const { return columnCount; }
    int cursorColumn() const { return curX; }
    int cursorRow() const { return curY; }
    bool cursorKeysApplication() const { return appCursorKeys; }
    bool insertMode() const { return insert; }
    bool alternateScreen() const { return current == &alternate; }
    uint32_t attribute() const { return attr; }
    int topMargin() const { return marginTop; }
    int bottomMargin() const { return marginBottom; }
    // Scrolled-off lines of the current screen.
    uint32_t historyCount() const;
    // Lines the current screen's history has let go at its limit so far: a
    // position in the history moves back by each one.
    uint64_t droppedHistory() const;
    // By absolute index: history from 0, then the live screen; beyond the
    // buffer an empty line.
    const TerminalLine& line(uint32_t index) const;
    // The cell shown at a live-screen position (a blank beyond the line).
    TerminalCell cell(int column, int row) const;

private:
    struct Buffer;
    class LineRing;
    class Rows;
    enum class Intake { Text, Escape, Csi };

    void byte(uint8_t c);
    void control(uint8_t c);
    void textRun(const char* p, const char* end);
    static uint16_t shown(uint8_t c, bool graphics);
    void escapeByte(uint8_t c);
    void csiByte(uint8_t c);
    void checkLength();
    void escDispatch(uint8_t final);
    void csiDispatch(uint8_t final);
    int32_t parameter(uint32_t index, int32_t def) const;
    void parseParameters();
    void setMode(bool on);
    void selectRendition();

    void lineFeed();
    void reverseIndex();
    void eraseDisplay(int32_t how);
    void eraseLine(int32_t how);
    void deleteCharacters(int32_t n);
    void reset();
    void switchBuffer(bool alternateOn);
    void alignmentTest();
    void scrollUp(int top, int bottom);
    void reply(const char* text);

    // Insert mode and ESC [ P work on a gap in the line they change: the
    // characters inserted go into it and the cells deleted join it, so that
    // neither moves the rest of the line while it goes on at one place. A
    // line the cursor leaves keeps its gap, parked, until the cursor comes
    // back, so that alternating between rows costs no more. The gaps close
    // before anything else touches the rows, and at the end of every write.
    void openGap(int row);
    void padGapLine(size_t to);
    void moveGap(size_t to);
    void reserveGap(size_t n);
    void closeGap();

    TerminalLine& liveLine(int row);
    void extendToCursor();
    void extendTo(int rows);
    void resizeBuffer(Buffer& b, int oldRows, int newRows);

    void changed(int left, int top, int right, int bottom);
    void changedAll() { changed(0, 0, columnCount, rowCount); }
    void notifyChange();
    bool mayLog();
    void logUnknown(const char* what, uint8_t final);

    Buffer& mainBuffer;
    Buffer& alternate;
    Buffer* current;
    int columnCount;
    int rowCount;
    int curX;
    int curY;
    uint32_t attr;
    bool g0Graphics;
    bool g1Graphics;
    bool shiftG1;
    struct Saved {
        int x;
        int y;
        uint32_t attr;
        bool g0Graphics;
        bool g1Graphics;
    } saved;
    int marginTop;
    int marginBottom;
    bool pendingWrap;
    bool appCursorKeys;
    bool insert;
    TerminalArea area;
    string escape;
    Intake intake;
    vector<int32_t> params;
    // The line holding the gap (row gapRow of the current buffer), or null;
    // the gap is its cells gapAt to gapAt + gapLength.
    TerminalLine* gapLine;
    int gapRow;
    size_t gapAt;
    size_t gapLength;
    // The other lines' gaps, and for each row the index + 1 of its own
    // (0: none); the rows stay in place while any gap is open.
    struct ParkedGap {
        TerminalLine* line;
        size_t at;
        size_t length;
    };
    vector<ParkedGap> parked;
    vector<uint32_t> parkedOfRow;

    Reference<EventListener> output;
    Reference<EventListener> change;
    Reference<EventListener> bell;
    TerminalClock clock;
    uint64_t lastBell;
    bool bellRang;
    uint64_t logWindowStart;
    uint32_t logLines;
    uint32_t logDropped;
};
