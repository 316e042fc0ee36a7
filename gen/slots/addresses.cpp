/*
 * Implements the slots that hold network addresses: IPv4, IPv6 and MAC addresses, alone or paired
 * with a mask, prefix length, port or interface, and a mixed kind whose accepted forms are chosen
 * by letters. A slot's constructor reads its description node, where field ids become the packer
 * that moves the value between messages and records and the other keys set defaults and
 * restrictions. Those restrictions are handed on when the slot makes its convertor, for text, and
 * its filter. The ctor(record) methods give a new record its first value. Descriptions reach the
 * slots through the table of kind names at the end, code through the builder functions above it.
 */
#include "gen/slots/addresses.h"

#include <string.h>

#include <new>

#include "api/connection/session.h"
#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/mac.h"
#include "core/convert/suffix.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/type/enums.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

typedef ValuePair<Raw> RawPair;

// The device's interface list and its routing tables.
constexpr unsigned kInterfacesPath[] = {20, 0, 0xFFFFFFFF};
constexpr unsigned kTablesPath[] = {20, 101, 0xFFFFFFFF};

CEnum* interfaceNames()
{
    // One list for all slots of this file, made on first use. Dropping its cache through one slot
    // therefore drops it for the others too.
    static CEnum* names = cenum(kInterfacesPath);
    return names;
}

CEnum* tableNames()
{
    static CEnum* names = cenum(kTablesPath);
    return names;
}

// "zeroinvalid" and "hostnonzero" state what is refused; the slots keep
// what is allowed.
uint8_t allowedUnless(JSNode const* value) { return keyFlag(value) ? 0 : 1; }

// The hard packer a device-applied filter packs its value with.
IValuePacker* hardPacker(Slot* slot) { return slot->hasFlag(slotFlag::kHardFilter) ? slot->packer : nullptr; }

// One letter of an "allow" text and the bit it sets. The bit must not be 0, which allowLetters()
// takes as no match.
struct Letter {
    char letter;
    uint8_t bit;
};
constexpr Letter kAllowLetters[] = {
    {'4', addressAllow::kIPv4},
    {'6', addressAllow::kIPv6},
    {'v', addressAllow::kTable},
    {'t', addressAllow::kT},
    {'/', addressAllow::kPrefix},
    {'i', addressAllow::kInterface},
    {'R', addressAllow::kText},
    {'D', addressAllow::kName},
};

// Packs one IPv6Prefix as two message fields: the address under the field the base class keeps,
// the length under a second key held here. Presence and erasing treat the two as one value.
class Ipv6PrefixPacker : public MemberPacker {
public:
    Ipv6PrefixPacker(member const& m, uint32_t addressField, uint32_t lengthField)
        : MemberPacker(m, addressField), lengthKey(zq::fieldKey(lengthField, zq::U32Type))
    {
    }
    UNPACKS_FROM_READ
    template <class Source> void read(Source const& msg, void* record)
    {
        IPv6Prefix* v = value<IPv6Prefix>(record);
        // Without the address nothing is read, not even a length that came alone, so the record
        // keeps its old prefix whole.
        if (!v || !msg.hasScalar(addressKey()))
            return;
        memcpy(v->address.bytes, msg.getAddr6Ref(addressKey()).bytes, 16);
        // The present length is passed as the fallback: a message with an address but no length
        // changes the address only.
        v->length = msg.getU32(lengthKey, v->length);
    }
    void pack(zq::message& msg, void const* record) override
    {
        IPv6Prefix const* v = value<IPv6Prefix>(record);
        // A record without a value writes neither field.
        if (!v)
            return;
        zq::addr6 a;
        memcpy(a.bytes, v->address.bytes, 16);
        msg.setAddr6(addressKey(), a);
        msg.setU32(lengthKey, v->length);
    }
    bool has(zq::message const& msg) override
    {
        // Stricter than read(), which takes an address without its length: here both fields must
        // be there.
        return fieldPresent(msg, addressKey()) && fieldPresent(msg, lengthKey);
    }
    void erase(zq::message& msg) override
    {
        eraseField(msg, addressKey());
        eraseField(msg, lengthKey);
    }
    void setValue(void* record, void const* from) override { copyIn<IPv6Prefix>(record, from); }
    void getValue(void const* record, void* to) override { copyOut<IPv6Prefix>(record, to); }

private:
    uint32_t addressKey() const { return key(zq::Addr6Type); }
    uint32_t const lengthKey;
};

}  // namespace

