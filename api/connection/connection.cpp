// The transport-independent part of a device link: framing, channel
// listeners, observers, activity reports, and the process's current link.
#include "api/connection/connection.h"

#include <stdio.h>
#include <string.h>

#include "core/address.h"
#include "core/stream.h"
#include "core/timer.h"

namespace {

Reference<Connection> current;

}  // namespace

LinkTimings& linkTimings()
{
    static LinkTimings timings;
    return timings;
}

Connection::Connection()
    : lastChannel(255), deliveredFrames(0), framesAtLastReport(0), active(false), deframing(false)
{
    activityTickListener = newMemberListener(this, &Connection::onActivityTick);
    handOffText[0][0] = handOffText[1][0] = 0;
}

Connection::~Connection()
{
    logStream << "~Connection" << endl;
    removeTimer(activityTickListener, nullptr);
    activityTickListener = nullptr;
    activityListener = nullptr;
    observers.clear();
}

bool Connection::hasSessionChannel()
{
    for (ChannelEntry const& e : channelListeners)
        if (e.channel == kChannelSession3 || e.channel == kChannelLegacy || e.channel == kChannelSecure)
            return true;
    return false;
}

void Connection::addChannelListener(unsigned channel, IChannelListener* listener)
{
    channelListeners.push_back(ChannelEntry {channel, listener});
}

void Connection::removeChannelListener(unsigned channel, IChannelListener* listener)
{
    for (ChannelEntry* e = channelListeners.begin(); e != channelListeners.end(); ++e) {
        if (e->channel == channel && e->listener == listener) {
            channelListeners.erase(e);
            return;
        }
    }
}

void Connection::addObserver(EventListener* listener)
{
    observers.push_back(Reference<EventListener>(listener));
}

void Connection::removeObserver(EventListener* listener)
{
    for (auto i = observers.begin(); i != observers.end(); ++i) {
        if (i->get() == listener) {
            observers.erase(i);
            return;
        }
    }
}

void Connection::setActivityListener(EventListener* listener)
{
    // One repeating tick for as long as someone listens: a one-shot timer
    // armed again at every tick costs the message loop two more requests
    // each time.
    if (!activityListener && !hasTimer(activityTickListener, nullptr))
        addTimer(linkTimings().activityTick, activityTickListener, nullptr, true);
    activityListener = listener;
}

void Connection::resetActivity(EventListener* listener)
{
    if (listener && listener == activityListener.get())
        active = true;
}

void Connection::onActivityTick(IEvent*)
{
    if (!activityListener) {
        removeTimer(activityTickListener, nullptr);
        return;
    }
    Reference<EventListener> listener(activityListener);
    if (deliveredFrames != framesAtLastReport) {
        unsigned d = deliveredFrames - framesAtLastReport;
        unsigned level = d + 1 > 201 ? 100 : (d + 1) / 2;
        framesAtLastReport = deliveredFrames;
        active = true;
        Reference<IEvent> event(new ActivityEvent(level));
        deliverEvent(listener, event);
    } else if (active) {
        active = false;
        Reference<IEvent> event(new ActivityEvent(0));
        deliverEvent(listener, event);
    }
}

void Connection::appendFrames(unsigned channel, unsigned char const* data, unsigned length)
{
    // The frames are written where they go, the buffer grown once for all
    // of them: a file chunk is some 130 frames.
    size_t frames = length ? (size_t(length) + kMaxFramePayload - 1) / kMaxFramePayload : 1;
    unsigned char* out = writeBuffer.grow(length + 2 * frames);
    unsigned pos = 0;
    unsigned char byte = static_cast<unsigned char>(channel);
    do {
        unsigned n = length - pos < kMaxFramePayload ? length - pos : kMaxFramePayload;
        out[0] = static_cast<unsigned char>(n);
        out[1] = byte;
        if (n)
            memcpy(out + 2, data + pos, n);
        out += 2 + n;
        pos += n;
        byte = static_cast<unsigned char>(kChannelContinuation);
    } while (pos < length);
}

