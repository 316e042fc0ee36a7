#include "api/packer/recordview.h"

#include <string.h>

namespace {

constexpr unsigned kMagic = 0x324D;

inline unsigned rd16(unsigned char const* p) { return p[0] | (p[1] << 8); }
inline unsigned rd32(unsigned char const* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
}
inline unsigned long long rd64(unsigned char const* p)
{
    return rd32(p) | (static_cast<unsigned long long>(rd32(p + 4)) << 32);
}

// Size of the value of field id at p with n bytes left; false when the value
// does not fit or the type is not one of the message's.
bool measureValue(unsigned id, unsigned char const* p, size_t n, size_t& size)
{
    bool isShort = (id & zq::ShortBit) != 0;
    unsigned key = id & ~zq::ShortBit;
    size_t need = 0;
    switch (key & zq::TypeMask) {
    case zq::BoolType:
        size = 0;
        return true;
    case zq::U32Type:
        need = isShort ? 1 : 4;
        break;
    case zq::U64Type:
        need = 8;
        break;
    case zq::Addr6Type:
        need = 16;
        break;
    case zq::StringType:
    case zq::MessageType:
    case zq::RawType:
        if (isShort) {
            if (n < 1)
                return false;
            need = 1 + size_t(p[0]);
        } else {
            if (n < 2)
                return false;
            need = 2 + size_t(rd16(p));
        }
        break;
    default: {
        if (!(key & zq::ArrayBit) || n < 2)
            return false;
        size_t count = rd16(p);
        switch (key & zq::TypeMask) {
        case zq::BoolArrayType:
            need = 2 + count;
            break;
        case zq::U32ArrayType:
            need = 2 + 4 * count;
            break;
        case zq::U64ArrayType:
            need = 2 + 8 * count;
            break;
        case zq::Addr6ArrayType:
            need = 2 + 16 * count;
            break;
        case zq::StringArrayType:
        case zq::MessageArrayType:
        case zq::RawArrayType: {
            size_t at = 2;
            for (size_t i = 0; i < count; ++i) {
                if (n - at < 2)
                    return false;
                at += 2 + size_t(rd16(p + at));
                if (at > n)
                    return false;
            }
            need = at;
            break;
        }
        default:
            return false;
        }
    }
    }
    if (need > n)
        return false;
    size = need;
    return true;
}

}  // namespace

// The value size of a field by its type code and short bit (index: type
// code * 2 + short): 0 and up a fixed size, kCounted a 1- or 2-byte length
// and bytes, kArray an array, kBad no type of the message's.
constexpr signed char kCounted = -1;
// The fixed sizes of the first eight entries below, a byte each.
constexpr unsigned long long kFixedSizes = 0x1010080801040000ull;
constexpr signed char kArray = -2;
constexpr signed char kBad = -3;
constexpr signed char kValueSize[64] = {0, 0,  // bool: the short bit is its value
    4, 1,                                      // u32
    8, 8,                                      // u64
    16, 16,                                    // addr6
    kCounted, kCounted,                        // string
    kCounted, kCounted,                        // message
    kCounted, kCounted,                        // raw
    kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad,
    kBad, kArray, kArray, kArray, kArray, kArray, kArray, kArray, kArray, kArray, kArray, kArray, kArray,
    kArray, kArray, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad,
    kBad, kBad, kBad};