IEnum* interfacesEnum() { return interfaceNames()->getEnum(); }
IEnum* routingTablesEnum() { return tableNames()->getEnum(); }

IMemberPacker* createIpv6PrefixPacker(member const& m, uint32_t addressField, uint32_t lengthField)
{
    // The packer copies through the type IPv6Prefix, so a member of another size must be caught
    // before it is made.
    checkMemberSize(m, sizeof(IPv6Prefix));
    return new Ipv6PrefixPacker(m, addressField, lengthField);
}

// SIpAddress

SIpAddress::SIpAddress(JSNode const* node)
{
    readTextKeys(node);
    // The letter given to readFieldId is the field type the id must have: 'u' for the 32-bit
    // numbers, 'a' for IPv6 addresses, 'r' for raw bytes, 'm' for the field of SAddress. An id
    // that does not fit is passed over, and the constructor then sets no packer.
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def"))
            def = c->intValue(0);
        else if (jsKeyIs(k, "zeroinvalid"))
            zeroAllowed = allowedUnless(c);
        else if (jsKeyIs(k, "id") && readFieldId(c, 'u', field))
            id(field);
    });
}

void SIpAddress::id(uint32_t field) { setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field)); }
// The key and the slot have opposite senses: zeroinvalid:1 was stored as zeroAllowed 0 and arrives
// here as false.
IConvertor* SIpAddress::createConvertor() { return ipAddressConvertor(zeroAllowed != 0); }
IFilter* SIpAddress::createFilterFor(IEnum*) { return ipAddressFilter(getMbr()); }

// SNetmask

SNetmask::SNetmask(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def"))
            def = c->intValue(0);
        else if (jsKeyIs(k, "id") && readFieldId(c, 'u', field))
            id(field);
    });
}

void SNetmask::id(uint32_t field) { setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field)); }
IConvertor* SNetmask::createConvertor() { return netmaskConvertor(true); }

// AAddressPair

void AAddressPair::ctor(void* record) { *valueIn<NumberPair>(this, record) = def; }

// Only both fields together make a packer.
static void readPairIds(ANumberPairSlot* slot, JSNode const* firstId, JSNode const* secondId)
{
    // The fields are read only when both nodes were given, and id() is called only when both ids
    // fit. A description with just one of them leaves the slot without a packer from here.
    uint32_t first, second;
    if (firstId && secondId && readFieldId(firstId, 'u', first) && readFieldId(secondId, 'u', second))
        slot->id(first, second);
}

SIpAddrAndPort::SIpAddrAndPort(JSNode const* node)
{
    readTextKeys(node);
    // Kept until all keys are seen, since id and portid may come in either order and are only
    // useful together.
    JSNode const* addressId = nullptr;
    JSNode const* portId = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "def"))
            def.first = c->intValue(0);
        else if (jsKeyIs(k, "defport"))
            def.second = c->intValue(0);
        else if (jsKeyIs(k, "id"))
            addressId = c;
        else if (jsKeyIs(k, "portid"))
            portId = c;
    });
    readPairIds(this, addressId, portId);
}

IConvertor* SIpAddrAndPort::createConvertor() { return networkFlowConvertor(); }
// The filter is the plain address one: it works on the address of the pair, not the port.
IFilter* SIpAddrAndPort::createFilterFor(IEnum*) { return ipAddressFilter(getMbr()); }

SNetwork::SNetwork(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* addressId = nullptr;
    JSNode const* maskId = nullptr;
    // The pair's first number is the address and its second the mask, for the defaults as for the
    // ids.
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "def"))
            def.first = c->intValue(0);
        else if (jsKeyIs(k, "defmask"))
            def.second = c->intValue(0);
        else if (jsKeyIs(k, "hostnonzero"))
            hostZeroAllowed = allowedUnless(c);
        else if (jsKeyIs(k, "id"))
            addressId = c;
        else if (jsKeyIs(k, "maskid"))
            maskId = c;
        else if (jsKeyIs(k, "range"))
            range = keyFlag(c);
        else if (jsKeyIs(k, "zeroinvalid"))
            zeroAllowed = allowedUnless(c);
    });
    readPairIds(this, addressId, maskId);
}

IConvertor* SNetwork::createConvertor()
{
    // With range set the same two numbers are handled as an address range instead of a network.
    // The hostnonzero key then has no effect, as the range convertor is not given it.
    if (range)
        return ipAddressRangeConvertor(zeroAllowed != 0);
    return networkAddressConvertor(zeroAllowed != 0, hostZeroAllowed != 0);
}

