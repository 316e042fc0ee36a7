#include "core/address.h"

#include <stdio.h>
#include <string.h>

namespace {

// Texts end at their length or at a zero byte, whichever comes first.
uint32_t textLength(const char* text, uint32_t length)
{
    const void* zero = length ? memchr(text, 0, length) : nullptr;
    return zero ? uint32_t(static_cast<const char*>(zero) - text) : length;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

uint32_t fromBytes(const unsigned char* b)
{
    uint32_t v;
    memcpy(&v, b, 4);
    return v;
}

uint32_t toHostOrder(uint32_t address)
{
    unsigned char b[4];
    memcpy(b, &address, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint32_t toNetworkOrder(uint32_t host)
{
    const unsigned char b[4] = {static_cast<unsigned char>(host >> 24),
        static_cast<unsigned char>(host >> 16), static_cast<unsigned char>(host >> 8),
        static_cast<unsigned char>(host)};
    return fromBytes(b);
}

// "a.b.c.d" of four bytes into buf; returns the length.
int formatIPv4(char* buf, size_t size, const unsigned char* b)
{
    return snprintf(buf, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace

const MacAddress macBroadcast = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

uint64_t MacAddress::toNumber() const
{
    uint64_t n = 0;
    for (unsigned char b : bytes)
        n = n << 8 | b;
    return n;
}

MacAddress MacAddress::fromNumber(uint64_t number)
{
    MacAddress m;
    for (int i = 5; i >= 0; --i, number >>= 8)
        m.bytes[i] = static_cast<unsigned char>(number);
    return m;
}

string MacAddress::toString() const
{
    char buf[18];
    int n = snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
        bytes[4], bytes[5]);
    return string(buf, uint32_t(n));
}

// Groups of hexadecimal digits with one kind of separator. How many bytes a
// short group pads to depends on the number of groups: one group is the
// whole address, two are halves of three bytes, three are thirds of two, and
// four to six groups are single bytes (with longer groups taking more). With
// '.' each group is also capped at its share.
bool MacAddress::parse(const char* text, uint32_t length)
{
    const uint32_t n = textLength(text, length);
    char separator = 0;
    unsigned separators = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (hexDigitValue(c) >= 0)
            continue;
        if (c != ':' && c != '-' && c != '.')
            return false;
        if (separator && c != separator)
            return false;
        if (i == 0 || i == n - 1 || hexDigitValue(text[i - 1]) < 0)
            return false;
        if (++separators > 5)
            return false;
        separator = c;
    }
    static const unsigned padByGroups[7] = {0, 1, 3, 2, 1, 1, 1};
    const unsigned groups = separators + 1;
    unsigned pad = padByGroups[groups];
    unsigned most = 6;
    if (separator == '.') {
        most = pad;
        pad = 1;
    }
    unsigned char out[6];
    unsigned written = 0;
    uint32_t i = 0;
    for (unsigned g = 0; g < groups; ++g) {
        const uint32_t start = i;
        while (i < n && hexDigitValue(text[i]) >= 0)
            ++i;
        const uint32_t digits = i - start;
        const uint32_t need = (digits + 1) / 2;
        if (need > most || need > 6 - written)
            return false;
        for (uint32_t z = need; z < pad && written + need < 6; ++z)
            out[written++] = 0;
        for (uint32_t d = 0; d < digits; d += 2) {
            int v = hexDigitValue(text[start + d]);
            if (d + 1 < digits)
                v = v << 4 | hexDigitValue(text[start + d + 1]);
            out[written++] = static_cast<unsigned char>(v);
        }
        ++i;  // the separator
    }
    if (written != 6)
        return false;
    memcpy(bytes, out, 6);
    return true;
}

int MacAddress::compare(const MacAddress& other) const
{
    int c = memcmp(bytes, other.bytes, 6);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool MacAddress::isZero() const
{
    for (unsigned char b : bytes) {
        if (b != 0)
            return false;
    }
    return true;
}

bool MacAddress::isBroadcast() const { return compare(macBroadcast) == 0; }

string ipv4ToString(uint32_t address)
{
    unsigned char b[4];
    memcpy(b, &address, 4);
    char buf[16];
    int n = formatIPv4(buf, sizeof buf, b);
    return string(buf, uint32_t(n));
}

bool parseIPv4(const char* text, uint32_t length, uint32_t& address)
{
    const uint32_t n = textLength(text, length);
    unsigned parts[4];
    unsigned count = 0;
    uint32_t i = 0;
    for (;;) {
        if (count == 4)
            return false;
        if (i == n || !isDigit(text[i]))
            return false;
        if (text[i] == '0' && i + 1 < n && isDigit(text[i + 1]))
            return false;
        unsigned value = 0, digits = 0;
        while (i < n && isDigit(text[i])) {
            if (++digits > 3)
                return false;
            value = value * 10 + unsigned(text[i++] - '0');
        }
        if (value > 255)
            return false;
        parts[count++] = value;
        if (i == n)
            break;
        if (text[i++] != '.')
            return false;
    }
    if (count < 2)
        return false;
    unsigned char b[4] = {
        static_cast<unsigned char>(parts[0]), 0, 0, static_cast<unsigned char>(parts[count - 1])};
    if (count == 4) {
        b[1] = static_cast<unsigned char>(parts[1]);
        b[2] = static_cast<unsigned char>(parts[2]);
    } else if (count == 3) {
        b[1] = static_cast<unsigned char>(parts[1]);
    }
    address = fromBytes(b);
    return true;
}

uint32_t ipv4Add(uint32_t address, int32_t n) { return toNetworkOrder(toHostOrder(address) + uint32_t(n)); }

bool ipv4Less(uint32_t a, uint32_t b) { return toHostOrder(a) < toHostOrder(b); }

bool IPv6Address::fromSocketAddress(const void* address, uint32_t length, IPv6Address& out)
{
    const unsigned char* p = static_cast<const unsigned char*>(address);
    out = IPv6Address {};
    if (!p || length < 2)
        return false;
    uint16_t family;
    memcpy(&family, p, 2);
    if (family == addressFamilyIPv4 && length >= 8) {
        out = fromIPv4(fromBytes(p + 4));
        return true;
    }
    if (family == addressFamilyIPv6 && length >= 24) {
        memcpy(out.bytes, p + 8, 16);
        return true;
    }
    return false;
}

IPv6Address IPv6Address::fromIPv4(uint32_t address)
{
    IPv6Address a {};
    a.bytes[10] = a.bytes[11] = 0xFF;
    memcpy(a.bytes + 12, &address, 4);
    return a;
}

uint32_t IPv6Address::toIPv4() const { return fromBytes(bytes + 12); }

bool IPv6Address::isMapped() const
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return memcmp(bytes, prefix, 12) == 0;
}

bool IPv6Address::isUnspecified() const
{
    static const unsigned char zero[16] = {};
    return memcmp(bytes, zero, 16) == 0 || (isMapped() && toIPv4() == 0);
}

SocketAddress IPv6Address::toSocketAddress(uint16_t port) const
{
    SocketAddress s {};
    const unsigned char portBytes[2] = {
        static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)};
    memcpy(s.bytes + 2, portBytes, 2);
    if (isMapped()) {
        memcpy(s.bytes, &addressFamilyIPv4, 2);
        memcpy(s.bytes + 4, bytes + 12, 4);
        s.length = 16;
    } else {
        memcpy(s.bytes, &addressFamilyIPv6, 2);
        memcpy(s.bytes + 8, bytes, 16);
        s.length = 28;
    }
    return s;
}

void IPv6Address::mask(uint32_t prefixLength)
{
    if (prefixLength >= 128)
        return;
    const IPv6Address m = prefixMask(prefixLength);
    for (int i = 0; i < 16; ++i)
        bytes[i] &= m.bytes[i];
}

IPv6Address IPv6Address::prefixMask(uint32_t prefixLength)
{
    IPv6Address m {};
    for (uint32_t i = 0; i < 16 && prefixLength; ++i) {
        const uint32_t n = prefixLength < 8 ? prefixLength : 8;
        m.bytes[i] = static_cast<unsigned char>(0xFF00 >> n);
        prefixLength -= n;
    }
    return m;
}

string IPv6Address::toString(bool showMappedAsIPv4) const
{
    if (showMappedAsIPv4 && isMapped())
        return ipv4ToString(toIPv4());
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = unsigned(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    if (runLength < 2)
        runStart = -1;
    char buf[48];
    int n = 0;
    if (runStart == 0 && (runLength == 6 || (runLength == 5 && groups[5] == 0xFFFF))) {
        n = snprintf(buf, sizeof buf, runLength == 6 ? "::" : "::ffff:");
        n += formatIPv4(buf + n, sizeof buf - size_t(n), bytes + 12);
        return string(buf, uint32_t(n));
    }
    for (int i = 0; i < 8;) {
        if (i == runStart) {
            n += snprintf(buf + n, sizeof buf - size_t(n), "::");
            i += runLength;
            continue;
        }
        if (i > 0 && i != runStart + runLength)
            buf[n++] = ':';
        n += snprintf(buf + n, sizeof buf - size_t(n), "%x", groups[i]);
        ++i;
    }
    return string(buf, uint32_t(n));
}

bool IPv6Address::parse(const char* text, uint32_t length)
{
    const uint32_t n = textLength(text, length);
    unsigned char out[16] = {};
    unsigned written = 0;
    int gap = -1;  // where "::" stands, in bytes
    uint32_t i = 0;
    if (n >= 1 && text[0] == ':') {
        if (n < 2 || text[1] != ':')
            return false;
        gap = 0;
        i = 2;
    }
    while (i < n) {
        const uint32_t start = i;
        unsigned value = 0;
        while (i < n && hexDigitValue(text[i]) >= 0) {
            value = value << 4 | unsigned(hexDigitValue(text[i++]));
            if (value > 0xFFFF)
                return false;
        }
        if (i == start)
            return false;
        if (i < n && text[i] == '.') {
            // An IPv4 tail takes the rest of the text and ends the address.
            uint32_t v4;
            if (written + 4 > 16 || !parseIPv4(text + start, n - start, v4))
                return false;
            if (gap < 0 && written != 12)
                return false;
            memcpy(out + written, &v4, 4);
            written += 4;
            break;
        }
        if (written == 16)
            return false;
        out[written++] = static_cast<unsigned char>(value >> 8);
        out[written++] = static_cast<unsigned char>(value);
        if (i == n)
            break;
        if (text[i] != ':' || written == 16)
            return false;
        ++i;
        if (i < n && text[i] == ':') {
            if (gap >= 0)
                return false;
            gap = int(written);
            ++i;
        } else if (i == n) {
            return false;  // a single trailing ':'
        }
    }
    if (gap < 0) {
        if (written != 16)
            return false;
    } else {
        // "::" stands for at least one group, except before an IPv4 tail
        // that completes the address by itself.
        const bool v4Tail = written >= 4 && i < n;
        if (written == 16 && !v4Tail)
            return false;
        const unsigned tail = written - unsigned(gap);
        memmove(out + 16 - tail, out + gap, tail);
        memset(out + gap, 0, 16 - tail - unsigned(gap));
    }
    memcpy(bytes, out, 16);
    return true;
}

bool IPv6Address::operator==(const IPv6Address& other) const { return memcmp(bytes, other.bytes, 16) == 0; }

ostream& operator<<(ostream& out, const IPv6Address& address) { return out << address.toString(false); }

IPv6Prefix IPv6Prefix::fromNetmask(uint32_t netmask)
{
    unsigned char b[4];
    memcpy(b, &netmask, 4);
    uint32_t ones = 0;
    for (unsigned char byte : b) {
        if (byte == 0xFF) {
            ones += 8;
            continue;
        }
        for (unsigned bitMask = 0x80; bitMask && (byte & bitMask); bitMask >>= 1)
            ++ones;
        break;
    }
    return IPv6Prefix {IPv6Address::fromIPv4(0), 96 + ones};
}

uint32_t IPv6Prefix::toNetmask() const
{
    if (length <= 96)
        return 0;
    const uint32_t ones = length - 96 >= 32 ? 32 : length - 96;
    return toNetworkOrder(ones == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> ones));
}

bool IPv6Prefix::includes(const IPv6Prefix& other) const
{
    if (other.length < length)
        return false;
    const uint32_t whole = length >= 128 ? 16 : length / 8;
    if (memcmp(address.bytes, other.address.bytes, whole) != 0)
        return false;
    const uint32_t rest = length >= 128 ? 0 : length % 8;
    if (rest) {
        const unsigned char m = static_cast<unsigned char>(0xFF00 >> rest);
        return (other.address.bytes[whole] & m) == address.bytes[whole];
    }
    return true;
}

string IPv6Prefix::toString(bool showMappedAsIPv4) const
{
    // A mapped address under a prefix shorter than 96 is no IPv4 network:
    // it keeps its IPv6 form rather than a negative IPv4 length.
    const bool asIPv4 = showMappedAsIPv4 && address.isMapped() && length >= 96;
    string text = address.toString(asIPv4);
    if (length != 128 || address.isUnspecified()) {
        text.push_back('/');
        text.append(toDecimal(asIPv4 ? length - 96 : length));
    }
    return text;
}

bool IPv6Prefix::parse(const char* text, uint32_t length)
{
    const uint32_t n = textLength(text, length);
    const void* slashAt = n ? memchr(text, '/', n) : nullptr;
    IPv6Address a;
    if (!slashAt) {
        if (!a.parse(text, n))
            return false;
        address = a;
        this->length = a.isUnspecified() ? 0 : 128;
        return true;
    }
    const uint32_t slash = uint32_t(static_cast<const char*>(slashAt) - text);
    if (slash + 1 >= n || text[slash + 1] == '-')
        return false;
    if (!a.parse(text, slash))
        return false;
    uint32_t value = 0;
    for (uint32_t i = slash + 1; i < n; ++i) {
        if (!isDigit(text[i]))
            return false;
        value = value * 10 + uint32_t(text[i] - '0');
        if (value > 128)
            return false;
    }
    address = a;
    this->length = value;
    return true;
}
