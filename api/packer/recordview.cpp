#include "api/packer/recordview.h"

#include <string.h>

namespace {

constexpr unsigned kMagic = 0x324D;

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
            need = 2 + size_t(RecordView::rd16(p));
        }
        break;
    default: {
        if (!(key & zq::ArrayBit) || n < 2)
            return false;
        size_t count = RecordView::rd16(p);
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
                at += 2 + size_t(RecordView::rd16(p + at));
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

// How a field of each type code (the id's top five bits) measures, for the
// pass over a record shaped as the one before: a size by form (long, short);
// a string, message or raw adds its length (2 bytes long, 1 byte short); an
// array adds its 2-byte count << shift in either form. Arrays of counted
// elements and the codes of no type take the careful pass.
enum StepKind : unsigned char { kFixedStep, kCountedStep, kArrayStep, kCarefulStep };
struct Step {
    StepKind kind;
    unsigned char longBase, shortBase, shift;
};
constexpr Step kCareful {kCarefulStep, 0, 0, 0};
constexpr Step kSteps[32] = {{kFixedStep, 0, 0, 0},  // bool
    {kFixedStep, 4, 1, 0},                           // u32
    {kFixedStep, 8, 8, 0},                           // u64
    {kFixedStep, 16, 16, 0},                         // addr6
    {kCountedStep, 2, 1, 0},                         // string
    {kCountedStep, 2, 1, 0},                         // message
    {kCountedStep, 2, 1, 0},                         // raw
    kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful,
    {kArrayStep, 2, 2, 0},  // bool array, a byte an element
    {kArrayStep, 2, 2, 2},  // u32 array
    {kArrayStep, 2, 2, 3},  // u64 array
    {kArrayStep, 2, 2, 4},  // addr6 array
    kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful, kCareful,
    kCareful, kCareful};

bool RecordView::open(void const* bytes, unsigned size)
{
    data = static_cast<unsigned char const*>(bytes);
    length = size;
    ok = false;
    used = 0;
    if (size == 0) {
        ok = true;  // an empty message: a shape of no fields
        if (!plan.empty()) {
            plan.clear();
            newShape();
        }
        return true;
    }
    if (size < 2 || rd16(data) != kMagic)
        return fail();
    // Room for as many fields as the bytes can hold, once per view: the
    // passes below then store without asking.
    unsigned most = (size - 2) / 4;
    if (fields.size() < most)
        fields.resize(most);
    Field* out = fields.data();
    unsigned char const* p = data;
    // Counted here, not in used: a store to a field may be a store to it.
    unsigned n = 0;
    size_t at = 2;
    // While the fields have the keys of the record before, each one's size
    // waits only for its own bytes, not for a look-up of the type it names.
    // The loop reads no byte past the record; a value that runs past its
    // end stops the loop and fails the record below.
    unsigned planned = plan.size();
    uint64_t const* steps = plan.data();
    while (n < planned && at + 6 <= size) {
        unsigned id = rd32(p + at);
        uint64_t step = steps[n];
        Step s;
        memcpy(&s, reinterpret_cast<char const*>(&step) + 4, 4);
        if ((id & ~zq::ShortBit) != unsigned(step) || s.kind == kCarefulStep)
            break;
        bool isShort = (id & zq::ShortBit) != 0;
        size_t valueSize = isShort ? s.shortBase : s.longBase;
        // A fixed size waits for nothing but the short bit; only a counted
        // value or an array waits for its length.
        if (s.kind == kCountedStep)
            valueSize += isShort ? size_t(p[at + 4]) : size_t(rd16(p + at + 4));
        else if (s.kind == kArrayStep)
            valueSize += size_t(rd16(p + at + 4)) << s.shift;
        out[n++] = Field {id, unsigned(at + 4)};
        at += 4 + valueSize;
    }
    if (at > size)
        return fail();
    bool same = true;
    // The careful pass, for the rest: each field is measured against what is
    // left before it is indexed.
    while (size - at >= 4) {
        unsigned id = rd32(p + at);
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
                valueSize = left >= 1 ? 1 + size_t(p[at]) : 2;
            else
                valueSize = left >= 2 ? 2 + size_t(rd16(p + at)) : 3;
        } else if (kind == kBad || !measureValue(id, p + at, left, valueSize)) {
            return fail();
        }
        if (valueSize > left)
            return fail();
        // The short bit is the value's form, not the key's.
        same = same && n < planned && (id & ~zq::ShortBit) == unsigned(steps[n]);
        out[n++] = Field {id, unsigned(at)};
        at += valueSize;
    }
    if (at != size)
        return fail();
    used = n;
    if (!same || n != planned) {
        newShape();
        // The plan of the next record: each field's key and how it measures.
        plan.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            unsigned key = out[i].id & ~zq::ShortBit;
            Step s = kSteps[key >> 27];
            uint32_t high;
            memcpy(&high, &s, 4);
            plan[i] = uint64_t(high) << 32 | key;
        }
    } else if (memo.empty()) {
        memo.resize(size_t(2) << kMemoBits);
    }
    ok = true;
    return true;
}

