#include "api/connection/session.h"

#include <string.h>

#include "api/connection/handler.h"
#include "core/loginresult.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "crypto/cbc.h"
#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "crypto/keyexchange.h"
#include "crypto/util.h"
#include "core/timer.h"

namespace {

SessionTimings timings;

// Every live session layer, so that a proxy can be recognised without
// run-time type information.
vector<SessionBase*> liveSessions;

void wipe(vector<unsigned char>& v)
{
    if (!v.empty())
        secureWipe(v.data(), v.size());
    v.clear();
}

}  // namespace

SessionTimings& sessionTimings() { return timings; }

namespace {

// Whole blocks holding at least a MAC and a padding byte, within the 16-bit
// length field.
bool validCipherLength(unsigned length)
{
    return length >= 32 && length % 16 == 0 && length <= kSessionMaxCipherText;
}

// The answer the session gives in the device's place to the request with that
// id: ERROR_FAILED and the cause as its text.
zq::message errorReply(
    vector<unsigned> const& to, vector<unsigned> const& from, unsigned requestId, char const* cause)
{
    zq::message reply;
    reply.set(zq::SYS_TO, to);
    reply.set(zq::SYS_FROM, from);
    reply.set(zq::SYS_TYPE, zq::TYPE_REPLY);
    reply.set(zq::SYS_REQID, requestId);
    reply.set(zq::SYS_STATUS, zq::STATUS_ERROR);
    reply.set(zq::SYS_ERRNO, zq::ERROR_FAILED);
    reply.set(zq::SYS_ERRSTR, string(cause));
    return reply;
}

}  // namespace

// The key material of the secure session and the RC4 states of the legacy
// channel travel in the same two parameter fields: no log may show them.
void markSessionKeysSecret()
{
    zq::markSecretField(proxyparam::kReceiveKeys);
    zq::markSecretField(proxyparam::kSendKeys);
}

std::unique_ptr<CbcCipher> makeSessionCipher(unsigned char const* material)
{
    std::unique_ptr<BlockCipher> aes(new Aes128(material));
    std::unique_ptr<Digest> mac(new HmacSha1(material + 16, 20));
    return std::unique_ptr<CbcCipher>(new CbcCipher(aes, mac));
}

// ---------------------------------------------------------------------------
// SessionBase

SessionBase::SessionBase(ILooper* looper, Connection* link, unsigned channel)
    : link(link),
      looper(looper),
      channel(channel),
      target(kNoTarget),
      timer(kNoTimer),
      idleTimer(kNoTimer),
      lastSend(0),
      noAnswerTimer(kNoTimer),
      keepAliveSent(false)
{
    idleListener = newMemberListener(this, &SessionBase::onIdle);
    noAnswerListener = newMemberListener(this, &SessionBase::onNoAnswer);
    if (link)
        link->addChannelListener(channel, this);
    liveSessions.push_back(this);
}

SessionBase::~SessionBase()
{
    cancelTimer(timer);
    cancelTimer(noAnswerTimer);
    if (link)
        link->removeChannelListener(channel, this);
    wipe(receiveBuffer);
    for (SessionBase** s = liveSessions.begin(); s != liveSessions.end(); ++s) {
        if (*s == this) {
            liveSessions.erase(s);
            break;
        }
    }
}

SessionBase* SessionBase::find(IProxy* proxy)
{
    for (SessionBase* s : liveSessions)
        if (proxy && static_cast<IProxy*>(s) == proxy)
            return s;
    return nullptr;
}

vector<zq::message> SessionBase::takeQueue()
{
    vector<zq::message> waiting;
    waiting.swap(queue);
    return waiting;
}

void SessionBase::endUnsent(ILooper* looper, zq::message const& message)
{
    vector<unsigned> back = message.getU32Array(zq::SYS_FROM);
    if (back.empty() || message.get(zq::SYS_TYPE, zq::TYPE_REQUEST) == zq::TYPE_REPLY ||
        !message.get(zq::SYS_REPLYEXP, false) || !message.has(zq::SYS_REQID)) {
        logStream << "WARNING: message not sent" << endl;
        return;
    }
    // Delivered as the device's answer, on the route the request took.
    looper->receive(
        errorReply(back, message.getU32Array(zq::SYS_TO), message.get(zq::SYS_REQID, 0), "not sent"));
}

