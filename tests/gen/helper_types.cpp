// Reads the object type described by the first argument, resolves it and
// makes one object: the tests run it for descriptions that must stop the
// program. A word after the description asks for one more use:
// "packer-add" adds a member packer from outside, "slotref-<name>" looks a
// slot up by reference, "slotpred-hostile" tests the object with a "slot"
// predicate on a hostile name no type has, "unbound-<name>" adds a slot of
// that name bound to no field before the type is resolved, "menu-<name>" runs
// the context menu of that name with the object, against a service "Tools"
// whose one object "Ping" has a number "address" ("formmenu-<name>": as from
// a form, with its views). A first argument "enum" reads the
// second as an enumeration and asks it for an object in no form.
#include <cstring>
#include <string>

#include "api/packer/members.h"
#include "core/member.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/slots/groups.h"
#include "gen/type/enums.h"
#include "gen/type/packer.h"
#include "gen/type/predicate.h"
#include "gen/type/type.h"
#include "tests/gen/single_type.h"
#include "tests/gen/type_slots.h"
#include "tests/support/program_start.h"

namespace {

void runMenu(CType* type, IObject* object, std::string const& name, bool fromForm)
{
    SingleType* ping = new SingleType;
    ping->title = "Ping";
    JSNodeReader reader;
    char const target[] = "{c:[{type:'number',name:'address',id:'u1'}]}";
    reader.feed(target, uint32_t(sizeof target - 1));
    ping->read(reader.finish());
    CService("Tools", "Tools", "Tools").add(ping);
    SContextMenu* menu = static_cast<SContextMenu*>(type->slot(name.c_str()));
    Views views(unsigned(type->slots.size()));
    if (menu)
        menu->run(object, fromForm ? &views : nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    if (argc < 2)
        return 2;
    if (argc > 2 && std::string(argv[1]) == "enum") {
        JSNodeReader reader;
        reader.feed(argv[2], uint32_t(strlen(argv[2])));
        CEnum* e = readEnum(reader.finish());
        logStream << "reading\n";
        logStream.flush();
        IEnum* per = e->getEnumFor(nullptr, nullptr);
        if (per)
            per->release();
        logStream << "used\n";
        logStream.flush();
        delete e;
        return 0;
    }
    std::string text = argv[1];
    std::string use;
    size_t end = text.rfind('}');
    if (end != std::string::npos && end + 1 < text.size()) {
        use = text.substr(end + 2);
        text.resize(end + 1);
    }
    JSNodeReader reader;
    reader.feed(text.data(), uint32_t(text.size()));
    JSNode const* node = reader.finish();
    logStream << "reading\n";
    logStream.flush();
    CType* type = new CType;
    type->read(node);
    if (use.rfind("unbound-", 0) == 0)
        type->add(new typetest::TestSlot(use.substr(8).c_str(), 4));
    type->resolve();
    IObject* object = type->createObject();
    object->addRef();
    if (use == "packer-add" && type->packer)
        type->packer->add(createU32Packer(member(0, mbr_type_generic(4)), 1), 1);
    if (use.rfind("slotref-", 0) == 0) {
        std::string name = use.substr(8);
        ASlotRef ref(name.c_str());
        ref.lookupSlot(object);
    }
    if (use.rfind("menu-", 0) == 0)
        runMenu(type, object, use.substr(5), false);
    if (use.rfind("formmenu-", 0) == 0)
        runMenu(type, object, use.substr(9), true);
    if (use == "slotpred-hostile") {
        // A name no command line carries whole: a bidi override, a line
        // break that would start a line of its own, and far more bytes
        // than a log line takes.
        std::string name = "\xe2\x80\xae"
                           "fdp.exe\nCrash: fake" +
            std::string(400, 'x');
        JSNodeReader always;
        always.feed("{type:'korvel'}", 15);
        Predicate* p = pslot(name.c_str(), createPredicate(always.finish()));
        p->test(object);
        delete p;
    }
    logStream << "used\n";
    logStream.flush();
    object->release();
    delete type;
    return 0;
}
