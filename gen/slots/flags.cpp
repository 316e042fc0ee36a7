/*
 * Binds small record values to message fields and turns them into the letters, names and colours
 * of table rows. A constructor reads the keys and may set a packer; AStateSlot::realize falls back
 * to the standard field only if none was set, then reserves the byte, registers the slot as a
 * status and calls joinType. addRowFlags works on the list of flags the row has so far, and some
 * kinds look there for flags put in by others, so the order in which slots are asked changes the
 * result. The lists carry plain pointers; the references that keep the flags alive are held by the
 * slots and by standardFlag.
 */
#include "gen/slots/flags.h"

#include <stdlib.h>
#include <string.h>

#include "api/packer/members.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/text.h"
#include "core/convert/wrap.h"
#include "core/predicate.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"
#include "core/flag.h"

namespace {

// Describes the value for the packers of the one-byte kinds; the size of 1 must match the uint8_t
// these slots keep in the record.
member byteMember() { return valueMember(mbr_type_generic(1)); }

// The "ro" rule of a dynamic object: its byte is 1.
class ByteIsOne : public Predicate {
public:
    // subject points at the byte itself. A null subject fails the test, and so does any byte other
    // than 1.
    bool test(void const* subject) override { return subject && *static_cast<uint8_t const*>(subject) == 1; }
};

// Tells whether the flag at the front has this name; an empty list has none.
bool firstNamed(vector<IFlag*> const& flags, char const* name)
{
    return !flags.empty() && flags[0]->getText() == string(name);
}

unsigned insertFirst(vector<IFlag*>& flags, IFlag* flag)
{
    flags.insert(flags.begin(), flag);
    // The number of flags added, which addRowFlags passes on.
    return 1;
}

}  // namespace

IFlag* rowFlag(char letter, char const* name, Color color, int band)
{
    return describedScreen()->rowFlag(letter, name, color, band);
}

IFlag* standardFlag(StandardFlag which)
{
    struct Standard {
        char letter;
        char const* name;
    };
    // Indexed by StandardFlag, so the entries must keep the order of the enum: Valid is 3 and
    // picks the entry with neither letter nor name. SEnable and SInvalid recognise flags by these
    // names, so a name changed here must be changed there as well.
    static constexpr Standard kStandard[] = {
        {0, "enabled"},
        {'X', "disabled"},
        {'I', "invalid"},
        {0, ""},
        {'D', "dynamic"},
        {0, "active"},
        {0, "inactive"},
        {'*', "default"},
    };
    // Each flag is made on first use and the reference is kept here, so callers can put the plain
    // pointer into a row's list without holding a count.
    static Reference<IFlag> made[sizeof kStandard / sizeof kStandard[0]];
    unsigned i = unsigned(which);
    if (!made[i])
        made[i] = rowFlag(kStandard[i].letter, kStandard[i].name, Color(), 0);
    return made[i].get();
}

bool claimBand(vector<IFlag*>& flags, uint32_t band)
{
    if (band == 0)
        return true;
    for (IFlag** f = flags.begin(); f != flags.end(); ++f) {
        if (uint32_t((*f)->getNumber()) != band)
            continue;
        // Only the first flag of the band decides. With band 2, a flag showing 'A' keeps its place
        // and the caller must add nothing; one with letter 0 is taken out to make room. The loop
        // ends right after erase, which makes f unusable.
        if ((*f)->getChar() != 0)
            return false;
        flags.erase(f);
        return true;
    }
    return true;
}

