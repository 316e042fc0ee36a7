/*
 * Holds text in blocks made of a 4-byte length, the characters and a zero terminator. A string
 * that owns no block points at one shared constant empty block, so the editing methods go through
 * reserve to get a writable block, then write the characters, then call setSize to store length
 * and terminator together. Inserting and replacing meet in replaceRange, while searching and
 * ordering work on plain pointer and length pairs. Positions and counts beyond the text are
 * clipped by the editing methods, and exhausted memory stops the process instead of reaching the
 * caller. Splitting, UTF-8 checks, decimal text and stream output are built on top.
 */
#include "core/string.h"

#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/stream.h"
#include "core/vector.h"

// Laid out like a heap block: the first four bytes read as length 0 and the fifth is the
// terminator, so an empty string can be read without allocating. It is const and shared, so it
// must be neither written nor released; that is why writes and releases of a block are preceded by
// ownsBlock or reserve.
alignas(8) const char stringEmptyBlock[8] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr uint32_t npos = string::npos;

// The length word is signed 32-bit; anything longer counts as out of memory.
constexpr uint64_t kMaxLength = 0x7FFFFFF0u;

// Two reasons, so that a fatal stop tells a failed new block from a failed growth. grownSize
// reports its overflow under the second one.
const char kAllocateFailed[] = "string::allocateBlock out of memory";
const char kReserveFailed[] = "string::reserve out of memory";

// The reason has to be recorded first, since fatalStop does not return. Callers rely on this and
// use the block without another null test.
[[noreturn]] void outOfMemory(const char* reason)
{
    setFatalReason(reason);
    fatalStop();
}

inline uint32_t lengthOf(const char* block)
{
    int32_t n;
    memcpy(&n, block, 4);
    return uint32_t(n);
}

inline uint32_t clip(uint32_t n, uint32_t room) { return n < room ? n : room; }

inline bool inSet(const char* set, uint32_t n, char c) { return findByte(set, n, c) != nullptr; }

}  // namespace

// ---- searches over (data, length) ----

const char* findByte(const char* data, uint32_t length, char byte)
{
    if (length == 0)
        return nullptr;
    return static_cast<const char*>(memchr(data, byte, length));
}

// Finds the first start at or after pos. Testing pos against length first keeps length - pos from
// wrapping. An empty needle matches at pos itself, even when pos equals length.
uint32_t findBytes(const char* data, uint32_t length, uint32_t pos, const char* needle, uint32_t n)
{
    if (pos > length)
        return npos;
    if (n == 0)
        return pos;
    if (n > length - pos)
        return npos;
    const char* p = data + pos;
    // With length 5 and a needle of 2, the starts 0 to 3 are possible and limit is data + 4. A hit
    // of the first byte below limit therefore always has n - 1 more bytes to compare.
    const char* limit = data + (length - n) + 1;  // last start where a whole needle fits, plus one
    while (p < limit) {
        const char* q = findByte(p, uint32_t(limit - p), needle[0]);
        if (!q)
            return npos;
        if (memcmp(q + 1, needle + 1, n - 1) == 0)
            return uint32_t(q - data);
        p = q + 1;
    }
    return npos;
}

// Finds the last start at or before pos. The test of n against length comes first because length -
// n would wrap otherwise. An empty needle answers pos, or length if that is smaller.
uint32_t rfindBytes(const char* data, uint32_t length, uint32_t pos, const char* needle, uint32_t n)
{
    if (n > length)
        return npos;
    if (n == 0)
        return clip(pos, length);
    uint32_t i = clip(pos, length - n);
    for (;;) {
        if (data[i] == needle[0] && memcmp(data + i + 1, needle + 1, n - 1) == 0)
            return i;
        // The index is unsigned, so zero has to be tested before the decrement; the other backward
        // searches end their loops the same way.
        if (i == 0)
            return npos;
        --i;
    }
}

uint32_t rfindByte(const char* data, uint32_t length, uint32_t pos, char ch)
{
    if (length == 0)
        return npos;
    for (uint32_t i = clip(pos, length - 1);; --i) {
        if (data[i] == ch)
            return i;
        if (i == 0)
            return npos;
    }
}

uint32_t findFirstOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n)
{
    if (n == 0)
        return npos;
    for (uint32_t i = pos; i < length; ++i)
        if (inSet(set, n, data[i]))
            return i;
    return npos;
}

