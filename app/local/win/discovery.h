// Discovery: the local service [0, 3] that finds devices on the local
// networks with the neighbour discovery protocol (UDP port 5678) and keeps
// one object per (MAC address, IP address) pair. It scans only while someone
// is subscribed: a scan sends one request (4 zero bytes) to every IPv4
// broadcast address and to ff02::1, listens for 2400 ms, then waits 30 to
// 33 s before the next scan. Neighbours stay across scans; Refresh (command
// 1) drops them and scans at once.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "app/local/localservice.h"
#include "core/message.h"

class IWindow;

class Discovery : public LocalService {
public:
    Discovery();
    ~Discovery() override;

    void start() override;
    void stop() override;
    void handleOther(zq::message& reply, zq::message const& request, unsigned command) override;

    // Scans now, dropping every neighbour.
    void refresh();
    // One reply from sender; answers whether it gave a neighbour.
    bool handleReply(
        unsigned char const* data, size_t length, zq::addr6 const& sender, unsigned scope, bool ipv6);
    bool isScanning() const { return listen4 != INVALID_SOCKET; }

private:
    void scan();
    void send();
    void closeScan(bool planNext);
    void closeSockets();
    void receive(SOCKET s, bool ipv6);
    unsigned findNeighbour(zq::message const& neighbour) const;
    static string neighbourKey(zq::message const& neighbour);
    void onTimer(IEvent* event);
    void onSocket4(IEvent* event);
    void onSocket6(IEvent* event);
    void removeTimers();

    SOCKET listen4;
    SOCKET listen6;
    vector<SOCKET> perInterface;
    Reference<EventListener> timerListener;
    Reference<EventListener> socket4Listener;
    Reference<EventListener> socket6Listener;
    Reference<IWindow> window4;
    Reference<IWindow> window6;
    unsigned scanEndTimer;
    unsigned rescanTimer;
    // MAC and address (22 bytes) to the neighbour's id; the id to its key
    // and when it was last heard; when each was last heard to its id.
    struct Heard {
        string key;
        uint64_t when;
    };
    map<string, unsigned> byMacAndAddress;
    map<unsigned, Heard> heard;
    map<uint64_t, unsigned> byLastHeard;
    uint64_t replies = 0;
};

// At most this many neighbours are kept; a newcomer takes the place of the
// one heard from longest ago, so that a host answering for made-up MACs
// cannot keep real neighbours out.
constexpr unsigned kMaxNeighbours = 4096;
// Datagrams read for one read notification; the rest wait for the next turn.
constexpr unsigned kReadsPerEvent = 64;
constexpr unsigned kScanWindow = 2400;
// A timer's message comes after every posted and paint message.
constexpr unsigned kFirstScanDelay = 1;
constexpr unsigned kBindRetry = 500;
constexpr unsigned kRescanBase = 30000;
constexpr unsigned kRescanSpread = 3000;

// IPv4 broadcast addresses of the interfaces (network byte order), or
// 255.255.255.255 alone when there are none.
vector<unsigned long> broadcastAddresses();
