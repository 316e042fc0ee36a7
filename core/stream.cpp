/*
 * Implements text streams over interchangeable buffers: the console, a string in memory and a file
 * descriptor. Inserters format a value, send it through padded() to write(), and from there to the
 * attached streambuf, which copies into its put area and calls overflow() when that is full.
 * Reading runs the other way, with underflow() refilling an empty get area. Once a state bit is
 * set, the character and block operations do nothing, so a failure sticks until the state is
 * reset. Console and file output can wait in the put area until a sync.
 */
#include "core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <stdio.h>

#include "core/platform.h"
#include "core/hex.h"
#include "core/visibletext.h"

// ---- ios ----

ios::ios()
    : flagBits(dec),
      prec(6),
      fieldWidth(0),
      fillChar(' '),
      state(0),
      buffer(nullptr),
      words(nullptr),
      wordCount(0)
{
}

ios::~ios() { free(words); }

// Attaching a buffer clears earlier errors. Detaching sets badbit, which makes write(), put(),
// get() and read() return before they would use the null buffer.
streambuf* ios::rdbuf(streambuf* b)
{
    streambuf* old = buffer;
    buffer = b;
    state = b ? uint32_t(goodbit) : uint32_t(badbit);
    return old;
}

// The counter is shared by all streams, so an index taken once can serve as the same iword() slot
// in each of them.
int32_t ios::xalloc()
{
    static int32_t next = 0;
    return next++;
}

// Cells are made on first use and start at 0. Growing may move the array, so a reference from an
// earlier call must not be used after asking for a higher index.
int32_t& ios::iword(int32_t i)
{
    static int32_t scratch;
    if (i < 0 || i > 0xFFFF) {
        // No cell for such an index: a scratch cell keeps the caller in bounds.
        scratch = 0;
        return scratch;
    }
    if (i >= wordCount) {
        int32_t* grown = static_cast<int32_t*>(realloc(words, sizeof(int32_t) * size_t(i + 1)));
        if (!grown)
            fatalAbort("ios::iword out of memory");
        // Only the new cells are cleared: going from 2 cells to index 5 makes 6 and zeroes the
        // last 4.
        memset(grown + wordCount, 0, sizeof(int32_t) * size_t(i + 1 - wordCount));
        words = grown;
        wordCount = i + 1;
    }
    return words[i];
}

// ---- streambuf ----

streambuf::streambuf()
    : gbegin(nullptr), gcur(nullptr), gend(nullptr), pbegin(nullptr), pcur(nullptr), pend(nullptr)
{
}

streambuf::~streambuf() {}

// The base class has no source or sink: reads, writes and seeks report failure until a derived
// buffer overrides them, while sync() succeeds because nothing is pending.
streambuf* streambuf::setbuf(char*, int32_t) { return this; }
int64_t streambuf::seekoff(int64_t, ios::seekdir, uint32_t) { return -1; }
int64_t streambuf::seekpos(int64_t, uint32_t) { return -1; }
int streambuf::sync() { return 0; }
int32_t streambuf::showmanyc() { return 0; }
int streambuf::underflow() { return -1; }
int streambuf::pbackfail(int) { return -1; }
int streambuf::overflow(int) { return -1; }

int streambuf::uflow()
{
    // underflow() makes a character available without consuming it; the step past it happens here.
    // The second test covers an underflow() that returns a character but leaves the get area
    // empty.
    if (underflow() == -1 || gcur >= gend)
        return -1;
    return static_cast<unsigned char>(*gcur++);
}

int32_t streambuf::xsgetn(char* p, int32_t n)
{
    int32_t done = 0;
    while (done < n) {
        if (gcur < gend) {
            int32_t k = int32_t(gend - gcur);
            if (k > n - done)
                k = n - done;
            memcpy(p + done, gcur, size_t(k));
            gcur += k;
            done += k;
        } else {
            // uflow() delivers one character and usually refills the area, so the next round can
            // copy a whole block again.
            int c = uflow();
            if (c == -1)
                break;
            p[done++] = char(c);
        }
    }
    return done;
}

