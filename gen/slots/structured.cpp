/*
 * Implements slots made of other slots or values: a union showing one of several members, a tuple
 * showing its members together, an enumerated value, and a lookup into an object map. A slot is
 * filled from a JSNode or by builder calls, realize() then lays it out through a SlotMaster, and
 * its packer, convertor and filter work on records after that. In unions and tuples, realize()
 * also settles who deletes the members, which handedOver remembers. Their packers receive the
 * address of the slot's own value and step back by its offset to reach the record, so offsets must
 * be settled before packing.
 */
#include "gen/slots/structured.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "api/container/objectmap.h"
#include "api/object/object.h"
#include "api/object/registry.h"
#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "core/listener.h"
#include "core/stream.h"
#include "core/tree.h"
#include "gen/reader.h"
#include "gen/slots/grids.h"
#include "gen/slots/kinds.h"
#include "gen/slots/layout.h"
#include "gen/type/containers.h"
#include "gen/type/enums.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// A member element's own "opt" and "values".
StructMember readMember(Slot* slot, JSNode const* node)
{
    StructMember m;
    m.slot = slot;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "opt")) {
            m.optional = keyFlag(c);
        } else if (jsKeyIs(k, "values")) {
            // A repeated "values" key replaces the earlier list, which is freed first so that it
            // does not leak.
            delete m.values;
            m.values = readEnum(c);
        }
    });
    // The copies made from here on share the raw values pointer; it is released once, by
    // freeMembers on the owner's list.
    return m;
}

// slots: false when the members were handed to a master as owned fields,
// which then deletes them.
void freeMembers(vector<StructMember>& members, bool slots)
{
    for (StructMember& m : members) {
        if (slots)
            delete m.slot;
        // The value lists stay with the union or tuple even when its slots were handed over, so
        // they are deleted in both cases.
        delete m.values;
    }
    members.clear();
}

// Members of a "c" array; elements that make nothing are skipped.
template <class Add> void readMembers(JSNode const* list, Add add)
{
    // A missing "c", or one that is not an array, gives a slot without members rather than an
    // error.
    if (!list || list->kind != JSNode::Array)
        return;
    for (JSNode const* e = list->firstChild(); e; e = e->next)
        if (Slot* s = createSlotFromNode(e))
            add(s, e);
}

// The place of a member's value relative to its owner's.
member relativeTo(Slot* owner, Slot* slot)
{
    // With the owner at 16 and a member at 24 the result is 8. The subtraction is unsigned, so the
    // owner's offset must not lie above the member's; placeAtMembers ensures this for owners
    // without storage.
    member m = slot->getMbr();
    return member(m.offset - uint32_t(owner->offset), m.type);
}

// A kind that reserves no storage shows its members' values: its place is
// the first of theirs, so that their places relative to it never go below 0.
void placeAtMembers(Slot* owner, vector<StructMember> const& members)
{
    // Members at 24, 16 and 32 put the owner at 16, which makes their relative places 8, 0 and 16.
    // The flag is needed because 0 is a valid offset and cannot mean "none yet"; without members
    // the owner goes to 0.
    bool any = false;
    uint32_t first = 0;
    for (StructMember const& m : members) {
        uint32_t at = m.slot->getMbr().offset;
        if (!any || at < first)
            first = at;
        any = true;
    }
    owner->offset = any ? int32_t(first) : 0;
}

void* at(void* record, Slot const* slot) { return static_cast<char*>(record) + slot->offset; }
void const* at(void const* record, Slot const* slot)
{
    return static_cast<char const*>(record) + slot->offset;
}

// Runs the member packer of slot at its place; record is the object's start.
void unpackAt(Slot* slot, zq::message const& msg, void* record)
{
    // A slot without a packer takes no part in messages and is passed over.
    if (slot->packer)
        slot->packer->unpack(msg, at(record, slot));
}
void packAt(Slot* slot, zq::message& msg, void const* record)
{
    if (slot->packer)
        slot->packer->pack(msg, at(record, slot));
}

}  // namespace

// The forwarding layout of a union's members: storage and look-ups go to the
// type, what the members own is laid out here too, and packing registrations
// are kept per selector value (or dropped without a selector field).
class UnionLayout : public SlotMaster {
public:
    UnionLayout(SUnion* owner, SlotMaster* master) : owner(owner), master(master) {}
    void addMember(Slot* slot, uint32_t size, bool construct, bool destruct) override
    {
        master->addMember(slot, size, construct, destruct);
    }
    void addPacked(Slot* slot, bool readOnly, bool optional) override;
    void addOwned(Slot* by, Slot* slot) override
    {
        // A nameless field takes the name of the slot that brought it. Name and owner are set
        // before lay(), because that call realizes the slot at once.
        if (!slot->name && by->name)
            slot->setName(by->name);
        slot->owner = by;
        // Adopted slots belong to the union from here on; its destructor deletes them.
        owner->adopted.push_back(slot);
        lay(slot);
    }
    Slot* slot(char const* name) override { return master->slot(name); }
    CType* ownerType() override { return master->ownerType(); }
    void addAfterUnpack(Slot* slot) override { master->addAfterUnpack(slot); }
    void addStatus(Slot* slot) override { master->addStatus(slot); }
    void addSpecial(uint32_t code, Slot* slot) override { master->addSpecial(code, slot); }

