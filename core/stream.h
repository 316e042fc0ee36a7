#pragma once
// The program's own small stream library: formatted insertion with << into an
// ostream over a streambuf. logStream (standard output) carries every log
// line, errorStream (standard error) only command-line and description-file
// errors. Both reach their handle only when flushed (endl or flush): text that
// is not flushed when the process ends is lost.
#include <cstddef>
#include <cstdint>

#include "core/fatal.h"
#include "core/string.h"

class streambuf;

// Format and error state shared by every stream (a virtual base, so an
// input-output stream has one state).
class ios {
public:
    enum : uint32_t {
        boolalpha = 1,
        dec = 2,
        hex = 4,
        oct = 8,
        basefield = 14,
        left = 0x10,
        internal = 0x20,
        right = 0x40,
        adjustfield = 0x70,
        showbase = 0x80,
        scientific = 0x200,
    };
    enum : uint32_t { goodbit = 0, badbit = 1, eofbit = 2, failbit = 4 };
    enum seekdir { beg = 0, cur = 1, end = 2 };

    ios();
    virtual ~ios();
    ios(const ios&) = delete;
    ios& operator=(const ios&) = delete;

    uint32_t flags() const { return flagBits; }
    uint32_t flags(uint32_t f)
    {
        uint32_t o = flagBits;
        flagBits = f;
        return o;
    }
    uint32_t setf(uint32_t f)
    {
        uint32_t o = flagBits;
        flagBits |= f;
        return o;
    }
    uint32_t setf(uint32_t f, uint32_t mask)
    {
        uint32_t o = flagBits;
        flagBits = (flagBits & ~mask) | (f & mask);
        return o;
    }
    void unsetf(uint32_t f) { flagBits &= ~f; }
    int32_t precision() const { return prec; }
    int32_t precision(int32_t p)
    {
        int32_t o = prec;
        prec = p;
        return o;
    }
    int32_t width() const { return fieldWidth; }
    int32_t width(int32_t w)
    {
        int32_t o = fieldWidth;
        fieldWidth = w;
        return o;
    }
    char fill() const { return fillChar; }
    char fill(char c)
    {
        char o = fillChar;
        fillChar = c;
        return o;
    }

    uint32_t rdstate() const { return state; }
    void clear(uint32_t s = 0) { state = buffer ? s : (s | uint32_t(badbit)); }
    void setstate(uint32_t s) { clear(state | s); }
    bool good() const { return state == 0; }
    bool bad() const { return (state & badbit) != 0; }
    bool fail() const { return (state & (badbit | failbit)) != 0; }
    explicit operator bool() const { return !fail(); }

    streambuf* rdbuf() const { return buffer; }
    // Attaches b (not owned); the state becomes good, or bad for null.
    streambuf* rdbuf(streambuf* b);

    // User words: xalloc hands out the next index of the process; iword(i)
    // grows this stream's words to i + 1 cells, zero-filled.
    static int32_t xalloc();
    int32_t& iword(int32_t i);

protected:
    void init(streambuf* b) { rdbuf(b); }

private:
    uint32_t flagBits;
    int32_t prec;
    int32_t fieldWidth;
    char fillChar;
    uint32_t state;
    streambuf* buffer;
    int32_t* words;
    int32_t wordCount;
};

// Base of the stream buffers: a get area and a put area of bytes.
class streambuf {
public:
    streambuf();
    virtual ~streambuf();
    streambuf(const streambuf&) = delete;
    streambuf& operator=(const streambuf&) = delete;

    virtual streambuf* setbuf(char* p, int32_t n);
    virtual int64_t seekoff(int64_t off, ios::seekdir dir, uint32_t mode);
    virtual int64_t seekpos(int64_t pos, uint32_t mode);
    virtual int sync();
    virtual int32_t showmanyc();
    virtual int32_t xsgetn(char* p, int32_t n);
    virtual int underflow();
    virtual int uflow();
    virtual int pbackfail(int c);
    // Copies into the put area, overflowing one byte whenever it is full;
    // answers the count taken, fewer when an overflow fails.
    virtual int32_t xsputn(const char* p, int32_t n);
    virtual int overflow(int c);

