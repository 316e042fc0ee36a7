// The flat byte form of zq::message:
//
//   magic 0x324D ("M2"), then fields, each a 4-byte id and its value; all
//   numbers little-endian. Bit 24 of a written id (ShortBit) marks the short
//   form (a u32 of one byte, a string/message/raw with a one-byte length) or
//   a true bool.
//
// core/flat.cpp writes it and reads it into messages; the record view
// (api/packer/recordview.h) reads it where it lies. Both step from field to
// field by sizeAt, the one reckoning of a value's size from its layout:
// measure checks it against the bytes left, and the record view's passes
// over a record shaped as the one before call it where they know the bytes
// lie there.
#pragma once

#include <stddef.h>

#include "core/message.h"

namespace zq::flat {

constexpr unsigned Magic = 0x324D;

constexpr unsigned rd16(unsigned char const* p) { return p[0] | (p[1] << 8); }
constexpr unsigned rd32(unsigned char const* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
}
constexpr unsigned long long rd64(unsigned char const* p)
{
    return rd32(p) | (static_cast<unsigned long long>(rd32(p + 4)) << 32);
}

// How the value of a field is laid out, by its type code and form.
enum class Form : unsigned char {
    Fixed,         // `size` bytes (a bool has none: the short bit is its value)
    Counted,       // a length of `size` bytes (1 short, 2 long), then the bytes
    FixedArray,    // a 2-byte count, then elements of 1 << `size` bytes each
    CountedArray,  // a 2-byte count, then elements of a 2-byte length and bytes
    Bad,           // no type of the message's
};

struct ValueForm {
    Form form;
    unsigned char size;
};

// The layout of the value of a field with this id as written.
constexpr ValueForm valueForm(unsigned id)
{
    bool isShort = (id & ShortBit) != 0;
    switch (id & TypeMask) {
    case BoolType:
        return {Form::Fixed, 0};
    case U32Type:
        return {Form::Fixed, static_cast<unsigned char>(isShort ? 1 : 4)};
    case U64Type:
        return {Form::Fixed, 8};
    case Addr6Type:
        return {Form::Fixed, 16};
    case StringType:
    case MessageType:
    case RawType:
        return {Form::Counted, static_cast<unsigned char>(isShort ? 1 : 2)};
    case BoolArrayType:
        return {Form::FixedArray, 0};
    case U32ArrayType:
        return {Form::FixedArray, 2};
    case U64ArrayType:
        return {Form::FixedArray, 3};
    case Addr6ArrayType:
        return {Form::FixedArray, 4};
    case StringArrayType:
    case MessageArrayType:
    case RawArrayType:
        return {Form::CountedArray, 0};
    }
    return {Form::Bad, 0};
}

// valueForm by the id's top eight bits less bits 25-26 (type code * 2 +
// short bit): a load instead of a switch on the path from field to field.
struct FormTable {
    ValueForm at[64];
};
constexpr FormTable makeFormTable()
{
    FormTable t {};
    for (unsigned i = 0; i < 64; ++i)
        t.at[i] = valueForm((i >> 1) << 27 | (i & 1) * ShortBit);
    return t;
}
inline constexpr FormTable kForms = makeFormTable();

// Checks up to count elements of (2-byte length, bytes) at p with n bytes
// left: how many lie there whole, and in size the bytes those take.
unsigned measureElements(unsigned char const* p, size_t n, unsigned count, size_t& size);

// The bytes that a value of layout f takes at p, read from its length or
// count there (f.size bytes of length for Counted, a 2-byte count for
// FixedArray; Fixed reads nothing), which the caller knows lie there. 0 for
// CountedArray, whose elements measureElements walks, and for Bad.
[[gnu::always_inline]] constexpr size_t sizeAt(ValueForm f, unsigned char const* p)
{
    switch (f.form) {
    case Form::Fixed:
        return f.size;
    case Form::Counted:
        return f.size + (f.size == 1 ? size_t(p[0]) : size_t(rd16(p)));
    case Form::FixedArray:
        return 2 + (size_t(rd16(p)) << f.size);
    default:
        return 0;
    }
}

// The bytes that a value of layout f takes at p, with n bytes left there;
// false when it runs past them or f is Bad. The one measure of a value: a
// caller that knows a field's type at compile time passes its layout as a
// constant and keeps only that layout's checks.
inline bool measure(ValueForm f, unsigned char const* p, size_t n, size_t& size)
{
    size_t need;
    switch (f.form) {
    case Form::Fixed:
        need = sizeAt(f, p);
        break;
    case Form::Counted:
        if (n < f.size)
            return false;
        need = sizeAt(f, p);
        break;
    case Form::FixedArray:
        if (n < 2)
            return false;
        need = sizeAt(f, p);
        break;
    case Form::CountedArray: {
        if (n < 2)
            return false;
        unsigned count = rd16(p);
        size_t elements;
        if (measureElements(p + 2, n - 2, count, elements) != count)
            return false;
        need = 2 + elements;
        break;
    }
    default:
        return false;
    }
    if (need > n)
        return false;
    size = need;
    return true;
}

// The layout of the value of field `id` as written, from kForms.
inline ValueForm formOf(unsigned id) { return kForms.at[(id >> 27) * 2 + ((id >> 24) & 1)]; }

// The bytes that the value of field `id` (as written) takes at p, with n
// bytes left there; false when the value runs past them or the id names no
// type of the message's.
inline bool measureValue(unsigned id, unsigned char const* p, size_t n, size_t& size)
{
    return measure(formOf(id), p, n, size);
}

}  // namespace zq::flat