string categoryOf(char const* name)
{
    // Null gives an empty string. Only the letters a to z are changed, so "dynamic" becomes
    // "Dynamic" and a name starting with a digit stays the same.
    string text(name ? name : "");
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// SBool

SBool::SBool(JSNode const* node)
{
    readTextKeys(node);
    // -1 stands for no "bit" key or one that is not a number. The mask goes through int32_t, so
    // 0x80000000 turns negative here but comes back unchanged in the cast to uint32_t below, while
    // a mask of all ones becomes -1 and counts as absent.
    int64_t bit = -1;
    bool inverted = false;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "def"))
            def = keyFlag(c) ? 1 : 0;
        else if (jsKeyIs(k, "bit"))
            bit = c->kind == JSNode::Number ? int64_t(int32_t(c->intValue(0))) : -1;
        else if (jsKeyIs(k, "inv"))
            inverted = keyFlag(c);
    });
    // The field is bound only after all keys are read, because the choice of packer depends on
    // "bit", "inv" and optional, which may stand after "id" in the node.
    JSNode const* idKey = firstKey(node, "id");
    uint32_t field;
    if (idKey && readFieldId(idKey, 'u', field)) {
        if (bit == -1)
            idU32(field);
        else
            idBit(field, uint32_t(bit), inverted);
    } else if (idKey && readFieldId(idKey, 'b', field)) {
        if (inverted)
            idNot(field);
        else if (optional)
            idFlag(field);
        else
            id(field);
    }
}

SBool* SBool::id(uint32_t field)
{
    setPacker(createBoolPacker(byteMember(), field));
    return this;
}

SBool* SBool::idU32(uint32_t field)
{
    setPacker(createBoolAsU32Packer(byteMember(), field));
    return this;
}

SBool* SBool::idBit(uint32_t field, uint32_t mask, bool inverted)
{
    setPacker(inverted ? createNotBitPacker(byteMember(), field, mask)
                       : createBitPacker(byteMember(), field, mask));
    return this;
}

SBool* SBool::idNot(uint32_t field)
{
    setPacker(createNotBoolPacker(byteMember(), field));
    return this;
}

SBool* SBool::idFlag(uint32_t field)
{
    setPacker(createFlagPacker(byteMember(), field));
    return this;
}

IFilter* SBool::createFilterFor(IEnum*) { return boolFilter(getMbr(), false); }
IConvertor* SBool::createConvertor() { return yesNoConvertor(); }

// STristate

IFilter* STristate::createFilterFor(IEnum* choices)
{
    // The member covers the first 4 bytes of the 8-byte value, the u32 choice, and leaves out the
    // "not" byte behind it.
    return valueTextFilter(member(uint32_t(offset), mbr_type_generic(4)), choices);
}
IConvertor* STristate::createConvertor() { return tristateConvertor(enumConvertor(valuesEnum(), 0, false)); }

// SToggle

SToggle::SToggle(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id")) {
            id = c->intValue(0);
        } else if (jsKeyIs(k, "modes")) {
            // Members that are not strings are skipped, so a mode's index counts only the texts
            // that were kept.
            for (JSNode const* m = c->firstChild(); m; m = m->next)
                if (char* text = m->stringCopy())
                    addMode(text);
        }
    });
}

SToggle::~SToggle()
{
    for (char* m : modes)
        free(m);
}

SToggle* SToggle::addMode(char* text)
{
    // The destructor releases the text with free, so it must come from malloc or a relative of it,
    // never from a literal or new.
    modes.push_back(text);
    return this;
}

// AStateSlot

void AStateSlot::realize(SlotMaster* master)
{
    // A packer set by a constructor or a binder wins over the standard field. With neither, the
    // slot still gets its byte but no packer.
    if (!packer && standardField) {
        member m = byteMember();
        setPacker(notPacked ? createNotBoolPacker(m, standardField) : createBoolPacker(m, standardField));
    }
    reserveValue(master, !writable, optional);
    master->addStatus(this);
    joinType(master);
}

// Enable and active start at 1, the other state kinds at 0.
void AStateSlot::ctor(void* record) { *valueIn<uint8_t>(this, record) = initial; }

// SEnable

SEnable::SEnable()
{
    setName("enable");
    tag = packerId::kEnabled;
    initial = 1;
    writable = true;
}

