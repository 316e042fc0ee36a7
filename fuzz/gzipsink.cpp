// The gzip download sink on arbitrary bytes, written in blocks whose size
// the first byte picks: device files arrive in pieces of any length.
#include <stdint.h>

#include "api/download/download.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t block = size_t(data[0]) * 37 + 1;
    ++data;
    --size;
    Reference<GzipFileSink> sink = new GzipFileSink;
    if (!sink->open("/dev/null"))
        return 0;
    string error;
    for (size_t at = 0; at < size && error.empty(); at += block)
        error = sink->write(data + at, unsigned(size - at < block ? size - at : block));
    if (error.empty())
        error = sink->write(nullptr, 0);
    // Success only for a whole stream whose trailer matched.
    check(!error.empty() || sink->finished());
    if (!error.empty())
        return 0;
    // What follows the trailer changes neither the file nor its crcs.
    Reference<GzipFileSink> padded = new GzipFileSink;
    if (!padded->open("/dev/null"))
        return 0;
    static unsigned char const junk[] = {0x1f, 0x8b, 8, 0, 0xde, 0xad, 0xbe, 0xef};
    check(padded->write(data, unsigned(size)).empty());
    check(padded->write(junk, sizeof junk).empty());
    check(padded->write(nullptr, 0).empty());
    check(padded->receivedCrc() == sink->receivedCrc() && padded->writtenCrc() == sink->writtenCrc());
    return 0;
}
