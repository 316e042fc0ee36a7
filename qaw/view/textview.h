// Typed-in fields: the text view and the views built on it. The caption turns
// blue while the typed text is acceptable and red while it is not; the text
// is parsed back into the record at commit.
//
// A masked or secret view never lets its text leave the edit: no copy or cut
// through keys, the context menu or WM_COPY while it masks.
#pragma once

#include "core/string.h"

class IConvertor;
class IEnum;
class IValue;
class IView;

// Any value with a text form; lines > 1 makes a multi-line edit, width 0
// keeps the edit's default width.
IView* textView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines);
// A text member always shown as '*', without length limits.
IView* maskedTextView(string const& name, string* value);
// As textView (one line), publishing the edit's text (a string) to listeners.
IView* observableTextView(string const& name, string* value, IConvertor* convertor, unsigned width);
// A text member masked while the byte `hide` points at is non-zero; the
// convertor only checks and describes the text.
IView* secretTextView(string const& name, string* value, IConvertor* convertor, bool readOnly, IValue* hide);
// A secret text view with its own "Hide" check box (checked at first); the
// window settings remember the box per field name.
IView* passwordView(string const& name, string* value, IConvertor* convertor);

// A text typed into an editable combo box whose list suggests the names of
// `suggestions`. With checkNames a value that is none of the names loads
// marked (state 4) and the view reloads when the names change while the user
// has not touched it. With publish the view publishes its parsed value, a
// 4-byte value (a number), to listeners.
IView* checkedTextView(string const& name, void* value, IConvertor* convertor, IEnum* suggestions,
    bool sorted, unsigned width, bool checkNames, bool publish = false);