bool SessionBase::hasRoute(zq::message const& message)
{
    if (message.countU32Array(zq::SYS_TO.key()) != 0)
        return true;
    logStream << "message to me - I don't whant to handle it" << endl;
    message.dumpBounded(logStream, "");
    logStream.flush();
    return false;
}

void SessionBase::addTarget(zq::message& message) const
{
    if (target == kNoTarget)
        return;
    vector<unsigned>& to = message.editU32Array(zq::SYS_TO.key());
    unsigned front[2] = {2, target};
    to.insert(to.begin(), front, front + 2);
}

void SessionBase::closeLink(string const& reason)
{
    if (link)
        link->close(false, reason);
}

void SessionBase::flushQueue()
{
    vector<zq::message> waiting;
    waiting.swap(queue);
    for (zq::message const& m : waiting)
        send(m);
}

bool SessionBase::takeRandom(unsigned char* out, unsigned length)
{
    if (systemRandom(out, length))
        return true;
    logStream << "ERROR: random source failed" << endl;
    fail("random source failed");
    return false;
}

void SessionBase::deliver(unsigned char const* plain, unsigned length)
{
    zq::message message;
    if (parse(plain, length, message))
        route(std::move(message));
}

bool SessionBase::parse(unsigned char const* plain, unsigned length, zq::message& message)
{
    if (message.unflatten(plain, length))
        return true;
    // What was read is never routed as it stands: a reply cut before its
    // error fields would read as a success. A reply whose way back and
    // request id were read still ends its request, with an error.
    bool reply = message.get(zq::SYS_TYPE, zq::TYPE_REQUEST) == zq::TYPE_REPLY;
    if (!reply || !message.has(zq::SYS_REQID) || message.countU32Array(zq::SYS_TO.key()) == 0) {
        logStream << "ERROR: dropping message that does not parse (" << length << " bytes)" << endl;
        return false;
    }
    unsigned requestId = message.get(zq::SYS_REQID, 0);
    logStream << "ERROR: reply that does not parse (" << length << " bytes) fails request " << requestId
              << endl;
    message = errorReply(
        message.getU32Array(zq::SYS_TO), message.getU32Array(zq::SYS_FROM), requestId, kReplyDoesNotParse);
    return true;
}

void SessionBase::route(zq::message&& message)
{
    if (looper)
        looper->receive(std::move(message));
}

void SessionBase::cancelTimer(unsigned& t)
{
    if (t != kNoTimer)
        removeTimerByID(t);
    t = kNoTimer;
}

// Sends only note their time: the armed idle timer re-arms itself for what
// is left when it fires, so a busy session makes no timer calls per message.
void SessionBase::restartIdleTimer()
{
    lastSend = timerNow();
    if (timer != kNoTimer && timer == idleTimer)
        return;
    cancelTimer(timer);
    timer = idleTimer = addTimer(timings.idleTimeout, idleListener, nullptr, false);
}

void SessionBase::noteDelivery()
{
    if (!keepAliveSent)
        return;
    cancelTimer(noAnswerTimer);
    keepAliveSent = false;
}

void SessionBase::onIdle(IEvent*)
{
    auto hold = keepAlive(this);
    timer = idleTimer = kNoTimer;
    uint64_t idle = timerNow() - lastSend;
    if (idle < timings.idleTimeout) {
        timer = idleTimer = addTimer(timings.idleTimeout - unsigned(idle), idleListener, nullptr, false);
        return;
    }
    zq::message noop;
    // The send comes back through this layer and restarts the idle timer.
    getGlobalHandler()->requestCmd(zq::CMD_NOOP, kDeviceHop, noop);
    // A keep-alive still unanswered keeps its deadline: a further one sent
    // meanwhile must not push it back.
    if (!keepAliveSent)
        noAnswerTimer = addTimer(timings.noAnswerTimeout, noAnswerListener, nullptr, false);
    keepAliveSent = true;
}

