/*
 * Turns text into address values and back for the field kinds of the convertor interface. The free
 * parsers at the top do the reading: parseNetwork builds on parseDottedIPv4 and parseMaskOrLength,
 * and parseIPv4Range builds on parseNetwork. The convertor classes wrap them, so isValid runs the
 * same parser as fromString and then adds the rules of the field, such as no zero address or no
 * host bits. IPv4 words stay in network order in the values and are turned to host order for
 * comparing or counting. The functions at the end create the convertors, whose classes are private
 * to this source.
 */
#include "core/convert/address.h"

#include "core/address.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"
#include "core/convert/enumconv.h"
#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"
#include "core/enum.h"

// Collects the numbers first and places them afterwards, because the byte a number belongs to
// depends on how many there are. out is written on success alone, so callers may pass a live
// value.
bool parseDottedIPv4(string const& text, uint32_t& out)
{
    uint32_t parts[4];
    unsigned count = 0;
    uint32_t pos = 0;
    for (;;) {
        // Reached with four numbers stored when a dot followed the fourth, so 1.2.3.4.5 fails here
        // before parts could overflow.
        if (count == 4)
            return false;
        uint64_t v;
        if (!readUnsigned(text, pos, 0, 255, v))
            return false;
        parts[count++] = uint32_t(v);
        // The end of the text right after a number is the one way out of the loop that succeeds.
        if (pos == text.size())
            break;
        if (text[pos++] != '.')
            return false;
    }
    // A lone number is no address here; parseMaskOrLength relies on this to refuse a length such
    // as 33.
    if (count < 2)
        return false;
    unsigned char bytes[4] = {};
    for (unsigned i = 0; i + 1 < count; ++i)
        bytes[i] = uint8_t(parts[i]);
    bytes[3] = uint8_t(parts[count - 1]);
    // Copying the bytes in text order gives network order on a host of either byte order.
    memcpy(&out, bytes, 4);
    return true;
}

namespace {

// length must be 0 to 32. Zero is handled apart because shifting a 32-bit value by 32 is
// undefined. 24 gives 0xFFFFFF00 before the change to network order.
uint32_t maskOfLength(unsigned length)
{
    return networkOrder(length == 0 ? 0 : 0xFFFFFFFFu << (32 - length));
}

// -1 for a mask that is not a run of ones followed by zeros.
int prefixLength(uint32_t mask)
{
    uint32_t h = hostOrder(mask);
    int n = 0;
    // n < 32 is tested first, which ends the count for a full mask and keeps the shift within the
    // word.
    while (n < 32 && (h & (0x80000000u >> n)))
        ++n;
    return maskOfLength(unsigned(n)) == mask ? n : -1;
}

}  // namespace

// A zero mask gives "0", not the empty text, since its length 0 is a proper result.
string prefixLengthText(uint32_t mask)
{
    int n = prefixLength(mask);
    return n < 0 ? string() : integer2string(n);
}

bool parseMaskOrLength(string const& text, uint32_t& mask)
{
    uint64_t length;
    // A number above 32 falls through to the dotted reader, which refuses it for having a single
    // part.
    if (parseUnsignedText(text, 10, 0xFFFFFFFFu, length) && length <= 32) {
        mask = maskOfLength(unsigned(length));
        return true;
    }
    // A mask with gaps could be stored but never shown (its length text is
    // empty), so it is not taken.
    uint32_t m;
    if (!parseDottedIPv4(text, m) || prefixLength(m) < 0)
        return false;
    mask = m;
    return true;
}

bool parseNetwork(string const& text, uint32_t& address, uint32_t& mask)
{
    uint32_t slash = text.find('/');
    // All ones is the same word in either byte order, so the default needs no conversion.
    uint32_t a, m = 0xFFFFFFFFu;
    if (slash == string::npos) {
        if (!parseDottedIPv4(text, a))
            return false;
    } else if (!parseDottedIPv4(text.substr(0, slash), a) || !parseMaskOrLength(text.substr(slash + 1), m)) {
        return false;
    }
    address = a;
    mask = m;
    return true;
}

