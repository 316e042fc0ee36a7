// The device link: byte channels multiplexed into link frames over one
// transport (TCP, or UDP by MAC address; see platform.h), with channel
// listeners, observers told when the link comes up or goes down, and traffic
// activity reports. One link is current for the whole process.
//
// Link frame: [payload length 0-255][channel 0-254, or 0xFF: continuation of
// the previous frame's channel][payload]. A send of L bytes on channel c is a
// frame on c with min(L, 255) bytes followed by continuation frames.
#pragma once

#include "core/base.h"
#include "core/list.h"
#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"

// Link channels.
constexpr unsigned kChannelFiles = 2;     // description and file download
constexpr unsigned kChannelSession3 = 3;  // counted as a session channel; unused
constexpr unsigned kChannelCrash = 4;     // crash report (written by the crash filter)
constexpr unsigned kChannelLegacy = 5;    // legacy secure channel
constexpr unsigned kChannelSecure = 6;    // secure session
constexpr unsigned kChannelContinuation = 0xFF;
constexpr unsigned kMaxFramePayload = 255;

// While a listener runs a message loop its deframe round holds the read
// buffer, and what the transport reads meanwhile waits there: past this many
// bytes the transport stops reading (the device waits) until the round is
// over. Outside such a round the buffer holds at most one partial frame.
constexpr size_t kReadBufferLimit = 256 * 1024;

constexpr unsigned kDefaultTcpPort = 8291;
constexpr unsigned kMacLinkPort = 20561;

// Link states in LinkEvent.
constexpr unsigned kLinkDown = 0;
constexpr unsigned kLinkUp = 1;

// Receives the frames of one channel. Not owned by the link.
class IChannelListener {
public:
    // channel is the channel byte as received (0xFF for a continuation).
    virtual void onData(unsigned channel, unsigned char const* data, unsigned length) = 0;
    virtual ~IChannelListener() {}
};

// Given to observers: state 1 the link is up, 0 it is down or could not be
// made; reason is empty when there is nothing to say.
class LinkEvent : public IEvent {
public:
    LinkEvent(unsigned state, string const& reason) : state(state), reason(reason) {}
    virtual unsigned getState() const { return state; }
    virtual string getReason() const { return reason; }

private:
    unsigned state;
    string reason;
};

// Given to the activity listener: traffic level 0 to 100.
class ActivityEvent : public IEvent {
public:
    explicit ActivityEvent(unsigned level) : level(level) {}
    virtual unsigned getLevel() const { return level; }

private:
    unsigned level;
};

// Intervals of the links in milliseconds; tests shorten them.
struct LinkTimings {
    unsigned connectTimeout = 10000;  // per TCP address tried
    unsigned activityTick = 200;
};
LinkTimings& linkTimings();

// Link parameter message fields (namespace 0), written by saveParams and read
// by initFromMessage / createConnectionFromMessage.
namespace linkparam {
constexpr zq::string_id kAddress(1);
constexpr zq::u32_id kPort(2);
constexpr zq::u64_id kSocket(3);
constexpr zq::bool_id kMac(4);
constexpr zq::raw_id kDeviceMac(5);
constexpr zq::raw_id kLocalMac(6);
constexpr zq::u32_id kSendOffset(7);
constexpr zq::u32_id kReceiveOffset(8);
constexpr zq::u32_id kSessionId(9);
constexpr zq::bool_id kLimitedBroadcast(10);
// A TCP socket duplicated for the process that reads the message (the
// system's socket description); taken before field 3.
constexpr zq::raw_id kSocketInfo(11);
}  // namespace linkparam