// The default constructor runs first, so the keys are read on top of its name and settings.
SEnable::SEnable(JSNode const* node) : SEnable()
{
    readSlotKeys(node);
    uint32_t field;
    JSNode const* idKey = firstKey(node, "id");
    char const* text = idKey ? idKey->stringValue() : nullptr;
    // The id's own first letter is passed on as the type letter, where SBool and SFlag ask for 'b'
    // or 'u'. Whatever the letter, the field is then packed as a bool.
    if (text && text[0] && parseFieldId(text, text[0], field))
        id(field);
}

SEnable* SEnable::id(uint32_t field)
{
    setPacker(createBoolPacker(byteMember(), field));
    return this;
}

void SEnable::realize(SlotMaster* master)
{
    // Both must be set before the base realize, which reads them. Without an "id" the byte travels
    // as its negation: 1 in the record, enabled, is false in the disabled field.
    standardField = kStdDisabledField;
    notPacked = true;
    AStateSlot::realize(master);
}

void SEnable::joinType(SlotMaster* master) { master->addSpecial(30, this); }

unsigned SEnable::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    // A dynamic flag already at the front takes the place of enabled and disabled. Otherwise the
    // new flag goes to the front, where SInvalid looks for it.
    if (firstNamed(flags, "dynamic"))
        return 0;
    return insertFirst(flags, standardFlag(state(record) ? StandardFlag::Enabled : StandardFlag::Disabled));
}

Color SEnable::rowColor(Color color, void const* record) { return state(record) ? color : kDisabledColor; }

// SInvalid

SInvalid::SInvalid()
{
    setName("invalid");
    standardField = kStdInactiveField;
}

SInvalid::SInvalid(JSNode const* node) : SInvalid() { readSlotKeys(node); }

void SInvalid::joinType(SlotMaster* master) { master->addSpecial(20, this); }

unsigned SInvalid::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    // A disabled row does not say whether it is valid.
    if (firstNamed(flags, "disabled"))
        return 0;
    // Finds the place behind the enabled and dynamic flags: a list of "enabled", "dynamic" gives
    // 2, "dynamic" alone gives 1, an empty list 0. A valid record gets a flag too, though one
    // without letter or name.
    unsigned at = 0;
    if (at < flags.size() && flags[at]->getText() == string("enabled"))
        ++at;
    if (at < flags.size() && flags[at]->getText() == string("dynamic"))
        ++at;
    flags.insert(
        flags.begin() + at, standardFlag(state(record) ? StandardFlag::Invalid : StandardFlag::Valid));
    return 1;
}

Color SInvalid::rowColor(Color color, void const* record) { return state(record) ? kInvalidColor : color; }

// SDynamic

SDynamic::SDynamic()
{
    setName("dynamic");
    tag = packerId::kDynamic;
    standardField = kStdDynamicField;
}

SDynamic::SDynamic(JSNode const* node) : SDynamic() { readSlotKeys(node); }

void SDynamic::joinType(SlotMaster* master)
{
    // Adds this byte's test to the read-only condition of the owner type; without an owner type
    // there is nothing to add it to.
    if (CType* type = master->ownerType())
        type->readOnlyCondition()->on(this, new ByteIsOne);
}

unsigned SDynamic::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    // An object that is not dynamic adds no flag. Going to the front is what lets an SEnable asked
    // afterwards hold back its own flag.
    return state(record) ? insertFirst(flags, standardFlag(StandardFlag::Dynamic)) : 0;
}

// SActive

SActive::SActive()
{
    setName("active");
    tag = 7;
    initial = 1;
    writable = true;
    // Active has no field of its own: it is packed as the negation of the disabled field, as
    // SEnable does without an "id".
    standardField = kStdDisabledField;
    notPacked = true;
}

SActive::SActive(JSNode const* node) : SActive() { readSlotKeys(node); }

