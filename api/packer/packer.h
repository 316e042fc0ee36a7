// Packers: copy values between message fields and records.
//
// A record is plain memory (an object, or a value inside one) whose fields
// are designated by members: an offset and a counted type descriptor. A member
// packer connects one member to one message field (or the few fields that
// together hold the value); a packer list groups the member packers of a
// record type under numeric ids and runs them together.
//
// A packer forms the key it uses from the id it was given (plain number or
// typed id) and the type of its field, so descriptions may give plain field
// numbers. An optional second or enable id of kNoField means "no such field".
// erase() removes the packer's fields and lists their typed ids in SYS_ERASE,
// which tells the device to drop them from the stored object.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/convert/filter.h"
#include "core/member.h"
#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"

struct NumberPair;
class RecordView;

constexpr uint32_t kNoField = 0xFFFFFFFF;

// The typed ids of fields to remove from the stored object; only appended to.
constexpr zq::u32_array_id SYS_ERASE(0xFF0014);

// Ids with a fixed meaning in every object's packer list.
namespace packerId {
constexpr uint32_t kEnabled = 1;
constexpr uint32_t kDynamic = 2;
constexpr uint32_t kComment = 4;
constexpr uint32_t kSubtype = 5;
constexpr uint32_t kExtraLines = 6;
}  // namespace packerId

// A member packer is the value packer of its field: hard filters pack their
// values with it.
class IMemberPacker : public IValuePacker {
public:
    ~IMemberPacker() override {}
    // Reads the field(s) of msg into the record's member; what an absent
    // field does is the kind's rule.
    virtual void unpack(zq::message const& msg, void* record) = 0;
    // As unpack, from a record read in place; by default through a message
    // made of the record.
    virtual void unpackView(RecordView const& view, void* record);
    // The nested message of the record's type, after unpack. Nothing by
    // default.
    virtual void unpackNested(zq::message const& nested, void* record);
    // Writes the member into msg, replacing fields of the same key.
    void pack(zq::message& msg, void const* record) override = 0;
    virtual bool has(zq::message const& msg) = 0;
    // Removes the field(s) and appends their typed ids to SYS_ERASE.
    virtual void erase(zq::message& msg) = 0;
    // Copy a value of the member's type into or out of the record.
    virtual void setValue(void* record, void const* value) = 0;
    virtual void getValue(void const* record, void* out) = 0;
};

class IPacker : public virtual IBase {
public:
    ~IPacker() override {}
    virtual void addKey(IMemberPacker* packer, uint32_t id) = 0;
    virtual void add(IMemberPacker* packer, uint32_t id) = 0;
    virtual void unpack(zq::message const& msg, void* record) = 0;
    // As unpack, from a record read in place; by default through a message
    // made of the record.
    virtual void unpackView(RecordView const& view, void* record);
    virtual void pack(zq::message& msg, void const* record) = 0;
    // False, nothing changed, when no member packer has the id.
    virtual bool setValue(uint32_t id, void* record, void const* value) = 0;
    virtual bool getValue(uint32_t id, void const* record, void* out) = 0;
    // Whether a member packer is registered under id.
    virtual bool has(uint32_t id) = 0;
    virtual bool isKey(uint32_t id) = 0;
};

// The general packer list (count 0): unpack runs every member packer in the
// order added, pack only the key members.
IPacker* createPacker();

// Appends the typed id to msg's SYS_ERASE.
void appendErase(zq::message& msg, uint32_t typedId);

// Value types of members.
typedef zq::bytes Raw;
typedef vector<uint32_t> Array;
typedef vector<unsigned long long> BigArray;  // the message's element type

struct Addr6AndU32 {
    zq::addr6 address;
    uint32_t number;
};

// Two values side by side: the first and the second half.
template <class T> struct ValuePair {
    T first;
    T second;
};

// The descriptor a member of value type T has.
// Looked up once: every unpack of a number asks for it.
template <class T> member_type* memberTypeOf()
{
    static member_type* const type = mbr_type_generic(sizeof(T));
    return type;
}
template <> member_type* memberTypeOf<string>();
template <> member_type* memberTypeOf<NumberPair>();
template <> member_type* memberTypeOf<Raw>();
template <> member_type* memberTypeOf<Array>();
template <> member_type* memberTypeOf<BigArray>();
template <> member_type* memberTypeOf<vector<string>>();

// The member's value in record when the member is of type T, else null.
template <class T> T* mbrCast(void* record, member const& m)
{
    return m.type == memberTypeOf<T>() ? reinterpret_cast<T*>(static_cast<char*>(record) + m.offset)
                                       : nullptr;
}
template <class T> T const* mbrCast(void const* record, member const& m)
{
    return m.type == memberTypeOf<T>()
        ? reinterpret_cast<T const*>(static_cast<char const*>(record) + m.offset)
        : nullptr;
}