    int pubsync() { return sync(); }
    int64_t pubseekoff(int64_t off, ios::seekdir dir, uint32_t mode = 24) { return seekoff(off, dir, mode); }
    int64_t pubseekpos(int64_t pos, uint32_t mode = 24) { return seekpos(pos, mode); }
    int sgetc();
    int sbumpc();
    int sputc(char c);
    int32_t sputn(const char* p, int32_t n) { return xsputn(p, n); }
    int32_t sgetn(char* p, int32_t n) { return xsgetn(p, n); }
    int sputbackc(char c);

protected:
    void setg(char* b, char* c, char* e)
    {
        gbegin = b;
        gcur = c;
        gend = e;
    }
    void setp(char* b, char* e)
    {
        pbegin = b;
        pcur = b;
        pend = e;
    }
    char* eback() const { return gbegin; }
    char* gptr() const { return gcur; }
    char* egptr() const { return gend; }
    void gbump(int32_t n) { gcur += n; }
    char* pbase() const { return pbegin; }
    char* pptr() const { return pcur; }
    char* epptr() const { return pend; }
    void pbump(int32_t n) { pcur += n; }

private:
    char* gbegin;
    char* gcur;
    char* gend;
    char* pbegin;
    char* pcur;
    char* pend;
};

// Writes to a standard handle through a 256-byte inline buffer: 255 bytes of
// put area plus one for the byte that overflows. One write per sync.
class consolebuf : public streambuf {
public:
    enum : int32_t { standardOutput = 1, standardError = 2 };
    explicit consolebuf(int32_t which);
    ~consolebuf() override;
    int sync() override;
    int overflow(int c) override;

private:
    intptr_t handle;
    char area[256];
};

// A stream buffer over an owned string. Modes: out 16, in 8, at end 1.
class stringbuf : public streambuf {
public:
    enum : uint32_t { app = 1, in = 8, out = 16 };
    explicit stringbuf(uint32_t mode = in | out);
    stringbuf(const string& text, uint32_t mode = in | out);
    ~stringbuf() override;
    string str() const;
    void str(const string& text);
    int overflow(int c) override;
    int underflow() override;
    int pbackfail(int c) override;

private:
    void reset(uint32_t putOffset);
    string text;
    uint32_t mode;
};

// A stream buffer on a runtime file descriptor: a 240-byte get buffer (one
// more byte keeps the last character for put-back; reads of more than 127
// bytes go straight to the descriptor) and a 255-byte put buffer (writes of
// 128 bytes or more flush and go straight to the descriptor).
class filebuf : public streambuf {
public:
    enum : uint32_t { app = 1, trunc = 2, in = 8, out = 16 };
    filebuf();
    // Uses an open descriptor, which the buffer does not close.
    explicit filebuf(int descriptor);
    ~filebuf() override;  // flushes, and closes what it opened

    // Opens path in binary mode: in reads; out creates and writes (trunc
    // empties, app appends). False when the file cannot be opened.
    bool open(const char* path, uint32_t mode);
    bool close();
    bool is_open() const { return fd >= 0; }

    int sync() override;
    int overflow(int c) override;
    int underflow() override;
    int32_t xsputn(const char* p, int32_t n) override;
    int32_t xsgetn(char* p, int32_t n) override;
    int64_t seekoff(int64_t off, ios::seekdir dir, uint32_t mode) override;
    int64_t seekpos(int64_t pos, uint32_t mode) override;

private:
    bool writeAll(const char* p, size_t n);
    int fd;
    bool owned;
    char getArea[1 + 240];
    char putArea[255];
};

class ostream : virtual public ios {
public:
    explicit ostream(streambuf* b) { init(b); }
    ~ostream() override;  // does not flush

    ostream& put(char c);
    ostream& write(const char* p, size_t n);
    ostream& flush();
    ostream& seekp(int64_t pos);
    ostream& seekp(int64_t off, ios::seekdir dir);
    int64_t tellp();

    // Writes text through the padding of width, fill and adjustment, which
    // apply to this one insertion only.
    ostream& padded(const char* p, size_t n);

    ostream& operator<<(ostream& (*manipulator)(ostream&)) { return manipulator(*this); }
    ostream& operator<<(const char* text);
    ostream& operator<<(char c) { return padded(&c, 1); }
    ostream& operator<<(signed char c) { return *this << char(c); }
    ostream& operator<<(unsigned char c) { return *this << char(c); }
    ostream& operator<<(bool b);
    ostream& operator<<(short v) { return insertSigned(v); }
    ostream& operator<<(unsigned short v) { return insertUnsigned(v); }
    ostream& operator<<(int v) { return insertSigned(v); }
    ostream& operator<<(unsigned int v) { return insertUnsigned(v); }
    ostream& operator<<(long v) { return sizeof(long) == 4 ? insertSigned(int32_t(v)) : insertSigned64(v); }
    ostream& operator<<(unsigned long v)
    {
        return sizeof(long) == 4 ? insertUnsigned(uint32_t(v)) : insertUnsigned64(v);
    }
    ostream& operator<<(long long v) { return insertSigned64(v); }
    ostream& operator<<(unsigned long long v) { return insertUnsigned64(v); }
    ostream& operator<<(double v);
    ostream& operator<<(float v) { return *this << double(v); }
    ostream& operator<<(const void* p);
    ostream& operator<<(streambuf* b);

protected:
    ostream() {}

private:
    ostream& insertSigned(int32_t v);
    ostream& insertUnsigned(uint32_t v);
    ostream& insertSigned64(int64_t v);
    ostream& insertUnsigned64(uint64_t v);
    ostream& insertDigits(uint64_t v, bool negative);
};