int32_t streambuf::xsputn(const char* p, int32_t n)
{
    int32_t done = 0;
    while (done < n) {
        if (pcur < pend) {
            int32_t k = int32_t(pend - pcur);
            if (k > n - done)
                k = n - done;
            memcpy(pcur, p + done, size_t(k));
            pcur += k;
            done += k;
        } else {
            // overflow() takes the character itself as well as making room, hence the count goes
            // up by one without a copy here.
            if (overflow(static_cast<unsigned char>(p[done])) == -1)
                break;
            ++done;
        }
    }
    return done;
}

int streambuf::sgetc() { return gcur < gend ? static_cast<unsigned char>(*gcur) : underflow(); }

// Characters are returned as unsigned char, so byte 0xFF comes back as 255 and cannot be mistaken
// for the -1 that means the end.
int streambuf::sbumpc() { return gcur < gend ? static_cast<unsigned char>(*gcur++) : uflow(); }

int streambuf::sputc(char c)
{
    if (pcur < pend) {
        *pcur++ = c;
        return static_cast<unsigned char>(c);
    }
    return overflow(static_cast<unsigned char>(c));
}

int streambuf::sputbackc(char c)
{
    // Steps back only over an identical character, so the buffer contents are never changed;
    // anything else is left to pbackfail().
    if (gcur > gbegin && gcur[-1] == c) {
        --gcur;
        return static_cast<unsigned char>(c);
    }
    return pbackfail(static_cast<unsigned char>(c));
}

// ---- consolebuf ----

consolebuf::consolebuf(int32_t which)
{
    handle = platformStandardHandle(which == standardError);
    setp(area, area + 255);
}

consolebuf::~consolebuf() { sync(); }

int consolebuf::sync()
{
    size_t n = size_t(pptr() - pbase());
    if (n == 0)
        return 0;
    // On failure the put area is left as it is, so the text stays pending for a later sync.
    if (!platformConsoleWrite(handle, pbase(), n))
        return -1;
    setp(area, area + 255);
    return 0;
}

int consolebuf::overflow(int c)
{
    if (c == -1)
        return sync() == 0 ? 0 : -1;
    // The put area ends one byte short of the buffer, so there is always room.
    *pptr() = char(c);
    pbump(1);
    // The character is already in the spare last byte and goes out with the rest. If the write
    // fails it is taken back, which keeps the spare byte free for the next call.
    if (sync() != 0) {
        pbump(-1);
        return -1;
    }
    return c;
}

// ---- stringbuf ----

stringbuf::stringbuf(uint32_t m) : mode(m) { reset(0); }

stringbuf::stringbuf(const string& t, uint32_t m) : text(t), mode(m) { reset((m & app) ? t.size() : 0); }

stringbuf::~stringbuf() {}

// Points both areas into text and must run whenever text is replaced, since the old pointers may
// then refer to released storage. Without the in or out bit the matching area is empty, which
// sends each access to underflow() or overflow().
void stringbuf::reset(uint32_t putOffset)
{
    char* b = text.data();
    char* e = b + text.size();
    if (mode & in)
        setg(b, b, e);
    else
        setg(b, e, e);
    if (mode & out) {
        setp(b, e);
        pbump(int32_t(putOffset));
    } else {
        setp(e, e);
    }
}

string stringbuf::str() const
{
    // When writing, text is larger than what was written because overflow() grows it ahead of
    // need, so the result ends at the put pointer.
    if (mode & out)
        return string(pbase(), uint32_t(pptr() - pbase()));
    return text;
}

void stringbuf::str(const string& t)
{
    text = t;
    reset((mode & app) ? t.size() : 0);
}

int stringbuf::overflow(int c)
{
    if (!(mode & out))
        return -1;
    if (c == -1)
        return 0;
    // Positions are saved as offsets because resize() may move the characters, and both areas are
    // rebuilt from them afterwards.
    char* old = text.data();
    uint32_t put = uint32_t(pptr() - old);
    uint32_t getCur = uint32_t(gptr() - old), getEnd = uint32_t(egptr() - old);
    uint32_t length = text.size();
    if (pptr() >= epptr()) {
        // Doubles the string, but adds at least 20: an empty one grows to 20, one of 30 to 60.
        // Single-character writes therefore seldom reallocate.
        uint32_t more = length > 20 ? length : 20;
        text.resize(length + more);
    }
    char* b = text.data();
    setp(b, b + text.size());
    pbump(int32_t(put));
    if (mode & in)
        setg(b, b + getCur, b + getEnd);
    *pptr() = char(c);
    pbump(1);
    return c;
}

