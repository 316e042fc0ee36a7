/*
 * Builds list slots from descriptions, stores their values in records and moves them to and from
 * messages. A constructor reads the keys and sets a packer; realize then reserves the list's room
 * in the owner's record and lays out one element in a small record of its own. An accessor does
 * the work on single elements, and convertors and filters are built from it and the element slot.
 * The generic list keeps whole records in a byte vector, number lists an Array, and fixed kinds
 * the storage their ListKind selects. A tuple joins two such lists. The table at the end names the
 * makers.
 */
#include "gen/slots/multi.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/address.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "core/trace.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

typedef ValuePair<Array> ArrayPair;
typedef vector<Raw> RawList;
typedef ValuePair<RawList> RawListPair;

// "defsize" comes from the device: new records never hold more than this
// many elements, whatever it asks.
constexpr uint32_t kMaxInitialElements = 4096;

// Rounds n up to a multiple of to, which must not be 0: 10 to a multiple of 4 is (10 + 3) / 4 * 4
// = 12, and 12 stays 12.
uint32_t roundUp(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

// The byte place of a member packer's value: the type hands it the record
// plus the slot's offset.
void* at(void* record, Slot const* slot) { return static_cast<char*>(record) + slot->offset; }

// One element constructed by an accessor, aligned for any value, destroyed
// on leaving the scope.
class Element {
public:
    // The buffer is counted in 8-byte words to get their alignment: an element of 12 bytes takes
    // (12 + 7) / 8 = 2 words. The accessor must outlive this object, since the destructor calls
    // it.
    explicit Element(IArrayAccessor* accessor) : accessor(accessor), words((accessor->elementSize() + 7) / 8)
    {
        accessor->construct(data());
    }
    ~Element() { accessor->destroy(data()); }
    Element(Element const&) = delete;
    Element& operator=(Element const&) = delete;
    void* data() { return words.begin(); }

private:
    IArrayAccessor* accessor;
    vector<uint64_t> words;
};

// A list copied element by element through its accessor.
void copyElements(IArrayAccessor* accessor, void* destination, void const* source)
{
    // Copying a list onto itself must stop here, because the clear below would empty the source
    // before it is read.
    if (destination == source)
        return;
    accessor->clear(destination);
    // One constructed element serves every round: elementAt assigns into it and append puts its
    // value into the destination.
    Element e(accessor);
    for (unsigned i = 0, n = accessor->count(source); i < n; ++i) {
        accessor->elementAt(source, i, e.data());
        accessor->append(destination, e.data());
    }
}

}  // namespace

// The element's own layout: the members it asked for, in one record of its
// own, starting at 0.
struct SMulti::ElementLayout : SlotMaster, IBase {
    void addMember(Slot* slot, uint32_t bytes, bool construct, bool destruct) override
    {
        // The alignment is derived from the byte count, as the slot does not state one: 1 byte
        // gets 1, 2 or 3 bytes get 2, 4 or more get 4, and 8 or more get pointer alignment where
        // pointers are wider than 4 bytes.
        uint32_t align = bytes >= 8 && alignof(void*) > 4 ? uint32_t(alignof(void*))
            : bytes > 3                                   ? 4
            : bytes > 1                                   ? 2
                                                          : 1;
        if (align > largest)
            largest = align;
        // With 5 bytes used, a member of 8 bytes aligned to 8 lands at offset 8 and size becomes
        // 16. The offset counts from the start of the element, not of the owner's record.
        slot->offset = int32_t(roundUp(size, align));
        size = uint32_t(slot->offset) + bytes;
        members.push_back(slot);
        // The two lists are kept apart because a slot may need one step without the other; a slot
        // in neither relies on the zero fill of construct.
        if (construct)
            constructed.push_back(slot);
        if (destruct)
            destructed.push_back(slot);
    }
    void addPacked(Slot* slot, bool, bool) override
    {
        // Slots without a packer are left out here, so the loops of MultiFieldPacker can call
        // packer without a check.
        if (slot->packer)
            packed.push_back(slot);
    }
    // Elements follow each other in one byte vector: each starts aligned.
    uint32_t elementSize() const { return roundUp(size ? size : 1, largest > 4 ? largest : 4); }

    // All four lists point to slots that the layout does not own. A size of 17 with largest 8
    // gives elements of 24 bytes, and an empty layout still gives 4, so dividing by the element
    // size is possible.
    vector<Slot*> members, constructed, destructed, packed;
    uint32_t size = 0;
    uint32_t largest = 1;
};

