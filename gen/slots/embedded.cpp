// The kinds that hold objects of a type of their own: an embedded object
// ("object"), a table of device objects with a detail form ("table") and a
// number list read as a table of records ("numbertable").
#include <string.h>

#include "api/object/object.h"
#include "api/object/observe.h"
#include "api/packer/kind.h"
#include "api/packer/packer.h"
#include "core/convert/array.h"
#include "core/listener.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/slots/grids.h"
#include "gen/slots/numbers.h"
#include "gen/slots/structured.h"
#include "gen/type/containers.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// Device paths in descriptions are a few hops; more is no device handler.
constexpr unsigned kMaxTablePath = 16;

class EmbeddedOwner : public IObjectOwner {
public:
    explicit EmbeddedOwner(IObject* object) : object(object)
    {
        if (object)
            object->setOwner(this);
    }
    ~EmbeddedOwner() override
    {
        if (object && object->getOwner() == this)
            object->setOwner(nullptr);
    }

    void addObserver(IObject*, EventListener* listener) override { observers.addListener(listener); }
    void removeObserver(IObject*, EventListener* listener) override { observers.removeListener(listener); }
    // The outer object's owner stores it, this one with it.
    void store(IObject* stored, EventListener* listener) override
    {
        if (listener) {
            Reference<IEvent> done(newObjectEvent(stored, false));
            listener->invoke(done.get());
        }
    }
    void refresh(IObject*, uint32_t) override {}
    string getTypeKey() override { return string(); }
    void changed(IObject*) override { notifyChanged(observers); }

    Reference<IObject> object;
    Notifier observers;
};

EmbeddedOwner*& ownerAt(Slot const* slot, void* record)
{
    return *reinterpret_cast<EmbeddedOwner**>(static_cast<char*>(record) + slot->offset);
}
EmbeddedOwner* ownerAt(Slot const* slot, void const* record)
{
    return *reinterpret_cast<EmbeddedOwner* const*>(static_cast<char const*>(record) + slot->offset);
}

IObject* objectOf(void const* value)
{
    EmbeddedOwner* owner = *static_cast<EmbeddedOwner* const*>(value);
    return owner ? owner->object.get() : nullptr;
}

void tellChanged(void* value)
{
    EmbeddedOwner* owner = *static_cast<EmbeddedOwner**>(value);
    if (owner && owner->object)
        owner->changed(owner->object.get());
}

// The embedded object's own packer; null before the type is resolved.
IPacker* packerOf(IObject* object) { return object ? object->getPacker() : nullptr; }

// Without a message field the embedded object's fields travel in the outer
// object's own message.
class InlineObjectPacker : public MemberPacker {
public:
    InlineObjectPacker() : MemberPacker(valueMember(mbr_type_generic(sizeof(void*))), kNoField) {}
    void unpack(zq::message const& msg, void* value) override
    {
        IObject* object = objectOf(value);
        if (IPacker* p = packerOf(object)) {
            p->unpack(msg, object);
            tellChanged(value);
        }
    }
    void pack(zq::message& msg, void const* value) override
    {
        IObject* object = objectOf(value);
        if (IPacker* p = packerOf(object))
            p->pack(msg, object);
    }
    bool has(zq::message const&) override { return false; }
    void erase(zq::message&) override {}
    void setValue(void*, void const*) override {}
    void getValue(void const*, void*) override {}
};

// With "id" the embedded object is one nested message in that field.
class NestedObjectPacker : public MemberPacker {
public:
    explicit NestedObjectPacker(uint32_t field)
        : MemberPacker(valueMember(mbr_type_generic(sizeof(void*))), field)
    {
    }
    void unpack(zq::message const& msg, void* value) override
    {
        uint32_t k = key(zq::MessageType);
        IObject* object = objectOf(value);
        IPacker* p = packerOf(object);
        if (!p || !msg.hasScalar(k))
            return;
        zq::message nested(msg.getMessageRef(k));
        p->unpack(nested, object);
        tellChanged(value);
    }
    void pack(zq::message& msg, void const* value) override
    {
        uint32_t k = key(zq::MessageType);
        IObject* object = objectOf(value);
        IPacker* p = packerOf(object);
        if (!p)
            return;
        // Fields of the nested message that the type does not know stay.
        zq::message nested;
        if (msg.hasScalar(k))
            nested = zq::message(msg.getMessageRef(k));
        p->pack(nested, object);
        msg.setMessage(k, nested);
    }
    bool has(zq::message const& msg) override { return msg.hasScalar(key(zq::MessageType)); }
    void erase(zq::message& msg) override { eraseField(msg, key(zq::MessageType)); }
    void setValue(void*, void const*) override {}
    void getValue(void const*, void*) override {}
};

