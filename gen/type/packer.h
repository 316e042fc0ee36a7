// The packer of a described object: moves the record to and from a message
// through the member packers of the type's slots. Slots join it only through
// their type (CType::addPacked); add and addKey are description errors.
#pragma once

#include <stdint.h>

#include "api/packer/packer.h"
#include "core/vector.h"

class Slot;

class GenericPacker : public IPacker {
public:
    // defaultsField: the number of a nested message holding defaults, or
    // 0xFFFFFFFF for none.
    explicit GenericPacker(uint32_t defaultsField = 0xFFFFFFFF);
    ~GenericPacker() override;

    void addKey(IMemberPacker* packer, uint32_t id) override;
    void add(IMemberPacker* packer, uint32_t id) override;
    // record: the object, slot offsets counted from its start.
    void unpack(zq::message const& msg, void* record) override;
    // As unpack, from a record read where it lies (a get-all reply's).
    void unpackView(RecordView const& view, void* record) override;
    void pack(zq::message& msg, void const* record) override;
    bool setValue(uint32_t tag, void* record, void const* value) override;
    bool getValue(uint32_t tag, void const* record, void* out) override;
    bool has(uint32_t tag) override;
    bool isKey(uint32_t tag) override;

    // Copies the lists of another packer (an inherited type's).
    void copyLists(GenericPacker const& other);

    vector<Slot*> all;
    vector<Slot*> writable;
    vector<Slot*> afterUnpack;
    vector<Slot*> optionalReadOnly;
    uint32_t defaultsField;
};