uint32_t findLastOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n)
{
    if (n == 0 || length == 0)
        return npos;
    for (uint32_t i = clip(pos, length - 1);; --i) {
        if (inSet(set, n, data[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

// With an empty set no byte is excluded, so the answer is pos whenever pos lies inside the text.
// findFirstOf answers npos for an empty set.
uint32_t findFirstNotOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n)
{
    for (uint32_t i = pos; i < length; ++i)
        if (!inSet(set, n, data[i]))
            return i;
    return npos;
}

uint32_t findLastNotOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n)
{
    if (length == 0)
        return npos;
    for (uint32_t i = clip(pos, length - 1);; --i) {
        if (!inSet(set, n, data[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

// Bytes above 0x7F sort before ASCII: 0xE9 is -23 as a signed value and so comes before 'a' at 97,
// the reverse of what memcmp would say. When one text is the beginning of the other, the shorter
// sorts first.
int compareBytes(const char* a, uint32_t la, const char* b, uint32_t lb)
{
    uint32_t n = la < lb ? la : lb;
    uint32_t i = 0;
    // Skip the equal prefix a word at a time; the order itself is decided on
    // the first differing byte as a signed value.
    for (; i + 8 <= n; i += 8) {
        // The words are tested for equality only, so byte order does not matter; on a difference
        // the byte loop starts again at i and finds the deciding byte within these eight.
        uint64_t x, y;
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    for (; i < n; ++i) {
        signed char x = static_cast<signed char>(a[i]);
        signed char y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

// ---- blocks ----

// The bytes of a block made for n characters: the length, the characters
// and the terminator, rounded up to 8. Blocks only grow, so a block that
// holds n characters has at least roomOfLength(n) characters of room.
inline size_t blockBytes(uint32_t n) { return (size_t(n) + 12) & ~size_t(7); }
// The 5 bytes taken off are the length word and the terminator. For n = 4, blockBytes gives 16 and
// the room is 11; for n = 3 it gives 8 and the room is exactly 3.
inline uint32_t roomOfLength(uint32_t n) { return uint32_t(blockBytes(n) - 5); }

char* string::allocateBlock(uint32_t n)
{
    if (n > kMaxLength)
        outOfMemory(kAllocateFailed);
    size_t bytes = blockBytes(n);
    char* b = static_cast<char*>(heapAllocate(bytes));
    if (!b)
        outOfMemory(kAllocateFailed);
    // Clears the length and the first character, so the block is a valid empty string until the
    // caller fills it and calls setSize.
    memset(b, 0, 5);
    return b;
}

// Needs an owned block with room for n characters. Length and terminator are written together,
// which keeps c_str() terminated after each edit.
void string::setSize(uint32_t n)
{
    int32_t v = int32_t(n);
    memcpy(block, &v, 4);
    block[4 + n] = 0;
}

// The shared empty block reports 0, since it has no room that may be written.
uint32_t string::capacity() const { return ownsBlock() ? uint32_t(blockSize(block) - 5) : 0; }

// Afterwards the string owns a block, even for n = 0, so callers may write and call setSize.
// Contents and size stay as they were, but pointers into the old block may no longer hold. A
// string of 20 characters has a block of at least 32 bytes with room for 27, so reserve(27)
// returns without asking the heap.
void string::reserve(uint32_t n)
{
    // A block holds at least its own length, rounded up as every block is
    // allocated: asking the heap for the block's size is slow (it takes the
    // heap's lock), and a value read over one of about the same length is
    // common.
    if (ownsBlock() && (n <= roomOfLength(size()) || capacity() >= n))
        return;
    if (n > kMaxLength)
        outOfMemory(kReserveFailed);
    // The smallest request is for 15 characters, which rounds to 24 bytes and gives room for 19,
    // so short strings can grow a little before the next resize.
    size_t bytes = blockBytes(n < 15 ? 15 : n);
    // A resize moves the length, characters and terminator like a copy would,
    // and may grow the block in place.
    char* b = static_cast<char*>(ownsBlock() ? heapResize(block, bytes) : heapAllocate(bytes));
    if (!b)
        outOfMemory(kReserveFailed);
    // A new block comes from the heap without a length or terminator; the 5 bytes of the empty
    // block supply both.
    if (!ownsBlock())
        memcpy(b, block, 5);
    block = b;
}

// Doubles the current size when that is more than asked for, so repeated growth copies less. At
// size 100, a request for 101 that does not fit reserves 200.
void string::reserveGrowing(uint32_t n)
{
    if (ownsBlock() && (n <= roomOfLength(size()) || capacity() >= n))
        return;
    uint64_t twice = 2 * uint64_t(size());
    reserve(n >= twice ? n : uint32_t(twice < kMaxLength ? twice : kMaxLength));
}

namespace {
// Room for size + added characters, without the 32-bit sum wrapping.
uint32_t grownSize(uint32_t size, uint64_t added)
{
    if (size + added > kMaxLength)
        outOfMemory(kReserveFailed);
    return uint32_t(size + added);
}
}  // namespace

// ---- construction ----

string::string(const string& other) : block(allocateBlock(other.size()))
{
    uint32_t n = other.size();
    memcpy(block + 4, other.c_str(), n);
    setSize(n);
}

// Copies a clipped range: from "hello", position 3 and count 10 give "lo", and a position past the
// end gives an empty string.
string::string(const string& other, uint32_t pos, uint32_t n) : string()
{
    uint32_t s = other.size();
    pos = clip(pos, s);
    n = clip(n, s - pos);
    block = allocateBlock(n);
    memcpy(block + 4, other.c_str() + pos, n);
    setSize(n);
}

string::string(const char* data, uint32_t len) : block(allocateBlock(len))
{
    if (len)
        memcpy(block + 4, data, len);
    setSize(len);
}

string::string(const char* text) : string(text ? text : "", text ? uint32_t(strlen(text)) : 0) {}

string::string(uint32_t n, char ch) : block(allocateBlock(n))
{
    memset(block + 4, ch, n);
    setSize(n);
}

string::~string()
{
    if (ownsBlock())
        heapRelease(block);
}

// ---- assignment ----

string& string::operator=(const string& other)
{
    if (this != &other)
        assign(other.c_str(), other.size());
    return *this;
}

// Takes over the other string's block and leaves that string on the shared empty block, so the
// moved block has one owner. Without the self test the string would release its own block and end
// up empty.
string& string::operator=(string&& other) noexcept
{
    if (this != &other) {
        if (ownsBlock())
            heapRelease(block);
        block = other.block;
        other.block = const_cast<char*>(stringEmptyBlock);
    }
    return *this;
}

string& string::assign(const string& other, uint32_t pos, uint32_t n)
{
    uint32_t s = other.size();
    pos = clip(pos, s);
    return assign(other.c_str() + pos, clip(n, s - pos));
}

string& string::assign(const char* data, uint32_t len)
{
    // A source inside our own block is never longer than our capacity, so
    // reserve keeps the block and memmove handles the overlap.
    reserve(len);
    if (len)
        memmove(block + 4, data, len);
    setSize(len);
    return *this;
}

string& string::assign(const char* text)
{
    return assign(text ? text : "", text ? uint32_t(strlen(text)) : 0);
}

string& string::assign(uint32_t n, char ch)
{
    clear();
    return append(n, ch);
}

// Keeps the block for reuse. A string without one is empty already, and setSize would write into
// the shared constant block.
void string::clear()
{
    if (ownsBlock())
        setSize(0);
}

// ---- growing ----

string& string::append(uint32_t n, char ch)
{
    // Returning here leaves a string that owns nothing without a block, where reserve would
    // allocate one.
    if (n == 0)
        return *this;
    uint32_t s = size();
    reserve(grownSize(s, n));
    memset(block + 4 + s, ch, n);
    setSize(s + n);
    return *this;
}

string& string::append(const string& other, uint32_t pos, uint32_t n)
{
    uint32_t s = other.size();
    pos = clip(pos, s);
    return append(other.c_str() + pos, clip(n, s - pos));
}

string& string::append(const char* data, uint32_t len)
{
    if (len == 0)
        return *this;
    uint32_t s = size();
    // The source may be our own characters (appending a string to itself).
    const char* own = block + 4;
    bool inside = data >= own && data <= own + s;
    // The source is remembered as an offset because reserve may move the block and leave data
    // pointing into the old one. Appending the last two characters of "abc" to itself keeps offset
    // 1 and gives "abcbc".
    size_t offset = inside ? size_t(data - own) : 0;
    reserve(grownSize(s, len));
    if (inside)
        data = block + 4 + offset;
    memcpy(block + 4 + s, data, len);
    setSize(s + len);
    return *this;
}

string& string::append(const char* text)
{
    if (!text)
        return *this;
    return append(text, uint32_t(strlen(text)));
}

// Asks for one character more, not for double the size. The first push makes a 24-byte block; the
// 20th character no longer fits the 19 that this guarantees and may resize it to 32 bytes.
void string::push_back(char ch)
{
    uint32_t s = size();
    reserve(grownSize(s, 1));
    block[4 + s] = ch;
    setSize(s + 1);
}

// The position is kept as an index, since the insertion may move the block and invalidate p. The
// result points at the first inserted character.
string::iterator string::insert(iterator p, uint32_t n, char ch)
{
    uint32_t at = uint32_t(p - begin());
    insert(at, n, ch);
    return begin() + at;
}

string& string::insert(uint32_t pos, uint32_t n, char ch)
{
    return replaceRange(pos, 0, nullptr, n, ch, true);
}

string& string::insert(uint32_t pos, const string& other, uint32_t subpos, uint32_t n)
{
    uint32_t s = other.size();
    subpos = clip(subpos, s);
    return insert(pos, other.c_str() + subpos, clip(n, s - subpos));
}

string& string::insert(uint32_t pos, const char* data, uint32_t len)
{
    return replaceRange(pos, 0, data, len, 0, false);
}

string& string::insert(uint32_t pos, const char* text)
{
    if (!text)
        return *this;
    return insert(pos, text, uint32_t(strlen(text)));
}

// ---- shrinking ----

string::iterator string::erase(iterator first, iterator last)
{
    uint32_t at = uint32_t(first - begin());
    erase(at, uint32_t(last - first));
    return begin() + at;
}

string& string::erase(uint32_t pos, uint32_t n)
{
    uint32_t s = size();
    pos = clip(pos, s);
    n = clip(n, s - pos);
    // Besides saving work, this keeps setSize away from the shared empty block: an empty string
    // always clips n to 0.
    if (n == 0)
        return *this;
    // The ranges can overlap, hence memmove. Erasing 2 characters at 1 from "abcdef" moves "def"
    // down to position 1 and leaves "adef". The block keeps its size.
    memmove(block + 4 + pos, block + 4 + pos + n, s - pos - n);
    setSize(s - n);
    return *this;
}

void string::resize(uint32_t n, char ch)
{
    uint32_t s = size();
    if (n < s)
        erase(n);
    else if (n > s)
        append(n - s, ch);
}

// ---- replacing ----

string& string::replaceRange(uint32_t pos, uint32_t len, const char* data, uint32_t n, char ch, bool fill)
{
    uint32_t s = size();
    pos = clip(pos, s);
    len = clip(len, s - pos);
    if (!fill && n) {
        const char* own = block + 4;
        if (data >= own && data < own + s) {
            // Our own characters move while we work: use a copy.
            string copy(data, n);
            return replaceRange(pos, len, copy.c_str(), n, 0, false);
        }
    }
    // For a string without its own block, len was clipped to 0, so nothing is written here before
    // reserve has supplied a block.
    uint32_t overwrite = n < len ? n : len;
    if (overwrite) {
        if (fill)
            memset(block + 4 + pos, ch, overwrite);
        else
            memcpy(block + 4 + pos, data, overwrite);
    }
    if (n > len) {
        // The rest goes in after the overwritten range.
        uint32_t add = n - len;
        uint32_t at = pos + len;
        // Must come before the move, which writes up to s + add. Addresses are taken from block
        // again afterwards because it may have changed.
        reserve(grownSize(s, add));
        memmove(block + 4 + at + add, block + 4 + at, s - at);
        if (fill)
            memset(block + 4 + at, ch, add);
        else
            memcpy(block + 4 + at, data + len, add);
        setSize(s + add);
    } else if (n < len) {
        // Only the unused end of the replaced range goes: 3 characters at 1 in "abcdef" replaced
        // by "X" give "aXcdef", and erasing 2 at position 2 leaves "aXef".
        erase(pos + n, len - n);
    }
    return *this;
}

string& string::replace(iterator first, iterator last, const char* text)
{
    return replace(uint32_t(first - begin()), uint32_t(last - first), text);
}

string& string::replace(uint32_t pos, uint32_t len, const string& other, uint32_t subpos, uint32_t sublen)
{
    uint32_t s = other.size();
    subpos = clip(subpos, s);
    return replace(pos, len, other.c_str() + subpos, clip(sublen, s - subpos));
}

string& string::replace(uint32_t pos, uint32_t len, const char* data, uint32_t n)
{
    return replaceRange(pos, len, data, n, 0, false);
}

string& string::replace(uint32_t pos, uint32_t len, const char* text)
{
    return replace(pos, len, text ? text : "", text ? uint32_t(strlen(text)) : 0);
}

string& string::replace(uint32_t pos, uint32_t len, uint32_t n, char ch)
{
    return replaceRange(pos, len, nullptr, n, ch, true);
}

string& string::replaceAll(const string& from, const string& to)
{
    // Each replacement changes this string, so an argument that is the string itself would change
    // during the loop; the copies keep both fixed.
    if (&from == this || &to == this) {
        string f(from), t(to);
        return replaceAll(f, t);
    }
    uint32_t n = from.size();
    if (n == 0)
        return *this;
    uint32_t p = 0;
    while (p <= size() && size() - p >= n) {
        uint32_t at = find(from.c_str(), p, n);
        if (at == npos)
            break;
        replace(at, n, to.c_str(), to.size());
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends.
        p = at + to.size();
    }
    return *this;
}

// ---- reading ----

string string::substr(uint32_t pos, uint32_t n) const { return string(*this, pos, n); }

// Writes no terminator; the caller uses the returned count, which is smaller than n when the text
// ends first.
uint32_t string::copy(char* dst, uint32_t n, uint32_t pos) const
{
    uint32_t s = size();
    pos = clip(pos, s);
    n = clip(n, s - pos);
    if (n)
        memcpy(dst, c_str() + pos, n);
    return n;
}

int string::compare(const char* text) const
{
    return compare(text ? text : "", text ? uint32_t(strlen(text)) : 0);
}

int string::compare(uint32_t pos, uint32_t len, const char* data, uint32_t n) const
{
    uint32_t s = size();
    pos = clip(pos, s);
    return compareBytes(c_str() + pos, clip(len, s - pos), data, n);
}

int string::compare(uint32_t pos, uint32_t len, const char* text) const
{
    return compare(pos, len, text ? text : "", text ? uint32_t(strlen(text)) : 0);
}

uint32_t string::find(char ch, uint32_t pos) const
{
    uint32_t s = size();
    if (pos >= s)
        return npos;
    const char* p = findByte(c_str() + pos, s - pos, ch);
    return p ? uint32_t(p - c_str()) : npos;
}

uint32_t string::find(const char* text, uint32_t pos) const
{
    return find(text ? text : "", pos, text ? uint32_t(strlen(text)) : 0);
}

uint32_t string::rfind(const char* text, uint32_t pos) const
{
    return rfind(text ? text : "", pos, text ? uint32_t(strlen(text)) : 0);
}

uint32_t string::find_first_of(const char* set, uint32_t pos) const
{
    return find_first_of(set ? set : "", pos, set ? uint32_t(strlen(set)) : 0);
}

uint32_t string::find_last_of(const char* set, uint32_t pos) const
{
    return find_last_of(set ? set : "", pos, set ? uint32_t(strlen(set)) : 0);
}

uint32_t string::find_first_not_of(const char* set, uint32_t pos) const
{
    return find_first_not_of(set ? set : "", pos, set ? uint32_t(strlen(set)) : 0);
}

uint32_t string::find_last_not_of(const char* set, uint32_t pos) const
{
    return find_last_not_of(set ? set : "", pos, set ? uint32_t(strlen(set)) : 0);
}

// The length test comes first so that memcmp stays inside the text. A null or empty text matches
// any string.
bool string::startsWith(const char* text) const
{
    size_t n = text ? strlen(text) : 0;
    return n <= size() && memcmp(c_str(), text ? text : "", n) == 0;
}

bool string::endsWith(const char* text) const
{
    size_t n = text ? strlen(text) : 0;
    return n <= size() && memcmp(c_str() + size() - n, text ? text : "", n) == 0;
}

// ---- free operations ----

bool operator==(const string& a, const string& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A null pointer equals the empty string. Since strlen stops at the first zero byte, a string with
// a zero inside does not equal the literal it was built from.
bool operator==(const string& a, const char* b)
{
    size_t n = b ? strlen(b) : 0;
    return a.size() == n && memcmp(a.c_str(), b ? b : "", n) == 0;
}

namespace {
// Reserves the whole length at once, so neither append has to grow the block.
string joined(const char* a, uint32_t la, const char* b, uint32_t lb)
{
    string s;
    s.reserve(grownSize(la, lb));
    s.append(a, la);
    s.append(b, lb);
    return s;
}
uint32_t textLength(const char* t) { return t ? uint32_t(strlen(t)) : 0; }
}  // namespace

string operator+(const string& a, const string& b)
{
    return joined(a.c_str(), a.size(), b.c_str(), b.size());
}
string operator+(const string& a, const char* b) { return joined(a.c_str(), a.size(), b, textLength(b)); }
string operator+(const char* a, const string& b) { return joined(a, textLength(a), b.c_str(), b.size()); }
string operator+(const string& a, char b) { return joined(a.c_str(), a.size(), &b, 1); }
string operator+(char a, const string& b) { return joined(&a, 1, b.c_str(), b.size()); }
// The versions taking a temporary append to its block and hand that on, so a chain of + does not
// copy the left side at each step.
string operator+(string&& a, const string& b)
{
    a.append(b);
    return static_cast<string&&>(a);
}
string operator+(string&& a, const char* b)
{
    a.append(b);
    return static_cast<string&&>(a);
}
string operator+(string&& a, char b)
{
    a.push_back(b);
    return static_cast<string&&>(a);
}

// Gives one piece more than there are separators, empty pieces included: "a,b," split at ',' gives
// "a", "b" and "", and an empty text gives one empty piece.
vector<string> split(const string& text, char ch)
{
    vector<string> pieces;
    uint32_t size = text.size();
    uint32_t d = 0;
    if (size) {
        for (uint32_t b = text.find(ch, d); b != npos; b = text.find(ch, d)) {
            pieces.push_back(string(text.c_str() + d, b - d));
            d = b + 1;
            if (d == size)
                break;
        }
    }
    pieces.push_back(string(text.c_str() + d, size - d));
    return pieces;
}

namespace {
string decimal(uint64_t magnitude, bool negative)
{
    // The largest 64-bit value has 20 digits, so 24 bytes also hold the sign. Digits are written
    // from the end backwards, and the loop runs at least once so that 0 becomes "0".
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--p = '-';
    return string(p, uint32_t(buf + sizeof buf - p));
}
}  // namespace

// Cuts to at most limit bytes without splitting a character. For the bytes 61 C3 A9 and limit 2,
// the byte at 2 is a continuation byte, so end steps back to 1 and only "a" remains.
string utf8Prefix(const string& text, uint32_t limit)
{
    if (text.size() <= limit)
        return text;
    uint32_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return string(text.c_str(), end);
}

// Answers the length of the well-formed multi-byte character at text, or 0. ASCII bytes and an
// empty input also give 0, so the caller has to handle one-byte characters itself. code is
// meaningful only when the answer is not 0, as a sequence that breaks off leaves a partial value
// in it.
uint32_t utf8Sequence(const char* text, uint32_t n, uint32_t& code)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char c = n ? p[0] : 0;
    uint32_t length;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        // The narrower bounds for the second byte refuse overlong forms (after E0 and F0),
        // surrogates (after ED) and values above U+10FFFF (after F4).
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (length > n)
        return 0;
    for (uint32_t i = 1; i < length; ++i) {
        unsigned char b = p[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
        // 0x20AC.
        code = code << 6 | (b & 0x3F);
    }
    return length;
}

string toDecimal(int32_t value)
{
    // Negating in unsigned arithmetic also works for the smallest value, whose magnitude
    // 2147483648 does not fit in int32_t. The 64-bit version does the same for its own minimum.
    return decimal(value < 0 ? 0 - uint64_t(int64_t(value)) : uint64_t(value), value < 0);
}
string toDecimal(uint32_t value) { return decimal(value, false); }
string toDecimal(int64_t value)
{
    return decimal(value < 0 ? 0 - uint64_t(value) : uint64_t(value), value < 0);
}
string toDecimal(uint64_t value) { return decimal(value, false); }

// Passes the size along, so zero bytes inside the string are written too, and width and fill apply
// as for other text.
ostream& operator<<(ostream& out, const string& s) { return out.padded(s.c_str(), s.size()); }
