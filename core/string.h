#pragma once
// string: the byte string of the whole program. One pointer to a heap block
// [int32 length][characters][0][spare]; the capacity comes from the heap
// block's own size, so there is no capacity field. Copies never share blocks;
// the empty string points at one static block and allocates nothing.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

class ostream;
template <class T> class vector;

// Byte searches over a (data, length) pair, shared with byte vectors.
// Positions are byte indexes; the answer is an index or 0xFFFFFFFF.
const char* findByte(const char* data, uint32_t length, char byte);
uint32_t findBytes(const char* data, uint32_t length, uint32_t pos, const char* needle, uint32_t n);
uint32_t rfindBytes(const char* data, uint32_t length, uint32_t pos, const char* needle, uint32_t n);
uint32_t rfindByte(const char* data, uint32_t length, uint32_t pos, char ch);
uint32_t findFirstOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n);
uint32_t findLastOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n);
uint32_t findFirstNotOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n);
uint32_t findLastNotOf(const char* data, uint32_t length, uint32_t pos, const char* set, uint32_t n);
// -1, 0 or 1; bytes compare as signed 8-bit values (0x80..0xFF first).
int compareBytes(const char* a, uint32_t la, const char* b, uint32_t lb);

// Block shared by every empty string: length 0 and the terminator.
alignas(8) extern const char stringEmptyBlock[8];

class string {
public:
    typedef char value_type;
    typedef char* iterator;
    typedef const char* const_iterator;
    typedef uint32_t size_type;
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    constexpr string() noexcept : block(const_cast<char*>(stringEmptyBlock)) {}
    string(const string& other);
    string(string&& other) noexcept : block(other.block)
    {
        other.block = const_cast<char*>(stringEmptyBlock);
    }
    string(const string& other, uint32_t pos, uint32_t n = npos);
    string(const char* data, uint32_t len);
    string(const char* text);
    string(uint32_t n, char ch);
    template <class It>
    requires(!std::is_integral_v<It>) string(It first, It last) : string() { append(first, last); }
    ~string();

    string& operator=(const string& other);
    string& operator=(string&& other) noexcept;
    string& operator=(const char* text) { return assign(text); }
    string& operator=(char ch) { return assign(1, ch); }

    string& assign(const string& other) { return assign(other.c_str(), other.size()); }
    string& assign(const string& other, uint32_t pos, uint32_t n);
    string& assign(const char* data, uint32_t len);
    string& assign(const char* text);
    string& assign(uint32_t n, char ch);
    template <class It>
    requires(!std::is_integral_v<It>) string& assign(It first, It last)
    {
        clear();
        return append(first, last);
    }

    void clear();
    void swap(string& other) noexcept
    {
        char* t = block;
        block = other.block;
        other.block = t;
    }
    uint32_t capacity() const;
    void reserve(uint32_t n);
    // Room for n characters, grown to twice the size at least: for a text
    // built by many appends, which grow exactly and would copy it each time.
    void reserveGrowing(uint32_t n);

    // Growing; every one reserves exactly size + added.
    string& append(uint32_t n, char ch);
    string& append(const string& other) { return append(other.c_str(), other.size()); }
    string& append(const string& other, uint32_t pos, uint32_t n);
    string& append(const char* data, uint32_t len);
    string& append(const char* text);
    template <class It>
    requires(!std::is_integral_v<It>) string& append(It first, It last)
    {
        if constexpr (std::is_pointer_v<It> && sizeof(*first) == 1) {
            return append(reinterpret_cast<const char*>(first), uint32_t(last - first));
        } else {
            uint32_t n = 0;
            for (It i = first; i != last; ++i)
                ++n;
            reserve(size() + n);
            for (; first != last; ++first)
                push_back(char(*first));
            return *this;
        }
    }
    void push_back(char ch);
    void pop_back()
    {
        if (size())
            erase(size() - 1, 1);
    }
    string& operator+=(const string& other) { return append(other); }
    string& operator+=(const char* text) { return append(text); }
    string& operator+=(char ch)
    {
        push_back(ch);
        return *this;
    }

    iterator insert(iterator p, char ch) { return insert(p, 1, ch); }
    iterator insert(iterator p, uint32_t n, char ch);
    template <class It>
    requires(!std::is_integral_v<It>) iterator insert(iterator p, It first, It last)
    {
        uint32_t at = uint32_t(p - begin());
        insert(at, string(first, last));
        return begin() + at;
    }
    string& insert(uint32_t pos, uint32_t n, char ch);
    string& insert(uint32_t pos, const string& other) { return insert(pos, other.c_str(), other.size()); }
    string& insert(uint32_t pos, const string& other, uint32_t subpos, uint32_t n);
    string& insert(uint32_t pos, const char* data, uint32_t len);
    string& insert(uint32_t pos, const char* text);

