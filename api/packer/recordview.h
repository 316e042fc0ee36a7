// Reading records where they lie.
//
// A get-all reply carries its objects as a message array (STD_OBJS) that the
// reader keeps packed. Where records are only read (loading, following, table
// rows), RecordWalker steps through those bytes and RecordView reads one
// record's fields straight from them: no message is built per record. The
// bytes come from the device: open() checks every field of the record with
// the same bounds as the message reader before anything is read, and a record
// that does not check out reads as empty.
//
// A view answers as zq::message would for the same bytes: the same keys (a
// plain number with the type of the getter), the last of two fields with one
// key, the same defaults. The get...Ref forms return copies; they are named
// as the message's so that code templated on its source reads either.
#pragma once

#include <stdint.h>

#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"

class RecordView {
public:
    // Little-endian values where they lie, as the flat form writes them.
    static unsigned rd16(unsigned char const* p) { return p[0] | (p[1] << 8); }
    static unsigned rd32(unsigned char const* p)
    {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
    }
    static unsigned long long rd64(unsigned char const* p)
    {
        return rd32(p) | (static_cast<unsigned long long>(rd32(p + 4)) << 32);
    }

    RecordView() : data(nullptr), length(0), ok(false), used(0), shape(1) {}

    // Indexes the record's fields. False, and no field readable, when the
    // bytes are not one well-formed message in the current flat form (an
    // older form is well-formed but not read in place: use toMessage()).
    bool open(void const* bytes, unsigned size);
    bool isOpen() const { return ok; }
    // The record as a full message, from its bytes whatever their form.
    zq::message toMessage() const;
    unsigned char const* bytes() const { return data; }
    unsigned size() const { return length; }
    unsigned fieldCount() const { return used; }
    // The key of the i-th field as written (i below fieldCount()).
    unsigned keyAt(unsigned i) const { return fields[i].id & ~zq::ShortBit; }

    // The getters that loading reads most are inline: a look-up of a
    // record shaped as the one before is a few instructions.
    bool hasBool(unsigned id) const { return find(fieldKey(id, zq::BoolType)) != nullptr; }
    bool getBool(unsigned id, bool def = false) const
    {
        Field const* f = find(fieldKey(id, zq::BoolType));
        return f ? (f->id & zq::ShortBit) != 0 : def;
    }
    bool hasU32(unsigned id) const { return find(fieldKey(id, zq::U32Type)) != nullptr; }
    unsigned getU32(unsigned id, unsigned def = 0) const
    {
        Field const* f = find(fieldKey(id, zq::U32Type));
        if (!f)
            return def;
        return (f->id & zq::ShortBit) ? data[f->at] : rd32(data + f->at);
    }
    // u64, addr6, string, message or raw, by full key.
    bool hasScalar(unsigned id) const;
    unsigned long long getU64(unsigned id, unsigned long long def = 0) const
    {
        Field const* f = find(fieldKey(id, zq::U64Type));
        return f ? rd64(data + f->at) : def;
    }
    zq::addr6 getAddr6(unsigned id) const;
    zq::addr6 getAddr6(unsigned id, zq::addr6 const& def) const;
    zq::addr6 getAddr6Ref(unsigned id) const { return getAddr6(id); }
    string getString(unsigned id, string const& def = string()) const;
    string getStringRef(unsigned id) const { return getString(id); }
    zq::bytes getRaw(unsigned id) const;
    zq::bytes getRawRef(unsigned id) const { return getRaw(id); }
    zq::flat_message getMessageRef(unsigned id) const;
    // A string, raw or nested message (full key) where it lies.
    bool getBytes(unsigned id, unsigned char const*& at, unsigned& size) const
    {
        unsigned type = id & zq::TypeMask;
        if (type != zq::StringType && type != zq::MessageType && type != zq::RawType)
            return false;
        Field const* f = find(fieldKey(id, type));
        if (!f)
            return false;
        if (f->id & zq::ShortBit) {
            size = data[f->at];
            at = data + f->at + 1;
        } else {
            size = rd16(data + f->at);
            at = data + f->at + 2;
        }
        return true;
    }
    // A nested message as a view of its own.
    bool getMessage(unsigned id, RecordView& out) const;

