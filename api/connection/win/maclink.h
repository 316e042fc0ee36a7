// The device link by MAC address: the link's byte stream in UDP datagrams
// broadcast to port 20561, for devices without a usable IP configuration.
//
// Packet: [version 1][type 0 start, 1 data, 2 ack][source MAC][destination
// MAC][session id, 2 bytes as the program holds them][tag 0F 90][offset, u32
// big-endian][payload, data only, at most 1450 bytes]. Data carries the
// stream offset of its first byte, an acknowledgement the next offset its
// sender expects. At most 16 data packets are unacknowledged at a time.
#pragma once

#include <stdint.h>

#include "api/connection/connection.h"
#include "core/address.h"
#include "core/timer.h"

class IWindow;

constexpr unsigned kMacPacketHeader = 22;
constexpr unsigned kMacMaxPayload = 1450;
constexpr unsigned kMacMaxPacket = kMacPacketHeader + kMacMaxPayload;
constexpr unsigned kMacWindowPackets = 16;
constexpr unsigned kMacPacketVersion = 1;
constexpr unsigned kMacPacketTag = 3984;
enum MacPacketType : unsigned char { macStart = 0, macData = 1, macAck = 2 };

// Start packets go round every interface this many times before giving up;
// resends without progress allowed before the link times out.
constexpr unsigned kMacConnectRounds = 10;
constexpr unsigned kMacMaxResends = 30;

// A local interface: its MAC and its IPv4 broadcast address (network order).
struct MacInterface {
    MacAddress mac;
    uint32_t broadcast;
};

// Where and how fast the link talks. The defaults are the device's; tests
// point the link at a loopback peer, give it made-up interfaces and shorten
// the intervals.
struct MacLinkSettings {
    unsigned connectInterval = 100;          // ms between start packets
    unsigned resendInterval = 100;           // ms without an acknowledgement before resending
    unsigned flushDelay = 1;                 // ms from a send to its data packet
    unsigned port = kMacLinkPort;            // the device's UDP port
    uint32_t limitedBroadcast = 0xFFFFFFFF;  // 255.255.255.255, network order
    uint32_t bindAddress = 0;                // 0.0.0.0
    // When not empty, used in place of the system's adapters.
    vector<MacInterface> interfaces;
};
MacLinkSettings& macLinkSettings();

// Link parameter fields beyond those of connection.h: the bytes the link has
// not had acknowledged, and its packets in flight as offset/length pairs, so
// that a link taken over by another process loses nothing.
namespace linkparam {
constexpr zq::raw_id kPendingBytes(11);
constexpr zq::u32_array_id kInFlight(12);
}  // namespace linkparam

class MacConnection : public Connection {
public:
    MacConnection();
    ~MacConnection() override;

    string getAddress() override { return address; }
    unsigned getPort() override { return kMacLinkPort; }
    // The MAC the link takes packets from: a MAC link's device is its MAC.
    string peer() override { return sock == kNoSocket ? string() : deviceMac.toString(); }
    // Text that is not a MAC address opens nothing; observers hear state 0
    // with "bad mac address " and the text.
    void connect(string const& address, unsigned port) override;
    void close(bool flush, string const& reason) override;
    // Also ends this link's sending: the new owner of the socket goes on.
    zq::message saveParams() override;
    bool isConnected() override { return sock != kNoSocket; }
    void send(unsigned channel, void const* data, unsigned length) override;
    void saveHandOff(char const* pairs[4], bool release) override;
    void initFromMessage(zq::message const& params) override;

    struct InFlight {
        uint32_t offset;
        uint32_t length;
    };

    // State, for tests.
    vector<MacInterface> const& getInterfaces() const { return interfaces; }
    unsigned getInterfaceIndex() const { return interfaceIndex; }
    MacAddress getDeviceMac() const { return deviceMac; }
    unsigned getSessionId() const { return sessionId; }
    vector<InFlight> const& getInFlight() const { return inFlight; }
    uint32_t getSendOffset() const { return sendOffset; }
    uint32_t getReceiveOffset() const { return receiveOffset; }
    bool isLimitedBroadcast() const { return limitedBroadcast; }
    bool isClosing() const { return closing; }
    uintptr_t getSocket() const { return sock; }
    IWindow* getSocketWindow() const;

    static constexpr uintptr_t kNoSocket = ~uintptr_t(0);

private:
    void loadInterfaces();
    MacInterface currentInterface() const;
    bool openSocket();
    void closeSocket();
    void watchSocket();
    void writeHeader(unsigned char* packet, unsigned type, uint32_t offset);
    void sendPacket(unsigned char const* packet, unsigned size);
    void sendStart();
    void sendData(InFlight const& packet);
    void sendAck();
    void onConnected();
    void flush();
    bool accepts(unsigned char const* packet, unsigned size) const;
    void readPackets();
    void handlePacket(unsigned char const* packet, unsigned size);
    void restartTimer(unsigned& timer, unsigned milliseconds, EventListener* listener);
    void cancelTimer(unsigned& timer);

    void onSocketEvent(IEvent* event);
    void onConnectTimer(IEvent* event);
    void onResend(IEvent* event);
    void onFlushTimer(IEvent* event);
    void onReportTimer(IEvent* event);

    Reference<IWindow> socketWindow;
    uintptr_t sock;
    vector<MacInterface> interfaces;
    MacAddress deviceMac;
    unsigned sessionId;
    vector<InFlight> inFlight;
    string address;
    bool limitedBroadcast;
    bool closing;
    // After saveParams: the socket belongs to the new owner; nothing more
    // is taken from it here.
    bool handedOver;
    unsigned interfaceIndex;
    uint32_t sendOffset;
    uint32_t receiveOffset;
    unsigned count;
    Reference<EventListener> resendListener;
    unsigned resendTimer;
    Reference<EventListener> connectListener;
    unsigned connectTimer;
    Reference<EventListener> flushListener;
    unsigned flushTimer;
    // A failure found before any packet went out, told to observers from
    // the message loop like every other link failure.
    Reference<EventListener> reportListener;
    unsigned reportTimer;
    string reportReason;
    // "%d,%d,%d,%d" of the hand-off: four numbers need more than the base's
    // buffer holds.
    char handOffNumbers[64];
};
