// The kind families: each family's table is the one place where its kind
// names are written, each beside the maker of its class. The factory
// (gen/slots/factory.cpp) merges the tables at start-up; a name two tables
// hold stops the program there.
//
// A new kind is its class (a kind whose value is one value type derives
// from AValueOf, gen/slots/valueof.h, for its member, copy and storage), its
// row in its family's table, and, when it shows itself other than as the
// class it derives from, its views: a row of gen/type/kindlist.h, WithViews
// as its base, and its view code in gen/slots/win, declared in kindviews.h.
// The build refuses the views half done: a listed class without WithViews
// or without view code, WithViews on a class not listed, view code declared
// for a class not listed, a definition not declared.
#pragma once

#include <stddef.h>

class CType;
class Slot;
struct JSNode;

struct KindMaker {
    char const* name;
    Slot* (*make)(JSNode const* node);
};

struct KindFamily {
    KindMaker const* kinds;
    size_t count;
};

template <size_t N> constexpr KindFamily kindFamily(KindMaker const (&kinds)[N]) { return {kinds, N}; }

template <class T> Slot* makeKind(JSNode const* node) { return new T(node); }

extern KindFamily const kAddressKinds;     // gen/slots/addresses.cpp
extern KindFamily const kFilterKinds;      // gen/slots/filters.cpp
extern KindFamily const kFlagKinds;        // gen/slots/flags.cpp
extern KindFamily const kGroupKinds;       // gen/slots/groups.cpp
extern KindFamily const kMultiKinds;       // gen/slots/multi.cpp
extern KindFamily const kNumberKinds;      // gen/slots/numbers.cpp
extern KindFamily const kStructuredKinds;  // gen/slots/structured.cpp
extern KindFamily const kTextKinds;        // gen/slots/text.cpp
extern KindFamily const kTimeKinds;        // gen/slots/times.cpp
extern KindFamily const kWrapperKinds;     // gen/slots/wrappers.cpp

// The "alias" container: a context menu entry standing alone.
CType* makeAlias(JSNode const* node);  // gen/slots/groups.cpp