    void lay(Slot* slot)
    {
        owner->laidOut.push_back(slot);
        // Passing this layout instead of the real master brings the slot's own registrations, and
        // those of fields nested in it, back here, where addPacked can file them under the current
        // selector.
        slot->realize(this);
    }

private:
    SUnion* owner;
    SlotMaster* master;
};

// The union's packer with a bound selector field: the selector word, then
// the fields recorded for its value.
class MappedPacker : public MemberPacker {
public:
    MappedPacker(SUnion* owner, IMemberPacker* selector)
        : MemberPacker(valueMember(mbr_type_generic(4)), kNoField), owner(owner), selector(selector)
    {
    }
    void unpack(zq::message const& msg, void* value) override
    {
        // The selector must be unpacked first: its word, written into the record, is the key that
        // decides which fields are read.
        selector->unpack(msg, value);
        uint32_t key = *static_cast<uint32_t*>(value);
        Entry* entry = entries.get(key);
        if (!entry) {
            // Once per value, and for a few values only: every object of a
            // table may carry the same unknown selector.
            if (reported.size() < kReportedKeys &&
                std::find(reported.begin(), reported.end(), key) == reported.end()) {
                // After eight distinct values nothing more is logged by this packer; further
                // unknown selectors are skipped silently.
                reported.push_back(key);
                logStream << " did not find mapping " << key << endl;
            }
            return;
        }
        // value is the address of the union's selector word. With the union at offset 16, stepping
        // back 16 bytes gives the record's start, from which the offsets of the recorded fields
        // count.
        void* record = static_cast<char*>(value) - owner->offset;
        for (Slot* s : entry->fields)
            unpackAt(s, msg, record);
    }
    void pack(zq::message& msg, void const* value) override
    {
        // The selector is written even when its value has no entry; in that case no member field
        // follows it.
        selector->pack(msg, value);
        Entry* entry = entries.get(*static_cast<uint32_t const*>(value));
        if (!entry)
            return;
        void const* record = static_cast<char const*>(value) - owner->offset;
        for (Slot* s : entry->fields)
            packAt(s, msg, record);
    }
    // The selector field alone decides presence; members' fields are not consulted.
    bool has(zq::message const& msg) override { return selector->has(msg); }
    void erase(zq::message& msg) override { selector->erase(msg); }
    void setValue(void*, void const*) override {}
    void getValue(void const*, void*) override {}

    // Slots registered under one key run in registration order. Members that share a selector
    // value share an entry, so all their fields are packed together.
    void record(uint32_t key, Slot* slot) { entries[key].fields.push_back(slot); }

private:
    struct Entry {
        vector<Slot*> fields;
    };
    SUnion* owner;
    Reference<IMemberPacker> selector;
    map<uint32_t, Entry> entries;
    static constexpr size_t kReportedKeys = 8;
    vector<uint32_t> reported;
};

// owner->laying is the index of the member that SUnion::realize is laying out, so a field nested
// deep inside a tuple still lands under that member's selector. Without a bound selector field
// there is nothing to record, since PlainUnionPacker calls the members' packers itself.
void UnionLayout::addPacked(Slot* slot, bool, bool)
{
    if (owner->mapped)
        owner->mapped->record(owner->members[owner->laying].selector, slot);
}

namespace {

// The packers that run their members' packers: erasing erases every
// member's field, and the value copies do nothing (the members' own do).
class MembersPacker : public MemberPacker {
public:
    // The member list is held by reference, so members added after the packer was made are seen
    // too. The packer must therefore not be used once its owner is gone.
    MembersPacker(Slot* owner, vector<StructMember> const& members, member const& m)
        : MemberPacker(m, kNoField), owner(owner), members(members)
    {
    }
    void erase(zq::message& msg) override
    {
        for (StructMember const& m : members)
            if (m.slot->packer)
                m.slot->packer->erase(msg);
    }
    void setValue(void*, void const*) override {}
    void getValue(void const*, void*) override {}

protected:
    // The offset is read at each call, not stored at construction, because the packer can be made
    // before realize() or getMbr() sets it.
    void* recordOf(void* value) const { return static_cast<char*>(value) - owner->offset; }
    void const* recordOf(void const* value) const { return static_cast<char const*>(value) - owner->offset; }

