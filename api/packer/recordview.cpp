#include "api/packer/recordview.h"

#include <string.h>

// How a field of each type code (the id's top five bits) measures, for the
// pass over a record shaped as the one before: its layout in either form, as
// zq::flat::sizeAt reads it. Arrays of counted elements and the codes of no
// type take the careful pass.
struct Step {
    zq::flat::ValueForm longForm, shortForm;

    bool careful() const { return longForm.form >= zq::flat::Form::CountedArray; }
    zq::flat::ValueForm form(bool isShort) const { return isShort ? shortForm : longForm; }
};
static_assert(sizeof(Step) == 4, "a step rides in the high half of a plan entry");
// The steps by type code, from the flat form's own layouts.
constexpr Step stepOf(unsigned code)
{
    return {zq::flat::valueForm(code << 27), zq::flat::valueForm(code << 27 | zq::ShortBit)};
}
struct StepTable {
    Step at[32];
};
constexpr StepTable makeSteps()
{
    StepTable t {};
    for (unsigned code = 0; code < 32; ++code)
        t.at[code] = stepOf(code);
    return t;
}
constexpr StepTable kSteps = makeSteps();

// The bytes of a counted value's length or an array's count.
constexpr unsigned lengthBytes(zq::flat::ValueForm f)
{
    return f.form == zq::flat::Form::Counted ? f.size : f.form == zq::flat::Form::FixedArray ? 2 : 0;
}

// How openAsBefore reads the bytes after a run's last length or count
// without asking its form: from the 2 bytes that end where the length ends,
// shifted right by lengthShift (8 when it is the one byte), masked by
// lengthMask, shifted left by shift (from an array's count to its bytes).
struct Replay {
    unsigned char lengthShift, shift;
    unsigned short lengthMask;
};
constexpr Replay replayOf(zq::flat::ValueForm f)
{
    bool oneByte = lengthBytes(f) == 1;
    return {static_cast<unsigned char>(oneByte ? 8 : 0),
        static_cast<unsigned char>(f.form == zq::flat::Form::FixedArray ? f.size : 0),
        static_cast<unsigned short>(oneByte ? 0xFF : 0xFFFF)};
}

// The replay reads what sizeAt, the one measure, reads: for every layout
// with a length or count, and lengths from the least to the most.
constexpr bool replaysAsMeasured()
{
    for (unsigned i = 0; i < 64; ++i) {
        zq::flat::ValueForm f = zq::flat::valueForm((i >> 1) << 27 | (i & 1) * zq::ShortBit);
        unsigned n = lengthBytes(f);
        if (f.form != zq::flat::Form::Counted && f.form != zq::flat::Form::FixedArray)
            continue;
        for (unsigned length : {0u, 1u, 0x7Fu, 0xFFu, 0x100u, 0x1234u, 0xFFFFu}) {
            if (n == 1 && length > 0xFF)
                continue;
            // The value's length or count ends at bytes + 2, with a byte of
            // what comes before it in front.
            unsigned char bytes[2] = {0xA5, 0x5A};
            for (unsigned k = 0; k < n; ++k)
                bytes[2 - n + k] = static_cast<unsigned char>(length >> (8 * k));
            Replay r = replayOf(f);
            size_t replayed = ((size_t(zq::flat::rd16(bytes)) >> r.lengthShift) & r.lengthMask) << r.shift;
            if (replayed != zq::flat::sizeAt(f, bytes + 2 - n) - n)
                return false;
        }
    }
    return true;
}
static_assert(replaysAsMeasured(), "openAsBefore reads a length as sizeAt does");

bool RecordView::open(void const* bytes, unsigned size)
{
    data = static_cast<unsigned char const*>(bytes);
    length = size;
    // A record laid out as the one before is read with the fewest steps.
    if (!runs.empty() && size >= 2 && rd16(data) == zq::flat::Magic && openAsBefore(size)) {
        used = unsigned(guesses.size());
        if (!tableReady)
            buildTable();
        ok = true;
        return true;
    }
    return openCarefully(size);
}

