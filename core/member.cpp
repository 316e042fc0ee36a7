// Typed member values and the built-in member descriptors.
#include "core/member.h"

#include "core/fatal.h"
#include "core/string.h"
#include "core/vector.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- counting

void addRef(member_type* type)
{
    if (type)
        ++type->count;
}

void release(member_type* type)
{
    // The old count is tested, so the holder that takes it from 1 to 0 frees the descriptor.
    // Static descriptors have a null free and stay.
    if (type && type->count-- == 1 && type->free)
        type->free(type);
}

// ---------------------------------------------------------------- member

void init(member& m)
{
    m.offset = 0;
    m.type = nullptr;
}

// Overwrites m.type without releasing it, so m must be raw storage or hold no counted descriptor.
void init(member& m, uint32_t offset, member_type* type)
{
    m.offset = offset;
    m.type = type;
    addRef(type);
}

void init(member& m, member const& other) { init(m, other.offset, other.type); }

// Leaves m.type pointing at a descriptor that may be gone; m has to be initialised again before
// further use.
void destroy(member& m) { release(m.type); }

void assign(member& m, member const& other)
{
    // Count the new descriptor first: assigning a member to itself keeps it.
    member_type* type = other.type;
    // The offset is read before the release as well: other may be an inner member of the composite
    // that m holds, and dies with it.
    uint32_t offset = other.offset;
    addRef(type);
    release(m.type);
    m.offset = offset;
    m.type = type;
}

member::member(uint32_t offset, member_type* type) { init(*this, offset, type); }
member::member(member const& other) { init(*this, other); }
member& member::operator=(member const& other)
{
    assign(*this, other);
    return *this;
}
member::~member() { destroy(*this); }

// A member without a descriptor yields an empty string, and set() on it does nothing.
string member::get(void const* record) const
{
    string out;
    if (type)
        type->get(out, type, static_cast<char const*>(record) + offset);
    return out;
}

void member::set(void* record, string const& bytes) const
{
    if (type)
        type->set(type, static_cast<char*>(record) + offset, bytes);
}

// ---------------------------------------------------------------- pair encoding

string encodePair(string const& first, string const& second)
{
    // The length travels in 16 bits; a longer first part is cut there.
    uint32_t n = first.size() > 0xFFFF ? 0xFFFF : first.size();
    string out;
    out.reserve(2 + n + second.size());
    // The length goes low byte first: "ab" and "c" become 02 00 61 62 63.
    out.push_back(char(n & 0xFF));
    out.push_back(char(n >> 8));
    out.append(first.c_str(), n);
    out.append(second);
    return out;
}

void decodePair(string const& bytes, string& first, string& second)
{
    uint32_t size = bytes.size();
    if (size > 2) {
        // The casts keep bytes from 0x80 up from being sign-extended into the length. For 02 00 61
        // 62 63, n is 2 and size 5 covers n + 2, so first gets "ab" and second gets "c".
        uint32_t n = (unsigned char)bytes[0] | ((unsigned char)bytes[1] << 8);
        if (size >= n + 2) {
            first.assign(bytes.c_str() + 2, n);
            second.assign(bytes.c_str() + 2 + n, size - 2 - n);
            return;
        }
    }
    first = bytes;
    second.clear();
}

// ---------------------------------------------------------------- built-in descriptors