IFilter* SNetwork::createFilterFor(IEnum*)
{
    if (range)
        return ipRangeFilter(getMbr());
    // Only a slot with the hard filter flag hands its packer over; for others hardPacker() gives
    // null. The range filter above never gets one.
    return ipPrefixFilter(getMbr(), hardPacker(this));
}

// SIp6Address

SIp6Address::SIp6Address(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "id") && readFieldId(c, 'a', field))
            id(field);
        else if (jsKeyIs(k, "zeroinvalid"))
            zeroAllowed = allowedUnless(c);
        else if (jsKeyIs(k, "allowipv4"))
            allowIPv4 = keyFlag(c);
    });
}

void SIp6Address::id(uint32_t field)
{
    setPacker(createAddr6Packer(valueMember(mbr_type_generic(16)), field));
}
// There is no default key for this kind: a new record starts with sixteen zero bytes, the address
// ::.
void SIp6Address::ctor(void* record) { memset(valueIn<char>(this, record), 0, 16); }
IConvertor* SIp6Address::createConvertor() { return ipv6AddressConvertor(zeroAllowed != 0, allowIPv4 != 0); }
IFilter* SIp6Address::createFilterFor(IEnum*) { return ipv6AddressFilter(getMbr()); }

// SIp6ZonedAddress

SIp6ZonedAddress::SIp6ZonedAddress(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* addressId = nullptr;
    JSNode const* interfaceId = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            addressId = c;
        else if (jsKeyIs(k, "ifaceid"))
            interfaceId = c;
        else if (jsKeyIs(k, "zeroinvalid"))
            zeroAllowed = allowedUnless(c);
    });
    // An address without an interface field, or the reverse, sets no packer: a zoned value needs
    // both.
    uint32_t address, interfaceField;
    if (addressId && interfaceId && readFieldId(addressId, 'a', address) &&
        readFieldId(interfaceId, 'u', interfaceField))
        ids(address, interfaceField);
}

void SIp6ZonedAddress::ids(uint32_t address, uint32_t interfaceField)
{
    setPacker(
        createAddr6AndU32Packer(valueMember(mbr_type_generic(sizeof(Addr6AndU32))), address, interfaceField));
}

// The text shows the interface by name, so the interface list has to be dropped along with the
// slot's own caches, or old names would stay on screen.
void SIp6ZonedAddress::dropCaches()
{
    ATextSlot::dropCaches();
    interfaceNames()->dropCache();
}

void SIp6ZonedAddress::ctor(void* record) { *valueIn<Addr6AndU32>(this, record) = Addr6AndU32 {}; }

IConvertor* SIp6ZonedAddress::createConvertor()
{
    // Joins two convertors with a percent sign: fe80::1 on an interface named ether1 reads
    // fe80::1%ether1. The offsets count from the start of the value, so the 16 address bytes must
    // stay first in Addr6AndU32. IPv4 forms are refused here, as this kind has no allowipv4 key.
    return doubleFieldConvertor(member(0, mbr_type_generic(16)),
        ipv6AddressConvertor(zeroAllowed != 0, false),
        member(offsetof(Addr6AndU32, number), mbr_type_generic(4)),
        setOnlyConvertor(enumConvertor(interfacesEnum(), 0, false)), "%");
}

// SNetwork6

SNetwork6::SNetwork6(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* addressId = nullptr;
    JSNode const* lengthId = nullptr;
    // maskid keeps the key name of the IPv4 network, but its field holds a prefix length, not a
    // mask.
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "deflen"))
            defLen = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "hostnonzero"))
            hostZeroAllowed = allowedUnless(c);
        else if (jsKeyIs(k, "id"))
            addressId = c;
        else if (jsKeyIs(k, "maskid"))
            lengthId = c;
        else if (jsKeyIs(k, "zeroinvalid"))
            zeroAllowed = allowedUnless(c);
    });
    uint32_t address, length;
    if (addressId && lengthId && readFieldId(addressId, 'a', address) && readFieldId(lengthId, 'u', length))
        ids(address, length);
}

void SNetwork6::ids(uint32_t address, uint32_t length)
{
    setPacker(createIpv6PrefixPacker(valueMember(mbr_type_generic(sizeof(IPv6Prefix))), address, length));
}

// A new record holds the zero address with the default length: deflen:64 gives ::/64.
void SNetwork6::ctor(void* record)
{
    *valueIn<IPv6Prefix>(this, record) = IPv6Prefix {IPv6Address {}, uint32_t(defLen)};
}