bool RecordView::openCarefully(unsigned size)
{
    ok = false;
    used = 0;
    if (size == 0) {
        ok = true;  // an empty message: a shape of no fields
        plan.clear();
        newShape();
        return true;
    }
    if (size < 2 || rd16(data) != zq::flat::Magic)
        return fail();
    // Room for as many fields as the bytes can hold, once per view: the
    // passes below then store without asking.
    unsigned most = (size - 2) / 4;
    if (fields.size() < most)
        fields.resize(most);
    unsigned* out = fields.data();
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
        if ((id & ~zq::ShortBit) != unsigned(step) || s.careful())
            break;
        // A fixed size waits for nothing but the short bit; only a counted
        // value or an array waits for its length, which the loop's bound
        // leaves room for.
        size_t valueSize = zq::flat::sizeAt(s.form((id & zq::ShortBit) != 0), p + at + 4);
        out[n++] = unsigned(at + 4);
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
        size_t valueSize;
        if (!zq::flat::measureValue(id, p + at, size - at, valueSize))
            return fail();
        // The short bit is the value's form, not the key's.
        same = same && n < planned && (id & ~zq::ShortBit) == unsigned(steps[n]);
        out[n++] = unsigned(at);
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
            unsigned key = keyAt(i);
            Step s = kSteps.at[key >> 27];
            uint32_t high;
            memcpy(&high, &s, 4);
            plan[i] = uint64_t(high) << 32 | key;
        }
    } else if (!tableReady) {
        buildTable();
    }
    rememberLayout();
    ok = true;
    return true;
}

bool RecordView::openAsBefore(unsigned size)
{
    // fields holds as many as the record before had: it only grows.
    unsigned* out = fields.data();
    unsigned char const* p = data;
    Guess const* g = guesses.data();
    size_t base = 2;  // where the run starts
    unsigned differs = 0;
    for (Run const& r : runs) {
        // The run's ids and length lie inside the record before any is
        // read; whether each field is the one guessed is asked once, at the
        // end, of all of them.
        size_t end = base + r.extent;
        if (end > size)
            return false;
        for (unsigned k = r.count; k > 0; --k, ++g, ++out) {
            size_t at = base + g->rel;
            differs |= (rd32(p + at - 4) ^ g->id) & g->mask;
            *out = unsigned(at);
        }
        base = end + (((size_t(rd16(p + end - 2)) >> r.lengthShift) & r.lengthMask) << r.shift);
    }
    return differs == 0 && base == size;
}

void RecordView::rememberLayout()
{
    guesses.resize(used);
    runs.clear();
    size_t base = 2;
    Run run {0, 0, 0, 0, 0};
    for (unsigned i = 0; i < used; ++i) {
        unsigned at = fields[i];
        unsigned id = rd32(data + at - 4);
        Step s = kSteps.at[id >> 27];
        zq::flat::ValueForm form = s.form((id & zq::ShortBit) != 0);
        Guess& g = guesses[i];
        g.id = id;
        g.rel = unsigned(at - base);
        ++run.count;
        switch (form.form) {
        case zq::flat::Form::Fixed:
            // A form that does not change the size is not asked for: a
            // bool's short bit is its value.
            g.mask = s.longForm.size == s.shortForm.size ? ~zq::ShortBit : ~0u;
            run.extent = g.rel + unsigned(zq::flat::sizeAt(form, data + at));
            continue;
        case zq::flat::Form::Counted:
            g.mask = ~0u;
            break;
        case zq::flat::Form::FixedArray:
            // A 2-byte count in either form.
            g.mask = ~zq::ShortBit;
            break;
        default:
            runs.clear();
            return;
        }
        // The run ends with this field's length.
        Replay replay = replayOf(form);
        run.extent = g.rel + lengthBytes(form);
        run.lengthShift = replay.lengthShift;
        run.lengthMask = replay.lengthMask;
        run.shift = replay.shift;
        runs.push_back(run);
        base = at + zq::flat::sizeAt(form, data + at);
        run = Run {0, 0, 0, 0, 0};
    }
    if (run.count)
        runs.push_back(run);
}