bool RecordView::open(void const* bytes, unsigned size)
{
    data = static_cast<unsigned char const*>(bytes);
    length = size;
    ok = false;
    used = 0;
    if (size == 0) {
        ok = true;  // an empty message
        return true;
    }
    if (size < 2 || rd16(data) != kMagic)
        return false;
    // Room for as many fields as the bytes can hold, once per view: the
    // pass below then stores without asking.
    unsigned most = (size - 2) / 4;
    if (fields.size() < most)
        fields.resize(most);
    Field* out = fields.data();
    // One pass: each field is measured against what is left before it is
    // indexed.
    size_t at = 2;
    while (size - at >= 4) {
        unsigned id = rd32(data + at);
        at += 4;
        size_t left = size - at;
        size_t valueSize;
        unsigned index = (id >> 27) * 2 + ((id >> 24) & 1);
        signed char kind;
        if (index < 8) {
            // bool, u32, u64 and addr6 from one constant: shorter than a
            // table load on the path from one field to the next.
            valueSize = (kFixedSizes >> (index * 8)) & 0xFF;
            kind = 0;
        } else {
            kind = kValueSize[index];
        }
        if (kind >= 0) {
            if (index >= 8)
                valueSize = size_t(kind);
        } else if (kind == kCounted) {
            if (id & zq::ShortBit)
                valueSize = left >= 1 ? 1 + size_t(data[at]) : 2;
            else
                valueSize = left >= 2 ? 2 + size_t(rd16(data + at)) : 3;
        } else if (kind == kBad || !measureValue(id, data + at, left, valueSize)) {
            return fail();
        }
        if (valueSize > left)
            return fail();
        out[used++] = Field {id, unsigned(at)};
        at += valueSize;
    }
    if (at != size)
        return fail();
    ok = true;
    return true;
}

bool RecordView::fail()
{
    used = 0;
    return false;
}

zq::message RecordView::toMessage() const { return zq::message(data, length); }

RecordView::Field const* RecordView::find(unsigned key) const
{
    // The last field of a key wins, as when the reader stores them.
    for (unsigned i = used; i-- > 0;)
        if ((fields[i].id & ~zq::ShortBit) == key)
            return &fields[i];
    return nullptr;
}

bool RecordView::hasBool(unsigned id) const { return find(fieldKey(id, zq::BoolType)) != nullptr; }

bool RecordView::getBool(unsigned id, bool def) const
{
    Field const* f = find(fieldKey(id, zq::BoolType));
    return f ? (f->id & zq::ShortBit) != 0 : def;
}

bool RecordView::hasU32(unsigned id) const { return find(fieldKey(id, zq::U32Type)) != nullptr; }

unsigned RecordView::getU32(unsigned id, unsigned def) const
{
    Field const* f = find(fieldKey(id, zq::U32Type));
    if (!f)
        return def;
    return (f->id & zq::ShortBit) ? data[f->at] : rd32(data + f->at);
}

bool RecordView::hasScalar(unsigned id) const
{
    unsigned type = id & zq::TypeMask;
    if ((type & zq::ArrayBit) || type < zq::U64Type || type > zq::RawType)
        return false;
    return find(fieldKey(id, type)) != nullptr;
}

unsigned long long RecordView::getU64(unsigned id, unsigned long long def) const
{
    Field const* f = find(fieldKey(id, zq::U64Type));
    return f ? rd64(data + f->at) : def;
}

zq::addr6 RecordView::getAddr6(unsigned id) const
{
    zq::addr6 none {};
    return getAddr6(id, none);
}

zq::addr6 RecordView::getAddr6(unsigned id, zq::addr6 const& def) const
{
    Field const* f = find(fieldKey(id, zq::Addr6Type));
    if (!f)
        return def;
    zq::addr6 a;
    memcpy(a.bytes, data + f->at, 16);
    return a;
}

bool RecordView::getBytes(unsigned id, unsigned char const*& at, unsigned& size) const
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

string RecordView::getString(unsigned id, string const& def) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::StringType), at, size))
        return def;
    return string(reinterpret_cast<char const*>(at), size);
}

zq::bytes RecordView::getRaw(unsigned id) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::RawType), at, size))
        return zq::bytes();
    return zq::bytes(at, at + size);
}

zq::flat_message RecordView::getMessageRef(unsigned id) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::MessageType), at, size))
        return zq::flat_message();
    return zq::flat_message(at, size);
}

bool RecordView::getMessage(unsigned id, RecordView& out) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::MessageType), at, size))
        return false;
    return out.open(at, size);
}

bool RecordView::hasArray(unsigned id) const
{
    return (id & zq::ArrayBit) && find(fieldKey(id, id & zq::TypeMask)) != nullptr;
}

unsigned RecordView::countArray(unsigned id) const
{
    if (!(id & zq::ArrayBit))
        return 0;
    Field const* f = find(fieldKey(id, id & zq::TypeMask));
    return f ? rd16(data + f->at) : 0;
}