int stringbuf::underflow()
{
    if (gptr() < egptr())
        return static_cast<unsigned char>(*gptr());
    // Characters written since the get area was last set lie beyond its end; it is extended to the
    // put pointer so that they can be read back.
    if ((mode & in) && pptr() > egptr()) {
        setg(eback(), gptr(), pptr());
        return static_cast<unsigned char>(*gptr());
    }
    return -1;
}

int stringbuf::pbackfail(int) { return -1; }

// ---- ostream ----

ostream::~ostream() {}

ostream& ostream::write(const char* p, size_t n)
{
    if (rdstate() != 0)
        return *this;
    while (n) {
        // sputn() counts in 32 bits, so larger blocks go out in pieces of 1 GiB. A short count is
        // not an error, as the loop goes on with the rest; only no progress at all sets badbit.
        int32_t chunk = n > 0x40000000u ? 0x40000000 : int32_t(n);
        int32_t k = rdbuf()->sputn(p, chunk);
        if (k <= 0) {
            setstate(badbit);
            break;
        }
        p += k;
        n -= size_t(k);
    }
    return *this;
}

ostream& ostream::put(char c)
{
    if (rdstate() != 0)
        return *this;
    if (rdbuf()->sputc(c) == -1)
        setstate(badbit);
    return *this;
}

ostream& ostream::flush()
{
    if (rdstate() == 0 && rdbuf() && rdbuf()->pubsync() == -1)
        setstate(badbit);
    return *this;
}

ostream& ostream::seekp(int64_t pos)
{
    if (!fail() && rdbuf()->seekpos(pos, stringbuf::out) == -1)
        setstate(failbit);
    return *this;
}

ostream& ostream::seekp(int64_t off, ios::seekdir dir)
{
    if (!fail() && rdbuf()->seekoff(off, dir, stringbuf::out) == -1)
        setstate(failbit);
    return *this;
}

int64_t ostream::tellp()
{
    if (fail())
        return -1;
    return rdbuf()->seekoff(0, ios::cur, stringbuf::out);
}

ostream& ostream::padded(const char* p, size_t n)
{
    // Width and left adjustment last for one field. Both are taken and reset before the state is
    // tested, so a failed stream does not carry them over to later output.
    int32_t w = width(0);
    uint32_t f = setf(ios::right, ios::adjustfield);
    if (rdstate() != 0)
        return *this;
    if (w <= 0 || n >= size_t(w))
        return write(p, n);
    // Width 6 with 2 characters gives 4 fill characters, placed after the text when left-adjusted
    // and before it otherwise. Longer fills go out in blocks of 64.
    size_t pad = size_t(w) - n;
    char fills[64];
    memset(fills, fill(), sizeof fills);
    bool leftAdjusted = (f & ios::left) != 0;
    if (leftAdjusted)
        write(p, n);
    while (pad) {
        size_t k = pad < sizeof fills ? pad : sizeof fills;
        write(fills, k);
        pad -= k;
    }
    if (!leftAdjusted)
        write(p, n);
    return *this;
}

ostream& ostream::operator<<(const char* text)
{
    if (!text)
        text = "";
    return padded(text, strlen(text));
}

ostream& ostream::operator<<(bool b)
{
    if (flags() & ios::boolalpha)
        return b ? padded("true", 4) : padded("false", 5);
    return padded(b ? "1" : "0", 1);
}

ostream& ostream::insertDigits(uint64_t v, bool negative)
{
    // Digits are made from the lowest up, so they are written backwards from the end. 32 bytes are
    // ample: 64 bits take at most 22 octal digits, or 20 decimal ones and a sign. The do loops
    // make 0 print one digit.
    char buf[32];
    char* e = buf + sizeof buf;
    char* p = e;
    uint32_t f = flags();
    if (f & ios::oct) {
        if (f & ios::showbase)
            padded("0", 1);
        do {
            *--p = char('0' + (v & 7));
            v >>= 3;
        } while (v);
    } else if (f & ios::hex) {
        if (f & ios::showbase)
            padded("0x", 2);
        do {
            *--p = hexDigit(unsigned(v));
            v >>= 4;
        } while (v);
    } else {
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            *--p = '-';
    }
    return padded(p, size_t(e - p));
}