void RecordView::buildTable()
{
    // At most a quarter full, so that most keys have a place of their own.
    unsigned bits = 4;
    while (bits < 31 && (size_t(1) << bits) < 4 * size_t(used))
        ++bits;
    tableMask = (1u << bits) - 1;
    // A few ways of taking a place from a key's hash are tried, while that
    // costs little, for one where no key waits behind another.
    unsigned tries = used <= 64 ? 8 : 1;
    for (unsigned t = 0; t < tries; ++t) {
        tableShift = 32 - bits - t;
        table.assign(size_t(tableMask) + 1, Slot {0, kAbsent});
        bool apart = true;
        // In order, so that the last field of a key takes its place.
        for (unsigned f = 0; f < used; ++f) {
            unsigned key = keyAt(f);
            unsigned i = slotOf(key);
            while (table[i].index != kAbsent && table[i].key != key) {
                apart = false;
                i = (i + 1) & tableMask;
            }
            table[i] = Slot {key, f};
        }
        if (apart)
            break;
    }
    tableReady = true;
    slots = table.data();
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
    tableReady = false;
    slots = kNoTable;
    tableShift = 0;
    tableMask = 0;
    runs.clear();
}

zq::message RecordView::toMessage() const { return zq::message(data, length); }

unsigned RecordView::findFurther(unsigned key) const
{
    if (tableReady) {
        // An empty place ends the search: the key is not in the record.
        for (unsigned i = slotOf(key);; i = (i + 1) & tableMask) {
            Slot s = table[i];
            if (s.key == key || s.index == kAbsent)
                return s.index == kAbsent ? 0 : fields[s.index];
        }
    }
    // The last field of a key wins, as when the reader stores them.
    for (unsigned i = used; i-- > 0;)
        if (keyAt(i) == key)
            return fields[i];
    return 0;
}

bool RecordView::hasScalar(unsigned id) const
{
    unsigned type = id & zq::TypeMask;
    if ((type & zq::ArrayBit) || type < zq::U64Type || type > zq::RawType)
        return false;
    return find(fieldKey(id, type)) != 0;
}

zq::addr6 RecordView::getAddr6(unsigned id) const
{
    zq::addr6 none {};
    return getAddr6(id, none);
}

zq::addr6 RecordView::getAddr6(unsigned id, zq::addr6 const& def) const
{
    unsigned at = find(fieldKey(id, zq::Addr6Type));
    if (!at)
        return def;
    zq::addr6 a;
    memcpy(a.bytes, data + at, 16);
    return a;
}

string RecordView::getString(unsigned id, string const& def) const
{
    // Returned by name, not through ?: with def, which would copy it.
    string out;
    if (readString(id, out))
        return out;
    return def;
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
    return (id & zq::ArrayBit) && find(fieldKey(id, id & zq::TypeMask)) != 0;
}

vector<unsigned char> RecordView::getBoolArrayRef(unsigned id) const
{
    vector<unsigned char> out;
    if (unsigned at = find(fieldKey(id, zq::BoolArrayType))) {
        unsigned n = rd16(data + at);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i)
            out[i] = data[at + 2 + i] ? 1 : 0;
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
    unsigned at = find(fieldKey(id, zq::U32ArrayType));
    if (!at)
        return false;
    unsigned n = rd16(data + at);
    if (out.size() != n)
        out.resize(n);
    for (unsigned i = 0; i < n; ++i)
        out[i] = rd32(data + at + 2 + 4 * size_t(i));
    return true;
}

vector<unsigned long long> RecordView::getU64ArrayRef(unsigned id) const
{
    vector<unsigned long long> out;
    if (unsigned at = find(fieldKey(id, zq::U64ArrayType))) {
        unsigned n = rd16(data + at);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i)
            out[i] = rd64(data + at + 2 + 8 * size_t(i));
    }
    return out;
}

vector<zq::addr6> RecordView::getAddr6ArrayRef(unsigned id) const
{
    vector<zq::addr6> out;
    if (unsigned at = find(fieldKey(id, zq::Addr6ArrayType))) {
        unsigned n = rd16(data + at);
        out.resize(n);
        if (n)
            memcpy(out.data(), data + at + 2, 16 * size_t(n));
    }
    return out;
}

template <class T> vector<T> RecordView::countedElements(unsigned key) const
{
    vector<T> out;
    unsigned at = find(key);
    if (!at)
        return out;
    // open() checked that every element lies inside the record.
    unsigned n = rd16(data + at);
    unsigned char const* p = data + at + 2;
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
