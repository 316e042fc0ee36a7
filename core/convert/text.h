// Text, boolean, hexadecimal and hyperlink convertors. Text values are
// `string`; booleans one byte; hexadecimal values vector<unsigned char>;
// hyperlinks a u32 object id (UINT_MAX = none).
#pragma once

#include <stdint.h>

#include "core/string.h"

class IConvertor;
class IEnum;

// Lengths in bytes within [min, max] (max UINT_MAX: no limit). Ordered by
// naturalLess. Categories: the upper-cased first byte, or with `numbered`
// one category per run of equal texts.
IConvertor* textConvertor(uint32_t min, uint32_t max, bool numbered);
// As textConvertor without limits, numbered, ordered ignoring letter case.
IConvertor* nocaseTextConvertor();
// A text shown as a run of '*' while "Hide Passwords" is on; then its order
// and categories are those of what is shown.
IConvertor* secretTextConvertor(uint32_t min, uint32_t max);
// Ordered by the version number of the text.
IConvertor* versionTextConvertor();
// Ordered and grouped by address where the text is an IPv4 or IPv6 address:
// addresses by value (equal values by text), before all other texts, which
// go in text order.
IConvertor* sortedTextConvertor();
// The same order as a key that compares as bytes (sortKeyLess), for a table
// that keeps one per row.
string addressOrderKey(string const& text);
// The same into key, whose block is reused.
void addressOrderKeyInto(string const& text, string& key);
IConvertor* yesNoConvertor();
IConvertor* noYesConvertor();
// "!" for true, nothing for false.
IConvertor* markConvertor();
IConvertor* hexConvertor();
// names counted.
IConvertor* hyperlinkConvertor(IEnum* names);