unsigned SActive::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    return insertFirst(flags, standardFlag(state(record) ? StandardFlag::Active : StandardFlag::Inactive));
}

// SPreset

SPreset::SPreset()
{
    setName("default");
    standardField = kStdDefaultField;
}

SPreset::SPreset(JSNode const* node) : SPreset() { readSlotKeys(node); }

void SPreset::joinType(SlotMaster* master) { master->addSpecial(10, this); }

unsigned SPreset::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    if (!state(record))
        return 0;
    // Goes to the end, unlike the other standard flags, so the tests on the front of the list
    // still find what they look for.
    flags.push_back(standardFlag(StandardFlag::Default));
    return 1;
}

Color SPreset::rowColor(Color color, void const* record) { return state(record) ? kDefaultColor : color; }

// SFlag

SFlag::SFlag() { optional = true; }

SFlag::SFlag(JSNode const* node) : SFlag()
{
    readSlotKeys(node);
    bool inverted = false;
    uint32_t value = 0;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "inv"))
            inverted = keyFlag(c);
        else if (jsKeyIs(k, "val"))
            value = c->intValue(0);
        else if (jsKeyIs(k, "band"))
            band = c->intValue(0);
        else if (jsKeyIs(k, "hint") && c->stringValue())
            hint = string(c->stringValue());
        else if (jsKeyIs(k, "nofilter"))
            nofilter = keyFlag(c) ? 1 : 0;
    });
    // Bound after the loop because "inv" and "val" may follow "id". A 'b' field uses only "inv"; a
    // 'u' field sets the flag when it equals "val", which is 0 if not given.
    JSNode const* idKey = firstKey(node, "id");
    uint32_t field;
    if (idKey && readFieldId(idKey, 'b', field))
        id(field, inverted);
    else if (idKey && readFieldId(idKey, 'u', field))
        idEquals(field, value);
}

SFlag* SFlag::id(uint32_t field, bool inverted)
{
    setPacker(inverted ? createNotBoolPacker(byteMember(), field) : createBoolPacker(byteMember(), field));
    return this;
}

SFlag* SFlag::idEquals(uint32_t field, uint32_t value)
{
    setPacker(createEqualsPacker(byteMember(), field, value));
    return this;
}

void SFlag::realize(SlotMaster* master)
{
    AStateSlot::realize(master);
    // An empty hint gives letter 0. The default hint is a space, which is not 0, so claimBand
    // treats it as a letter that holds its band.
    char letter = hint.empty() ? 0 : hint[0];
    // Made once here, when name and band are known, and kept by the slot because the rows' lists
    // hold only plain pointers to them.
    setFlag = rowFlag(letter, name, Color(), int(band));
    unsetFlag = rowFlag(0, name, kUnsetFlagColor, int(band));
}

unsigned SFlag::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    // setFlag is null until realize has run. It is tested first because claimBand may remove a
    // flag, which must not happen when none is added in its place.
    if (!setFlag || !claimBand(flags, band))
        return 0;
    // In the initial state the row gets the grey flag without a letter, which a later slot of the
    // same band may replace with its own.
    flags.push_back(state(record) == initial ? unsetFlag.get() : setFlag.get());
    return 1;
}

// SNumFlag

SNumFlag::SNumFlag() { readOnly = 1; }

