#include "api/connection/win/maclink.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mswsock.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/win/platform.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"
#include "qaw/platform/iphelper.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "core/timer.h"
#include "qaw/window/window.h"

namespace {

constexpr unsigned kSocketMessage = 0x8001;  // WM_APP + 1
constexpr unsigned kAdapterBufferSize = 32768;
// Datagrams taken per read event: a flood cannot hold the message loop; the
// next recvfrom re-arms the read event for what is left.
constexpr unsigned kReadsPerEvent = 64;

unsigned drawSessionId()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned mixed = (unsigned(rand()) << 8) ^ unsigned(rand()) ^ now.LowPart ^ (now.LowPart >> 16);
    return mixed & 0xFFFF;
}

void putOffset(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t getOffset(unsigned char const* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

MacAddress macFromBytes(vector<unsigned char> const& bytes)
{
    MacAddress mac = {};
    if (bytes.size() == sizeof mac.bytes)
        memcpy(mac.bytes, bytes.data(), sizeof mac.bytes);
    return mac;
}

vector<unsigned char> bytesOf(MacAddress const& mac)
{
    vector<unsigned char> bytes;
    bytes.assign(mac.bytes, mac.bytes + sizeof mac.bytes);
    return bytes;
}

}  // namespace

MacLinkSettings& macLinkSettings()
{
    static MacLinkSettings settings;
    return settings;
}

Connection* createWinMacConnection() { return new MacConnection(); }

MacConnection::MacConnection()
    : sock(kNoSocket),
      deviceMac(),
      sessionId(0),
      limitedBroadcast(true),
      closing(false),
      handedOver(false),
      interfaceIndex(0),
      sendOffset(0),
      receiveOffset(0),
      count(0),
      resendTimer(kNoTimer),
      connectTimer(kNoTimer),
      flushTimer(kNoTimer),
      reportTimer(kNoTimer)
{
    resendListener = newMemberListener(this, &MacConnection::onResend);
    connectListener = newMemberListener(this, &MacConnection::onConnectTimer);
    flushListener = newMemberListener(this, &MacConnection::onFlushTimer);
    reportListener = newMemberListener(this, &MacConnection::onReportTimer);
    socketWindow = createNullWindow(kSocketMessage, newMemberListener(this, &MacConnection::onSocketEvent));
    handOffNumbers[0] = 0;
}

MacConnection::~MacConnection()
{
    logStream << "~MacConnection" << endl;
    closeSocket();
    if (socketWindow)
        socketWindow->destroy();
    cancelTimer(resendTimer);
    cancelTimer(connectTimer);
    cancelTimer(flushTimer);
    cancelTimer(reportTimer);
}

IWindow* MacConnection::getSocketWindow() const { return socketWindow; }

// --- interfaces and the socket ----------------------------------------------

void MacConnection::loadInterfaces()
{
    interfaces.clear();
    MacLinkSettings const& settings = macLinkSettings();
    if (!settings.interfaces.empty()) {
        interfaces = settings.interfaces;
        return;
    }
    ULONG size = kAdapterBufferSize;
    IP_ADAPTER_ADDRESSES* list = static_cast<IP_ADAPTER_ADDRESSES*>(malloc(size));
    if (list && iphlpapi() &&
        iphlpapi()->GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_PREFIX, nullptr, list, &size) ==
            NO_ERROR) {
        for (IP_ADAPTER_ADDRESSES* a = list; a; a = a->Next) {
            MacAddress mac = {};
            unsigned n =
                a->PhysicalAddressLength < sizeof mac.bytes ? a->PhysicalAddressLength : sizeof mac.bytes;
            memcpy(mac.bytes, a->PhysicalAddress, n);
            if (mac.isZero() || !a->FirstPrefix)
                continue;
            sockaddr const* sa = a->FirstPrefix->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET)
                continue;
            uint32_t address = reinterpret_cast<sockaddr_in const*>(sa)->sin_addr.s_addr;
            ULONG length = a->FirstPrefix->PrefixLength;
            uint32_t hostBits = length >= 32 ? 0 : 0xFFFFFFFFu >> length;
            uint32_t broadcast = address | htonl(hostBits);
            logStream << unsigned(a->IfIndex) << ": " << (a->AdapterName ? a->AdapterName : "") << endl;
            logStream << "prefix=" << ipv4ToString(broadcast) << endl;
            interfaces.push_back(MacInterface {mac, broadcast});
        }
    }
    free(list);
    if (interfaces.empty())
        interfaces.push_back(MacInterface {kMacBroadcast, 0xFFFFFFFF});
}

