#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "api/connection/connection.h"
#include "api/connection/win/crashlink.h"
#include "api/connection/win/platform.h"
#include "tests/support/log_capture.h"
#include "tests/support/win/pump.h"
#include "tests/support/virtual_timers.h"

namespace {

struct LinkRecorder : EventListener {
    std::vector<std::pair<unsigned, std::string>> events;
    void invoke(IEvent* e) override
    {
        LinkEvent* l = static_cast<LinkEvent*>(e);
        events.push_back({l->getState(), std::string(l->getReason().c_str())});
    }
};

struct ActivityRecorder : EventListener {
    std::vector<unsigned> levels;
    void invoke(IEvent* e) override { levels.push_back(static_cast<ActivityEvent*>(e)->getLevel()); }
};

struct ChannelRecorder : IChannelListener {
    std::vector<std::pair<unsigned, std::string>> frames;
    void onData(unsigned channel, unsigned char const* data, unsigned length) override
    {
        frames.push_back({channel, std::string(reinterpret_cast<char const*>(data), length)});
    }
};

std::string frameBytes(unsigned length, unsigned channel, std::string const& payload)
{
    std::string s;
    s += char(length);
    s += char(channel);
    return s + payload;
}

void sendAll(SOCKET s, std::string const& bytes)
{
    ASSERT_EQ(send(s, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
}

// Reads exactly n bytes (or what comes within the wait).
std::string readBytes(SOCKET s, size_t n, DWORD wait = 3000)
{
    DWORD timeout = wait;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char const*>(&timeout), sizeof timeout);
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        int k = recv(s, buf, int(n - out.size() < sizeof buf ? n - out.size() : sizeof buf), 0);
        if (k <= 0)
            break;
        out.append(buf, size_t(k));
    }
    return out;
}

// Scripted name look-ups: "localhost" is the loopback address, numeric
// addresses are themselves and every other name is unknown; the machine's
// resolver is never asked.
int __stdcall scriptedLookUp(char const* name, char const* service, addrinfo const* hints, addrinfo** result)
{
    addrinfo numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return getaddrinfo(strcmp(name, "localhost") == 0 ? "127.0.0.1" : name, service, &numeric, result);
}

class Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLookUp = setTcpResolver(scriptedLookUp);
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        server = listenOn(0, &port);
        link = createConnection(false);
        observer = new LinkRecorder;
        link->addObserver(observer);
    }
    void TearDown() override
    {
        if (getConnection())
            getConnection()->close(false, string());
        releaseConnection();
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        closesocket(server);
        linkTimings() = LinkTimings();
        setTcpResolver(previousLookUp);
    }

    static sockaddr_in loopback(unsigned short number)
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(number);
        return a;
    }

    static SOCKET listenOn(unsigned short wanted, unsigned short* got, int backlog = 4)
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = loopback(wanted);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(s, backlog);
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        *got = ntohs(a.sin_port);
        return s;
    }

    void connectUp()
    {
        link->connect("127.0.0.1", port);
        ASSERT_TRUE(pumpUntil([&] { return !observer->events.empty(); }));
        ASSERT_EQ(observer->events[0], (std::pair<unsigned, std::string> {kLinkUp, ""}));
        peer = accept(server, nullptr, nullptr);
        ASSERT_NE(peer, INVALID_SOCKET);
    }

    // The peer sends bytes of frames and closes, while the listener of the
    // first frame runs a message loop until the peer is done (1.5 s at
    // most) and 300 ms more.
    void floodDuringALoop(size_t bytes, bool doneDuringLoop)
    {
        struct Flooded : IChannelListener {
            Connection* link = nullptr;
            std::atomic<bool> writerDone {false};
            unsigned frames = 0;
            bool inOrder = true;
            size_t peak = 0;
            bool doneDuringLoop = false;
            void onData(unsigned, unsigned char const* data, unsigned length) override
            {
                uint32_t number = 0;
                memcpy(&number, data, sizeof number);
                inOrder = inOrder && length == 255 && number == frames;
                if (++frames != 1)
                    return;
                auto watch = [&] {
                    peak = std::max<size_t>(peak, link->getReadBufferSize());
                    return false;
                };
                pumpUntil([&] { return watch() || writerDone; }, 1500);
                doneDuringLoop = writerDone;
                pumpUntil(watch, 300);
            }
        } listener;
        listener.link = link;
        link->addChannelListener(7, &listener);
        connectUp();
        std::string flood;
        const unsigned total = unsigned(bytes / 257);
        for (uint32_t i = 0; i < total; ++i) {
            std::string payload(255, char('a' + i % 26));
            memcpy(&payload[0], &i, sizeof i);
            flood += frameBytes(255, 7, payload);
        }
        SOCKET to = peer;
        peer = INVALID_SOCKET;
        std::thread writer([&] {
            sendAll(to, flood);
            closesocket(to);
            listener.writerDone = true;
        });
        bool down = pumpUntil([&] { return observer->events.size() == 2; }, 30000);
        if (!down)
            link->close(false, string());  // the writer's send fails, not hangs
        writer.join();
        link->removeChannelListener(7, &listener);
        ASSERT_TRUE(down);
        EXPECT_EQ(
            observer->events[1], (std::pair<unsigned, std::string> {kLinkDown, "peer closed connection"}));
        EXPECT_EQ(listener.frames, total);
        EXPECT_TRUE(listener.inOrder);
        EXPECT_LT(listener.peak, kReadBufferLimit + 65536);
        EXPECT_EQ(listener.doneDuringLoop, doneDuringLoop);
    }

    SOCKET server = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    unsigned short port = 0;
    Connection* link = nullptr;
    Reference<LinkRecorder> observer;
    TcpResolver previousLookUp = nullptr;
};