    Slot* owner;
    vector<StructMember> const& members;  // the owner's
};

// "single" without a selector field: the member whose field the message
// carries is the one selected; the selector word holds its index.
class PlainUnionPacker : public MembersPacker {
public:
    explicit PlainUnionPacker(SUnion* owner)
        : MembersPacker(owner, owner->members, valueMember(mbr_type_generic(4)))
    {
    }
    void unpack(zq::message const& msg, void* value) override
    {
        void* record = recordOf(value);
        // The first match in member order wins: if the message carries the fields of members 1 and
        // 3, the word becomes 1 and member 3 is not read. If no member is present, the word keeps
        // what it held.
        for (unsigned i = 0; i < members.size(); ++i) {
            Slot* s = members[i].slot;
            if (s->packer && s->packer->has(msg)) {
                unpackAt(s, msg, record);
                *static_cast<uint32_t*>(value) = i;
                return;
            }
        }
    }
    void pack(zq::message& msg, void const* value) override
    {
        // An index past the end means that nothing is selected. With three members and no explicit
        // default the word starts at 3, so an untouched record writes no field and erases none.
        uint32_t selected = *static_cast<uint32_t const*>(value);
        if (selected >= members.size())
            return;
        // The other members' fields are removed because unpack takes the first one it finds; a
        // leftover from an earlier member would be selected in place of this one. Erasing comes
        // before packing, so a field shared with another member survives.
        for (unsigned i = 0; i < members.size(); ++i) {
            Slot* s = members[i].slot;
            if (i != selected && s->packer)
                s->packer->erase(msg);
        }
        packAt(members[selected].slot, msg, recordOf(value));
    }
    bool has(zq::message const& msg) override
    {
        for (StructMember const& m : members)
            if (m.slot->packer && m.slot->packer->has(msg))
                return true;
        return false;
    }
};

// A tuple packed through its own packer (as inside a "single" union): each
// member at its place.
class TuplePacker : public MembersPacker {
public:
    explicit TuplePacker(STuple* owner) : MembersPacker(owner, owner->members, member()) {}
    void unpack(zq::message const& msg, void* value) override
    {
        // Members are unpacked without asking has() first, so what an absent field does to its
        // value is up to that member's packer.
        for (StructMember const& m : members)
            unpackAt(m.slot, msg, recordOf(value));
    }
    void pack(zq::message& msg, void const* value) override
    {
        for (StructMember const& m : members)
            packAt(m.slot, msg, recordOf(value));
    }
    bool has(zq::message const& msg) override
    {
        // Every required member must be present, and at least one member overall. With A required
        // and B optional, A alone counts and B alone does not; the flag makes a tuple of optional
        // members with no field in the message count as absent.
        bool any = false;
        for (StructMember const& m : members) {
            bool present = m.slot->packer && m.slot->packer->has(msg);
            if (!present && !m.optional)
                return false;
            any = any || present;
        }
        return any;
    }
};

}  // namespace

// SUnion

SUnion::SUnion() {}

SUnion::SUnion(JSNode const* node) { setup(node); }

SUnion::~SUnion()
{
    // These are the fields that members passed to UnionLayout::addOwned, such as the parts of a
    // tuple inside a selector union. The tuple has given them up, so this is where they are
    // deleted.
    for (Slot* s : adopted)
        delete s;
    // With a selector the union keeps its members and deletes them here; without one they went to
    // the master in realize() and must not be deleted twice.
    freeMembers(members, !handedOver);
}

void SUnion::setup(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* mapping = nullptr;
    JSNode const* list = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "c")) {
            // Only noted for now: "mapping" may come after "c" in the node, and both are needed to
            // give the members their selectors.
            list = c;
        } else if (jsKeyIs(k, "mapping")) {
            mapping = c->kind == JSNode::Array ? c : nullptr;
        } else if (jsKeyIs(k, "def")) {
            def = c->intValue(0xFFFFFFFF);
        } else if (jsKeyIs(k, "id")) {
            uint32_t field;
            // The letter of the id decides the selector's form in the message: 'u' is packed as a
            // number, 'b' as a boolean. In the record it is a 4-byte word either way.
            if (readFieldId(c, 'u', field))
                id(field, false);
            else if (readFieldId(c, 'b', field))
                id(field, true);
        } else if (jsKeyIs(k, "single")) {
            // A false "single" clears nothing, so a selector already requested by "id" stays.
            if (keyFlag(c))
                selectorFlag = 1;
        } else if (jsKeyIs(k, "strict")) {
            strict = keyFlag(c);
        } else if (jsKeyIs(k, "resolvaddr")) {
            resolveAddress = keyFlag(c);
        }
    });
    // Selector values are read in step with "c": the n-th number goes to the
    // n-th member made; without one a member takes its own index.
    JSNode const* number = mapping ? mapping->firstChild() : nullptr;
    readMembers(list, [&](Slot* s, JSNode const* e) {
        StructMember m = readMember(s, e);
        // The size is taken before the push, so it is the new member's index. A mapping of 5 and 7
        // with three members gives the selectors 5, 7 and 2.
        m.selector = number ? number->intValue(uint32_t(members.size())) : uint32_t(members.size());
        if (number)
            number = number->next;
        members.push_back(m);
    });
    // The kind of packer depends on "id" and "single", so it is chosen after all keys have been
    // read.
    makePacker();
}

// For unions built in code: the slot passes to the union, and the result allows calls to be
// chained. Nothing checks for a selector already in use; selected() returns the first member that
// has it.
SUnion* SUnion::member(Slot* slot, uint32_t selector)
{
    StructMember m;
    m.slot = slot;
    m.selector = selector;
    members.push_back(m);
    return this;
}

