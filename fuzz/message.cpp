// Fuzzes the message reader: any input must be read or refused cleanly; what
// is read must flatten within its size bound and read back equal. The dump
// and the nested messages are exercised too, as a logged hostile frame would.
#include "core/message.h"
#include "core/msgnames.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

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
    (void)zq::dumpText(m);
    return 0;
}