TEST_F(Link, SendsFramesWithContinuations)
{
    connectUp();
    EXPECT_TRUE(link->isConnected());
    EXPECT_EQ(link->getPort(), port);
    std::string data;
    for (int i = 0; i < 600; ++i)
        data += char(i * 7);
    link->send(kChannelFiles, data.data(), 600);
    link->send(kChannelSecure, "", 0);
    link->send(3, data.data(), 255);
    std::string expected = frameBytes(255, 2, data.substr(0, 255)) +
        frameBytes(255, 0xFF, data.substr(255, 255)) + frameBytes(90, 0xFF, data.substr(510)) +
        frameBytes(0, 6, "") + frameBytes(255, 3, data.substr(0, 255));
    EXPECT_EQ(readBytes(peer, expected.size()), expected);
}

TEST_F(Link, DeliversCompleteFramesToTheFirstListenerOfTheirChannel)
{
    ChannelRecorder first, second;
    link->addChannelListener(7, &first);
    link->addChannelListener(7, &second);
    EXPECT_FALSE(link->hasSessionChannel());
    connectUp();
    // A continuation before any frame belongs to channel 255: skipped.
    sendAll(peer, frameBytes(3, 0xFF, "abc"));
    // One frame in two reads is delivered once, after the second.
    std::string f = frameBytes(4, 7, "wxyz");
    sendAll(peer, f.substr(0, 3));
    pumpFor(150);
    EXPECT_TRUE(first.frames.empty());
    sendAll(peer, f.substr(3));
    ASSERT_TRUE(pumpUntil([&] { return first.frames.size() == 1; }));
    // No listener on 9: skipped and not counted; then continuations on 7.
    sendAll(peer,
        frameBytes(2, 9, "no") + frameBytes(2, 0xFF, "ne") + frameBytes(1, 7, "a") +
            frameBytes(2, 0xFF, "bc"));
    ASSERT_TRUE(pumpUntil([&] { return first.frames.size() == 3; }));
    pumpFor(50);
    EXPECT_EQ(
        first.frames, (std::vector<std::pair<unsigned, std::string>> {{7, "wxyz"}, {7, "a"}, {0xFF, "bc"}}));
    EXPECT_TRUE(second.frames.empty());
    EXPECT_EQ(link->getDeliveredFrames(), 3u);

    link->removeChannelListener(7, &first);
    sendAll(peer, frameBytes(1, 7, "q"));
    ASSERT_TRUE(pumpUntil([&] { return second.frames.size() == 1; }));
    link->addChannelListener(kChannelLegacy, &first);
    EXPECT_TRUE(link->hasSessionChannel());
}

