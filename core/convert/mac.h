// MAC address convertor: a record value of vector<unsigned char> holding the
// 6 address bytes (or nothing), and the MAC text helpers other convertors and
// the table filters share.
#pragma once

#include "core/string.h"
#include "core/vector.h"

class IConvertor;

// "00:11:22:AA:BB:CC" for six bytes; "XX:XX:XX:XX:XX:XX" for any other length.
string macText(vector<unsigned char> const& bytes);

// Groups of one or two hexadecimal digits, each one byte, optionally
// separated by ':' or '-' (never leading, never doubled); blanks are skipped.
// Full mode takes exactly 6 bytes, or no text at all as 00:00:00:00:00:00;
// partial mode (filters) takes up to 6. On success the bytes replace out; on
// failure out is unchanged.
bool parseMacText(string const& text, vector<unsigned char>& out, bool full);

// A new convertor (count 0). Without allowZero, 00:00:00:00:00:00 (and so the
// empty text) is not valid.
IConvertor* macAddressConvertor(bool allowZero);
