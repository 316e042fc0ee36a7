// zq::message: the typed record exchanged with devices and between handlers.
//
// A message is a set of typed fields keyed by a 32-bit field id:
//   bits 0-15  field number          bits 16-23 namespace (0xff sys, 0xfe std, 0xfd local)
//   bit 24     flat form only (short form / bool value), never in a stored key
//   bits 25-26 part of the key       bits 27-31 type code (bit 31: array)
// The same number with two types is two fields. Messages are values: copies
// share one counted body until one of them changes (copy on write). Handing
// out a writable reference (the edit members, also used by unflatten) marks
// the body unshareable: later copies of that message clone at once.
//
// References returned by edit and get...Ref stay valid only until the next
// change of the message: a bool or u32 table may grow and move its entries.
#pragma once

#include "core/string.h"
#include "core/vector.h"

class ostream;

namespace zq {

// Type codes (top five bits of a field id).
constexpr unsigned BoolType = 0x00000000;
constexpr unsigned U32Type = 0x08000000;
constexpr unsigned U64Type = 0x10000000;
constexpr unsigned Addr6Type = 0x18000000;
constexpr unsigned StringType = 0x20000000;
constexpr unsigned MessageType = 0x28000000;
constexpr unsigned RawType = 0x30000000;
constexpr unsigned ArrayBit = 0x80000000;
constexpr unsigned BoolArrayType = ArrayBit | BoolType;
constexpr unsigned U32ArrayType = ArrayBit | U32Type;
constexpr unsigned U64ArrayType = ArrayBit | U64Type;
constexpr unsigned Addr6ArrayType = ArrayBit | Addr6Type;
constexpr unsigned StringArrayType = ArrayBit | StringType;
constexpr unsigned MessageArrayType = ArrayBit | MessageType;
constexpr unsigned RawArrayType = ArrayBit | RawType;
constexpr unsigned TypeMask = 0xF8000000;
// Bit 24 only exists in the flat form; a stored key never carries it.
constexpr unsigned ShortBit = 0x01000000;
// Bit 25 marks fields that the verbatim reader keeps as bytes.
constexpr unsigned VerbatimBit = 0x02000000;

// The key of a field: number, namespace and bits 25-26 of id, with the type.
constexpr unsigned fieldKey(unsigned id, unsigned type) { return (id & 0x06FFFFFF) | type; }

// Typed field id: holds the number (namespace included); key() adds the type.
template <unsigned Type> struct field_id {
    unsigned number;
    constexpr explicit field_id(unsigned n) : number(n) {}
    constexpr unsigned key() const { return fieldKey(number, Type); }
    constexpr operator unsigned() const { return key(); }
};

typedef field_id<BoolType> bool_id;
typedef field_id<U32Type> u32_id;
typedef field_id<U64Type> u64_id;
typedef field_id<Addr6Type> addr6_id;
typedef field_id<StringType> string_id;
typedef field_id<MessageType> message_id;
typedef field_id<RawType> raw_id;
typedef field_id<BoolArrayType> bool_array_id;
typedef field_id<U32ArrayType> u32_array_id;
typedef field_id<U64ArrayType> u64_array_id;
typedef field_id<Addr6ArrayType> addr6_array_id;
typedef field_id<StringArrayType> string_array_id;
typedef field_id<MessageArrayType> message_array_id;
typedef field_id<RawArrayType> raw_array_id;

// An IPv6 address value: 16 bytes in network order.
struct addr6 {
    unsigned char bytes[16];
};
bool operator==(addr6 const& a, addr6 const& b);
inline bool operator!=(addr6 const& a, addr6 const& b) { return !(a == b); }

typedef vector<unsigned char> bytes;

class message;

// The flat form of a message (see flatten): the value of message fields.
class flat_message : public vector<unsigned char> {
public:
    flat_message() {}
    flat_message(unsigned char const* data, unsigned length);
    explicit flat_message(message const& m);
};

class message {
public:
    message();
    message(message const& other);
    message(message&& other);
    // Reads the flat form (mode 0); on bad input the message holds what was
    // read before the fault. Use unflatten() to learn whether it succeeded.
    message(void const* data, unsigned length);
    message(flat_message const& flat);
    ~message();
    message& operator=(message const& other);
    message& operator=(message&& other);
    message& operator=(flat_message const& flat);

    // bool
    bool hasBool(unsigned id) const;
    bool getBool(unsigned id, bool def = false) const;
    bool const& getBoolRef(unsigned id) const;
    void setBool(unsigned id, bool value);
    bool& editBool(unsigned id);
    void eraseBool(unsigned id);