// Frames split between two reads at every byte, an empty frame and a
// continuation among them: each split delivers the same frames once.
TEST_F(Link, EverySplitBetweenTwoReadsDeliversTheSameFrames)
{
    ChannelRecorder files;
    link->addChannelListener(kChannelFiles, &files);
    connectUp();
    const std::vector<std::pair<unsigned, std::string>> frames = {{kChannelFiles, "twenty bytes of data"},
        {0xFF, "five!"}, {kChannelFiles, ""}, {kChannelFiles, "end"}};
    std::string stream;
    std::vector<size_t> ends;
    for (auto const& f : frames) {
        stream += frameBytes(unsigned(f.second.size()), f.first, f.second);
        ends.push_back(stream.size());
    }
    std::vector<std::pair<unsigned, std::string>> expected;
    for (size_t split = 1; split < stream.size(); ++split) {
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= split)
            ++whole;
        sendAll(peer, stream.substr(0, split));
        expected.insert(expected.end(), frames.begin(), frames.begin() + long(whole));
        ASSERT_TRUE(pumpUntil([&] { return files.frames.size() >= expected.size(); })) << split;
        // Time for the partial frame's read as well.
        pumpFor(3);
        EXPECT_EQ(files.frames.size(), expected.size()) << split;
        sendAll(peer, stream.substr(split));
        expected.insert(expected.end(), frames.begin() + long(whole), frames.end());
        ASSERT_TRUE(pumpUntil([&] { return files.frames.size() >= expected.size(); })) << split;
    }
    pumpFor(20);
    EXPECT_TRUE(files.frames == expected);
    link->removeChannelListener(kChannelFiles, &files);
}

// A burst of many reads' worth of frames, with frames split across reads,
// arrives whole and in order.
TEST_F(Link, ABurstOfFramesArrivesWholeAndInOrder)
{
    ChannelRecorder files;
    link->addChannelListener(kChannelFiles, &files);
    connectUp();
    std::string burst;
    std::vector<std::pair<unsigned, std::string>> expected;
    for (unsigned i = 0; i < 1200; ++i) {
        std::string payload(i % 256, char('a' + i % 26));
        unsigned channel = i % 40 ? 0xFF : kChannelFiles;
        burst += frameBytes(unsigned(payload.size()), channel, payload);
        expected.push_back({channel, payload});
    }
    std::thread writer([&] { sendAll(peer, burst); });
    bool all = pumpUntil([&] { return files.frames.size() >= expected.size(); });
    writer.join();
    ASSERT_TRUE(all);
    EXPECT_TRUE(files.frames == expected);
    link->removeChannelListener(kChannelFiles, &files);
}

// Sends the socket cannot take at once wait for its write event and leave
// in order; afterwards the link sends at once again and still reads.
TEST_F(Link, SendsTheSocketCannotTakeLeaveWholeOnceThePeerReads)
{
    ChannelRecorder files;
    link->addChannelListener(kChannelFiles, &files);
    connectUp();
    std::string expected;
    unsigned n = 0;
    while (link->getWriteBufferSize() == 0 && n < 2000) {
        std::string data(40000 + n, char('A' + n % 26));
        data[0] = char(n);
        link->send(kChannelFiles, data.data(), unsigned(data.size()));
        for (size_t pos = 0; pos < data.size(); pos += 255)
            expected += frameBytes(
                unsigned(std::min<size_t>(255, data.size() - pos)), pos ? 0xFF : 2, data.substr(pos, 255));
        ++n;
    }
    ASSERT_GT(link->getWriteBufferSize(), 0u);
    std::string got;
    std::thread reader([&] { got = readBytes(peer, expected.size(), 20000); });
    bool drained = pumpUntil([&] { return link->getWriteBufferSize() == 0; }, 20000);
    reader.join();
    ASSERT_TRUE(drained);
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";

    link->send(kChannelFiles, "next", 4);
    EXPECT_EQ(link->getWriteBufferSize(), 0u);
    EXPECT_EQ(readBytes(peer, 6), frameBytes(4, kChannelFiles, "next"));
    sendAll(peer, frameBytes(4, kChannelFiles, "back"));
    ASSERT_TRUE(pumpUntil([&] { return files.frames.size() == 1; }));
    EXPECT_EQ(files.frames[0].second, "back");
    link->removeChannelListener(kChannelFiles, &files);
}

