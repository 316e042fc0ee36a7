// Array accessors: one element at a time of an array member, whatever its
// layout in the record. They hold no per-array state; one serves every
// record. And the convertor of a whole array member.
#pragma once

#include <stdint.h>

#include "core/base.h"

class IConvertor;
struct member;

class IArrayAccessor : public virtual IBase {
public:
    // Bytes of one element.
    virtual unsigned elementSize() = 0;
    virtual void construct(void* element) = 0;
    virtual void destroy(void* element) = 0;
    virtual unsigned count(void const* array) = 0;
    // Copies element index into the constructed out; an index at or beyond
    // count leaves out unchanged (bit sets: see array.cpp).
    virtual void elementAt(void const* array, unsigned index, void* out) = 0;
    virtual void clear(void* array) = 0;
    virtual void append(void* array, void const* element) = 0;
};

// Element {u32 value, bool negated}: the layout of negatable elements.
struct NegatableElement {
    uint32_t value;
    bool negated;
};

IArrayAccessor* arrayAccessor(uint32_t fill);  // vector<u32>
IArrayAccessor* pairArrayAccessor();           // vector<NumberPair>
IArrayAccessor* stringArrayAccessor();         // vector<string>
IArrayAccessor* vectorArrayAccessor();         // vector<vector<u32>>
IArrayAccessor* vectorPairArrayAccessor();     // two vector<vector<u32>>
IArrayAccessor* bytesArrayAccessor();          // vector<vector<unsigned char>>
IArrayAccessor* bytesPairArrayAccessor();      // two vector<vector<unsigned char>>
IArrayAccessor* ipv6ArrayAccessor();           // vector<IPv6Address>
IArrayAccessor* ipv6PrefixArrayAccessor();     // vector<IPv6Prefix>
// Two vector<u32> side by side; element {first[i], second[i]}.
IArrayAccessor* wordPairArrayAccessor();
// Two u32 words {set, negated}; element: the number of a set bit.
IArrayAccessor* bitSetArrayAccessor();
// Two u32 words {on, off}; element NegatableElement for every bit of either.
IArrayAccessor* tristateSetArrayAccessor();
// Two vector<u32> {plain, negated}; element NegatableElement, plain first.
IArrayAccessor* addressArrayAccessor();
// Two arrays at two members' offsets, one per part of the element: the first
// part at offset 0, the second at the offset of `whole`.
IArrayAccessor* structArrayAccessor(member const& whole, IArrayAccessor* first, member const& firstArray,
    IArrayAccessor* second, member const& secondArray);

// The elements' texts joined by ", " (only the set ones with setOnly); typed
// in through list views, never as one text.
IConvertor* arrayConvertor(IArrayAccessor* accessor, IConvertor* element, bool setOnly);
