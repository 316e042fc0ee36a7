/*
 * Turns text fed in chunks into a linked tree: feed() hands the rest of the chunk to the reader
 * for the current state, which consumes what it can and sets the next state. Whatever must outlive
 * a chunk is kept in members, so a token may be split anywhere. Key and string bytes grow at the
 * arena's cursor and are padded before a node is allocated behind them. The open stack stands in
 * for recursion: its top entry says where the next node is linked.
 */
#include "gen/reader.h"

#include <cstdlib>
#include <cstring>

#include "core/string.h"

namespace {

enum : uint8_t { kBlank = 1, kLetter = 2, kDigit = 4, kHex = 8, kLower = 16 };

struct CharClasses {
    uint8_t of[256];
    constexpr CharClasses() : of()
    {
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
            of[c] = kBlank;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] = kLetter | kLower;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = kLetter;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kDigit | kHex;
        // Or'ed in so the letter bits survive: 'b' ends as 2 + 16 + 8 = 26, both a key letter and
        // a hex digit.
        for (int c = 'a'; c <= 'f'; ++c)
            of[c] |= kHex;
        for (int c = 'A'; c <= 'F'; ++c)
            of[c] |= kHex;
    }
};

constexpr CharClasses kClasses;

// The cast keeps bytes from 0x80 up inside the table where char is signed; they have no class, so
// an unquoted key cannot hold them.
inline bool is(char c, uint8_t cls) { return (kClasses.of[uint8_t(c)] & cls) != 0; }

inline const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && is(*p, kBlank))
        ++p;
    return p;
}

}  // namespace