// Only notes the binding and turns the selector on. The packer that uses it is made later by
// makePacker(), at the end of setup() or, for a union built in code, in realize().
void SUnion::id(uint32_t field, bool asBool)
{
    selectorField = field;
    selectorBound = 1;
    selectorBool = asBool;
    selectorFlag = 1;
}

void SUnion::makePacker()
{
    // mapped is a second pointer to the packer handed to setPacker, typed so that UnionLayout can
    // record fields in it. It is reset first so that it stays null for the other two forms.
    mapped = nullptr;
    if (!selectorFlag) {
        setPacker(nullptr);
        return;
    }
    if (selectorBound) {
        ::member word = valueMember(mbr_type_generic(4));
        IMemberPacker* selector =
            selectorBool ? createU32AsBoolPacker(word, selectorField) : createU32Packer(word, selectorField);
        mapped = new MappedPacker(this, selector);
        setPacker(mapped);
    } else {
        setPacker(new PlainUnionPacker(this));
    }
}

constexpr AssertPoint kUnionMemberUnpacked {"gen/slots", 4263};

void SUnion::realize(SlotMaster* master)
{
    // One past the last index selects nothing when members are numbered by index: with three
    // members the value becomes 3. This has to wait until realize(), when the members have been
    // added.
    if (def == 0xFFFFFFFF)
        def = uint32_t(members.size());
    // Code-built unions bind their selector after construction.
    if (selectorFlag && !packer)
        makePacker();
    // Without a selector the union takes no storage of its own. Its members become ordinary fields
    // of the master, which also deletes them, and handedOver tells the destructor so.
    if (!selectorFlag) {
        for (StructMember const& m : members)
            master->addOwned(this, m.slot);
        handedOver = true;
        return;
    }
    // The selector word is added before any member. It is to be constructed, which lets ctor()
    // write the default, but needs no destruction.
    master->addMember(this, 4, true, false);
    // The master is given the union as the one packed field; the members' own registrations are
    // caught by the layout below and kept from it.
    master->addPacked(this, readOnly != 0, optional != 0);
    UnionLayout layout(this, master);
    // The counter is a field of the union rather than a local because UnionLayout::addPacked reads
    // it during the lay() call.
    for (laying = 0; laying < members.size(); ++laying) {
        Slot* s = members[laying].slot;
        s->owner = this;
        layout.lay(s);
        // With no selector field in the message, the selected member is recognised by its packer's
        // has(); a member without a packer could not be recognised. The check follows lay()
        // because realizing a slot may be what gives it its packer.
        if (!selectorBound && !s->packer)
            assertFailed(kUnionMemberUnpacked);
    }
}

void SUnion::dropCaches()
{
    ATextSlot::dropCaches();
    // The union's convertor and filter are built from those of the members, so both levels have to
    // be dropped together.
    for (StructMember& m : members) {
        m.slot->dropCaches();
        if (m.values)
            m.values->dropCache();
    }
}

::member SUnion::getMbr()
{
    // This call also sets the offset. The union has no storage without a selector, so its place is
    // worked out from its members, and createConvertor depends on that having happened.
    if (!selectorFlag)
        placeAtMembers(this, members);
    return ::member(uint32_t(offset), selectorFlag ? mbr_type_generic(4) : nullptr);
}

IFilter* SUnion::createFilterFor(IEnum*)
{
    vector<Reference<IFilter>> filters;
    bool any = false;
    for (StructMember const& m : members) {
        IFilter* f = m.slot->getFilter();
        any = any || f;
        // A null filter is stored too, which keeps entry i of the list in step with member i in
        // the keys and places built below.
        filters.push_back(Reference<IFilter>(f));
    }
    if (!any)
        return nullptr;
    if (selectorFlag) {
        vector<unsigned> keys;
        for (StructMember const& m : members)
            keys.push_back(m.selector);
        return multiMemberFilter(getMbr(), filters, keys);
    }
    vector<::member> places;
    vector<Reference<IConvertor>> convertors;
    for (StructMember const& m : members) {
        places.push_back(m.slot->getMbr());
        convertors.push_back(Reference<IConvertor>(m.slot->getConvertor()));
    }
    return anyMemberFilter(places, convertors, filters);
}

IConvertor* SUnion::createConvertor()
{
    // Called for its effect on offset: relativeTo() below subtracts it, and a union without a
    // selector has no offset until getMbr() has run.
    getMbr();
    vector<::member> places;
    vector<Reference<IConvertor>> convertors;
    vector<unsigned> keys;
    for (StructMember const& m : members) {
        IConvertor* c = m.slot->getConvertor();
        // Alternatives are convertors: a member without a text is none.
        if (!c)
            continue;
        if (m.optional)
            c = setOnlyConvertor(c);
        places.push_back(relativeTo(this, m.slot));
        convertors.push_back(Reference<IConvertor>(c));
        // The three lists grow together, so they stay parallel even when a member without text is
        // skipped.
        keys.push_back(m.selector);
    }
    if (convertors.empty())
        return nullptr;
    // The places are relative to the union, so its own selector word is at 0.
    if (selectorFlag)
        return altConvertor(::member(0, mbr_type_generic(4)), places, convertors, keys);
    return altConvertor(places, convertors);
}

