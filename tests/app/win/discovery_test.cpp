#include "app/local/win/discovery.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/neighbour_bytes.h"

#include "app/local/neighbourreply.h"
#include "tests/app/win/service_client.h"
#include "tests/support/log_capture.h"

namespace {

std::string reply(std::string const& mac, char const* identity)
{
    return std::string(4, '\0') + tlv(1, mac) + tlv(5, identity);
}

zq::addr6 v4mapped(unsigned char last)
{
    return zq::addr6 {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, last}};
}

bool feed(Discovery& d, std::string const& bytes, zq::addr6 const& from, bool ipv6 = false)
{
    return d.handleReply(
        reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), from, ipv6 ? 2 : 0, ipv6);
}

std::string const kMacA("\x00\x0c\x42\x00\x00\x01", 6);
std::string const kMacB("\x00\x0c\x42\x00\x00\x02", 6);

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { releaseLooper(); }
    void TearDown() override { releaseLooper(); }
};

TEST_F(DiscoveryTest, OneRowPerMacAndAddress)
{
    Reference<Discovery> d = new Discovery;
    zq::addr6 six = {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x0c, 0x42, 0xff, 0xfe, 0, 0, 1}};
    EXPECT_TRUE(feed(*d, reply(kMacA, "r1"), v4mapped(1)));
    EXPECT_TRUE(feed(*d, reply(kMacA, "r1"), six, true));
    EXPECT_TRUE(feed(*d, reply(kMacA, "renamed"), v4mapped(1)));  // replaces the first row
    EXPECT_TRUE(feed(*d, reply(kMacB, "r2"), v4mapped(1)));       // another device behind the same address
    EXPECT_FALSE(feed(*d, std::string(4, '\0'), v4mapped(3)));    // no MAC: ignored
    EXPECT_FALSE(feed(*d, reply(kMacA, "cut").substr(0, 15), v4mapped(4)));
    ServiceClient client;
    std::vector<zq::message> rows = client.getAll(kDiscoveryId);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].get(nbr::Identity), string("renamed"));
    EXPECT_EQ(rows[0].get(nbr::IpType), 0u);
    EXPECT_EQ(rows[1].get(nbr::IpType), 1u);
    EXPECT_EQ(rows[1].get(nbr::ScopeId), 2u);
    EXPECT_TRUE(rows[0].get(nbr::Mac) == rows[1].get(nbr::Mac));
}

// A host answering for made-up MACs fills the list; a newcomer still gets in,
// in the place of the neighbour heard from longest ago.
TEST_F(DiscoveryTest, TheListIsBoundedAndANewcomerReplacesTheLongestSilent)
{
    Reference<Discovery> d = new Discovery;
    auto macOf = [](unsigned i) {
        std::string mac = kMacA;
        mac[3] = char(i >> 16);
        mac[4] = char(i >> 8);
        mac[5] = char(i);
        return mac;
    };
    auto has = [&](unsigned i) {
        for (auto const& e : d->getObjects()) {
            zq::bytes mac = e.second.get(nbr::Mac);
            if (std::string(mac.begin(), mac.end()) == macOf(i))
                return true;
        }
        return false;
    };
    for (unsigned i = 0; i < kMaxNeighbours + 10; ++i)
        EXPECT_TRUE(feed(*d, reply(macOf(i), "x"), v4mapped(1)));
    EXPECT_EQ(d->getObjects().size(), kMaxNeighbours);
    EXPECT_FALSE(has(9));
    EXPECT_TRUE(has(10));
    EXPECT_TRUE(has(kMaxNeighbours + 9));
    // Heard again, neighbour 10 is the newest; 11 goes for the next newcomer.
    EXPECT_TRUE(feed(*d, reply(macOf(10), "again"), v4mapped(1)));
    EXPECT_TRUE(feed(*d, reply(kMacB, "genuine"), v4mapped(2)));
    EXPECT_EQ(d->getObjects().size(), kMaxNeighbours);
    EXPECT_TRUE(has(10));
    EXPECT_FALSE(has(11));
    bool genuine = false;
    for (auto const& e : d->getObjects())
        genuine = genuine || e.second.get(nbr::Identity) == string("genuine");
    EXPECT_TRUE(genuine);
}

