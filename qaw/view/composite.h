// Views that wrap or combine other views: the "Not" switch, the defaultable
// (provide a value or fall back to the device's default) views, the list of
// element views of an array member, the read-only displays, and the views
// that arrange two views on one row or a large text under its caption.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"

class IArrayAccessor;
class IConvertor;
class IView;

// Makes the view of one element of an array member; the description model
// supplies one per list field.
class IElementViewMaker : public virtual IBase {
public:
    // A new view (count 0) editing the element stored at `element`.
    virtual IView* createView(void* element) = 0;
    // Storage of the array member's type, owned by the maker: the list's
    // published value.
    virtual void* getScratch() = 0;
};

// What a value-text display passes on to its window unchanged.
struct ValueTextParams {
    int offset = 0;
    int maximum = 0;
    vector<int> thresholds;
    vector<string> levelNames;
    vector<Color> colors;
};

// A "Not" switch in front of `inner`, writing the negation flag.
IView* notView(unsigned char* negate, IView* inner);
// The switch alone, carrying `name` as its text.
IView* notFlagView(string const& name, unsigned char* flag);

// The value is provided while the convertor says it is set; "Set to default"
// lets the device's default apply.
IView* defaultableView(string const& name, void* value, IConvertor* convertor, IView* inner);
IView* defaultableTextView(string const& name, void* value, IConvertor* convertor, unsigned width);
IView* defaultableAddressView(string const& name, void* value, IConvertor* convertor);
// The record byte `provided` (1 = provided) decides; cast(iid::FlagQuery)
// answers that byte. `convertor` (may be null) formats the default display
// from the same byte pointer.
IView* unsetableView(
    unsigned char* provided, string const& name, IView* inner, char const* suffix, IConvertor* convertor);

// One row per element of `array`. minimum 0xFFFFFFFF: none; maximum 0: the
// list follows the record only (no add or remove). `state` (may be null): 1
// the array holds the list, 2 the device's default (shown by stateConvertor),
// 0 empty.
IView* multiView(string const& name, void* array, IArrayAccessor* accessor, IElementViewMaker* maker,
    unsigned minimum, unsigned maximum, bool hideWhenEmpty, unsigned char* state, IConvertor* stateConvertor);

// Read-only displays: they follow the value and never store it.
IView* windowView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines);
IView* optionalDisplayView(string const& name, void* value, IConvertor* convertor, unsigned width);
// state 0 empty, 1 the value in black, 2 the value greyed.
IView* stateDisplayView(string const& name, unsigned char* state, void* value, IConvertor* convertor);
// The 32-bit value also feeds the bar history; with setTest an unset value
// records a gap.
IView* valueTextView(string const& name, void* value, IConvertor* convertor, bool setTest, unsigned width,
    ValueTextParams const& params);

// Two views on one row joined by a short text: balanced, or flowing.
IView* pairView(string const& name, IView* first, IView* second, char const* joiner);
IView* pairView(string const& name, IView* first, IView* second, char const* joiner, bool flowFlag);

// A 20 by 10 text under its caption, across the whole row.
IView* multilineTextView(string const& name, string* value);
IView* multilineDisplayView(string const& name, string* value);