void Connection::received(unsigned char const* data, size_t length)
{
    // A listener that runs a message loop lets the transport read again: the
    // round already running takes these bytes once its listener returns
    // (else its consumed frames would be delivered a second time).
    if (deframing) {
        lateBytes.append(data, length);
        return;
    }
    // A listener may close or release the link: keep it for the round.
    auto hold = keepAlive(this);
    deframing = true;
    unsigned generation = readGeneration;
    // The length is one byte, so a frame never needs more than 257 bytes and
    // the buffer keeps at most one partial frame between reads: that one is
    // completed there, the frames after it are handed out where the
    // transport read them, and only a partial frame at the end is kept.
    if (!readBuffer.empty()) {
        // (Whole frames wait there only after a listener closed and reopened
        // the link: then this read joins them.)
        size_t frame = 2 + size_t(readBuffer[0]);
        size_t missing = readBuffer.size() < frame ? frame - readBuffer.size() : length;
        size_t take = missing < length ? missing : length;
        readBuffer.append(data, take);
        data += take;
        length -= take;
        size_t used = deframe(readBuffer.data(), readBuffer.size());
        if (readGeneration != generation)
            return endClosedRound();
        readBuffer.erase(readBuffer.begin(), readBuffer.begin() + used);
    }
    if (readBuffer.empty()) {
        size_t used = deframe(data, length);
        if (readGeneration != generation)
            return endClosedRound();
        readBuffer.append(data + used, length - used);
    }
    while (!lateBytes.empty()) {
        readBuffer.append(lateBytes.data(), lateBytes.size());
        lateBytes.clear();
        size_t used = deframe(readBuffer.data(), readBuffer.size());
        if (readGeneration != generation)
            return endClosedRound();
        readBuffer.erase(readBuffer.begin(), readBuffer.begin() + used);
    }
    deframing = false;
}

void Connection::endClosedRound()
{
    // What was read before the close is gone; what a reopened link read
    // since waits for its next read.
    readBuffer.swap(lateBytes);
    lateBytes.clear();
    deframing = false;
}

IChannelListener* Connection::listenerOf(unsigned channel) const
{
    for (ChannelEntry const& e : channelListeners)
        if (e.channel == channel)
            return e.listener;
    return nullptr;
}

size_t Connection::deframe(unsigned char const* bytes, size_t size)
{
    unsigned generation = readGeneration;
    size_t pos = 0;
    while (size - pos >= 2) {
        unsigned n = bytes[pos];
        if (size - pos < 2 + size_t(n))
            break;
        unsigned byte = bytes[pos + 1];
        if (byte != kChannelContinuation)
            lastChannel = byte;
        unsigned char const* payload = bytes + pos + 2;
        pos += 2 + n;
        IChannelListener* listener = listenerOf(lastChannel);
        if (!listener)
            continue;
        ++deliveredFrames;
        // The payload is handed over where it lies: while the round runs
        // the transport reads into other memory (late reads wait beside the
        // buffer) and a close only empties the buffer, so the bytes stay put
        // for the call.
        listener->onData(byte, payload, n);
        if (readGeneration != generation)
            break;
    }
    return pos;
}

void Connection::notifyObservers(unsigned state, string const& reason)
{
    auto hold = keepAlive(this);
    // Observers may remove themselves (or others) from inside the call.
    vector<Reference<EventListener>> round;
    for (auto i = observers.begin(); i != observers.end(); ++i)
        round.push_back(*i);
    for (Reference<EventListener>& l : round) {
        Reference<IEvent> event(new LinkEvent(state, reason));
        deliverEvent(l, event);
    }
}

Connection* getConnection() { return current; }

Connection* createConnection(bool mac)
{
    current = mac ? createMacConnection() : createTcpConnection();
    return current;
}

Connection* createConnectionFromMessage(zq::message const& params)
{
    Connection* link = createConnection(params.get(linkparam::kMac, false));
    if (link)
        link->initFromMessage(params);
    return current;
}

void releaseConnection() { current = nullptr; }

string endpointText(void const* socketAddress, uint32_t length)
{
    IPv6Address address;
    if (!IPv6Address::fromSocketAddress(socketAddress, length, address))
        return string();
    unsigned char const* p = static_cast<unsigned char const*>(socketAddress);
    char text[32];
    snprintf(text, sizeof text, ":%u", unsigned(p[2]) << 8 | p[3]);
    if (address.isMapped())
        return address.toString(true) + text;
    uint32_t scope = 0;
    if (length >= 28)
        memcpy(&scope, p + 24, 4);
    char zone[16] = "";
    if (scope)
        snprintf(zone, sizeof zone, "%%%u", unsigned(scope));
    return "[" + address.toString() + zone + "]" + text;
}

string socketErrorText(int code)
{
    switch (code) {
    case 10049:
        return "bad router address";
    case 10050:
        return "network is not up";
    case 10051:
        return "network is unreachable";
    case 10060:
        return "no response";
    case 10061:
        return "connection refused";
    case 10065:
        return "no route to host";
    default:
        return "fatal error";
    }
}
