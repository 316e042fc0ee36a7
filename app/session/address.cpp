#include "app/session/address.h"

#include <stdio.h>

#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"
#include "core/filename.h"
#include "crypto/digest.h"
#include "gen/service/descriptors.h"

namespace {

// Digits only, at least one; larger values stop at a number above any port.
bool readDecimal(char const* p, size_t n, uint32_t& out)
{
    if (n == 0)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v > 100000 ? v : v * 10 + uint32_t(p[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

bool parseConnectAddress(string const& text, string& host, uint32_t& port, bool& isMac)
{
    port = 0;
    Reference<IConvertor> mac = macAddressConvertor(false);
    if (mac->isValid(text)) {
        host = text;
        isMac = true;
        return true;
    }
    isMac = false;
    string rest = text;
    bool bracketed = false;
    if (!text.empty() && text[0] == '[') {
        uint32_t close = text.find(']');
        if (close == string::npos)
            return false;
        bracketed = true;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        string address = host;
        uint32_t zone = host.find('%');
        if (zone != string::npos) {
            uint32_t ignored;
            if (!readDecimal(host.c_str() + zone + 1, host.size() - zone - 1, ignored))
                return false;
            address = host.substr(0, zone);
        }
        Reference<IConvertor> v6 = ipv6AddressConvertor(true, true);
        if (!v6->isValid(address))
            return false;
    }
    uint32_t colon = rest.find(':');
    if (colon != string::npos) {
        uint32_t value = 0;
        bool digits = readDecimal(rest.c_str() + colon + 1, rest.size() - colon - 1, value);
        port = value;
        if (!digits || value < 1 || value > 65535)
            return false;
        rest = rest.substr(0, colon);
    }
    if (!bracketed) {
        host = rest;
        return true;
    }
    return rest.empty();
}

string deviceCacheName(string const& connectTo)
{
    static char const kHex[] = "0123456789abcdef";
    string host;
    uint32_t port = 0;
    bool isMac = false;
    if (!parseConnectAddress(connectTo, host, port, isMac) || host.empty())
        return string();
    string name;
    if (isMac) {
        vector<unsigned char> mac;
        if (!parseMacText(host, mac, true))
            return string();
        name = "mac~";
        for (unsigned char byte : mac) {
            name += kHex[byte >> 4];
            name += kHex[byte & 15];
        }
        return name;
    }
    // Host names are the same in any case; every other byte is escaped, so
    // that no two addresses share a name and "~" stays free to mark the port.
    name = "ip~";
    for (uint32_t i = 0; i < host.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            name += char(c);
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    if (port) {
        char number[16];
        snprintf(number, sizeof number, "~%u", port);
        name += number;
    }
    if (isSafeCacheName(name))
        return name;
    Sha256 sha;
    sha.update(name);
    unsigned char digest[32];
    sha.final(digest);
    name = "id~";
    for (unsigned char byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

string sessionFileName(string const& folder, string const& session, string const& address)
{
    // The session text comes from the form, the command line, a handed-over
    // session and address lists alike, and a list is outside input: a
    // session only ever names a file in the sessions folder, never a path,
    // a drive or a share (Windows would send the user's logon to a share).
    if (session == "<none>")
        return string();
    // A path keeps its last part: "\\host\share\lab" and "..\lab" are "lab".
    uint32_t last = 0;
    for (uint32_t i = 0; i < session.size(); ++i)
        if (session[i] == '\\' || session[i] == '/')
            last = i + 1;
    string name = session.substr(last, session.size() - last);
    if (name.empty() || name == "<own>")
        name = address;
    for (uint32_t i = 0; i < name.size(); ++i) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|' ||
            c == '\\' || c == '/')
            name[i] = '.';
        else if (c == ':')
            name[i] = '%';
    }
    string file = name + ".kvw";
    // What is left may still name a device in every folder ("nul.kvw" is
    // NUL, as is "com1 .kvw"): such a session gets its name behind a mark.
    if (!isPlainFileName(file))
        file = "_" + file;
    // Too long for any file name: no session file.
    if (!isPlainFileName(file))
        return string();
    return folder + "\\" + file;
}