namespace {

typedef SMulti::ElementLayout Layout;

// Elements of "multi": records of the element's layout one after the other
// in a byte vector.
class RecordListAccessor : public IArrayAccessor {
public:
    // The element size is taken once, so the layout must be complete by now; SMulti::realize calls
    // layOutElement first for this reason.
    explicit RecordListAccessor(Layout* layout) : layout(layout), size(layout->elementSize()) {}
    unsigned elementSize() override { return size; }
    void construct(void* element) override
    {
        // Zeroes the whole record first, since slots that asked for no construction start from
        // zero bytes.
        memset(element, 0, size);
        for (Slot* s : layout->constructed)
            s->ctor(element);
    }
    void destroy(void* element) override
    {
        for (Slot* s : layout->destructed)
            s->dtor(element);
    }
    // A byte length that is not a whole number of elements counts the whole
    // ones only.
    unsigned count(void const* array) override { return unsigned(bytes(array).size() / size); }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        // Past the end, out keeps what it held; the caller gets no sign of it.
        if (index >= count(array))
            return;
        copyRecord(out, bytes(array).begin() + size_t(index) * size);
    }
    void clear(void* array) override
    {
        Raw& b = bytes(array);
        // Each record is destroyed before the bytes go, because the byte vector knows nothing of
        // the texts or vectors that the records own.
        for (unsigned i = 0, n = count(array); i < n; ++i)
            destroy(b.begin() + size_t(i) * size);
        b.clear();
    }
    void append(void* array, void const* element) override
    {
        Raw& b = bytes(array);
        // Starts at the end of the last whole element: with elements of 12 bytes and 30 bytes
        // stored, at is 24, the vector grows to 36, and construct overwrites the 6 stray bytes.
        size_t at = b.size() / size * size;
        b.resize(at + size, 0);
        // Taken after resize, which may move the storage.
        unsigned char* stored = b.begin() + at;
        // The new place must hold a constructed record before copyRecord, since the slots' copy
        // assigns to existing values.
        construct(stored);
        copyRecord(stored, element);
    }

private:
    static Raw& bytes(void* array) { return *static_cast<Raw*>(array); }
    static Raw const& bytes(void const* array) { return *static_cast<Raw const*>(array); }
    void copyRecord(void* destination, void const* source)
    {
        // Copies member by member rather than with memcpy, so that a value owning memory is copied
        // by its slot and two records do not share it. Both pointers are starts of records; each
        // slot applies its own offset.
        for (Slot* s : layout->members)
            s->copy(destination, source);
    }

    // A counted reference: the accessor keeps the layout in memory even after the slot has
    // released its own.
    Reference<Layout> layout;
    uint32_t const size;
};

// The list of "multi" as a message array, each element a message packed by
// the element's own member packers.
class MultiFieldPacker : public MemberPacker {
public:
    MultiFieldPacker(member const& m, uint32_t field, uint32_t enable, bool opt)
        : MemberPacker(m, field), enableKey(optionalKey(enable, zq::BoolType)), opt(opt)
    {
    }
    // The packer is made while the keys are read, before any element layout exists. Until realize
    // calls this, accessor is null and packing, unpacking and copying do nothing.
    void bind(Layout* elementLayout, IArrayAccessor* elementAccessor)
    {
        layout = elementLayout;
        accessor = elementAccessor;
    }
    void unpack(zq::message const& msg, void* record) override
    {
        Raw* list = value<Raw>(record);
        if (!list || !accessor)
            return;
        if (!msg.hasArray(listKey())) {
            // With no array in the message, a list that is not optional keeps its elements. An
            // optional one is emptied, unless it has an enable field for which getBool yields
            // true.
            if (!opt || (enableKey != kNoField && msg.getBool(enableKey, true)))
                return;
            if (isTraced(this))
                logStream << "MultiField " << (void const*)record << " no value " << endl;
            accessor->clear(list);
            return;
        }
        vector<zq::flat_message> const& items = msg.getMessageArrayRef(listKey());
        // The message's array replaces the list; without this the new elements would be added
        // behind the old ones.
        accessor->clear(list);
        if (isTraced(this)) {
            logStream << "MultiField " << (void const*)record << " has value size=" << unsigned(items.size())
                      << endl;
            logStream << "  obj size=" << accessor->elementSize() << endl;
        }
        for (zq::flat_message const& flat : items) {
            zq::message item(flat);
            // A fresh element for each item, so a field missing from one message cannot show the
            // value of the item before it.
            Element e(accessor);
            // The member packers expect the place of their value, so at adds the slot's offset
            // within the element to the start of the record.
            for (Slot* s : layout->packed)
                s->packer->unpack(item, at(e.data(), s));
            accessor->append(list, e.data());
        }
    }
    void pack(zq::message& msg, void const* record) override
    {
        Raw const* list = value<Raw>(record);
        if (!list || !accessor)
            return;
        vector<zq::flat_message>& items = msg.editMessageArray(listKey());
        // The message may already hold an array under this key; its items must not stay in front
        // of the new ones.
        items.clear();
        unsigned n = accessor->count(list);
        for (unsigned i = 0; i < n; ++i) {
            Element e(accessor);
            accessor->elementAt(list, i, e.data());
            zq::message item;
            for (Slot* s : layout->packed)
                s->packer->pack(item, at(e.data(), s));
            items.push_back(zq::flat_message(item));
        }
        if (!opt)
            return;
        // With an enable field an empty list is sent as an empty array and false. Without one the
        // array is taken out of the message, and unpack reads its absence as an empty list when
        // opt is set.
        if (enableKey != kNoField)
            msg.setBool(enableKey, n > 0);
        else if (n == 0)
            eraseField(msg, listKey());
    }
    bool has(zq::message const& msg) override { return msg.hasArray(listKey()); }
    void erase(zq::message& msg) override { eraseField(msg, listKey()); }
    void setValue(void* record, void const* from) override
    {
        // The caller's list must have the same record layout as this one, since both sides are
        // read through the same accessor.
        if (Raw* list = value<Raw>(record))
            if (accessor)
                copyElements(accessor.get(), list, from);
    }
    void getValue(void const* record, void* to) override
    {
        if (Raw const* list = value<Raw>(record))
            if (accessor)
                copyElements(accessor.get(), to, list);
    }

private:
    uint32_t listKey() const { return key(zq::MessageArrayType); }
    uint32_t const enableKey;
    bool const opt;
    Reference<Layout> layout;
    Reference<IArrayAccessor> accessor;
};