// The path of "path": at most kMaxTablePath ids, then the end mark.
void readPath(JSNode const* node, vector<uint32_t>& path)
{
    path.clear();
    for (JSNode const* e = node ? node->firstChild() : nullptr; e && path.size() < kMaxTablePath; e = e->next)
        path.push_back(e->intValue(0));
    path.push_back(kPathEnd);
}

// A contained type packs only with a path: the owner's, else an empty one.
void takePath(CType* type, uint32_t const* path)
{
    static uint32_t const kNoPath[] = {kPathEnd};
    type->setPath(path ? path : kNoPath);
}

}  // namespace

IObjectOwner* createEmbeddedOwner(IObject* object) { return new EmbeddedOwner(object); }

// SObject

SObject::SObject() : item(new CItem) {}

SObject::SObject(JSNode const* node) : SObject()
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "c"))
            item->readSlots(c);
        else if (jsKeyIs(k, "id"))
            readFieldId(c, 'm', messageField);
    });
    if (messageField != 0xFFFFFFFF)
        setPacker(new NestedObjectPacker(messageField));
}

SObject::~SObject() { delete item; }

void SObject::realize(SlotMaster* master)
{
    if (!packer)
        setPacker(new InlineObjectPacker);
    CType* outer = master->ownerType();
    takePath(item, outer ? outer->getPath() : nullptr);
    item->resolve();
    realizeValue(master, sizeof(void*), true, true, false, false);
}

void SObject::dropCaches()
{
    Slot::dropCaches();
    item->reset();
}

// The value is a pointer no convertor or packer may copy as bytes.
::member SObject::getMbr() { return ::member(uint32_t(offset), nullptr); }

void SObject::ctor(void* record)
{
    EmbeddedOwner* owner = new EmbeddedOwner(item->createObject());
    owner->addRef();
    ownerAt(this, record) = owner;
}

void SObject::dtor(void* record)
{
    EmbeddedOwner*& owner = ownerAt(this, record);
    if (owner)
        owner->release();
    owner = nullptr;
}

// Copies the values, never the reference: two records never share one
// embedded object.
void SObject::copy(void* destination, void const* source)
{
    IObject* to = objectIn(destination);
    IObject* from = objectIn(source);
    if (!to || !from || to == from)
        return;
    for (Slot* s : item->slots)
        if (s)
            s->copy(to, from);
}

IObject* SObject::objectIn(void const* record) const
{
    EmbeddedOwner* owner = record ? ownerAt(this, record) : nullptr;
    return owner ? owner->object.get() : nullptr;
}

Slot* SObject::findSubSlot(char const* name) { return item->slot(name); }

// The texts of the embedded fields that show one, in order.
string SObject::valueText(void const* record)
{
    IObject* object = objectIn(record);
    string text;
    if (!object)
        return text;
    for (Slot* s : item->slots) {
        if (!s || s->owner || s->hasFlag(slotFlag::kNonPublic))
            continue;
        string part = s->valueText(object);
        if (part.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

// STable

STable::STable() : list(new CMap), detail(new CItem) {}

STable::STable(JSNode const* node) : STable()
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "path") && c->kind == JSNode::Array) {
            vector<uint32_t> path;
            readPath(c, path);
            list->setPath(path.begin());
        } else if (jsKeyIs(k, "c")) {
            list->readSlots(c);
        } else if (jsKeyIs(k, "views")) {
            detail->readSlots(c);
        }
    });
}

STable::~STable()
{
    delete detail;
    delete list;
}

void STable::realize(SlotMaster*)
{
    offset = 0;
    list->resolve();
    takePath(detail, list->getPath());
    detail->resolve();
}

void STable::dropCaches()
{
    Slot::dropCaches();
    list->reset();
    detail->reset();
}

// SNumberTable

SNumberTable::SNumberTable(JSNode const* node) : WithViews(node, false), list(new CMap)
{
    if (!element)
        element = snumber(nullptr);
    attachAccessor(arrayAccessor(0));
    list->readOnly = true;
    list->readSlots(node ? node->member("c") : nullptr);
}

SNumberTable::~SNumberTable() { delete list; }

void SNumberTable::realize(SlotMaster* master)
{
    SMultiNumber::realize(master);
    list->resolve();
}

void SNumberTable::dropCaches()
{
    SMultiNumber::dropCaches();
    list->reset();
}

vector<SNumberTable::Row> SNumberTable::rows(void const* record)
{
    vector<Row> out;
    Array const& numbers = *::valueIn<Array>(this, record);
    unsigned length = unsigned(numbers.size() * sizeof(uint32_t));
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(numbers.begin());
    for (unsigned used = 0; used < length;) {
        Reference<IObject> object(list->create());
        unsigned n = copyIntoRecord(object.get(), bytes + used, length - used);
        if (n == 0)
            break;
        used += n;
        Row row;
        row.object = object;
        row.end = used;
        out.push_back(row);
    }
    return out;
}
