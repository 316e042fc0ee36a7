#pragma once
// Neighbour discovery reply bytes for tests.
#include <string>

// One TLV: u16 type, u16 length, both big-endian, then the value.
inline std::string tlv(unsigned type, std::string const& value)
{
    std::string out;
    out += char(type >> 8);
    out += char(type);
    out += char(value.size() >> 8);
    out += char(value.size());
    return out + value;
}