ostream& ostream::insertUnsigned(uint32_t v) { return insertDigits(v, false); }
ostream& ostream::insertUnsigned64(uint64_t v) { return insertDigits(v, false); }

ostream& ostream::insertSigned(int32_t v)
{
    // Octal and hex show the bit pattern at the value's own width: -1 becomes ffffffff, not 16
    // digits.
    if (flags() & (ios::oct | ios::hex))
        return insertUnsigned(uint32_t(v));
    return insertDigits(v < 0 ? 0 - uint64_t(int64_t(v)) : uint64_t(v), v < 0);
}

ostream& ostream::insertSigned64(int64_t v)
{
    if (flags() & (ios::oct | ios::hex))
        return insertUnsigned64(uint64_t(v));
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest value, whose
    // negation does not fit in int64_t.
    return insertDigits(v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0);
}

ostream& ostream::operator<<(double v)
{
    char buf[32];
    int32_t p = precision();
    if (p < 0)
        p = 6;
    if (p > 40)
        p = 40;
    int n = snprintf(buf, sizeof buf, (flags() & ios::scientific) ? "%.*e" : "%.*f", int(p), v);
    // snprintf returns the length the full text would have, which can exceed the buffer. The count
    // is held to the 31 characters that fit before the terminator.
    if (n < 0)
        n = 0;
    if (n > 31)
        n = 31;
    return padded(buf, size_t(n));
}

ostream& ostream::operator<<(const void* p)
{
    uint32_t saved = flags();
    setf(ios::showbase);
    setf(ios::hex, ios::basefield);
    if (sizeof(void*) == 4)
        insertUnsigned(uint32_t(reinterpret_cast<uintptr_t>(p)));
    else
        insertUnsigned64(uint64_t(reinterpret_cast<uintptr_t>(p)));
    // Restoring all flags also brings back a left adjustment that padded() has reset, so it
    // outlasts a pointer.
    flags(saved);
    return *this;
}

ostream& ostream::operator<<(streambuf* b)
{
    width(0);
    setf(ios::right, ios::adjustfield);
    if (!b) {
        setstate(badbit);
        return *this;
    }
    char chunk[256];
    size_t n = 0;
    for (int c = b->sbumpc(); c != -1; c = b->sbumpc()) {
        chunk[n++] = char(c);
        if (n == sizeof chunk) {
            write(chunk, n);
            n = 0;
        }
    }
    if (n)
        write(chunk, n);
    return *this;
}

// ---- istream ----

istream::~istream() {}

int istream::get()
{
    lastCount = 0;
    if (rdstate() != 0)
        return -1;
    int c = rdbuf()->sbumpc();
    // Running out sets failbit as well as eofbit, whereas peek() sets only eofbit. Either way the
    // next get() returns -1 without touching the buffer.
    if (c == -1)
        setstate(eofbit | failbit);
    else
        lastCount = 1;
    return c;
}

int istream::peek()
{
    if (rdstate() != 0)
        return -1;
    int c = rdbuf()->sgetc();
    if (c == -1)
        setstate(eofbit);
    return c;
}

istream& istream::read(char* p, size_t n)
{
    lastCount = 0;
    if (rdstate() != 0)
        return *this;
    while (n) {
        int32_t chunk = n > 0x40000000u ? 0x40000000 : int32_t(n);
        int32_t k = rdbuf()->sgetn(p, chunk);
        // The count adds up over all pieces, so after a short read it tells how many bytes of p
        // are valid.
        lastCount += size_t(k > 0 ? k : 0);
        if (k < chunk) {
            setstate(eofbit | failbit);
            break;
        }
        p += k;
        n -= size_t(k);
    }
    return *this;
}