SNumFlag::SNumFlag(JSNode const* node) : SNumFlag()
{
    readEditableKeys(node);
    JSNode const* members = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "band"))
            band = c->intValue(0);
        else if (jsKeyIs(k, "def"))
            def = c->intValue(0);
        else if (jsKeyIs(k, "c"))
            members = c;
    });
    JSNode const* idKey = firstKey(node, "id");
    uint32_t field;
    if (idKey && readFieldId(idKey, 'u', field))
        id(field);
    // Members without a number as key count on from the one before: no key, "5", no key gives 0,
    // 5, 6. A key with other characters in it, or one beyond 32 bits, is treated as no key.
    uint32_t next = 0;
    for (JSNode const* m = members ? members->firstChild() : nullptr; m; m = m->next) {
        uint32_t value = next;
        if (m->key && m->key[0]) {
            char* end = nullptr;
            unsigned long long keyed = strtoull(m->key, &end, 10);
            if (end && !*end && keyed <= 0xFFFFFFFFull)
                value = uint32_t(keyed);
        }
        // Moves on before the name is checked, so a member without a name adds no pair but still
        // uses up its value.
        next = value + 1;
        JSNode const* nameNode = m->firstChild();
        JSNode const* hintNode = nameNode ? nameNode->next : nullptr;
        char const* flagName = nameNode ? nameNode->stringValue() : nullptr;
        if (flagName && *flagName)
            addPair(value, flagName, hintNode ? hintNode->stringValue() : nullptr);
    }
}

SNumFlag* SNumFlag::id(uint32_t field)
{
    setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field));
    return this;
}

SNumFlag* SNumFlag::addPair(uint32_t value, char const* flagName, char const* hintText)
{
    // A missing hint and an empty one both give 0, a flag without a letter.
    char letter = hintText ? hintText[0] : 0;
    Pair p;
    p.value = value;
    p.flag = rowFlag(letter, flagName, Color(), 0);
    pairs.push_back(p);
    return this;
}

void SNumFlag::realize(SlotMaster* master)
{
    // Always shown read-only and required, whatever the keys say.
    reserveValue(master, true, false);
    master->addStatus(this);
}

unsigned SNumFlag::addRowFlags(vector<IFlag*>& flags, void const* record)
{
    // Claimed before the value is looked up, so a letterless flag of the band is gone whichever
    // flag is added below.
    if (!claimBand(flags, band))
        return 0;
    uint32_t value = *valueIn<uint32_t>(this, record);
    // If two pairs have the same value, the first one added is shown.
    for (Pair const& p : pairs)
        if (p.value == value) {
            flags.push_back(p.flag.get());
            return 1;
        }
    // With no band a value without a pair adds nothing. Within a band it gets a grey flag without
    // a letter, made once and kept so that the pointer in the list stays valid.
    if (band == 0)
        return 0;
    if (!noValueFlag)
        noValueFlag = rowFlag(0, "", kUnsetFlagColor, int(band));
    flags.push_back(noValueFlag.get());
    return 1;
}

// Builders

SBool* sbool(char const* name) { return named(new SBool, name); }
STristate* stristate(char const* name) { return named(new STristate, name); }
SEnable* senable() { return new SEnable; }
SActive* sactive() { return new SActive; }
SNumFlag* snumflag() { return new SNumFlag; }
SToggle* stoggle(char const* name) { return named(new SToggle, name); }

SFlag* sflag(char const* name, char hintLetter)
{
    SFlag* flag = named(new SFlag, name);
    // Replaces the default space. A letter of 0 gives a string of one zero character, not an empty
    // one, and realize still makes a flag without a letter from it.
    flag->hint = string(1, hintLetter);
    return flag;
}

namespace {

// The names are the "type" values of descriptions. Their order here is free, since the factory
// sorts the merged table.
constexpr KindMaker kFlags[] = {
    {"active", makeKind<SActive>},
    {"bool", makeKind<SBool>},
    {"dynamic", makeKind<SDynamic>},
    {"enable", makeKind<SEnable>},
    {"flag", makeKind<SFlag>},
    {"invalid", makeKind<SInvalid>},
    {"numflag", makeKind<SNumFlag>},
    {"preset", makeKind<SPreset>},
    {"toggle", makeKind<SToggle>},
    {"tristate", makeKind<STristate>},
};

}  // namespace

// A const at namespace scope is local to its file by default; extern makes it visible to the
// factory, which takes its address.
extern KindFamily const kFlagKinds = kindFamily(kFlags);