    iterator erase(iterator p) { return erase(p, p + 1); }
    iterator erase(iterator first, iterator last);
    string& erase(uint32_t pos = 0, uint32_t n = npos);
    void resize(uint32_t n, char ch = 0);

    string& replace(iterator first, iterator last, const string& other)
    {
        return replace(first, last, other.c_str(), other.size());
    }
    string& replace(iterator first, iterator last, const char* data, uint32_t n)
    {
        return replace(uint32_t(first - begin()), uint32_t(last - first), data, n);
    }
    string& replace(iterator first, iterator last, const char* text);
    string& replace(iterator first, iterator last, uint32_t n, char ch)
    {
        return replace(uint32_t(first - begin()), uint32_t(last - first), n, ch);
    }
    template <class It>
    requires(!std::is_integral_v<It> && !std::is_same_v<It, uint32_t>) string& replace(
        iterator first, iterator last, It f, It l)
    {
        return replace(first, last, string(f, l));
    }
    string& replace(uint32_t pos, uint32_t len, const string& other)
    {
        return replace(pos, len, other.c_str(), other.size());
    }
    string& replace(uint32_t pos, uint32_t len, const string& other, uint32_t subpos, uint32_t sublen);
    string& replace(uint32_t pos, uint32_t len, const char* data, uint32_t n);
    string& replace(uint32_t pos, uint32_t len, const char* text);
    string& replace(uint32_t pos, uint32_t len, uint32_t n, char ch);
    // Replaces every non-overlapping occurrence of from, left to right; the
    // inserted text is not scanned again. An empty from changes nothing.
    string& replaceAll(const string& from, const string& to);

    string substr(uint32_t pos = 0, uint32_t n = npos) const;
    uint32_t copy(char* dst, uint32_t n, uint32_t pos = 0) const;

    // Inline: loops ask it of every element, and it is one load.
    uint32_t size() const
    {
        int32_t n;
        __builtin_memcpy(&n, block, 4);
        return uint32_t(n);
    }
    uint32_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    const char* c_str() const { return block + 4; }
    const char* data() const { return block + 4; }
    char* data() { return block + 4; }
    iterator begin() { return block + 4; }
    iterator end() { return block + 4 + size(); }
    const_iterator begin() const { return block + 4; }
    const_iterator end() const { return block + 4 + size(); }
    // Unchecked, like every position argument: the caller keeps it below size.
    char& operator[](uint32_t i) { return block[4 + i]; }
    char operator[](uint32_t i) const { return block[4 + i]; }
    char& back() { return block[4 + size() - 1]; }
    char back() const { return block[4 + size() - 1]; }
    char& front() { return block[4]; }
    char front() const { return block[4]; }

    int compare(const char* data, uint32_t n) const { return compareBytes(c_str(), size(), data, n); }
    int compare(const char* text) const;
    int compare(const string& other) const { return compare(other.c_str(), other.size()); }
    int compare(uint32_t pos, uint32_t len, const char* data, uint32_t n) const;
    int compare(uint32_t pos, uint32_t len, const char* text) const;
    int compare(uint32_t pos, uint32_t len, const string& other) const
    {
        return compare(pos, len, other.c_str(), other.size());
    }