// A real scan: the service listens on port 5678 and a reply sent to it over
// loopback becomes a row; Refresh drops the rows and scans again.
TEST_F(DiscoveryTest, ScanReceivesRepliesAndRefreshStartsOver)
{
    Reference<Discovery> d = new Discovery;
    ServiceClient client;
    LogCapture log;
    client.subscribe(kDiscoveryId);
    ASSERT_TRUE(pumpUntil([&] { return d->isScanning(); }, 3000)) << log.text().c_str();
    EXPECT_TRUE(log.contains(" discovery started"));
    EXPECT_TRUE(log.contains("rescaning"));

    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(kNeighbourPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string r = reply(kMacA, "loopback");
    sendto(s, r.data(), int(r.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(pumpUntil([&] { return d->getObjects().size() == 1; }, 2000));
    zq::message row = d->getObjects().begin()->second;
    EXPECT_EQ(row.get(nbr::Address).bytes[12], 127);

    zq::message refreshed = client.request(kDiscoveryId, 1);
    EXPECT_FALSE(isError(refreshed, nullptr, nullptr));
    EXPECT_TRUE(d->getObjects().empty());
    EXPECT_TRUE(d->isScanning());
    EXPECT_EQ(errorOf(client.request(kDiscoveryId, 2)), zq::ERROR_NOTIMP);

    client.unsubscribe(kDiscoveryId);
    EXPECT_FALSE(d->isScanning());
    EXPECT_TRUE(log.contains("discovery stopped"));
    closesocket(s);
}

TEST_F(DiscoveryTest, ABusyPortIsRetried)
{
    SOCKET busy = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    BOOL on = TRUE;
    setsockopt(busy, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&on), sizeof on);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(kNeighbourPort);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    Reference<Discovery> d = new Discovery;
    ServiceClient client;
    LogCapture log;
    client.subscribe(kDiscoveryId);
    EXPECT_TRUE(pumpUntil([&] { return log.contains("bind: "); }, 3000));
    EXPECT_FALSE(d->isScanning());
    // Freed, the port is taken by the retry.
    closesocket(busy);
    EXPECT_TRUE(pumpUntil([&] { return d->isScanning(); }, 3000));
    client.unsubscribe(kDiscoveryId);
}

// The connect window starts its lists once it has been painted, and the
// subscription paints the window again; the first scan comes after that
// paint, so that its sockets and the interface list do not hold it back.
LogCapture* scanLog = nullptr;
int paintsBeforeTheScan = 0;
int paintsAfterTheScan = 0;

LRESULT CALLBACK recordPaint(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        // A scan whose port is taken does not stay open: its log line tells.
        ++(scanLog && scanLog->contains("rescaning") ? paintsAfterTheScan : paintsBeforeTheScan);
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

TEST_F(DiscoveryTest, TheFirstScanComesAfterThePaintsItsStartCaused)
{
    WNDCLASSA c = {};
    c.lpfnWndProc = recordPaint;
    c.lpszClassName = "discovery_test_paint";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, c.lpszClassName, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    pumpUntil([] { return paintsBeforeTheScan > 0; }, 2000);
    Reference<Discovery> d = new Discovery;
    paintsBeforeTheScan = paintsAfterTheScan = 0;
    ServiceClient client;
    LogCapture log;
    scanLog = &log;
    InvalidateRect(window, nullptr, FALSE);
    client.subscribe(kDiscoveryId);
    EXPECT_TRUE(pumpUntil([&] { return log.contains("rescaning"); }, 3000));
    EXPECT_EQ(paintsBeforeTheScan, 1);
    EXPECT_EQ(paintsAfterTheScan, 0);
    client.unsubscribe(kDiscoveryId);
    scanLog = nullptr;
    DestroyWindow(window);
}

}  // namespace
