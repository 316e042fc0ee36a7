#include "app/connect/securehosts.h"

#include "app/sessionstart/address.h"

namespace {

constexpr char kSaltedMark[] = " salted";
constexpr uint32_t kSaltedMarkLength = sizeof kSaltedMark - 1;

// No resolver takes a longer name, or one with blanks or control bytes; a
// blank would also make the line ambiguous.
bool recordable(string const& host)
{
    if (host.empty() || host.size() > kMaxSecureHostLength)
        return false;
    for (uint32_t i = 0; i < host.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

bool parseSecureHostLine(string const& line, SecureHost& out)
{
    string host = line;
    LoginProof proof = LoginProof::unsalted;
    if (host.size() > kSaltedMarkLength && host.endsWith(kSaltedMark)) {
        host = host.substr(0, host.size() - kSaltedMarkLength);
        proof = LoginProof::salted;
    }
    if (!recordable(host))
        return false;
    out.host = normalizedHost(host);
    out.proof = proof;
    return true;
}

string secureHostLine(SecureHost const& entry)
{
    return entry.proof == LoginProof::salted ? entry.host + kSaltedMark : entry.host;
}

LoginProof provenBy(vector<SecureHost> const& hosts, string const& host)
{
    LoginProof best = LoginProof::none;
    for (SecureHost const& h : hosts)
        if (h.host == host && h.proof > best)
            best = h.proof;
    return best;
}

bool noteProvenHost(vector<SecureHost>& hosts, string const& host, LoginProof proof)
{
    if (proof == LoginProof::none || !recordable(host))
        return false;
    LoginProof before = provenBy(hosts, host);
    size_t others = 0;
    for (SecureHost const& h : hosts)
        others += h.host != host;
    // The oldest others go when there is no room left for the host.
    size_t drop = others + 1 > kMaxSecureHosts ? others + 1 - kMaxSecureHosts : 0;
    vector<SecureHost> kept;
    for (SecureHost const& h : hosts) {
        if (h.host == host)
            continue;
        if (drop) {
            --drop;
            continue;
        }
        kept.push_back(h);
    }
    kept.push_back({host, before > proof ? before : proof});
    bool same = kept.size() == hosts.size();
    for (size_t i = 0; same && i < kept.size(); ++i)
        same = kept[i].host == hosts[i].host && kept[i].proof == hosts[i].proof;
    hosts = kept;
    return !same;
}