MacInterface MacConnection::currentInterface() const
{
    if (interfaceIndex < interfaces.size())
        return interfaces[interfaceIndex];
    return MacInterface {kMacBroadcast, 0xFFFFFFFF};
}

bool MacConnection::openSocket()
{
    closeSocket();
    sendOffset = 0;
    receiveOffset = 0;
    // A partial frame of an earlier stream would swallow the new one's bytes.
    clearReadBuffer();
    lastChannel = 255;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        logStream << "could not create socket" << endl;
        return false;
    }
    sock = s;
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char const*>(&on), sizeof on) != 0) {
        logStream << "could not make socket broadcast" << endl;
        closeSocket();
        return false;
    }
    // A start packet to a port nobody listens on must not turn into a
    // receive error on the next read.
    BOOL report = FALSE;
    DWORD unused = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = macLinkSettings().bindAddress;
    local.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr const*>(&local), sizeof local) != 0) {
        logStream << "could not bind socket" << endl;
        closeSocket();
        return false;
    }
    watchSocket();
    return true;
}

void MacConnection::watchSocket()
{
    if (sock == kNoSocket || !socketWindow)
        return;
    WSAAsyncSelect(static_cast<SOCKET>(sock), socketWindow->getHandle(), kSocketMessage, FD_READ);
}

void MacConnection::closeSocket()
{
    if (sock == kNoSocket)
        return;
    SOCKET s = static_cast<SOCKET>(sock);
    if (socketWindow)
        WSAAsyncSelect(s, socketWindow->getHandle(), 0, 0);
    closesocket(s);
    sock = kNoSocket;
}

// --- sending -----------------------------------------------------------------

void MacConnection::writeHeader(unsigned char* packet, unsigned type, uint32_t offset)
{
    packet[0] = kMacPacketVersion;
    packet[1] = static_cast<unsigned char>(type);
    memcpy(packet + 2, currentInterface().mac.bytes, 6);
    memcpy(packet + 8, deviceMac.bytes, 6);
    // The session id is opaque to the device: our own memory order.
    uint16_t session = static_cast<uint16_t>(sessionId);
    memcpy(packet + 14, &session, 2);
    packet[16] = static_cast<unsigned char>(kMacPacketTag >> 8);
    packet[17] = static_cast<unsigned char>(kMacPacketTag);
    putOffset(packet + 18, offset);
}

void MacConnection::sendPacket(unsigned char const* packet, unsigned size)
{
    MacLinkSettings const& settings = macLinkSettings();
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(settings.port));
    to.sin_addr.s_addr = limitedBroadcast ? settings.limitedBroadcast : currentInterface().broadcast;
    int sent = SOCKET_ERROR;
    if (sock != kNoSocket)
        sent = sendto(static_cast<SOCKET>(sock), reinterpret_cast<char const*>(packet),
            static_cast<int>(size), 0, reinterpret_cast<sockaddr const*>(&to), sizeof to);
    if (sent != static_cast<int>(size))
        logStream << "sendto failed" << endl;
}

void MacConnection::sendStart()
{
    sendOffset = 0;
    inFlight.clear();
    writeBuffer.clear();
    cancelTimer(resendTimer);
    cancelTimer(flushTimer);
    unsigned char packet[kMacPacketHeader];
    writeHeader(packet, macStart, 0);
    sendPacket(packet, sizeof packet);
    restartTimer(connectTimer, macLinkSettings().connectInterval, connectListener);
}

void MacConnection::sendData(InFlight const& packet)
{
    // The write buffer starts with the oldest byte in flight.
    uint32_t position = packet.offset - inFlight[0].offset;
    ASSERT(packet.length <= kMacMaxPayload && position <= writeBuffer.size() &&
        packet.length <= writeBuffer.size() - position);
    unsigned char datagram[kMacMaxPacket];
    writeHeader(datagram, macData, packet.offset);
    memcpy(datagram + kMacPacketHeader, writeBuffer.data() + position, packet.length);
    sendPacket(datagram, kMacPacketHeader + packet.length);
    restartTimer(resendTimer, macLinkSettings().resendInterval, resendListener);
}

void MacConnection::sendAck()
{
    unsigned char packet[kMacPacketHeader];
    writeHeader(packet, macAck, receiveOffset);
    sendPacket(packet, sizeof packet);
}

