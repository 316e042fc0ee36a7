// The description text reader: the device's JSON-like description language
// (also the label texts and the descriptor list) into a tree of JSNode.
//
//   value   = object | array | string | number | boolean   (blanks before)
//   object  = "{" [member {"," member}] "}"                 no trailing comma
//   member  = key ":" value                                 no blank before ":"
//   key     = letters/digits | "'" any bytes but "'" "'"
//   string  = "'" ... "'" | '"' ... '"'    backslash: n r t, else the byte itself
//   number  = digits | "0x" hex digits | "0" octal digits   saturates at 2^64-1
//   boolean = true | false                                   read as 1 and 0
//
// The reader takes chunks of any size, keeps partial tokens across them and
// never looks back at a chunk once fed. Everything it builds lives in its own
// arena and dies with it. Bytes come from the device: nesting costs no stack,
// and what the reader holds is bounded by memoryLimit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector.h"

struct JSNode {
    enum Kind : uint32_t { Number = 0, String = 1, Object = 2, Array = 3, Document = 4 };

    // Member name followed by one to four zero bytes (a multiple of four in
    // all); null for array elements and the document node.
    const char* key;
    JSNode* next;
    uint32_t kind;
    union {
        uint64_t number;   // Number; true and false are 1 and 0
        const char* text;  // String, zero-padded like keys
        JSNode* first;     // Object, Array, Document: first member or element
        uint64_t raw;
    };

    // Low 32 bits of a number; def for any other kind.
    uint32_t intValue(uint32_t def) const { return kind == Number ? uint32_t(number) : def; }
    uint64_t int64Value(uint64_t def) const { return kind == Number ? number : def; }
    // Heap copy of a string's text, released by the caller with free(); null
    // for other kinds and when memory runs out.
    char* stringCopy() const;
    // The text of a string node, else null; lives as long as the reader.
    const char* stringValue() const { return kind == String ? text : nullptr; }
    bool isString(const char* value) const;
    bool isContainer() const { return kind == Object || kind == Array; }
    uint32_t childCount() const;
    JSNode* firstChild() const { return isContainer() ? first : nullptr; }
    // The first member under exactly this key, or null.
    JSNode* member(const char* name) const;
};

// The first four bytes of a zero-padded key or type name as one number (the
// padding zeros included): keys of up to three letters are told apart by it
// alone. Works on literals too: case jsKeyCode("name").
constexpr uint32_t jsKeyCode(const char* padded)
{
    uint32_t code = 0;
    for (int i = 0; i < 4 && padded[i]; ++i)
        code |= uint32_t(uint8_t(padded[i])) << (8 * i);
    return code;
}

// True when the padded key is exactly name (code first, then the rest).
bool jsKeyIs(const char* padded, const char* name);

class JSNodeReader {
public:
    enum State : uint32_t {
        AfterOpenBrace = 0,
        InKey = 1,
        ExpectValue = 2,
        AfterOpenBracket = 3,
        AfterValue = 4,
        InSingleQuoted = 5,
        InDoubleQuoted = 6,
        InNumber = 7,
        InWord = 8,
        Complete = 9,
        Failed = 10,
    };

    // Far above any real description (a few MB of text at most), low enough
    // that a hostile text cannot take the machine's memory.
    static constexpr size_t kDefaultMemoryLimit = size_t(64) << 20;
    static constexpr uint32_t kBlockSize = 4092;
    static constexpr uint32_t kMaxBlockSize = 60 << 10;

    JSNodeReader();
    ~JSNodeReader();
    JSNodeReader(const JSNodeReader&) = delete;
    JSNodeReader& operator=(const JSNodeReader&) = delete;

    // The number of bytes consumed when the reader completes inside this
    // chunk (the rest is not read), length when the chunk was used up, -1 on
    // an error. A complete reader consumes nothing; a failed one answers -1
    // (0 for an empty chunk).
    int32_t feed(const char* text, uint32_t length);
    // The top-level value once complete, else null.
    JSNode* root() const;
    // Ends a trailing number or boolean and returns root(). A text that
    // stops inside a value is an error from then on, never a partial tree.
    JSNode* finish();

    State state() const { return currentState; }
    // Containers open now, the document counted: 1 once the top-level value
    // has closed.
    uint32_t openDepth() const { return uint32_t(open.size()); }
    bool failed() const { return currentState == Failed; }
    // Why the reader failed: "syntax error", "truncated text", "text too
    // large", "nested too deeply" or "out of memory"; null while it has not.
    const char* error() const { return errorText; }
    // Bytes of arena and bookkeeping held now.
    size_t memoryUsed() const { return held; }

    // Open containers (the document counted) at which a finished value
    // completes the reader; 2 stops after each element of a top-level array.
    uint32_t completionDepth;
    // Past this many bytes held the reader fails with "text too large".
    size_t memoryLimit;
    // Past this many open containers (the document counted) the reader
    // fails with "nested too deeply"; none by default.
    uint32_t depthLimit;

private:
    struct Block;
    struct Open {
        JSNode* node;
        JSNode** link;
    };

    bool fail(const char* why);
    // n bytes (a multiple of 4) from the arena; the token is not moved.
    void* allocate(uint32_t n);
    // Room for n more token bytes; moves the token to a fresh block if needed.
    bool reserveToken(uint32_t n);
    bool appendToken(const char* p, uint32_t n);
    bool appendTokenByte(char c);
    // Zero-pads the token to a multiple of four and keeps it; its address.
    const char* finishText();
    JSNode* newNode(uint32_t kind);
    bool openContainer(uint32_t kind);
    void startKey();
    void closeContainer();
    void valueDone();
    // The readers of feed(), one per kind of token: each returns where it
    // stopped (its token ended, or the text did); a fault fails the reader.
    // A container's punctuation: its close, the comma, or its first member.
    const char* readStructure(const char* p, const char* end);
    const char* readKey(const char* p, const char* end);
    // The first byte of a value, which tells its kind.
    const char* readValueStart(const char* p, const char* end);
    const char* readString(const char* p, const char* end);
    const char* readNumber(const char* p, const char* end);
    // true and false.
    const char* readWord(const char* p, const char* end);
    // One byte inside a number: true when it was a digit (consumed); false
    // when the number ended before it, or on an error.
    bool numberByte(char c);
    bool wordDone();

    State currentState;
    const char* errorText;
    Block* firstBlock;
    Block* lastBlock;
    char* cursor;
    char* limit;
    char* tokenStart;
    const char* pendingKey;
    bool escaped;
    // Key sub-state: a quoted key is open, or closed and waiting for ":".
    bool keyQuoted;
    bool keyClosed;
    // A number is converted as it arrives: base 0 while only a leading 0
    // has been read (octal, hexadecimal or zero), numberBad after an 8 or 9
    // in an octal number.
    uint64_t numberValue;
    uint32_t numberDigits;
    uint32_t numberBase;
    bool numberBad;
    char word[5];
    uint32_t wordLength;
    size_t held;
    JSNode document;
    vector<Open> open;
};
