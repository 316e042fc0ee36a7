// Convertors built from other convertors: optional, shown-when-set, two
// fields as one, alternatives, negatable, decorated, and the age of an uptime
// stamp. A member's offset is added to the value pointer before the inner
// convertor sees it. Inner convertors are counted references.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

class IConvertor;
class EventListener;
struct member;
template <class T> class Reference;

// Byte 0 of the value: present (1) or absent (0); the inner value at offset.
IConvertor* optionalConvertor(member const& inner, IConvertor* convertor, bool emptyMeansAbsent);
IConvertor* setOnlyConvertor(IConvertor* inner);
IConvertor* doubleFieldConvertor(member const& first, IConvertor* firstConvertor, member const& second,
    IConvertor* secondConvertor, string const& separator);
// Alternative i is members[i] with convertors[i]; a text goes to the first
// alternative that accepts it.
IConvertor* altConvertor(vector<member> const& members, vector<Reference<IConvertor>> const& convertors);
// As above, with a u32 selector member: the alternative whose key equals it.
IConvertor* altConvertor(member const& selector, vector<member> const& members,
    vector<Reference<IConvertor>> const& convertors, vector<unsigned> const& keys);
// The inner u32 value, then a byte: negated (shown with a leading "!").
IConvertor* tristateConvertor(IConvertor* inner);
IConvertor* prefixConvertor(IConvertor* inner, string const& prefix);
IConvertor* prefixConvertor(
    member const& inner, IConvertor* convertor, string const& prefix, bool onlyWhenSet);
IConvertor* postfixConvertor(IConvertor* inner, string const& postfix);
// A u32 uptime stamp in 1/divisor seconds (0xFFFFFFFF: never) shown as the
// time since then; its notifier fires once a second (a one-shot timer armed
// again) while it has listeners.
IConvertor* ageConvertor(int divisor);
