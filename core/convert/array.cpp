/*
 * Gives arrays of differing layouts one interface, and turns a whole array into text, a sort order
 * and a category. A caller passes the address of the array's storage, asks for the count, and has
 * elements copied one at a time into a buffer that the accessor has constructed. ArrayConvertor
 * does this through Scratch buffers and hands each copy to an element convertor. Accessor and
 * element convertor must agree on the element layout, because elements pass between them as
 * untyped pointers. Code outside reaches the classes through the factory functions at the end.
 */
#include "core/convert/array.h"

#include <new>

#include "core/address.h"
#include "core/convert/convertor.h"
#include "core/convert/convert_private.h"
#include "core/member.h"
#include "core/string.h"
#include "core/vector.h"

namespace {

// Serves a single vector whose elements are themselves the elements handed out. T must be
// copyable, since elements are copied both on the way out and on append.
template <class T> class VectorAccessor : public IArrayAccessor {
public:
    // The fill is the value a freshly constructed element holds, and so what a caller still sees
    // there if elementAt is given an index past the end.
    explicit VectorAccessor(T fill = T()) : fill(fill) {}
    unsigned elementSize() override { return sizeof(T); }
    // The buffer is raw memory, so the element is built in place; assigning to a T that does not
    // exist yet would be undefined for types such as string.
    void construct(void* element) override { new (element) T(fill); }
    // Ends the element's life only; the memory stays with whoever supplied it.
    void destroy(void* element) override { static_cast<T*>(element)->~T(); }
    unsigned count(void const* array) override { return unsigned(valueAt<vector<T>>(array).size()); }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        vector<T> const& v = valueAt<vector<T>>(array);
        if (index < v.size())
            valueAt<T>(out) = v[index];
    }
    void clear(void* array) override { valueAt<vector<T>>(array).clear(); }
    void append(void* array, void const* element) override
    {
        valueAt<vector<T>>(array).push_back(valueAt<T>(element));
    }

private:
    T const fill;
};

typedef vector<uint32_t> Words;

// Owns copies of both vectors, so an element stays valid after the array it came from changes.
template <class T> struct VectorPair {
    vector<T> first;
    vector<T> second;
};

// Two parallel lists of vectors; element {first[i], second[i]}.
template <class T> class VectorPairAccessor : public IArrayAccessor {
public:
    typedef VectorPair<T> Element;
    typedef vector<vector<T>> List;
    unsigned elementSize() override { return sizeof(Element); }
    void construct(void* element) override { new (element) Element(); }
    void destroy(void* element) override { static_cast<Element*>(element)->~Element(); }
    // The array address is that of the first of two adjacent lists, so i may only be 0 or 1.
    static List const& part(void const* array, int i) { return static_cast<List const*>(array)[i]; }
    // The first list alone sets the count.
    unsigned count(void const* array) override { return unsigned(part(array, 0).size()); }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        Element& e = valueAt<Element>(out);
        if (index < part(array, 0).size())
            e.first = part(array, 0)[index];
        if (index < part(array, 1).size())
            e.second = part(array, 1)[index];
    }
    void clear(void* array) override
    {
        static_cast<List*>(array)[0].clear();
        static_cast<List*>(array)[1].clear();
    }
    void append(void* array, void const* element) override
    {
        // Both lists grow by one on each append, which keeps equal indexes belonging together.
        static_cast<List*>(array)[0].push_back(valueAt<Element>(element).first);
        static_cast<List*>(array)[1].push_back(valueAt<Element>(element).second);
    }
};

// Two parallel u32 lists; NumberPair elements.
class WordPairAccessor : public IArrayAccessor {
public:
    unsigned elementSize() override { return sizeof(NumberPair); }
    // Nothing is initialised here: the element has a defined value only after elementAt with an
    // index below count, or after the caller writes it.
    void construct(void*) override {}
    void destroy(void*) override {}
    static Words const& part(void const* array, int i) { return static_cast<Words const*>(array)[i]; }
    unsigned count(void const* array) override { return unsigned(part(array, 0).size()); }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        if (index >= count(array))
            return;
        Words const& a = part(array, 0);
        Words const& b = part(array, 1);
        // A shorter second list reads as 0: with lists {5, 7} and {9}, index 1 gives {7, 0}.
        valueAt<NumberPair>(out) = NumberPair {a[index], index < b.size() ? b[index] : 0};
    }
    void clear(void* array) override
    {
        static_cast<Words*>(array)[0].clear();
        static_cast<Words*>(array)[1].clear();
    }
    void append(void* array, void const* element) override
    {
        static_cast<Words*>(array)[0].push_back(valueAt<NumberPair>(element).first);
        static_cast<Words*>(array)[1].push_back(valueAt<NumberPair>(element).second);
    }
};