struct JSNodeReader::Block {
    Block* next;
    size_t size;
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

char* JSNode::stringCopy() const
{
    if (kind != String)
        return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

bool JSNode::isString(const char* value) const { return kind == String && strcmp(text, value) == 0; }

uint32_t JSNode::childCount() const
{
    uint32_t n = 0;
    for (JSNode* c = firstChild(); c; c = c->next)
        ++n;
    return n;
}

JSNode* JSNode::member(const char* name) const
{
    if (kind != Object)
        return nullptr;
    for (JSNode* c = first; c; c = c->next)
        if (c->key && jsKeyIs(c->key, name))
            return c;
    return nullptr;
}

bool jsKeyIs(const char* padded, const char* name)
{
    // The padding zeros end the key; comparing as C texts matches the whole
    // key exactly, however short.
    return strcmp(padded, name) == 0;
}

// The document node sits at the bottom of the stack, so the top-level value is linked like any
// other child.
JSNodeReader::JSNodeReader()
    : completionDepth(1),
      memoryLimit(kDefaultMemoryLimit),
      depthLimit(UINT32_MAX),
      currentState(ExpectValue),
      errorText(nullptr),
      firstBlock(nullptr),
      lastBlock(nullptr),
      cursor(nullptr),
      limit(nullptr),
      tokenStart(nullptr),
      pendingKey(nullptr),
      escaped(false),
      keyQuoted(false),
      keyClosed(false),
      numberValue(0),
      numberDigits(0),
      numberBase(0),
      numberBad(false),
      word(),
      wordLength(0),
      held(0)
{
    document.key = nullptr;
    document.next = nullptr;
    document.kind = JSNode::Document;
    document.raw = 0;
    open.reserve(16);
    open.push_back({&document, &document.first});
    held = open.capacity() * sizeof(Open);
    // Gives cursor and limit real addresses before any token starts. The block is charged against
    // the default limit, since a caller can change memoryLimit only afterwards; if malloc fails,
    // the reader starts out Failed.
    allocate(0);
}

JSNodeReader::~JSNodeReader()
{
    for (Block* b = firstBlock; b;) {
        Block* next = b->next;
        free(b);
        b = next;
    }
}

bool JSNodeReader::fail(const char* why)
{
    if (currentState != Failed) {
        currentState = Failed;
        errorText = why;
    }
    return false;
}

void* JSNodeReader::allocate(uint32_t n)
{
    n = (n + 3) & ~3u;
    // Nodes hold a 64-bit field: keep them on 8-byte boundaries.
    uintptr_t at = (uintptr_t(cursor) + 7) & ~uintptr_t(7);
    // Rounding up to 8 may itself pass the limit, so the test uses the aligned address. The rest
    // of the old block is not used again.
    if (!lastBlock || at + n > uintptr_t(limit)) {
        // Blocks grow with the tree (a quarter of what is held, up to 60 KB,
        // below the allocator's own mapping size): a large description takes
        // few allocations, a small one 4 KB.
        size_t size = held / 4;
        // For example, 100000 bytes held give a block of 25000; from 245760 on it stays at 61440
        // unless one request needs more.
        if (size > kMaxBlockSize)
            size = kMaxBlockSize;
        if (size < kBlockSize)
            size = kBlockSize;
        if (size < n)
            size = n;
        // The first test keeps memoryLimit - size from wrapping below zero.
        if (size > memoryLimit || held > memoryLimit - size) {
            fail("text too large");
            return nullptr;
        }
        Block* b = static_cast<Block*>(malloc(sizeof(Block) + size));
        if (!b) {
            fail("out of memory");
            return nullptr;
        }
        b->next = nullptr;
        b->size = size;
        if (lastBlock)
            lastBlock->next = b;
        else
            firstBlock = b;
        lastBlock = b;
        held += size;
        cursor = b->data();
        limit = cursor + size;
        at = uintptr_t(cursor);
    }
    cursor = reinterpret_cast<char*>(at + n);
    return reinterpret_cast<void*>(at);
}

// The open token is the run from tokenStart to cursor and must stay contiguous, so it is copied
// whole when its block is full. Nothing else may allocate while a token is open, or its bytes
// would be split.
bool JSNodeReader::reserveToken(uint32_t n)
{
    if (uint32_t(limit - cursor) >= n)
        return true;
    size_t have = size_t(cursor - tokenStart);
    // Doubling: a long token fed a byte at a time moves O(log n) times.
    size_t need = 2 * (have + n) + 4;
    if (need < kBlockSize)
        need = kBlockSize;
    char* oldStart = tokenStart;
    cursor = limit;  // the rest of the old block is abandoned
    char* fresh = static_cast<char*>(allocate(uint32_t(need)));
    if (!fresh)
        return false;
    memcpy(fresh, oldStart, have);
    tokenStart = fresh;
    // allocate left cursor past the whole reservation; pulling it back leaves the surplus for the
    // token to grow into.
    cursor = fresh + have;
    return true;
}

bool JSNodeReader::appendToken(const char* p, uint32_t n)
{
    if (!reserveToken(n))
        return false;
    memcpy(cursor, p, n);
    cursor += n;
    return true;
}

bool JSNodeReader::appendTokenByte(char c)
{
    if (!reserveToken(1))
        return false;
    *cursor++ = c;
    return true;
}

// Adds one to four zeros, never none, so a terminator is certain: 3 bytes become 4, 4 become 8,
// and an empty string is 4 zeros. tokenStart is read last because making room may move the token.
const char* JSNodeReader::finishText()
{
    uint32_t pad = 4 - uint32_t(cursor - tokenStart) % 4;
    if (!reserveToken(pad))
        return nullptr;
    memset(cursor, 0, pad);
    cursor += pad;
    return tokenStart;
}

// Appends through the link pointer of the innermost open container, so children keep text order
// without a walk. The pending key is used up here, which leaves array elements with a null key.
// Clearing raw gives an empty container a null first.
JSNode* JSNodeReader::newNode(uint32_t kind)
{
    JSNode* node = static_cast<JSNode*>(allocate(sizeof(JSNode)));
    if (!node)
        return nullptr;
    node->key = pendingKey;
    pendingKey = nullptr;
    node->next = nullptr;
    node->kind = kind;
    node->raw = 0;
    Open& in = open.back();
    *in.link = node;
    in.link = &node->next;
    return node;
}

bool JSNodeReader::openContainer(uint32_t kind)
{
    // The document takes one place: a depthLimit of 3 lets two containers nest and refuses the
    // third.
    if (open.size() >= depthLimit)
        return fail("nested too deeply");
    // The stack's growth is charged to held beforehand, so deep nesting meets memoryLimit too;
    // reserving here keeps push_back from growing uncounted.
    if (open.size() == open.capacity()) {
        size_t more = open.capacity() * sizeof(Open);
        if (held > memoryLimit || more > memoryLimit - held)
            return fail("text too large");
        open.reserve(open.capacity() * 2);
        held += more;
    }
    // Linked into its parent before the push below makes it the innermost container.
    JSNode* node = newNode(kind);
    if (!node)
        return false;
    open.push_back({node, &node->first});
    currentState = kind == JSNode::Object ? AfterOpenBrace : AfterOpenBracket;
    return true;
}

void JSNodeReader::startKey()
{
    currentState = InKey;
    tokenStart = cursor;
    keyQuoted = keyClosed = false;
}

void JSNodeReader::closeContainer()
{
    // Popped first, so valueDone judges the depth left behind: closing a top-level {} goes from 2
    // open to 1, which is Complete.
    open.pop_back();
    valueDone();
}

// Runs once a value is finished. With completionDepth 2, [1,2] completes after the 1, while the
// document and the array are still open; a completionDepth of 0 counts as 1.
void JSNodeReader::valueDone()
{
    uint32_t depth = completionDepth ? completionDepth : 1;
    currentState = open.size() > depth ? AfterValue : Complete;
}

int32_t JSNodeReader::feed(const char* text, uint32_t length)
{
    if (currentState == Complete)
        return 0;
    if (currentState == Failed)
        return length ? -1 : 0;
    if (length > 0x7FFFFFFFu) {
        fail("text too large");
        return -1;
    }
    // A token's reader reports a fault by failing the reader, seen below.
    const char* p = text;
    const char* const end = text + length;
    // A pass may consume nothing, as when a comma ends a number, but then the state has changed.
    // Feeding "12 " answers 2: the blank that completed the number is not counted.
    while (p < end) {
        switch (currentState) {
        case AfterOpenBrace:
        case AfterOpenBracket:
        case AfterValue:
            p = readStructure(p, end);
            break;
        case InKey:
            p = readKey(p, end);
            break;
        case ExpectValue:
            p = readValueStart(p, end);
            break;
        case InSingleQuoted:
        case InDoubleQuoted:
            p = readString(p, end);
            break;
        case InNumber:
            p = readNumber(p, end);
            break;
        case InWord:
            p = readWord(p, end);
            break;
        case Complete:
            return int32_t(p - text);
        case Failed:
            return -1;
        }
        if (currentState == Failed)
            return -1;
    }
    return int32_t(length);
}

// The readers are forced inline into feed(): as calls they cost it a
// quarter of its speed.

[[gnu::always_inline]] inline const char* JSNodeReader::readStructure(const char* p, const char* end)
{
    p = skipBlanks(p, end);
    if (p == end)
        return p;
    bool inObject = open.back().node->kind == JSNode::Object;
    if (*p == (inObject ? '}' : ']')) {
        closeContainer();
        return p + 1;
    }
    // Right after an open the first member starts here; after a value only
    // a comma leads to the next.
    if (currentState == AfterValue) {
        if (*p++ != ',') {
            fail("syntax error");
            return p;
        }
    }
    // After an opening, the byte seen is left unread for the next state. After a comma, neither
    // next state accepts a close, so [1,] and {a:1,} are syntax errors.
    if (inObject)
        startKey();
    else
        currentState = ExpectValue;
    return p;
}

[[gnu::always_inline]] inline const char* JSNodeReader::readKey(const char* p, const char* end)
{
    if (keyQuoted) {
        const char* quote = static_cast<const char*>(memchr(p, '\'', size_t(end - p)));
        const char* stop = quote ? quote : end;
        if (!appendToken(p, uint32_t(stop - p)))
            return stop;
        p = stop;
        if (quote) {
            ++p;
            keyQuoted = false;
            keyClosed = true;
        }
        return p;
    }
    if (*p == ':') {
        ++p;
        if (cursor == tokenStart) {
            fail("syntax error");  // empty key
            return p;
        }
        pendingKey = finishText();
        if (pendingKey)
            currentState = ExpectValue;
        return p;
    }
    // Must stand before the empty-token test below: a closed '' holds no bytes either and would
    // otherwise be allowed blanks or a second quote.
    if (keyClosed) {
        fail("syntax error");
        return p;
    }
    // Blanks are skipped only before the first key byte, so a blank between key and colon fails.
    if (cursor == tokenStart) {
        p = skipBlanks(p, end);
        if (p == end)
            return p;
        if (*p == '\'') {
            keyQuoted = true;
            return p + 1;
        }
    }
    const char* run = p;
    while (p < end && is(*p, kLetter | kDigit))
        ++p;
    if (p == run) {
        if (*p != ':')
            fail("syntax error");
        return p;
    }
    appendToken(run, uint32_t(p - run));
    return p;
}

[[gnu::always_inline]] inline const char* JSNodeReader::readValueStart(const char* p, const char* end)
{
    p = skipBlanks(p, end);
    if (p == end)
        return p;
    char c = *p++;
    if (c == '{') {
        openContainer(JSNode::Object);
    } else if (c == '[') {
        openContainer(JSNode::Array);
    } else if (c == '\'' || c == '"') {
        currentState = c == '\'' ? InSingleQuoted : InDoubleQuoted;
        tokenStart = cursor;
        escaped = false;
    } else if (is(c, kDigit)) {
        currentState = InNumber;
        numberValue = uint64_t(c - '0');
        numberDigits = 1;
        numberBase = c == '0' ? 0 : 10;
        numberBad = false;
    } else if (c == 't' || c == 'f') {
        currentState = InWord;
        word[0] = c;
        wordLength = 1;
    } else {
        fail("syntax error");
    }
    return p;
}

[[gnu::always_inline]] inline const char* JSNodeReader::readString(const char* p, const char* end)
{
    // The flag carries a backslash across chunks: if one chunk ends with it and the next starts
    // with n, the result is still a newline.
    if (escaped) {
        char c = *p++;
        escaped = false;
        appendTokenByte(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
        return p;
    }
    const char quote = currentState == InSingleQuoted ? '\'' : '"';
    const char* run = p;
    while (p < end && *p != quote && *p != '\\')
        ++p;
    if (!appendToken(run, uint32_t(p - run)) || p == end)
        return p;
    if (*p++ == '\\') {
        escaped = true;
        return p;
    }
    // Finished before the node is made: newNode allocates at cursor, where an open token would
    // still be growing.
    const char* value = finishText();
    if (!value)
        return p;
    JSNode* node = newNode(JSNode::String);
    if (!node)
        return p;
    node->text = value;
    valueDone();
    return p;
}

[[gnu::always_inline]] inline const char* JSNodeReader::readNumber(const char* p, const char* end)
{
    // The byte that ends the number is left for the next token.
    while (p < end && numberByte(*p))
        ++p;
    return p;
}

[[gnu::always_inline]] inline const char* JSNodeReader::readWord(const char* p, const char* end)
{
    while (p < end && is(*p, kLower)) {
        if (wordLength == sizeof(word)) {
            fail("syntax error");  // longer than any boolean
            return p;
        }
        word[wordLength++] = *p++;
    }
    // At the end of a chunk the word may go on, so only a following byte ends it: "tru" and "e "
    // in two chunks still read as true.
    if (p < end)
        wordDone();
    return p;
}

// The 0x prefix sets numberDigits to 2, so base 16 with 2 digits means that no hex digit came,
// which is an error. In 017 the 1 settles the open base as 8, and the value goes 0, 1, 15.
bool JSNodeReader::numberByte(char c)
{
    if (numberBase == 0 && numberDigits == 1 && (c == 'x' || c == 'X')) {
        numberBase = 16;
        numberDigits = 2;
        numberValue = 0;
        return true;
    }
    uint32_t base = numberBase;
    if (base == 16 ? is(c, kHex) : is(c, kDigit)) {
        if (base == 0) {
            base = numberBase = 8;
        }
        uint32_t d = uint32_t(digitValue(c));
        if (base == 8 && d > 7) {
            numberBad = true;
            d = 0;
        }
        const uint64_t max = ~uint64_t(0);
        // Dividing keeps the check itself from overflowing. 1844674407370955161 followed by 5 just
        // fits; followed by 6 it becomes max, and further digits keep it there.
        numberValue = numberValue > (max - d) / base ? max : numberValue * base + d;
        ++numberDigits;
        return true;
    }
    if (numberBad || (numberBase == 16 && numberDigits == 2)) {
        fail("syntax error");
        return false;
    }
    JSNode* node = newNode(JSNode::Number);
    if (!node)
        return false;
    node->number = numberValue;
    valueDone();
    return false;
}

bool JSNodeReader::wordDone()
{
    uint64_t value;
    if (wordLength == 4 && memcmp(word, "true", 4) == 0)
        value = 1;
    else if (wordLength == 5 && memcmp(word, "false", 5) == 0)
        value = 0;
    else
        return fail("syntax error");
    JSNode* node = newNode(JSNode::Number);
    if (!node)
        return false;
    node->number = value;
    valueDone();
    return true;
}

JSNode* JSNodeReader::root() const { return currentState == Complete ? document.first : nullptr; }

JSNode* JSNodeReader::finish()
{
    // A number or word has no closing byte of its own, so a fed "12" completes only on this blank.
    // The reason is set directly because fail() would keep an earlier one; a reader that had
    // already failed keeps its own.
    if (currentState != Complete && currentState != Failed) {
        feed(" ", 1);
        if (currentState != Complete) {
            // The blank may itself be refused (after a key): either way the
            // text stopped inside a value.
            currentState = Failed;
            errorText = "truncated text";
        }
    }
    return root();
}
