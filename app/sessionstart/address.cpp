#include "app/sessionstart/address.h"

#include <ctype.h>
#include <stdio.h>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"
#include "core/filename.h"
#include "core/hex.h"
#include "core/visibletext.h"
#include "crypto/digest.h"
#include "crypto/secret.h"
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

string normalizedHost(string const& host)
{
    Reference<IConvertor> mac = macAddressConvertor(false);
    vector<unsigned char> bytes;
    if (mac->isValid(host) && parseMacText(host, bytes, true))
        return macText(bytes);
    uint32_t zone = host.find('%');
    string address = zone == string::npos ? host : host.substr(0, zone);
    IPv6Address v6;
    if (v6.parse(address))
        return v6.toString(true) + (zone == string::npos ? string() : host.substr(zone));
    string lower = host;
    for (uint32_t i = 0; i < lower.size(); ++i)
        lower[i] = foldedByte(lower[i]);
    return lower;
}

namespace {

// text with every byte but lower-case letters, digits, "." and "-" written
// "%XX"; foldCase first writes upper-case letters in lower case.
void appendEscaped(string& name, string const& text, bool foldCase)
{
    for (uint32_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (foldCase && c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            name += char(c);
        } else {
            name += '%';
            appendHex(name, &c, 1);
        }
    }
}

// The device as the cache names it: "mac~" and its 12 hex digits, or "ip~",
// the address in one spelling, escaped, "~" and the port; empty when peer
// names no device.
string cacheDeviceId(string const& peer)
{
    string host;
    uint32_t port = 0;
    bool isMac = false;
    if (!parseConnectAddress(peer, host, port, isMac) || host.empty() || (!isMac && !port))
        return string();
    string name;
    if (isMac) {
        vector<unsigned char> mac;
        if (!parseMacText(host, mac, true))
            return string();
        name = "mac~";
        appendHex(name, mac.data(), mac.size());
    } else {
        // One spelling of the address, as the record of secure hosts keeps
        // it; every other byte is escaped, so that no two addresses share a
        // name and "~" stays free to mark the port.
        name = "ip~";
        appendEscaped(name, normalizedHost(host), true);
        char number[16];
        snprintf(number, sizeof number, "~%u", port);
        name += number;
    }
    return name;
}

}  // namespace

string credentialTag(
    unsigned char const* key, string const& peer, string const& account, string const& password)
{
    string device = cacheDeviceId(peer);
    if (device.empty())
        return string();
    Sha256 sha;
    Hmac mac(sha, key, kCacheKeyLength);
    static char const label[] = "device cache credential";
    unsigned char const zero = 0;
    mac.update(label, sizeof label - 1);
    mac.update(&zero, 1);
    mac.update(device);
    mac.update(&zero, 1);
    mac.update(account);
    mac.update(&zero, 1);
    mac.update(password);
    Secret<unsigned char[32]> digest;
    mac.final(digest.value);
    string tag;
    appendHex(tag, digest.value, 16);
    return tag;
}

