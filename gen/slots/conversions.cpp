/*
 * Carries values from one object's record into another's and keeps the lists of links that say
 * which fields to carry and how. readLink parses a description, createConversion picks the
 * conversion class by name, and addLink stores it with one counted reference that the list's
 * destructor gives back. At run time convert finds each value at its slot's offset, either through
 * plainValue or typedValue, which check the member's type first, or through the slot's convertor
 * or packer. Conversions that need more than one field of the source pack the whole source object
 * and read the resulting message.
 */
#include "gen/slots/conversions.h"

#include <stdlib.h>
#include <string.h>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/convert/convertor.h"
#include "core/fatal.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/type/keys.h"
#include "gen/type/slot.h"

namespace {

// The value of a field in a record, when the field's member is at least
// size bytes of plain storage (or exactly of type when one is given): a
// description may link fields of any two kinds, and a kind that does not
// match is left alone rather than read as something it is not.
void* plainValue(Slot* slot, void* record, uint32_t size)
{
    if (!slot || !record)
        return nullptr;
    member m = slot->getMbr();
    // A member may have no type at all, as an embedded object's has, so the null test must come
    // before the size is read.
    if (!m.type || m.type->size < size)
        return nullptr;
    // The generic type is looked up by the member's own size, so a larger plain member also
    // passes: an 8-byte one satisfies a request for 4 bytes, and the caller then uses its first
    // word.
    if (m.type != mbr_type_generic(m.type->size) && m.type != mbr_type_NumberPair())
        return nullptr;
    return static_cast<char*>(record) + m.offset;
}

// Demands the very same type object and makes no size test, so the caller must pass the type that
// describes T, such as mbr_type_string() with string.
template <class T> T* typedValue(Slot* slot, void* record, member_type* type)
{
    if (!slot || !record)
        return nullptr;
    member m = slot->getMbr();
    return m.type == type ? reinterpret_cast<T*>(static_cast<char*>(record) + m.offset) : nullptr;
}

IObject* objectOf(void* record) { return static_cast<IObject*>(record); }

// Writes both words or neither: a destination of one u32 fails the 8-byte test and keeps its
// value.
void setNetwork(Slot* destination, void* record, uint32_t address, uint32_t mask)
{
    if (uint32_t* network = static_cast<uint32_t*>(plainValue(destination, record, 8))) {
        network[0] = address;
        network[1] = mask;
    }
}

// Through the two fields' texts, or without a source field the object's id.
class Identity : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        if (!destination || !destinationRecord)
            return;
        if (!source) {
            // An id has no source convertor to turn it into text, so it goes in through the
            // destination's packer. A packer whose setValue does nothing, like those of embedded
            // objects, leaves the field as it was.
            if (sourceRecord && destination->packer) {
                uint32_t id = objectOf(sourceRecord)->getID();
                destination->packer->setValue(
                    static_cast<char*>(destinationRecord) + destination->offset, &id);
            }
            return;
        }
        IConvertor* from = source->getConvertor();
        IConvertor* to = destination->getConvertor();
        if (!from || !to || !sourceRecord)
            return;
        // Text is the common form here, so the two fields may store their values in quite
        // different types as long as the destination can parse what the source prints.
        string text = from->toString(static_cast<char*>(sourceRecord) + source->offset);
        to->fromString(static_cast<char*>(destinationRecord) + destination->offset, text);
    }
};

class Put : public Conversion {
public:
    Put(uint32_t value, bool asByte) : value(value), asByte(asByte) {}
    void convert(Slot*, void*, Slot* destination, void* destinationRecord) override
    {
        // The byte is normalised to 0 or 1: a value of 256 stores 1, where plain truncation would
        // store 0.
        if (asByte) {
            if (uint8_t* b = static_cast<uint8_t*>(plainValue(destination, destinationRecord, 1)))
                *b = value != 0;
        } else if (void* v = plainValue(destination, destinationRecord, 4)) {
            memcpy(v, &value, 4);
        }
    }

private:
    uint32_t value;
    bool asByte;
};

