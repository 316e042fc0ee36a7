// Shows described objects on a virtual clock, for the simulator's tests: the
// first argument is a description file, the second the title of a container
// in it. Each line on standard input is one request:
//   clock UPTIME DATE TIME GMT   sets the device clock's readings
//   at MS                        moves the tick count on to MS (never back)
//   obj N HEX                    unpacks a flat message into object N (made
//                                on first use)
//   show N                       answers "val N name text" and, for values
//                                of 4 or 8 bytes, "raw N name number" per
//                                named slot, then "end"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/message.h"
#include "gen/deviceclock.h"
#include "gen/reader.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tests/support/oracle.h"
#include "tests/support/program_start.h"
#include "tests/support/virtual_timers.h"

namespace {

// The first object element anywhere below node whose "title" is title.
JSNode const* findTitled(JSNode const* node, std::string const& title)
{
    if (!node)
        return nullptr;
    if (node->kind == JSNode::Object) {
        JSNode const* t = node->member("title");
        if (t && t->stringValue() && title == t->stringValue() && node->member("type"))
            return node;
    }
    for (JSNode const* c = node->firstChild(); c; c = c->next)
        if (JSNode const* found = findTitled(c, title))
            return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    if (argc < 3)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string description = text.str();
    JSNodeReader reader;
    reader.feed(description.data(), uint32_t(description.size()));
    JSNode const* element = findTitled(reader.finish(), argv[2]);
    if (!element)
        return 3;
    VirtualTimers timers;
    CType* type = createContainer(element);
    if (!type)
        return 4;
    type->resolve();
    if (!type->packer)
        return 5;
    std::map<unsigned, Reference<IObject>> objects;
    std::string line;
    while (readRequest(line)) {
        std::vector<std::string> words = splitWords(line);
        if (words.empty())
            continue;
        if (words[0] == "clock" && words.size() == 5) {
            DeviceClockReading r;
            r.uptime = uint32_t(strtoul(words[1].c_str(), nullptr, 0));
            r.date = uint32_t(strtoul(words[2].c_str(), nullptr, 0));
            r.timeOfDay = uint32_t(strtoul(words[3].c_str(), nullptr, 0));
            r.gmtOffset = int32_t(strtol(words[4].c_str(), nullptr, 0));
            setDeviceClock(r);
        } else if (words[0] == "at" && words.size() == 2) {
            uint64_t to = strtoull(words[1].c_str(), nullptr, 0);
            if (to > timers.now())
                timers.advance(to - timers.now());
        } else if (words[0] == "obj" && words.size() == 3) {
            std::string bytes;
            if (!unhex(words[2], bytes))
                return 6;
            zq::message in(bytes.data(), unsigned(bytes.size()));
            Reference<IObject>& o = objects[unsigned(strtoul(words[1].c_str(), nullptr, 0))];
            if (!o)
                o = type->createObject();
            type->packer->unpack(in, o.get());
        } else if (words[0] == "show" && words.size() == 2) {
            unsigned n = unsigned(strtoul(words[1].c_str(), nullptr, 0));
            auto found = objects.find(n);
            if (found == objects.end())
                return 7;
            char const* record = reinterpret_cast<char const*>(found->second.get());
            for (Slot* s : type->slots) {
                if (!s->name)
                    continue;
                printf("val %u %s %s\n", n, s->name, s->valueText(record).c_str());
                member m = s->getMbr();
                if (m.type == mbr_type_generic(4))
                    printf("raw %u %s %" PRIu32 "\n", n, s->name,
                        *reinterpret_cast<uint32_t const*>(record + m.offset));
                else if (m.type == mbr_type_generic(8))
                    printf("raw %u %s %" PRIu64 "\n", n, s->name,
                        *reinterpret_cast<uint64_t const*>(record + m.offset));
            }
            printf("end\n");
            fflush(stdout);
        } else {
            return 8;
        }
    }
    objects.clear();
    resetDeviceClock();
    delete type;
    return 0;
}
