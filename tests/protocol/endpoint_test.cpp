// The one spelling of the address and port a TCP link reached, from the
// socket address the system gives for its peer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "core/address.h"

namespace {

// A socket address as the Windows socket API lays it out: family (host
// order), port (network order), then the IPv4 address, or the flow
// information, the IPv6 address and the scope id (host order).
std::vector<unsigned char> socketAddress(
    uint16_t family, uint16_t port, std::vector<unsigned char> const& address, uint32_t scope = 0)
{
    std::vector<unsigned char> bytes(family == kAddressFamilyIPv4 ? 16 : 28, 0);
    memcpy(bytes.data(), &family, 2);
    bytes[2] = uint8_t(port >> 8);
    bytes[3] = uint8_t(port);
    memcpy(bytes.data() + (family == kAddressFamilyIPv4 ? 4 : 8), address.data(), address.size());
    if (family == kAddressFamilyIPv6)
        memcpy(bytes.data() + 24, &scope, 4);
    return bytes;
}

TEST(EndpointText, OneSpellingOfAddressAndPort)
{
    std::vector<unsigned char> loopback6(16, 0), mapped(16, 0), linkLocal(16, 0);
    loopback6[15] = 1;
    mapped[10] = mapped[11] = 0xFF;
    mapped[12] = 127;
    mapped[15] = 1;
    linkLocal[0] = 0xFE;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    struct {
        std::vector<unsigned char> address;
        char const* text;
    } const cases[] = {
        {socketAddress(kAddressFamilyIPv4, 34999, {127, 0, 0, 1}), "127.0.0.1:34999"},
        {socketAddress(kAddressFamilyIPv4, 8291, {10, 0, 0, 254}), "10.0.0.254:8291"},
        {socketAddress(kAddressFamilyIPv6, 8291, loopback6), "[::1]:8291"},
        // A dual-stack socket that reached an IPv4 address names it as IPv4.
        {socketAddress(kAddressFamilyIPv6, 65535, mapped), "127.0.0.1:65535"},
        {socketAddress(kAddressFamilyIPv6, 80, linkLocal, 12), "[fe80::1%12]:80"},
        {socketAddress(99, 80, {1, 2, 3, 4}), ""},
        {std::vector<unsigned char>(1, 2), ""},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(endpointText(c.address.data(), uint32_t(c.address.size())).c_str(), c.text) << c.text;
}

}  // namespace
