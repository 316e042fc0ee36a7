// The address parsers on arbitrary text: addresses come from the device, from
// files and from the user. Whatever parses must print and parse back to the
// same value.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/address.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const uint32_t n = uint32_t(size);

    MacAddress mac;
    if (mac.parse(text, n)) {
        MacAddress again {};
        check(again.parse(mac.toString()) && again == mac);
        check(MacAddress::fromNumber(mac.toNumber()) == mac);
    }

    uint32_t v4;
    if (parseIPv4(text, n, v4)) {
        uint32_t again = ~v4;
        check(parseIPv4(ipv4ToString(v4), again) && again == v4);
    }

    IPv6Address v6;
    if (v6.parse(text, n)) {
        IPv6Address again {};
        check(again.parse(v6.toString()) && again == v6);
        if (v6.isMapped()) {
            uint32_t tail;
            check(parseIPv4(v6.toString(true), tail) && tail == v6.toIPv4());
        }
        SocketAddress s = v6.toSocketAddress(1);
        check(IPv6Address::fromSocketAddress(s.bytes, s.length, again) && again == v6);
    }

    IPv6Prefix prefix;
    if (prefix.parse(text, n)) {
        check(prefix.length <= 128);
        IPv6Prefix again {};
        check(again.parse(prefix.toString()) && again.address == prefix.address &&
            again.length == prefix.length);
        IPv6Address masked = prefix.address;
        masked.mask(prefix.length);
        check(IPv6Prefix {masked, prefix.length}.includes(prefix));
        prefix.toString(true);
    }

    // Raw bytes as the values a peer could send.
    if (size >= 40) {
        IPv6Prefix a, b;
        memcpy(a.address.bytes, data, 16);
        memcpy(&a.length, data + 16, 4);
        memcpy(b.address.bytes, data + 20, 16);
        memcpy(&b.length, data + 36, 4);
        a.includes(b);
        a.toNetmask();
        a.address.mask(a.length);
        IPv6Address from;
        IPv6Address::fromSocketAddress(data, n, from);
        uint32_t mask;
        memcpy(&mask, data, 4);
        check(IPv6Prefix::fromNetmask(mask).length <= 128);
    }
    return 0;
}