string deviceCacheName(string const& peer, string const& account, string const& tag)
{
    string name = cacheDeviceId(peer);
    if (tag.empty() || name.empty())
        return string();
    // A device proves itself to one account, with one password: what it
    // sent after proving another is not this credential's.
    name += "@";
    appendEscaped(name, account, false);
    name += "~" + tag;
    if (isSafeCacheName(name))
        return name;
    Sha256 sha;
    sha.update(name);
    unsigned char digest[32];
    sha.final(digest);
    name = "id~";
    appendHex(name, digest, sizeof digest);
    return name;
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A drive letter, a colon and a separator: an absolute local path.
bool startsWithDrive(string const& name)
{
    char c = name.size() > 2 ? name[0] : 0;
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':' && isSeparator(name[2]);
}

// Why the character at i (its length given back) cannot stand in a file's
// name (what fileNameProblem says of it), or empty: no UTF-8 (length 1), a
// control, a character Windows refuses, one that reorders the text or
// draws nothing.
string characterProblemAt(string const& name, uint32_t i, uint32_t& length)
{
    unsigned char u = static_cast<unsigned char>(name[i]);
    uint32_t code = u;
    length = 1;
    if (u >= 0x80 && (length = utf8Sequence(name.c_str() + i, name.size() - i, code)) == 0) {
        length = 1;
        return "is no UTF-8 text";
    }
    if (u < 0x20 || u == 0x7F || isControlCode(code))
        return "holds a control character";
    if (u == '"' || u == '*' || u == '<' || u == '>' || u == '?' || u == '|')
        return "holds a character Windows refuses";
    if (lookAt(name.c_str(), name.size(), i, code, length) == Look::hidden)
        return reordersText(code) ? "reorders its text" : "holds an invisible character";
    return string();
}

string characterProblem(string const& name)
{
    uint32_t length = 1;
    for (uint32_t i = 0; i < name.size(); i += length) {
        string problem = characterProblemAt(name, i, length);
        if (!problem.empty())
            return problem;
    }
    return string();
}

// The session's name as its file is named: ":" (after a drive) becomes "%"
// (a colon would name a stream). Every other character of a session text
// stays as the user wrote it: a name is text, and two names are two files.
// An address names a file, never a path: its separators, and what no file
// name holds, become ".".
string sessionName(string const& session, string const& address, bool& fromAddress)
{
    fromAddress = session.empty() || session == "<own>";
    string name = fromAddress ? address : session;
    uint32_t length = 1;
    for (uint32_t i = !fromAddress && startsWithDrive(name) ? 2 : 0; i < name.size(); i += length) {
        length = 1;
        if (name[i] == ':') {
            name[i] = '%';
        } else if (fromAddress && (isSeparator(name[i]) || !characterProblemAt(name, i, length).empty())) {
            for (uint32_t k = 0; k < length; ++k)
                name[i + k] = '.';
        }
    }
    return name;
}

// The name as older versions named its file: every byte a path could not
// hold in the system's code page, or past ASCII, a ".". perCharacter makes
// a UTF-8 character one "." (as the form's one byte of it was), otherwise
// each of its bytes is one.
string oldSessionName(string const& session, string const& address, bool perCharacter)
{
    bool fromAddress = session.empty() || session == "<own>";
    string given = fromAddress ? address : session;
    string name;
    uint32_t i = !fromAddress && startsWithDrive(given) ? 2 : 0;
    name = given.substr(0, i);
    while (i < given.size()) {
        unsigned char c = (unsigned char)given[i];
        uint32_t code = 0,
                 length =
                     c >= 0x80 && perCharacter ? utf8Sequence(given.c_str() + i, given.size() - i, code) : 1;
        length = length ? length : 1;
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|' ||
            (fromAddress && isSeparator(char(c))))
            name += '.';
        else
            name += c == ':' ? '%' : char(c);
        i += length;
    }
    return name;
}

// "..", and any part of dots and blanks alone with two dots or more, which
// Windows reads as "..": a step out of the folder the name lies in.
bool climbsOut(string const& piece)
{
    unsigned dots = 0;
    for (char c : piece) {
        if (c != '.' && c != ' ')
            return false;
        dots += c == '.';
    }
    return dots >= 2;
}

// Windows compares the ASCII letters of file names without case.
bool sameNameBytes(char const* a, char const* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y && !(x < 0x80 && y < 0x80 && tolower(x) == tolower(y)))
            return false;
    }
    return true;
}

// The file for a name that pathProblem takes: an absolute path names its
// own file; any other name, with its folders, lies in the sessions folder,
// where Browse takes it from.
string fileOf(string const& folder, string const& name)
{
    string file = name + ".kvw";
    if (startsWithDrive(file) || isSeparator(file[0]))
        return file;
    return folder + "\\" + file;
}

// Why the file's path is longer than the save can write, or empty. A path
// from the root of the current drive gets the drive's "C:" in front.
string pathLengthProblem(string const& file, string const& shown)
{
    uint32_t drive = isSeparator(file[0]) ? 2 : 0;
    uint32_t cut = file.size();
    while (cut > 0 && !isSeparator(file[cut - 1]))
        --cut;
    uint32_t path = drive + utf16Length(file);
    uint32_t folder = cut > 0 ? drive + utf16Length(file.substr(0, cut - 1)) : 0;
    if (path > kMaxPathUnits)
        return "the session name is too long for its folder: its file's path would be " + toDecimal(path) +
            " characters, more than the " + toDecimal(kMaxPathUnits) + " Windows takes: " + shown;
    if (folder > kMaxWrittenFolderUnits)
        return "the session file's folder is too long: its path would be " + toDecimal(folder) +
            " characters, more than the " + toDecimal(kMaxWrittenFolderUnits) +
            " Windows makes a file in: " + shown;
    return string();
}