iostream::~iostream() {}
ostringstream::~ostringstream() {}
istringstream::~istringstream() {}
stringstream::~stringstream() {}

// ---- manipulators ----

ostream& endl(ostream& out)
{
    // The flush pushes each finished line out of the buffer, at the price of a sync per line.
    out.put('\n');
    return out.flush();
}
ostream& flush(ostream& out) { return out.flush(); }
ostream& hex(ostream& out)
{
    out.setf(ios::hex, ios::basefield);
    return out;
}
ostream& dec(ostream& out)
{
    out.setf(ios::dec, ios::basefield);
    return out;
}
ostream& oct(ostream& out)
{
    out.setf(ios::oct, ios::basefield);
    return out;
}
ostream& showbase(ostream& out)
{
    out.setf(ios::showbase);
    return out;
}
ostream& noshowbase(ostream& out)
{
    out.unsetf(ios::showbase);
    return out;
}
ostream& boolalpha(ostream& out)
{
    out.setf(ios::boolalpha);
    return out;
}
ostream& left(ostream& out)
{
    out.setf(ios::left, ios::adjustfield);
    return out;
}
ostream& right(ostream& out)
{
    out.setf(ios::right, ios::adjustfield);
    return out;
}

// ---- the process's streams ----

namespace {
// The console buffers live in static storage and are never destroyed: what
// was not flushed when the process ends is not written.
alignas(consolebuf) unsigned char outputArea[sizeof(consolebuf)];
alignas(consolebuf) unsigned char errorArea[sizeof(consolebuf)];
// Placement new uses the static area, so making the buffers needs no heap and registers no
// destructor for them.
streambuf* console(unsigned char* area, int32_t which) { return new (area) consolebuf(which); }
}  // namespace

// Before every ordinary static initialiser, so other files may log from theirs.
__attribute__((init_priority(101))) ostream logStream(console(outputArea, consolebuf::standardOutput));
__attribute__((init_priority(101))) ostream errorStream(console(errorArea, consolebuf::standardError));

// ---- filebuf ----

filebuf::filebuf() : fd(-1), owned(false)
{
    // The first byte of getArea is kept free for one put-back character; underflow() reads in
    // behind it.
    setg(getArea + 1, getArea + 1, getArea + 1);
    setp(putArea, putArea + sizeof putArea);
}

// A descriptor passed in stays unowned: close() writes out what is pending but leaves the
// descriptor open.
filebuf::filebuf(int descriptor) : filebuf() { fd = descriptor; }

filebuf::~filebuf() { close(); }

bool filebuf::open(const char* path, uint32_t mode)
{
    if (fd >= 0 || !path)
        return false;
    int flags;
    // Reading and writing together opens an existing file and keeps its contents. Writing alone
    // creates the file and empties it unless app is given. trunc adds creating and emptying to the
    // combined mode.
    if ((mode & out) && (mode & in))
        flags = O_RDWR;
    else if (mode & out)
        flags = O_WRONLY | O_CREAT | ((mode & app) ? O_APPEND : O_TRUNC);
    else
        flags = O_RDONLY;
    if ((mode & trunc) && (mode & out))
        flags |= O_TRUNC | O_CREAT;
    fd = platformOpen(path, flags);
    owned = fd >= 0;
    return fd >= 0;
}

bool filebuf::close()
{
    if (fd < 0)
        return false;
    // Pending output must go out while the descriptor is still open. A failed write is reported,
    // yet the descriptor is closed all the same.
    bool ok = sync() == 0;
    if (owned && platformClose(fd) != 0)
        ok = false;
    fd = -1;
    owned = false;
    return ok;
}

