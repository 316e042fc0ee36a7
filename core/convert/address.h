// Address convertors: MAC addresses and masks, IPv4 addresses, netmasks,
// networks and ranges, IPv6 addresses and networks, address-and-port flows
// and AS numbers; and the IPv4 texts and readers they share with the filters.
// IPv4 values are u32 in network byte order.
#pragma once

#include <stdint.h>

#include "core/string.h"

class IConvertor;
class IEnum;

// Two to four '.'-separated parts, each decimal, "0x" hexadecimal or
// leading-zero octal and at most 255; the last part fills the last byte, the
// others fill from the first (10.1 is 10.0.0.1, 010.0.0.1 is 8.0.0.1).
bool parseDottedIPv4(string const& text, uint32_t& out);
// The number of leading ones of a contiguous mask; empty for any other mask.
string prefixLengthText(uint32_t mask);
// A decimal length 0-32, or a dotted mask of leading ones.
bool parseMaskOrLength(string const& text, uint32_t& mask);
// "a.b.c.d" (mask all ones), or "a.b.c.d/len" or "a.b.c.d/mask".
bool parseNetwork(string const& text, uint32_t& address, uint32_t& mask);
// The address range a text names: a network or address (parseNetwork), or
// "first-last"; host order.
bool parseIPv4Range(string const& text, uint32_t& first, uint32_t& last);

IConvertor* macAddressMaskConvertor();
IConvertor* ipAddressConvertor(bool allowZero);
IConvertor* netmaskConvertor(bool allowZero);
IConvertor* networkAddressConvertor(bool allowZero, bool networkOnly);
IConvertor* ipAddressRangeConvertor(bool flag);
IConvertor* ipv6AddressConvertor(bool allowZero, bool v4Dotted);
IConvertor* ipv6NetworkAddressConvertor(bool allowZero, bool networkOnly);
IConvertor* networkFlowConvertor();
IConvertor* asNumberConvertor();
// names may be null (counted).
IConvertor* asPairConvertor(IEnum* names);
