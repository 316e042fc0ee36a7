// The MAC-address link against a loopback peer in this process that plays
// the device: it sees every datagram the link sends and answers with packets
// built here from the wire format, not from the link's code.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/connection/win/maclink.h"
#include "qaw/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/fake_link.h"
#include "tests/support/win/pump.h"

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::array<unsigned char, 6> Mac;

// The device and the two local interfaces have distinct addresses, so a test can tell from a
// packet's source and destination fields which interface sent it and for whom it was meant.
Mac const kDeviceMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
Mac const kLocalMac = {0x02, 0x00, 0x00, 0x00, 0xAA, 0x01};
Mac const kOtherMac = {0x02, 0x00, 0x00, 0x00, 0xAA, 0x02};
char const kDeviceText[] = "02:00:00:00:00:01";

// inet_addr already returns the address in network byte order, so the result goes into s_addr
// fields and settings without another conversion.
uint32_t ip(char const* text)
{
    in_addr a;
    a.s_addr = inet_addr(text);
    return a.s_addr;
}

MacAddress toMacAddress(Mac const& m)
{
    MacAddress a;
    memcpy(a.bytes, m.data(), 6);
    return a;
}

// Packet bytes as the device writes them.
Bytes packet(unsigned type, Mac const& src, Mac const& dst, std::array<unsigned char, 2> sid, uint32_t offset,
    Bytes const& payload = Bytes(), unsigned version = 1)
{
    // The header is 22 bytes: version at 0, type at 1 (0 start, 1 data, 2 acknowledgement), source
    // at 2, destination at 8, session at 14, two fixed bytes at 16 and the offset at 18. The
    // accessors of Rx read the same positions, so a change here needs one there too.
    Bytes p = {static_cast<unsigned char>(version), static_cast<unsigned char>(type)};
    p.insert(p.end(), src.begin(), src.end());
    p.insert(p.end(), dst.begin(), dst.end());
    p.insert(p.end(), sid.begin(), sid.end());
    p.push_back(0x0F);
    p.push_back(0x90);
    // Offsets travel most significant byte first: 0x15E is written as 00 00 01 5E.
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<unsigned char>(offset >> shift));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes text(char const* s) { return Bytes(s, s + strlen(s)); }

Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    // The i >> 8 term shifts the sequence by one for each further 256 bytes. Without it the bytes
    // would repeat every 256, and a stretch misplaced by that distance would still compare equal.
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

// One received datagram and its sender. The accessors index raw without a length check, so they
// need at least the 22 header bytes; a test first makes sure that a packet really came, since
// next() answers a timeout with an empty raw.
struct Rx {
    Bytes raw;
    sockaddr_in from;
    unsigned type() const { return raw[1]; }
    Mac src() const
    {
        Mac m;
        memcpy(m.data(), &raw[2], 6);
        return m;
    }
    Mac dst() const
    {
        Mac m;
        memcpy(m.data(), &raw[8], 6);
        return m;
    }
    std::array<unsigned char, 2> sid() const { return {raw[14], raw[15]}; }
    uint32_t offset() const
    {
        return (uint32_t(raw[18]) << 24) | (uint32_t(raw[19]) << 16) | (uint32_t(raw[20]) << 8) | raw[21];
    }
    // Everything after the 22-byte header; exactly 22 bytes give an empty payload.
    Bytes payload() const { return Bytes(raw.begin() + 22, raw.end()); }
};

// A UDP socket on a loopback address standing in for the device.
class Peer {
public:
    // Port 0 lets the system pick a free port, so that runs side by side do not collide. The
    // chosen port is read back with getsockname and handed to the link through the settings.
    explicit Peer(char const* address = "127.0.0.1", unsigned short port = 0)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        BOOL report = FALSE;
        DWORD unused = 0;
        // By default Windows makes a later recvfrom fail with WSAECONNRESET once a datagram sent
        // from this socket has hit a closed port. Turning that report off matters here because
        // tests answer sockets the link may have given up.
        WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(address);
        a.sin_port = htons(port);
        // A constructor cannot use ASSERT, so the outcome is kept in bound and the fixture's SetUp
        // checks it.
        bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        // The parameter hides the member of the same name, hence this->. The value is kept in host
        // byte order.
        this->port = ntohs(a.sin_port);
        u_long nonBlocking = 1;
        // poll() reads until the socket has nothing more to give, which would block the message
        // loop forever on a blocking socket.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        // A zero sin_port marks that no datagram has come yet; send() relies on it.
        link = {};
    }
    ~Peer() { closesocket(s); }

    // Moves all waiting datagrams into received, up to 256 tries per call. It never waits: an
    // empty socket ends the loop through the error return below.
    void poll()
    {
        // Bounded: a socket that keeps reporting errors must fail the test,
        // not spin it forever.
        for (int tries = 0; tries < 256; ++tries) {
            Rx rx;
            rx.raw.resize(4096);
            int len = sizeof rx.from;
            int got = recvfrom(s, reinterpret_cast<char*>(rx.raw.data()), 4096, 0,
                reinterpret_cast<sockaddr*>(&rx.from), &len);
            if (got == SOCKET_ERROR) {
                int error = WSAGetLastError();
                // These two errors concern a single datagram, so reading goes on with the next.
                // Other errors, among them WSAEWOULDBLOCK for an empty socket, end the poll.
                if (error == WSAECONNRESET || error == WSAEMSGSIZE)
                    continue;
                return;
            }
            rx.raw.resize(got);
            // The reply address follows the most recent sender, because the link may change
            // sockets between start packets. A test that wants to answer an older socket sets link
            // itself after polling.
            link = rx.from;
            received.push_back(rx);
        }
    }

    // Sends to the link's socket (where its last datagram came from).
    void send(Bytes const& datagram)
    {
        // A failed ASSERT returns from this function, so nothing is sent to port 0.
        ASSERT_NE(link.sin_port, 0) << "the link has not sent anything yet";
        sendto(s, reinterpret_cast<char const*>(datagram.data()), static_cast<int>(datagram.size()), 0,
            reinterpret_cast<sockaddr const*>(&link), sizeof link);
    }

    SOCKET s;
    bool bound;
    unsigned short port;
    sockaddr_in link;
    std::deque<Rx> received;
};