void MacConnection::send(unsigned channel, void const* data, unsigned length)
{
    // While start packets are out, data would take offsets the device's
    // answer to the start packet is told apart by.
    if (sock == kNoSocket || closing || handedOver || connectTimer != kNoTimer)
        return;
    appendFrames(channel, static_cast<unsigned char const*>(data), length);
    if (flushTimer == kNoTimer)
        flushTimer = addTimer(macLinkSettings().flushDelay, flushListener, this, false);
}

void MacConnection::flush()
{
    cancelTimer(flushTimer);
    if (sock == kNoSocket || handedOver)
        return;
    if (inFlight.size() >= kMacWindowPackets)
        return;
    uint32_t inFlightBytes = 0;
    for (InFlight const& p : inFlight)
        inFlightBytes += p.length;
    size_t buffered = writeBuffer.size();
    if (inFlightBytes < buffered) {
        size_t left = buffered - inFlightBytes;
        InFlight next = {sendOffset, static_cast<uint32_t>(left < kMacMaxPayload ? left : kMacMaxPayload)};
        inFlight.push_back(next);
        sendData(next);
        sendOffset += next.length;
    } else if (inFlight.empty()) {
        cancelTimer(resendTimer);
        if (closing)
            close(false, string());
    }
}

// --- connecting and closing ---------------------------------------------------

void MacConnection::connect(string const& text, unsigned port)
{
    Reference<IConvertor> convertor = macAddressConvertor(true);
    if (!convertor->isValid(text)) {
        reportReason = string("bad mac address ") + text;
        restartTimer(reportTimer, 1, reportListener);
        return;
    }
    vector<unsigned char> bytes;
    convertor->fromString(&bytes, text);
    deviceMac = macFromBytes(bytes);
    address = text;
    loadInterfaces();
    interfaceIndex = 0;
    count = 0;
    limitedBroadcast = true;
    closing = false;
    handedOver = false;
    sessionId = drawSessionId();
    openSocket();
    sendStart();
}

void MacConnection::onConnectTimer(IEvent*)
{
    connectTimer = kNoTimer;
    auto hold = keepAlive(this);
    if (++interfaceIndex >= interfaces.size()) {
        limitedBroadcast = !limitedBroadcast;
        interfaceIndex = 0;
        if (++count >= kMacConnectRounds) {
            close(false, "Could not connect");
            return;
        }
    }
    openSocket();
    sendStart();
}

void MacConnection::onConnected()
{
    count = 0;
    writeBuffer.clear();
    inFlight.clear();
    cancelTimer(connectTimer);
    notifyObservers(kLinkUp, string());
}

void MacConnection::close(bool flush, string const& reason)
{
    if (flush && sock != kNoSocket && !writeBuffer.empty()) {
        closing = true;
        return;
    }
    closeSocket();
    // Frames still waiting must not reach listeners of a closed link.
    clearReadBuffer();
    cancelTimer(resendTimer);
    cancelTimer(connectTimer);
    cancelTimer(flushTimer);
    cancelTimer(reportTimer);
    notifyObservers(kLinkDown, reason);
}

void MacConnection::onReportTimer(IEvent*)
{
    reportTimer = kNoTimer;
    auto hold = keepAlive(this);
    notifyObservers(kLinkDown, reportReason);
}

// --- timers ----------------------------------------------------------------------

void MacConnection::restartTimer(unsigned& timer, unsigned milliseconds, EventListener* listener)
{
    cancelTimer(timer);
    timer = addTimer(milliseconds, listener, this, false);
}

void MacConnection::cancelTimer(unsigned& timer)
{
    if (timer == kNoTimer)
        return;
    removeTimerByID(timer);
    timer = kNoTimer;
}

void MacConnection::onFlushTimer(IEvent*)
{
    flushTimer = kNoTimer;
    auto hold = keepAlive(this);
    flush();
}

constexpr AssertPoint kResendWithoutPackets {"api/connection", 1009};

void MacConnection::onResend(IEvent*)
{
    resendTimer = kNoTimer;
    auto hold = keepAlive(this);
    logStream << "resend" << endl;
    if (inFlight.empty())
        assertFailed(kResendWithoutPackets);
    if (++count > kMacMaxResends) {
        close(false, "timed out");
        return;
    }
    for (unsigned i = 0; i < inFlight.size(); ++i) {
        InFlight packet = inFlight[i];
        sendData(packet);
    }
}

// --- receiving -----------------------------------------------------------------