// A number list with "showdef": the byte after the list says whether the
// last message carried it (1), the type's defaults filled it (2), or
// neither (0).
class DefaultValuePacker : public MemberPacker {
public:
    // Takes no field itself: the inner packer knows the field, and this class adds just the state
    // byte.
    DefaultValuePacker(member const& m, IMemberPacker* inner) : MemberPacker(m, kNoField), inner(inner) {}
    void unpack(zq::message const& msg, void* record) override
    {
        inner->unpack(msg, record);
        // Sets the state anew with each message, so an earlier 2 does not last: a message with the
        // list gives 1, one without it gives 0 and lets unpackNested fill in defaults.
        state(record) = inner->has(msg) ? 1 : 0;
    }
    void unpackNested(zq::message const& defaults, void* record) override
    {
        // Defaults count only after unpack has left the state at 0. Once one set of defaults has
        // filled the list the state is 2, so a further set is ignored.
        if (state(record) != 0 || !inner->has(defaults))
            return;
        inner->unpack(defaults, record);
        state(record) = 2;
    }
    void pack(zq::message& msg, void const* record) override { inner->pack(msg, record); }
    bool has(zq::message const& msg) override { return inner->has(msg); }
    void erase(zq::message& msg) override { inner->erase(msg); }
    void setValue(void* record, void const* from) override { inner->setValue(record, from); }
    void getValue(void const* record, void* to) override { inner->getValue(record, to); }

private:
    unsigned char& state(void* record) const
    {
        // This is the extra byte that SMultiNumber::valueSize reserves with showDef. Without that
        // byte the reference would reach into whatever follows the list in the record.
        return *(static_cast<unsigned char*>(record) + mbr.offset + sizeof(Array));
    }
    Reference<IMemberPacker> inner;
};

// The stored value of each fixed-accessor kind.
struct Storage {
    // Size, member type and the three operations must all speak of the same C++ type; storageOf
    // fills them from one T to keep them together.
    uint32_t size;
    member_type* (*type)();
    void (*make)(void* value);
    void (*unmake)(void* value);
    void (*assign)(void* destination, void const* source);
};

// Placement new: value must point to raw memory of the right size and alignment, and unmakeValue
// must run before that memory is reused or freed.
template <class T> void makeValue(void* value) { new (value) T(); }
template <class T> void unmakeValue(void* value) { static_cast<T*>(value)->~T(); }
template <class T> void assignValue(void* destination, void const* source)
{
    *static_cast<T*>(destination) = *static_cast<T const*>(source);
}
// Types without a member type of their own are described by their size alone.
template <class T> member_type* genericType() { return mbr_type_generic(sizeof(T)); }
template <class T> constexpr Storage storageOf(member_type* (*type)() = genericType<T>)
{
    return Storage {sizeof(T), type, makeValue<T>, unmakeValue<T>, assignValue<T>};
}

// Chooses the C++ type a list is stored as. It must match what accessorFor returns for the same
// kind, because the accessor works on the stored value through an untyped pointer.
Storage storageFor(ListKind kind)
{
    switch (kind) {
    case ListKind::Ip6Addr:
        return storageOf<vector<IPv6Address>>();
    case ListKind::Network6:
        return storageOf<vector<IPv6Prefix>>();
    case ListKind::NumberRange:
    case ListKind::Network:
    case ListKind::TristateArray:
        return storageOf<ArrayPair>();
    case ListKind::MacNetwork:
        return storageOf<RawListPair>();
    case ListKind::BigNumber:
        return storageOf<BigArray>(mbr_type_BigArray);
    case ListKind::Bits:
    case ListKind::Tristate:
        return storageOf<NumberPair>(mbr_type_NumberPair);
    case ListKind::String:
        return storageOf<vector<string>>(mbr_type_StringArray);
    case ListKind::Raw:
        return storageOf<RawList>();
    }
    return storageOf<NumberPair>(mbr_type_NumberPair);
}