bool RecordView::fail()
{
    // A record that reads as empty is a shape of its own: the next one is
    // measured with care and starts a shape of its own.
    used = 0;
    plan.clear();
    newShape();
    return false;
}

void RecordView::newShape()
{
    // Stamps run for billions of records; when they wrap, the memo forgets.
    if (++shape == 0) {
        shape = 1;
        for (Memo& m : memo)
            m.shape = 0;
    }
}

zq::message RecordView::toMessage() const { return zq::message(data, length); }

RecordView::Field const* RecordView::findAndRemember(unsigned key) const
{
    // The last field of a key wins, as when the reader stores them.
    Field const* found = nullptr;
    for (unsigned i = used; i-- > 0;)
        if ((fields[i].id & ~zq::ShortBit) == key) {
            found = &fields[i];
            break;
        }
    if (!memo.empty()) {
        // Into a place of this shape's that holds nothing, else over the
        // second: two keys of one record may share a set.
        Memo* set = &memo[memoSet(key)];
        Memo* place = set[0].shape != shape ? &set[0] : &set[1];
        *place = Memo {key, shape, found ? unsigned(found - fields.data()) : kAbsent};
    }
    return found;
}

bool RecordView::hasScalar(unsigned id) const
{
    unsigned type = id & zq::TypeMask;
    if ((type & zq::ArrayBit) || type < zq::U64Type || type > zq::RawType)
        return false;
    return find(fieldKey(id, type)) != nullptr;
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

string RecordView::getString(unsigned id, string const& def) const
{
    string out;
    return readString(id, out) ? out : def;
}

zq::bytes RecordView::getRaw(unsigned id) const
{
    zq::bytes out;
    readRaw(id, out);
    return out;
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
    readU32Array(id, out);
    return out;
}

bool RecordView::readString(unsigned id, string& out) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::StringType), at, size))
        return false;
    out.assign(reinterpret_cast<char const*>(at), size);
    return true;
}

bool RecordView::readRaw(unsigned id, zq::bytes& out) const
{
    unsigned char const* at;
    unsigned size;
    if (!getBytes(fieldKey(id, zq::RawType), at, size))
        return false;
    out.assign(at, at + size);
    return true;
}

bool RecordView::readU32Array(unsigned id, vector<unsigned>& out) const
{
    Field const* f = find(fieldKey(id, zq::U32ArrayType));
    if (!f)
        return false;
    unsigned n = rd16(data + f->at);
    if (out.size() != n)
        out.resize(n);
    for (unsigned i = 0; i < n; ++i)
        out[i] = rd32(data + f->at + 2 + 4 * size_t(i));
    return true;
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
    unsigned size = RecordView::rd16(packed + offset);
    if (size > packedSize - offset - 2) {
        index = total;
        return false;
    }
    view.open(packed + offset + 2, size);
    offset += 2 + size;
    return true;
}