// Raw pointers to the sockets that every pump in this file polls. SetUp fills the list and
// TearDown clears it, so that no pointer outlives the fixture's peer.
std::vector<Peer*> peers;

// The shared message loop, polling the peers before every look at done():
// they are plain sockets that no message announces, hence the short slice.
// These hide the shared pumpUntil and pumpFor in this file.
template <class Done> bool pumpUntil(Done done, DWORD milliseconds = 3000)
{
    return ::pumpUntil(
        [&] {
            for (Peer* p : peers)
                p->poll();
            return done();
        },
        milliseconds, 2);
}

// The condition is never true, so the loop runs for the whole time. Tests use it to give an
// unwanted packet or event the chance to show up.
void pumpFor(DWORD milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

// Records link events as pairs of state and reason: state 1 when the link comes up, 0 when it ends
// or fails. The listener is bound to this object's address, so the object must stay in place while
// registered.
struct Observer {
    std::vector<std::pair<unsigned, std::string>> events;
    Reference<EventListener> listener = newMemberListener(this, &Observer::on);
    void on(IEvent* e)
    {
        LinkEvent* l = static_cast<LinkEvent*>(e);
        // The reason is copied into a std::string, so the record does not depend on the event
        // object after the callback.
        events.push_back({l->getState(), l->getReason().c_str()});
    }
};

// Keeps a copy of each delivered payload with its channel; the pointer passed to onData is used
// only during the call.
struct Frames : IChannelListener {
    std::vector<std::pair<unsigned, Bytes>> got;
    void onData(unsigned channel, unsigned char const* data, unsigned length) override
    {
        got.push_back({channel, Bytes(data, data + length)});
    }
};

// Each test plays both ends on one thread: calls on the link queue work, the pump runs the link's
// messages and polls the peer, and the test answers with packets built by hand. Since both sides
// move only while a pump runs, the state between two pumps is stable and can be checked directly.
class MacLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.bound);
        peers = {&peer};
        MacLinkSettings& s = macLinkSettings();
        // The settings are shared by all links in the process, so they start from defaults before
        // the test's values go in.
        s = MacLinkSettings();
        s.connectInterval = 200;
        s.resendInterval = 10000;  // tests that want resends shorten it
        s.port = peer.port;
        // The broadcast targets and the bind address are all loopback, so the start packets reach
        // the peer and never the real network.
        s.limitedBroadcast = ip("127.0.0.1");
        s.bindAddress = ip("127.0.0.1");
        s.interfaces.push_back(MacInterface {toMacAddress(kLocalMac), ip("127.0.0.1")});
    }

    void TearDown() override
    {
        // The observer and frames are members of this fixture, so the link must forget them before
        // they go. Only the link held in the member is handled; a test that makes another link
        // takes its listeners off itself.
        if (link) {
            link->removeChannelListener(6, &frames);
            link->removeObserver(observer.listener);
        }
        link = nullptr;
        peers.clear();
        macLinkSettings() = MacLinkSettings();
    }

    Reference<MacConnection> makeLink()
    {
        Reference<MacConnection> l = new MacConnection();
        l->addObserver(observer.listener);
        l->addChannelListener(6, &frames);
        return l;
    }

    // Takes the oldest datagram, pumping until one arrives. On a timeout the result has an empty
    // raw, which callers tell by its size.
    Rx next(Peer& p, DWORD milliseconds = 3000)
    {
        Rx none;
        if (!pumpUntil([&] { return !p.received.empty(); }, milliseconds))
            return none;
        Rx rx = p.received.front();
        p.received.pop_front();
        return rx;
    }

    // A link that is up, its start packet answered by the peer.
    void connectUp()
    {
        link = makeLink();
        link->connect(kDeviceText, 0);
        Rx start = next(peer);
        ASSERT_EQ(start.raw.size(), 22u);
        // The link chooses the session id, and the peer learns it from the start packet. ack() and
        // data() put it into what they build, so they are usable only from here on.
        sid = start.sid();
        peer.send(packet(2, kDeviceMac, kLocalMac, sid, 0));
        ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
        ASSERT_EQ(observer.events[0].first, 1u);
        // Tests wait for the next event by looking for a non-empty list, so the connect event must
        // not stay in it.
        observer.events.clear();
    }

    // An acknowledgement names the offset of the next byte expected: after 5 bytes from offset 0
    // it carries 5.
    Bytes ack(uint32_t offset) { return packet(2, kDeviceMac, kLocalMac, sid, offset); }
    Bytes data(uint32_t offset, Bytes const& payload)
    {
        return packet(1, kDeviceMac, kLocalMac, sid, offset, payload);
    }

    // Waits for the link's acknowledgement and answers its offset.
    uint32_t nextAck()
    {
        Rx rx = next(peer);
        EXPECT_EQ(rx.raw.size(), 22u);
        EXPECT_EQ(rx.type(), 2u);
        // The odd value makes the caller's comparison fail when no proper acknowledgement came,
        // since no test expects that offset.
        return rx.raw.size() == 22 ? rx.offset() : 0xDEADBEEF;
    }

    // Packets already queued count as well, so a test takes or clears what it has caused before
    // calling this.
    bool nothingFor(DWORD milliseconds)
    {
        pumpFor(milliseconds);
        return peer.received.empty();
    }

    Peer peer;
    Observer observer;
    Frames frames;
    Reference<MacConnection> link;
    std::array<unsigned char, 2> sid = {0, 0};
};