void SUnion::ctor(void* record)
{
    // Without a selector the union owns no bytes in the record, and there is nothing to initialise
    // or copy here.
    if (selectorFlag)
        *valueIn<uint32_t>(this, record) = def;
}

void SUnion::copy(void* destination, void const* source)
{
    if (selectorFlag)
        *valueIn<uint32_t>(this, destination) = *valueIn<uint32_t>(this, source);
}

bool SUnion::isPacked() { return !selectorFlag; }

unsigned SUnion::charWidth()
{
    // The members are alternatives, so the widest one sets the width, with 5 as the least: members
    // of 3 and 9 give 9, and a union without members gives 5.
    unsigned widest = 5;
    for (StructMember const& m : members) {
        unsigned w = m.slot->charWidth();
        if (w > widest)
            widest = w;
    }
    return widest;
}

// Gives the member whose selector equals the record's word, the first one if several do. The
// result is null without a selector or when no member matches, so callers must expect that.
Slot* SUnion::selected(void const* record) const
{
    if (!selectorFlag)
        return nullptr;
    uint32_t word = *valueIn<uint32_t>(this, record);
    for (StructMember const& m : members)
        if (m.selector == word)
            return m.slot;
    return nullptr;
}

// STuple

STuple::STuple() { makePacker(); }

STuple::STuple(JSNode const* node) { setup(node); }

STuple::~STuple()
{
    // Once realize() has run, the member slots belong to whichever master took them; before that
    // they are deleted here.
    freeMembers(members, !handedOver);
    free(sep);
    free(prefix);
}

void STuple::setup(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* list = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "c"))
            list = c;
        else if (jsKeyIs(k, "sep"))
            readText(sep, c);
        else if (jsKeyIs(k, "prefix"))
            readText(prefix, c);
        else if (jsKeyIs(k, "separate"))
            separate = keyFlag(c);
        else if (jsKeyIs(k, "compact"))
            compact = keyFlag(c);
        else if (jsKeyIs(k, "right"))
            leftAligned = !keyFlag(c);
    });
    // Made after the key walk, though for a tuple no other key affects how its members are read.
    readMembers(list, [&](Slot* s, JSNode const* e) { members.push_back(readMember(s, e)); });
    makePacker();
}

STuple* STuple::member(Slot* slot, bool isOptional)
{
    StructMember m;
    m.slot = slot;
    m.optional = isOptional;
    members.push_back(m);
    return this;
}

// Both constructors reach this, the default one before any member exists; that works because
// TuplePacker refers to the live member list.
void STuple::makePacker() { setPacker(new TuplePacker(this)); }

// The tuple reserves nothing itself and asks for no packing of its own. Inside a selector union
// the master is a UnionLayout, which adopts the members, lays them out and records their fields
// under the union's current selector.
void STuple::realize(SlotMaster* master)
{
    for (StructMember const& m : members)
        master->addOwned(this, m.slot);
    handedOver = true;
}

void STuple::dropCaches()
{
    ATextSlot::dropCaches();
    for (StructMember& m : members) {
        m.slot->dropCaches();
        if (m.values)
            m.values->dropCache();
    }
}

::member STuple::getMbr()
{
    placeAtMembers(this, members);
    // A tuple of one stands in for its member, type included; this matches createConvertor, which
    // then returns the member's convertor unchanged.
    if (members.size() == 1)
        return members[0].slot->getMbr();
    return ::member(uint32_t(offset), nullptr);
}

IConvertor* STuple::createConvertor()
{
    // Sets the offset from the members, which the relativeTo() calls below subtract.
    getMbr();
    // Members without a text are left out.
    vector<StructMember const*> shown;
    for (StructMember const& m : members)
        if (m.slot->getConvertor())
            shown.push_back(&m);
    if (shown.empty())
        return nullptr;
    // Wraps a member's text step by step: an optional one goes through setOnlyConvertor first, and
    // the postfix, if wanted, is put around the result with a space before it.
    auto textOf = [&](StructMember const* m, bool withPostfix) {
        IConvertor* c = m->slot->getConvertor();
        if (m->optional)
            c = setOnlyConvertor(c);
        if (withPostfix && m->slot->postfix)
            c = postfixConvertor(c, string(" ") + m->slot->postfix);
        return c;
    };
    if (shown.size() == 1)
        return members.size() == 1 ? members[0].slot->getConvertor() : textOf(shown[0], false);
    string separatorText(separator());
    // Built from the last two backwards: each pair's second part is the
    // text of everything after it, placed at that part's first member.
    unsigned n = shown.size();
    IConvertor* rest = doubleFieldConvertor(relativeTo(this, shown[n - 2]->slot), textOf(shown[n - 2], true),
        relativeTo(this, shown[n - 1]->slot), textOf(shown[n - 1], true), separatorText);
    // Four shown members start as the pair (2, 3), then i runs 1 and 0, giving (0, (1, (2, 3)));
    // with two members the loop does not run. The rest is placed at 0 because the places inside it
    // already count from the tuple's start.
    for (unsigned i = n - 2; i-- > 0;)
        rest = doubleFieldConvertor(relativeTo(this, shown[i]->slot), textOf(shown[i], false),
            ::member(0, nullptr), rest, separatorText);
    return rest;
}