namespace {

void stringGet(string& out, member_type const*, void const* value)
{
    out = *static_cast<string const*>(value);
}

void stringSet(member_type*, void* value, string const& bytes) { static_cast<string*>(value)->assign(bytes); }

void rawGet(string& out, member_type const*, void const* value)
{
    vector<unsigned char> const& v = *static_cast<vector<unsigned char> const*>(value);
    out.assign(reinterpret_cast<char const*>(v.data()), uint32_t(v.size()));
}

void rawSet(member_type*, void* value, string const& bytes)
{
    vector<unsigned char>& v = *static_cast<vector<unsigned char>*>(value);
    v.assign(reinterpret_cast<unsigned char const*>(bytes.c_str()),
        reinterpret_cast<unsigned char const*>(bytes.c_str()) + bytes.size());
}

template <class T> void arrayGet(string& out, member_type const*, void const* value)
{
    vector<T> const& v = *static_cast<vector<T> const*>(value);
    out.assign(reinterpret_cast<char const*>(v.data()), uint32_t(v.size() * sizeof(T)));
}

// A new vector of whole elements; trailing bytes short of one are ignored.
template <class T> void arraySet(member_type*, void* value, string const& bytes)
{
    // With 4-byte elements, 10 bytes give 2 elements and the last 2 bytes are dropped.
    uint32_t count = bytes.size() / sizeof(T);
    vector<T> fresh(count);
    if (count)
        memcpy(fresh.data(), bytes.c_str(), count * sizeof(T));
    // The old elements move into fresh and are destroyed with it on return.
    static_cast<vector<T>*>(value)->swap(fresh);
}

void genericGet(string& out, member_type const* type, void const* value)
{
    out.assign(static_cast<char const*>(value), type->size);
}

void genericSet(member_type* type, void* value, string const& bytes)
{
    // Bytes of another length leave the value unchanged; copying them would read past the string
    // or fill the value only in part.
    if (bytes.size() == type->size)
        memcpy(value, bytes.c_str(), type->size);
}

// Up to 4 bytes, little-endian; missing high bytes read as zero.
uint32_t numberFrom(string const& part)
{
    // The bytes 01 02 give 0x0201, and an empty part gives 0.
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4 && i < part.size(); ++i)
        v |= uint32_t((unsigned char)part[i]) << (8 * i);
    return v;
}

void pairGet(string& out, member_type const*, void const* value)
{
    // Each number contributes its 4 bytes as stored, so the result is 10 bytes long: the 2-byte
    // length 4, then both numbers.
    uint32_t const* pair = static_cast<uint32_t const*>(value);
    out = encodePair(string(reinterpret_cast<char const*>(&pair[0]), 4),
        string(reinterpret_cast<char const*>(&pair[1]), 4));
}

void pairSet(member_type*, void* value, string const& bytes)
{
    string first, second;
    decodePair(bytes, first, second);
    uint32_t* pair = static_cast<uint32_t*>(value);
    pair[0] = numberFrom(first);
    pair[1] = numberFrom(second);
}

void stringArrayGet(string& out, member_type const*, void const* value)
{
    out = string();
    for (string const& text : *static_cast<vector<string> const*>(value)) {
        uint32_t n = text.size();
        // Each conversion to char keeps the low 8 bits of the shifted length, lowest byte first,
        // which is the order numberFrom() reads.
        char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        out.append(length, 4);
        out.append(text);
    }
}

// Texts up to the first that the bytes cut short.
void stringArraySet(member_type*, void* value, string const& bytes)
{
    vector<string> fresh;
    uint32_t at = 0;
    // The subtraction cannot wrap: at moves by 4 only when 4 bytes remain, and by n only when n
    // bytes remain.
    while (bytes.size() - at >= 4) {
        uint32_t n = numberFrom(bytes.substr(at, 4));
        at += 4;
        // Compared with what is left rather than as at + n, which could overflow for a huge
        // length.
        if (n > bytes.size() - at)
            break;
        fresh.push_back(bytes.substr(at, n));
        at += n;
    }
    static_cast<vector<string>*>(value)->swap(fresh);
}

// The sizes here must match the types that the set and get functions cast the value to.
member_type stringType = {1, sizeof(string), stringSet, stringGet, nullptr};
member_type rawType = {1, sizeof(vector<unsigned char>), rawSet, rawGet, nullptr};
member_type arrayType = {1, sizeof(vector<uint32_t>), arraySet<uint32_t>, arrayGet<uint32_t>, nullptr};
member_type bigArrayType = {1, sizeof(vector<uint64_t>), arraySet<uint64_t>, arrayGet<uint64_t>, nullptr};
member_type pairType = {1, 2 * sizeof(uint32_t), pairSet, pairGet, nullptr};
member_type stringArrayType = {1, sizeof(vector<string>), stringArraySet, stringArrayGet, nullptr};