bool parseIPv4Range(string const& text, uint32_t& first, uint32_t& last)
{
    uint32_t a, m;
    if (parseNetwork(text, a, m)) {
        first = hostOrder(a & m);
        last = hostOrder(a | ~m);
        return true;
    }
    // Tried after parseNetwork has refused the whole text. The ends are returned in the order
    // written.
    uint32_t dash = text.find('-');
    uint32_t x, y;
    if (dash == string::npos || !parseDottedIPv4(text.substr(0, dash), x) ||
        !parseDottedIPv4(text.substr(dash + 1), y))
        return false;
    first = hostOrder(x);
    last = hostOrder(y);
    return true;
}

namespace {

typedef vector<unsigned char> Bytes;

// True for an empty vector, whatever the value.
bool allBytes(Bytes const& b, unsigned char value)
{
    for (unsigned char c : b) {
        if (c != value)
            return false;
    }
    return true;
}

// The address must stay the first member: the convertor below hands pointers to a whole MacMask to
// a convertor that expects just the address.
struct MacMask {
    Bytes address;
    Bytes mask;
};

// Leaves out the mask in text where it is the usual one for the address, and read puts it back:
// all ones for an ordinary address, all zeros for the zero address. read and toString must agree
// on this rule, or a value would change when shown and read again.
class MacAddressMaskConvertor : public IConvertor {
public:
    MacAddressMaskConvertor() : mac(macAddressConvertor(true)) {}

    static bool read(string const& text, MacMask& out)
    {
        uint32_t slash = text.find('/');
        if (slash == string::npos) {
            if (!parseMacText(text, out.address, true))
                return false;
            // The zero address gets a zero mask, so that typing it gives a value that isSet
            // reports as unset.
            out.mask.assign(6, allBytes(out.address, 0) ? 0 : 0xFF);
            return true;
        }
        // Both halves go into a local first, so a bad mask does not leave out with a new address
        // and an old mask.
        MacMask m;
        // A slash with nothing after it is refused here, without asking parseMacText about an
        // empty text.
        if (slash + 1 == text.size())
            return false;
        if (!parseMacText(text.substr(0, slash), m.address, true) ||
            !parseMacText(text.substr(slash + 1), m.mask, true))
            return false;
        out = m;
        return true;
    }
    string toString(void const* value) override
    {
        MacMask const& v = valueAt<MacMask>(value);
        string text = macText(v.address);
        bool zero = allBytes(v.address, 0);
        // A zero address with a mask of all ones is written in full, because the bare address
        // would read back with a zero mask. An address that is not six bytes long is shown without
        // its mask.
        if (v.address.size() != 6 || (zero && allBytes(v.mask, 0)) || (!zero && allBytes(v.mask, 0xFF)))
            return text;
        return text + "/" + macText(v.mask);
    }
    void fromString(void* value, string const& text) override { read(text, valueAt<MacMask>(value)); }
    bool isValid(string const& text) override
    {
        MacMask m;
        return read(text, m);
    }
    // Empty vectors count as zeros here, so a value that was never filled is unset too.
    bool isSet(void const* value) override
    {
        MacMask const& v = valueAt<MacMask>(value);
        return !allBytes(v.address, 0) || !allBytes(v.mask, 0);
    }
    // Stores six zero bytes in each part, not empty vectors, so a cleared value has the full
    // length toString checks for.
    void clear(void* value) override
    {
        valueAt<MacMask>(value).address.assign(6, 0);
        valueAt<MacMask>(value).mask.assign(6, 0);
    }
    string getDescription() override { return "MAC address/mask"; }
    // Order and category come from the address alone; values that differ just in the mask are not
    // told apart.
    bool less(void const* a, void const* b) override { return mac->less(a, b); }
    unsigned getCategory(void const* value) override { return mac->getCategory(value); }
    string getCategoryText(void const* value) override { return mac->getCategoryText(value); }

private:
    Reference<IConvertor> mac;  // the address comes first in the value
};

// Shared base of the kinds stored as one 32-bit word, with zero as the unset value.
class U32Convertor : public IConvertor {
public:
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != 0; }
    void clear(void* value) override { valueAt<uint32_t>(value) = 0; }
    bool less(void const* a, void const* b) override
    {
        return hostOrder(valueAt<uint32_t>(a)) < hostOrder(valueAt<uint32_t>(b));
    }
};