// Lists that share a storage type can still need different accessors: Network and TristateArray
// are both an ArrayPair, but one is read as word pairs and the other by the address accessor.
IArrayAccessor* accessorFor(ListKind kind)
{
    switch (kind) {
    case ListKind::Ip6Addr:
        return ipv6ArrayAccessor();
    case ListKind::Network6:
        return ipv6PrefixArrayAccessor();
    case ListKind::NumberRange:
    case ListKind::Network:
        return wordPairArrayAccessor();
    case ListKind::MacNetwork:
        return bytesPairArrayAccessor();
    case ListKind::BigNumber:
        return pairArrayAccessor();
    case ListKind::Bits:
        return bitSetArrayAccessor();
    case ListKind::Tristate:
        return tristateSetArrayAccessor();
    case ListKind::TristateArray:
        return addressArrayAccessor();
    case ListKind::String:
        return stringArrayAccessor();
    case ListKind::Raw:
        return bytesArrayAccessor();
    }
    return nullptr;
}

// The id keys a list kind reads; a field is set when its key is present with
// the right letter.
struct Ids {
    // Takes a pointer to one of the members, so one test serves all three: has(&Ids::second) asks
    // about second.
    bool has(uint32_t Ids::*f) const { return this->*f != kNoField; }
    uint32_t id = kNoField, second = kNoField, optid = kNoField;
};

void readId(JSNode const* c, char letter, uint32_t& field)
{
    // Read into a local first, so an id with the wrong letter leaves field at what it was,
    // normally kNoField.
    uint32_t f;
    if (readFieldId(c, letter, f))
        field = f;
}

}  // namespace

// SMulti

SMulti::SMulti(JSNode const* node)
{
    // The list keys come first, as readIds uses flags such as optional. The derived lists do not
    // pass the node up to this constructor; they run both steps themselves with their own readIds.
    readListKeys(node);
    readIds(node);
}

SMulti::~SMulti()
{
    // Drops the reference taken in layOutElement; a list that was never realized has no layout.
    if (layout)
        layout->release();
}

void SMulti::readListKeys(JSNode const* node, bool elementKey)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        // With elementKey false a "c" key is passed over, and the element has to be set in another
        // way before realize, which asserts it.
        if (jsKeyIs(k, "c") && elementKey) {
            // A second "c" key replaces the element of the first, which would otherwise be lost.
            delete element;
            element = createSlotFromNode(c);
            // A list of nothing is a broken description.
            ASSERT(element);
            JSNode const* opt = c->member("opt");
            elementOptional = opt && keyFlag(opt);
        } else if (jsKeyIs(k, "hideonempty")) {
            hideOnEmpty = keyFlag(c);
        } else if (jsKeyIs(k, "max")) {
            // A "max" that is not a number counts as 256.
            maxCount = c->kind == JSNode::Number ? c->intValue(256) : 256;
        } else if (jsKeyIs(k, "min")) {
            minCount = c->intValue(0);
        } else if (jsKeyIs(k, "showdef")) {
            showDef = keyFlag(c);
        }
    });
}

void SMulti::readIds(JSNode const* node)
{
    uint32_t field = kNoField, enable = kNoField;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            readId(c, 'M', field);
        else if (jsKeyIs(k, "optid"))
            readId(c, 'b', enable);
    });
    // Without an "id" no packer is set, and for the plain "multi" the ASSERT on packer in realize
    // then stops the program.
    if (field != kNoField)
        setPacker(new MultiFieldPacker(valueMember(mbr_type_Raw()), field, enable, optional != 0));
}

void SMulti::attachAccessor(IArrayAccessor* made)
{
    if (!made)
        return;
    if (accessor) {
        // Not ours to keep: one owner only.
        made->addRef();
        made->release();
        return;
    }
    accessor = made;
    accessor->addRef();
}

uint32_t SMulti::valueSize() { return sizeof(Raw); }

uint32_t SMulti::layOutElement()
{
    // Done once: realizing the element again would add its members a second time. Later calls just
    // return the size.
    if (!layout) {
        layout = new Layout;
        layout->addRef();
        element->realize(layout);
    }
    return layout->elementSize();
}

// The generic list has no ready-made accessor. Null tells realize to make one, which it can do
// only when the element has been laid out.
IArrayAccessor* SMulti::createAccessor() { return nullptr; }

void SMulti::realize(SlotMaster* master)
{
    ASSERT(element);
    realizeValue(master, valueSize(), constructed(), constructed(), element->isReadOnly(), optional);
    layOutElement();
    // Accessor and packer meet here: the packer set by readIds is a MultiFieldPacker, which the
    // cast relies on, and it gets the finished layout and the accessor together.
    if (!accessor) {
        // The generic list packs through the element's own packers.
        ASSERT(packer);
        attachAccessor(new RecordListAccessor(layout));
        static_cast<MultiFieldPacker*>(packer)->bind(layout, accessor);
    }
    ASSERT(accessor);
    // A name that begins with "!" turns on tracing for the accessor.
    if (name && name[0] == '!')
        markTraced(accessor);
}