member_type* allocateType()
{
    member_type* t = static_cast<member_type*>(malloc(sizeof(member_type)));
    if (!t)
        fatalAbort("member_type out of memory");
    return t;
}

void freeType(member_type* type) { free(type); }

// Generic descriptors: small sizes by index, larger ones in a list.
constexpr uint32_t SmallGenericSizes = 32;
// Static storage starts out null, which mbr_type_generic() takes as not made yet.
member_type* smallGeneric[SmallGenericSizes];

struct GenericLink {
    member_type* type;
    GenericLink* next;
};
GenericLink* largeGeneric;

member_type* newGeneric(uint32_t size)
{
    // The first count belongs to the cache, which keeps it, so balanced holders do not bring the
    // descriptor to freeType().
    member_type* t = allocateType();
    *t = member_type {1, size, genericSet, genericGet, freeType};
    return t;
}

// Composite descriptor: two inner members whose bytes form a pair.
struct CompositeType {
    // Must stay the first field: the functions below cast a member_type pointer back to the whole
    // composite.
    member_type base;
    member a;
    member b;
};

void compositeGet(string& out, member_type const* type, void const* value)
{
    CompositeType const* c = reinterpret_cast<CompositeType const*>(type);
    // Both inner members get the same pointer and add their own offsets, which is why the
    // composite member itself has offset 0.
    out = encodePair(c->a.get(value), c->b.get(value));
}

void compositeSet(member_type* type, void* value, string const& bytes)
{
    CompositeType const* c = reinterpret_cast<CompositeType const*>(type);
    string first, second;
    decodePair(bytes, first, second);
    // Bytes that do not decode as a pair go to a as a whole, and b is set from an empty string.
    c->a.set(value, first);
    c->b.set(value, second);
}

void compositeFree(member_type* type)
{
    CompositeType* c = reinterpret_cast<CompositeType*>(type);
    // The destructor releases both inner descriptors; the memory came from malloc, so it goes back
    // through free and not delete.
    c->~CompositeType();
    free(c);
}

}  // namespace

member_type* mbr_type_string() { return &stringType; }
member_type* mbr_type_NumberPair() { return &pairType; }
member_type* mbr_type_Raw() { return &rawType; }
member_type* mbr_type_Array() { return &arrayType; }
member_type* mbr_type_BigArray() { return &bigArrayType; }
member_type* mbr_type_StringArray() { return &stringArrayType; }

member_type* mbr_type_generic(uint32_t size)
{
    // Sizes 0 to 31 use the array; 32 and up go to the list. Both are filled on first request.
    if (size < SmallGenericSizes) {
        if (!smallGeneric[size])
            smallGeneric[size] = newGeneric(size);
        return smallGeneric[size];
    }
    for (GenericLink* l = largeGeneric; l; l = l->next)
        if (l->type->size == size)
            return l->type;
    GenericLink* l = static_cast<GenericLink*>(malloc(sizeof(GenericLink)));
    if (!l)
        fatalAbort("member_type out of memory");
    l->type = newGeneric(size);
    l->next = largeGeneric;
    largeGeneric = l;
    return l->type;
}

member compositeMember(member const& a, member const& b)
{
    void* p = malloc(sizeof(CompositeType));
    if (!p)
        fatalAbort("member_type out of memory");
    // The count starts at 0 because the returned member adds its own. Copying a and b here counts
    // their descriptors.
    CompositeType* c = new (p) CompositeType {{0, 0, compositeSet, compositeGet, compositeFree}, a, b};
    // The member made here holds the one count.
    return member(0, &c->base);
}

member compositeMember(member const& a, member const& b, member const& c)
{
    // Nests to the right: the parts "x", "y", "z" encode as 01 00 x 01 00 y z. The temporary inner
    // member may go, since the outer composite holds a counted copy.
    return compositeMember(a, compositeMember(b, c));
}