unsigned RecordView::getU32Element(unsigned id, unsigned index, unsigned def) const
{
    Field const* f = find(fieldKey(id, zq::U32ArrayType));
    if (!f || index >= rd16(data + f->at))
        return def;
    return rd32(data + f->at + 2 + 4 * size_t(index));
}

vector<unsigned char> RecordView::getBoolArrayRef(unsigned id) const
{
    vector<unsigned char> out;
    if (Field const* f = find(fieldKey(id, zq::BoolArrayType))) {
        unsigned n = rd16(data + f->at);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i)
            out[i] = data[f->at + 2 + i] ? 1 : 0;
    }
    return out;
}

vector<unsigned> RecordView::getU32ArrayRef(unsigned id) const
{
    vector<unsigned> out;
    if (Field const* f = find(fieldKey(id, zq::U32ArrayType))) {
        unsigned n = rd16(data + f->at);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i)
            out[i] = rd32(data + f->at + 2 + 4 * size_t(i));
    }
    return out;
}

vector<unsigned long long> RecordView::getU64ArrayRef(unsigned id) const
{
    vector<unsigned long long> out;
    if (Field const* f = find(fieldKey(id, zq::U64ArrayType))) {
        unsigned n = rd16(data + f->at);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i)
            out[i] = rd64(data + f->at + 2 + 8 * size_t(i));
    }
    return out;
}

vector<zq::addr6> RecordView::getAddr6ArrayRef(unsigned id) const
{
    vector<zq::addr6> out;
    if (Field const* f = find(fieldKey(id, zq::Addr6ArrayType))) {
        unsigned n = rd16(data + f->at);
        out.resize(n);
        if (n)
            memcpy(out.data(), data + f->at + 2, 16 * size_t(n));
    }
    return out;
}

template <class T> vector<T> RecordView::countedElements(unsigned key) const
{
    vector<T> out;
    Field const* f = find(key);
    if (!f)
        return out;
    // open() checked that every element lies inside the record.
    unsigned n = rd16(data + f->at);
    unsigned char const* p = data + f->at + 2;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned size = rd16(p);
        if constexpr (std::is_same_v<T, string>)
            out.push_back(string(reinterpret_cast<char const*>(p + 2), size));
        else if constexpr (std::is_same_v<T, zq::flat_message>)
            out.push_back(zq::flat_message(p + 2, size));
        else
            out.push_back(T(p + 2, p + 2 + size));
        p += 2 + size;
    }
    return out;
}

vector<string> RecordView::getStringArrayRef(unsigned id) const
{
    return countedElements<string>(fieldKey(id, zq::StringArrayType));
}

vector<zq::bytes> RecordView::getRawArrayRef(unsigned id) const
{
    return countedElements<zq::bytes>(fieldKey(id, zq::RawArrayType));
}

vector<zq::flat_message> RecordView::getMessageArrayRef(unsigned id) const
{
    return countedElements<zq::flat_message>(fieldKey(id, zq::MessageArrayType));
}

RecordWalker::RecordWalker(zq::message const& msg, unsigned id)
    : packed(nullptr), packedSize(0), offset(0), elements(nullptr), index(0), total(0)
{
    unsigned count;
    if (msg.getPackedMessages(id, packed, packedSize, count)) {
        total = count;
    } else if (msg.hasArray(zq::fieldKey(id, zq::MessageArrayType))) {
        elements = &msg.getMessageArrayRef(id);
        total = elements->size();
    }
}

bool RecordWalker::next(RecordView& view)
{
    if (index >= total)
        return false;
    ++index;
    if (elements) {
        zq::flat_message const& e = (*elements)[index - 1];
        view.open(e.data(), e.size());
        return true;
    }
    // The reader measured the packed elements; stay in bounds all the same.
    if (packedSize - offset < 2) {
        index = total;
        view.open(nullptr, 0);
        return false;
    }
    unsigned size = rd16(packed + offset);
    if (size > packedSize - offset - 2) {
        index = total;
        return false;
    }
    view.open(packed + offset + 2, size);
    offset += 2 + size;
    return true;
}
