// Fuzzes the message reader: any input must be read or refused cleanly; what
// is read must flatten within its size bound and read back equal. The dump
// and the nested messages are exercised too, as a logged hostile frame would:
// no value may start a line of its own, and the log's dump keeps its budget.
#include "core/message.h"
#include "core/msgnames.h"
#include "core/stream.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    zq::message m;
    if (!m.unflatten(data, unsigned(size)))
        return 0;

    unsigned bound = m.flatSize();
    vector<unsigned char> flat;
    m.flattenToVector(flat);
    if (flat.size() > bound)
        abort();

    zq::message again;
    if (!again.unflatten(flat.data(), unsigned(flat.size())))
        abort();
    if (!(again == m) || !m.matches(again) || !again.matches(m))
        abort();

    // Field order may change between rounds, the length may not.
    vector<unsigned char> second;
    again.flattenToVector(second);
    if (second.size() != flat.size())
        abort();

    // Nested messages are bytes until someone reads them; read them too.
    vector<zq::flat_message> const& objs = m.getMessageArrayRef(zq::STD_OBJS);
    for (size_t i = 0; i < objs.size() && i < 8; ++i) {
        zq::message inner(objs[i]);
        (void)inner.flatSize();
    }
    // Every line of the dump is one of ours: a value cannot start a line.
    // Only the empty line after a message array's elements has no prefix.
    string text = zq::dumpText(m, "@");
    for (size_t at = 0; at < text.size();) {
        char const* end = static_cast<char const*>(memchr(text.c_str() + at, '\n', text.size() - at));
        size_t next = end ? size_t(end - text.c_str()) + 1 : text.size();
        if (next - at > 1 && text[at] != '@')
            abort();
        at = next;
    }

    // The log's dump stays within its budget and the closing line.
    ostringstream log;
    m.dumpBounded(log, "@");
    if (log.str().size() > zq::message::kLogDumpBytes + 32)
        abort();
    return 0;
}
