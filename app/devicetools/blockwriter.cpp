#include "app/devicetools/blockwriter.h"

#include <string.h>

namespace files {

bool BlockWriter::add(Sink& sink, unsigned char const* data, size_t n)
{
    while (n) {
        // A block that lies whole in the bytes given, with nothing held
        // before it, is written where it lies.
        if (!held && n >= block) {
            if (!sink.write(data, block))
                return false;
            data += block;
            n -= block;
            continue;
        }
        if (!buffer)
            buffer.reset(new unsigned char[block]);
        size_t take = block - held < n ? block - held : n;
        memcpy(buffer.get() + held, data, take);
        held += take;
        data += take;
        n -= take;
        if (held == block) {
            held = 0;
            if (!sink.write(buffer.get(), block))
                return false;
        }
    }
    return true;
}

bool BlockWriter::flush(Sink& sink)
{
    size_t n = held;
    held = 0;
    return !n || sink.write(buffer.get(), n);
}

}  // namespace files
