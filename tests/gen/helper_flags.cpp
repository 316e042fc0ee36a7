// Shows device rows through a described type: helper_flags FILE HEX...
// reads the service description FILE, builds the type of its first
// service's first container and prints, for each row (a flat message in
// hexadecimal), the row's flags, colour and read-only state and the text of
// every field:
//   ROW <name> letters=<L> names=<n;n;> color=<rrggbb> ro=<0|1>
//   FIELD <row> <slot>=<text>
//   END
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/object/object.h"
#include "core/message.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/window/flags.h"
#include "tests/support/program_start.h"

namespace {

std::vector<unsigned char> fromHex(char const* text)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        unsigned v = 0;
        sscanf(text + i, "%2x", &v);
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    std::string text = file.str();
    JSNodeReader reader;
    reader.feed(text.data(), uint32_t(text.size()));
    JSNode const* root = reader.finish();
    JSNode const* service = root ? root->firstChild() : nullptr;
    JSNode const* list = service ? service->member("c") : nullptr;
    JSNode const* element = list ? list->firstChild() : nullptr;
    CType* type = element ? createContainer(element) : nullptr;
    if (!type) {
        printf("NO TYPE\n");
        return 1;
    }
    type->resolve();
    for (int i = 2; i < argc; ++i) {
        std::vector<unsigned char> flat = fromHex(argv[i]);
        zq::message msg;
        if (!msg.unflatten(flat.data(), unsigned(flat.size()))) {
            printf("BAD ROW %d\n", i - 1);
            continue;
        }
        Reference<IObject> o(type->createObject());
        o->setID(uint32_t(i));
        type->packer->unpack(msg, o.get());
        vector<IFlag*> flags;
        o->getFlags(flags);
        std::string letters, names;
        for (IFlag* f : flags) {
            if (f->getChar())
                letters += f->getChar();
            names += std::string(f->getText().c_str()) + ";";
        }
        Color c = o->getColor();
        std::string row = o->toString().c_str();
        printf("ROW %s letters=%s names=%s color=%02x%02x%02x ro=%d\n", row.c_str(), letters.c_str(),
            names.c_str(), c.red(), c.green(), c.blue(), type->isReadOnlyObject(o.get()) ? 1 : 0);
        for (Slot* s : type->slots)
            if (s && !s->owner && s->name)
                printf("FIELD %s %s=%s\n", row.c_str(), s->name, s->valueText(o.get()).c_str());
    }
    logStream.flush();
    printf("END\n");
    fflush(stdout);
    delete type;
    return 0;
}
