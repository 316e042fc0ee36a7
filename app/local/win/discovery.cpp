// Neighbour discovery: scans, sockets, timers and the neighbour objects.
#include "app/local/win/discovery.h"

#include <iphlpapi.h>
#include <stdlib.h>

#include "app/local/neighbourreply.h"
#include "core/stream.h"
#include "qaw/platform/iphelper.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "core/timer.h"
#include "qaw/window/window.h"

namespace {

// Runs the neighbour search as a cycle driven by timers and window messages. A scan opens the
// sockets, plans its own end and sends the requests; replies arrive as socket messages and are
// read, parsed and stored as objects. When the scan ends, the sockets close and the next one is
// planned. Three maps index the stored neighbours by key, by id and by order of last reply, and
// they must change together with the object store.
constexpr unsigned kSocketMessage = 0x8001;
// Only the addresses of these two matter: they tell the timers apart, as both use the same
// listener.
int scanEndCookie, rescanCookie;

// Call it straight after the failed call, since another Winsock call can replace the error code.
void logStep(char const* step) { logStream << step << ": " << WSAGetLastError() << endl; }

// Resetting the variable makes a second close harmless, and for listen4 it also makes isScanning
// answer false.
void closeSocket(SOCKET& s)
{
    if (s != INVALID_SOCKET)
        closesocket(s);
    s = INVALID_SOCKET;
}

// The read loop in receive depends on this: once no datagram is left, recvfrom has to fail at once
// instead of blocking the window's thread.
bool nonBlocking(SOCKET s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

unsigned char const kRequest[4] = {0, 0, 0, 0};

}  // namespace

// Works out one address per adapter from its first prefix. If the adapter query fails, for
// instance because the buffer is too small, the list stays empty and the general broadcast address
// is used.
vector<unsigned long> broadcastAddresses()
{
    vector<unsigned long> out;
    ULONG size = 32 * 1024;
    vector<unsigned char> buffer(size, 0);
    auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.begin());
    if (iphlpapi() &&
        iphlpapi()->GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_PREFIX, nullptr, adapters, &size) ==
            NO_ERROR) {
        for (IP_ADAPTER_ADDRESSES* a = adapters; a; a = a->Next) {
            IP_ADAPTER_PREFIX* p = a->FirstPrefix;
            if (!p || !p->Address.lpSockaddr || p->Address.lpSockaddr->sa_family != AF_INET ||
                p->PrefixLength > 32)
                continue;
            unsigned long addr =
                ntohl(reinterpret_cast<sockaddr_in*>(p->Address.lpSockaddr)->sin_addr.s_addr);
            unsigned long mask = p->PrefixLength ? 0xFFFFFFFFul << (32 - p->PrefixLength) & 0xFFFFFFFFul : 0;
            out.push_back(htonl((addr | ~mask) & 0xFFFFFFFFul));
        }
    }
    if (out.empty())
        out.push_back(htonl(INADDR_BROADCAST));
    return out;
}

Discovery::Discovery()
    : LocalService(kDiscoveryId),
      listen4(INVALID_SOCKET),
      listen6(INVALID_SOCKET),
      scanEndTimer(kNoTimer),
      rescanTimer(kNoTimer)
{
    timerListener = newMemberListener(this, &Discovery::onTimer);
    socket4Listener = newMemberListener(this, &Discovery::onSocket4);
    socket6Listener = newMemberListener(this, &Discovery::onSocket6);
}

Discovery::~Discovery()
{
    logStream << "~Discovery" << endl;
    // Closes the sockets before the windows that receive their messages go. The windows outlive an
    // ordinary stop and are used again by the next scan.
    stop();
    if (window4)
        window4->destroy();
    if (window6)
        window6->destroy();
}

void Discovery::start()
{
    logStream << " discovery started" << endl;
    // The first subscriber is the connect window's list, started once the
    // window has been painted; the scan waits for the paints that its start
    // caused. Its sockets, the interface list from another process and the
    // libraries it loads would otherwise come between the window's first
    // paint and its last, and a scan whose port is taken costs next to
    // nothing, one that opens its sockets tens of milliseconds.
    rescanTimer = addTimer(kFirstScanDelay, timerListener, &rescanCookie, false);
}

void Discovery::stop()
{
    logStream << "discovery stopped" << endl;
    closeSockets();
    removeTimers();
}

void Discovery::removeTimers()
{
    removeTimer(timerListener, &scanEndCookie);
    removeTimer(timerListener, &rescanCookie);
    scanEndTimer = rescanTimer = kNoTimer;
}

void Discovery::handleOther(zq::message& reply, zq::message const& request, unsigned command)
{
    if (command == 1)
        refresh();
    else
        LocalService::handleOther(reply, request, command);
}