class SecretText : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        // Takes the stored string itself instead of asking the source's convertor for a text,
        // which is how this differs from Identity.
        string* text = typedValue<string>(source, sourceRecord, mbr_type_string());
        IConvertor* to = destination ? destination->getConvertor() : nullptr;
        if (text && to && destinationRecord)
            to->fromString(static_cast<char*>(destinationRecord) + destination->offset, *text);
    }
};

// Copies the four bytes with no convertor involved; for a NumberPair on either side that is its
// first word. If either field does not qualify, nothing is written.
class U32ToU32 : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        void* from = plainValue(source, sourceRecord, 4);
        void* to = plainValue(destination, destinationRecord, 4);
        if (from && to)
            memcpy(to, from, 4);
    }
};

// Elements of a u32 list, 0 past its end.
uint32_t elementOf(Slot* source, void* record, unsigned index)
{
    // A source that is not an Array counts as an empty list, so callers cannot tell it from a
    // stored 0.
    Array* list = typedValue<Array>(source, record, mbr_type_Array());
    return list && index < list->size() ? (*list)[index] : 0;
}

class U32VectorToU32 : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        // The destination is written even when the list is empty, so an old value is replaced by 0
        // and not kept.
        if (void* to = plainValue(destination, destinationRecord, 4)) {
            uint32_t first = elementOf(source, sourceRecord, 0);
            memcpy(to, &first, 4);
        }
    }
};

class U32VectorToPair : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        // A list of one element gives {element, 0}; elements after the second are ignored.
        setNetwork(destination, destinationRecord, elementOf(source, sourceRecord, 0),
            elementOf(source, sourceRecord, 1));
    }
};

class U32ToNetwork : public Conversion {
public:
    void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        uint32_t address = 0;
        if (void* from = plainValue(source, sourceRecord, 4))
            memcpy(&address, from, 4);
        // A single address becomes a network of just that host, with all mask bits set, a value
        // that reads the same in either byte order. Address 0, or a source that cannot be read,
        // becomes {0, 0}.
        setNetwork(destination, destinationRecord, address, address ? 0xFFFFFFFF : 0);
    }
};

class IdToText : public Conversion {
public:
    void convert(Slot*, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        if (!sourceRecord)
            return;
        if (string* text = typedValue<string>(destination, destinationRecord, mbr_type_string()))
            *text = objectOf(sourceRecord)->toString();
    }
};

// Gives access to fields by message id, without knowing the source's slots. The record must not be
// null, which callers check first; an object without a packer yields an empty message.
zq::message packedObject(void* sourceRecord)
{
    zq::message msg;
    IObject* object = objectOf(sourceRecord);
    if (IPacker* packer = object->getPacker())
        packer->pack(msg, object);
    return msg;
}

// The source slot is ignored: id and mid are field ids in the source object's packed message.
class AnyNetwork : public Conversion {
public:
    AnyNetwork(uint32_t id, uint32_t mid) : id(id), mid(mid) {}
    void convert(Slot*, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        if (!sourceRecord)
            return;
        zq::message msg = packedObject(sourceRecord);
        setNetwork(destination, destinationRecord, msg.get(zq::u32_id(id)), msg.get(zq::u32_id(mid)));
    }

private:
    uint32_t id;
    uint32_t mid;
};

class MultiNetwork : public Conversion {
public:
    MultiNetwork(uint32_t id, uint32_t mid, uint32_t aid) : id(id), mid(mid), aid(aid) {}
    void convert(Slot*, void* sourceRecord, Slot* destination, void* destinationRecord) override
    {
        if (!sourceRecord)
            return;
        zq::message msg = packedObject(sourceRecord);
        uint32_t address = 0, mask = 0;
        vector<zq::flat_message> list = msg.get(zq::message_array_id(aid));
        // Only the first nested message of the list counts. With an empty list the destination is
        // still written, as {0, 0}.
        if (!list.empty()) {
            zq::message first(list[0]);
            address = first.get(zq::u32_id(id));
            mask = first.get(zq::u32_id(mid));
        }
        setNetwork(destination, destinationRecord, address, mask);
    }

private:
    uint32_t id;
    uint32_t mid;
    uint32_t aid;
};

