// The flat byte form of zq::message (core/flat.h): size bound, writer and
// reader.
//
// The reader takes its input from devices and files: every value is measured
// against the bytes that remain before anything is read or allocated, and
// nested messages stay bytes (no recursion).
#include "core/flat.h"

#include "core/fatal.h"
#include "core/message.h"
#include "core/message_private.h"
#include "core/stream.h"

#include <stdlib.h>
#include <string.h>

namespace zq {

using flat::Magic;
using flat::rd16;
using flat::rd32;
using flat::rd64;

// Lengths and counts travel in 16 bits; longer values are cut to this.
constexpr size_t MaxLength = 0xFFFF;
constexpr unsigned ShortMax = 255;

// A hint to bring memory in ahead of a walk whose next step waits for it.
inline void prefetch(void const* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// ---------------------------------------------------------------- size bound

typedef ValueNode<vector<flat_message>> MessageArrayNode;

// The node of a message array that is still packed, or null.
static MessageArrayNode const* packedArray(Node const* n)
{
    MessageArrayNode const* a = static_cast<MessageArrayNode const*>(n);
    return a->packed ? a : nullptr;
}

static size_t flatSizeOf(Node const* n)
{
    size_t size = 0;
    switch (n->id & TypeMask) {
    case U64Type:
        return 12;
    case Addr6Type:
        return 20;
    case StringType:
        return 6 + nodeValue<string>(n).size();
    case MessageType:
        return 6 + nodeValue<flat_message>(n).size();
    case RawType:
        return 6 + nodeValue<bytes>(n).size();
    case BoolArrayType:
        return 6 + nodeValue<vector<unsigned char>>(n).size();
    case U32ArrayType:
        return 6 + 4 * nodeValue<vector<unsigned>>(n).size();
    case U64ArrayType:
        return 6 + 8 * nodeValue<vector<unsigned long long>>(n).size();
    case Addr6ArrayType:
        return 6 + 16 * nodeValue<vector<addr6>>(n).size();
    case StringArrayType:
        size = 6;
        for (string const& s : nodeValue<vector<string>>(n))
            size += 2 + s.size();
        return size;
    case MessageArrayType:
        if (auto const* packed = packedArray(n))
            return 6 + packed->packedSize;
        size = 6;
        for (flat_message const& m : nodeValue<vector<flat_message>>(n))
            size += 2 + m.size();
        return size;
    case RawArrayType:
        size = 6;
        for (bytes const& r : nodeValue<vector<bytes>>(n))
            size += 2 + r.size();
        return size;
    }
    return 0;
}

unsigned message::flatSize() const
{
    size_t size = 2 + 4 * size_t(b->boolCount()) + 8 * size_t(b->u32s.used);
    for (Node const* list : {b->scalars, b->arrays})
        for (Node const* n = list; n; n = n->next)
            size += flatSizeOf(n);
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size);
}

// ---------------------------------------------------------------- writer

namespace {

// Copies n bytes without a call for the short values that make up most
// messages (names, nested records); longer ones go to memcpy.
inline void copyBytes(unsigned char* to, unsigned char const* from, size_t n)
{
    if (n <= 16) {
        if (n >= 8) {
            memcpy(to, from, 8);
            memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            memcpy(to, from, 4);
            memcpy(to + n - 4, from + n - 4, 4);
        } else if (n) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    } else if (n <= 256) {
        // 16-byte blocks; the last one overlaps the one before.
        for (size_t i = 0; i + 16 < n; i += 16)
            memcpy(to + i, from + i, 16);
        memcpy(to + n - 16, from + n - 16, 16);
    } else {
        memcpy(to, from, n);
    }
}

// Writes into [out, out + capacity) and keeps counting past the end, so a
// too small buffer is never overrun and the needed length is still known.
struct Writer {
    unsigned char* out;
    size_t capacity;
    size_t pos;

