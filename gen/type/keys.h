// What the types and the slot kinds share: readers of keys and value operations.
#pragma once

#include <stdint.h>

#include "core/member.h"
#include "gen/type/slot.h"

struct JSNode;

// A string value replaces field (the old text freed); other kinds are ignored.
void readText(char*& field, JSNode const* value);
// The fields a "c" array makes, in order; elements that make nothing are skipped.
void readSlotList(JSNode const* list, vector<Slot*>& into);
// Deletes the fields no type took (a type holds and deletes those it was
// given: they have an index) and empties the list.
void deleteUnplaced(vector<Slot*>& slots);
// Flag keys: any non-zero number.
bool keyFlag(JSNode const* value);
// parseFieldId over a string value.
bool readFieldId(JSNode const* value, char letter, uint32_t& field);

// Member packers are bound to the value itself: the type hands them the
// record plus the slot's offset.
inline member valueMember(member_type* type) { return member(0, type); }

template <class T> T* valueIn(Slot const* slot, void* record)
{
    return reinterpret_cast<T*>(static_cast<char*>(record) + slot->offset);
}
template <class T> T const* valueIn(Slot const* slot, void const* record)
{
    return reinterpret_cast<T const*>(static_cast<char const*>(record) + slot->offset);
}
// The copy operation of a kind whose value is one T.
template <class T> void copySlotValue(Slot const* slot, void* destination, void const* source)
{
    *valueIn<T>(slot, destination) = *valueIn<T>(slot, source);
}

// The first child of node under key, or null (node may be null); for a key
// that only its first occurrence sets.
JSNode const* firstKey(JSNode const* node, char const* key);
// Calls f(key, value) for each keyed child of node, in order: the one way a
// kind reads its keys (a key given twice is read twice).
template <class Node, class F> void eachKey(Node const* node, F f)
{
    for (Node const* c = node ? node->firstChild() : nullptr; c; c = c->next)
        if (c->key)
            f(c->key, c);
}

// What the builders return: slot, named by a copy of name when not null.
template <class T> T* named(T* slot, char const* name)
{
    if (name)
        slot->setName(name);
    return slot;
}
