// Enumeration convertors: a u32 id shown by its name, a text that must be one
// of the names, a number shown with its name, and a set of named bits.
// Enumerations are counted references.
#pragma once

#include "core/string.h"

class IConvertor;
class IEnum;

// The first id in the enumeration's order whose name is exactly text (case
// included); out is left alone when none is.
bool string2enum(string const& text, IEnum* values, unsigned* out);

// u32 id; cast(200) gives the enumeration.
IConvertor* enumConvertor(IEnum* values, unsigned defaultValue, bool numericOrder);
// A `string` that must be one of the names.
IConvertor* selectionConvertor(IEnum* values);
// A number through inner, with " (name)" where the enumeration names it;
// cast(200) gives an IEnum whose names are those texts.
IConvertor* enumValueConvertor(IEnum* values, IConvertor* inner);
// The name where the enumeration has one, else the inner convertor.
IConvertor* enumOrConvertor(IEnum* values, IConvertor* inner);
// Two u32 words {bits, mask}; bit n stands for id n.
IConvertor* enumSetConvertor(IEnum* values);