    void put(void const* data, size_t n)
    {
        if (pos <= capacity && n <= capacity - pos)
            copyBytes(out + pos, static_cast<unsigned char const*>(data), n);
        pos += n;
    }
    void u8(unsigned v)
    {
        if (pos < capacity)
            out[pos] = (unsigned char)v;
        ++pos;
    }
    void u16(size_t v)
    {
        unsigned char le[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
        put(le, 2);
    }
    void u32(unsigned v)
    {
        unsigned char le[4] = {
            (unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
        put(le, 4);
    }
    void u64(unsigned long long v)
    {
        u32(unsigned(v));
        u32(unsigned(v >> 32));
    }
    // A string, message or raw value: short form up to 255 bytes.
    void counted(unsigned id, void const* data, size_t n)
    {
        if (n > MaxLength)
            n = MaxLength;
        if (n <= ShortMax) {
            u32(id | ShortBit);
            u8(unsigned(n));
        } else {
            u32(id);
            u16(n);
        }
        put(data, n);
    }
    // An array element of variable length: always the 2-byte length.
    void element(void const* data, size_t n)
    {
        if (n > MaxLength)
            n = MaxLength;
        u16(n);
        put(data, n);
    }
    // An array's id and element count, clipped to what the count holds; the
    // number of elements to write after it.
    size_t arrayHead(unsigned id, size_t count)
    {
        if (count > MaxLength)
            count = MaxLength;
        u32(id);
        u16(count);
        return count;
    }
};

// The elements of a string, message or raw array. The position stays in a
// local while elements fit: a byte written through the buffer could be the
// writer's own position as far as the compiler knows, which would cost a
// reload after every store.
template <class Elem> void putElements(Writer& w, vector<Elem> const& v, size_t count)
{
    unsigned char* out = w.out;
    size_t capacity = w.capacity;
    size_t pos = w.pos;
    for (size_t i = 0; i < count; ++i) {
        auto const* data = reinterpret_cast<unsigned char const*>(v[i].data());
        size_t n = v[i].size();
        if (n > MaxLength)
            n = MaxLength;
        if (pos <= capacity && 2 + n <= capacity - pos) {
            out[pos] = (unsigned char)n;
            out[pos + 1] = (unsigned char)(n >> 8);
            copyBytes(out + pos + 2, data, n);
            pos += 2 + n;
        } else {
            w.pos = pos;
            w.element(data, n);
            pos = w.pos;
        }
    }
    w.pos = pos;
}

void writeNode(Writer& w, Node const* n)
{
    unsigned id = n->id & ~ShortBit;
    switch (id & TypeMask) {
    case U64Type:
        w.u32(id);
        w.u64(nodeValue<unsigned long long>(n));
        break;
    case Addr6Type:
        w.u32(id);
        w.put(nodeValue<addr6>(n).bytes, 16);
        break;
    case StringType: {
        string const& s = nodeValue<string>(n);
        w.counted(id, s.c_str(), s.size());
        break;
    }
    case MessageType: {
        flat_message const& m = nodeValue<flat_message>(n);
        w.counted(id, m.data(), m.size());
        break;
    }
    case RawType: {
        bytes const& r = nodeValue<bytes>(n);
        w.counted(id, r.data(), r.size());
        break;
    }
    case BoolArrayType: {
        vector<unsigned char> const& v = nodeValue<vector<unsigned char>>(n);
        size_t count = w.arrayHead(id, v.size());
        for (size_t i = 0; i < count; ++i)
            w.u8(v[i] ? 1 : 0);
        break;
    }
    case U32ArrayType: {
        vector<unsigned> const& v = nodeValue<vector<unsigned>>(n);
        size_t count = w.arrayHead(id, v.size());
        for (size_t i = 0; i < count; ++i)
            w.u32(v[i]);
        break;
    }
    case U64ArrayType: {
        vector<unsigned long long> const& v = nodeValue<vector<unsigned long long>>(n);
        size_t count = w.arrayHead(id, v.size());
        for (size_t i = 0; i < count; ++i)
            w.u64(v[i]);
        break;
    }
    case Addr6ArrayType: {
        vector<addr6> const& v = nodeValue<vector<addr6>>(n);
        size_t count = w.arrayHead(id, v.size());
        for (size_t i = 0; i < count; ++i)
            w.put(v[i].bytes, 16);
        break;
    }
    case StringArrayType: {
        vector<string> const& v = nodeValue<vector<string>>(n);
        size_t count = w.arrayHead(id, v.size());
        putElements(w, v, count);
        break;
    }
    case MessageArrayType: {
        // Packed elements are already in their written form.
        if (auto const* packed = packedArray(n)) {
            w.u32(id);
            w.u16(packed->packedCount);
            w.put(packed->packed, packed->packedSize);
            break;
        }
        vector<flat_message> const& v = nodeValue<vector<flat_message>>(n);
        size_t count = w.arrayHead(id, v.size());
        putElements(w, v, count);
        break;
    }
    case RawArrayType: {
        vector<bytes> const& v = nodeValue<vector<bytes>>(n);
        size_t count = w.arrayHead(id, v.size());
        putElements(w, v, count);
        break;
    }
    }
}

}  // namespace

bool message::flatten(unsigned char* buffer, unsigned& size) const
{
    Writer w = {buffer, size, 0};
    w.u16(Magic);
    b->forEachBool([&](unsigned id, bool v) { w.u32((id & ~ShortBit) | (v ? ShortBit : 0)); });
    b->u32s.forEach([&](TableEntry const& e) {
        unsigned id = e.id & ~ShortBit;
        if (e.u <= ShortMax) {
            w.u32(id | ShortBit);
            w.u8(e.u);
        } else {
            w.u32(id);
            w.u32(e.u);
        }
    });
    for (Node const* n = b->scalars; n; n = n->next)
        writeNode(w, n);
    for (Node const* n = b->arrays; n; n = n->next)
        writeNode(w, n);
    bool fits = w.pos <= w.capacity;
    if (!fits)
        logStream << "WARNING: too small buffer for flatten" << endl;
    size = w.pos > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(w.pos);
    return fits;
}

void message::flattenToVector(vector<unsigned char>& out) const
{
    unsigned size = flatSize();
    out.resize(size);
    // The bound is never less than what flatten writes.
    flatten(out.data(), size);
    out.resize(size);
}

// ---------------------------------------------------------------- reader

unsigned flat::measureElements(unsigned char const* p, size_t n, unsigned count, size_t& size)
{
    size_t left = n;
    unsigned whole = 0;
    for (; whole < count; ++whole) {
        if (left < 2)
            break;
        // Each length tells where the next one is: without a look ahead every
        // step waits for the memory of the next.
        prefetch(p + 1024);
        size_t step = 2 + size_t(rd16(p));
        if (step > left)
            break;
        p += step;
        left -= step;
    }
    size = n - left;
    return whole;
}

namespace {

// The unread rest of the input.
struct Input {
    unsigned char const* p;
    size_t n;

    // The next k bytes, or null (and nothing consumed) when fewer remain.
    unsigned char const* take(size_t k)
    {
        if (k > n)
            return nullptr;
        unsigned char const* at = p;
        p += k;
        n -= k;
        return at;
    }
    bool u16(unsigned& v)
    {
        unsigned char const* at = take(2);
        if (!at)
            return false;
        v = rd16(at);
        return true;
    }
    // A 2-byte length and that many bytes, or null when the input ends
    // inside them.
    unsigned char const* counted(unsigned& length)
    {
        if (!u16(length))
            return nullptr;
        return take(length);
    }
};

template <class V> void assignBytes(V& value, unsigned char const* data, size_t n)
{
    value.assign(data, data + n);
}

inline void assignBytes(string& value, unsigned char const* data, size_t n)
{
    value.assign(reinterpret_cast<char const*>(data), uint32_t(n));
}

// A field stored by the reader: the body is marked as handed out for
// writing, as the edit members do, so that a message filled by the reader is
// deep-copied when copied.
template <class T> T& editNode(message::body* b, unsigned key)
{
    b->unshareable = true;
    return nodeValue<T>(b->getOrCreateNode(key));
}

// One element of a string, message or raw array, made in place with the same
// block the element's own assign would make.
inline void makeElement(string* slot, unsigned char const* data, unsigned n)
{
    new (slot) string();
    slot->assign(reinterpret_cast<char const*>(data), n);
}

inline void makeElement(bytes* slot, unsigned char const* data, unsigned n)
{
    new (slot) bytes(data, data + n);
}

inline void makeElement(flat_message* slot, unsigned char const* data, unsigned n)
{
    new (slot) flat_message(data, n);
}

// Sizes v (emptied first) to count elements and fills the first `whole` of
// them with (2-byte length, bytes) from p, which the caller has measured.
template <class T> void unpackElements(vector<T>& v, unsigned char const* p, unsigned count, unsigned whole)
{
    v.clear();
    v.resize(count);
    // Default elements own nothing: they are made again in place.
    T* made = v.data();
    for (unsigned i = 0; i < whole; ++i) {
        unsigned length = rd16(p);
        makeElement(made + i, p + 2, length);
        p += 2 + length;
    }
}

// Stores the value of a field of type code Type under key: the size bytes at
// `at`, as measure found them.
template <unsigned Type>
inline void storeField(message::body* b, unsigned key, bool isShort, unsigned char const* at, size_t size)
{
    if constexpr (Type == BoolType) {
        b->unshareable = true;
        b->getOrCreateBool(key) = isShort;
    } else if constexpr (Type == U32Type) {
        b->unshareable = true;
        b->u32s.getOrCreate(key)->u = isShort ? at[0] : rd32(at);
    } else if constexpr (Type == U64Type) {
        editNode<unsigned long long>(b, key) = rd64(at);
    } else if constexpr (Type == Addr6Type) {
        memcpy(editNode<addr6>(b, key).bytes, at, 16);
    } else if constexpr (Type == StringType || Type == MessageType || Type == RawType) {
        size_t length = isShort ? at[0] : rd16(at);
        unsigned char const* data = at + (isShort ? 1 : 2);
        if constexpr (Type == StringType)
            assignBytes(editNode<string>(b, key), data, length);
        else if constexpr (Type == MessageType)
            assignBytes(editNode<flat_message>(b, key), data, length);
        else
            assignBytes(editNode<bytes>(b, key), data, length);
    } else {
        unsigned count = rd16(at);
        unsigned char const* elements = at + 2;
        if constexpr (Type == BoolArrayType) {
            vector<unsigned char>& v = editNode<vector<unsigned char>>(b, key);
            v.assign(elements, elements + count);
            for (unsigned i = 0; i < count; ++i)
                v[i] = v[i] ? 1 : 0;
        } else if constexpr (Type == U32ArrayType) {
            vector<unsigned>& v = editNode<vector<unsigned>>(b, key);
            v.clear();
            v.resize(count);
            for (unsigned i = 0; i < count; ++i)
                v[i] = rd32(elements + 4 * i);
        } else if constexpr (Type == U64ArrayType) {
            vector<unsigned long long>& v = editNode<vector<unsigned long long>>(b, key);
            v.clear();
            v.resize(count);
            for (unsigned i = 0; i < count; ++i)
                v[i] = rd64(elements + 8 * i);
        } else if constexpr (Type == Addr6ArrayType) {
            vector<addr6>& v = editNode<vector<addr6>>(b, key);
            v.clear();
            v.resize(count);
            if (count)
                memcpy(v.data(), elements, 16 * size_t(count));
        } else if constexpr (Type == StringArrayType) {
            unpackElements(editNode<vector<string>>(b, key), elements, count, count);
        } else if constexpr (Type == MessageArrayType) {
            // Message arrays are kept packed.
            b->unshareable = true;
            static_cast<MessageArrayNode*>(b->getOrCreateNode(key))->pack(elements, size - 2, count);
        } else {
            static_assert(Type == RawArrayType);
            unpackElements(editNode<vector<bytes>>(b, key), elements, count, count);
        }
    }
}

// A string, message or raw array that the input ends inside is kept as far
// as it goes: count elements, those that lie whole filled, the rest empty.
// A count that the input cannot hold even as bare lengths keeps nothing.
void keepWholeElements(message::body* b, unsigned id, Input in)
{
    unsigned key = id & ~ShortBit;
    unsigned count;
    if (!in.u16(count) || size_t(count) * 2 > in.n)
        return;
    size_t size;
    unsigned whole = flat::measureElements(in.p, in.n, count, size);
    switch (key & TypeMask) {
    case StringArrayType:
        unpackElements(editNode<vector<string>>(b, key), in.p, count, whole);
        break;
    case MessageArrayType:
        unpackElements(editNode<vector<flat_message>>(b, key), in.p, count, whole);
        break;
    default:
        unpackElements(editNode<vector<bytes>>(b, key), in.p, count, whole);
        break;
    }
}

// Reads the value of a field of type code Type. Its layout in either form is
// a constant here, so the measure keeps only that layout's checks and the
// field is dispatched once, by readField, not once to measure and again to
// store.
template <unsigned Type> inline bool readAs(message::body* b, unsigned id, Input& in, bool keep)
{
    constexpr flat::ValueForm longForm = flat::valueForm(Type);
    constexpr flat::ValueForm shortForm = flat::valueForm(Type | ShortBit);
    static_assert(longForm.form == shortForm.form && longForm.form != flat::Form::Bad);
    bool isShort = (id & ShortBit) != 0;
    size_t size;
    if (!flat::measure({longForm.form, isShort ? shortForm.size : longForm.size}, in.p, in.n, size)) {
        if constexpr (longForm.form == flat::Form::CountedArray)
            if (keep)
                keepWholeElements(b, id, in);
        return false;
    }
    // Measured: no second bound check.
    unsigned char const* at = in.p;
    in.p += size;
    in.n -= size;
    if (keep)
        storeField<Type>(b, id & ~ShortBit, isShort, at, size);
    return true;
}

// Reads the value of one field of the current form. With keep false the
// value is only checked and skipped (verbatim fields).
inline bool readField(message::body* b, unsigned id, Input& in, bool keep)
{
    // By type code (the top five bits): dense cases, one indirect jump.
    switch (id >> 27) {
    case BoolType >> 27:
        return readAs<BoolType>(b, id, in, keep);
    case U32Type >> 27:
        return readAs<U32Type>(b, id, in, keep);
    case U64Type >> 27:
        return readAs<U64Type>(b, id, in, keep);
    case Addr6Type >> 27:
        return readAs<Addr6Type>(b, id, in, keep);
    case StringType >> 27:
        return readAs<StringType>(b, id, in, keep);
    case MessageType >> 27:
        return readAs<MessageType>(b, id, in, keep);
    case RawType >> 27:
        return readAs<RawType>(b, id, in, keep);
    case BoolArrayType >> 27:
        return readAs<BoolArrayType>(b, id, in, keep);
    case U32ArrayType >> 27:
        return readAs<U32ArrayType>(b, id, in, keep);
    case U64ArrayType >> 27:
        return readAs<U64ArrayType>(b, id, in, keep);
    case Addr6ArrayType >> 27:
        return readAs<Addr6ArrayType>(b, id, in, keep);
    case StringArrayType >> 27:
        return readAs<StringArrayType>(b, id, in, keep);
    case MessageArrayType >> 27:
        return readAs<MessageArrayType>(b, id, in, keep);
    case RawArrayType >> 27:
        return readAs<RawArrayType>(b, id, in, keep);
    }
    // No type of the message's.
    return false;
}

// The fields of the current form, to the end of the input. With Verbatim,
// a field marked VerbatimBit is checked and kept as its bytes in
// b->verbatim, not read; without, the loop asks nothing of the id but its
// type.
template <bool Verbatim> bool readFields(message::body* b, Input in)
{
    while (in.n >= 4) {
        unsigned char const* start = in.p;
        unsigned id = rd32(in.take(4));
        bool keep = !(Verbatim && (id & VerbatimBit));
        if (!readField(b, id, in, keep))
            return false;
        if (!keep)
            b->verbatim->append(start, size_t(in.p - start));
    }
    return in.n == 0;
}

// The older counted form: a 2-byte field count, then per field a 9-byte
// header (kind, id word, element count, 2 unused bytes) and the value.
bool readOlderForm(message& m, Input in)
{
    unsigned fields;
    if (!in.u16(fields))
        return false;
    for (unsigned f = 0; f < fields; ++f) {
        unsigned char const* h = in.take(9);
        if (!h)
            return false;
        unsigned kind = h[0];
        unsigned word = rd32(h + 1);
        unsigned count = rd16(h + 5);
        static unsigned const types[] = {BoolType, U32Type, StringType, RawType, MessageType};
        if (kind < 1 || kind > 5)
            return false;
        unsigned ns;
        switch ((word >> 24) & 0xF) {
        case 1:
            ns = 0xFE;
            break;
        case 2:
            ns = 0xFD;
            break;
        case 3:
            ns = 0xFF;
            break;
        default:
            ns = 0;
            break;
        }
        unsigned type = types[kind - 1];
        unsigned key = (word & 0xFFFF) | (ns << 16) | type;

        if (count == 1) {
            switch (kind) {
            case 1: {
                unsigned char const* at = in.take(1);
                if (!at)
                    return false;
                m.setBool(key, at[0] != 0);
                break;
            }
            case 2: {
                unsigned char const* at = in.take(4);
                if (!at)
                    return false;
                m.setU32(key, rd32(at));
                break;
            }
            default: {
                unsigned length;
                unsigned char const* data = in.counted(length);
                if (!data)
                    return false;
                if (kind == 3) {
                    // The length counts a terminating zero.
                    m.setString(key, string(reinterpret_cast<char const*>(data), length ? length - 1 : 0));
                } else if (kind == 4) {
                    m.setRaw(key, bytes(data, data + length));
                } else {
                    m.setMessage(key, flat_message(data, length));
                }
                break;
            }
            }
            continue;
        }

        key |= ArrayBit;
        switch (kind) {
        case 1: {
            unsigned char const* at = in.take(count);
            if (!at)
                return false;
            vector<unsigned char> v(at, at + count);
            for (unsigned i = 0; i < count; ++i)
                v[i] = v[i] ? 1 : 0;
            m.setBoolArray(key, v);
            break;
        }
        case 2: {
            unsigned char const* at = in.take(4 * size_t(count));
            if (!at)
                return false;
            vector<unsigned> v(count);
            for (unsigned i = 0; i < count; ++i)
                v[i] = rd32(at + 4 * i);
            m.setU32Array(key, v);
            break;
        }
        default: {
            if (size_t(count) * 2 > in.n)
                return false;
            auto fill = [&](auto& v) -> bool {
                v.resize(count);
                for (unsigned i = 0; i < count; ++i) {
                    unsigned length;
                    unsigned char const* data = in.counted(length);
                    if (!data)
                        return false;
                    assignBytes(v[i], data, length);
                }
                return true;
            };
            if (kind == 3) {
                vector<string> v;
                if (!fill(v))
                    return false;
                m.setStringArray(key, v);
            } else if (kind == 4) {
                vector<bytes> v;
                if (!fill(v))
                    return false;
                m.setRawArray(key, v);
            } else {
                vector<flat_message> v;
                if (!fill(v))
                    return false;
                m.setMessageArray(key, v);
            }
            break;
        }
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- packed arrays

MessageArrayNode::ValueNode(MessageArrayNode const& other)
    : Node(other), value(other.value), packedSize(other.packedSize), packedCount(other.packedCount)
{
    if (other.packed) {
        packed = static_cast<unsigned char*>(malloc(packedSize));
        if (!packed)
            fatalAbort("zq::message node out of memory");
        memcpy(packed, other.packed, packedSize);
    }
}

MessageArrayNode::~ValueNode() { free(packed); }

void MessageArrayNode::unpack()
{
    unsigned char* elements = packed;
    packed = nullptr;
    unpackElements(value, elements, packedCount, packedCount);
    free(elements);
    packedSize = 0;
    packedCount = 0;
}

void MessageArrayNode::pack(unsigned char const* elements, size_t size, unsigned count)
{
    value.clear();
    free(packed);
    packed = nullptr;
    packedSize = 0;
    packedCount = 0;
    if (count == 0)
        return;
    packed = static_cast<unsigned char*>(malloc(size));
    if (!packed)
        fatalAbort("zq::message node out of memory");
    memcpy(packed, elements, size);
    packedSize = size;
    packedCount = count;
}

bool message::unflatten(void const* data, unsigned length, int mode)
{
    detach();
    Input in = {static_cast<unsigned char const*>(data), length};
    if (mode != 2) {
        if (length == 0) {
            if (mode == 0)
                delete b->verbatim, b->verbatim = nullptr;
            return true;
        }
        unsigned first;
        if (!in.u16(first))
            return false;
        if (first != Magic) {
            if (first >= 256)
                return false;
            bool ok = readOlderForm(*this, Input {static_cast<unsigned char const*>(data), length});
            if (ok)
                delete b->verbatim, b->verbatim = nullptr;
            return ok;
        }
    }
    if (mode == 1) {
        if (!b->verbatim)
            b->verbatim = new vector<unsigned char>();
        b->verbatim->clear();
        return readFields<true>(b, in);
    }
    if (!readFields<false>(b, in))
        return false;
    delete b->verbatim, b->verbatim = nullptr;
    return true;
}

}  // namespace zq