void SMulti::dropCaches()
{
    // The list's convertor and filter are built upon those of the element, so both levels are
    // dropped together.
    ATextSlot::dropCaches();
    if (element)
        element->dropCaches();
}

// Uses offset as it is at the time of the call, so the result is meaningful only once realize has
// placed the slot.
member SMulti::getMbr() { return member(uint32_t(offset), mbr_type_Raw()); }

IConvertor* SMulti::createConvertor()
{
    // A convertor may be asked for before realize; kinds with a ready-made accessor can serve
    // that, while the generic list returns null until it is realized.
    if (!accessor)
        attachAccessor(createAccessor());
    if (!accessor || !element || !element->getConvertor())
        return nullptr;
    return arrayConvertor(accessor, element->getConvertor(), elementOptional != 0);
}

IFilter* SMulti::createFilterFor(IEnum*)
{
    if (!accessor)
        attachAccessor(createAccessor());
    IFilter* one = element && accessor ? element->getFilter() : nullptr;
    // The element's filter is applied to the elements of the list at getMbr; an element without a
    // filter leaves the list without one.
    return one ? arrayFilter(getMbr(), accessor, one) : nullptr;
}

void SMulti::makeValue(void* value) { new (value) Raw(); }

void SMulti::unmakeValue(void* value)
{
    // The elements are destroyed through the accessor first, because ~Raw frees the bytes but not
    // what the records in them own.
    if (accessor)
        accessor->clear(value);
    static_cast<Raw*>(value)->~Raw();
}

// Element by element: the element records may own texts and vectors.
void SMulti::copyValue(void* destination, void const* source)
{
    if (accessor)
        copyElements(accessor, destination, source);
}

// SMultiNumber

SMultiNumber::SMultiNumber(JSNode const* node, bool elementKey)
{
    // The order matters: readListKeys sets showDef, and id and idBool look at it when they decide
    // whether to wrap the packer.
    readListKeys(node, elementKey);
    readIds(node);
}

void SMultiNumber::readIds(JSNode const* node)
{
    JSNode const* idNode = nullptr;
    uint32_t enable = kNoField;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            idNode = c;
        else if (jsKeyIs(k, "optid"))
            readId(c, 'b', enable);
        else if (jsKeyIs(k, "defsize"))
            defSize = c->intValue(0);
    });
    // A list without an "id" is allowed: it gets no packer, and unlike the generic list its
    // realize does not ask for one.
    if (!idNode)
        return;
    uint32_t field;
    // The letter decides the message form: U is an array of numbers and B an array of booleans.
    // Both are stored in the same Array.
    if (readFieldId(idNode, 'U', field))
        id(field, enable, optional != 0);
    else if (readFieldId(idNode, 'B', field))
        idBool(field);
    else
        // A number list read from something else is a broken description.
        ASSERT(false);
}

void SMultiNumber::id(uint32_t field, uint32_t enable, bool clear)
{
    setPacker(createU32ArrayPacker(valueMember(mbr_type_Array()), field, enable, clear));
    // Wraps the packer just set. The wrapper takes its own reference while it is constructed,
    // before setPacker puts it in the place of the inner one.
    if (showDef)
        setPacker(new DefaultValuePacker(valueMember(mbr_type_Array()), packer));
}

void SMultiNumber::idBool(uint32_t field)
{
    setPacker(createBoolArrayPacker(valueMember(mbr_type_Array()), field));
    if (showDef)
        setPacker(new DefaultValuePacker(valueMember(mbr_type_Array()), packer));
}

SMultiIpAddr::SMultiIpAddr(JSNode const* node)
{
    readListKeys(node);
    readIds(node);
}

// Addresses are sent as they are: no enable field, no clearing.
void SMultiIpAddr::readIds(JSNode const* node)
{
    // The base reads all keys, including "defsize" and a boolean id; for a U id the packer it made
    // is then replaced by one without enable field and clearing.
    SMultiNumber::readIds(node);
    JSNode const* idNode = node ? node->member("id") : nullptr;
    uint32_t field;
    if (idNode && readFieldId(idNode, 'U', field)) {
        setPacker(createU32ArrayPacker(valueMember(mbr_type_Array()), field, kNoField, false));
        if (showDef)
            setPacker(new DefaultValuePacker(valueMember(mbr_type_Array()), packer));
    }
}

// With showDef one byte follows the list, which is where DefaultValuePacker keeps its state.
uint32_t SMultiNumber::valueSize() { return sizeof(Array) + (showDef ? 1 : 0); }

IArrayAccessor* SMultiNumber::createAccessor() { return arrayAccessor(initial); }