class IpAddressConvertor : public U32Convertor {
public:
    explicit IpAddressConvertor(bool allowZero) : allowZero(allowZero) {}
    string toString(void const* value) override { return ipv4ToString(valueAt<uint32_t>(value)); }
    void toStringInto(void const* value, string& text) override
    {
        unsigned char b[4];
        // The bytes in memory are already in the order they are shown, so no change of byte order
        // is needed.
        memcpy(b, value, 4);
        ShortText shown;
        for (unsigned i = 0; i < 4; ++i) {
            if (i)
                shown.add('.');
            shown.addNumber(b[i]);
        }
        shown.copyTo(text);
    }
    void fromString(void* value, string const& text) override
    {
        // Text that does not parse leaves the old value in place.
        parseDottedIPv4(text, valueAt<uint32_t>(value));
    }
    bool isValid(string const& text) override
    {
        uint32_t a;
        return parseDottedIPv4(text, a) && (allowZero || a != 0);
    }
    string getDescription() override { return allowZero ? "ip address" : "non zero ip address"; }

private:
    bool const allowZero;
};

class NetmaskConvertor : public U32Convertor {
public:
    explicit NetmaskConvertor(bool allowZero) : allowZero(allowZero) {}
    string toString(void const* value) override { return prefixLengthText(valueAt<uint32_t>(value)); }
    void fromString(void* value, string const& text) override
    {
        parseMaskOrLength(text, valueAt<uint32_t>(value));
    }
    bool isValid(string const& text) override
    {
        uint32_t m;
        return parseMaskOrLength(text, m) && (allowZero || m != 0);
    }
    string getDescription() override { return "netmask"; }

private:
    bool const allowZero;
};

// Two u32 in network order compared in host order, first word first.
class HostPairConvertor : public IConvertor {
public:
    bool isSet(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        return p.first != 0 || p.second != 0;
    }
    void clear(void* value) override { valueAt<NumberPair>(value) = NumberPair {0, 0}; }
    bool less(void const* a, void const* b) override
    {
        NumberPair const& x = valueAt<NumberPair>(a);
        NumberPair const& y = valueAt<NumberPair>(b);
        uint32_t xa = hostOrder(x.first), ya = hostOrder(y.first);
        if (xa != ya)
            return xa < ya;
        // Reached when the first words are equal, so the second word only breaks ties.
        return secondInHostOrder ? hostOrder(x.second) < hostOrder(y.second) : x.second < y.second;
    }

protected:
    // A derived class clears this when its second word is already a plain number and not in
    // network order.
    bool secondInHostOrder = true;
};

string networkRangeText(uint32_t address, uint32_t mask)
{
    return ipv4ToString(address & mask) + " - " + ipv4ToString(address | ~mask);
}

// The pair holds the address and its mask, both in network order. networkOnly refuses addresses
// with host bits, and like allowZero it acts in isValid, not in fromString.
class NetworkAddressConvertor : public HostPairConvertor {
public:
    NetworkAddressConvertor(bool allowZero, bool networkOnly) : allowZero(allowZero), networkOnly(networkOnly)
    {
    }
    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        string text = ipv4ToString(p.first);
        // A full mask is left out, as parseNetwork supplies it for text without a slash.
        if (p.second != 0xFFFFFFFFu)
            text += "/" + prefixLengthText(p.second);
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        NumberPair& p = valueAt<NumberPair>(value);
        parseNetwork(text, p.first, p.second);
    }
    bool isValid(string const& text) override
    {
        uint32_t a, m;
        if (!parseNetwork(text, a, m))
            return false;
        if (networkOnly && (a & ~m) != 0)
            return false;
        return allowZero || a != 0;
    }
    string getExtraText(string const& text) override
    {
        uint32_t a, m;
        if (!parseNetwork(text, a, m) || m == 0xFFFFFFFFu)
            return string();
        return networkRangeText(a, m);
    }
    string getDescription() override { return "network address"; }