bool filebuf::writeAll(const char* p, size_t n)
{
    while (n) {
        unsigned chunk = n > 0x40000000u ? 0x40000000u : unsigned(n);
        auto k = platformWrite(fd, p, chunk);
        // The platform may accept fewer bytes than asked; the loop continues from there and gives
        // up only on an error or no progress.
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

int filebuf::sync()
{
    size_t n = size_t(pptr() - pbase());
    if (n == 0)
        return 0;
    if (fd < 0 || !writeAll(pbase(), n))
        return -1;
    setp(putArea, putArea + sizeof putArea);
    return 0;
}

int filebuf::overflow(int c)
{
    // The area has to be emptied first, which guarantees room for c. Called with -1 it only
    // flushes.
    if (sync() != 0)
        return -1;
    if (c == -1)
        return 0;
    *pptr() = char(c);
    pbump(1);
    return c;
}

int32_t filebuf::xsputn(const char* p, int32_t n)
{
    // Short pieces are gathered in the put area. From 128 bytes on the data goes straight to the
    // descriptor, after the pending bytes so that the order is kept.
    if (n < 128)
        return streambuf::xsputn(p, n);
    if (sync() != 0 || !writeAll(p, size_t(n)))
        return 0;
    return n;
}

int filebuf::underflow()
{
    if (gptr() < egptr())
        return static_cast<unsigned char>(*gptr());
    if (fd < 0)
        return -1;
    // The last character read stays in front for put-back.
    bool keep = gptr() > eback();
    if (keep)
        getArea[0] = gptr()[-1];
    auto k = platformRead(fd, getArea + 1, 240);
    if (k <= 0)
        return -1;
    // With a kept character the area starts one byte earlier while the read position stays at the
    // new data, so one step back is possible across a refill.
    setg(keep ? getArea : getArea + 1, getArea + 1, getArea + 1 + k);
    return static_cast<unsigned char>(*gptr());
}

int32_t filebuf::xsgetn(char* p, int32_t n)
{
    int32_t done = 0;
    int32_t buffered = int32_t(egptr() - gptr());
    if (buffered > 0) {
        done = buffered < n ? buffered : n;
        memcpy(p, gptr(), size_t(done));
        gbump(done);
    }
    // Buffered bytes are used up first. A remainder of 128 or more is read directly into the
    // caller's memory; a smaller one goes through the buffer.
    if (n - done > 127 && fd >= 0) {
        while (done < n) {
            unsigned chunk = unsigned(n - done);
            auto k = platformRead(fd, p + done, chunk);
            if (k <= 0)
                break;
            done += int32_t(k);
        }
        return done;
    }
    return done + streambuf::xsgetn(p + done, n - done);
}

int64_t filebuf::seekoff(int64_t off, ios::seekdir dir, uint32_t)
{
    // Pending output is written before the move, or it would land at the new position.
    if (fd < 0 || sync() != 0)
        return -1;
    // The descriptor is ahead of the reader by the unread buffered bytes.
    if (dir == ios::cur)
        off -= int64_t(egptr() - gptr());
    // After 240 bytes were read and 10 taken, a relative seek of 0 becomes -230 and arrives at 10,
    // where the reader stands. The get area is then emptied, because its bytes belong to the old
    // position.
    int64_t at = platformSeek(fd, off, dir == ios::beg ? SEEK_SET : dir == ios::cur ? SEEK_CUR : SEEK_END);
    setg(getArea + 1, getArea + 1, getArea + 1);
    return at;
}

int64_t filebuf::seekpos(int64_t pos, uint32_t mode) { return seekoff(pos, ios::beg, mode); }

// Everything that is not plain printable text is written as an escape that
// starts with a backslash, the backslash itself too, so that a reader can
// tell every escape from the text around it (core/visibletext.h).
void writeLogText(ostream& out, string const& s, size_t limit)
{
    char const* text = s.c_str();
    size_t n = s.size() > limit ? limit : s.size();
    // start marks the beginning of the plain run not yet written. Such a run goes out in one write
    // when an escape or the end is reached.
    size_t start = 0;
    size_t i = 0;
    while (i < n) {
        // The full size is passed, not the limit, so a character crossing the limit is still
        // recognised whole. With a limit of 10, a 3-byte character at offset 8 ends the loop at 8,
        // and "..." follows. The limit counts bytes of s, not of the escaped output.
        ShownStep step = shownAt(text, s.size(), uint32_t(i));
        if (i + step.length > n)
            break;  // a character the limit cuts is left out whole
        if (step.escape[0]) {
            out.write(text + start, i - start);
            out << step.escape;
            start = i + step.length;
        }
        i += step.length;
    }
    out.write(text + start, i - start);
    if (i < s.size())
        out << "...";
}