void SMultiNumber::realize(SlotMaster* master)
{
    ASSERT(element);
    // Comes before the room is reserved, unlike in the other lists, since the scratch record needs
    // the element's size and offset.
    layOutElement();
    // New lists start with elements as the element's own new value.
    vector<uint64_t> scratch((layout->size + 7) / 8 + 1, 0);
    // Constructs the element in the zeroed scratch record, copies its starting value into initial
    // and destroys it again, so nothing it may own is left behind.
    element->ctor(scratch.begin());
    memcpy(&initial, reinterpret_cast<char*>(scratch.begin()) + element->offset, sizeof initial);
    element->dtor(scratch.begin());
    // Must follow the copy into initial, because createAccessor passes that value on.
    attachAccessor(createAccessor());
    realizeValue(master, valueSize(), true, true, element->isReadOnly(), optional);
    if (name && name[0] == '!')
        markTraced(accessor);
}

member SMultiNumber::getMbr() { return member(uint32_t(offset), mbr_type_Array()); }

member SMultiNumber::defaultValueMember()
{
    // Names the state byte behind the list; without showDef there is no such byte and the member
    // is empty.
    return showDef ? member(uint32_t(offset) + sizeof(Array), mbr_type_generic(1)) : member();
}

void SMultiNumber::makeValue(void* value)
{
    // The smallest of defSize, maxCount and the cap wins: 10000 with a maximum of 256 gives 256,
    // and 10000 with a maximum of 20000 gives 4096.
    uint32_t n = defSize < maxCount ? defSize : maxCount;
    if (n > kMaxInitialElements)
        n = kMaxInitialElements;
    Array* list = new (value) Array();
    list->assign(n, initial);
    // The record's memory is raw here, so the state has to be set: 0 says that neither a message
    // nor defaults have filled the list.
    if (showDef)
        static_cast<unsigned char*>(value)[sizeof(Array)] = 0;
}

void SMultiNumber::unmakeValue(void* value) { static_cast<Array*>(value)->~Array(); }

void SMultiNumber::copyValue(void* destination, void const* source)
{
    *static_cast<Array*>(destination) = *static_cast<Array const*>(source);
    // The state travels with the list, so a copied record still tells where its elements came
    // from. Without showDef the byte belongs to something else and must not be touched.
    if (showDef)
        static_cast<unsigned char*>(destination)[sizeof(Array)] =
            static_cast<unsigned char const*>(source)[sizeof(Array)];
}

// SMultiList

SMultiList::SMultiList(ListKind kind, JSNode const* node) : kind(kind)
{
    readListKeys(node);
    readIds(node);
}

void SMultiList::readIds(JSNode const* node)
{
    // Works in three steps: choose the letters and the name of the second key by kind, collect the
    // ids, then make the packer that fits the kind and the ids found.
    Ids ids;
    // The letters of "id", of the second id ("id2", "maskid" or "oid") and
    // of the enable field.
    char first = 'U', second = 'U';
    // These starting values are the ones Network keeps: U for both ids, and "maskid" as the second
    // key. The other cases change what differs; Network6, for one, reads an A id beside a U mask.
    char const* secondKey = "maskid";
    switch (kind) {
    case ListKind::Ip6Addr:
        first = 'A';
        break;
    case ListKind::NumberRange:
        secondKey = "id2";
        break;
    case ListKind::Network6:
        first = 'A';
        break;
    case ListKind::MacNetwork:
        first = second = 'R';
        break;
    case ListKind::BigNumber:
        first = 'Q';
        break;
    case ListKind::Bits:
    case ListKind::Tristate:
        first = second = 'u';
        break;
    case ListKind::TristateArray:
        secondKey = "oid";
        break;
    case ListKind::String:
        first = 'S';
        break;
    case ListKind::Raw:
        first = 'R';
        break;
    case ListKind::Network:
        break;
    }
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            readId(c, first, ids.id);
        else if (jsKeyIs(k, secondKey))
            readId(c, second, ids.second);
        else if (jsKeyIs(k, "optid"))
            readId(c, 'b', ids.optid);
    });
    if (!ids.has(&Ids::id))
        return;
    member m = getMbr();
    // A packer is handed the record plus the slot's offset. For a slot at 24, a member that also
    // said 24 would point 48 bytes into the record.
    m.offset = 0;
    // Whether a valid second id was found; one with the wrong letter counts as missing.
    bool both = ids.has(&Ids::second);
    IMemberPacker* made = nullptr;
    switch (kind) {
    case ListKind::Ip6Addr:
        made = createAddr6ArrayPacker(m, ids.id);
        break;
    case ListKind::NumberRange:
    case ListKind::Network:
        // With two ids the halves of the pairs travel in two arrays; with one id they lie
        // interleaved in a single array, and the enable field is not used.
        made = both ? createU32ArrayPairPacker(m, ids.id, ids.second, ids.optid)
                    : createInterleavedU32ArrayPacker(m, ids.id);
        break;
    case ListKind::Network6:
        // Needs both ids: with the first alone nothing is made, and the slot stays without a
        // packer. The same holds for MacNetwork and TristateArray.
        if (both)
            made = createAddr6AndU32ArrayPacker(m, ids.id, ids.second, ids.optid);
        break;
    case ListKind::MacNetwork:
        if (both)
            made = createRawArrayPairPacker(m, ids.id, ids.second, ids.optid);
        break;
    case ListKind::BigNumber:
        made = createU64ArrayPacker(m, ids.id);
        break;
    case ListKind::Bits:
    case ListKind::Tristate:
        // With a single id the enable field is not passed on, even if "optid" was given.
        made = both ? createNumberPairPacker(m, ids.id, ids.second, ids.optid)
                    : createNumberPairPacker(m, ids.id, kNoField, kNoField);
        break;
    case ListKind::TristateArray:
        if (both)
            made = createU32ArrayPairPacker(m, ids.id, ids.second, kNoField);
        break;
    case ListKind::String:
        made = createStringArrayPacker(m, ids.id, ids.optid, optional != 0);
        break;
    case ListKind::Raw:
        made = createRawArrayPacker(m, ids.id);
        break;
    }
    // Leaves the slot's packer as it was when no case made one.
    if (made)
        setPacker(made);
}

