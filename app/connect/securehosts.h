// The record of what each device proved in its secure logins, so that a
// later login there that offers less is refused. A device is who the link
// reached (Connection::peer): the address it connected to with its port, or
// a MAC address, never how the connect-to text spelled it; several devices
// behind one address (port forwards) are several devices. The start-up keeps
// the record in the user data folder's "securehosts" file: one device a line
// as peer writes it ("10.0.0.1:8291", "[fe80::1%3]:8291",
// "00:0C:42:AA:BB:CC"), the most recent last, and " salted" after one that
// used the salted login. A line without it is a device that answered the
// secure login.
//
// Lines of older versions name a host without a port (a host name, an IPv4
// address in any spelling, an IPv6 address without brackets). Nothing tells
// which port such a line was written for, so it holds for every port of its
// address, and a host name for every connect-to text that names that host,
// until the user removes it.
#pragma once

#include <stdint.h>

#include "core/loginresult.h"
#include "core/string.h"
#include "core/vector.h"

// The most devices kept, and the most lines of one address (its ports: port
// forwards to several devices). A new device makes room by dropping the
// line that logged in longest ago, of its own address when that one is
// full: a line without the salted login before any salted one, and a
// salted line only for another salted one, so that many logins at one host,
// or plain ones anywhere, never push out what a device proved with the
// salted login. A plain login with no room but salted lines is not kept.
constexpr unsigned kMaxSecureHosts = 1000;
constexpr unsigned kMaxSecureHostsPerAddress = 64;
// Longer lines, and lines with blanks or control bytes, are not records.
constexpr unsigned kMaxSecureHostLength = 255;

struct SecureHost {
    // A numeric address in one spelling, a MAC address, or (older lines
    // only) a host name in lower case.
    string address;
    // 0: every port (older lines, and MAC addresses, which have none).
    uint32_t port = 0;
    LoginProof proof = LoginProof::none;
    // The line of the file that holds it, from 1 (0 for none), and that
    // line as the file holds it.
    uint32_t line = 0;
    string written;
};

// One line without its line end; false for a line that names no device.
bool parseSecureHostLine(string const& line, SecureHost& out);
// The line for an entry, without its line end.
string secureHostLine(SecureHost const& entry);

// The entry that says most about the device at peer (Connection::peer's
// text) reached through the connect-to host host: the device's own, or an
// older line for its address or for that host name. Null when none does.
SecureHost const* provenBy(vector<SecureHost> const& hosts, string const& peer, string const& host);
// Makes the device at peer the most recent entry with the stronger of its
// proofs, making room as kMaxSecureHosts says. False when nothing changed:
// a proof of none, a peer that names no device, one already last with that
// proof, or a plain proof with no room for it.
bool noteProvenHost(vector<SecureHost>& hosts, string const& peer, LoginProof proof);

// Where the entry stands, for a refusal to name: line N ("the line") of
// file. Empty for an entry that no file holds.
string secureHostPlace(SecureHost const& entry, string const& file);
