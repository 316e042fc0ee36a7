// Fuzzes the record view: for any bytes it must accept exactly what the
// message reader accepts and then read every field as the reader does; read
// as a get-all reply, every record the walker gives must agree with the
// message made from the same element.
#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "fuzz/check.h"
#include "tests/api/recordview_agree.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    zq::message m;
    bool read = m.unflatten(data, unsigned(size));
    RecordView view;
    bool opened = view.open(data, unsigned(size));
    bool currentForm = size == 0 || (size >= 2 && data[0] == 0x4D && data[1] == 0x32);
    check(opened == (read && currentForm));
    // Agreement field by field costs fields x fields: only for inputs small
    // enough to finish (the large hostile seeds still check what opens).
    if (opened && size <= 8192)
        check(viewAgrees(view, m));

    if (read) {
        RecordWalker walker(m, zq::STD_OBJS.key());
        RecordView record;
        unsigned n = 0;
        while (walker.next(record)) {
            check(n < walker.count());
            zq::message element;
            bool elementRead = element.unflatten(record.bytes(), record.size());
            if (record.isOpen())
                check(elementRead && viewAgrees(record, element));
            ++n;
        }
        check(n == walker.count());
    }
    return 0;
}