    uint32_t find(char ch, uint32_t pos = 0) const;
    uint32_t find(const char* data, uint32_t pos, uint32_t n) const
    {
        return findBytes(c_str(), size(), pos, data, n);
    }
    uint32_t find(const char* text, uint32_t pos = 0) const;
    uint32_t find(const string& s, uint32_t pos = 0) const { return find(s.c_str(), pos, s.size()); }
    uint32_t rfind(char ch, uint32_t pos = npos) const { return rfindByte(c_str(), size(), pos, ch); }
    uint32_t rfind(const char* data, uint32_t pos, uint32_t n) const
    {
        return rfindBytes(c_str(), size(), pos, data, n);
    }
    uint32_t rfind(const char* text, uint32_t pos = npos) const;
    uint32_t rfind(const string& s, uint32_t pos = npos) const { return rfind(s.c_str(), pos, s.size()); }
    uint32_t find_first_of(const char* set, uint32_t pos, uint32_t n) const
    {
        return findFirstOf(c_str(), size(), pos, set, n);
    }
    uint32_t find_first_of(const char* set, uint32_t pos = 0) const;
    uint32_t find_first_of(const string& set, uint32_t pos = 0) const
    {
        return find_first_of(set.c_str(), pos, set.size());
    }
    uint32_t find_first_of(char ch, uint32_t pos = 0) const { return find(ch, pos); }
    uint32_t find_last_of(const char* set, uint32_t pos, uint32_t n) const
    {
        return findLastOf(c_str(), size(), pos, set, n);
    }
    uint32_t find_last_of(const char* set, uint32_t pos = npos) const;
    uint32_t find_last_of(const string& set, uint32_t pos = npos) const
    {
        return find_last_of(set.c_str(), pos, set.size());
    }
    uint32_t find_last_of(char ch, uint32_t pos = npos) const { return rfind(ch, pos); }
    uint32_t find_first_not_of(const char* set, uint32_t pos, uint32_t n) const
    {
        return findFirstNotOf(c_str(), size(), pos, set, n);
    }
    uint32_t find_first_not_of(const char* set, uint32_t pos = 0) const;
    uint32_t find_first_not_of(const string& set, uint32_t pos = 0) const
    {
        return find_first_not_of(set.c_str(), pos, set.size());
    }
    uint32_t find_first_not_of(char ch, uint32_t pos = 0) const { return find_first_not_of(&ch, pos, 1); }
    uint32_t find_last_not_of(const char* set, uint32_t pos, uint32_t n) const
    {
        return findLastNotOf(c_str(), size(), pos, set, n);
    }
    uint32_t find_last_not_of(const char* set, uint32_t pos = npos) const;
    uint32_t find_last_not_of(const string& set, uint32_t pos = npos) const
    {
        return find_last_not_of(set.c_str(), pos, set.size());
    }
    uint32_t find_last_not_of(char ch, uint32_t pos = npos) const { return find_last_not_of(&ch, pos, 1); }

    bool startsWith(const char* text) const;
    bool endsWith(const char* text) const;

private:
    // A fresh block for n characters, holding length 0 and the terminator.
    static char* allocateBlock(uint32_t n);
    bool ownsBlock() const { return block != stringEmptyBlock; }
    void setSize(uint32_t n);
    string& replaceRange(uint32_t pos, uint32_t len, const char* data, uint32_t n, char ch, bool fill);

    char* block;
};

bool operator==(const string& a, const string& b);
bool operator==(const string& a, const char* b);
inline bool operator==(const char* a, const string& b) { return b == a; }
inline bool operator!=(const string& a, const string& b) { return !(a == b); }
inline bool operator!=(const string& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const string& b) { return !(b == a); }
inline bool operator<(const string& a, const string& b) { return a.compare(b) < 0; }
inline bool operator>(const string& a, const string& b) { return b.compare(a) < 0; }
inline bool operator<=(const string& a, const string& b) { return !(b < a); }
inline bool operator>=(const string& a, const string& b) { return !(a < b); }

string operator+(const string& a, const string& b);
string operator+(const string& a, const char* b);
string operator+(const char* a, const string& b);
string operator+(const string& a, char b);
string operator+(char a, const string& b);
string operator+(string&& a, const string& b);
string operator+(string&& a, const char* b);
string operator+(string&& a, char b);

inline void swap(string& a, string& b) noexcept { a.swap(b); }

// The pieces between occurrences of ch: always one more than the occurrences.
vector<string> split(const string& text, char ch);

// At most limit bytes of text, never ending inside a UTF-8 sequence.
string utf8Prefix(const string& text, uint32_t limit);
// The length of the well-formed UTF-8 sequence at p (of the n bytes there)
// and the code point it holds; 0 when the bytes are no such sequence
// (overlong forms and surrogates included).
uint32_t utf8Sequence(const char* p, uint32_t n, uint32_t& code);
// The C1 controls (U+0080-U+009F: a terminal's CSI and NEL among them) and
// the line and paragraph separators: code points past ASCII that a terminal
// or a reader takes for a control or a line break.
inline bool isControlCode(uint32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// The value of a digit of base 36 (0-9, a-z, A-Z), or 99 for other bytes.
inline int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}
// A hexadecimal digit's value (either case), or -1.
inline int hexDigitValue(char c)
{
    int d = digitValue(c);
    return d < 16 ? d : -1;
}

string toDecimal(int32_t value);
string toDecimal(uint32_t value);
string toDecimal(int64_t value);
string toDecimal(uint64_t value);

// Writes exactly size() bytes, zero bytes included.
ostream& operator<<(ostream& out, const string& s);

// How googletest shows a string in a failed expectation: quoted, with control
// and non-ASCII bytes escaped. Found by argument-dependent lookup; defined with
// the tests (tests/support/printers.cpp), the only callers.
void PrintTo(const string& s, std::ostream* os);