uint32_t SMultiList::valueSize() { return storageFor(kind).size; }

// The bit sets are two plain words: the zero-filled record is an empty set.
bool SMultiList::constructed() { return kind != ListKind::Bits && kind != ListKind::Tristate; }

IArrayAccessor* SMultiList::createAccessor() { return accessorFor(kind); }

void SMultiList::realize(SlotMaster* master)
{
    ASSERT(element);
    // Kinds registered with AccessorNow false, such as multistring, arrive here without an
    // accessor; the others keep the one attached when they were made.
    if (!accessor)
        attachAccessor(createAccessor());
    realizeValue(master, valueSize(), constructed(), constructed(), element->isReadOnly(), optional);
    layOutElement();
    if (name && name[0] == '!')
        markTraced(accessor);
}

member SMultiList::getMbr() { return member(uint32_t(offset), storageFor(kind).type()); }

void SMultiList::makeValue(void* value)
{
    // Lists need a real constructor call, while a bit set is just zeroed. valueSize gives the size
    // of the same storage, so exactly this value is cleared.
    if (constructed())
        storageFor(kind).make(value);
    else
        memset(value, 0, valueSize());
}

void SMultiList::unmakeValue(void* value)
{
    // Must mirror makeValue: what was only zeroed there has no destructor to run.
    if (constructed())
        storageFor(kind).unmake(value);
}

// The stored lists' own copies go element by element (strings and byte
// vectors are copied, not shared); a bit set is its two words.
void SMultiList::copyValue(void* destination, void const* source)
{
    storageFor(kind).assign(destination, source);
}

// SMultiTuple

SMultiTuple::SMultiTuple(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "c")) {
            // Only lists can be the members: anything else makes nothing here.
            for (JSNode const* item = c->firstChild(); item; item = item->next) {
                JSNode const* type = item->member("type");
                // makeList returns null for a missing type or a name outside the table, and such
                // an item is skipped. If that leaves fewer than two lists, the ASSERT in realize
                // stops the program.
                if (SMulti* list = makeList(type ? type->stringValue() : nullptr, item))
                    items.push_back(list);
            }
        } else if (jsKeyIs(k, "sep")) {
            readText(separator, c);
        } else if (jsKeyIs(k, "hideonempty")) {
            hideOnEmpty = keyFlag(c);
        } else if (jsKeyIs(k, "max")) {
            maxCount = c->kind == JSNode::Number ? c->intValue(256) : 256;
        } else if (jsKeyIs(k, "min")) {
            minCount = c->intValue(0);
        }
    });
}

SMultiTuple::~SMultiTuple()
{
    // The lists stay with the tuple: realize calls them directly and does not hand them over with
    // addOwned, so they are deleted here.
    for (SMulti* item : items)
        delete item;
    free(separator);
}

void SMultiTuple::realize(SlotMaster* master)
{
    // The code below and the value functions address items[0] and items[1] directly, so exactly
    // two lists must be there.
    ASSERT(items.size() == 2);
    for (SMulti* item : items) {
        // The owner is set before the list is realized, so it is known while the list registers
        // itself with the master.
        item->owner = this;
        item->realize(master);
    }
    // The tuple reserves no room of its own: its value begins at the first list, and secondList()
    // is the distance from there to the second.
    offset = items[0]->offset;
    // Comes after the loop because the tuple's accessor is built from those of the two lists,
    // which must be attached by now.
    attachAccessor(createAccessor());
    ASSERT(accessor);
}

uint32_t SMultiTuple::secondPart()
{
    // Gives the place of the second half in an element pair. With a first half of 4 bytes, a
    // second of 4 starts at 4, while a second of 8 starts at 8 where pointers have 8 bytes.
    uint32_t firstSize = items[0]->accessor->elementSize();
    uint32_t align = items[1]->accessor->elementSize() >= 8 ? uint32_t(alignof(void*)) : 4;
    return roundUp(firstSize, align);
}

