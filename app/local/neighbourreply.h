// Replies of the neighbour discovery protocol (UDP port 5678), platform-free.
//
//   [4-byte header, not interpreted] ([u16 type][u16 length L][L bytes])*
// integers big-endian. Types 0-13 are kept (the last of a repeated type);
// type 1, a 6-byte MAC address, is required.
#pragma once

#include <stddef.h>

#include "core/message.h"

constexpr unsigned kNeighbourPort = 5678;
constexpr unsigned kMaxReply = 1024;

// Fields of a neighbour object.
namespace nbr {
constexpr zq::raw_id Mac(1);
constexpr zq::addr6_id Address(2);
constexpr zq::string_id Identity(3);
constexpr zq::string_id Version(4);
constexpr zq::string_id Board(5);
constexpr zq::bool_id Qlos(6);
constexpr zq::u32_id ScopeId(7);
constexpr zq::u32_id IpType(8);  // 0 IPv4, 1 IPv6
constexpr zq::u32_id Uptime(9);
}  // namespace nbr

struct NeighbourTlvs {
    struct Value {
        unsigned char const* data;
        unsigned length;
        bool present;
    };
    Value types[14];
};

// False when the reply is malformed (shorter than the header, a TLV cut
// short); the reply is then dropped whole.
bool parseReply(unsigned char const* data, size_t length, NeighbourTlvs& out);

// The neighbour object of a reply from sender (16 bytes, IPv4 mapped for IPv4
// senders) with its scope; false without a 6-byte MAC address.
bool neighbourFromReply(unsigned char const* data, size_t length, zq::addr6 const& sender, unsigned scope,
    bool ipv6, zq::message& neighbour);