void MacConnection::onSocketEvent(IEvent* event)
{
    MsgEvent* e = static_cast<MsgEvent*>(event);
    // Events of a socket replaced meanwhile are stale; a socket handed over
    // is the new owner's to read and to close.
    if (sock == kNoSocket || handedOver || static_cast<uintptr_t>(e->getMsg()) != sock)
        return;
    auto hold = keepAlive(this);
    LPARAM param = e->getParam();
    if (unsigned error = WSAGETSELECTERROR(param)) {
        close(false, socketErrorText(static_cast<int>(error)));
        return;
    }
    if (WSAGETSELECTEVENT(param) & FD_READ)
        readPackets();
}

bool MacConnection::accepts(unsigned char const* packet, unsigned size) const
{
    if (size < kMacPacketHeader || packet[0] != kMacPacketVersion)
        return false;
    if (memcmp(packet + 2, deviceMac.bytes, 6) != 0)
        return false;
    if (memcmp(packet + 8, currentInterface().mac.bytes, 6) != 0)
        return false;
    uint16_t session = static_cast<uint16_t>(sessionId);
    return memcmp(packet + 14, &session, 2) == 0;
}

void MacConnection::readPackets()
{
    unsigned char datagram[kMacMaxPacket];
    for (unsigned i = 0; i < kReadsPerEvent; ++i) {
        if (sock == kNoSocket || handedOver)
            return;
        sockaddr_in from;
        int fromLength = sizeof from;
        // A datagram longer than the largest packet fails with WSAEMSGSIZE
        // and is gone: it ends the loop like any other bad one.
        int got = recvfrom(static_cast<SOCKET>(sock), reinterpret_cast<char*>(datagram), sizeof datagram, 0,
            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got == SOCKET_ERROR || !accepts(datagram, static_cast<unsigned>(got)))
            return;
        handlePacket(datagram, static_cast<unsigned>(got));
    }
}

void MacConnection::handlePacket(unsigned char const* packet, unsigned size)
{
    unsigned type = packet[1];
    uint32_t offset = getOffset(packet + 18);
    if (type == macAck) {
        if (connectTimer != kNoTimer && offset == 0 && sendOffset == 0) {
            onConnected();
            return;
        }
        if (!inFlight.empty() && offset == inFlight[0].offset) {
            flush();
            return;
        }
        for (unsigned i = 0; i < inFlight.size(); ++i) {
            if (uint32_t(inFlight[i].offset + inFlight[i].length) != offset)
                continue;
            uint32_t acknowledged = offset - inFlight[0].offset;
            count = 0;
            writeBuffer.erase(writeBuffer.begin(), writeBuffer.begin() + acknowledged);
            inFlight.erase(inFlight.begin(), inFlight.begin() + i + 1);
            flush();
            return;
        }
        if (offset == sendOffset)
            return;
        logStream << "out of order ack seq " << offset << ", expected " << sendOffset << endl;
    } else if (type == macData) {
        unsigned length = size - kMacPacketHeader;
        // While a listener's message loop holds a full read buffer, data is
        // not taken: the acknowledgement of the offset still expected has
        // the device send it again later.
        if (offset == receiveOffset && !readBufferFull()) {
            receiveOffset += length;
            received(packet + kMacPacketHeader, length);
            // A listener may have closed the link or handed it over.
            if (sock == kNoSocket || handedOver)
                return;
        }
        if (static_cast<int32_t>(receiveOffset - offset) >= 0)
            sendAck();
        else
            logStream << "out of order data recvd seq=" << offset << ", expected=" << receiveOffset << endl;
    } else {
        logStream << "unknown type=" << type << endl;
    }
}

// --- taking the link to another process ---------------------------------------------

zq::message MacConnection::saveParams()
{
    zq::message params;
    params.set(linkparam::kAddress, address);
    params.set(linkparam::kDeviceMac, bytesOf(deviceMac));
    params.set(linkparam::kLocalMac, bytesOf(currentInterface().mac));
    params.set(linkparam::kSendOffset, sendOffset);
    params.set(linkparam::kReceiveOffset, receiveOffset);
    params.set(linkparam::kSessionId, sessionId);
    params.set(linkparam::kSocket, static_cast<unsigned long long>(sock));
    params.set(linkparam::kMac, true);
    params.set(linkparam::kLimitedBroadcast, limitedBroadcast);
    // The new owner resends what the device has not acknowledged, in the
    // same packets, so the device's offsets keep matching packet ends.
    params.set(linkparam::kPendingBytes, writeBuffer);
    vector<unsigned> packets;
    for (InFlight const& p : inFlight) {
        packets.push_back(p.offset);
        packets.push_back(p.length);
    }
    params.set(linkparam::kInFlight, packets);

    closing = true;
    handedOver = true;
    writeBuffer.clear();
    inFlight.clear();
    cancelTimer(resendTimer);
    cancelTimer(flushTimer);
    return params;
}