IConvertor* SNetwork6::createConvertor()
{
    return ipv6NetworkAddressConvertor(zeroAllowed != 0, hostZeroAllowed != 0);
}

IFilter* SNetwork6::createFilterFor(IEnum*) { return ipv6PrefixFilter(getMbr(), hardPacker(this)); }

// SAddress

constexpr AssertPoint kUnknownAllowLetter {"gen/slots", 2130};

SAddress::SAddress(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "id") && readFieldId(c, 'm', field)) {
            setPacker(createAddressPacker(valueMember(mbr_type_generic(sizeof(AddressSuffix))), field));
        } else if (jsKeyIs(k, "resolvaddr")) {
            resolve = keyFlag(c);
        } else if (jsKeyIs(k, "allow")) {
            // A letter missing from the table is an error in the description: it is logged and
            // then asserted. A node that is no text and gives null counts as no letters.
            if (!allowLetters(c->stringValue())) {
                logDescriptionError("ERROR: unknown flag in saddress allow");
                assertFailed(kUnknownAllowLetter);
            }
        }
    });
}

// Adds to the bits already set: "46/" sets kIPv4, kIPv6 and kPrefix. Case matters. It stops at the
// first unknown letter, and the bits of the letters before it stay set.
bool SAddress::allowLetters(char const* text)
{
    for (char const* p = text ? text : ""; *p; ++p) {
        uint8_t bit = 0;
        for (Letter const& l : kAllowLetters)
            if (l.letter == *p)
                bit = l.bit;
        if (!bit)
            return false;
        allow |= bit;
    }
    return true;
}

// A packer made from an id key is kept. Only a slot still without one gets the default, before the
// base class realizes it.
void SAddress::realize(SlotMaster* master)
{
    // Without an id the address fields are the object's own.
    if (!packer)
        setPacker(createAddressPacker(valueMember(mbr_type_generic(sizeof(AddressSuffix))), kNoField));
    // Always destroyed: the packer fills both texts whatever the letters.
    AOwnedValueOf::realize(master);
}

// Both name lists are dropped, whichever letters the slot allows.
void SAddress::dropCaches()
{
    ATextSlot::dropCaches();
    interfaceNames()->dropCache();
    tableNames()->dropCache();
}

void SAddress::ctor(void* record)
{
    // Built in place because the record's memory holds no object yet, and the value has text
    // members that must be constructed before they can be assigned.
    AddressSuffix* v = new (valueIn<AddressSuffix>(this, record)) AddressSuffix();
    v->clear();
    // With '/' allowed a new value starts with prefix length 0; otherwise -1 stands for no prefix.
    v->prefix = (allow & addressAllow::kPrefix) ? 0 : -1;
}

IConvertor* SAddress::createConvertor()
{
    // The name lists are looked up only for slots that allow 'i' or 'v'; the convertor gets null
    // for a list it does not need.
    return addressConvertor(allow, (allow & addressAllow::kInterface) ? interfacesEnum() : nullptr,
        (allow & addressAllow::kTable) ? routingTablesEnum() : nullptr);
}

IFilter* SAddress::createFilterFor(IEnum*)
{
    IEnum* interfaces = (allow & addressAllow::kInterface) ? interfacesEnum() : nullptr;
    IEnum* tables = (allow & addressAllow::kTable) ? routingTablesEnum() : nullptr;
    return addressFilter(getMbr(), hardPacker(this),
        addressConvertor(allow | addressAllow::kPrefix, interfaces, tables), interfaces, tables);
}

// SMacAddress

SMacAddress::SMacAddress(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def"))
            defaultByte(c->intValue(0));
        else if (jsKeyIs(k, "randomdef")) {
            // randomdef:0 changes nothing, so a def given before it stays in force.
            if (c->intValue(0) != 0)
                randomDefault();
        } else if (jsKeyIs(k, "zeroinvalid"))
            zeroInvalid = keyFlag(c);
        else if (jsKeyIs(k, "id") && readFieldId(c, 'r', field))
            id(field);
    });
}

void SMacAddress::id(uint32_t field) { setPacker(createRawPacker(valueMember(mbr_type_Raw()), field)); }

