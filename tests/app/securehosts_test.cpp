#include "app/connect/securehosts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string lines(vector<SecureHost> const& hosts)
{
    std::string out;
    for (SecureHost const& h : hosts)
        out += std::string(secureHostLine(h).c_str()) + "\n";
    return out;
}

vector<SecureHost> parsed(std::initializer_list<char const*> file)
{
    vector<SecureHost> hosts;
    SecureHost entry;
    uint32_t number = 0;
    for (char const* line : file) {
        ++number;
        if (parseSecureHostLine(string(line), entry)) {
            entry.line = number;
            hosts.push_back(entry);
        }
    }
    return hosts;
}

LoginProof proof(vector<SecureHost> const& hosts, char const* peer, char const* host = "")
{
    SecureHost const* entry = provenBy(hosts, string(peer), string(host));
    return entry ? entry->proof : LoginProof::none;
}

// A device is the address the link reached and its port: every other port
// of that address is another device, and no spelling of the address in the
// connect-to text matters.
TEST(SecureHosts, ADeviceIsItsAddressAndPort)
{
    vector<SecureHost> hosts =
        parsed({"127.0.0.1:34999 salted", "[FE80::0001%3]:8291", "00-0c-42-aa-bb-cc salted"});
    EXPECT_EQ(lines(hosts), "127.0.0.1:34999 salted\n[fe80::1%3]:8291\n00:0C:42:AA:BB:CC salted\n");
    struct {
        char const* peer;
        char const* host;
        LoginProof proof;
    } const cases[] = {
        {"127.0.0.1:34999", "127.000.000.001", LoginProof::salted},
        {"127.0.0.1:34999", "2130706433", LoginProof::salted},
        {"127.0.0.1:34999", "0x7f000001", LoginProof::salted},
        {"127.0.0.1:34999", "router.lan", LoginProof::salted},
        {"127.0.0.1:35000", "127.0.0.1", LoginProof::none},
        {"127.0.0.2:34999", "127.0.0.1", LoginProof::none},
        {"[fe80::1%3]:8291", "", LoginProof::unsalted},
        {"[fe80::1%4]:8291", "", LoginProof::none},
        {"[fe80::1%3]:8292", "", LoginProof::none},
        {"00:0C:42:AA:BB:CC", "", LoginProof::salted},
        {"00:0C:42:AA:BB:CD", "", LoginProof::none},
        {"", "127.0.0.1", LoginProof::none},
    };
    for (auto const& c : cases)
        EXPECT_EQ(proof(hosts, c.peer, c.host), c.proof) << c.peer << " " << c.host;
}

// Older versions wrote the host as typed, without a port. Nothing tells
// which port such a line was for: it holds for every port of its address
// (in whatever spelling the resolver took) and, for a name, of every
// connect-to text that names that host, until the user removes it.
TEST(SecureHosts, OlderLinesHoldForEveryPort)
{
    vector<SecureHost> hosts = parsed({"Router.lan salted", "", " salted", "127.000.000.001",
        std::string(256, 'a').c_str(), "fe80::1%3 salted", "router.lan:8291", "10.0.0.1 x", "127.1 salted"});
    EXPECT_EQ(lines(hosts), "router.lan salted\n127.0.0.1\nfe80::1%3 salted\n127.0.0.1 salted\n");
    EXPECT_EQ(hosts[0].line, 1u);
    EXPECT_EQ(hosts[3].line, 9u);
    EXPECT_EQ(proof(hosts, "10.0.0.7:8291", "ROUTER.LAN"), LoginProof::salted);
    EXPECT_EQ(proof(hosts, "10.0.0.7:8291", "10.0.0.7"), LoginProof::none);
    EXPECT_EQ(proof(hosts, "127.0.0.1:1", "localhost"), LoginProof::salted);
    EXPECT_EQ(proof(hosts, "[fe80::1%3]:80", ""), LoginProof::salted);
    EXPECT_EQ(proof(parsed({"salted"}), "10.0.0.1:80", "salted"), LoginProof::unsalted);
    // The refusal names the line that made it, the strongest there is.
    SecureHost const* entry = provenBy(hosts, string("127.0.0.1:8291"), string());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(secureHostPlace(*entry, string("C:\\k\\securehosts")).c_str(),
        "line 9 (\"127.1 salted\") of C:\\k\\securehosts");
    EXPECT_STREQ(secureHostPlace(*entry, string()).c_str(), "");
}

