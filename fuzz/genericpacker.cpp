// Fuzzes the generic packer of a described type with every kind of value the
// descriptions bind (numbers, strings, raw bytes, string lists, a condition
// that hides a field, a nested defaults message): any message from a device
// unpacks into an object, read in place or through a message alike, and
// packs back into a message that reads again.
#include <stddef.h>
#include <stdint.h>

#include "api/packer/recordview.h"
#include "core/message.h"
#include "fuzz/check.h"
#include "gen/reader.h"
#include "gen/slots/plainscreen.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"

namespace {

char const kType[] = "{name:'Row',nameval:'name',path:[9,1],def:'m20',c:["
                     "{type:'number',name:'id',id:'ufe0001'},"
                     "{type:'number',name:'mtu',id:'u1'},"
                     "{type:'string',name:'name',id:'s2'},"
                     "{type:'string',name:'status',id:'s3',ro:1,opt:1},"
                     "{type:'raw',name:'blob',id:'r4'},"
                     "{type:'stringarray',name:'tags',id:'S5'},"
                     "{type:'string',name:'gateway',id:'s6',on:'gw'},"
                     "{type:'cond',name:'gw',hide:1,c:[{on:'name',pred:{type:'string',value:'gw'}}]}]}";

CType* type()
{
    static CType* t = [] {
        CType* made = new CType;
        JSNodeReader reader;
        reader.feed(kType, uint32_t(sizeof kType - 1));
        made->read(reader.finish());
        made->resolve();
        return made;
    }();
    return t;
}

}  // namespace

// The program's start-up, as far as reading a description needs it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startWithoutWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    CType* t = type();
    zq::message in;
    in.unflatten(data, unsigned(size));
    Reference<IObject> a = t->createObject();
    t->packer->unpack(in, a.get());
    RecordView view;
    if (view.open(data, unsigned(size))) {
        Reference<IObject> b = t->createObject();
        t->packer->unpackView(view, b.get());
        zq::message fromA, fromB;
        t->packer->pack(fromA, a.get());
        t->packer->pack(fromB, b.get());
        check(fromA == fromB);
    }
    zq::message out;
    t->packer->pack(out, a.get());
    zq::flat_message flat(out);
    zq::message again;
    check(again.unflatten(flat.data(), unsigned(flat.size())));
    a->getName();
    return 0;
}