// Inside another slot the tuple takes that slot's answer: false within a union with a selector,
// true within one without. On its own it is true.
bool STuple::isPacked() { return owner ? owner->isPacked() : true; }

unsigned STuple::charWidth()
{
    unsigned sum = 0;
    for (StructMember const& m : members)
        sum += m.slot->charWidth();
    // One column is added for each gap between members: widths 3, 4 and 5 give 14. An empty tuple
    // is handled apart, as the unsigned size less 1 would wrap.
    return sum + (members.empty() ? 0 : unsigned(members.size()) - 1);
}

Slot* STuple::findSubSlot(char const* subName)
{
    // Matches the member's exact name and returns the first hit. Nameless members are passed over,
    // and a null subName finds nothing.
    for (StructMember const& m : members)
        if (m.slot->name && subName && strcmp(m.slot->name, subName) == 0)
            return m.slot;
    return nullptr;
}

// SEnum

SEnum::SEnum() {}

SEnum::SEnum(JSNode const* node) { setup(node); }

SEnum::~SEnum() { delete inner; }

constexpr AssertPoint kEnumInnerMissing {"gen/slots", 3651};

void SEnum::setup(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "c")) {
            // The enum owns its inner slot, so a repeated "c" deletes the earlier one before
            // replacing it.
            delete inner;
            inner = createSlotFromNode(c);
            if (!inner)
                assertFailed(kEnumInnerMissing);
        } else if (jsKeyIs(k, "compact")) {
            compact = keyFlag(c);
        } else if (jsKeyIs(k, "radio")) {
            radio = keyFlag(c);
        } else if (jsKeyIs(k, "noautofix")) {
            noAutoFix = keyFlag(c);
        } else if (jsKeyIs(k, "selector")) {
            selector = keyFlag(c);
        } else if (jsKeyIs(k, "sortbyvalue")) {
            sortByValue = keyFlag(c);
        } else if (jsKeyIs(k, "strict")) {
            strict = keyFlag(c);
        } else if (jsKeyIs(k, "def")) {
            def = c->intValue(0);
            // Tells an explicit default of 0 from no default at all; ctor() uses it to choose
            // between def and the inner slot.
            hasDefault = 1;
        } else if (jsKeyIs(k, "id")) {
            uint32_t field;
            if (readFieldId(c, 'u', field))
                id(field, false);
            else if (readFieldId(c, 'b', field))
                id(field, true);
        }
    });
}

void SEnum::id(uint32_t field, bool asBool)
{
    ::member value = valueMember(mbr_type_generic(4));
    setPacker(asBool ? createU32AsBoolPacker(value, field) : createU32Packer(value, field));
}

void SEnum::realize(SlotMaster* master)
{
    AValueOf::realize(master);
    // The inner field describes the same value: it takes the offset only.
    if (inner)
        inner->offset = offset;
}

void SEnum::dropCaches()
{
    ATextSlot::dropCaches();
    if (inner)
        inner->dropCaches();
}

IConvertor* SEnum::createConvertor()
{
    // With an inner slot, a value can be shown by the list of choices or by the inner slot's text,
    // here with its postfix. The inner convertor may be null, and the postfix is added only when
    // it is not.
    if (inner) {
        IConvertor* c = inner->getConvertor();
        if (c && inner->postfix)
            c = postfixConvertor(c, string(" ") + inner->postfix);
        return enumOrConvertor(valuesEnum(), c);
    }
    return enumConvertor(valuesEnum(), def, sortByValue != 0);
}

IFilter* SEnum::createFilterFor(IEnum* choices)
{
    if (inner)
        return inner->createFilter(choices);
    return valueTextFilter(getMbr(), choices);
}

void SEnum::ctor(void* record)
{
    // An explicit default wins over the inner slot's initial value. With neither, the bytes are
    // left as they are.
    if (hasDefault)
        *valueIn<uint32_t>(this, record) = def;
    else if (inner)
        inner->ctor(record);
}

// SLookup

namespace {

// The text of a named field of an object; empty when its type has none.
string fieldText(IObject* object, char const* name)
{
    // An object without a type and a null field name are treated like a missing field, and give an
    // empty text.
    CType* type = typeOf(object);
    Slot* slot = type && name ? type->slot(name) : nullptr;
    return slot ? slot->valueText(object) : string();
}

bool stringLess(void const*, void const* a, void const* b)
{
    return *static_cast<string const*>(a) < *static_cast<string const*>(b);
}

// Each object's pair is kept by id, and each "dst" text keeps the ids that
// carry it in ascending order: the lowest id is the first object of the map
// (ids come ascending from getIds), the one whose "val" the text maps to.
class LookupTable : public ILookupTable {
public:
    LookupTable(IObjectMap* map, char const* dst, char const* val)
        : map(map),
          dst(dst),
          val(val),
          listener(new MethodListener<LookupTable>(this, &LookupTable::changed)),
          byKey(&stringLess, nullptr)
    {
        // The table is filled before it starts observing. The ids fetched here also serve as the
        // list that the first bulk notice is compared with.
        map->getIds(known);
        for (unsigned id : known)
            put(id);
        knownStale = false;
        map->addPassiveObserver(listener.get());
    }
    ~LookupTable() override { map->removePassiveObserver(listener.get()); }