TEST(SecureHosts, TheLatestLoginGoesLastAndNoProofIsLost)
{
    vector<SecureHost> hosts = parsed({"10.0.0.1:1", "10.0.0.2:1 salted", "10.0.0.3:1", "10.0.0.2"});
    EXPECT_FALSE(noteProvenHost(hosts, string("10.0.0.2"), LoginProof::unsalted));  // no port: no device
    EXPECT_TRUE(noteProvenHost(hosts, string("10.0.0.2:1"), LoginProof::unsalted));
    EXPECT_EQ(lines(hosts), "10.0.0.1:1\n10.0.0.3:1\n10.0.0.2\n10.0.0.2:1 salted\n");  // moved, still salted
    EXPECT_FALSE(noteProvenHost(hosts, string("10.0.0.2:1"), LoginProof::unsalted));   // already last
    EXPECT_TRUE(noteProvenHost(hosts, string("10.0.0.1:1"), LoginProof::salted));
    EXPECT_TRUE(noteProvenHost(hosts, string("10.0.0.1:2"), LoginProof::unsalted));
    EXPECT_EQ(lines(hosts), "10.0.0.3:1\n10.0.0.2\n10.0.0.2:1 salted\n10.0.0.1:1 salted\n10.0.0.1:2\n");
    for (char const* peer : {"router.lan:1", "", "10.0.0.4:1 x"})
        EXPECT_FALSE(noteProvenHost(hosts, string(peer), LoginProof::salted)) << peer;
    EXPECT_FALSE(noteProvenHost(hosts, string("10.0.0.4:1"), LoginProof::none));
    EXPECT_TRUE(noteProvenHost(hosts, string("00-0C-42-AA-BB-CC"), LoginProof::unsalted));
    EXPECT_EQ(std::string(secureHostLine(hosts.back()).c_str()), "00:0C:42:AA:BB:CC");
}

// A full record drops the device that logged in longest ago instead of
// recording no new one.
TEST(SecureHosts, OldDevicesAgeOut)
{
    vector<SecureHost> hosts;
    auto peer = [](unsigned i) {
        return string(("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":1").c_str());
    };
    for (unsigned i = 0; i < kMaxSecureHosts; ++i)
        ASSERT_TRUE(noteProvenHost(hosts, peer(i), LoginProof::unsalted));
    EXPECT_TRUE(noteProvenHost(hosts, peer(0), LoginProof::unsalted));  // now the latest
    EXPECT_TRUE(noteProvenHost(hosts, string("10.0.0.2:1"), LoginProof::salted));
    ASSERT_EQ(hosts.size(), kMaxSecureHosts);
    EXPECT_EQ(proof(hosts, "10.1.0.2:1"), LoginProof::none);
    EXPECT_EQ(proof(hosts, "10.1.0.1:1"), LoginProof::unsalted);
    EXPECT_EQ(proof(hosts, "10.0.0.2:1"), LoginProof::salted);
    EXPECT_EQ(std::string(secureHostLine(hosts[0]).c_str()), "10.1.0.3:1");
}

// Logins at many ports of one host, or plain logins at many hosts, never
// push out a line that says a device used the salted login: one address
// keeps at most kMaxSecureHostsPerAddress lines, and plain lines make room
// before salted ones.
TEST(SecureHosts, ManyLoginsElsewhereKeepARoutersSaltedLine)
{
    auto port = [](char const* address, unsigned i) {
        return string((std::string(address) + ":" + std::to_string(i + 1)).c_str());
    };
    auto many = [](unsigned i) {
        return string(
            ("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":8291").c_str());
    };
    struct Case {
        char const* name;
        LoginProof proof;
        bool manyHosts;
    } const cases[] = {
        {"1,000 plain ports of one host", LoginProof::unsalted, false},
        {"1,000 salted ports of one host", LoginProof::salted, false},
        {"1,000 plain hosts", LoginProof::unsalted, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        vector<SecureHost> hosts = parsed({"192.168.88.1:8291 salted", "192.168.88.2:8291"});
        for (unsigned i = 0; i < 1000; ++i)
            noteProvenHost(hosts, c.manyHosts ? many(i) : port("203.0.113.9", i), c.proof);
        EXPECT_LE(hosts.size(), kMaxSecureHosts);
        EXPECT_EQ(proof(hosts, "192.168.88.1:8291"), LoginProof::salted);
        if (!c.manyHosts) {
            EXPECT_EQ(proof(hosts, "192.168.88.2:8291"), LoginProof::unsalted);
            EXPECT_EQ(hosts.size(), 2 + kMaxSecureHostsPerAddress);
            // The host's latest ports are the ones it keeps.
            EXPECT_EQ(proof(hosts, "203.0.113.9:1000"), c.proof);
            EXPECT_EQ(proof(hosts, "203.0.113.9:1"), LoginProof::none);
        }
    }
    // A host whose lines are all salted takes no plain one in their place;
    // a salted one takes the oldest's.
    vector<SecureHost> hosts;
    for (unsigned i = 0; i < kMaxSecureHostsPerAddress; ++i)
        noteProvenHost(hosts, port("10.0.0.1", i), LoginProof::salted);
    EXPECT_FALSE(noteProvenHost(hosts, port("10.0.0.1", 999), LoginProof::unsalted));
    EXPECT_EQ(proof(hosts, "10.0.0.1:1"), LoginProof::salted);
    EXPECT_TRUE(noteProvenHost(hosts, port("10.0.0.1", 999), LoginProof::salted));
    EXPECT_EQ(proof(hosts, "10.0.0.1:1"), LoginProof::none);
    EXPECT_EQ(hosts.size(), kMaxSecureHostsPerAddress);
}

}  // namespace
