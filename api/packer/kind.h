// The common part of the member packer kinds: the member, the field id as
// given, and the typed keys formed from it.
#pragma once

#include <string.h>

#include "api/packer/packer.h"
#include "api/packer/recordview.h"
#include "core/fatal.h"

class MemberPacker : public IMemberPacker {
public:
    // The member holds its own count on the descriptor.
    MemberPacker(member const& m, uint32_t id) : mbr(m), id(id) {}
    uint32_t valueOffset() override { return mbr.offset; }
    uint32_t valueSize() override { return mbr.type ? mbr.type->size : 0; }
    MemberPacker(MemberPacker const&) = delete;
    MemberPacker& operator=(MemberPacker const&) = delete;

protected:
    uint32_t key(uint32_t type) const { return zq::fieldKey(id, type); }
    template <class T> T* value(void* record) const { return mbrCast<T>(record, mbr); }
    template <class T> T const* value(void const* record) const { return mbrCast<T>(record, mbr); }

    // setValue and getValue of kinds whose value is one T.
    template <class T> void copyIn(void* record, void const* from) const
    {
        if (T* v = value<T>(record))
            *v = *static_cast<T const*>(from);
    }
    template <class T> void copyOut(void const* record, void* to) const
    {
        if (T const* v = value<T>(record))
            *static_cast<T*>(to) = *v;
    }

    member mbr;
    uint32_t const id;
};

// The unpack forms of a kind whose read() takes a message or a record view.
#define UNPACKS_FROM_READ                                                                                    \
    void unpack(zq::message const& msg, void* record) override { read(msg, record); }                        \
    void unpackView(RecordView const& view, void* record) override { read(view, record); }

// Stops the program when the member's value is not `size` bytes: a kind made
// for another member type would read and write past the value.
inline void checkMemberSize(member const& m, uint32_t size) { ASSERT(m.type && m.type->size == size); }

// The key for an optional id: kNoField stays kNoField.
inline uint32_t optionalKey(uint32_t id, uint32_t type)
{
    return id == kNoField ? kNoField : zq::fieldKey(id, type);
}

// Removes one field of any type by its key and lists it in SYS_ERASE.
void eraseField(zq::message& msg, uint32_t key);
// Whether msg holds the field of key, whatever its type.
bool fieldPresent(zq::message const& msg, uint32_t key);

// A kind whose value is one T in one field of type Type: presence, erasing
// and the value copies are the same for all of them.
template <class T, uint32_t Type> class OneFieldPacker : public MemberPacker {
public:
    using MemberPacker::MemberPacker;
    bool has(zq::message const& msg) override { return fieldPresent(msg, fieldKey()); }
    void erase(zq::message& msg) override { eraseField(msg, fieldKey()); }
    void setValue(void* record, void const* from) override { copyIn<T>(record, from); }
    void getValue(void const* record, void* to) override { copyOut<T>(record, to); }

protected:
    uint32_t fieldKey() const { return key(Type); }
};