// A listener that runs a message loop (a modal dialog) lets the link read
// again while its frame is being handled: every frame still arrives once.
TEST_F(Link, AListenerPumpingMessagesGetsEveryFrameOnce)
{
    struct Pumping : IChannelListener {
        SOCKET peer = INVALID_SOCKET;
        std::vector<std::string> frames;
        void onData(unsigned, unsigned char const* data, unsigned length) override
        {
            frames.push_back(std::string(reinterpret_cast<char const*>(data), length));
            if (frames.size() != 1)
                return;
            sendAll(peer, frameBytes(1, 7, "b") + frameBytes(1, 7, "c"));
            pumpUntil([&] { return frames.size() >= 3; }, 500);
        }
    } listener;
    link->addChannelListener(7, &listener);
    connectUp();
    listener.peer = peer;
    sendAll(peer, frameBytes(1, 7, "a"));
    ASSERT_TRUE(pumpUntil([&] { return listener.frames.size() >= 3; }));
    pumpFor(100);
    EXPECT_EQ(listener.frames, (std::vector<std::string> {"a", "b", "c"}));
    link->removeChannelListener(7, &listener);
}

// A device that floods while a listener runs a message loop (a modal box
// shown from a frame): what the link reads meanwhile waits for the loop, but
// the read buffer stops at its limit and the rest waits in the socket. Once
// the loop is over every frame arrives, once and in order, and a close the
// peer made during the loop comes after them.
TEST_F(Link, AFloodDuringAListenersMessageLoopWaitsInTheSocket)
{
    // More than the sockets hold: the peer cannot send it all during the loop.
    floodDuringALoop(24u << 20, false);
}

TEST_F(Link, APeerCloseDuringAListenersMessageLoopComesAfterItsFrames)
{
    // Past the read buffer's limit, but the sockets hold the rest: the peer
    // sends it all and closes during the loop.
    floodDuringALoop(384u << 10, true);
}

TEST_F(Link, ReportsActivityLevels)
{
    linkTimings().activityTick = 250;
    ChannelRecorder rec;
    link->addChannelListener(7, &rec);
    connectUp();
    Reference<ActivityRecorder> activity = new ActivityRecorder;
    link->setActivityListener(activity);
    std::string burst;
    for (int i = 0; i < 30; ++i)
        burst += frameBytes(1, 7, "x");
    sendAll(peer, burst + frameBytes(1, 8, "y"));  // channel 8 has no listener: no activity
    ASSERT_TRUE(pumpUntil([&] { return activity->levels.size() == 2; }));
    pumpFor(600);
    EXPECT_EQ(activity->levels, (std::vector<unsigned> {15, 0}));

    burst.clear();
    for (int i = 0; i < 250; ++i)
        burst += frameBytes(1, 7, "x");
    activity->levels.clear();
    sendAll(peer, burst);
    ASSERT_TRUE(pumpUntil([&] { return !activity->levels.empty(); }));
    EXPECT_EQ(activity->levels[0], 100u);
    link->setActivityListener(nullptr);
    pumpFor(600);
    EXPECT_EQ(activity->levels.size(), 1u);
}

TEST_F(Link, PeerClosingTheConnectionAfterData)
{
    ChannelRecorder rec;
    link->addChannelListener(7, &rec);
    connectUp();
    sendAll(peer, frameBytes(5, 7, "hello"));
    closesocket(peer);
    peer = INVALID_SOCKET;
    ASSERT_TRUE(pumpUntil([&] { return observer->events.size() == 2; }));
    EXPECT_EQ(observer->events[1], (std::pair<unsigned, std::string> {kLinkDown, "peer closed connection"}));
    EXPECT_EQ(rec.frames.size(), 1u);
    EXPECT_FALSE(link->isConnected());
    link->send(7, "x", 1);  // down: dropped
    EXPECT_EQ(link->getWriteBufferSize(), 0u);
    link->close(false, "again");
    pumpFor(50);
    EXPECT_EQ(observer->events.size(), 2u);
}