private:
    bool const allowZero, networkOnly;
};

// The pair holds the first and last address in network order. parseIPv4Range returns host order,
// so fromString converts back before storing.
class IpAddressRangeConvertor : public HostPairConvertor {
public:
    // Picks the shortest form that names the range: one address, a network if the ends fit one
    // exactly, or first-last.
    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        if (p.first == p.second)
            return ipv4ToString(p.first);
        uint32_t first = hostOrder(p.first), last = hostOrder(p.second);
        for (unsigned k = 1; k <= 32; ++k) {
            uint32_t low = k == 32 ? 0xFFFFFFFFu : (1u << k) - 1;
            if ((first & low) == 0 && last == (first | low))
                return ipv4ToString(p.first) + "/" + integer2string(int(32 - k));
        }
        return ipv4ToString(p.first) + "-" + ipv4ToString(p.second);
    }
    void fromString(void* value, string const& text) override
    {
        uint32_t first, last;
        if (parseIPv4Range(text, first, last))
            valueAt<NumberPair>(value) = NumberPair {networkOrder(first), networkOrder(last)};
    }
    bool isValid(string const& text) override
    {
        uint32_t first, last;
        return parseIPv4Range(text, first, last);
    }
    string getExtraText(string const& text) override
    {
        uint32_t a, m;
        // Text that is not an address or network, such as first-last, already names its ends and
        // is returned as it is.
        if (!parseNetwork(text, a, m))
            return text;
        return m == 0xFFFFFFFFu ? string() : networkRangeText(a, m);
    }
    string getDescription() override { return "ip address range"; }
};

// Tries the IPv6 form first and falls back to an IPv4 address, which is stored in the form
// IPv6Address::fromIPv4 gives it.
bool readIPv6(string const& text, IPv6Address& out)
{
    if (out.parse(text))
        return true;
    uint32_t v4;
    if (!parseIPv4(text, v4))
        return false;
    out = IPv6Address::fromIPv4(v4);
    return true;
}

// v4Dotted changes just the text that is shown; reading takes both families whatever its value.
class Ipv6AddressConvertor : public IConvertor {
public:
    Ipv6AddressConvertor(bool allowZero, bool v4Dotted) : allowZero(allowZero), v4Dotted(v4Dotted) {}
    string toString(void const* value) override { return valueAt<IPv6Address>(value).toString(v4Dotted); }
    void fromString(void* value, string const& text) override { readIPv6(text, valueAt<IPv6Address>(value)); }
    bool isValid(string const& text) override
    {
        IPv6Address a {};
        return readIPv6(text, a) && (allowZero || !a.isUnspecified());
    }
    bool isSet(void const* value) override { return !valueAt<IPv6Address>(value).isUnspecified(); }
    void clear(void* value) override { valueAt<IPv6Address>(value) = IPv6Address {}; }
    string getDescription() override { return allowZero ? "ipv6 address" : "non zero ipv6 address"; }
    bool less(void const* a, void const* b) override
    {
        // memcmp compares unsigned bytes from the first on, so the earliest byte that differs
        // decides.
        return memcmp(valueAt<IPv6Address>(a).bytes, valueAt<IPv6Address>(b).bytes, 16) < 0;
    }

private:
    bool const allowZero, v4Dotted;
};