IArrayAccessor* SMultiTuple::createAccessor()
{
    if (items.size() != 2 || !items[0]->accessor || !items[1]->accessor)
        return nullptr;
    // Two kinds of distance are used: secondPart() within one element pair, and secondList()
    // between the stored lists. The first half and the first list are both at 0.
    return structArrayAccessor(member(secondPart(), nullptr), items[0]->accessor, member(0, nullptr),
        items[1]->accessor, member(secondList(), nullptr));
}

void SMultiTuple::dropCaches()
{
    ATextSlot::dropCaches();
    for (SMulti* item : items)
        item->dropCaches();
}

member SMultiTuple::getMbr() { return member(uint32_t(offset), mbr_type_Raw()); }

IConvertor* SMultiTuple::createConvertor()
{
    // The accessor is not made on demand here as SMulti does, so before realize there is no
    // convertor.
    if (!accessor)
        return nullptr;
    IConvertor* first = items[0]->element->getConvertor();
    IConvertor* second = items[1]->element->getConvertor();
    if (!first || !second)
        return nullptr;
    // The halves are placed just as createAccessor places them; if the two differed, the convertor
    // would read the second half from the wrong bytes. A missing "sep" joins them with an empty
    // text.
    IConvertor* pair = doubleFieldConvertor(
        member(0, nullptr), first, member(secondPart(), nullptr), second, string(separator ? separator : ""));
    return arrayConvertor(accessor, pair, false);
}

IFilter* SMultiTuple::createFilterFor(IEnum*) { return nullptr; }

void SMultiTuple::makeValue(void* value)
{
    // Each list sets up its own part, with value pointing to the first. The same split is used to
    // destroy and to copy, so the three functions must agree on secondList().
    items[0]->makeValue(value);
    items[1]->makeValue(static_cast<char*>(value) + secondList());
}

void SMultiTuple::unmakeValue(void* value)
{
    items[0]->unmakeValue(value);
    items[1]->unmakeValue(static_cast<char*>(value) + secondList());
}

void SMultiTuple::copyValue(void* destination, void const* source)
{
    items[0]->copyValue(destination, source);
    items[1]->copyValue(
        static_cast<char*>(destination) + secondList(), static_cast<char const*>(source) + secondList());
}

// Reaches from the start of the first list to the end of the second, any gap included: a distance
// of 16 and a second list of 16 bytes give 32.
uint32_t SMultiTuple::valueSize() { return secondList() + items[1]->valueSize(); }

// The family's kinds

namespace {

// The lists whose element type is fixed by the kind. The accessor of most
// is attached as soon as they are read; the others make theirs at layout.
template <ListKind K, bool AccessorNow> Slot* makeFixedList(JSNode const* node)
{
    SMultiList* list = new SMultiList(K, node);
    // AccessorNow is fixed by the table row. With false the slot starts without an accessor, and
    // realize or the first request for a convertor or filter makes it.
    if (AccessorNow)
        list->attachAccessor(accessorFor(K));
    return list;
}

template <class T> Slot* makeNumberList(JSNode const* node)
{
    T* list = new T(node);
    list->attachAccessor(arrayAccessor(0));
    return list;
}

// Each row must make an SMulti or a class derived from it, because makeList casts the result
// without a check.
constexpr KindMaker kLists[] = {
    {"multi", makeKind<SMulti>},
    {"multibignumber", makeFixedList<ListKind::BigNumber, true>},
    {"multibits", makeFixedList<ListKind::Bits, true>},
    {"multiip6addr", makeFixedList<ListKind::Ip6Addr, true>},
    {"multiipaddr", makeNumberList<SMultiIpAddr>},
    {"multimacnetwork", makeFixedList<ListKind::MacNetwork, true>},
    {"multinetwork", makeFixedList<ListKind::Network, true>},
    {"multinetwork6", makeFixedList<ListKind::Network6, true>},
    {"multinumber", makeNumberList<SMultiNumber>},
    {"multinumberrange", makeFixedList<ListKind::NumberRange, true>},
    {"multiraw", makeFixedList<ListKind::Raw, false>},
    {"multistring", makeFixedList<ListKind::String, false>},
    {"multitristate", makeFixedList<ListKind::Tristate, true>},
    {"multitristatearray", makeFixedList<ListKind::TristateArray, false>},
    {"multituple", makeKind<SMultiTuple>},
};

}  // namespace

// A const at namespace scope is private to its file unless declared extern; the factory needs to
// see this one.
extern KindFamily const kMultiKinds = kindFamily(kLists);

// Finds the maker by exact name and returns a new list that the caller owns, or null for a null or
// unknown name. SMultiTuple uses it to accept lists alone as its members.
SMulti* makeList(char const* name, JSNode const* node)
{
    if (name)
        for (KindMaker const& k : kLists)
            if (!strcmp(name, k.name))
                return static_cast<SMulti*>(k.make(node));
    return nullptr;
}
