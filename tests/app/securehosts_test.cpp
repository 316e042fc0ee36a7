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
    for (char const* line : file)
        if (parseSecureHostLine(string(line), entry))
            hosts.push_back(entry);
    return hosts;
}

// Lines of older versions name a host as typed; they stand for the secure
// login in the one spelling of the host.
TEST(SecureHosts, LinesOldAndNew)
{
    vector<SecureHost> hosts =
        parsed({"Router.lan", "router.lan salted", "", " salted", "10.0.0.1", std::string(256, 'a').c_str()});
    EXPECT_EQ(lines(hosts), "router.lan\nrouter.lan salted\n10.0.0.1\n");
    EXPECT_EQ(provenBy(hosts, string("router.lan")), LoginProof::salted);
    EXPECT_EQ(provenBy(hosts, string("10.0.0.1")), LoginProof::unsalted);
    EXPECT_EQ(provenBy(hosts, string("10.0.0.2")), LoginProof::none);
    EXPECT_EQ(provenBy(parsed({"salted"}), string("salted")), LoginProof::unsalted);
}

TEST(SecureHosts, TheLatestLoginGoesLastAndNoProofIsLost)
{
    vector<SecureHost> hosts = parsed({"a", "b salted", "c"});
    EXPECT_FALSE(noteProvenHost(hosts, string("c"), LoginProof::unsalted));  // already last
    EXPECT_TRUE(noteProvenHost(hosts, string("b"), LoginProof::unsalted));
    EXPECT_EQ(lines(hosts), "a\nc\nb salted\n");  // moved, still salted
    EXPECT_TRUE(noteProvenHost(hosts, string("a"), LoginProof::salted));
    EXPECT_EQ(lines(hosts), "c\nb salted\na salted\n");
    EXPECT_FALSE(noteProvenHost(hosts, string("d"), LoginProof::none));
    EXPECT_FALSE(noteProvenHost(hosts, string(std::string(256, 'd').c_str()), LoginProof::salted));
    EXPECT_EQ(lines(hosts), "c\nb salted\na salted\n");
    // Two spellings of one host in an old file become one line.
    hosts = parsed({"Router.lan", "x", "ROUTER.LAN salted"});
    EXPECT_TRUE(noteProvenHost(hosts, string("router.lan"), LoginProof::unsalted));
    EXPECT_EQ(lines(hosts), "x\nrouter.lan salted\n");
}

// A full record drops the host that logged in longest ago instead of
// recording no new host.
TEST(SecureHosts, OldHostsAgeOut)
{
    vector<SecureHost> hosts;
    for (unsigned i = 0; i < kMaxSecureHosts; ++i)
        ASSERT_TRUE(noteProvenHost(hosts, string(std::to_string(i).c_str()), LoginProof::unsalted));
    EXPECT_TRUE(noteProvenHost(hosts, string("0"), LoginProof::unsalted));  // now the latest
    EXPECT_TRUE(noteProvenHost(hosts, string("new"), LoginProof::salted));
    ASSERT_EQ(hosts.size(), kMaxSecureHosts);
    EXPECT_EQ(provenBy(hosts, string("1")), LoginProof::none);
    EXPECT_EQ(provenBy(hosts, string("0")), LoginProof::unsalted);
    EXPECT_EQ(provenBy(hosts, string("new")), LoginProof::salted);
    EXPECT_EQ(std::string(hosts[0].host.c_str()), "2");
}

}  // namespace