// Keeps an address with a prefix length. Reading goes straight to IPv6Prefix::parse, without the
// IPv4 fallback of readIPv6.
class Ipv6NetworkAddressConvertor : public IConvertor {
public:
    Ipv6NetworkAddressConvertor(bool allowZero, bool networkOnly)
        : allowZero(allowZero), networkOnly(networkOnly)
    {
    }
    string toString(void const* value) override { return valueAt<IPv6Prefix>(value).toString(false); }
    void fromString(void* value, string const& text) override { valueAt<IPv6Prefix>(value).parse(text); }
    bool isValid(string const& text) override
    {
        IPv6Prefix p {};
        if (!p.parse(text))
            return false;
        if (networkOnly && p.length < 128) {
            // Masks a copy and compares: a difference means host bits were set, as in
            // 2001:db8::1/32. A length of 128 has no host bits and skips this.
            IPv6Address masked = p.address;
            masked.mask(p.length);
            if (masked != p.address)
                return false;
        }
        return allowZero || !p.address.isUnspecified();
    }
    bool isSet(void const* value) override
    {
        IPv6Prefix const& p = valueAt<IPv6Prefix>(value);
        // ::/64 counts as set through its length, though its address is unspecified.
        return !p.address.isUnspecified() || p.length != 0;
    }
    void clear(void* value) override { valueAt<IPv6Prefix>(value) = IPv6Prefix {}; }
    string getExtraText(string const& text) override
    {
        IPv6Prefix p {};
        if (!p.parse(text) || p.length == 128)
            return string();
        IPv6Address first = p.address, last = p.address;
        first.mask(p.length);
        IPv6Address m = IPv6Address::prefixMask(p.length);
        // The last address is the first with the host bits set, so 2001:db8::/32 ends in ffff
        // groups after 2001:db8. The cast drops the upper bits that ~ sets when it widens the byte
        // to int.
        for (unsigned i = 0; i < 16; ++i)
            last.bytes[i] = uint8_t(first.bytes[i] | ~m.bytes[i]);
        return first.toString(false) + "\n" + last.toString(false);
    }
    string getDescription() override { return "ipv6 network address"; }
    bool less(void const* a, void const* b) override
    {
        IPv6Prefix const& x = valueAt<IPv6Prefix>(a);
        IPv6Prefix const& y = valueAt<IPv6Prefix>(b);
        int c = memcmp(x.address.bytes, y.address.bytes, 16);
        // With equal addresses the shorter prefix, the wider network, sorts first.
        return c ? c < 0 : x.length < y.length;
    }

private:
    bool const allowZero, networkOnly;
};

// Can be shown and sorted but not entered: isValid refuses every text, and fromString and clear
// leave the value alone.
class NetworkFlowConvertor : public HostPairConvertor {
public:
    NetworkFlowConvertor() { secondInHostOrder = false; }
    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        string text = ipv4ToString(p.first);
        // A zero second word is left out, giving the bare address.
        if (p.second)
            text += ":" + u64Text(p.second);
        return text;
    }
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    void clear(void*) override {}
    string getDescription() override { return "network flow"; }
};

// A plain decimal u32, or "high.low" with both below 65536.
bool readAsNumber(string const& text, uint32_t& out)
{
    uint64_t v;
    if (parseUnsignedText(text, 10, 0xFFFFFFFFu, v)) {
        out = uint32_t(v);
        return true;
    }
    // Text with a dot fails as a plain number and comes here: 1.10 is 1 * 65536 + 10 = 65546.
    uint32_t dot = text.find('.');
    uint64_t high, low;
    if (dot == string::npos || !parseUnsignedText(text.substr(0, dot), 10, 65535, high) ||
        !parseUnsignedText(text.substr(dot + 1), 10, 65535, low))
        return false;
    // The shift is done in 64 bits, and both halves are at most 65535, so the result fits 32 bits.
    out = uint32_t(high << 16 | low);
    return true;
}