// What keeps the named file from being a local session file: a network or
// device path, a device, a step out of its folder, a name too long, alone
// or with the folder it lies in (none given: the name alone).
string pathProblem(string const& name, string const& shown, string const& folder)
{
    // "\\host\share", "\\?\..." and "\\.\...": Windows would hand the user's
    // logon to another machine, or open a device.
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1]))
        return "a session file must be a local path, not " + shown;
    uint32_t part = 0;
    for (uint32_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isSeparator(name[i]))
            continue;
        string piece = name.substr(part, i - part);
        if (isDeviceName(piece))
            return "a session file cannot be the device " + piece + ": " + shown;
        if (climbsOut(piece))
            return "a session name cannot hold \"..\": " + shown;
        // A file system counts a name as Windows does, in UTF-16 units.
        if (i == name.size() && utf16Length(piece) + 4 > kMaxFileName)
            return "the session name is too long: " + shown;
        part = i + 1;
    }
    string file = fileOf(folder, name);
    if (folder.empty() && !startsWithDrive(file) && !isSeparator(file[0]))
        return string();
    return pathLengthProblem(file, shown);
}

}  // namespace

string sessionNameProblem(string const& session, string const& address, string const& folder)
{
    if (session == "<none>")
        return string();
    bool fromAddress;
    string name = sessionName(session, address, fromAddress);
    string shown = fromAddress ? address : session;
    string problem = pathProblem(name, shown, folder);
    if (problem.empty() && !(problem = characterProblem(name)).empty())
        problem = "a session name " + problem + ": " + shown;
    return problem;
}

bool sessionInFolder(string const& session, string const& folder)
{
    if (session.empty() || session == "<own>" || session == "<none>")
        return true;
    // Where the name leads, not what it holds: a row keeps its session text
    // as its form had it, and the start takes or refuses its characters.
    bool fromAddress;
    if (!pathProblem(sessionName(session, string(), fromAddress), session, folder).empty())
        return false;
    if (!startsWithDrive(session) && !isSeparator(session[0]))
        return true;
    // An absolute path: the folder, a separator and a name below it (no part
    // of it climbs out, sessionNameProblem saw to that).
    uint32_t n = folder.size();
    while (n > 0 && isSeparator(folder[n - 1]))
        --n;
    if (n == 0 || session.size() <= n + 1 || !isSeparator(session[n]) || isSeparator(session[n + 1]))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!(isSeparator(session[i]) && isSeparator(folder[i])) &&
            !sameNameBytes(session.c_str() + i, folder.c_str() + i, 1))
            return false;
    return true;
}

string sessionFileName(string const& folder, string const& session, string const& address)
{
    // The session text comes from the form, the command line, a handed-over
    // session and address lists alike: a local path stays as it is, but
    // nothing that reaches another machine or a device is ever a session file.
    if (session == "<none>" || !sessionNameProblem(session, address, folder).empty())
        return string();
    bool fromAddress;
    return fileOf(folder, sessionName(session, address, fromAddress));
}

vector<string> oldSessionFileNames(string const& folder, string const& session, string const& address)
{
    vector<string> files;
    if (session == "<none>")
        return files;
    string current = sessionFileName(folder, session, address);
    bool fromAddress = session.empty() || session == "<own>";
    string shown = fromAddress ? address : session;
    for (bool perCharacter : {true, false}) {
        string name = oldSessionName(session, address, perCharacter);
        if (!pathProblem(name, shown, folder).empty())
            continue;
        string file = fileOf(folder, name);
        if (file != current && (files.empty() || files[0] != file))
            files.push_back(file);
    }
    return files;
}

string sessionFileToOpen(
    string const& folder, string const& session, string const& address, bool (*exists)(string const& file))
{
    string file = sessionFileName(folder, session, address);
    if (!file.empty() && exists(file))
        return file;
    for (string const& old : oldSessionFileNames(folder, session, address))
        if (exists(old))
            return old;
    return file;
}

string sessionTextOf(string const& folder, string const& file)
{
    string name = file;
    uint32_t inside = uint32_t(folder.size()) + 1;
    if (!folder.empty() && name.size() > inside && isSeparator(name[inside - 1]) &&
        sameNameBytes(name.c_str(), folder.c_str(), inside - 1))
        name = name.substr(inside, name.size() - inside);
    uint32_t n = uint32_t(name.size());
    if (n > 4 && sameNameBytes(name.c_str() + n - 4, ".kvw", 4))
        name = name.substr(0, n - 4);
    return name;
}