// Each round clears the lowest set bit, so the loop runs once per set bit: 22 (binary 10110)
// becomes 20, then 16, then 0, giving 3.
unsigned bitCount(uint32_t v)
{
    unsigned n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// Number of the index-th set bit of v, or 32 when there are fewer.
unsigned nthBit(uint32_t v, unsigned index)
{
    // Counts index down at each set bit from the lowest up. For 22 (bits 1, 2 and 4), index 2
    // returns 4 and index 3 returns 32, which cannot be a real bit number.
    for (unsigned bit = 0; bit < 32; ++bit) {
        if ((v >> bit) & 1) {
            if (index == 0)
                return bit;
            --index;
        }
    }
    return 32;
}

// Presents the set bits of a word as a list of their numbers in ascending order. The order of
// appends is not kept, and appending a number twice leaves one element.
class BitSetAccessor : public IArrayAccessor {
public:
    unsigned elementSize() override { return sizeof(uint32_t); }
    void construct(void* element) override { valueAt<uint32_t>(element) = 0; }
    void destroy(void*) override {}
    unsigned count(void const* array) override { return bitCount(valueAt<uint32_t>(array)); }
    // Past the end: one more than the highest set bit (0 for no bits).
    void elementAt(void const* array, unsigned index, void* out) override
    {
        uint32_t v = valueAt<uint32_t>(array);
        unsigned bit = nthBit(v, index);
        if (bit == 32) {
            bit = 0;
            // The last set bit met is the highest, so it decides: for 22 the result is 5. With no
            // bits set the 0 assigned above stays.
            for (unsigned b = 0; b < 32; ++b) {
                if ((v >> b) & 1)
                    bit = b + 1;
            }
        }
        valueAt<uint32_t>(out) = bit;
    }
    void clear(void* array) override { valueAt<uint32_t>(array) = 0; }
    void append(void* array, void const* element) override
    {
        // The remainder keeps the shift below 32, as a wider shift of a 32-bit value is undefined;
        // 35 therefore addresses bit 3.
        uint32_t bit = 1u << (valueAt<uint32_t>(element) % 32);
        static_cast<uint32_t*>(array)[0] |= bit;
        // Clearing the same bit in the second word ensures that an appended number is not marked
        // in both words.
        static_cast<uint32_t*>(array)[1] &= ~bit;
    }
};

// Lists the bits found in either word, ascending by bit number whichever word they come from. Both
// words are merged before counting and indexing, so a bit present in both is one element.
class TristateSetAccessor : public IArrayAccessor {
public:
    unsigned elementSize() override { return sizeof(NegatableElement); }
    void construct(void* element) override
    {
        valueAt<NegatableElement>(element) = NegatableElement {0, false};
    }
    void destroy(void*) override {}
    static uint32_t word(void const* array, int i) { return static_cast<uint32_t const*>(array)[i]; }
    unsigned count(void const* array) override { return bitCount(word(array, 0) | word(array, 1)); }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        unsigned bit = nthBit(word(array, 0) | word(array, 1), index);
        // The first word decides the flag. With words 5 (bits 0 and 2) and 2 (bit 1), index 1
        // gives {1, true} and index 2 gives {2, false}; a bit set in both words comes out as not
        // negated.
        if (bit < 32)
            valueAt<NegatableElement>(out) = NegatableElement {bit, !((word(array, 0) >> bit) & 1)};
    }
    void clear(void* array) override
    {
        static_cast<uint32_t*>(array)[0] = 0;
        static_cast<uint32_t*>(array)[1] = 0;
    }
    void append(void* array, void const* element) override
    {
        NegatableElement const& e = valueAt<NegatableElement>(element);
        // The flag picks the word, and the remainder keeps the shift within the 32 bits.
        static_cast<uint32_t*>(array)[e.negated ? 1 : 0] |= 1u << (e.value % 32);
    }
};