    // Arrays, by full key.
    bool hasArray(unsigned id) const;
    unsigned countArray(unsigned id) const
    {
        if (!(id & zq::ArrayBit))
            return 0;
        Field const* f = find(fieldKey(id, id & zq::TypeMask));
        return f ? rd16(data + f->at) : 0;
    }
    unsigned countU32Array(unsigned id) const { return countArray(fieldKey(id, zq::U32ArrayType)); }
    unsigned countU64Array(unsigned id) const { return countArray(fieldKey(id, zq::U64ArrayType)); }
    // Element i of a u32 array, or def.
    unsigned getU32Element(unsigned id, unsigned index, unsigned def = 0) const
    {
        Field const* f = find(fieldKey(id, zq::U32ArrayType));
        if (!f || index >= rd16(data + f->at))
            return def;
        return rd32(data + f->at + 2 + 4 * size_t(index));
    }
    vector<unsigned char> getBoolArrayRef(unsigned id) const;
    vector<unsigned> getU32ArrayRef(unsigned id) const;
    // The field into out, whose block is kept when it is large enough;
    // false, out unchanged, when the record has no such field.
    bool readString(unsigned id, string& out) const;
    bool readRaw(unsigned id, zq::bytes& out) const;
    bool readU32Array(unsigned id, vector<unsigned>& out) const;
    vector<unsigned long long> getU64ArrayRef(unsigned id) const;
    vector<zq::addr6> getAddr6ArrayRef(unsigned id) const;
    vector<string> getStringArrayRef(unsigned id) const;
    vector<zq::bytes> getRawArrayRef(unsigned id) const;
    vector<zq::flat_message> getMessageArrayRef(unsigned id) const;

private:
    struct Field {
        unsigned id;  // as written: the key, with the short bit
        unsigned at;  // offset of the value
    };
    // What a look-up found in the records of one shape: the field's place,
    // or kAbsent.
    struct Memo {
        unsigned key;
        unsigned shape;  // 0: nothing
        unsigned index;
    };
    static constexpr unsigned kAbsent = 0xFFFFFFFF;
    static constexpr unsigned kMemoBits = 6;  // sets of two
    static unsigned fieldKey(unsigned id, unsigned type) { return zq::fieldKey(id, type); }
    // The field of the key; the last one when the record has two.
    Field const* find(unsigned key) const
    {
        if (!memo.empty()) {
            Memo const* set = &memo[memoSet(key)];
            for (unsigned way = 0; way < 2; ++way)
                if (set[way].key == key && set[way].shape == shape)
                    return set[way].index == kAbsent ? nullptr : &fields[set[way].index];
        }
        return findAndRemember(key);
    }
    // The first of the key's two places in the memo.
    static unsigned memoSet(unsigned key) { return ((key * 0x9E3779B1u) >> (32 - kMemoBits)) * 2; }
    Field const* findAndRemember(unsigned key) const;
    bool fail();
    // The record just indexed has other keys than the one before it.
    void newShape();
    // The elements of a counted array: each a 2-byte length and bytes.
    template <class T> vector<T> countedElements(unsigned key) const;

    unsigned char const* data;
    unsigned length;
    bool ok;
    unsigned used;         // fields indexed
    vector<Field> fields;  // only grows: a view reused for many records allocates once
    // Records of a reply mostly hold the same keys in the same order (one
    // shape): the look-ups of one record then find the same places in the
    // next. The shape changes whenever a record's keys differ from those of
    // the record before; the memo is made once a view reads a second record
    // of one shape.
    unsigned shape;
    mutable vector<Memo> memo;
    // The key of each field of the shape (low half) and how a field of its
    // type measures (high half): the next record is read by it while its
    // fields follow it.
    vector<uint64_t> plan;
};

// The records of a message array field of a message, in order.
class RecordWalker {
public:
    RecordWalker(zq::message const& msg, unsigned id);
    unsigned count() const { return total; }
    // Opens the next record in view; false after the last. A record that is
    // not well-formed comes with view.isOpen() false.
    bool next(RecordView& view);

private:
    unsigned char const* packed;  // the packed elements, or null
    unsigned packedSize;
    unsigned offset;
    vector<zq::flat_message> const* elements;  // when taken apart
    unsigned index;
    unsigned total;
};