    string const* find(string const& key) override
    {
        // If ids 4 and 9 both carry the text, the value of 4 is returned, and that of 9 once 4 is
        // gone. The pointer leads into the table, so it should be read before the next map event.
        auto* ids = byKey.get(key);
        if (!ids || ids->empty())
            return nullptr;
        Pair* p = byId.get(*ids->begin());
        return p ? &p->val : nullptr;
    }
    unsigned size() override { return byKey.size(); }

private:
    struct Pair {
        string dst;
        string val;
    };

    void changed(IEvent* event)
    {
        // Map observers receive ObjectMapEvents only.
        ObjectMapEvent* e = static_cast<ObjectMapEvent*>(event);
        unsigned id = e->getId();
        switch (e->getKind()) {
        case mapEvent::kAdded:
        case mapEvent::kChanged:
            // The old pair goes first, because the object's "dst" may have changed and only the
            // stored pair still tells which text its id is filed under. For an id the table does
            // not hold, drop() does nothing.
            drop(id);
            put(id);
            // The flat id list is not updated for single events; it is marked stale and rebuilt
            // from byId at the next bulk notice.
            knownStale = true;
            break;
        case mapEvent::kRemoved:
            drop(id);
            knownStale = true;
            break;
        case mapEvent::kReloaded:
            reload();
            break;
        default:
            break;
        }
    }

    void put(unsigned id)
    {
        // An id whose object cannot be found leaves no entry in either map.
        IObject* object = map->findObject(id);
        if (!object)
            return;
        Pair p {fieldText(object, dst), fieldText(object, val)};
        byKey[p.dst].insert(id);
        byId.insert(id, p);
    }

    void drop(unsigned id)
    {
        Pair* p = byId.get(id);
        if (!p)
            return;
        if (auto* ids = byKey.get(p->dst)) {
            ids->erase(id);
            // Texts with no ids left are removed, so that size() counts only those that some
            // object carries.
            if (ids->empty())
                byKey.erase(p->dst);
        }
        // This has to come last: p points into byId, and its dst is needed for the byKey clean-up
        // above.
        byId.erase(id);
    }

    // A batch applied in bulk arrives as one notice without ids. The map's
    // ids are walked beside the ones the table knows (both ascending, in
    // flat lists): new objects are read and gone ones dropped. A notice that
    // brought new objects is a step of a load, and only those are read, so
    // that a load in batches costs what its objects cost; one that brought
    // none may have changed any object in place, and every object is read
    // again.
    void reload()
    {
        if (knownStale) {
            known.clear();
            for (auto const& e : byId)
                known.push_back(e.first);
            knownStale = false;
        }
        vector<unsigned> ids;
        map->getIds(ids);
        bool added = false;
        unsigned k = 0;
        // With 1, 3, 5 known and 1, 4, 5 in the map, 1 matches, 4 first drops 3 and is then read
        // as new, and 5 matches. Both lists must be ascending for this single pass to work.
        for (unsigned id : ids) {
            for (; k < known.size() && known[k] < id; ++k)
                drop(known[k]);
            if (k < known.size() && known[k] == id) {
                ++k;
            } else {
                put(id);
                added = true;
            }
        }
        // Known ids above the map's last one have no partner in the walk, so they are dropped
        // here; an emptied map drops them all this way.
        for (; k < known.size(); ++k)
            drop(known[k]);
        if (!added)
            for (unsigned id : ids)
                refresh(id);
        // The ids just read become the known list for the next bulk notice.
        known.swap(ids);
    }

    void refresh(unsigned id)
    {
        IObject* object = map->findObject(id);
        Pair* p = byId.get(id);
        if (!object || !p)
            return;
        string key = fieldText(object, dst);
        // With the same "dst" text the id keeps its place in byKey and only the value is replaced;
        // a new text needs the full drop and put.
        if (key == p->dst) {
            p->val = fieldText(object, val);
            return;
        }
        drop(id);
        put(id);
    }

    Reference<IObjectMap> map;
    char const* dst;  // the slot's, which outlives the table
    char const* val;
    Reference<EventListener> listener;
    ::map<unsigned, Pair> byId;
    ::map<string, set<unsigned>> byKey;
    vector<unsigned> known;  // byId's ids, ascending, as of the last bulk notice
    bool knownStale = true;
};

// The text of the shown object's "src" looked up in the table, which it
// keeps while it has listeners. The value is the object itself.
class LookupConvertor : public IConvertor, public INotifier {
public:
    explicit LookupConvertor(SLookup* slot) : slot(slot) {}
    void* cast(unsigned id) override { return IConvertor::cast(id); }