void SessionBase::onNoAnswer(IEvent*)
{
    auto hold = keepAlive(this);
    noAnswerTimer = kNoTimer;
    fail("other end is not responding");
}

// ---------------------------------------------------------------------------
// SessionProxy

SessionProxy::SessionProxy(ILooper* looper, Connection* link)
    : SessionBase(looper, link, kChannelSecure), state(sessionIdle)
{
    challengeListener = newMemberListener(this, &SessionProxy::onChallengeTimeout);
}

SessionProxy::~SessionProxy()
{
    wipe(receiveKeys);
    wipe(sendKeys);
}

IProxy* createProxy(ILooper* looper) { return new SessionProxy(looper, getConnection()); }

void SessionProxy::dropCiphers()
{
    receiveCipher.reset();
    sendCipher.reset();
}

void SessionProxy::fail(string const& reason)
{
    dropCiphers();
    closeLink(reason);
}

void SessionProxy::login(string const& user, string const& password, EventListener* listener)
{
    startLogin(user, password, listener, false);
}

void SessionProxy::loginSalted(string const& user, string const& password, EventListener* listener)
{
    startLogin(user, password, listener, true);
}

void SessionProxy::startLogin(
    string const& user, string const& password, EventListener* listener, bool onlySalted)
{
    auto hold = keepAlive(this);
    loginListener = listener;
    saltedOnly = onlySalted;
    proof = LoginProof::none;
    unsigned char random[32];
    if (!takeRandom(random, sizeof random))
        return;
    exchange.reset(new KeyExchange(user, password, random));
    secureWipe(random, sizeof random);
    sendFirstChallenge();
}

void SessionProxy::sendFirstChallenge()
{
    vector<unsigned char> challenge = exchange->firstChallenge();
    logStream << "sending first challenge" << endl;
    cancelTimer(timer);
    timer = addTimer(timings.challengeTimeout, challengeListener, nullptr, false);
    if (link)
        link->send(kChannelSecure, challenge.data(), static_cast<unsigned>(challenge.size()));
    state = sessionChallengeSent;
}

void SessionProxy::onChallengeTimeout(IEvent*)
{
    auto hold = keepAlive(this);
    timer = kNoTimer;
    if (loginListener) {
        Reference<EventListener> listener = loginListener;
        deliverEvent(listener, createLoginResult(false, true));
    }
}

void SessionProxy::onPeerChallenge(unsigned char const* data, unsigned length)
{
    logStream << "recvd peer challenge " << length << endl;
    cancelTimer(timer);
    // The unsalted answer lets whoever sent the challenge test passwords
    // offline; a host that used the salted login before gets none.
    if (saltedOnly && length == kUnsaltedChallengeLength) {
        logStream << "refused the unsalted login" << endl;
        state = sessionFailed;
        exchange.reset();  // and the password with it
        if (loginListener) {
            Reference<EventListener> listener = loginListener;
            deliverEvent(listener, createLoginResult(false, false, true));
        }
        return;
    }
    vector<unsigned char> reply;
    if (exchange)
        reply = keyExchangeStep(*exchange, data, length);
    if (reply.empty()) {
        exchange.reset();  // and the password with it
        fail("bogus challenge");
        return;
    }
    if (link)
        link->send(kChannelSecure, reply.data(), static_cast<unsigned>(reply.size()));
    state = sessionResponseSent;
    wipe(receiveKeys);
    wipe(sendKeys);
    receiveKeys = sessionKeyMaterial(exchange->masterSecret, false);
    sendKeys = sessionKeyMaterial(exchange->masterSecret, true);
    sendCipher = makeSessionCipher(sendKeys.data());
    receiveCipher = makeSessionCipher(receiveKeys.data());
}