    // u32
    bool hasU32(unsigned id) const;
    unsigned getU32(unsigned id, unsigned def = 0) const;
    void setU32(unsigned id, unsigned value);
    unsigned& editU32(unsigned id);
    void eraseU32(unsigned id);

    // Scalars: u64, addr6, string, message, raw. id is a full key.
    bool hasScalar(unsigned id) const;
    void eraseScalar(unsigned id);

    unsigned long long getU64(unsigned id, unsigned long long def = 0) const;
    unsigned long long const& getU64Ref(unsigned id) const;
    void setU64(unsigned id, unsigned long long value);
    unsigned long long& editU64(unsigned id);

    addr6 getAddr6(unsigned id) const;
    addr6 getAddr6(unsigned id, addr6 const& def) const;
    addr6 const& getAddr6Ref(unsigned id) const;
    void setAddr6(unsigned id, addr6 const& value);
    addr6& editAddr6(unsigned id);

    string getString(unsigned id, string const& def = string()) const;
    string const& getStringRef(unsigned id) const;
    void setString(unsigned id, string const& value);
    string& editString(unsigned id);

    flat_message getMessage(unsigned id, flat_message const& def = flat_message()) const;
    flat_message const& getMessageRef(unsigned id) const;
    void setMessage(unsigned id, flat_message const& value);
    void setMessage(unsigned id, message const& value);
    flat_message& editMessage(unsigned id);

    bytes getRaw(unsigned id, bytes const& def = bytes()) const;
    bytes const& getRawRef(unsigned id) const;
    void setRaw(unsigned id, bytes const& value);
    bytes& editRaw(unsigned id);

    // Arrays. id is a full key. Bool array elements are bytes 0 or 1.
    bool hasArray(unsigned id) const;
    void eraseArray(unsigned id);

#define ZQ_ARRAY_MEMBERS(Name, Elem)                                                                         \
    vector<Elem> get##Name##Array(unsigned id) const;                                                        \
    vector<Elem> const& get##Name##ArrayRef(unsigned id) const;                                              \
    unsigned count##Name##Array(unsigned id) const;                                                          \
    void set##Name##Array(unsigned id, vector<Elem> const& value);                                           \
    vector<Elem>& edit##Name##Array(unsigned id);
    ZQ_ARRAY_MEMBERS(Bool, unsigned char)
    ZQ_ARRAY_MEMBERS(U32, unsigned)
    ZQ_ARRAY_MEMBERS(U64, unsigned long long)
    ZQ_ARRAY_MEMBERS(Addr6, addr6)
    ZQ_ARRAY_MEMBERS(String, string)
    ZQ_ARRAY_MEMBERS(Message, flat_message)
    ZQ_ARRAY_MEMBERS(Raw, bytes)
#undef ZQ_ARRAY_MEMBERS

    // The elements of the message array id as the reader left them, without
    // taking them apart: count elements of a 2-byte little-endian length and
    // that many bytes, size bytes in all. False when the array is absent or
    // has been taken apart; the bytes stay valid until the message changes.
    bool getPackedMessages(unsigned id, unsigned char const*& data, unsigned& size, unsigned& count) const;

