/*
 * Turns a description node into a slot by looking up its "type" string in one sorted table of
 * makers. The table is merged from the families' constant tables the first time kinds() runs, and
 * findKind and slotKindName both read that same copy. installSlotKinds forces the merge before it
 * registers createSlot, so a name held twice shows up at start-up and not at the first lookup.
 */
#include <string.h>

#include <algorithm>

#include "core/fatal.h"
#include "core/vector.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/slots/factory.h"
#include "gen/type/keys.h"
#include "gen/type/slot.h"
#include "gen/type/slotkinds.h"
#include "gen/type/type.h"

namespace {

// Kinds the factory handles itself; their makers are never called.
Slot* makeCondition(JSNode const*) { return nullptr; }
Slot* makeNothing(JSNode const*) { return nullptr; }

constexpr KindMaker kOwnKinds[] = {
    {"cond", makeCondition},
    {"networkmap", makeNothing},
};
constexpr KindFamily kFactoryKinds = kindFamily(kOwnKinds);

constexpr KindFamily const* kFamilies[] = {
    &kFactoryKinds,
    &kAddressKinds,
    &kFilterKinds,
    &kFlagKinds,
    &kGroupKinds,
    &kMultiKinds,
    &kNumberKinds,
    &kStructuredKinds,
    &kTextKinds,
    &kTimeKinds,
    &kWrapperKinds,
};

bool byName(KindMaker const& a, KindMaker const& b) { return strcmp(a.name, b.name) < 0; }

// Every kind name of the description format, in byte order (searched by
// halving): the families' tables merged once. A name two families hold
// would leave one of them unreachable, so it stops the program here.
vector<KindMaker> const& kinds()
{
    static vector<KindMaker> const merged = [] {
        vector<KindMaker> all;
        for (KindFamily const* family : kFamilies)
            for (size_t i = 0; i < family->count; ++i)
                all.push_back(family->kinds[i]);
        // Sorting puts equal names side by side, so comparing each entry with the one before it
        // finds every duplicate, even one within a single family.
        std::sort(all.begin(), all.end(), byName);
        for (size_t i = 1; i < all.size(); ++i) {
            if (!strcmp(all[i - 1].name, all[i].name)) {
                logDescriptionError("slot type in two families: ", all[i].name);
                assertFailed(__FILE__, __LINE__);
            }
        }
        return all;
    }();
    return merged;
}

KindMaker const* findKind(char const* name)
{
    vector<KindMaker> const& all = kinds();
    // lower_bound gives the first name not less than the one sought, which may be the end or a
    // larger name, so both are ruled out before the entry is returned.
    KindMaker const* found = std::lower_bound(all.begin(), all.end(), KindMaker {name, nullptr}, byName);
    return found != all.end() && !strcmp(found->name, name) ? found : nullptr;
}

constexpr AssertPoint kUnknownSlotType {"gen/slots", 12032};

Slot* createSlot(JSNode const* node, SlotCondition** condition)
{
    JSNode const* type = firstKey(node, "type");
    char const* name = type ? type->stringValue() : nullptr;
    // A node without a "type" string quietly yields no slot; only a name missing from the table is
    // logged and asserted.
    if (!name)
        return nullptr;
    KindMaker const* kind = findKind(name);
    if (!kind) {
        logDescriptionError("unknown slot type ", name);
        assertFailed(kUnknownSlotType);
    }
    // The maker's address marks the kind. A "cond" node never becomes a slot, and its condition is
    // read only when the caller gave a place to put it.
    if (kind->make == makeCondition) {
        if (condition)
            *condition = readSlotCondition(node);
        return nullptr;
    }
    if (kind->make == makeNothing)
        return nullptr;
    return kind->make(node);
}

constexpr SlotKinds kSlotKinds = {createSlot, makeAlias};

}  // namespace

char const* slotKindName(size_t index)
{
    vector<KindMaker> const& all = kinds();
    return index < all.size() ? all[index].name : nullptr;
}

void installSlotKinds()
{
    kinds();
    setSlotKinds(&kSlotKinds);
}