// The port stays bound, without a listener, for the whole test: no other
// program can take it meanwhile.
TEST_F(Link, RefusedConnection)
{
    SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int len = sizeof a;
    getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
    link->connect("127.0.0.1", ntohs(a.sin_port));
    ASSERT_TRUE(pumpUntil([&] { return !observer->events.empty(); }, 15000));
    pumpFor(100);
    EXPECT_EQ(observer->events,
        (std::vector<std::pair<unsigned, std::string>> {{kLinkDown, "connection refused"}}));
    closesocket(bound);
}

// The time-out runs on a virtual clock, and messages are dispatched one at a
// time only until the connect is under way: its own event is never handled
// before the time-out, whatever the kernel does with the connect.
TEST_F(Link, ConnectThatNeverCompletesTimesOut)
{
    VirtualTimers timers;
    link->connect("127.0.0.1", port);
    DWORD end = GetTickCount() + 5000;
    while (timers.size() == 0 && int(end - GetTickCount()) > 0) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_EQ(timers.size(), 1u);
    timers.advance(linkTimings().connectTimeout - 1);
    EXPECT_TRUE(observer->events.empty());
    timers.advance(1);
    EXPECT_EQ(observer->events,
        (std::vector<std::pair<unsigned, std::string>> {{kLinkDown, "connection timed out"}}));
    EXPECT_FALSE(link->isConnected());
    // The given-up socket's connect event may still be queued: it changes nothing.
    pumpFor(100);
    EXPECT_EQ(observer->events.size(), 1u);
}

TEST_F(Link, UnresolvableName)
{
    link->connect("no-such-host.invalid", port);
    ASSERT_TRUE(pumpUntil([&] { return !observer->events.empty(); }, 20000));
    EXPECT_EQ(observer->events,
        (std::vector<std::pair<unsigned, std::string>> {
            {kLinkDown, "could not resolve no-such-host.invalid"}}));
}

// Closing while the name resolves ends the attempt for good.
TEST_F(Link, ClosedWhileResolvingStaysClosed)
{
    link->connect("localhost", port);
    link->close(false, "stop");
    pumpFor(700);
    u_long nonBlocking = 1;
    ioctlsocket(server, FIONBIO, &nonBlocking);
    SOCKET s = accept(server, nullptr, nullptr);
    EXPECT_EQ(s, INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
    EXPECT_FALSE(link->isConnected());
    for (auto const& e : observer->events)
        EXPECT_EQ(e.first, kLinkDown);
}

TEST_F(Link, ReleasedWhileResolvingIsDestroyedWhenTheResultArrives)
{
    LogCapture log;
    link->connect("localhost", port);
    releaseConnection();
    link = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return log.contains("~Connection"); }));
    EXPECT_TRUE(observer->events.empty());
}

TEST_F(Link, FlushingCloseWaitsForTheBytesAndReportsNoReason)
{
    connectUp();
    std::string chunk(60000, 'k');
    size_t sent = 0;
    while (link->getWriteBufferSize() == 0 && sent < (64u << 20)) {
        link->send(2, chunk.data(), unsigned(chunk.size()));
        sent += chunk.size();
    }
    ASSERT_GT(link->getWriteBufferSize(), 0u);
    size_t framed = (sent / chunk.size()) * (chunk.size() + 2 * ((chunk.size() + 254) / 255));
    link->close(true, "given");
    link->send(2, "late", 4);  // closing: dropped
    size_t got = 0;
    std::thread reader([&] {
        char buf[65536];
        int k;
        while ((k = recv(peer, buf, sizeof buf, 0)) > 0)
            got += size_t(k);
    });
    bool done = pumpUntil([&] { return observer->events.size() == 2; }, 20000);
    if (!done)
        shutdown(peer, SD_BOTH);
    reader.join();  // the link's close ends the stream
    ASSERT_TRUE(done);
    EXPECT_EQ(observer->events[1], (std::pair<unsigned, std::string> {kLinkDown, ""}));
    EXPECT_EQ(got, framed);
}

