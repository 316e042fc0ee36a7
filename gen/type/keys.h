// What the slot kinds' readers and value operations share.
#pragma once

#include <stdint.h>

#include "core/member.h"
#include "gen/type/slot.h"

struct JSNode;
class IMemberPacker;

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

// Calls f(key, value) for each keyed child of node, in order.
template <class Node, class F> void eachKey(Node const* node, F f)
{
    for (Node const* c = node ? node->firstChild() : nullptr; c; c = c->next)
        if (c->key)
            f(c->key, c);
}

// A "scale" or divisor: 1 when not a number; 0 is a description error that
// stops the program ("scale of 0 in <name>"), so nothing divides by it.
uint32_t readScale(JSNode const* value, Slot const* slot);
// A "radix" the digits can write (2 to 36); anything else reads as 10.
uint32_t readRadix(JSNode const* value);

// What the builders return: slot, named by a copy of name when not null.
template <class T> T* named(T* slot, char const* name)
{
    if (name)
        slot->setName(name);
    return slot;
}

// A raw value read from the whole message (its flat form); it writes
// nothing back: the device's own fields are packed by their own slots.
IMemberPacker* wholeMessagePacker(member const& m);
// A value bound to no field: kept in the record, never read from or
// written to a message.
IMemberPacker* unboundPacker(member const& m);