void SMacAddress::ctor(void* record)
{
    // Raw owns its bytes, so it has to be constructed in the record before the assign below.
    Raw* v = new (valueIn<Raw>(this, record)) Raw();
    unsigned char bytes[6] = {};
    if (def == kRandom) {
        // A locally administered unicast address from the program's random
        // source; a source that fails leaves the rest zero.
        if (!systemRandom(bytes + 1, 5))
            memset(bytes, 0, sizeof bytes);
        // Set last, after the memset of a failed source, which so gives 02:00:00:00:00:00 rather
        // than the zero address.
        bytes[0] = 0x02;
    } else {
        // The low byte of def fills all six places: 255 gives FF:FF:FF:FF:FF:FF, and 0 the zero
        // address.
        memset(bytes, def & 0xFF, sizeof bytes);
    }
    v->assign(bytes, bytes + 6);
}

// Unlike the IP slots, this one keeps the refusal as the key states it, so it is turned round
// here.
IConvertor* SMacAddress::createConvertor() { return macAddressConvertor(!zeroInvalid); }
IFilter* SMacAddress::createFilterFor(IEnum*) { return macAddressFilter(getMbr()); }

// SMacNetwork

SMacNetwork::SMacNetwork(JSNode const* node)
{
    readTextKeys(node);
    JSNode const* addressId = nullptr;
    JSNode const* maskId = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            addressId = c;
        else if (jsKeyIs(k, "maskid"))
            maskId = c;
    });
    // As with the other pairs, the packer needs both fields, here both raw.
    uint32_t address, mask;
    if (addressId && maskId && readFieldId(addressId, 'r', address) && readFieldId(maskId, 'r', mask))
        ids(address, mask);
}

void SMacNetwork::ids(uint32_t address, uint32_t mask)
{
    // The value is a pair of Raw, the address first and the mask second. The packer, the first
    // value and the filter all rely on that order.
    setPacker(createRawPairPacker(valueMember(mbr_type_generic(sizeof(RawPair))), address, mask));
}

// Six zero bytes each, as the convertor clears it: two empty vectors would
// show a text that no field accepts back.
void SMacNetwork::ctor(void* record)
{
    RawPair* v = new (valueIn<RawPair>(this, record)) RawPair();
    v->first.assign(6, 0);
    v->second.assign(6, 0);
}
IConvertor* SMacNetwork::createConvertor() { return macAddressMaskConvertor(); }
// The filter looks at the address, which comes first.
IFilter* SMacNetwork::createFilterFor(IEnum*)
{
    // Built by hand: it has the offset of the whole pair but the type of a single Raw, so the
    // filter sees only the first half.
    return macAddressFilter(member(uint32_t(offset), mbr_type_Raw()));
}

// Builders and the factory's maker

SIpAddress* sipAddress(char const* name) { return named(new SIpAddress, name); }
SIpAddrAndPort* sipAddrAndPort(char const* name) { return named(new SIpAddrAndPort, name); }
SIp6Address* sip6Address(char const* name) { return named(new SIp6Address, name); }
SIp6ZonedAddress* sip6ZonedAddress(char const* name) { return named(new SIp6ZonedAddress, name); }
SNetmask* snetmask(char const* name) { return named(new SNetmask, name); }
SNetwork* snetwork(char const* name) { return named(new SNetwork, name); }
SNetwork6* snetwork6(char const* name) { return named(new SNetwork6, name); }
SAddress* saddress(char const* name) { return named(new SAddress, name); }
SMacAddress* smacAddress(char const* name) { return named(new SMacAddress, name); }
SMacNetwork* smacNetwork(char const* name) { return named(new SMacNetwork, name); }

namespace {

// With an interface field the address is zoned.
Slot* makeIp6Address(JSNode const* node)
{
    // The key's presence alone decides, not its value. A zoned address whose ifaceid does not fit
    // stays zoned, without a packer, and does not fall back to the plain kind. A null node gives
    // the plain kind.
    if (node && node->member("ifaceid"))
        return new SIp6ZonedAddress(node);
    return new SIp6Address(node);
}

// The kind names that descriptions use, each with the function that makes its slot from the node.
// Only ip6addr needs a function of its own, since that one name stands for two slot classes.
constexpr KindMaker kAddresses[] = {
    {"addr", makeKind<SAddress>},
    {"ip6addr", makeIp6Address},
    {"ipaddr", makeKind<SIpAddress>},
    {"ipaddrandport", makeKind<SIpAddrAndPort>},
    {"macaddr", makeKind<SMacAddress>},
    {"macnetwork", makeKind<SMacNetwork>},
    {"netmask", makeKind<SNetmask>},
    {"network", makeKind<SNetwork>},
    {"network6", makeKind<SNetwork6>},
};

}  // namespace

// A const at namespace scope is by default local to its file; extern lets others link to it.
extern KindFamily const kAddressKinds = kindFamily(kAddresses);
