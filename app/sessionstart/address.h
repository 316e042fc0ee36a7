// The connect window's helpers for the texts a user types: the connect-to
// address and the session file name.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

// A connect-to text: a MAC address (isMac, port 0), a host or IPv4 address
// with an optional ":port", or "[IPv6 address]" (with an optional decimal
// zone after "%") with an optional ":port". The port must be 1 to 65535;
// port 0 means the link's default. False for anything else.
bool parseConnectAddress(string const& text, string& host, uint32_t& port, bool& isMac);

// One spelling for every spelling of the host that parseConnectAddress gives:
// a MAC address as "00:11:22:AA:BB:CC", an IPv6 address in its short form
// (an IPv4-mapped one as the IPv4 address, a zone kept), any other host in
// lower case.
string normalizedHost(string const& host);

// The bytes of the key that credentialTag keys its tags with.
constexpr unsigned kCacheKeyLength = 32;

// What sets one credential of an account on one device apart in the
// description cache, without a word of the password on disk: the first 16
// bytes of HMAC-SHA256 under key (kCacheKeyLength bytes, the user's own
// secret) of "device cache credential", a zero byte, the device (peer:
// Connection::peer's text, as deviceCacheName names it: "ip~10.0.0.1~8291",
// "mac~000c42010203"), a zero byte, the account, a zero byte and the
// password, in hex. Only whoever holds the key can test a password against
// it, and the tags of two devices do not tell whether they share a password.
// Empty when peer names no device.
string credentialTag(
    unsigned char const* key, string const& peer, string const& account, string const& password);

// The name under which the description cache keeps the files of the device
// that the link reached (peer: Connection::peer's text), for one account and
// one credential on it (tag: credentialTag's): who the device is to the
// user and what it proved, never what it says of itself, nor how the
// connect-to text spelled it. A MAC address is "mac~" and its 12 hex
// digits; any other address "ip~", the address as normalizedHost spells it
// with every byte but letters, digits, "." and "-" written "%XX", "~" and
// the port. Then "@" and the account, every byte but lower-case letters,
// digits, "." and "-" written "%XX" (accounts keep their case, file names
// do not), "~" and the tag. A name the cache would not take (too long, "..",
// a trailing dot) is "id~" and the SHA-256 of that text in hex. Empty when
// peer names no device or the tag is empty.
string deviceCacheName(string const& peer, string const& account, string const& tag);

// Why the session text cannot name a session file, or an empty text when it
// can: a path to another machine ("\\host\share", "\\?\...", "\\.\..."), a
// name Windows keeps for a device anywhere in the path ("nul", "com1.txt"),
// a ".." part, which would climb out of the sessions folder, a file name
// longer than a file system holds, a path longer than the save writes
// (kMaxPathUnits, core/filename.h; a name that is no absolute path lies in
// folder, the sessions folder, when one is given), or a character no file
// name holds: no UTF-8, a control, one Windows refuses ("*", "?", ...), one
// that reorders the text or draws nothing (core/filename.h).
string sessionNameProblem(string const& session, string const& address, string const& folder = string());

// True when the session text names no file of its own ("<none>", "<own>",
// empty) or a file inside the sessions folder: a name whose path
// sessionNameProblem takes, in that folder (its characters aside: the start judges those)
// that is no absolute path, or an absolute path under folder (either
// separator, letters in any case). Sessions of an imported list must be so.
bool sessionInFolder(string const& session, string const& folder);

// The file a session is saved in: empty for the session "<none>" and for a
// session text sessionNameProblem refuses. The address names the file for
// "<own>" and an empty session. The name is kept whole (it is UTF-8 text,
// as the wide file calls take it) but for ":", which becomes "%" (a leading
// drive stays). An absolute local path ("C:\x\s", "\x\s") names its own
// file; any other name lies in the folder ("sub\s" in its subfolder).
string sessionFileName(string const& folder, string const& session, string const& address);
// The files older versions saved the session in, which made every byte
// past ASCII (and each character Windows refuses) a ".": one "." for each
// character as the form had it in a one-byte code page, and one for each
// byte of its UTF-8. Only those other than sessionFileName's.
vector<string> oldSessionFileNames(string const& folder, string const& session, string const& address);
// The file to open the session from: sessionFileName's when it exists,
// else the first of the older names that exists, else sessionFileName's.
string sessionFileToOpen(
    string const& folder, string const& session, string const& address, bool (*exists)(string const& file));

// The session text that names file (sessionFileName's inverse): a file of
// the folder by its name there, any other by its path, without ".kvw".
string sessionTextOf(string const& folder, string const& file);