void MacConnection::initFromMessage(zq::message const& params)
{
    cancelTimer(resendTimer);
    cancelTimer(connectTimer);
    cancelTimer(flushTimer);
    cancelTimer(reportTimer);
    closeSocket();
    address = params.get(linkparam::kAddress);
    loadInterfaces();
    interfaceIndex = 0;
    MacAddress local = macFromBytes(params.get(linkparam::kLocalMac));
    for (unsigned i = 0; i < interfaces.size(); ++i) {
        if (interfaces[i].mac == local) {
            interfaceIndex = i;
            break;
        }
    }
    deviceMac = macFromBytes(params.get(linkparam::kDeviceMac));
    sendOffset = params.get(linkparam::kSendOffset, 0);
    receiveOffset = params.get(linkparam::kReceiveOffset, 0);
    sessionId = params.get(linkparam::kSessionId, 0) & 0xFFFF;
    limitedBroadcast = params.get(linkparam::kLimitedBroadcast, false);
    closing = false;
    handedOver = false;
    count = 0;
    sock = kNoSocket;
    if (params.has(linkparam::kSocket)) {
        unsigned long long handle = params.get(linkparam::kSocket);
        if (handle != 0xFFFFFFFFull && handle != ~0ull)
            sock = static_cast<uintptr_t>(handle);
    }
    watchSocket();

    // The previous owner's unacknowledged bytes: its packets in flight, then
    // bytes it had not sent. They must end at the send offset, in at most a
    // window of whole packets, or they cannot be placed in the stream.
    writeBuffer.clear();
    inFlight.clear();
    vector<unsigned char> pending = params.get(linkparam::kPendingBytes);
    vector<unsigned> packets = params.get(linkparam::kInFlight);
    bool fits = packets.size() % 2 == 0 && packets.size() / 2 <= kMacWindowPackets;
    uint64_t total = 0;
    for (size_t i = 0; fits && i < packets.size(); i += 2) {
        uint32_t length = packets[i + 1];
        fits = length >= 1 && length <= kMacMaxPayload &&
            (i == 0 || packets[i] == uint32_t(packets[i - 2] + packets[i - 1]));
        total += length;
    }
    if (fits && !packets.empty())
        fits = uint32_t(packets[packets.size() - 2] + packets.back()) == sendOffset;
    if (fits)
        fits = total <= pending.size();
    if (!fits) {
        logStream << "MacConnection: unusable pending bytes dropped" << endl;
        return;
    }
    writeBuffer = pending;
    for (size_t i = 0; i < packets.size(); i += 2)
        inFlight.push_back(InFlight {packets[i], packets[i + 1]});
    if (sock == kNoSocket)
        return;
    for (unsigned i = 0; i < inFlight.size(); ++i) {
        InFlight packet = inFlight[i];
        sendData(packet);
    }
    if (total < writeBuffer.size())
        flushTimer = addTimer(macLinkSettings().flushDelay, flushListener, this, false);
}

void MacConnection::saveHandOff(char const* pairs[4], bool release)
{
    snprintf(handOffNumbers, sizeof handOffNumbers, "%d,%d,%d,%d", static_cast<int>(sock),
        static_cast<int>(sendOffset), static_cast<int>(receiveOffset), static_cast<int>(sessionId));
    string mac = currentInterface().mac.toString();
    snprintf(handOffText[1], sizeof handOffText[1], "%s", mac.c_str());
    pairs[0] = "macrfile";
    pairs[1] = handOffNumbers;
    pairs[2] = "srcaddr";
    pairs[3] = handOffText[1];
    if (!release)
        return;
    logStream << "MacConnection release socket" << endl;
    if (sock != kNoSocket && socketWindow)
        WSAAsyncSelect(static_cast<SOCKET>(sock), socketWindow->getHandle(), 0, 0);
    sock = kNoSocket;
    if (socketWindow) {
        socketWindow->destroy();
        socketWindow = nullptr;
    }
    cancelTimer(resendTimer);
    cancelTimer(connectTimer);
    cancelTimer(flushTimer);
    cancelTimer(reportTimer);
}
