// Network address values: MAC addresses, IPv4 addresses (a u32 in network
// byte order), IPv6 addresses and IPv6 prefixes, with their texts, parsers
// and conversions. IPv4 values stand in IPv6 ones in the mapped form
// ::ffff:a.b.c.d, and an IPv4 network of prefix n as the mapped prefix 96 + n.
#pragma once

#include <stdint.h>

#include "core/string.h"

class ostream;

// Socket address families as the Windows socket API numbers them.
constexpr uint16_t kAddressFamilyIPv4 = 2;
constexpr uint16_t kAddressFamilyIPv6 = 23;

struct MacAddress {
    unsigned char bytes[6];  // in transmission order

    // Byte 0 is the most significant of the 48 bits.
    uint64_t toNumber() const;
    static MacAddress fromNumber(uint64_t number);

    // "00:11:22:AA:BB:CC".
    string toString() const;
    // Accepts six groups of two digits with ':' or '-', three groups of four
    // with '.', two groups ("1-2" is 00:00:01:00:00:02), plain hexadecimal
    // and shorter groups that pad out; see address.cpp. The text ends at
    // length or at a zero byte. On failure the address is left unchanged.
    bool parse(const char* text, uint32_t length);
    bool parse(const string& text) { return parse(text.c_str(), text.size()); }

    // -1, 0 or 1, bytes compared as unsigned from byte 0.
    int compare(const MacAddress& other) const;
    bool operator==(const MacAddress& other) const { return compare(other) == 0; }
    bool operator!=(const MacAddress& other) const { return compare(other) != 0; }
    bool operator<(const MacAddress& other) const { return compare(other) < 0; }

    bool isZero() const;
    bool isBroadcast() const;
};

// FF:FF:FF:FF:FF:FF.
extern const MacAddress kMacBroadcast;

// IPv4 address in network byte order: the bytes in memory are a, b, c, d.
// "a.b.c.d".
string ipv4ToString(uint32_t address);
// Two to four decimal parts: a.b.c.d, a.b.c (= a.b.0.c), a.b (= a.0.0.b).
// No leading zeros, each part at most 255. The text ends at length or at a
// zero byte.
bool parseIPv4(const char* text, uint32_t length, uint32_t& address);
inline bool parseIPv4(const string& text, uint32_t& address)
{
    return parseIPv4(text.c_str(), text.size(), address);
}
// Adds n to the address taken as a host-order number.
uint32_t ipv4Add(uint32_t address, int32_t n);
bool ipv4Less(uint32_t a, uint32_t b);

// A socket address to hand to the socket functions: 16 bytes for IPv4
// (family, port, address, 8 zero bytes) or 28 for IPv6 (family, port, flow
// information, address, scope id).
struct SocketAddress {
    alignas(8) unsigned char bytes[28];
    uint32_t length;
};

struct IPv6Address {
    unsigned char bytes[16];  // network order

    // An IPv4 socket address gives the mapped form, an IPv6 one its address.
    // Anything else (or too short) gives :: and false.
    static bool fromSocketAddress(const void* address, uint32_t length, IPv6Address& out);
    static IPv6Address fromIPv4(uint32_t address);
    // The IPv4 address of a mapped address (bytes 12-15).
    uint32_t toIPv4() const;

    // Bytes 0-9 zero, 10-11 0xFF.
    bool isMapped() const;
    // :: or ::ffff:0.0.0.0.
    bool isUnspecified() const;

    // A mapped address becomes an IPv4 socket address; port in host order.
    SocketAddress toSocketAddress(uint16_t port) const;

    // Keeps the first prefixLength bits; 128 or more keeps everything.
    void mask(uint32_t prefixLength);
    static IPv6Address prefixMask(uint32_t prefixLength);

    // Lower-case groups with the longest zero run (two groups or more) as
    // "::"; ::a.b.c.d and ::ffff:a.b.c.d keep their IPv4 tail. With
    // showMappedAsIPv4 a mapped address is its IPv4 text alone.
    string toString(bool showMappedAsIPv4 = false) const;
    // Hexadecimal groups, one "::", an IPv4 tail; a plain IPv4 text is not
    // an IPv6 address. On failure the address is left unchanged.
    bool parse(const char* text, uint32_t length);
    bool parse(const string& text) { return parse(text.c_str(), text.size()); }

    bool operator==(const IPv6Address& other) const;
    bool operator!=(const IPv6Address& other) const { return !(*this == other); }
};

// Writes the address text, mapped addresses in their IPv6 form.
ostream& operator<<(ostream& out, const IPv6Address& address);

struct IPv6Prefix {
    IPv6Address address;
    uint32_t length;  // 0-128; a mapped IPv4 network has 96 + its own

    // Netmask in network order; 96 + its leading one bits.
    static IPv6Prefix fromNetmask(uint32_t netmask);
    // The IPv4 netmask of length - 96 ones (0 for 96 or less), network order.
    uint32_t toNetmask() const;

    // True when other lies inside this prefix. This address is expected to
    // have its bits beyond the prefix clear.
    bool includes(const IPv6Prefix& other) const;

    // Address text, then "/length" (length - 96 for a mapped address shown
    // as IPv4); a host prefix of 128 has no suffix unless it is unspecified.
    string toString(bool showMappedAsIPv4 = false) const;
    // "address/length" with a decimal length up to 128, or an address alone:
    // length 128, or 0 for the unspecified address.
    bool parse(const char* text, uint32_t length);
    bool parse(const string& text) { return parse(text.c_str(), text.size()); }
};