// Shows two lists as one, the second following the first; which list a value sits in is the only
// record of its negation.
class NegatableListAccessor : public IArrayAccessor {
public:
    unsigned elementSize() override { return sizeof(NegatableElement); }
    void construct(void* element) override
    {
        valueAt<NegatableElement>(element) = NegatableElement {0, false};
    }
    void destroy(void*) override {}
    static Words const& part(void const* array, int i) { return static_cast<Words const*>(array)[i]; }
    unsigned count(void const* array) override
    {
        return unsigned(part(array, 0).size() + part(array, 1).size());
    }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        Words const& plain = part(array, 0);
        Words const& negated = part(array, 1);
        // Failing this test means index is at least plain.size(), so the subtraction below cannot
        // wrap. With plain {1, 2} and negated {8}, index 2 becomes 0 in the second list and gives
        // {8, true}.
        if (index < plain.size())
            valueAt<NegatableElement>(out) = NegatableElement {plain[index], false};
        else if (index - plain.size() < negated.size())
            valueAt<NegatableElement>(out) = NegatableElement {negated[index - plain.size()], true};
    }
    void clear(void* array) override
    {
        static_cast<Words*>(array)[0].clear();
        static_cast<Words*>(array)[1].clear();
    }
    void append(void* array, void const* element) override
    {
        NegatableElement const& e = valueAt<NegatableElement>(element);
        // A plain value appended after negated ones still lands before them, so indexes of negated
        // elements move up by one.
        static_cast<Words*>(array)[e.negated ? 1 : 0].push_back(e.value);
    }
};

// Builds a compound element from two other accessors, each working on its own array and its own
// part of the element. The array address given to its methods is the base to which both array
// offsets are added, unlike the accessors that take the array itself.
class StructAccessor : public IArrayAccessor {
public:
    StructAccessor(uint32_t wholeOffset, IArrayAccessor* first, uint32_t firstArray, IArrayAccessor* second,
        uint32_t secondArray)
        : secondPart(wholeOffset),
          first(first),
          second(second),
          firstArray(firstArray),
          secondArray(secondArray)
    {
    }
    // The second part's offset already covers the first part and any padding after it: offset 8
    // and a second part of 4 bytes make 12.
    unsigned elementSize() override { return secondPart + second->elementSize(); }
    void construct(void* element) override
    {
        // Both parts must be constructed before elementAt copies into them, since either may be a
        // type that owns memory.
        first->construct(element);
        second->construct(fieldAt(element, secondPart));
    }
    void destroy(void* element) override
    {
        first->destroy(element);
        second->destroy(fieldAt(element, secondPart));
    }
    unsigned count(void const* array) override
    {
        unsigned a = first->count(fieldAt(array, firstArray)), b = second->count(fieldAt(array, secondArray));
        // The smaller count wins, so that both parts exist for each index below it: counts 3 and 2
        // give 2.
        return a < b ? a : b;
    }
    void elementAt(void const* array, unsigned index, void* out) override
    {
        first->elementAt(fieldAt(array, firstArray), index, out);
        second->elementAt(fieldAt(array, secondArray), index, fieldAt(out, secondPart));
    }
    void clear(void* array) override
    {
        first->clear(fieldAt(array, firstArray));
        second->clear(fieldAt(array, secondArray));
    }
    void append(void* array, void const* element) override
    {
        first->append(fieldAt(array, firstArray), element);
        second->append(fieldAt(array, secondArray), fieldAt(element, secondPart));
    }

private:
    uint32_t const secondPart;
    // References keep the two part accessors alive as long as this one uses them.
    Reference<IArrayAccessor> first, second;
    uint32_t const firstArray, secondArray;
};