// A field id of any type letter: the conversions say which type they use.
uint32_t anyFieldId(JSNode const* value)
{
    char const* text = value ? value->stringValue() : nullptr;
    uint32_t field = 0;
    // Passing the text's own first character as the expected letter makes the letter check succeed
    // for whichever type the id names. The reset on failure makes a malformed id the same as an
    // absent one, 0.
    if (text && text[0] && !parseFieldId(text, text[0], field))
        field = 0;
    return field;
}

}  // namespace

Conversion* identityConversion()
{
    static Conversion* shared = [] {
        Conversion* c = new Identity;
        // This extra reference belongs to no link. It keeps the count above zero when the last
        // list using the conversion releases it, so the static pointer stays valid.
        c->addRef();
        return c;
    }();
    return shared;
}

Conversion* createConversion(
    char const* name, uint32_t value, bool asByte, uint32_t id, uint32_t mid, uint32_t aid)
{
    // A null name is no error here: addLink turns the null result into the shared text conversion.
    if (!name)
        return nullptr;
    if (!strcmp(name, "put"))
        return new Put(value, asByte);
    if (!strcmp(name, "secret_str"))
        return new SecretText;
    if (!strcmp(name, "u32_u32"))
        return new U32ToU32;
    if (!strcmp(name, "u32vector_u32"))
        return new U32VectorToU32;
    if (!strcmp(name, "u32_vector_u32pair"))
        return new U32VectorToPair;
    if (!strcmp(name, "u32_network"))
        return new U32ToNetwork;
    if (!strcmp(name, "id_str"))
        return new IdToText;
    if (!strcmp(name, "any_network"))
        return new AnyNetwork(id, mid);
    if (!strcmp(name, "multi_network"))
        return new MultiNetwork(id, mid, aid);
    return nullptr;
}

LinkList::~LinkList()
{
    // Entries have no destructor of their own, so copies made while the vector grows share the
    // same pointers and this loop is the one place that frees them. The texts come from strdup,
    // hence free; the conversion is never null because addLink fills it in.
    for (LinkEntry& e : entries) {
        free(e.src);
        free(e.dst);
        e.conversion->release();
    }
}

void addLink(LinkList& owner, char const* src, char const* dst, Conversion* conversion, bool presave)
{
    LinkEntry e;
    e.src = src ? strdup(src) : nullptr;
    e.dst = dst ? strdup(dst) : nullptr;
    e.conversion = conversion ? conversion : identityConversion();
    // Counted after the choice, so both cases balance the later release: a new conversion goes
    // from 0 to 1, and the shared one gains a reference on top of its own.
    e.conversion->addRef();
    e.presave = presave ? 1 : 0;
    owner.entries.push_back(e);
    // Only ever set, so a later entry without presave does not clear it.
    if (presave)
        owner.presave = true;
}

constexpr AssertPoint kUnknownConversion {"gen/slots", 11150};

void readLink(JSNode const* node, LinkList& owner)
{
    // These texts are borrowed from the node; addLink makes the copies that outlive it.
    char const* src = nullptr;
    char const* dst = nullptr;
    char const* conv = nullptr;
    bool presave = false, asByte = false;
    uint32_t value = 0, id = 0, mid = 0, aid = 0;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "src"))
            src = c->stringValue();
        else if (jsKeyIs(k, "dst"))
            dst = c->stringValue();
        else if (jsKeyIs(k, "conv"))
            conv = c->stringValue();
        else if (jsKeyIs(k, "presave"))
            presave = keyFlag(c);
        else if (jsKeyIs(k, "bool"))
            asByte = keyFlag(c);
        else if (jsKeyIs(k, "val"))
            value = c->intValue(0);
        else if (jsKeyIs(k, "id"))
            id = anyFieldId(c);
        else if (jsKeyIs(k, "mid"))
            mid = anyFieldId(c);
        else if (jsKeyIs(k, "aid"))
            aid = anyFieldId(c);
    });
    // Created only after all keys are read, so "val" or "id" may follow "conv" in the description.
    // Without "conv" this stays null, which selects the text conversion; an unknown name must not
    // fall through to that, hence the separate check.
    Conversion* conversion = nullptr;
    if (conv) {
        conversion = createConversion(conv, value, asByte, id, mid, aid);
        if (!conversion)
            assertFailed(kUnknownConversion);
    }
    addLink(owner, src, dst, conversion, presave);
}
