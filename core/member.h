// Typed member values: one field of a record whose layout is decided at run
// time by the device's descriptions. A member is an offset into the record
// and a counted descriptor (member_type) that knows the value's size and how
// to turn it into a byte string and back. Byte strings are `string`s used as
// byte containers.
#pragma once

#include <stdint.h>

class string;

struct member_type;

typedef void (*member_set_fn)(member_type* type, void* value, string const& bytes);
typedef void (*member_get_fn)(string& out, member_type const* type, void const* value);
typedef void (*member_free_fn)(member_type* type);

struct member_type {
    int32_t count;  // static descriptors start at 1 and are never freed
    uint32_t size;  // bytes the value occupies in the record
    member_set_fn set;
    member_get_fn get;
    member_free_fn free;  // null for static descriptors
};

// Descriptor counting; both accept null.
void addRef(member_type* type);
void release(member_type* type);

struct member {
    uint32_t offset;
    member_type* type;

    member() : offset(0), type(nullptr) {}
    member(uint32_t offset, member_type* type);
    member(member const& other);
    member& operator=(member const& other);
    ~member();

    // The value's bytes in record, and setting it from bytes.
    string get(void const* record) const;
    void set(void* record, string const& bytes) const;
};

void init(member& m);
void init(member& m, uint32_t offset, member_type* type);
void init(member& m, member const& other);
void destroy(member& m);
void assign(member& m, member const& other);

// Built-in descriptors. The sizes are those of the values in the record, so
// they follow the pointer size of the build.
member_type* mbr_type_string();      // a string
member_type* mbr_type_NumberPair();  // two u32 (first, second)
member_type* mbr_type_Raw();         // vector<unsigned char>
member_type* mbr_type_Array();       // vector<unsigned int>
member_type* mbr_type_BigArray();    // vector of 8-byte values
// vector<string>; its bytes are each text's 4-byte little-endian length and
// the text, in order.
member_type* mbr_type_StringArray();
// n plain bytes; one descriptor per size for the life of the process, so
// descriptors compare by address.
member_type* mbr_type_generic(uint32_t size);

// A member whose bytes are the pair encoding of a's and b's bytes (offset 0,
// each inner member at its own offset in the record).
member compositeMember(member const& a, member const& b);
member compositeMember(member const& a, member const& b, member const& c);

// Pair encoding: 2-byte little-endian length L of the first part, the first
// part, then the second part. Decoding a string that is too short for its
// length prefix gives the whole string as the first part.
string encodePair(string const& first, string const& second);
void decodePair(string const& bytes, string& first, string& second);