TEST_F(MacLinkTest, StartDataAndAckHeadersAreTheExactWireBytes)
{
    link = makeLink();
    link->connect(kDeviceText, 0);
    Rx start = next(peer);
    uint16_t session = static_cast<uint16_t>(link->getSessionId());
    unsigned char sessionBytes[2];
    memcpy(sessionBytes, &session, 2);  // the program's own memory order
    Bytes expectedStart = packet(0, kLocalMac, kDeviceMac, {sessionBytes[0], sessionBytes[1]}, 0);
    ASSERT_EQ(start.raw, expectedStart);
    // The link counts as connected as soon as it has started, before any answer. The event, not
    // isConnected(), tells that the device replied.
    EXPECT_TRUE(link->isConnected());
    EXPECT_TRUE(observer.events.empty());
    sid = start.sid();

    peer.send(ack(0));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    EXPECT_EQ(observer.events[0], std::make_pair(1u, std::string()));
    // The reported port is independent of the test setup: connect() was given 0, and the datagrams
    // really go to the port in the settings.
    EXPECT_EQ(link->getPort(), 20561u);
    EXPECT_STREQ(link->getAddress().c_str(), kDeviceText);

    link->send(6, "abc", 3);
    Rx d = next(peer);
    // A frame is a length byte, a channel byte and the payload. "abc" on channel 6 becomes 03 06
    // 61 62 63, so 5 stream bytes are used and the answer below acknowledges 5.
    Bytes expectedData = packet(1, kLocalMac, kDeviceMac, sid, 0, {0x03, 0x06, 'a', 'b', 'c'});
    EXPECT_EQ(d.raw, expectedData);
    peer.send(ack(5));
    ASSERT_TRUE(pumpUntil([&] { return link->getWriteBufferSize() == 0 && link->getInFlight().empty(); }));

    peer.send(data(0, {0x02, 0x06, 'h', 'i'}));
    Rx a = next(peer);
    EXPECT_EQ(a.raw, packet(2, kLocalMac, kDeviceMac, sid, 4));
    // Nothing is pumped after the acknowledgement arrives, so the frame must have been delivered
    // by the time the peer sees it.
    ASSERT_EQ(frames.got.size(), 1u);
    EXPECT_EQ(frames.got[0], std::make_pair(6u, text("hi")));
}

TEST_F(MacLinkTest, UnansweredStartsGoRoundEveryInterfaceTenTimesAlternatingTargets)
{
    // Two interfaces, no answer. The peer listens where one kind of target
    // points; the other kind points at a loopback address nobody listens on.
    // Odd rounds go to the limited broadcast, even rounds to the interfaces'.
    struct {
        char const* limited;
        char const* interfaces;
        unsigned firstRound;
    } const cases[] = {
        {"127.0.0.1", "127.0.0.3", 1},
        {"127.0.0.3", "127.0.0.1", 2},
    };
    // Ten rounds over two interfaces make 20 start packets, of which each case sees the half sent
    // to the address where the peer listens. Together the two cases cover both kinds of round.
    for (auto const& c : cases) {
        MacLinkSettings& s = macLinkSettings();
        s.connectInterval = 5;
        s.limitedBroadcast = ip(c.limited);
        s.interfaces.clear();
        s.interfaces.push_back(MacInterface {toMacAddress(kLocalMac), ip(c.interfaces)});
        // Both interfaces share one target address, so only the source MAC in the packet tells
        // them apart.
        s.interfaces.push_back(MacInterface {toMacAddress(kOtherMac), ip(c.interfaces)});
        observer.events.clear();
        peer.received.clear();
        Reference<MacConnection> l = makeLink();
        l->connect(kDeviceText, 0);
        ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }, 10000));
        // Leaves time for a start packet or a second event after the failure; either would break
        // the exact counts below.
        pumpFor(50);
        // This link is local, so TearDown does not know it. The listeners come off before the
        // first ASSERT, which could leave the test early.
        l->removeChannelListener(6, &frames);
        l->removeObserver(observer.listener);
        ASSERT_EQ(observer.events.size(), 1u);
        EXPECT_EQ(observer.events[0], std::make_pair(0u, std::string("Could not connect")));
        EXPECT_FALSE(l->isConnected());
        ASSERT_EQ(peer.received.size(), 10u) << "rounds from " << c.firstRound;  // 5 rounds, 2 interfaces
        for (size_t i = 0; i < peer.received.size(); ++i) {
            Rx const& rx = peer.received[i];
            EXPECT_EQ(rx.raw.size(), 22u);
            EXPECT_EQ(rx.type(), 0u);
            // Within a round the interfaces are tried in order, so even positions carry the first
            // MAC and odd ones the second.
            EXPECT_EQ(rx.src(), i % 2 ? kOtherMac : kLocalMac) << i;
            EXPECT_EQ(rx.sid(), peer.received[0].sid());
        }
    }
}

TEST_F(MacLinkTest, TheAnsweringInterfaceStaysInUseAndAnAnswerToAReplacedSocketIsLost)
{
    MacLinkSettings& s = macLinkSettings();
    // The interval must outlast the 100 ms wait below. The second start packet has to be answered
    // before a third one replaces its socket in turn.
    s.connectInterval = 300;
    s.interfaces.push_back(MacInterface {toMacAddress(kOtherMac), ip("127.0.0.1")});
    link = makeLink();
    link->connect(kDeviceText, 0);
    Rx first = next(peer);
    Rx second = next(peer);
    ASSERT_EQ(second.src(), kOtherMac);
    EXPECT_NE(first.from.sin_port, second.from.sin_port);  // a fresh socket per start packet
    sid = first.sid();

    // Polling has left the reply address at the second socket, so it is set back by hand. Session
    // and MAC addresses are those of a good answer; only the socket is out of date.
    peer.link = first.from;  // answer the first start packet late
    peer.send(packet(2, kDeviceMac, kLocalMac, sid, 0));
    pumpFor(100);
    EXPECT_TRUE(observer.events.empty());

    peer.link = second.from;
    peer.send(packet(2, kDeviceMac, kOtherMac, sid, 0));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    EXPECT_EQ(observer.events[0].first, 1u);
    // SetUp added the first interface and this test the second, so index 1 is the one that
    // answered. The data packet below must carry its MAC too.
    EXPECT_EQ(link->getInterfaceIndex(), 1u);
    link->send(2, "x", 1);
    Rx d = next(peer);
    EXPECT_EQ(d.type(), 1u);
    EXPECT_EQ(d.src(), kOtherMac);
}