void SessionProxy::onResponse(unsigned char const* data, unsigned length)
{
    logStream << "recvd response" << endl;
    if (!exchange || !exchange->checkResponse(data, length)) {
        state = sessionFailed;
        exchange.reset();  // and the password with it
        if (loginListener) {
            Reference<EventListener> listener = loginListener;
            deliverEvent(listener, createLoginResult(false, false));
        }
        return;
    }
    proof = exchange->salted ? LoginProof::salted : LoginProof::unsalted;
    exchange.reset();
    state = sessionOpen;
    flushQueue();
}

void SessionProxy::send(zq::message const& original)
{
    if (!hasRoute(original))
        return;
    if (state == sessionIdle || state == sessionChallengeSent || state == sessionResponseSent) {
        queue.push_back(original);
        return;
    }
    if (state == sessionFailed || !sendCipher || !link)
        return;
    restartIdleTimer();
    // Only a route to a target needs a changed copy: a file chunk's message
    // is written into by its maker, so a copy of it would copy its bytes.
    zq::message routed;
    if (target != kNoTarget) {
        routed = original;
        addTarget(routed);
    }
    zq::message const& message = target != kNoTarget ? routed : original;
    // The message is flattened where its ciphertext goes and sealed in
    // place: a file chunk is neither copied nor cleared once more. flatSize
    // is a bound; the frame takes the length flatten reports.
    // The frame buffer is the session's, kept at the largest frame so far:
    // neither allocated nor cleared again for each chunk. flatSize is a
    // bound: a message that may not fit a frame gets a buffer of its own.
    unsigned size = message.flatSize();
    size_t room = kSessionFrameHeader + size_t(sendCipher->cipherLength(size));
    vector<unsigned char> oversized;
    vector<unsigned char>& buffer =
        room <= kSessionFrameHeader + size_t(kSessionMaxCipherText) ? sendBuffer : oversized;
    if (buffer.size() < room)
        buffer.resize(room);
    unsigned char* frame = buffer.data();
    if (!message.flatten(frame + kSessionFrameHeader, size) || size > kSessionMaxPlainText) {
        secureWipe(frame, room);
        logStream << "ERROR: message too large for a session frame (" << size << " bytes)" << endl;
        return;
    }
    unsigned cipherLength = sendCipher->cipherLength(size);
    frame[0] = static_cast<unsigned char>(cipherLength >> 8);
    frame[1] = static_cast<unsigned char>(cipherLength);
    if (!takeRandom(frame + 2, 16)) {
        secureWipe(frame, room);
        return;
    }
    sendCipher->setIv(frame + 2, 16);
    // Sealed in place: the buffer keeps no plaintext.
    sendCipher->encrypt(frame + kSessionFrameHeader, size, frame + kSessionFrameHeader);
    link->send(kChannelSecure, frame, kSessionFrameHeader + cipherLength);
}

void SessionProxy::receive(unsigned, unsigned char const* data, unsigned length)
{
    // Most deliveries of an open session are a link frame in the middle of
    // a session frame of a valid length: they only join the buffer (a file
    // chunk is some 130 of them). The rest take the whole way below.
    if (state == sessionOpen && receiveCipher && !keepAliveSent &&
        receiveBuffer.size() >= kSessionFrameHeader) {
        unsigned cipherLength = unsigned(receiveBuffer[0]) << 8 | receiveBuffer[1];
        if (validCipherLength(cipherLength) &&
            receiveBuffer.size() + length < kSessionFrameHeader + cipherLength) {
            receiveBuffer.append(data, length);
            return;
        }
    }
    auto hold = keepAlive(this);
    noteDelivery();
    switch (state) {
    case sessionChallengeSent:
        onPeerChallenge(data, length);
        return;
    case sessionResponseSent:
        onResponse(data, length);
        return;
    case sessionOpen:
        onSessionBytes(data, length);
        return;
    default:
        fail("received garbage");
        return;
    }
}

