#include "gen/type/packer.h"

#include "api/packer/recordview.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "gen/describe.h"
#include "gen/slots/slot.h"
#include "gen/type/type.h"

namespace {

// Member packers are bound to offset 0: the value lies at record + offset.
inline void* at(void* record, Slot const* slot) { return static_cast<char*>(record) + slot->offset; }
inline void const* at(void const* record, Slot const* slot)
{
    return static_cast<char const*>(record) + slot->offset;
}

[[noreturn]] void addedFromOutside() { descriptionError("ERROR: trying to add something to GenericPacker!"); }

}  // namespace

GenericPacker::GenericPacker(uint32_t defaultsField) : defaultsField(defaultsField) {}

GenericPacker::~GenericPacker() {}

void GenericPacker::addKey(IMemberPacker*, uint32_t) { addedFromOutside(); }

void GenericPacker::add(IMemberPacker*, uint32_t) { addedFromOutside(); }

void GenericPacker::unpack(zq::message const& msg, void* record)
{
    // Read-only optional values must not keep what an earlier read left.
    for (Slot* s : optionalReadOnly) {
        s->dtor(record);
        s->ctor(record);
    }
    for (Slot* s : all)
        s->packer->unpack(msg, at(record, s));
    if (defaultsField != 0xFFFFFFFF) {
        zq::message_id id(defaultsField);
        if (msg.hasScalar(id.key())) {
            zq::message nested(msg.getMessage(id.key()));
            for (Slot* s : all)
                s->packer->unpackNested(nested, at(record, s));
        }
    }
    for (Slot* s : afterUnpack)
        s->afterUnpack(record);
}

void GenericPacker::unpackView(RecordView const& view, void* record)
{
    if (!view.isOpen()) {
        unpack(view.toMessage(), record);
        return;
    }
    for (Slot* s : optionalReadOnly) {
        s->dtor(record);
        s->ctor(record);
    }
    for (Slot* s : all)
        s->packer->unpackView(view, at(record, s));
    if (defaultsField != 0xFFFFFFFF) {
        RecordView nestedView;
        if (view.getMessage(zq::message_id(defaultsField).key(), nestedView)) {
            zq::message nested = nestedView.toMessage();
            for (Slot* s : all)
                s->packer->unpackNested(nested, at(record, s));
        }
    }
    for (Slot* s : afterUnpack)
        s->afterUnpack(record);
}

void GenericPacker::pack(zq::message& msg, void const* record)
{
    for (Slot* s : writable)
        if (!s->condition || !s->condition->hides(record))
            s->packer->pack(msg, at(record, s));
}

bool GenericPacker::setValue(uint32_t tag, void* record, void const* value)
{
    for (Slot* s : all)
        if (s->tag == int32_t(tag)) {
            s->packer->setValue(at(record, s), value);
            return true;
        }
    return false;
}

bool GenericPacker::getValue(uint32_t tag, void const* record, void* out)
{
    for (Slot* s : all)
        if (s->tag == int32_t(tag)) {
            s->packer->getValue(at(record, s), out);
            return true;
        }
    return false;
}

bool GenericPacker::has(uint32_t tag)
{
    for (Slot* s : all)
        if (s->tag == int32_t(tag))
            return true;
    return false;
}

bool GenericPacker::isKey(uint32_t tag)
{
    for (Slot* s : writable)
        if (s->tag == int32_t(tag))
            return true;
    return false;
}

void GenericPacker::copyLists(GenericPacker const& other)
{
    all = other.all;
    writable = other.writable;
    afterUnpack = other.afterUnpack;
    optionalReadOnly = other.optionalReadOnly;
}
