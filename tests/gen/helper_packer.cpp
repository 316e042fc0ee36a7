// Packs described objects for the Python oracle: the first argument is an
// object type's description (with a path, so that it has a packer). Each
// line on standard input is "<hex of a flat message> <object id>": the
// message is unpacked into a new object with that id, and the helper
// answers "name <display name>", one "text <hex of the value text>" per
// named slot in the type's order, and "packed <hex of the object packed
// again>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/message.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tests/support/oracle.h"
#include "tests/support/program_start.h"

int main(int argc, char** argv)
{
    startTestProgram();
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
        std::vector<std::string> words = splitWords(line);
        std::string bytes;
        if (words.size() != 2 || !unhex(words[0], bytes))
            return 4;
        zq::message in(bytes.data(), unsigned(bytes.size()));
        Reference<IObject> object = type.createObject();
        object->setID(uint32_t(strtoul(words[1].c_str(), nullptr, 0)));
        type.packer->unpack(in, object.get());
        zq::message out;
        type.packer->pack(out, object.get());
        zq::flat_message flat(out);
        printf("name %s\n", object->getName().c_str());
        for (Slot* slot : type.slots) {
            if (!slot || !slot->name)
                continue;
            string text = slot->valueText(object.get());
            printf("text %s\n",
                hexOf(reinterpret_cast<unsigned char const*>(text.c_str()), text.size()).c_str());
        }
        printf("packed %s\n", hexOf(flat.data(), flat.size()).c_str());
        fflush(stdout);
    }
    return 0;
}
