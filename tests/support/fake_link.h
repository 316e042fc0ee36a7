// A device link without a transport, for the protocol core's native tests and
// fuzzers: it keeps what is sent, and frames written into it reach the
// channel listeners as from the device.
#pragma once

#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/platform.h"

class FakeLink : public Connection {
public:
    struct Sent {
        unsigned channel;
        std::vector<unsigned char> bytes;
    };

    string getAddress() override { return "fake"; }
    unsigned getPort() override { return 0; }
    // What the test says the link reached; empty: it cannot tell.
    string peer() override { return peerText; }
    void connect(string const&, unsigned) override {}
    void close(bool, string const& reason) override;
    zq::message saveParams() override { return zq::message(); }
    bool isConnected() override { return !closed; }
    void send(unsigned channel, void const* data, unsigned length) override;
    void saveHandOff(char const* pairs[4], bool) override {}
    void initFromMessage(zq::message const&) override {}

    // Bytes from the device as the transport reads them: whole link frames,
    // or parts of them.
    void fromDevice(unsigned char const* data, size_t length);
    unsigned listeners() const { return static_cast<unsigned>(channelListeners.size()); }
    // Tells the observers the link came up (kLinkUp) or could not be made.
    void report(unsigned state, string const& reason) { notifyObservers(state, reason); }

    bool closed = false;
    string peerText;
    std::vector<std::string> reasons;
    std::vector<Sent> sent;
};

// The link frames of one send (the first on channel, continuations after),
// written out independently of the link.
std::vector<unsigned char> linkFrames(unsigned channel, std::vector<unsigned char> const& payload);

// Installs, for its lifetime, a link platform whose links are FakeLinks and
// whose random bytes are a fixed sequence; puts back the one it replaced.
class FakeLinkPlatform {
public:
    // random: the random source, or null for a fixed sequence.
    explicit FakeLinkPlatform(bool (*random)(unsigned char* out, unsigned length) = nullptr);
    ~FakeLinkPlatform();
    FakeLinkPlatform(FakeLinkPlatform const&) = delete;
    FakeLinkPlatform& operator=(FakeLinkPlatform const&) = delete;

private:
    LinkPlatform platform;
    LinkPlatform const* previous;
};