void Discovery::refresh()
{
    closeSockets();
    removeTimers();
    // The ids are collected first because removeObject erases from the very container being
    // walked. Removing one by one also tells subscribers of each lost neighbour, which
    // clearObjects would not.
    vector<unsigned> ids;
    for (auto const& e : getObjects())
        ids.push_back(e.first);
    for (unsigned id : ids)
        removeObject(id);
    byMacAndAddress.clear();
    heard.clear();
    byLastHeard.clear();
    scan();
}

// Without the IPv4 listening socket there is no scan. The per-interface sockets and IPv6 are
// extras: a failure there is logged and the scan goes on with what is left.
void Discovery::scan()
{
    logStream << "rescaning" << endl;
    closeSockets();
    listen4 = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (listen4 == INVALID_SOCKET) {
        logStep("socket");
        return;
    }
    nonBlocking(listen4);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(kNeighbourPort);
    // Fails when another program holds the port. No scan end is planned then, only another try
    // after 500 ms.
    if (bind(listen4, reinterpret_cast<sockaddr*>(&any), sizeof any)) {
        logStep("bind");
        closeSocket(listen4);
        rescanTimer = addTimer(kBindRetry, timerListener, &rescanCookie, false);
        return;
    }
    BOOL on = TRUE;
    setsockopt(listen4, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char const*>(&on), sizeof on);

    for (unsigned long address : broadcastAddresses()) {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET) {
            logStep("socket");
            continue;
        }
        nonBlocking(s);
        // Has to come before connect: Winsock refuses to connect a datagram socket to a broadcast
        // address without this option.
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char const*>(&on), sizeof on);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(kNeighbourPort);
        to.sin_addr.s_addr = address;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
        logStream << "connecting to " << text << endl;
        if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to)) {
            logStep("connect");
            closesocket(s);
            continue;
        }
        // These sockets only send. Read notifications are requested for listen4 and listen6 alone,
        // so a reply is seen only if it reaches the discovery port.
        perInterface.push_back(s);
    }

    listen6 = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    if (listen6 != INVALID_SOCKET) {
        nonBlocking(listen6);
        sockaddr_in6 any6 = {};
        any6.sin6_family = AF_INET6;
        any6.sin6_port = htons(kNeighbourPort);
        // The interface index stays 0, which leaves the choice of interface for the group to the
        // system.
        ipv6_mreq group = {};
        inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
        if (bind(listen6, reinterpret_cast<sockaddr*>(&any6), sizeof any6)) {
            logStep("bind6");
            closeSocket(listen6);
        } else if (setsockopt(listen6, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                       reinterpret_cast<char const*>(&group), sizeof group)) {
            logStep("IPV6_ADD_MEMBERSHIP");
            closeSocket(listen6);
        }
    }

    // The socket windows wait for the first scan, as the sockets do.
    if (!window4)
        window4 = createNullWindow(kSocketMessage, socket4Listener);
    if (!window6)
        window6 = createNullWindow(kSocketMessage, socket6Listener);
    // From here on arriving datagrams are announced as messages to the hidden window, so they are
    // read from the message loop.
    WSAAsyncSelect(listen4, window4->getHandle(), kSocketMessage, FD_READ);
    if (listen6 != INVALID_SOCKET)
        WSAAsyncSelect(listen6, window6->getHandle(), kSocketMessage, FD_READ);
    scanEndTimer = addTimer(kScanWindow, timerListener, &scanEndCookie, false);
    send();
}

