// The address-with-suffix convertor: an address with optional qualifiers,
// one line of text: "10.0.0.0/8%ether1@main&note". Which parts a field
// allows is fixed by flags when the convertor is made.
#pragma once

#include <stdint.h>

#include "core/address.h"
#include "core/string.h"

class IConvertor;
class IEnum;

struct AddressSuffix {
    IPv6Address address;  // IPv4 in the mapped form ::ffff:a.b.c.d
    int16_t prefix;       // -1: none
    int16_t table;        // routing table id, -1: none
    int32_t interfaceId;  // -1: none
    string text;          // the "&" part
    string name;          // a name given instead of an address
    uint32_t kind;        // 0 none, 1 IPv4, 2 IPv6

    void clear();
};

namespace addressFlags {
constexpr unsigned kIPv4 = 0x01;
constexpr unsigned kIPv6 = 0x02;
constexpr unsigned kTable = 0x04;      // "@" routing table
constexpr unsigned kPrefix = 0x10;     // "/" prefix length
constexpr unsigned kInterface = 0x20;  // "%" interface
constexpr unsigned kText = 0x40;       // "&" text
constexpr unsigned kName = 0x80;       // a name instead of an address
}  // namespace addressFlags

// Reads text into out as a whole; out is unchanged on failure. Every part may
// appear once. Enumerations may be null.
bool parseAddressSuffix(
    string const& text, unsigned flags, IEnum* interfaces, IEnum* tables, AddressSuffix& out);
string addressSuffixText(AddressSuffix const& value, unsigned flags, IEnum* interfaces, IEnum* tables);

// Both enumerations are counted and may be null.
IConvertor* addressConvertor(unsigned flags, IEnum* interfaces, IEnum* tables);
