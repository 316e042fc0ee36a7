// Views that choose: one value of an enumeration in a combo box, a set of
// flags as check boxes stored as a pair of masks, one value as radio
// buttons, and a boolean as a check box (editable or shown only). Names the
// enumeration does not know show as "unknown". Each factory answers a new
// view with count 0.
#pragma once

#include "core/string.h"
#include "qaw/view/view.h"

class IEnum;
class IView;
struct NumberPair;

// A combo box over `values`; sorted orders the list by name. Unless
// typedTextOff, a value the box does not show is parsed from its text and a
// record value the enumeration lacks falls back to its first value.
IView* enumView(string const& name, unsigned* value, IEnum* values, bool sorted, bool typedTextOff);

// One check box per value of `bits` (bit numbers 0-31), `columns` to a row
// (0: all on one row); align lines the first row up with the form's columns.
// value->first holds the bits to set, value->second the bits to clear; bits
// without a box keep both. `unused` has no effect.
IView* smallSetView(
    string const& name, NumberPair* value, IEnum* bits, bool unused, unsigned columns, bool align);

// One radio button per value; framed puts them in a framed pane headed by
// the name, which then is the whole row.
IView* radioView(string const& name, unsigned* value, IEnum* values, bool framed);

// A check box captioned with the name; it is its own caption.
IView* checkBoxView(string const& name, bool* value);
// The same box, inactive: shows the value and never changes it.
IView* checkDisplayView(string const& name, bool* value);

// A view that, placed without a caption window, makes its own and marks it.
class SelfCaptionedView : public ViewBase {
public:
    using ViewBase::ViewBase;

protected:
    // Registers with `parent`, or with a caption of its own when there is
    // none; the caption's window lives on in captionWindow.
    void attachCaptionOrOwn(IWindow* parent);
};