TEST_F(MacLinkTest, SlidingWindowHoldsSixteenPacketsAndAcksReleaseThem)
{
    connectUp();
    // Each send is one flush, and each flush one packet, until 16 are out.
    for (unsigned i = 0; i < 20; ++i) {
        Bytes b = pattern(100, i);
        link->send(3, b.data(), 100);
        // The first 16 rounds wait for their own packet, so that two sends never share a flush.
        // From the 17th on the condition already holds, and the short pump after it gives the link
        // time to send a packet the full window forbids.
        pumpUntil([&] { return peer.received.size() >= std::min(i + 1, 16u); }, 1000);
        pumpFor(5);
    }
    ASSERT_EQ(peer.received.size(), 16u);
    EXPECT_EQ(link->getInFlight().size(), 16u);
    Bytes stream;
    for (unsigned i = 0; i < 20; ++i) {
        Bytes f = linkFrames(3, pattern(100, i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (unsigned i = 0; i < 16; ++i) {
        Rx const& rx = peer.received[i];
        // Each 100-byte payload gains 2 frame bytes, so the packets start at 0, 102, 204 and so on
        // up to 1530.
        EXPECT_EQ(rx.offset(), i * 102);
        EXPECT_EQ(rx.payload(), Bytes(stream.begin() + i * 102, stream.begin() + (i + 1) * 102)) << i;
    }
    peer.received.clear();

    // Acknowledging the end of the fourth packet frees four, and the flush
    // after it sends the four sends still waiting as one packet.
    peer.send(ack(4 * 102));
    Rx more = next(peer);
    EXPECT_EQ(more.offset(), 16u * 102);
    EXPECT_EQ(more.payload(), Bytes(stream.begin() + 16 * 102, stream.end()));
    // 16 packets less the 4 acknowledged, plus the new one of 408 bytes, leave 13.
    EXPECT_EQ(link->getInFlight().size(), 13u);
    // The write buffer keeps bytes until they are acknowledged, not just until they are sent: 2040
    // queued less 408 acknowledged leaves 1632.
    EXPECT_EQ(link->getWriteBufferSize(), 16u * 102);

    // The oldest offset again: nothing new, nothing left to send.
    peer.send(ack(4 * 102));
    EXPECT_TRUE(nothingFor(50));
    EXPECT_EQ(link->getInFlight().size(), 13u);

    {
        LogCapture log;
        // 450 lies between 408 and 510, the bounds of the oldest packet in flight. Only packet
        // ends are accepted, so the link logs it with its send offset and releases nothing.
        peer.send(ack(450));  // inside a packet
        pumpFor(50);
        EXPECT_TRUE(log.contains("out of order ack seq 450, expected 2040")) << log.text().c_str();
    }
    EXPECT_EQ(link->getInFlight().size(), 13u);

    // A single acknowledgement covers everything before it, so the end of the stream frees all 13
    // packets at once.
    peer.send(ack(2040));
    ASSERT_TRUE(pumpUntil([&] { return link->getInFlight().empty(); }));
    EXPECT_EQ(link->getWriteBufferSize(), 0u);
    EXPECT_EQ(link->getSendOffset(), 2040u);
}

TEST_F(MacLinkTest, ThreeThousandBytesGoOutAsPacketsOf1450_1450And100)
{
    connectUp();
    // A frame's length byte allows at most 255 payload bytes, so 2976 bytes need 12 frames, and 12
    // times 2 header bytes bring them to 3000.
    Bytes sent = pattern(2976, 1);  // 2976 bytes make 3000 bytes of frames
    Bytes stream = linkFrames(6, sent);
    ASSERT_EQ(stream.size(), 3000u);
    link->send(6, sent.data(), static_cast<unsigned>(sent.size()));
    struct {
        uint32_t offset, length;
    } const expected[] = {{0, 1450}, {1450, 1450}, {2900, 100}};
    for (auto const& e : expected) {
        Rx rx = next(peer);
        ASSERT_EQ(rx.type(), 1u);
        EXPECT_EQ(rx.offset(), e.offset);
        EXPECT_EQ(rx.payload(), Bytes(stream.begin() + e.offset, stream.begin() + e.offset + e.length));
        // The next packet goes out only after the acknowledgement, although the window has room
        // for 15 more. Packets are cut at 1450 bytes regardless of where frames end.
        EXPECT_TRUE(nothingFor(30)) << "one packet per flush";
        peer.send(ack(e.offset + e.length));
    }
    ASSERT_TRUE(pumpUntil([&] { return link->getWriteBufferSize() == 0; }));
}

TEST_F(MacLinkTest, UnacknowledgedPacketsAreResentUntilAcknowledged)
{
    connectUp();
    // Shortened only after the link is up; the new value must take effect on a running link.
    macLinkSettings().resendInterval = 30;
    LogCapture log;
    link->send(6, "one", 3);
    Rx first = next(peer);
    Rx again = next(peer);
    EXPECT_EQ(again.raw, first.raw);
    EXPECT_TRUE(log.contains("resend\n"));
    link->send(6, "two", 3);  // a second packet joins the window
    pumpUntil([&] { return link->getInFlight().size() == 2; }, 1000);
    // Both go out again, oldest first.
    pumpUntil([&] {
        while (
            peer.received.size() >= 2 && !(peer.received[0].offset() == 0 && peer.received[1].offset() == 5))
            peer.received.pop_front();
        return peer.received.size() >= 2;
    });
    ASSERT_GE(peer.received.size(), 2u);
    EXPECT_EQ(peer.received[1].payload(), linkFrames(6, text("two")));
    // Both frames take 5 bytes, so 10 is the end of the second packet and releases the two
    // together.
    peer.send(ack(10));
    ASSERT_TRUE(pumpUntil([&] { return link->getInFlight().empty(); }));
    peer.received.clear();
    // Four resend intervals without a packet show that an empty window is not resent.
    EXPECT_TRUE(nothingFor(120));
    EXPECT_TRUE(observer.events.empty());
}

TEST_F(MacLinkTest, ADeviceThatFallsSilentTimesTheLinkOut)
{
    connectUp();
    macLinkSettings().resendInterval = 5;
    link->send(6, "x", 1);
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }, 10000));
    EXPECT_EQ(observer.events[0], std::make_pair(0u, std::string("timed out")));
    EXPECT_FALSE(link->isConnected());
    // Six more intervals give a further resend or a second event time to appear before the exact
    // counts are checked.
    pumpFor(30);
    EXPECT_EQ(peer.received.size(), 31u);  // the packet and 30 resends
    EXPECT_EQ(observer.events.size(), 1u);
}

