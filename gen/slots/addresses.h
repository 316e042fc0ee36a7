// Address slot kinds: IPv4 addresses, netmasks, networks and ranges, an
// address with its port, IPv6 addresses (with an interface) and networks, the
// general host address with its qualifiers, and MAC addresses (with a mask).
// IPv4 values are u32 in network byte order, as the device sends them.
#pragma once

#include <stdint.h>

#include "core/address.h"
#include "core/convert/convertor.h"
#include "core/convert/suffix.h"
#include "gen/slots/numbers.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class IEnum;

// "ipaddr"
class SIpAddress : public WithViews<SIpAddress, ADefaultedValueOf<uint32_t>> {
public:
    SIpAddress() {}
    explicit SIpAddress(JSNode const* node);
    void id(uint32_t field);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 8; }

    uint8_t zeroAllowed = 1;
};

// "netmask"
class SNetmask : public ADefaultedValueOf<uint32_t> {
public:
    SNetmask() {}
    explicit SNetmask(JSNode const* node);
    void id(uint32_t field);

    IConvertor* createConvertor() override;
    unsigned charWidth() override { return 5; }
};

// Two u32 words in one value: an address and its port, or its mask; new
// values start as "def" and its second half.
class AAddressPair : public ANumberPairSlot {
public:
    void ctor(void* record) override;

    NumberPair def = {0, 0};

protected:
    bool constructs() override { return def.first != 0 || def.second != 0; }
};

// "ipaddrandport": {address, port}; its tables also filter by the port.
class SIpAddrAndPort : public WithViews<SIpAddrAndPort, AAddressPair> {
public:
    SIpAddrAndPort() {}
    explicit SIpAddrAndPort(JSNode const* node);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 11; }
};

// "network": {address, mask}, or with "range" {first, last}.
class SNetwork : public WithViews<SNetwork, AAddressPair> {
public:
    SNetwork() {}
    explicit SNetwork(JSNode const* node);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return range ? 10 : 5; }

    uint8_t zeroAllowed = 1;
    uint8_t hostZeroAllowed = 1;
    uint8_t range = 0;
};

// "ip6addr": 16 bytes.
class SIp6Address : public AValueOf<IPv6Address> {
public:
    SIp6Address() {}
    explicit SIp6Address(JSNode const* node);
    void id(uint32_t field);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 12; }

    uint8_t zeroAllowed = 1;
    uint8_t allowIPv4 = 0;

protected:
    bool constructs() override { return true; }
};

// "ip6addr" with "ifaceid": the address, then the u32 id of an interface,
// shown "address%name".
class SIp6ZonedAddress : public AValueOf<Addr6AndU32> {
public:
    SIp6ZonedAddress() {}
    explicit SIp6ZonedAddress(JSNode const* node);
    void ids(uint32_t address, uint32_t interfaceField);

    void dropCaches() override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    unsigned charWidth() override { return 15; }

    uint8_t zeroAllowed = 1;

protected:
    bool constructs() override { return true; }
};

// "network6": the address, then the u32 prefix length.
class SNetwork6 : public AValueOf<IPv6Prefix> {
public:
    SNetwork6() {}
    explicit SNetwork6(JSNode const* node);
    void ids(uint32_t address, uint32_t length);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 16; }

    uint8_t zeroAllowed = 1;
    uint8_t hostZeroAllowed = 1;
    int32_t defLen = 0;

protected:
    bool constructs() override { return true; }
};

// Letters of the host address's "allow" key.
namespace addressAllow {
constexpr uint8_t kIPv4 = 0x01;       // "4"
constexpr uint8_t kIPv6 = 0x02;       // "6"
constexpr uint8_t kTable = 0x04;      // "v": "@table"
constexpr uint8_t kT = 0x08;          // "t"
constexpr uint8_t kPrefix = 0x10;     // "/": "/length"
constexpr uint8_t kInterface = 0x20;  // "i": "%interface"
constexpr uint8_t kText = 0x40;       // "R": "&text"
constexpr uint8_t kName = 0x80;       // "D": a name instead of the address
}  // namespace addressAllow

// "addr": an AddressSuffix, in a nested message or in the object's own
// fields.
class SAddress : public WithViews<SAddress, AOwnedValueOf<AddressSuffix>> {
public:
    SAddress() {}
    explicit SAddress(JSNode const* node);
    // ORs the bits of the letters in text; false at a letter outside the set.
    bool allowLetters(char const* text);

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 15; }

    uint8_t resolve = 0;
    uint8_t allow = 0;
};

// "macaddr": the six bytes in a Raw.
class SMacAddress : public AOwnedValueOf<Raw> {
public:
    SMacAddress() {}
    explicit SMacAddress(JSNode const* node);
    void id(uint32_t field);
    // New values are six bytes of the low byte of value.
    void defaultByte(uint32_t value) { def = int32_t(value & 0xFF); }
    // New values are random locally administered addresses.
    void randomDefault() { def = kRandom; }

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 9; }

    static constexpr int32_t kRandom = -1;
    int32_t def = 0;
    uint8_t zeroInvalid = 0;
};

// "macnetwork": {address, mask}, two Raw.
class SMacNetwork : public AOwnedValueOf<ValuePair<Raw>> {
public:
    SMacNetwork() {}
    explicit SMacNetwork(JSNode const* node);
    void ids(uint32_t address, uint32_t mask);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 15; }
};

// The device's interfaces and routing tables by name, made once.
IEnum* interfacesEnum();
IEnum* routingTablesEnum();

// A member packer for an IPv6 prefix {16-byte address, u32 length} in an
// address field and a u32 field; an absent length keeps the value's own.
IMemberPacker* createIpv6PrefixPacker(member const& m, uint32_t addressField, uint32_t lengthField);

SIpAddress* sipAddress(char const* name);
SIpAddrAndPort* sipAddrAndPort(char const* name);
SIp6Address* sip6Address(char const* name);
SIp6ZonedAddress* sip6ZonedAddress(char const* name);
SNetmask* snetmask(char const* name);
SNetwork* snetwork(char const* name);
SNetwork6* snetwork6(char const* name);
SAddress* saddress(char const* name);
SMacAddress* smacAddress(char const* name);
SMacNetwork* smacNetwork(char const* name);
