#include "app/connect/securehosts.h"

#include <stdio.h>
#include <string.h>

#include "app/sessionstart/address.h"
#include "core/address.h"

namespace {

constexpr char kSaltedMark[] = " salted";
constexpr uint32_t kSaltedMarkLength = sizeof kSaltedMark - 1;

// No resolver takes a longer name, or one with blanks or control bytes; a
// blank would also make the line ambiguous.
bool recordable(string const& text)
{
    if (text.empty() || text.size() > kMaxSecureHostLength)
        return false;
    for (uint32_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// One part of a numeric IPv4 text up to the next "." or the end: decimal,
// octal after a leading 0, hexadecimal after 0x.
bool readPart(char const*& p, char const* end, uint64_t& value)
{
    int base = 10;
    if (end - p > 1 && p[0] == '0') {
        base = 8;
        if (p[1] == 'x' || p[1] == 'X') {
            base = 16;
            p += 2;
        }
    }
    char const* start = p;
    value = 0;
    for (; p < end && *p != '.'; ++p) {
        int d = digitValue(*p);
        if (d >= base)
            return false;
        value = value * unsigned(base) + unsigned(d);
        if (value > 0xFFFFFFFFu)
            return false;
    }
    return p > start;
}

// Every text the system's resolver reads as an IPv4 address without asking
// a name server ("127.1", "2130706433", "0x7f000001", "127.000.000.001"):
// one to four parts, the last filling the bytes the others leave.
bool parseNumericIPv4(string const& text, uint32_t& address)
{
    uint64_t parts[4];
    unsigned n = 0;
    char const* p = text.c_str();
    char const* end = p + text.size();
    for (;;) {
        if (n == 4 || !readPart(p, end, parts[n]))
            return false;
        ++n;
        if (p == end)
            break;
        ++p;
    }
    uint32_t value = 0;
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (parts[i] > 255)
            return false;
        value |= uint32_t(parts[i]) << (24 - 8 * i);
    }
    if (n > 1 && parts[n - 1] >> (8 * (5 - n)))
        return false;
    value |= uint32_t(parts[n - 1]);
    unsigned char bytes[4] = {
        uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    memcpy(&address, bytes, 4);
    return true;
}

// A host in the spelling the entries keep: a numeric IPv4 address as
// "a.b.c.d", anything else as normalizedHost writes it.
string canonicalHost(string const& host)
{
    uint32_t v4;
    return parseNumericIPv4(host, v4) ? ipv4ToString(v4) : normalizedHost(host);
}

bool isNumericAddress(string const& address)
{
    uint32_t zone = address.find('%');
    IPv6Address v6;
    uint32_t v4;
    return parseIPv4(address, v4) || v6.parse(zone == string::npos ? address : address.substr(0, zone));
}

// A device as Connection::peer names it: a numeric address with its port,
// or a MAC address.
bool splitPeer(string const& peer, string& address, uint32_t& port)
{
    string host;
    bool isMac = false;
    if (!parseConnectAddress(peer, host, port, isMac) || host.empty())
        return false;
    address = normalizedHost(host);
    return isMac || (port != 0 && isNumericAddress(address));
}

// A line of an older version: a host without a port.
bool parseOlderHost(string const& text, string& address)
{
    string host;
    uint32_t port = 0;
    bool isMac = false;
    if (parseConnectAddress(text, host, port, isMac) && port == 0 && !host.empty()) {
        address = canonicalHost(host);
        return true;
    }
    // An IPv6 address, which older versions wrote without brackets.
    uint32_t zone = text.find('%');
    IPv6Address v6;
    if (!v6.parse(zone == string::npos ? text : text.substr(0, zone)))
        return false;
    address = normalizedHost(text);
    return true;
}

}  // namespace

bool parseSecureHostLine(string const& line, SecureHost& out)
{
    string text = line;
    LoginProof proof = LoginProof::unsalted;
    if (text.size() > kSaltedMarkLength && text.endsWith(kSaltedMark)) {
        text = text.substr(0, text.size() - kSaltedMarkLength);
        proof = LoginProof::salted;
    }
    if (!recordable(text))
        return false;
    string address;
    uint32_t port = 0;
    if (!splitPeer(text, address, port) && !parseOlderHost(text, address))
        return false;
    out.address = address;
    out.port = port;
    out.proof = proof;
    out.line = 0;
    out.written = line;
    return true;
}

string secureHostLine(SecureHost const& entry)
{
    string text = entry.address;
    if (entry.port) {
        char port[16];
        snprintf(port, sizeof port, ":%u", unsigned(entry.port));
        text = (entry.address.find(':') == string::npos ? text : "[" + text + "]") + port;
    }
    return entry.proof == LoginProof::salted ? text + kSaltedMark : text;
}

SecureHost const* provenBy(vector<SecureHost> const& hosts, string const& peer, string const& host)
{
    string address;
    uint32_t port = 0;
    bool known = splitPeer(peer, address, port);
    string name = host.empty() ? string() : canonicalHost(host);
    SecureHost const* best = nullptr;
    for (SecureHost const& h : hosts) {
        bool same = known && h.address == address && (h.port == port || h.port == 0);
        bool named = h.port == 0 && !name.empty() && h.address == name;
        if ((same || named) && (!best || h.proof > best->proof))
            best = &h;
    }
    return best;
}

namespace {

// Makes room among the lines that count (those of one address, or all) for
// a line with proof: the oldest that proved less than the salted login
// goes first; a salted one only for another salted one. False when nothing
// may go.
template <typename Counts> bool makeRoom(vector<SecureHost>& kept, LoginProof proof, Counts counts)
{
    for (LoginProof weakest : {LoginProof::unsalted, LoginProof::salted}) {
        if (weakest > proof)
            break;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (counts(kept[i]) && kept[i].proof <= weakest) {
                kept.erase(kept.begin() + i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool noteProvenHost(vector<SecureHost>& hosts, string const& peer, LoginProof proof)
{
    string address;
    uint32_t port = 0;
    if (proof == LoginProof::none || !recordable(peer) || !splitPeer(peer, address, port))
        return false;
    auto same = [&](SecureHost const& h) { return h.address == address && h.port == port; };
    LoginProof before = LoginProof::none;
    vector<SecureHost> kept;
    for (SecureHost const& h : hosts) {
        if (same(h))
            before = h.proof > before ? h.proof : before;
        else
            kept.push_back(h);
    }
    SecureHost entry;
    entry.address = address;
    entry.port = port;
    entry.proof = before > proof ? before : proof;
    // One address's ports make room among their own lines; then the whole
    // record among all of them.
    auto ofAddress = [&](SecureHost const& h) { return h.address == address; };
    auto any = [](SecureHost const&) { return true; };
    size_t atAddress = 0;
    for (SecureHost const& h : kept)
        atAddress += ofAddress(h);
    bool room = true;
    for (; room && atAddress >= kMaxSecureHostsPerAddress; --atAddress)
        room = makeRoom(kept, entry.proof, ofAddress);
    while (room && kept.size() >= kMaxSecureHosts)
        room = makeRoom(kept, entry.proof, any);
    if (!room)
        return false;
    kept.push_back(entry);
    bool unchanged = kept.size() == hosts.size();
    for (size_t i = 0; unchanged && i < kept.size(); ++i)
        unchanged = kept[i].address == hosts[i].address && kept[i].port == hosts[i].port &&
            kept[i].proof == hosts[i].proof;
    hosts = kept;
    return !unchanged;
}

string secureHostPlace(SecureHost const& entry, string const& file)
{
    if (!entry.line || file.empty())
        return string();
    char number[16];
    snprintf(number, sizeof number, "%u", unsigned(entry.line));
    return "line " + string(number) + " (\"" +
        (entry.written.empty() ? secureHostLine(entry) : entry.written) + "\") of " + file;
}
