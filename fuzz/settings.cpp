// The settings file and the packed form on arbitrary bytes: settings files can
// be edited or replaced by anyone with the user's rights. The first byte picks
// the form. What is read must write back and read again to an equal message;
// the helpers that unpack single values meet the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/settingsfile.h"
#include "core/stream.h"
#include "fuzz/check.h"

namespace {

// The reader logs a short read and the store too large an entry; a long run
// must not keep the lines.
class Discard : public streambuf {
public:
    int overflow(int c) override { return c & 0xff; }
};

// The packed form of m: it compares messages, as the entries are ordered.
string packed(IMessage* m, unsigned bound)
{
    string out(bound, '\0');
    int n = m->pack(&out[0], bound);
    check(n >= 0 && unsigned(n) < bound);
    out.resize(unsigned(n));
    return out;
}

// Each record's packed form is at most three bytes longer than its bytes in
// either input form; a little room for the pack's own end.
unsigned packBound(size_t inputSize) { return unsigned(inputSize) * 2 + 16; }

void fileForm(uint8_t const* data, size_t size)
{
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return;
    // As the program loads a file: messages one after the other.
    for (int n = 0; n < 64; ++n) {
        Reference<IMessage> m = createMessage();
        int used = m->read(file);
        if (used == 0)
            break;
        check(used > 0 && size_t(used) <= size);

        char* written = nullptr;
        size_t writtenSize = 0;
        FILE* out = open_memstream(&written, &writtenSize);
        check(out != nullptr);
        int wrote = m->write(out);
        fclose(out);
        check(wrote > 0 && size_t(wrote) == writtenSize);

        FILE* back = fmemopen(written, writtenSize, "rb");
        check(back != nullptr);
        Reference<IMessage> again = createMessage();
        check(again->read(back) == wrote);
        fclose(back);
        free(written);
        check(packed(m.get(), packBound(size)) == packed(again.get(), packBound(size)));
    }
    fclose(file);
}

void packedForm(uint8_t const* data, size_t size)
{
    Reference<IMessage> m = createMessage();
    if (!m->unpack(data, unsigned(size)))
        return;
    string once = packed(m.get(), packBound(size));
    Reference<IMessage> again = createMessage();
    check(again->unpack((unsigned char const*)once.c_str(), once.size()) || once.empty());
    check(packed(again.get(), packBound(size)) == once);
}

void values(uint8_t const* data, size_t size)
{
    string value((char const*)data, unsigned(size));
    vector<unsigned> numbers;
    if (unpackArray16(&value, numbers)) {
        check(numbers.size() == size / 2);
        if (size % 2 == 0)
            check(packArray16(numbers) == value);
    }
    if (unpackArray8(&value, numbers))
        check(packArray8(numbers) == value);
    Rect r;
    if (unpackRect(&value, r))
        check(packRect(r) == value);
    string out;
    check(unpackData(&value, out) && out == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool quiet = [] {
        static Discard sink;
        logStream.rdbuf(&sink);
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 0x40000)
        return 0;
    uint8_t form = data[0];
    ++data;
    --size;
    switch (form % 3) {
    case 0:
        fileForm(data, size);
        break;
    case 1:
        packedForm(data, size);
        break;
    default:
        values(data, size);
        break;
    }
    return 0;
}