// While the link is up a crash report goes to its socket. Once the link
// closes, or is released without a close, its stream ends and a report must
// not go to the old handle, which the next socket may well have taken over.
TEST_F(Link, CrashSocketIsClearedWhenTheLinkCloses)
{
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "closed");
        if (release) {
            link = createConnection(false);
            observer->events.clear();
            link->addObserver(observer);
            closesocket(peer);
        }
        connectUp();
        writeCrashFrames("open", 4);
        EXPECT_EQ(readBytes(peer, 6), frameBytes(4, kChannelCrash, "open"));
        if (release) {
            releaseConnection();
            link = nullptr;
        } else {
            link->close(false, "done");
        }
        char byte;
        EXPECT_EQ(recv(peer, &byte, 1, 0), 0);  // the device sees the end of the stream

        SOCKET other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = loopback(port);
        ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        SOCKET otherPeer = accept(server, nullptr, nullptr);
        writeCrashFrames("late", 4);
        EXPECT_EQ(readBytes(otherPeer, 1, 300), "");
        closesocket(other);
        closesocket(otherPeer);
    }
}

TEST_F(Link, TakesOverASocketFromLinkParameters)
{
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(port);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    peer = accept(server, nullptr, nullptr);

    zq::message params;
    params.set(linkparam::kAddress, string("router"));
    params.set(linkparam::kPort, 8291u);
    params.set(linkparam::kSocket, static_cast<unsigned long long>(client));
    params.set(linkparam::kMac, false);
    Connection* taken = createConnectionFromMessage(params);
    ASSERT_EQ(taken, getConnection());
    Reference<LinkRecorder> watch = new LinkRecorder;
    taken->addObserver(watch);
    EXPECT_TRUE(taken->isConnected());
    EXPECT_EQ(taken->getAddress(), "router");
    ChannelRecorder rec;
    taken->addChannelListener(7, &rec);
    taken->send(2, "ab", 2);
    EXPECT_EQ(readBytes(peer, 4), frameBytes(2, 2, "ab"));
    sendAll(peer, frameBytes(1, 7, "z"));
    ASSERT_TRUE(pumpUntil([&] { return rec.frames.size() == 1; }));
    EXPECT_TRUE(watch->events.empty());

    zq::message saved = taken->saveParams();
    EXPECT_EQ(saved.get(linkparam::kAddress), "router");
    EXPECT_EQ(saved.get(linkparam::kPort), 8291u);
    EXPECT_EQ(saved.get(linkparam::kSocket), static_cast<unsigned long long>(client));
    EXPECT_FALSE(saved.get(linkparam::kMac, true));

    char const* pairs[4];
    taken->saveHandOff(pairs, false);
    EXPECT_STREQ(pairs[0], "rfile");
    EXPECT_EQ(std::string(pairs[1]), std::to_string(int(client)));
    EXPECT_STREQ(pairs[2], "rport");
    EXPECT_STREQ(pairs[3], "8291");
}

TEST_F(Link, RefusesImpossibleLinkParameters)
{
    struct Case {
        unsigned long long socket;
        unsigned port;
    } cases[] = {{0, 8291}, {~0ull, 8291}, {100, 70000}};
    for (Case const& c : cases) {
        zq::message params;
        params.set(linkparam::kSocket, c.socket);
        params.set(linkparam::kPort, c.port);
        LogCapture log;
        Connection* l = createConnectionFromMessage(params);
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(l->isConnected());
        EXPECT_TRUE(log.contains("ERROR: bad link parameters"));
    }
}

TEST(LinkErrors, SocketErrorTexts)
{
    struct {
        int code;
        char const* text;
    } cases[] = {{10049, "bad router address"}, {10050, "network is not up"},
        {10051, "network is unreachable"}, {10060, "no response"}, {10061, "connection refused"},
        {10065, "no route to host"}, {10054, "fatal error"}, {0, "fatal error"}};
    for (auto const& c : cases)
        EXPECT_EQ(socketErrorText(c.code), c.text) << c.code;
}

}  // namespace
