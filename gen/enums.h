// Enumeration descriptors: the sets of named values that slots show, offer
// as choices and filter by, read from a description's "values" nodes or
// built in code.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/enum.h"

struct JSNode;
class IObject;
class Predicate;

class CEnum {
public:
    virtual ~CEnum() {}
    // A new enumeration (count 0), or null.
    virtual IEnum* createEnum() = 0;
    // The enumeration for every object: made once and kept.
    IEnum* getEnum();
    // The enumeration for one object shown in one form (form: what answers
    // a look-up of the form's views by name). By default the one of getEnum.
    virtual IEnum* getEnumFor(IObject* object, IBase* form);
    // Forgets the enumeration of getEnum; the next call makes it again.
    void dropCache()
    {
        cached = nullptr;
        made = false;
    }

private:
    Reference<IEnum> cached;
    bool made = false;
};

// Reads a "values" node. A node without a string "type", an unknown type and
// a malformed "static" map stop the program; nested nodes deeper than
// kMaxEnumDepth too.
CEnum* readEnum(JSNode const* node);
constexpr unsigned kMaxEnumDepth = 32;

// Builders. Texts and lists are copied; descriptors and predicates handed
// in are owned by the new descriptor.
struct defenum {
    CEnum* values;
    uint32_t defid;
    char const* defname;
};
struct mapfilter {
    unsigned const* path;  // ended by 0xFFFFFFFF
    Predicate* pred;
};
// Texts ended by a null: value i is named by text i.
CEnum* cenum(char const* const* texts);
// {value, text} ended by a null text.
CEnum* cenum(MapEntry const* entries);
CEnum* cenum(defenum const& d);
// The names of the object map at the path (at most four elements used).
CEnum* cenum(unsigned const* path);
CEnum* cenum(mapfilter const& f);
// Names and values of first, falling back to second.
CEnum* cenum(CEnum* first, CEnum* second);

// New handler paths of one, two or four elements, ended by 0xFFFFFFFF
// (released with delete[]).
unsigned* path(unsigned a);
unsigned* path(unsigned a, unsigned b);
unsigned* path(unsigned a, unsigned b, unsigned c, unsigned d);
