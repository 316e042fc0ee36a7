// The record of what each host proved in its secure logins, so that a later
// login there that offers less is refused. The start-up keeps it in the user
// data folder's "securehosts" file: one host a line in normalizedHost's
// spelling, the most recent last, and " salted" after a host that used the
// salted login. A line without it (as every line older versions wrote) is a
// host that answered the secure login.
#pragma once

#include "core/loginresult.h"
#include "core/string.h"
#include "core/vector.h"

// The most hosts kept; a new one drops the one that logged in longest ago.
constexpr unsigned kMaxSecureHosts = 1000;
// Longer host names, and names with blanks or control bytes, are not
// recorded: no resolver takes them.
constexpr unsigned kMaxSecureHostLength = 255;

struct SecureHost {
    string host;
    LoginProof proof;
};

// One line without its line end; false for a line that names no host.
bool parseSecureHostLine(string const& line, SecureHost& out);
// The line for an entry, without its line end.
string secureHostLine(SecureHost const& entry);

// The strongest proof the host gave; none when it is not recorded.
LoginProof provenBy(vector<SecureHost> const& hosts, string const& host);
// Makes host the most recent entry with the stronger of its proofs, dropping
// the oldest beyond kMaxSecureHosts. False when nothing changed: a proof of
// none, a host that is not recorded, or one already last with that proof.
bool noteProvenHost(vector<SecureHost>& hosts, string const& host, LoginProof proof);