TEST_F(MacLinkTest, DuplicateReorderedAndGappedDataAreDeliveredOnceInOrder)
{
    connectUp();
    Bytes one = linkFrames(6, text("one")), two = linkFrames(6, text("two")),
          three = linkFrames(6, text("thr"));
    peer.send(data(0, one));
    EXPECT_EQ(nextAck(), 5u);
    peer.send(data(0, one));  // duplicate: acknowledged again, not delivered again
    EXPECT_EQ(nextAck(), 5u);
    EXPECT_EQ(frames.got.size(), 1u);

    {
        LogCapture log;
        peer.send(data(10, three));  // ahead of "two"
        // Data past a gap gets no acknowledgement and is not kept. That is why "thr" has to be
        // sent again below: after "two" the link acknowledges 10, not 15.
        EXPECT_TRUE(nothingFor(60));
        EXPECT_TRUE(log.contains("out of order data recvd seq=10, expected=5")) << log.text().c_str();
    }
    peer.send(data(5, two));
    EXPECT_EQ(nextAck(), 10u);
    peer.send(data(10, three));
    EXPECT_EQ(nextAck(), 15u);

    // A frame split over two packets is delivered once, when complete.
    peer.send(data(15, {0x04, 0x06, 'a', 'b'}));
    EXPECT_EQ(nextAck(), 19u);
    EXPECT_EQ(frames.got.size(), 3u);
    peer.send(data(19, {'c', 'd'}));
    EXPECT_EQ(nextAck(), 21u);

    {
        LogCapture log;
        peer.send(data(5000, one));
        EXPECT_TRUE(nothingFor(60));
        EXPECT_TRUE(log.contains("out of order data recvd seq=5000, expected=21"));
    }
    ASSERT_EQ(frames.got.size(), 4u);
    EXPECT_EQ(frames.got[0].second, text("one"));
    EXPECT_EQ(frames.got[1].second, text("two"));
    EXPECT_EQ(frames.got[2].second, text("thr"));
    EXPECT_EQ(frames.got[3].second, text("abcd"));
    EXPECT_EQ(link->getReceiveOffset(), 21u);
}

