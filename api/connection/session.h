// The secure session on link channel 6: login by key agreement and proofs,
// then every message flattened and sealed in a session frame
// [L big-endian][16-byte IV][L bytes: CBC of message, HMAC, padding].
// Also the parts both session layers share (SessionBase): routing to an
// Ombra target, the queue of messages sent before the session opens, the
// keep-alive and closing the link on failure.
#pragma once

#include <stdint.h>

#include <memory>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "core/base.h"
#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"
#include "core/timer.h"
#include "core/vector.h"

class CbcCipher;
class KeyExchange;

// Intervals of both session layers in milliseconds; tests shorten them.
struct SessionTimings {
    unsigned challengeTimeout = 3000;  // first challenge without an answer
    unsigned idleTimeout = 20000;      // open session without a send: keep-alive
    unsigned noAnswerTimeout = 10000;  // keep-alive without any data back
};
SessionTimings& sessionTimings();

// The platform's cryptographic random source (platform.h); false when it fails.
bool systemRandom(unsigned char* out, unsigned length);

constexpr unsigned kNoTarget = 0xFFFFFFFF;

// The error text of the answer a request gets when its reply does not parse.
constexpr char kReplyDoesNotParse[] = "reply does not parse";

// Proxy parameter message fields (namespace 0), both session layers.
namespace proxyparam {
constexpr zq::u32_id kTarget(1);
constexpr zq::raw_id kReceiveKeys(2);
constexpr zq::raw_id kSendKeys(3);
constexpr zq::u32_id kProof(4);  // the LoginProof of the login that opened the session
}  // namespace proxyparam

// Makes the dumps show only the size of the two key fields (core/msgnames.h).
// installLinkPlatform calls it, for the program and every test that makes
// links; a second call changes nothing.
void markSessionKeysSecret();

class SessionBase : public IProxy, public IChannelListener {
public:
    SessionBase(ILooper* looper, Connection* link, unsigned channel);
    ~SessionBase() override;
    SessionBase(SessionBase const&) = delete;
    SessionBase& operator=(SessionBase const&) = delete;

    unsigned getTarget() override { return target; }
    void setTarget(unsigned t) override { target = t; }
    void onData(unsigned channel, unsigned char const* data, unsigned length) override
    {
        receive(channel, data, length);
    }

    unsigned getQueueLength() const { return static_cast<unsigned>(queue.size()); }
    // Ends a request that will never leave with an error reply to its
    // handler (ERROR_FAILED, "not sent"); other messages are only logged.
    static void endUnsent(ILooper* looper, zq::message const& message);
    // Hands the messages still waiting for the session to the caller.
    vector<zq::message> takeQueue();
    // The session layer behind proxy when it is one of these, else null.
    static SessionBase* find(IProxy* proxy);
    bool isKeepAliveSent() const { return keepAliveSent; }

protected:
    // Drops the layer's ciphers and closes the link at once with reason.
    virtual void fail(string const& reason) = 0;

    // False (after the log line and dump) for a message without SYS_TO.
    bool hasRoute(zq::message const& message);
    // SYS_TO [2, target, hop, ...] when a target is set.
    void addTarget(zq::message& message) const;
    void closeLink(string const& reason);
    // Sends the queued messages, in order, through send().
    void flushQueue();
    // Random bytes; on failure logs and fails the session.
    bool takeRandom(unsigned char* out, unsigned length);
    // Unflattens a frame's plaintext and gives it to the router (see parse).
    void deliver(unsigned char const* plain, unsigned length);
    // The first step of deliver: false (after one log line) when there is
    // nothing to route. A plaintext that does not parse completely never
    // reaches a handler as it was read: a reply whose route and request id
    // were read becomes an error reply to its request (ERROR_FAILED,
    // kReplyDoesNotParse); anything else is dropped.
    bool parse(unsigned char const* plain, unsigned length, zq::message& message);
    void route(zq::message&& message);

    // Keep-alive: every send restarts the idle timer; any delivery ends a
    // pending keep-alive.
    void restartIdleTimer();
    void noteDelivery();
    void cancelTimer(unsigned& timer);
    void onIdle(IEvent* event);
    void onNoAnswer(IEvent* event);

    Reference<Connection> link;
    ILooper* looper;  // not owned
    unsigned channel;
    unsigned target;
    vector<zq::message> queue;
    // Session-frame bytes not yet decoded; a frame is deciphered in place and
    // its plaintext wiped once read.
    vector<unsigned char> receiveBuffer;
    unsigned timer;      // challenge timer (secure login), then idle timer
    unsigned idleTimer;  // the id timer holds while it is the idle timer
    uint64_t lastSend;   // timerNow() of the last send
    unsigned noAnswerTimer;
    Reference<EventListener> idleListener;
    Reference<EventListener> noAnswerListener;
    bool keepAliveSent;
};

// Login states of the secure session.
enum SessionState : unsigned {
    sessionIdle = 0,
    sessionChallengeSent = 1,
    sessionResponseSent = 2,
    sessionOpen = 3,
    sessionFailed = 4,
};

class SessionProxy : public SessionBase {
public:
    // Registers on channel 6 of link (which may be null: then nothing leaves).
    SessionProxy(ILooper* looper, Connection* link);
    ~SessionProxy() override;

    void send(zq::message const& message) override;
    zq::message saveParams() override;
    void loadParams(zq::message const& params) override;
    void login(string const& user, string const& password, EventListener* listener) override;
    void loginSalted(string const& user, string const& password, EventListener* listener) override;
    LoginProof loginProof() const override { return proof; }
    void receive(unsigned channel, unsigned char const* data, unsigned length) override;

    unsigned getState() const { return state; }
    bool hasCiphers() const { return sendCipher && receiveCipher; }

protected:
    void fail(string const& reason) override;

private:
    void startLogin(string const& user, string const& password, EventListener* listener, bool saltedOnly);
    void sendFirstChallenge();
    void onChallengeTimeout(IEvent* event);
    void onPeerChallenge(unsigned char const* data, unsigned length);
    void onResponse(unsigned char const* data, unsigned length);
    void onSessionBytes(unsigned char const* data, unsigned length);
    void dropCiphers();

    unsigned state;
    std::unique_ptr<CbcCipher> receiveCipher;
    std::unique_ptr<CbcCipher> sendCipher;
    Reference<EventListener> loginListener;
    vector<unsigned char> receiveKeys;  // 36 bytes once derived
    vector<unsigned char> sendKeys;
    // Where each outgoing frame is built and sealed.
    vector<unsigned char> sendBuffer;
    std::unique_ptr<KeyExchange> exchange;
    Reference<EventListener> challengeListener;
    bool saltedOnly = false;  // the unsalted challenge is refused
    LoginProof proof = LoginProof::none;
};

// The session frame's fixed parts.
constexpr unsigned kSessionFrameHeader = 18;        // length and IV
constexpr unsigned kSessionKeyMaterialLength = 36;  // AES-128 key, HMAC-SHA1 key
// The largest ciphertext the 16-bit length holds in whole blocks, and so the
// largest flattened message one frame carries (65520 - 20 MAC - 1 padding).
constexpr unsigned kSessionMaxCipherText = 65520;
constexpr unsigned kSessionMaxPlainText = 65499;
// The most a receive buffer holds: one whole frame and the next delivery.
constexpr unsigned kSessionReceiveLimit = kSessionFrameHeader + kSessionMaxCipherText + kMaxFramePayload;

// AES-128 keyed with bytes 0-15 and HMAC-SHA1 with bytes 16-35.
std::unique_ptr<CbcCipher> makeSessionCipher(unsigned char const* material);