// The word is a plain number in host order, hence its own less without the conversion of the base.
// The text is the plain number even if the dotted form was typed.
class AsNumberConvertor : public U32Convertor {
public:
    string toString(void const* value) override { return u64Text(valueAt<uint32_t>(value)); }
    void fromString(void* value, string const& text) override
    {
        readAsNumber(text, valueAt<uint32_t>(value));
    }
    bool isValid(string const& text) override
    {
        uint32_t v;
        return readAsNumber(text, v);
    }
    string getDescription() override { return "AS number or 2 numbers seperated with dot"; }
    bool less(void const* a, void const* b) override { return valueAt<uint32_t>(a) < valueAt<uint32_t>(b); }
};

// Holds either a pair of numbers or, if names is given, the id of a name in the first word with
// zero in the second.
class AsPairConvertor : public IConvertor {
public:
    explicit AsPairConvertor(IEnum* names) : names(names) {}

    bool read(string const& text, NumberPair& out)
    {
        unsigned id;
        // Names come first, so a text that is a known name is never read as a pair.
        if (names && string2enum(text, names, &id)) {
            out = NumberPair {id, 0};
            return true;
        }
        uint32_t colon = text.find(':');
        uint64_t a, b;
        // Both halves may use 32 bits here; the tighter limit is in isValid.
        if (colon == string::npos || !parseUnsignedText(text.substr(0, colon), 10, 0xFFFFFFFFu, a) ||
            !parseUnsignedText(text.substr(colon + 1), 10, 0xFFFFFFFFu, b))
            return false;
        out = NumberPair {uint32_t(a), uint32_t(b)};
        return true;
    }
    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        string name;
        // A first word that is a known id is shown as its name, and the second word does not
        // appear.
        if (names && names->lookup(p.first, &name))
            return name;
        return u64Text(p.first) + ":" + u64Text(p.second);
    }
    void fromString(void* value, string const& text) override
    {
        NumberPair p;
        // Unlike the other convertors here, text that does not read replaces the old value with
        // 0:0.
        valueAt<NumberPair>(value) = read(text, p) ? p : NumberPair {0, 0};
    }
    bool isValid(string const& text) override
    {
        NumberPair p;
        if (!read(text, p))
            return false;
        // Without a name for the first word both halves must be below 65536, so 70000:1 is refused
        // unless 70000 is a known id.
        return (names && names->lookup(p.first, nullptr)) || (p.first < 65536 && p.second < 65536);
    }
    // Every pair counts as set, 0:0 included.
    bool isSet(void const*) override { return true; }
    void clear(void*) override {}
    string getDescription() override { return "AS:number"; }
    INotifier* getNotifier() override { return names ? names->getNotifier() : nullptr; }
    bool less(void const* a, void const* b) override
    {
        return numPairLess(&valueAt<NumberPair>(a).first, &valueAt<NumberPair>(b).first);
    }

private:
    Reference<IEnum> names;
};

}  // namespace

IConvertor* macAddressMaskConvertor() { return new MacAddressMaskConvertor(); }
IConvertor* ipAddressConvertor(bool allowZero) { return new IpAddressConvertor(allowZero); }
IConvertor* netmaskConvertor(bool allowZero) { return new NetmaskConvertor(allowZero); }
IConvertor* networkAddressConvertor(bool allowZero, bool networkOnly)
{
    return new NetworkAddressConvertor(allowZero, networkOnly);
}
IConvertor* ipAddressRangeConvertor(bool) { return new IpAddressRangeConvertor(); }
IConvertor* ipv6AddressConvertor(bool allowZero, bool v4Dotted)
{
    return new Ipv6AddressConvertor(allowZero, v4Dotted);
}
IConvertor* ipv6NetworkAddressConvertor(bool allowZero, bool networkOnly)
{
    return new Ipv6NetworkAddressConvertor(allowZero, networkOnly);
}
IConvertor* networkFlowConvertor() { return new NetworkFlowConvertor(); }
IConvertor* asNumberConvertor() { return new AsNumberConvertor(); }
IConvertor* asPairConvertor(IEnum* names) { return new AsPairConvertor(names); }
