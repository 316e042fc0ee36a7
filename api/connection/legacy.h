// The legacy secure channel on link channel 5, for devices without the
// secure session: a Diffie-Hellman exchange over a fixed 1984-bit group,
// then one ChainedRc4 state per direction. Frame after the handshake:
// [n big-endian][10 check bytes][n bytes of the flattened message, encrypted].
#pragma once

#include <memory>

#include "api/connection/chainedrc4.h"
#include "api/connection/session.h"

struct FixedBigInt;
class LoginResult;

// The group, shared with the devices (the simulator keeps the same values).
constexpr unsigned kLegacyValueLength = 248;  // public values and the secret, big-endian
constexpr unsigned kLegacyGenerator = 5;
constexpr unsigned kLegacyDropCount = 3072;  // keystream steps dropped after keying
constexpr unsigned kLegacyFrameHeader = 2 + ChainedRc4::kCheckLength;
// The most a receive buffer holds: one whole frame and the next delivery.
constexpr unsigned kLegacyReceiveLimit = kLegacyFrameHeader + 0xFFFF + kMaxFramePayload;
// The modulus is 2^1984 - kLegacyModulusOffset, the largest safe prime below 2^1984.
constexpr unsigned kLegacyModulusOffset = 813473;
// The modulus as 248 big-endian bytes.
void legacyModulus(unsigned char out[kLegacyValueLength]);

class SecureChannel : public SessionBase {
public:
    // Registers on channel 5 of link (which may be null: then nothing leaves).
    SecureChannel(ILooper* looper, Connection* link);
    ~SecureChannel() override;

    void send(zq::message const& message) override;
    zq::message saveParams() override;
    void loadParams(zq::message const& params) override;
    // Does nothing: the handshake starts with the first message sent.
    void login(string const& user, string const& password, EventListener* listener) override {}
    void receive(unsigned channel, unsigned char const* data, unsigned length) override;

    bool isHandshaking() const { return handshaking; }
    bool isOpen() const { return !handshaking && sendState && receiveState; }

protected:
    void fail(string const& reason) override;

private:
    void startHandshake();
    void onHandshake(unsigned char const* data, unsigned length);
    void onFrameBytes(unsigned char const* data, unsigned length);
    void dropSecrets();

    std::unique_ptr<FixedBigInt> modulus;
    std::unique_ptr<FixedBigInt> generator;
    std::unique_ptr<ChainedRc4> receiveState;
    std::unique_ptr<ChainedRc4> sendState;
    std::unique_ptr<FixedBigInt> secret;  // from the start of the handshake to the shared secret
    bool handshaking;
    bool failed;
};

// Makes a SecureChannel on the current link and installs it in the router in
// place of the previous session layer, which is released. Returns it.
IProxy* createSecureChannel();

// The login code's answer to a LoginResult of the secure session: the legacy
// channel replaces it only when the device did not answer the first
// challenge and Legacy Mode is on. Returns the new channel, or null.
IProxy* legacyFallback(LoginResult const* result, bool legacyMode);
