// Every view factory in one place, for the field kinds of the description
// model, and the second names some callers use for the same views.
#pragma once

#include "qaw/view/addressview.h"
#include "qaw/view/choiceviews.h"
#include "qaw/view/composite.h"
#include "qaw/view/textview.h"
#include "qaw/view/view.h"

class IEnum;

// A secret text with its own "Hide" box: passwordView.
IView* privateSecretView(string const& name, string* value, IConvertor* convertor);
// A display that stays empty while the value is unset: optionalDisplayView.
IView* optionalWindowView(string const& name, void* value, IConvertor* convertor, unsigned width);
// An object chosen by name from the objects' enumeration: enumView, sorted.
IView* objectChoiceView(string const& name, unsigned* id, IEnum* objects);
// A multi-line script text: multilineTextView, or multilineDisplayView when
// read only.
IView* scriptView(string const& name, string* value, bool readOnly);
// A number shown as text with a bar history coloured by levels:
// valueTextView; optional records an unset value as a gap.
IView* barView(string const& name, void* value, IConvertor* convertor, bool optional, unsigned width,
    int minimum, int maximum, vector<int> const& levels, vector<string> const& levelNames,
    vector<Color> const& colors);
// A packet dump shown under its caption: 73 columns by 20 lines of the
// fixed-width font; it only shows, never stores.
IView* packetView(string const& name, void* value, IConvertor* convertor);
// No window: carries the value into the form, so that conditions and other
// views can follow it. Each load tells the listeners; stores nothing; counts
// as enabled, valid and not shown.
IView* valueHolderView(void* value);
