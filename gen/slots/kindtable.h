// A family maker's table: the kind names it builds and how.
#pragma once

#include <stddef.h>
#include <string.h>

class Slot;
struct JSNode;

struct KindMaker {
    char const* name;
    Slot* (*make)(JSNode const* node);
};

template <class T> Slot* makeKind(JSNode const* node) { return new T(node); }

// The kind the table names, or null for a name it does not hold.
template <size_t N> Slot* makeFromTable(KindMaker const (&table)[N], char const* name, JSNode const* node)
{
    for (KindMaker const& k : table)
        if (!strcmp(name, k.name))
            return k.make(node);
    return nullptr;
}