// Converts a whole array by asking the element convertor about one copied element after another.
// As a ShownConvertor it ignores text input and clearing.
class ArrayConvertor : public ShownConvertor {
public:
    ArrayConvertor(IArrayAccessor* accessor, IConvertor* element, bool setOnly)
        : accessor(accessor), element(element), setOnly(setOnly)
    {
    }
    string toString(void const* value) override
    {
        // One buffer serves the whole loop; each elementAt call overwrites the previous element.
        Scratch e(accessor);
        string text;
        unsigned n = accessor->count(value);
        for (unsigned i = 0; i < n; ++i) {
            accessor->elementAt(value, i, e.get());
            if (setOnly && !element->isSet(e.get()))
                continue;
            string item = element->toString(e.get());
            // The 2 is the length of the separator.
            text.reserveGrowing(text.size() + 2 + item.size());
            if (i)
                text += ", ";
            text += item;
        }
        return text;
    }
    // Only the count matters here; the elements' own isSet is not consulted, even with setOnly.
    bool isSet(void const* value) override { return accessor->count(value) != 0; }
    string getDescription() override { return element->getDescription(); }
    INotifier* getNotifier() override { return element->getNotifier(); }
    bool less(void const* a, void const* b) override
    {
        // Two buffers are needed because both elements must exist at once for the comparison.
        Scratch x(accessor), y(accessor);
        unsigned na = accessor->count(a), nb = accessor->count(b);
        for (unsigned i = 0; i < na && i < nb; ++i) {
            accessor->elementAt(a, i, x.get());
            accessor->elementAt(b, i, y.get());
            // Only less is available, so two elements count as equal when neither is less than the
            // other, and the next index decides. {1, 2} comes before {1, 3}.
            if (element->less(x.get(), y.get()))
                return true;
            if (element->less(y.get(), x.get()))
                return false;
        }
        // All shared positions were equal, so the shorter array comes first: {1} before {1, 2}.
        // Equal lengths give false, as a strict order requires.
        return na < nb;
    }
    unsigned getCategory(void const* value) override
    {
        // An empty array has no first element to ask; otherwise the first element alone determines
        // the category, as it does for the category text.
        if (!accessor->count(value))
            return kNoCategory;
        Scratch e(accessor);
        accessor->elementAt(value, 0, e.get());
        return element->getCategory(e.get());
    }
    string getCategoryText(void const* value) override
    {
        if (!accessor->count(value))
            return string();
        Scratch e(accessor);
        accessor->elementAt(value, 0, e.get());
        return element->getCategoryText(e.get());
    }

private:
    Reference<IArrayAccessor> accessor;
    Reference<IConvertor> element;
    bool const setOnly;
};

}  // namespace

IArrayAccessor* arrayAccessor(uint32_t fill) { return new VectorAccessor<uint32_t>(fill); }
IArrayAccessor* pairArrayAccessor() { return new VectorAccessor<NumberPair>(NumberPair {0, 0}); }
IArrayAccessor* stringArrayAccessor() { return new VectorAccessor<string>(); }
IArrayAccessor* vectorArrayAccessor() { return new VectorAccessor<Words>(); }
IArrayAccessor* vectorPairArrayAccessor() { return new VectorPairAccessor<uint32_t>(); }
IArrayAccessor* bytesArrayAccessor() { return new VectorAccessor<vector<unsigned char>>(); }
IArrayAccessor* bytesPairArrayAccessor() { return new VectorPairAccessor<unsigned char>(); }
IArrayAccessor* ipv6ArrayAccessor() { return new VectorAccessor<IPv6Address>(IPv6Address {}); }
IArrayAccessor* ipv6PrefixArrayAccessor() { return new VectorAccessor<IPv6Prefix>(IPv6Prefix {}); }
IArrayAccessor* wordPairArrayAccessor() { return new WordPairAccessor(); }
IArrayAccessor* bitSetArrayAccessor() { return new BitSetAccessor(); }
IArrayAccessor* tristateSetArrayAccessor() { return new TristateSetAccessor(); }
IArrayAccessor* addressArrayAccessor() { return new NegatableListAccessor(); }
IArrayAccessor* structArrayAccessor(member const& whole, IArrayAccessor* first, member const& firstArray,
    IArrayAccessor* second, member const& secondArray)
{
    // Only the offsets are taken, so the member objects need not outlive this call. The first is
    // relative to the element, the other two to the record.
    return new StructAccessor(whole.offset, first, firstArray.offset, second, secondArray.offset);
}
IConvertor* arrayConvertor(IArrayAccessor* accessor, IConvertor* element, bool setOnly)
{
    return new ArrayConvertor(accessor, element, setOnly);
}