class istream : virtual public ios {
public:
    explicit istream(streambuf* b) { init(b); }
    ~istream() override;
    // One byte, or -1 at the end (which sets eof and fail).
    int get();
    int peek();
    // Up to n bytes; gcount tells how many came.
    istream& read(char* p, size_t n);
    size_t gcount() const { return lastCount; }

protected:
    istream() {}

private:
    size_t lastCount = 0;
};

class iostream : public istream, public ostream {
public:
    explicit iostream(streambuf* b) { init(b); }
    ~iostream() override;
};

class ostringstream : public ostream {
public:
    explicit ostringstream(uint32_t mode = 0) : buf(mode | stringbuf::out) { init(&buf); }
    explicit ostringstream(const string& text, uint32_t mode = 0) : buf(text, mode | stringbuf::out)
    {
        init(&buf);
    }
    ~ostringstream() override;
    string str() const { return buf.str(); }
    void str(const string& text) { buf.str(text); }
    stringbuf* rdbuf() { return &buf; }

private:
    stringbuf buf;
};

class istringstream : public istream {
public:
    explicit istringstream(const string& text, uint32_t mode = stringbuf::in) : buf(text, mode)
    {
        init(&buf);
    }
    ~istringstream() override;
    string str() const { return buf.str(); }

private:
    stringbuf buf;
};

class stringstream : public iostream {
public:
    explicit stringstream(uint32_t mode = stringbuf::in | stringbuf::out) : iostream(&buf), buf(mode)
    {
        init(&buf);
    }
    explicit stringstream(const string& text, uint32_t mode = stringbuf::in | stringbuf::out)
        : iostream(&buf), buf(text, mode)
    {
        init(&buf);
    }
    ~stringstream() override;
    string str() const { return buf.str(); }
    void str(const string& text) { buf.str(text); }

private:
    stringbuf buf;
};

// Puts "\n" and flushes.
ostream& endl(ostream& out);
ostream& flush(ostream& out);
ostream& hex(ostream& out);
ostream& dec(ostream& out);
ostream& oct(ostream& out);
ostream& showbase(ostream& out);
ostream& noshowbase(ostream& out);
ostream& boolalpha(ostream& out);
ostream& left(ostream& out);
ostream& right(ostream& out);

struct setw {
    int32_t n;
    explicit setw(int32_t w) : n(w) {}
};
struct setfill {
    char c;
    explicit setfill(char f) : c(f) {}
};
struct setprecision {
    int32_t n;
    explicit setprecision(int32_t p) : n(p) {}
};
inline ostream& operator<<(ostream& out, setw m)
{
    out.width(m.n);
    return out;
}
inline ostream& operator<<(ostream& out, setfill m)
{
    out.fill(m.c);
    return out;
}
inline ostream& operator<<(ostream& out, setprecision m)
{
    out.precision(m.n);
    return out;
}

// The process's two streams, alive from before the first static user to
// the end of the process.
extern ostream logStream;

// The most bytes of one text from outside that a log line carries.
constexpr size_t kLogTextLimit = 128;

// Text from outside on one line, the one way such text reaches the log: a
// backslash is written as \\, a line break, return or tab as \n, \r, \t,
// any other control byte and every byte that is not part of well-formed
// UTF-8 as \xHH, and the C1 controls, the line and paragraph separators and
// the bidirectional controls (U+0080-U+009F, U+2028, U+2029, U+202A-U+202E,
// U+2066-U+2069) as \uHHHH, so that a value can neither begin a log line of
// its own, nor drive a terminal, nor reorder what a reader sees, nor pass
// for an escape.
// At most limit bytes of it (never half a character), then "...".
void writeLogText(ostream& out, string const& text, size_t limit = kLogTextLimit);
extern ostream errorStream;