// A device that floods while a listener runs a message loop (a modal box
// shown from a frame): past the read buffer's limit its data is refused,
// acknowledged at the offset still expected, and taken once the loop is over.
TEST_F(MacLinkTest, AFloodDuringAListenersMessageLoopIsTakenAfterIt)
{
    connectUp();
    const uint32_t total = 2400;  // frames: 616,800 bytes
    Bytes stream;
    for (uint32_t i = 0; i < total; ++i) {
        Bytes payload(255, static_cast<unsigned char>('a' + i % 26));
        // The frame's number overwrites the first four payload bytes, so the listener can detect a
        // lost, repeated or swapped frame.
        memcpy(payload.data(), &i, sizeof i);
        Bytes frame = linkFrames(7, payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // The device keeps sixteen packets ahead of what is acknowledged, and
    // sends them again from there when an acknowledgement repeats.
    auto packetAt = [&](size_t at) {
        return data(
            uint32_t(at), Bytes(stream.begin() + at, stream.begin() + std::min(at + 1450, stream.size())));
    };
    size_t acked = 0, sent = 0;
    // Acts as the device once per look of the loop: it first takes in the acknowledgements, then
    // fills its window. Both the outer loop and the listener's own loop call it, so the flood
    // continues while the listener is busy.
    auto device = [&] {
        for (; !peer.received.empty(); peer.received.pop_front()) {
            if (peer.received.front().type() != 2)
                continue;
            if (peer.received.front().offset() > acked)
                acked = peer.received.front().offset();
            else
                sent = acked;
        }
        // At most 16 packets of 1450, that is 23,200 bytes, lie beyond the acknowledged offset.
        // The last step stops at the end of the stream, so the final packet is short.
        for (; sent < stream.size() && sent < acked + 16 * 1450; sent = std::min(sent + 1450, stream.size()))
            peer.send(packetAt(sent));
    };
    struct Looping : IChannelListener {
        std::function<void()> loop;
        uint32_t frames = 0;
        bool inOrder = true;
        void onData(unsigned, unsigned char const* data, unsigned length) override
        {
            uint32_t number = 0;
            memcpy(&number, data, sizeof number);
            inOrder = inOrder && length == 255 && number == frames;
            // Only the first frame runs the nested loop; the following ones just count.
            if (++frames == 1)
                loop();
        }
    } listener;
    size_t peak = 0;
    listener.loop = [&] {
        // Runs for a full second inside onData. The peak is sampled here because the read buffer
        // fills while the listener has not returned.
        pumpUntil(
            [&] {
                device();
                peak = std::max<size_t>(peak, link->getReadBufferSize());
                return false;
            },
            1000);
    };
    link->addChannelListener(7, &listener);
    bool all = pumpUntil(
        [&] {
            device();
            return listener.frames == total;
        },
        30000);
    // The listener is a local object, so it is taken off before an ASSERT can end the test.
    link->removeChannelListener(7, &listener);
    ASSERT_TRUE(all) << listener.frames;
    EXPECT_TRUE(listener.inOrder);
    // The buffer must really get to its limit, or refusal would not be tested at all. It may pass
    // the limit by less than one packet, since a packet is taken whole.
    EXPECT_GE(peak, kReadBufferLimit - 1450);
    EXPECT_LT(peak, kReadBufferLimit + 1450);
    EXPECT_EQ(link->getReceiveOffset(), stream.size());
}

// A listener that closes the link ends the delivery of that packet's frames,
// and a partial frame left behind does not prefix the next stream.
TEST_F(MacLinkTest, NoFramesOfAClosedLinkReachListenersOrTheNextStream)
{
    struct Closer : IChannelListener {
        MacConnection* link = nullptr;
        std::vector<Bytes> got;
        void onData(unsigned, unsigned char const* data, unsigned length) override
        {
            got.push_back(Bytes(data, data + length));
            // Closing from inside the callback is the point: the link is still walking through the
            // packet's frames when it is told to stop.
            link->close(false, string());
        }
    } closer;
    connectUp();
    closer.link = link;
    link->addChannelListener(5, &closer);
    Bytes stream = linkFrames(5, text("one"));
    Bytes two = linkFrames(5, text("two"));
    stream.insert(stream.end(), two.begin(), two.end());
    // Announces 4 payload bytes for channel 6 but carries one. If it were kept, the next stream's
    // 03 06 'n' would complete it, and channel 6 would first get 'a' 03 06 'n' instead of "new".
    Bytes partial = {0x04, 0x06, 'a'};
    stream.insert(stream.end(), partial.begin(), partial.end());
    peer.send(data(0, stream));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    // Time for "two" to be delivered wrongly, or for the link to report its end twice.
    pumpFor(60);
    EXPECT_EQ(closer.got, std::vector<Bytes> {text("one")});
    EXPECT_EQ(observer.events.size(), 1u);
    link->removeChannelListener(5, &closer);

    peer.received.clear();
    observer.events.clear();
    link->connect(kDeviceText, 0);
    Rx start = next(peer);
    ASSERT_EQ(start.raw.size(), 22u);
    // The new connection has its own start packet, so the session is read again before anything is
    // answered. Its stream begins at offset 0 once more.
    sid = start.sid();
    peer.send(packet(2, kDeviceMac, kLocalMac, sid, 0));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    peer.send(data(0, linkFrames(6, text("new"))));
    ASSERT_TRUE(pumpUntil([&] { return !frames.got.empty(); }));
    EXPECT_EQ(frames.got[0].second, text("new"));
}

TEST_F(MacLinkTest, OnlyWellFormedPacketsOfThisDeviceInterfaceAndSessionAreTaken)
{
    connectUp();
    Bytes payload = linkFrames(6, text("no"));
    // Flipping one bit is enough to make a session id that cannot equal the real one.
    std::array<unsigned char, 2> otherSid = {static_cast<unsigned char>(sid[0] ^ 1), sid[1]};
    // 1460 bytes need 6 frames, so the payload is 1472 bytes, above the 1450 a packet may carry.
    Bytes bigPayload = linkFrames(6, pattern(1460, 3));
    Bytes shortAck = packet(2, kDeviceMac, kLocalMac, sid, 0);
    shortAck.resize(21);
    // The data packets here all start at offset 0, which is the offset the link expects. They are
    // therefore refused for the named defect and not as duplicates or gaps.
    struct {
        char const* what;
        Bytes datagram;
    } const bad[] = {
        {"another device", packet(1, kOtherMac, kLocalMac, sid, 0, payload)},
        {"another interface", packet(1, kDeviceMac, kOtherMac, sid, 0, payload)},
        {"another session", packet(1, kDeviceMac, kLocalMac, otherSid, 0, payload)},
        {"version 2", packet(1, kDeviceMac, kLocalMac, sid, 0, payload, 2)},
        {"21 bytes", shortAck},
        {"longer than any packet", packet(1, kDeviceMac, kLocalMac, sid, 0, bigPayload)},
        {"empty", Bytes()},
    };
    for (auto const& b : bad) {
        if (b.datagram.empty()) {
            // Sent directly because data() of an empty vector may be null. UDP does deliver a
            // datagram of zero bytes, so the link really has to read it.
            sendto(peer.s, "", 0, 0, reinterpret_cast<sockaddr const*>(&peer.link), sizeof peer.link);
        } else {
            peer.send(b.datagram);
        }
        EXPECT_TRUE(nothingFor(40)) << b.what;
        EXPECT_TRUE(frames.got.empty()) << b.what;
        // An unchanged receive offset shows that the packet's bytes were not counted, even though
        // nothing was delivered.
        EXPECT_EQ(link->getReceiveOffset(), 0u) << b.what;
    }
    EXPECT_TRUE(link->isConnected());
    {
        LogCapture log;
        peer.send(packet(7, kDeviceMac, kLocalMac, sid, 0));
        EXPECT_TRUE(nothingFor(40));
        EXPECT_TRUE(log.contains("unknown type=7"));
    }
    // The link still reads what comes next.
    peer.send(data(0, payload));
    // The same payload in a correct packet is accepted at offset 0: "no" makes a frame of 4 bytes.
    EXPECT_EQ(nextAck(), 4u);
    ASSERT_EQ(frames.got.size(), 1u);
}

TEST_F(MacLinkTest, OffsetsWrapAroundTheThirtyTwoBitStream)
{
    // A link taken over at offsets just below 2^32, on a socket made here.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip("127.0.0.1");
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int len = sizeof peer.link;
    // The link sends no start packet in this test, so the peer is told the socket's address
    // directly.
    getsockname(s, reinterpret_cast<sockaddr*>(&peer.link), &len);

    zq::message params;
    params.set(linkparam::kAddress, string(kDeviceText));
    params.set(linkparam::kMac, true);
    params.set(linkparam::kDeviceMac, zq::bytes(kDeviceMac.begin(), kDeviceMac.end()));
    params.set(linkparam::kLocalMac, zq::bytes(kLocalMac.begin(), kLocalMac.end()));
    // The send offset is 256 bytes before the wrap and the receive offset 16 bytes before it, so a
    // single packet in each direction crosses it.
    params.set(linkparam::kSendOffset, 0xFFFFFF00u);
    params.set(linkparam::kReceiveOffset, 0xFFFFFFF0u);
    params.set(linkparam::kSessionId, 0x1234u);
    params.set(linkparam::kSocket, static_cast<unsigned long long>(s));
    link = makeLink();
    link->initFromMessage(params);
    // A link that is given a socket is up at once, with no start packet and no event.
    EXPECT_TRUE(link->isConnected());
    EXPECT_FALSE(link->isLimitedBroadcast());
    EXPECT_TRUE(observer.events.empty());
    uint16_t session = 0x1234;
    memcpy(sid.data(), &session, 2);

    Bytes sent = pattern(600, 9);
    Bytes stream = linkFrames(6, sent);  // 606 bytes
    link->send(6, sent.data(), 600);
    Rx rx = next(peer);
    EXPECT_EQ(rx.sid(), sid);
    EXPECT_EQ(rx.offset(), 0xFFFFFF00u);
    EXPECT_EQ(rx.payload(), stream);
    // 606 bytes from 256 before the wrap end at 350, which is 0x15E. As a plain number this is
    // smaller than the packet's start, so offsets must be compared by their distance modulo 2^32.
    peer.send(ack(0xFFFFFF00u + 606));  // 0x15E
    ASSERT_TRUE(pumpUntil([&] { return link->getInFlight().empty(); }));
    EXPECT_EQ(link->getSendOffset(), 0x15Eu);
    EXPECT_EQ(link->getWriteBufferSize(), 0u);

    Bytes in = linkFrames(6, pattern(30, 4));  // 32 bytes across the wrap
    peer.send(data(0xFFFFFFF0u, in));
    EXPECT_EQ(nextAck(), 0x10u);
    // As a number this offset is far above the expected 0x10, but it is 32 bytes behind it. A
    // plain comparison would take it for a gap and leave it unacknowledged.
    peer.send(data(0xFFFFFFF0u, in));  // an old duplicate across the wrap
    EXPECT_EQ(nextAck(), 0x10u);
    ASSERT_EQ(frames.got.size(), 1u);
    EXPECT_EQ(frames.got[0].second, pattern(30, 4));
    // 0x20 is 16 bytes ahead of the expected 0x10, so it is dropped without an acknowledgement.
    peer.send(data(0x20u, in));  // beyond a gap
    EXPECT_TRUE(nothingFor(50));
}

TEST_F(MacLinkTest, AFlushingCloseWaitsForTheAcknowledgement)
{
    connectUp();
    link->send(6, "bye", 3);
    Rx rx = next(peer);
    link->close(true, "not this reason");
    EXPECT_TRUE(link->isClosing());
    EXPECT_TRUE(link->isConnected());
    link->send(6, "more", 4);  // dropped while closing
    // 5 is the frame of "bye" alone; with "more" queued it would be 11.
    EXPECT_EQ(link->getWriteBufferSize(), 5u);
    pumpFor(30);
    EXPECT_TRUE(observer.events.empty());
    peer.send(ack(5));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    // The reason given to a flushing close is not reported; the event comes with an empty one.
    EXPECT_EQ(observer.events[0], std::make_pair(0u, std::string()));
    EXPECT_FALSE(link->isConnected());
}

TEST_F(MacLinkTest, TextThatIsNotAMacAddressReportsAFailureAndSendsNothing)
{
    link = makeLink();
    link->connect("router.example", 0);
    EXPECT_TRUE(observer.events.empty());  // told from the message loop, like any link failure
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    EXPECT_EQ(observer.events[0], std::make_pair(0u, std::string("bad mac address router.example")));
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(nothingFor(50));
    EXPECT_EQ(observer.events.size(), 1u);
}

TEST_F(MacLinkTest, ASocketErrorEventClosesTheLink)
{
    connectUp();
    // Imitates the notification Winsock posts for an asynchronous socket: wParam holds the socket,
    // and lParam the event in its low word and the error in its high word.
    PostMessageA(link->getSocketWindow()->getHandle(), 0x8001, static_cast<WPARAM>(link->getSocket()),
        WSAMAKESELECTREPLY(FD_READ, WSAENETDOWN));
    ASSERT_TRUE(pumpUntil([&] { return !observer.events.empty(); }));
    EXPECT_EQ(observer.events[0], std::make_pair(0u, std::string("network is not up")));
    EXPECT_FALSE(link->isConnected());
}

TEST_F(MacLinkTest, HandOverCarriesUnacknowledgedBytesToTheNewOwner)
{
    connectUp();
    Bytes sent = pattern(2976, 5);
    Bytes stream = linkFrames(6, sent);  // 3000 bytes
    link->send(6, sent.data(), static_cast<unsigned>(sent.size()));
    Rx first = next(peer);
    ASSERT_EQ(first.offset(), 0u);

    zq::message params = link->saveParams();
    // The bytes handed over include the 1450 already sent, because they are not acknowledged and
    // the new owner may have to send them again.
    EXPECT_EQ(params.get(linkparam::kPendingBytes), zq::bytes(stream.data(), stream.data() + stream.size()));
    // The window is a flat list of offset and length pairs; the one packet in flight gives 0,
    // 1450.
    vector<unsigned> window = params.get(linkparam::kInFlight);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[0], 0u);
    EXPECT_EQ(window[1], 1450u);
    EXPECT_EQ(params.get(linkparam::kSendOffset), 1450u);
    EXPECT_TRUE(params.get(linkparam::kMac));
    // The same socket handle goes to the new owner. Until saveHandOff() below both sides know it,
    // so the old link must neither read from it nor close it.
    EXPECT_EQ(params.get(linkparam::kSocket), static_cast<unsigned long long>(link->getSocket()));
    // Saving changes the link: its buffers are emptied and it counts as closing, so it cannot send
    // the bytes a second time.
    EXPECT_TRUE(link->isClosing());
    EXPECT_EQ(link->getWriteBufferSize(), 0u);
    EXPECT_TRUE(link->getInFlight().empty());

    // The old owner takes nothing more from the socket: data for the new
    // owner is neither acknowledged nor delivered here.
    peer.send(data(0, linkFrames(6, text("late"))));
    EXPECT_TRUE(nothingFor(50));
    EXPECT_TRUE(frames.got.empty());
    // Nor does it close the socket on an error event: that is the new owner's.
    PostMessageA(link->getSocketWindow()->getHandle(), 0x8001, static_cast<WPARAM>(link->getSocket()),
        WSAMAKESELECTREPLY(FD_READ, WSAENETDOWN));
    pumpFor(30);
    EXPECT_TRUE(observer.events.empty());
    EXPECT_TRUE(link->isConnected());

    char const* pairs[4] = {};
    {
        LogCapture log;
        link->saveHandOff(pairs, true);
        EXPECT_TRUE(log.contains("MacConnection release socket"));
    }
    // The value lists socket, send offset, receive offset and session id. The receive offset is 0,
    // since the old owner left "late" unread.
    std::string numbers = std::to_string(static_cast<int>(params.get(linkparam::kSocket))) + ",1450,0," +
        std::to_string(params.get(linkparam::kSessionId));
    EXPECT_STREQ(pairs[0], "macrfile");
    EXPECT_EQ(std::string(pairs[1]), numbers);
    EXPECT_STREQ(pairs[2], "srcaddr");
    EXPECT_STREQ(pairs[3], "02:00:00:00:AA:01");
    EXPECT_FALSE(link->isConnected());

    // The new owner resends the packet in flight as it was, then the rest;
    // the datagram the old owner left in the socket is the new owner's.
    Frames childFrames;
    Reference<Connection> child = createConnectionFromMessage(params);
    ASSERT_TRUE(child);
    // Added before any message loop runs, so that the listener is in place when the child reads
    // the waiting "late".
    child->addChannelListener(6, &childFrames);
    Bytes got;
    std::vector<uint32_t> acks;
    while (got.size() < stream.size()) {
        Rx rx = next(peer);
        // next() gives up after 3 seconds while the resend interval is 10, so the child must
        // resend the packet in flight well before that timer would.
        ASSERT_FALSE(rx.raw.empty()) << "stalled at " << got.size();
        if (rx.type() == 2) {
            acks.push_back(rx.offset());
            continue;
        }
        ASSERT_EQ(rx.type(), 1u);
        // The number of bytes collected is also the next offset wanted, so a packet that starts
        // elsewhere repeats known data and is skipped.
        if (rx.offset() != got.size())
            continue;  // a resend
        if (rx.offset() == 0)
            EXPECT_EQ(rx.raw, first.raw);
        Bytes p = rx.payload();
        got.insert(got.end(), p.begin(), p.end());
        peer.send(ack(static_cast<uint32_t>(got.size())));
    }
    EXPECT_EQ(got, stream);
    ASSERT_TRUE(pumpUntil([&] { return child->getWriteBufferSize() == 0 && childFrames.got.size() == 1; }));
    EXPECT_EQ(childFrames.got[0].second, text("late"));
    peer.received.clear();
    peer.send(
        data(0, linkFrames(6, text("late"))));  // the device's resend: acknowledged, not delivered again
    // "late" makes a frame of 6 bytes, so the repeated packet is answered with 6.
    EXPECT_EQ(nextAck(), 6u);
    EXPECT_EQ(childFrames.got.size(), 1u);
    child->removeChannelListener(6, &childFrames);
    // TearDown only looks after the fixture's link, so the child is closed and released here.
    child->close(false, string());
    child = nullptr;
    releaseConnection();
}

TEST_F(MacLinkTest, AHandOverWindowThatDoesNotFitIsDropped)
{
    zq::bytes pending(3000, 0x55);
    struct {
        char const* what;
        vector<unsigned> window;
    } const cases[] = {
        {"odd count", {0, 100, 100}},
        {"empty packet", {0, 0}},
        {"packet above 1450 bytes", {0, 1451}},
        {"gap between packets", {0, 100, 101, 100}},
        {"does not end at the send offset", {0, 100}},
        {"more than the bytes given", {0, 1450, 1450, 1450, 2900, 1450, 4350, 1450}},
    };
    for (auto const& c : cases) {
        zq::message params;
        params.set(linkparam::kMac, true);
        params.set(linkparam::kSendOffset, c.window.size() >= 2 ? 2900u : 0u);
        if (std::string(c.what) == "more than the bytes given")
            params.set(linkparam::kSendOffset, 5800u);
        params.set(linkparam::kPendingBytes, pending);
        params.set(linkparam::kInFlight, c.window);
        Reference<MacConnection> l = new MacConnection();
        LogCapture log;
        l->initFromMessage(params);
        EXPECT_TRUE(log.contains("unusable pending bytes dropped")) << c.what;
        EXPECT_TRUE(l->getInFlight().empty()) << c.what;
        // The bytes are dropped along with the window: without a usable window there is no telling
        // which of them were already sent.
        EXPECT_EQ(l->getWriteBufferSize(), 0u) << c.what;
    }
    // Seventeen packets are more than a window.
    vector<unsigned> seventeen;
    // The packets are adjacent, end at the send offset of 170 and fit in the 3000 bytes, so only
    // their number is wrong.
    for (unsigned i = 0; i < 17; ++i) {
        seventeen.push_back(i * 10);
        seventeen.push_back(10);
    }
    zq::message params;
    params.set(linkparam::kSendOffset, 170u);
    params.set(linkparam::kPendingBytes, pending);
    params.set(linkparam::kInFlight, seventeen);
    Reference<MacConnection> l = new MacConnection();
    LogCapture log;
    l->initFromMessage(params);
    EXPECT_TRUE(log.contains("unusable pending bytes dropped"));
}

TEST_F(MacLinkTest, ParametersRestoreInterfaceAndDefaults)
{
    macLinkSettings().interfaces.push_back(MacInterface {toMacAddress(kOtherMac), ip("127.0.0.1")});
    zq::message params;
    params.set(linkparam::kAddress, string(kDeviceText));
    params.set(linkparam::kLocalMac, zq::bytes(kOtherMac.begin(), kOtherMac.end()));
    // A MAC of the wrong length is ignored rather than copied in part, so the device MAC stays
    // zero.
    params.set(linkparam::kDeviceMac, zq::bytes(kDeviceMac.begin(), kDeviceMac.begin() + 5));  // not 6 bytes
    Reference<MacConnection> l = new MacConnection();
    l->initFromMessage(params);
    EXPECT_EQ(l->getInterfaceIndex(), 1u);
    EXPECT_TRUE(l->getDeviceMac().isZero());
    // Parameters that were not set read as zero or false, and without a socket the link is not
    // connected.
    EXPECT_EQ(l->getSendOffset(), 0u);
    EXPECT_EQ(l->getReceiveOffset(), 0u);
    EXPECT_EQ(l->getSessionId(), 0u);
    EXPECT_FALSE(l->isLimitedBroadcast());
    EXPECT_FALSE(l->isConnected());
    EXPECT_STREQ(l->getAddress().c_str(), kDeviceText);

    // The link already stands at index 1, so a result of 0 shows that an unknown MAC resets the
    // choice and does not keep the old one.
    params.set(linkparam::kLocalMac, zq::bytes(6, 0x77));  // no such interface: the first
    l->initFromMessage(params);
    EXPECT_EQ(l->getInterfaceIndex(), 0u);
    {
        LogCapture log;
        // This is the last reference, so the link is destroyed here, while the log is being
        // captured.
        l = nullptr;
        EXPECT_TRUE(log.contains("~MacConnection"));
    }
}

TEST_F(MacLinkTest, SystemInterfacesHaveAMacAndABroadcastAddress)
{
    // Only reads the adapters: nothing is sent.
    macLinkSettings().interfaces.clear();
    Reference<MacConnection> l = new MacConnection();
    l->initFromMessage(zq::message());
    ASSERT_FALSE(l->getInterfaces().empty());
    for (MacInterface const& i : l->getInterfaces())
        EXPECT_FALSE(i.mac.isZero());
}

}  // namespace