    // Typed-id forms.
    bool has(bool_id id) const { return hasBool(id.key()); }
    bool has(u32_id id) const { return hasU32(id.key()); }
    template <unsigned T> bool has(field_id<T> id) const
    {
        return (T & ArrayBit) ? hasArray(id.key()) : hasScalar(id.key());
    }
    void erase(bool_id id) { eraseBool(id.key()); }
    void erase(u32_id id) { eraseU32(id.key()); }
    template <unsigned T> void erase(field_id<T> id)
    {
        if (T & ArrayBit)
            eraseArray(id.key());
        else
            eraseScalar(id.key());
    }
    bool get(bool_id id, bool def = false) const { return getBool(id.key(), def); }
    unsigned get(u32_id id, unsigned def = 0) const { return getU32(id.key(), def); }
    unsigned long long get(u64_id id, unsigned long long def = 0) const { return getU64(id.key(), def); }
    addr6 get(addr6_id id) const { return getAddr6(id.key()); }
    addr6 get(addr6_id id, addr6 const& def) const { return getAddr6(id.key(), def); }
    string get(string_id id, string const& def = string()) const { return getString(id.key(), def); }
    flat_message get(message_id id, flat_message const& def = flat_message()) const
    {
        return getMessage(id.key(), def);
    }
    bytes get(raw_id id, bytes const& def = bytes()) const { return getRaw(id.key(), def); }
    vector<unsigned char> get(bool_array_id id) const { return getBoolArray(id.key()); }
    vector<unsigned> get(u32_array_id id) const { return getU32Array(id.key()); }
    vector<unsigned long long> get(u64_array_id id) const { return getU64Array(id.key()); }
    vector<addr6> get(addr6_array_id id) const { return getAddr6Array(id.key()); }
    vector<string> get(string_array_id id) const { return getStringArray(id.key()); }
    vector<flat_message> get(message_array_id id) const { return getMessageArray(id.key()); }
    vector<bytes> get(raw_array_id id) const { return getRawArray(id.key()); }
    void set(bool_id id, bool v) { setBool(id.key(), v); }
    void set(u32_id id, unsigned v) { setU32(id.key(), v); }
    void set(u64_id id, unsigned long long v) { setU64(id.key(), v); }
    void set(addr6_id id, addr6 const& v) { setAddr6(id.key(), v); }
    void set(string_id id, string const& v) { setString(id.key(), v); }
    void set(message_id id, flat_message const& v) { setMessage(id.key(), v); }
    void set(message_id id, message const& v) { setMessage(id.key(), v); }
    void set(raw_id id, bytes const& v) { setRaw(id.key(), v); }
    void set(bool_array_id id, vector<unsigned char> const& v) { setBoolArray(id.key(), v); }
    void set(u32_array_id id, vector<unsigned> const& v) { setU32Array(id.key(), v); }
    void set(u64_array_id id, vector<unsigned long long> const& v) { setU64Array(id.key(), v); }
    void set(addr6_array_id id, vector<addr6> const& v) { setAddr6Array(id.key(), v); }
    void set(string_array_id id, vector<string> const& v) { setStringArray(id.key(), v); }
    void set(message_array_id id, vector<flat_message> const& v) { setMessageArray(id.key(), v); }
    void set(raw_array_id id, vector<bytes> const& v) { setRawArray(id.key(), v); }

    // Whole-message operations.
    // Copies every field of other in, replacing fields with the same key.
    void merge(message const& other);
    bool operator==(message const& other) const;
    bool operator!=(message const& other) const { return !(*this == other); }
    // True when every field of pattern is here with an equal value.
    bool matches(message const& pattern) const;
    // Removes every field whose key AND mask equals id AND mask.
    void eraseMasked(unsigned id, unsigned mask);

    // Flat form. flatSize is an upper bound of what flatten writes. flatten
    // never writes past size; it returns the length written (or, when the
    // buffer is too small, false and the length needed) through size.
    unsigned flatSize() const;
    bool flatten(unsigned char* buffer, unsigned& size) const;
    void flattenToVector(vector<unsigned char>& out) const;
    // Mode 0: magic, or the older counted form. Mode 1: as 0, but fields with
    // bit 25 are kept as their bytes (see getVerbatim). Mode 2: no magic.
    bool unflatten(void const* data, unsigned length, int mode = 0);
    // The bytes kept by a mode 1 read, or null.
    vector<unsigned char> const* getVerbatim() const;

    // Text dump: one line per field, each starting with prefix and four
    // spaces per depth level. Nesting deeper than maxDumpDepth is elided.
    // Control bytes in strings are written escaped (\n, \x1b).
    void dump(ostream& out, char const* prefix = "", int depth = 0) const;
    static constexpr int maxDumpDepth = 32;
    // The dump of a message from outside, for the log: its lines while they
    // fit in maxLines lines and maxBytes bytes (the line that does not is
    // cut), then, if anything was left out, "<prefix>... (<size> bytes)".
    void dumpBounded(ostream& out, char const* prefix = "", unsigned maxLines = kLogDumpLines,
        unsigned maxBytes = kLogDumpBytes) const;
    static constexpr unsigned kLogDumpLines = 24;
    static constexpr unsigned kLogDumpBytes = 2048;

    // The caller keeps no reference that an edit member or the reader
    // handed out: copies share the body again, until the next edit.
    void allowSharing();

    // Diagnostics: capacity of the u32 and bool tables (0 before they exist),
    // and whether two messages share one body.
    unsigned u32TableCapacity() const;
    unsigned boolTableCapacity() const;
    bool sharesBody(message const& other) const { return b == other.b; }

    struct body;

private:
    friend struct MessageDumper;
    void detach();
    body* b;
};

}  // namespace zq