void SessionProxy::onSessionBytes(unsigned char const* data, unsigned length)
{
    if (!receiveCipher)
        return;  // failed before: the link is closed, nothing more to read
    // A frame's link frames are collected in one buffer that grows once, to
    // the frame's size, when its length is known.
    if (receiveBuffer.size() < 2 && receiveBuffer.size() + length >= 2) {
        unsigned char head[2];
        for (unsigned i = 0; i < 2; ++i)
            head[i] = i < receiveBuffer.size() ? receiveBuffer[i] : data[i - receiveBuffer.size()];
        unsigned announced = unsigned(head[0]) << 8 | head[1];
        if (announced <= kSessionMaxCipherText)
            receiveBuffer.reserve_int(kSessionFrameHeader + announced + kMaxFramePayload);
    }
    receiveBuffer.append(data, length);
    // One frame is decoded per delivery; a device that packs several into
    // its deliveries would make the backlog grow without end.
    if (receiveBuffer.size() < kSessionFrameHeader || receiveBuffer.size() > kSessionReceiveLimit) {
        fail("received garbage");
        return;
    }
    unsigned cipherLength = unsigned(receiveBuffer[0]) << 8 | receiveBuffer[1];
    // A length no frame can have is refused before its bytes are collected.
    if (!validCipherLength(cipherLength)) {
        fail("decryption failed");
        return;
    }
    if (receiveBuffer.size() < kSessionFrameHeader + cipherLength)
        return;
    // Deciphered where it lies, read into the message, wiped, and only then
    // routed: a frame that arrives while the message is handled (a handler
    // running a message loop) finds the buffer in order.
    unsigned char* text = receiveBuffer.data() + kSessionFrameHeader;
    receiveCipher->setIv(receiveBuffer.data() + 2, 16);
    int n = receiveCipher->decrypt(text, cipherLength, text);
    if (n < 0) {
        secureWipe(text, cipherLength);
        fail("decryption failed");
        return;
    }
    zq::message message;
    bool routable = parse(text, static_cast<unsigned>(n), message);
    secureWipe(text, cipherLength);
    receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + kSessionFrameHeader + cipherLength);
    if (routable)
        route(std::move(message));
}

zq::message SessionProxy::saveParams()
{
    zq::message params;
    params.set(proxyparam::kTarget, target);
    if (state == sessionOpen && receiveCipher && receiveKeys.size() == kSessionKeyMaterialLength)
        params.set(proxyparam::kReceiveKeys, receiveKeys);
    if (state == sessionOpen && sendCipher && sendKeys.size() == kSessionKeyMaterialLength)
        params.set(proxyparam::kSendKeys, sendKeys);
    if (state == sessionOpen && proof != LoginProof::none)
        params.set(proxyparam::kProof, static_cast<unsigned>(proof));
    return params;
}

void SessionProxy::loadParams(zq::message const& params)
{
    target = params.get(proxyparam::kTarget, kNoTarget);
    // Key material of another length cannot key the ciphers: it counts as absent.
    if (params.has(proxyparam::kReceiveKeys)) {
        zq::bytes const& keys = params.getRawRef(proxyparam::kReceiveKeys.key());
        if (keys.size() == kSessionKeyMaterialLength) {
            wipe(receiveKeys);
            receiveKeys = keys;
            receiveCipher = makeSessionCipher(receiveKeys.data());
        }
    }
    if (params.has(proxyparam::kSendKeys)) {
        zq::bytes const& keys = params.getRawRef(proxyparam::kSendKeys.key());
        if (keys.size() == kSessionKeyMaterialLength) {
            wipe(sendKeys);
            sendKeys = keys;
            sendCipher = makeSessionCipher(sendKeys.data());
        }
    }
    if (receiveCipher && sendCipher) {
        state = sessionOpen;
        unsigned given = params.get(proxyparam::kProof, 0u);
        proof = given <= static_cast<unsigned>(LoginProof::salted) ? static_cast<LoginProof>(given)
                                                                   : LoginProof::none;
    } else {
        dropCiphers();
    }
}
