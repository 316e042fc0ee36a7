// Shared pieces of the convertor implementations (not for other folders).
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/vector.h"

#include <initializer_list>
#include <type_traits>

template <class T> inline T const& valueAt(void const* p) { return *static_cast<T const*>(p); }

template <class T> inline T& valueAt(void* p) { return *static_cast<T*>(p); }

// 64-bit values are kept as two u32 words, low word first; read and write
// them bytewise so the storage needs no 8-byte alignment.
inline uint64_t u64At(void const* p)
{
    uint32_t w[2];
    memcpy(w, p, 8);
    return uint64_t(w[1]) << 32 | w[0];
}

inline void setU64At(void* p, uint64_t v)
{
    uint32_t w[2] = {uint32_t(v), uint32_t(v >> 32)};
    memcpy(p, w, 8);
}

// Any integer as an unsigned 64-bit number in the same order: a signed one
// with its sign bit flipped, so negative values come first (sortNumber).
template <class T> uint64_t numberKey(T v)
{
    uint64_t u = uint64_t(std::make_unsigned_t<T>(v));
    if constexpr (std::is_signed_v<T>)
        u ^= uint64_t(1) << (8 * sizeof(T) - 1);
    return u;
}

// The sort key of any integer: numberKey's bytes at the integer's width, most
// significant first. Written into key, whose block a sort reuses from row to
// row.
template <class T> void numberKeyInto(T v, string& key)
{
    uint64_t u = numberKey(v);
    char bytes[sizeof(T)];
    for (unsigned i = 0; i < sizeof(T); ++i)
        bytes[i] = char(u >> (8 * (sizeof(T) - 1 - i)));
    key.assign(bytes, sizeof(T));
}

// The field at offset inside a record.
inline void const* fieldAt(void const* record, uint32_t offset)
{
    return static_cast<char const*>(record) + offset;
}
inline void* fieldAt(void* record, uint32_t offset) { return static_cast<char*>(record) + offset; }

inline void appendOperators(vector<unsigned>& out, std::initializer_list<unsigned> ops)
{
    for (unsigned op : ops)
        out.push_back(op);
}

// "a<separator>b", or a lone "a" standing for both halves; neither half may
// be missing.
template <class T, class Read>
bool readPair(string const& text, char const* separator, Read readOne, T& first, T& second)
{
    uint32_t at = text.find(separator);
    if (at == string::npos) {
        if (!readOne(text, first))
            return false;
        second = first;
        return true;
    }
    uint32_t n = uint32_t(strlen(separator));
    return at + n < text.size() && readOne(text.substr(0, at), first) && readOne(text.substr(at + n), second);
}

// printf into a bounded buffer; the formats used never reach its size.
string formatText(char const* format, ...) __attribute__((format(printf, 1, 2)));

// A value that is shown, never typed.
class ShownConvertor : public IConvertor {
public:
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    void clear(void*) override {}
};

// Host-order value of an IPv4 address held in network order.
inline uint32_t hostOrder(uint32_t networkOrder)
{
    unsigned char b[4];
    memcpy(b, &networkOrder, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

inline uint32_t networkOrder(uint32_t host)
{
    unsigned char b[4] = {uint8_t(host >> 24), uint8_t(host >> 16), uint8_t(host >> 8), uint8_t(host)};
    uint32_t v;
    memcpy(&v, b, 4);
    return v;
}

// One constructed scratch element, destroyed on leaving the scope. Elements
// are small; larger ones go to the heap.
class Scratch {
public:
    explicit Scratch(IArrayAccessor* accessor) : accessor(accessor)
    {
        size = accessor->elementSize();
        data = size <= sizeof local ? local : new uint64_t[(size + 7) / 8];
        accessor->construct(data);
    }
    ~Scratch()
    {
        accessor->destroy(data);
        if (data != local)
            delete[] data;
    }
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
    void* get() { return data; }

private:
    IArrayAccessor* accessor;
    unsigned size;
    uint64_t local[8];
    uint64_t* data;
};