class Connection : public virtual IBase {
public:
    Connection();
    ~Connection() override;
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    virtual string getAddress() = 0;
    virtual unsigned getPort() = 0;
    // Who the link reached, whatever text named it: a TCP link the address
    // it connected to and its port as endpointText writes them, a link by
    // MAC address the device's MAC ("00:0C:42:AA:BB:CC"). Empty while no
    // link is up, and for a link that cannot tell.
    virtual string peer() { return string(); }
    // Starts the link; observers hear state 1 when it is up or state 0 with
    // a reason when it cannot be made. port 0 keeps the current port.
    virtual void connect(string const& address, unsigned port) = 0;
    // Closes the link and tells observers state 0 with reason. With flush
    // and bytes still waiting, new sends are dropped at once and the link
    // closes (reason empty) once the bytes are out.
    virtual void close(bool flush, string const& reason) = 0;
    virtual zq::message saveParams() = 0;
    // A socket is open.
    virtual bool isConnected() = 0;
    // Some channel listener is on channel 3, 5 or 6.
    virtual bool hasSessionChannel();
    // Only the first listener registered for a channel receives its frames.
    virtual void addChannelListener(unsigned channel, IChannelListener* listener);
    virtual void removeChannelListener(unsigned channel, IChannelListener* listener);
    // Frames the bytes onto channel; dropped while the link is down or closing.
    virtual void send(unsigned channel, void const* data, unsigned length) = 0;
    // Observers receive LinkEvents; they may remove themselves or release
    // the link from inside the call.
    virtual void addObserver(EventListener* listener);
    virtual void removeObserver(EventListener* listener);
    // ActivityEvents every tick while there is traffic, and one level 0 when
    // it stops. Null stops the reports at the next tick.
    virtual void setActivityListener(EventListener* listener);
    virtual void resetActivity(EventListener* listener);
    // The hand-off pairs for a child process: four texts (name, value, name,
    // value) that stay valid until the next call. With release the socket is
    // left open for the child and this link stops watching it.
    virtual void saveHandOff(char const* pairs[4], bool release) = 0;
    // Takes over a link described by a link parameter message; the link is
    // simply up, no observer is told.
    virtual void initFromMessage(zq::message const& params) = 0;

    // Counts, for tests and the activity report.
    unsigned getDeliveredFrames() const { return deliveredFrames; }
    unsigned getLastChannel() const { return lastChannel; }
    unsigned getWriteBufferSize() const { return static_cast<unsigned>(writeBuffer.size()); }
    unsigned getReadBufferSize() const { return static_cast<unsigned>(readBuffer.size() + lateBytes.size()); }

protected:
    // Appends the link frames of one send to the write buffer.
    void appendFrames(unsigned channel, unsigned char const* data, unsigned length);
    // Bytes the transport read: delivers every frame they complete and keeps
    // a partial one for the next read. The listeners are handed the bytes
    // where they lie: they must stay as they are until this returns, so a
    // transport that reads while a round runs (deframing, a listener's
    // message loop) reads into other memory.
    void received(unsigned char const* data, size_t length);
    // Drops every byte read and not yet delivered (the link is closing).
    void clearReadBuffer()
    {
        readBuffer.clear();
        lateBytes.clear();
        ++readGeneration;
    }
    // The transport reads no more until a deframe round has taken the bytes.
    bool readBufferFull() const { return readBuffer.size() + lateBytes.size() >= kReadBufferLimit; }
    // Hands every complete frame of bytes to its listener; the length of
    // those frames. Stops after a call that cleared the read buffer.
    size_t deframe(unsigned char const* bytes, size_t size);
    void endClosedRound();
    // The first listener registered for channel, or null.
    IChannelListener* listenerOf(unsigned channel) const;
    // Gives a LinkEvent to every observer; the link stays alive for the round.
    void notifyObservers(unsigned state, string const& reason);
    void onActivityTick(IEvent* event);

    struct ChannelEntry {
        unsigned channel;
        IChannelListener* listener;
    };

    unsigned lastChannel;
    vector<ChannelEntry> channelListeners;
    unsigned deliveredFrames;
    unsigned framesAtLastReport;
    bool active;
    list<Reference<EventListener>> observers;
    Reference<EventListener> activityTickListener;
    Reference<EventListener> activityListener;
    vector<unsigned char> readBuffer;
    // What the transport reads while a deframe round runs: listeners are
    // handed their payload where it lies in the read buffer, which must not
    // move under them.
    vector<unsigned char> lateBytes;
    vector<unsigned char> writeBuffer;
    // A deframe round is running (a listener may pump messages).
    bool deframing;
    // Counts clearReadBuffer calls: a round learns that a listener closed.
    unsigned readGeneration = 0;
    // Backing store of the texts saveHandOff returns.
    char handOffText[2][32];
};

// The current link, or null.
Connection* getConnection();
// Makes a MAC-address link (mac) or a TCP link the current one.
Connection* createConnection(bool mac);
// The same choice by field 4, then initFromMessage; the current link.
Connection* createConnectionFromMessage(zq::message const& params);
// Drops the process's reference to the current link.
void releaseConnection();

// New links of the installed platform (platform.h) with count 0, not made
// current.
Connection* createTcpConnection();
Connection* createMacConnection();

// A socket address (family, port, address and, for IPv6, the scope id, as
// the Windows socket API lays them out) in one spelling: "a.b.c.d:port" for
// IPv4 and IPv4-mapped IPv6, "[short form]:port" for IPv6 with "%scope"
// after the address when the scope is not 0. Empty for any other family.
string endpointText(void const* socketAddress, uint32_t length);

// Text of a Windows Sockets error code for link failures ("connection
// refused", ...; "fatal error" for codes without their own text).
string socketErrorText(int code);