    string toString(void const* value) override
    {
        // The slot's offset is 0, so the value's address is the object's own; the cast relies on
        // that.
        IObject* object = static_cast<IObject*>(const_cast<void*>(value));
        ILookupTable* t = table();
        // Without a path or a map there is no table and the text is empty. Nothing is kept in that
        // case, so the next call tries again.
        if (!t)
            return string();
        string const* found = t->find(fieldText(object, slot->src));
        return found ? *found : string();
    }
    // The text is derived from another object, so it cannot be edited: no input is valid and
    // writing does nothing.
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    bool isSet(void const*) override { return true; }
    void clear(void*) override {}
    string getDescription() override { return string(); }
    // Orders objects by the looked-up text, with two lookups per comparison.
    bool less(void const* a, void const* b) override { return toString(a) < toString(b); }
    INotifier* getNotifier() override { return this; }

    void addListener(EventListener* listener) override { listeners.addListener(listener); }
    void removeListener(EventListener* listener) override
    {
        listeners.removeListener(listener);
        if (listeners.empty())
            kept = nullptr;
    }

private:
    // Made on first use and kept: it follows the map by itself, so it stays
    // true without listeners too; the last listener to go lets it go.
    ILookupTable* table()
    {
        if (!kept) {
            IObjectMap* map = slot->path.empty() ? nullptr : getObjectMap(slot->path.data());
            if (map)
                kept = createLookupTable(map, slot->dst, slot->val);
        }
        return kept.get();
    }

    SLookup* slot;
    Notifier listeners;
    Reference<ILookupTable> kept;
};

}  // namespace

ILookupTable* createLookupTable(IObjectMap* map, char const* dst, char const* val)
{
    return new LookupTable(map, dst, val);
}

SLookup::SLookup() { readOnly = 1; }

SLookup::SLookup(JSNode const* node) { setup(node); }

SLookup::~SLookup()
{
    free(src);
    free(dst);
    free(val);
}

void SLookup::setup(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "path") && c->kind == JSNode::Array) {
            path.clear();
            // At most four ids are taken and any others are ignored. The closing 0xFFFFFFFF marks
            // the end, since getObjectMap is given a bare pointer with no length.
            for (JSNode const* n = c->firstChild(); n && path.size() < 4; n = n->next)
                path.push_back(n->intValue(0));
            path.push_back(0xFFFFFFFF);
        } else if (jsKeyIs(k, "src")) {
            readText(src, c);
        } else if (jsKeyIs(k, "dst")) {
            readText(dst, c);
        } else if (jsKeyIs(k, "val")) {
            readText(val, c);
        }
    });
    // Set after the keys have been read, so the field ends up read-only whatever the node says.
    readOnly = 1;
}

constexpr AssertPoint kLookupWithoutPath {"gen/slots", 1455};
constexpr AssertPoint kLookupSlotsMissing {"gen/slots", 1456};

void SLookup::realize(SlotMaster*)
{
    if (path.empty())
        assertFailed(kLookupWithoutPath);
    if (!src || !dst || !val)
        assertFailed(kLookupSlotsMissing);
    // The slot takes no storage from the master. Offset 0 makes the address of its value that of
    // the whole object, which LookupConvertor needs in order to read "src".
    offset = 0;
}

::member SLookup::getMbr() { return ::member(0, mbr_type_string()); }

IConvertor* SLookup::createConvertor() { return new LookupConvertor(this); }

// The record is passed on as the value without adding an offset, because for this slot the two are
// the same.
string SLookup::valueText(void const* record) { return getConvertor()->toString(record); }

// Builders

SUnion* sunion(char const* name) { return named(new SUnion, name); }
STuple* stuple(char const* name) { return named(new STuple, name); }

SEnum* senum(char const* name, CEnum* enumValues)
{
    SEnum* e = named(new SEnum, name);
    e->values = enumValues;
    return e;
}

// The family's kinds.

namespace {

// Pairs the kind's name as written in a node with the maker for its class; note that the enum's
// kind is spelled "enm".
constexpr KindMaker kStructured[] = {
    {"about", makeKind<SAbout>},
    {"buttonsep", makeKind<SButtonSep>},
    {"deck", makeKind<SDeck>},
    {"enm", makeKind<SEnum>},
    {"grid", makeKind<SGrid>},
    {"gridcell", makeKind<SGridCell>},
    {"gridmultinumber", makeKind<SGridMultiNumber>},
    {"label", makeKind<SLabel>},
    {"lookup", makeKind<SLookup>},
    {"numbar", makeKind<SNumBar>},
    {"numbertable", makeKind<SNumberTable>},
    {"object", makeKind<SObject>},
    {"separator", makeKind<SSeparator>},
    {"tab", makeKind<STab>},
    {"table", makeKind<STable>},
    {"toolbar", makeKind<SToolbar>},
    {"tuple", makeKind<STuple>},
    {"union", makeKind<SUnion>},
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the family visible to
// other translation units.
extern KindFamily const kStructuredKinds = kindFamily(kStructured);
