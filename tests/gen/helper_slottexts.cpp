// Shows described objects for the Python oracles: the first argument is an
// object type's description (with a path, so that it has a packer). Each
// line on standard input is the hex of a flat message: it is unpacked into a
// new object, and the helper answers one line "text <hex of the value text>"
// per named slot, in the type's order, then "packed <hex of the object
// packed again>".
#include <cstdio>
#include <cstring>
#include <string>

#include "core/message.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/slots/slot.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/support/oracle.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    JSNodeReader reader;
    reader.feed(argv[1], uint32_t(strlen(argv[1])));
    CType type;
    type.read(reader.finish());
    type.resolve();
    if (!type.packer)
        return 3;
    std::string line;
    while (readRequest(line)) {
        std::string bytes;
        if (!unhex(line, bytes))
            return 4;
        zq::message in(bytes.data(), unsigned(bytes.size()));
        Reference<IObject> object = type.createObject();
        type.packer->unpack(in, object.get());
        for (Slot* slot : type.slots) {
            if (!slot || !slot->name)
                continue;
            string text = slot->valueText(object.get());
            printf("text %s\n",
                hexOf(reinterpret_cast<unsigned char const*>(text.c_str()), text.size()).c_str());
        }
        zq::message out;
        type.packer->pack(out, object.get());
        zq::flat_message flat(out);
        printf("packed %s\n", hexOf(flat.data(), flat.size()).c_str());
        fflush(stdout);
    }
    return 0;
}
