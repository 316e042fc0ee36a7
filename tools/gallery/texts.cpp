// The text kinds in one form, every field filled in, editable and read-only
// side by side: the password has no field in the read-only form and the link
// names an interface of a small list. The comment has no field: its editor
// opens from the object window's button.
#include <string.h>

#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/form/objectpane.h"
#include "core/message.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "qaw/gdi/dpi.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

// What the link names: a list of interfaces at a path of its own. Only a
// list with a title is listed, and only a listed one is made and started.
char const kTargets[] = "{type:'map',title:'Interfaces',name:'Interface',path:[91,1],nameval:'name',"
                        "c:[{type:'string',name:'name',title:'Name',id:'s1'}]}";

char const kEveryKind[] = "{name:'Texts',path:[91,2],c:["
                          "{type:'string',name:'Name',id:'s1',min:1,max:32},"
                          "{type:'password',name:'Password',id:'s2'},"
                          "{type:'secret',name:'Secret',id:'s3'},"
                          "{type:'secret',name:'Private Key',id:'s4',private:1},"
                          "{type:'version',name:'Version',id:'s5'},"
                          "{type:'script',name:'Script',id:'s6'},"
                          "{type:'multilinestring',name:'Notes',id:'s7',lines:3},"
                          "{type:'stringarray',name:'Servers',id:'S8'},"
                          "{type:'hyperlink',name:'Interface',id:'u9',path:[91,1]},"
                          "{type:'packet',name:'Packet',id:'sa'},"
                          "{type:'comment'}]}";

char const kPacket[] = "0000  45 00 00 54 12 34 40 00 40 01 a6 ec 0a 00 00 01  E..T.4@.@.......\r\n"
                       "0010  0a 00 00 02 08 00 f7 ff 00 01 00 01 61 62 63 64  ............abcd";

CMap* targets()
{
    static CMap* list = nullptr;
    if (list)
        return list;
    list = describedList(kTargets);
    // Started, the map answers the link's look-up of its path.
    IObjectMap* map = list ? list->startedMap() : nullptr;
    if (!map)
        return list;
    unsigned id = 1;
    for (char const* name : {"ether1", "ether2", "wlan1"}) {
        zq::message m;
        m.set(zq::string_id(1), string(name));
        IObject* object = list->create();
        list->packer->unpack(m, object);
        ObjectMapTestAccess::insert(map, id++, object);
    }
    return list;
}

CType* everyKind()
{
    static CType* type = describedType(kEveryKind);
    return type;
}

Reference<IObjectPane> forms[2];

// A form whose last field takes several lines grows into any height it is
// offered; a row pane offers the row's height and centres what it gets
// back, which puts such a form above the page. This holds the form at the
// size it asks for with no height given.
class NaturalSize : public Pane {
public:
    explicit NaturalSize(IWindow* child) { add(child); }
    Point computeSize(int, int) override
    {
        IWindow* child = getChild(nullptr);
        return child ? child->computeSize(0, 0) : Point();
    }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

IWindow* formPage()
{
    targets();
    CType* type = everyKind();
    static Reference<IObject> object;
    object = type->createObject();
    zq::message m;
    m.set(zq::string_id(1), string("router-main"));
    m.set(zq::string_id(2), string("hunter2"));
    m.set(zq::string_id(3), string("shared-key"));
    m.set(zq::string_id(4), string("-----PRIVATE-----"));
    m.set(zq::string_id(5), string("7.14.2"));
    m.set(zq::string_id(6), string(":log info \"backup done\""));
    m.set(zq::string_id(7), string("Rack 4, shelf 2\r\nFed by UPS B"));
    m.set(zq::string_array_id(8), vector<string> {"ntp1.example.net", "ntp2.example.net"});
    m.set(zq::u32_id(9), 2u);
    m.set(zq::string_id(10), string(kPacket));
    m.set(zq::string_id(0xFE0009), string("Core router, second floor"));
    type->packer->unpack(m, object.get());
    FlowPane* both = createFlowPane(emToPixels(1.0f), true, true);
    for (int i = 0; i < 2; ++i) {
        forms[i] = createObjectPane(object.get(), kPlainLayout, false);
        Views views(unsigned(type->slots.size()));
        type->buildForm(forms[i], object.get(), i == 1, views);
        both->add(new NaturalSize(forms[i]->getWindow()));
    }
    return both;
}

void loadForms(IWindow*)
{
    for (auto& f : forms)
        f->load();
}

GalleryPage texts("texts-form", formPage, loadForms);

}  // namespace