// Sends the same request by each open route; a failure on one is logged and does not stop the
// others.
void Discovery::send()
{
    sockaddr_in all = {};
    all.sin_family = AF_INET;
    all.sin_port = htons(kNeighbourPort);
    all.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (sendto(listen4, reinterpret_cast<char const*>(kRequest), sizeof kRequest, 0,
            reinterpret_cast<sockaddr*>(&all), sizeof all) < 0)
        errorStream << "sendto old: " << WSAGetLastError() << endl;
    for (SOCKET s : perInterface)
        if (::send(s, reinterpret_cast<char const*>(kRequest), sizeof kRequest, 0) < 0)
            logStep("sendto");
    if (listen6 != INVALID_SOCKET) {
        sockaddr_in6 to = {};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(kNeighbourPort);
        inet_pton(AF_INET6, "ff02::1", &to.sin6_addr);
        if (sendto(listen6, reinterpret_cast<char const*>(kRequest), sizeof kRequest, 0,
                reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            logStep("sendto6");
    }
}

void Discovery::closeSockets()
{
    for (SOCKET& s : perInterface)
        closeSocket(s);
    perInterface.clear();
    closeSocket(listen4);
    closeSocket(listen6);
}

// The delay is 30000 to 32999 ms: if rand() gives 7000, the remainder by 3000 is 1000 and the next
// scan starts after 31000 ms.
void Discovery::closeScan(bool planNext)
{
    closeSockets();
    if (planNext)
        rescanTimer =
            addTimer(kRescanBase + unsigned(rand()) % kRescanSpread, timerListener, &rescanCookie, false);
}

void Discovery::onTimer(IEvent* event)
{
    void* cookie = static_cast<TimerEvent*>(event)->getCookie();
    if (cookie == &scanEndCookie) {
        scanEndTimer = kNoTimer;
        closeScan(true);
    } else if (cookie == &rescanCookie) {
        // Cleared before scan, which may store a new timer here when the port is taken; clearing
        // it afterwards would lose that one.
        rescanTimer = kNoTimer;
        scan();
    }
}

void Discovery::onSocket4(IEvent*) { receive(listen4, false); }

void Discovery::onSocket6(IEvent*) { receive(listen6, true); }

void Discovery::receive(SOCKET s, bool ipv6)
{
    // A message posted before the sockets were closed can still arrive afterwards.
    if (s == INVALID_SOCKET)
        return;
    unsigned char buffer[kMaxReply];
    for (unsigned i = 0; i < kReadsPerEvent; ++i) {
        sockaddr_storage from = {};
        int fromLength = sizeof from;
        int n = recvfrom(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
            reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Ends the turn when nothing is waiting, and also on an empty datagram or one larger than
        // the buffer, which Winsock reports as an error.
        if (n <= 0)
            return;
        zq::addr6 sender = {};
        unsigned scope = 0;
        if (from.ss_family == AF_INET6) {
            auto const* a = reinterpret_cast<sockaddr_in6 const*>(&from);
            memcpy(sender.bytes, &a->sin6_addr, 16);
            scope = a->sin6_scope_id;
        } else {
            auto const* a = reinterpret_cast<sockaddr_in const*>(&from);
            sender.bytes[10] = sender.bytes[11] = 0xFF;
            memcpy(sender.bytes + 12, &a->sin_addr, 4);
        }
        // A datagram that gives no neighbour ends the turn. Our own request heard back is one: 4
        // bytes of header and no MAC. Calling recvfrom enables the notification again, so
        // datagrams still waiting bring another message.
        if (!handleReply(buffer, size_t(n), sender, scope, ipv6))
            return;
    }
}

bool Discovery::handleReply(
    unsigned char const* data, size_t length, zq::addr6 const& sender, unsigned scope, bool ipv6)
{
    zq::message neighbour;
    if (!neighbourFromReply(data, length, sender, scope, ipv6, neighbour))
        return false;
    string key = neighbourKey(neighbour);
    unsigned id = findNeighbour(neighbour);
    // 0 stands for not found; the object store numbers from 1 and never hands out 0.
    if (id) {
        updateObject(id, neighbour);
        // The old place in the order must go, or a neighbour heard just now could still be evicted
        // as the oldest.
        byLastHeard.erase(heard.get(id)->when);
    } else {
        if (getObjects().size() >= kMaxNeighbours && !byLastHeard.empty()) {
            // The lowest number is the neighbour silent for longest. After replies from A, B and A
            // again, A has moved from 1 to 3, so B at 2 goes first.
            unsigned oldest = byLastHeard.begin()->second;
            byLastHeard.erase(byLastHeard.begin());
            // The key is read from heard, so this line must come before heard.erase.
            byMacAndAddress.erase(heard.get(oldest)->key);
            heard.erase(oldest);
            removeObject(oldest);
        }
        id = addObject(neighbour);
        byMacAndAddress.insert(key, id);
    }
    // A counter is used instead of a clock, so that no two replies share a place in byLastHeard.
    heard[id] = Heard {key, ++replies};
    byLastHeard.insert(replies, id);
    return true;
}

// neighbourFromReply accepts only 6-byte MACs, so the parts have fixed lengths and need no
// separator. The scope is not part of the key: a reply that differs only there updates the same
// neighbour.
string Discovery::neighbourKey(zq::message const& neighbour)
{
    zq::bytes const& mac = neighbour.getRawRef(nbr::Mac);
    zq::addr6 const& address = neighbour.getAddr6Ref(nbr::Address);
    string key(reinterpret_cast<char const*>(mac.begin()), uint32_t(mac.size()));
    key.append(reinterpret_cast<char const*>(address.bytes), 16);
    return key;
}

unsigned Discovery::findNeighbour(zq::message const& neighbour) const
{
    unsigned const* id = byMacAndAddress.get(neighbourKey(neighbour));
    return id ? *id : 0;
}
