// Cost of the secure session layer, run as a Windows program (under Wine).
//
// 1. In process, frames passed in memory between two session layers keyed
//    as a pair: messages per second and MB/s through flatten, encrypt, link
//    framing, deframing, decrypt, unflatten and routing to a handler, in
//    both directions, beside memcpy of the same bytes; then each step alone.
// 2. Against the device simulator on 127.0.0.1: wall time from connect to
//    the open session, for the 33-byte and the 49-byte challenge.
//
// Usage: bench_win_session [ec=PORT] [salted=PORT] [runs=N] [user=NAME]
//                          [password=PW] [part=all|memory|login]
//   ec, salted   ports of simulators offering the 33-byte / 49-byte challenge
//                (tools/bench-win starts both); without them the login half is skipped.
// The figures go to standard error: standard output carries the program's
// own log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>
#include <vector>

#undef ERROR_TIMEOUT
#undef ERROR_BUSY

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/connection/platform.h"
#include "api/connection/session.h"
#include "api/connection/win/platform.h"
#include "core/loginresult.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "crypto/cbc.h"
#include "qaw/platform/sockets.h"
#include "qaw/window/timer.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/records.h"
#include "tools/benchmarks/win_bench.h"

namespace {

FILE* const kOut = stderr;

// ---------------------------------------------------------------------------
// Timing

// Keeps the compiler from dropping work whose result is not read.
inline void clobber(void const* p) { asm volatile("" : : "g"(p) : "memory"); }

const double kRoundSeconds = 0.1;
const unsigned kRounds = 7;
// The fastest round of the last secondsPerOp: the figure least disturbed by
// other load on the machine.
double lastBest = 0;

// Seconds per call of body: the median of seven rounds of about 0.1 s each,
// after a calibration that also warms caches and allocators.
template <class F> double secondsPerOp(F&& body)
{
    unsigned n = 1;
    for (;;) {
        double t0 = bench::now();
        for (unsigned i = 0; i < n; ++i)
            body();
        double dt = bench::now() - t0;
        if (dt >= kRoundSeconds / 4 || n >= (1u << 28)) {
            double per = dt / n;
            n = per > 0 ? unsigned(std::max(1.0, kRoundSeconds / per)) : n;
            break;
        }
        n *= 4;
    }
    std::vector<double> perOp;
    for (unsigned r = 0; r < kRounds; ++r) {
        double t0 = bench::now();
        for (unsigned i = 0; i < n; ++i)
            body();
        perOp.push_back((bench::now() - t0) / n);
    }
    lastBest = *std::min_element(perOp.begin(), perOp.end());
    return bench::median(perOp);
}

// ---------------------------------------------------------------------------
// Links in memory

// A link whose frames go into its write buffer; takeFrom moves a peer's
// written bytes into this link's read buffer and deframes them, as the TCP
// link does with what it reads from its socket.
class MemoryLink : public Connection {
public:
    string getAddress() override { return "memory"; }
    unsigned getPort() override { return 0; }
    void connect(string const&, unsigned) override {}
    void close(bool, string const& why) override
    {
        closed = true;
        reason = why;
    }
    zq::message saveParams() override { return zq::message(); }
    bool isConnected() override { return !closed; }
    void send(unsigned channel, void const* data, unsigned length) override
    {
        if (!closed)
            appendFrames(channel, static_cast<unsigned char const*>(data), length);
    }
    void saveHandOff(char const* pairs[4], bool) override
    {
        for (unsigned i = 0; i < 4; ++i)
            pairs[i] = "";
    }
    void initFromMessage(zq::message const&) override {}

    void takeFrom(MemoryLink& peer)
    {
        // The bytes must stay put while they are delivered: the peer's
        // buffer is taken, and handed back for its next sends.
        vector<unsigned char> bytes;
        bytes.swap(peer.writeBuffer);
        received(bytes.data(), bytes.size());
        bytes.clear();
        if (peer.writeBuffer.empty())
            peer.writeBuffer.swap(bytes);
    }
    // As if these bytes had been read from the socket.
    void inject(std::vector<unsigned char> const& bytes) { received(bytes.data(), bytes.size()); }
    std::vector<unsigned char> takeWritten()
    {
        std::vector<unsigned char> bytes(writeBuffer.begin(), writeBuffer.end());
        writeBuffer.clear();
        return bytes;
    }
    void dropWritten() { writeBuffer.clear(); }

    bool closed = false;
    string reason;
};

// The router the device-side session hands its messages to.
class CountingLooper : public ILooper {
public:
    IProxy* getProxy() override { return nullptr; }
    void setProxy(IProxy*) override {}
    void addHandler(Handler*) override {}
    void removeHandler(Handler*) override {}
    void send(unsigned, zq::message&) override {}
    void receive(zq::message const&) override { ++count; }
    unsigned long long count = 0;
};

class CountingHooks : public IHandlerHooks {
public:
    void handleRequest(zq::message const&) override { ++count; }
    unsigned long long count = 0;
};

class CountingChannel : public IChannelListener {
public:
    void onData(unsigned, unsigned char const*, unsigned length) override { bytes += length; }
    unsigned long long bytes = 0;
};

// Random bytes from a CryptoAPI provider acquired once (systemRandom acquires
// and releases one for every call), and the advapi32 generator.
HCRYPTPROV heldProvider = 0;

bool heldRandom(unsigned char* bytes, unsigned length)
{
    return heldProvider && CryptGenRandom(heldProvider, length, bytes) != FALSE;
}

// The Windows platform with held's random bytes, or the platform as built.
void useHeldRandom(bool held)
{
    static LinkPlatform const heldPlatform {
        windowsLinkPlatform().createTcp, windowsLinkPlatform().createMac, heldRandom};
    installLinkPlatform(held ? &heldPlatform : &windowsLinkPlatform());
}

typedef BOOLEAN(WINAPI* RtlGenRandomFunction)(PVOID, ULONG);
RtlGenRandomFunction rtlGenRandom = nullptr;

void loadRandomSources()
{
    if (!CryptAcquireContextW(
            &heldProvider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        heldProvider = 0;
    if (HMODULE advapi = GetModuleHandleW(L"advapi32.dll"))
        rtlGenRandom = reinterpret_cast<RtlGenRandomFunction>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
}

// Key material of one direction; the two sides use them crosswise.
vector<unsigned char> material(unsigned char seed)
{
    vector<unsigned char> b(kSessionKeyMaterialLength);
    for (unsigned i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(seed + 7 * i);
    return b;
}

void openSession(SessionProxy* session, unsigned char receiveSeed, unsigned char sendSeed)
{
    zq::message p;
    p.set(proxyparam::kReceiveKeys, material(receiveSeed));
    p.set(proxyparam::kSendKeys, material(sendSeed));
    session->loadParams(p);
}

// ---------------------------------------------------------------------------
// Messages

unsigned flatLength(zq::message const& m)
{
    vector<unsigned char> v;
    m.flattenToVector(v);
    return static_cast<unsigned>(v.size());
}

struct Shape {
    const char* name;
    unsigned target;  // flattened bytes wanted, routes included
    bool blob;        // one raw field rather than object records
};

// The body of a message of about target flattened bytes once a route of two
// elements each way is added.
zq::message body(Shape const& shape)
{
    zq::message m;
    m.set(zq::SYS_CMD, zq::CMD_GETALL);
    m.set(zq::SYS_TYPE, zq::TYPE_REQUEST);
    m.set(zq::SYS_REQID, 77u);
    const unsigned routes = 2 * (4 + 4 + 2 * 4);  // two u32 arrays of two, roughly
    if (shape.blob) {
        unsigned base = flatLength(m) + routes + 4 + 4;
        unsigned n = shape.target > base ? shape.target - base : 1;
        zq::bytes blob(n);
        for (unsigned i = 0; i < n; ++i)
            blob[i] = static_cast<unsigned char>(i * 131 + 7);
        m.set(zq::raw_id(9), blob);
        return m;
    }
    if (shape.target < 200) {
        m.set(zq::STD_ID, 12u);
        m.set(zq::u32_id(1), 1500u);
        m.set(zq::string_id(4), string("ether1"));
        m.set(zq::string_id(5), string("uplink to the core switch"));
        return m;
    }
    vector<zq::flat_message> objs;
    for (unsigned i = 0;; ++i) {
        objs.push_back(zq::flat_message(objectRecord(i)));
        zq::message trial = m;
        trial.set(zq::STD_OBJS, objs);
        if (flatLength(trial) + routes >= shape.target) {
            m = trial;
            return m;
        }
    }
}

// ---------------------------------------------------------------------------
// The memory half (part=memory): the layer in process

struct Figures {
    double seconds;  // per message, median round
    unsigned bytes;  // flattened message
    double best;     // per message, fastest round
    double perSecond() const { return 1 / seconds; }
    double mbPerSecond() const { return bytes / seconds / 1e6; }
};

void printRow(const char* what, Figures const& f, double memcpySeconds)
{
    fprintf(kOut, "  %-27s %8.2f us %10.0f msg/s %8.1f MB/s  %.5f of memcpy (%6.0fx slower)  best %.2f us\n",
        what, f.seconds * 1e6, f.perSecond(), f.mbPerSecond(), memcpySeconds / f.seconds,
        f.seconds / memcpySeconds, f.best * 1e6);
}

struct Timing {
    double median = 0;
    double best = 0;
};

template <class F> Timing timed(F&& body)
{
    Timing t;
    t.median = secondsPerOp(body);
    t.best = lastBest;
    return t;
}

void printStep(const char* what, Timing const& t, double total)
{
    fprintf(kOut, "    %-30s %9.3f us  %5.1f%%   best %9.3f us\n", what, t.median * 1e6,
        100 * t.median / total, t.best * 1e6);
}

int benchMemory()
{
    Shape shapes[] = {
        {"~100 B request", 100, false},
        {"~1 KB get-all reply", 1024, false},
        {"~16 KB get-all reply", 16384, false},
        {"~16 KB raw field", 16384, true},
    };

    // The program's side: the real router and a device-reachable handler
    // behind a session on a memory link. The handler sends only when a link
    // is current, so a TCP link object (never connected) is made current.
    loadRandomSources();
    createConnection(false);
    Reference<MemoryLink> programLink = new MemoryLink;
    Reference<SessionProxy> program = new SessionProxy(getLooper(), programLink);
    openSession(program, 1, 2);
    getLooper()->setProxy(program);
    CountingHooks sink;
    Reference<Handler> handler = createHandler(&sink, kAnyHandlerId);
    handler->setDeviceReachable(true);

    // The device's side: the same session code with the keys crosswise.
    CountingLooper deviceLooper;
    Reference<MemoryLink> deviceLink = new MemoryLink;
    Reference<SessionProxy> device = new SessionProxy(&deviceLooper, deviceLink);
    openSession(device, 2, 1);
    if (program->getState() != sessionOpen || device->getState() != sessionOpen) {
        fprintf(kOut, "session did not open from key material\n");
        return 1;
    }

    fprintf(kOut, "\n== Session layer in process (frames passed in memory) ==\n");
    fprintf(kOut,
        "in:  device session send -> link frames -> program link deframe -> decrypt -> unflatten\n"
        "     -> router -> handler\n");
    fprintf(kOut,
        "out: handler send -> router -> program session (flatten, IV, encrypt) -> link frames\n"
        "     -> device link deframe -> decrypt -> unflatten\n");
    fprintf(kOut,
        "MB/s counts the flattened message bytes; each figure is the median of %u rounds of %.1f s.\n",
        kRounds, kRoundSeconds);

    int failures = 0;
    for (Shape const& shape : shapes) {
        zq::message inbound = body(shape);
        inbound.set(zq::SYS_TO, vector<unsigned> {kLocalHop, handler->getId()});
        inbound.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
        unsigned inBytes = flatLength(inbound);

        zq::message outbound = body(shape);
        unsigned const path[] = {kDeviceHop, 99, kPathEnd};
        zq::message probe = outbound;
        handler->send(path, probe);  // as it leaves: both routes filled in
        deviceLink->takeFrom(*programLink);
        unsigned outBytes = flatLength(probe);

        unsigned frameBytes =
            kSessionFrameHeader + makeSessionCipher(material(1).data())->cipherLength(inBytes);
        fprintf(kOut, "\n%s: %u flattened bytes in, %u out; session frame %u bytes in %u link frames\n",
            shape.name, inBytes, outBytes, frameBytes,
            (frameBytes + kMaxFramePayload - 1) / kMaxFramePayload);

        // memcpy of the same bytes.
        std::vector<unsigned char> src(inBytes, 0x5A), dst(inBytes);
        double copy = secondsPerOp([&] {
            memcpy(dst.data(), src.data(), inBytes);
            clobber(dst.data());
        });
        printRow("memcpy", Figures {copy, inBytes, lastBest}, copy);

        // Both directions, first with the random source as built, then with
        // frame IVs from a provider acquired once.
        for (unsigned source = 0; source < 2; ++source) {
            useHeldRandom(source != 0);
            unsigned long long before = sink.count;
            Figures toHandler {secondsPerOp([&] {
                                   device->send(inbound);
                                   programLink->takeFrom(*deviceLink);
                               }),
                inBytes, lastBest};
            bool inOk = sink.count > before;
            before = deviceLooper.count;
            Figures fromHandler {secondsPerOp([&] {
                                     outbound.eraseArray(zq::SYS_TO.key());
                                     outbound.eraseArray(zq::SYS_FROM.key());
                                     handler->send(path, outbound);
                                     deviceLink->takeFrom(*programLink);
                                 }),
                outBytes, lastBest};
            bool outOk = deviceLooper.count > before;
            printRow(source ? "in, IV from held provider" : "in (to handler)", toHandler, copy);
            printRow(source ? "out, IV from held provider" : "out (from handler)", fromHandler, copy);
            if (!inOk || !outOk || programLink->closed || deviceLink->closed) {
                fprintf(kOut, "  ERROR: messages did not arrive (%s)\n",
                    programLink->closed      ? programLink->reason.c_str()
                        : deviceLink->closed ? deviceLink->reason.c_str()
                                             : "nothing delivered");
                ++failures;
            }
        }
        // The two halves of 'in' (held provider): the device session's send
        // down to its link bytes, and the program's link from those bytes
        // to the handler. A frame may be replayed: nothing counts frames.
        double sendHalf = secondsPerOp([&] {
            device->send(inbound);
            deviceLink->dropWritten();
        });
        double sendBest = lastBest;
        device->send(inbound);
        std::vector<unsigned char> wire = deviceLink->takeWritten();
        unsigned long long before = sink.count;
        double receiveHalf = secondsPerOp([&] { programLink->inject(wire); });
        double receiveBest = lastBest;
        if (sink.count == before || programLink->closed) {
            fprintf(kOut, "  ERROR: replayed frame did not arrive\n");
            ++failures;
        }
        fprintf(kOut,
            "  'in' halves, held provider: session send to link bytes %.2f us (best %.2f),"
            " link bytes to handler %.2f us (best %.2f)\n",
            sendHalf * 1e6, sendBest * 1e6, receiveHalf * 1e6, receiveBest * 1e6);
        useHeldRandom(false);

        // Each step of the inbound message alone.
        vector<unsigned char> flat(inbound.flatSize());
        unsigned flatSize = 0;
        Timing tCopy = timed([&] {
            zq::message c = inbound;
            clobber(&c);
        });
        Timing tFlatten = timed([&] {
            flatSize = inbound.flatSize();
            inbound.flatten(flat.data(), flatSize);
            clobber(flat.data());
        });
        unsigned char iv[16];
        Timing tRandom = timed([&] {
            systemRandom(iv, sizeof iv);
            clobber(iv);
        });
        Timing tHeld = timed([&] {
            heldRandom(iv, sizeof iv);
            clobber(iv);
        });
        Timing tRtl = rtlGenRandom ? timed([&] {
            rtlGenRandom(iv, sizeof iv);
            clobber(iv);
        })
                                   : Timing();
        vector<unsigned char> key = material(1);
        std::unique_ptr<CbcCipher> sealer = makeSessionCipher(key.data());
        std::unique_ptr<CbcCipher> opener = makeSessionCipher(key.data());
        unsigned cipherLength = sealer->cipherLength(flatSize);
        vector<unsigned char> frame(kSessionFrameHeader + cipherLength);
        frame[0] = static_cast<unsigned char>(cipherLength >> 8);
        frame[1] = static_cast<unsigned char>(cipherLength);
        memcpy(frame.data() + 2, iv, 16);
        Timing tEncrypt = timed([&] {
            sealer->setIv(frame.data() + 2, 16);
            sealer->encrypt(flat.data(), flatSize, frame.data() + kSessionFrameHeader);
            clobber(frame.data());
        });
        // What a send once did to its idle timer: one KillTimer, one SetTimer.
        Reference<EventListener> idle = new FunctionListener([](IEvent*) {});
        Timing tTimer = timed([&] {
            unsigned id = addTimer(sessionTimings().idleTimeout, idle, nullptr, false);
            removeTimerByID(id);
        });
        // The same two steps back to back, as a send once did them: under Wine
        // the timer's server round trips cost more with work between them.
        Timing tTimerEncrypt = timed([&] {
            unsigned id = addTimer(sessionTimings().idleTimeout, idle, nullptr, false);
            removeTimerByID(id);
            sealer->setIv(frame.data() + 2, 16);
            sealer->encrypt(flat.data(), flatSize, frame.data() + kSessionFrameHeader);
            clobber(frame.data());
        });
        Reference<MemoryLink> a = new MemoryLink, b = new MemoryLink;
        CountingChannel counter;
        b->addChannelListener(kChannelSecure, &counter);
        Timing tFrames = timed([&] {
            a->send(kChannelSecure, frame.data(), static_cast<unsigned>(frame.size()));
            b->takeFrom(*a);
        });
        b->removeChannelListener(kChannelSecure, &counter);
        vector<unsigned char> plain(cipherLength);
        int opened = 0;
        Timing tDecrypt = timed([&] {
            opener->setIv(frame.data() + 2, 16);
            opened = opener->decrypt(frame.data() + kSessionFrameHeader, cipherLength, plain.data());
            clobber(plain.data());
        });
        if (opened != int(flatSize)) {
            fprintf(kOut, "  ERROR: decrypt gave %d, expected %u\n", opened, flatSize);
            ++failures;
        }
        Timing tUnflatten = timed([&] {
            zq::message m;
            m.unflatten(plain.data(), flatSize);
            clobber(&m);
        });
        zq::message received;
        received.unflatten(plain.data(), flatSize);
        Timing tRoute = timed([&] { getLooper()->receive(received); });

        // Sends no longer touch a window timer (the armed idle timer re-arms
        // itself), so the timer restart stays out of the sums.
        double rest = tCopy.median + tFlatten.median + tEncrypt.median + tFrames.median + tDecrypt.median +
            tUnflatten.median + tRoute.median;
        double sum = rest + tRandom.median;
        fprintf(kOut, "  steps of 'in', each alone (sum %.2f us as built, %.2f us with a held provider):\n",
            sum * 1e6, (rest + tHeld.median) * 1e6);
        // What is left once the frame IV comes from a held provider and no
        // window timer is touched per message: the layer's own work.
        double own = rest + tHeld.median;
        fprintf(kOut,
            "  own work (steps without the timer, IV from a held provider): %.2f us, %.0f msg/s, %.1f MB/s,"
            " %.5f of memcpy (%.0fx slower)\n",
            own * 1e6, 1 / own, inBytes / own / 1e6, copy / own, own / copy);
        printStep("message copy (shared body)", tCopy, sum);
        printStep("flatSize + flatten", tFlatten, sum);
        printStep("frame IV: systemRandom", tRandom, sum);
        printStep("encrypt (AES-CBC + HMAC)", tEncrypt, sum);
        printStep("link frames + deframe", tFrames, sum);
        printStep("decrypt (AES-CBC + HMAC)", tDecrypt, sum);
        printStep("unflatten", tUnflatten, sum);
        printStep("route to handler", tRoute, sum);
        fprintf(kOut, "    not in the sum:\n");
        printStep("idle timer restart (no send does it)", tTimer, sum);
        printStep("timer restart, then encrypt", tTimerEncrypt, sum);
        printStep("CryptGenRandom, provider held", tHeld, sum);
        if (rtlGenRandom)
            printStep("RtlGenRandom", tRtl, sum);
    }

    handler->close();
    handler = nullptr;
    getLooper()->setProxy(nullptr);
    program = nullptr;
    device = nullptr;
    releaseConnection();
    if (heldProvider)
        CryptReleaseContext(heldProvider, 0);
    heldProvider = 0;
    return failures;
}

// ---------------------------------------------------------------------------
// The login half (part=login): connect to login against the simulator

struct LoginRun {
    bool ok = false;
    const char* failure = "";
    double total = 0;           // connect() to the open session
    double linkUp = 0;          // connect() to the link's up event
    double firstChallenge = 0;  // inside login(): key pair and first challenge
    double challenge = 0;       // handling the device challenge (the program's key agreement)
    double response = 0;        // checking the final answer
    double busy = 0;            // all time inside dispatched window messages
    unsigned challengeLength = 0;
};

struct LoginWatch {
    SessionProxy* session = nullptr;
    string user, password;
    Reference<EventListener> loginListener;
    double started = 0, upAt = -1, firstChallenge = 0;
    bool down = false, refused = false, silent = false;
    string downReason;

    void onLink(IEvent* e)
    {
        LinkEvent* l = static_cast<LinkEvent*>(e);
        if (l->getState() != kLinkUp) {
            down = true;
            downReason = l->getReason();
            return;
        }
        upAt = bench::now();
        session->login(user, password, loginListener);
        firstChallenge = bench::now() - upAt;
    }
    void onLogin(IEvent* e)
    {
        LoginResult* r = static_cast<LoginResult*>(e);
        if (r->noAnswer())
            silent = true;
        else if (!r->isSuccess())
            refused = true;
    }
};

LoginRun loginOnce(unsigned port, string const& user, string const& password)
{
    LoginRun run;
    Connection* link = createConnection(false);
    Reference<SessionProxy> session = new SessionProxy(getLooper(), link);
    getLooper()->setProxy(session);
    LoginWatch watch;
    watch.session = session;
    watch.user = user;
    watch.password = password;
    watch.loginListener = newMemberListener(&watch, &LoginWatch::onLogin);
    Reference<EventListener> observer = newMemberListener(&watch, &LoginWatch::onLink);
    link->addObserver(observer);

    double start = bench::now();
    link->connect("127.0.0.1", port);
    double deadline = start + 15;
    while (bench::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        bool finished = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            unsigned state = session->getState();
            double t0 = bench::now();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            double spent = bench::now() - t0;
            run.busy += spent;
            unsigned after = session->getState();
            if (state == sessionChallengeSent && after == sessionResponseSent)
                run.challenge += spent;
            if (state == sessionResponseSent && after != sessionResponseSent)
                run.response += spent;
            if (after == sessionOpen) {
                run.total = bench::now() - start;
                run.ok = true;
                finished = true;
                break;
            }
            if (watch.down || watch.refused || watch.silent) {
                finished = true;
                break;
            }
        }
        if (finished)
            break;
    }
    run.linkUp = watch.upAt >= 0 ? watch.upAt - start : 0;
    run.firstChallenge = watch.firstChallenge;
    if (!run.ok)
        run.failure = watch.down ? "link down"
            : watch.refused      ? "password refused"
            : watch.silent       ? "no answer"
                                 : "timed out";
    if (watch.down)
        logStream << "link down: " << watch.downReason << endl;

    link->removeObserver(observer);
    link->close(false, string());
    getLooper()->setProxy(nullptr);
    session = nullptr;
    releaseConnection();
    // Let the closed socket's last events go by before the next run.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return run;
}

int benchLogin(const char* variant, unsigned port, unsigned runs, string const& user, string const& password)
{
    fprintf(kOut, "\n%s, simulator on 127.0.0.1:%u, %u runs after one warm-up run:\n", variant, port, runs);
    LoginRun warm = loginOnce(port, user, password);
    if (!warm.ok) {
        fprintf(kOut, "  ERROR: login failed: %s\n", warm.failure);
        return 1;
    }
    fprintf(kOut, "  warm-up (first connect of the process): %.2f ms\n", warm.total * 1e3);
    std::vector<double> total, up, first, challenge, response, busy;
    int failures = 0;
    for (unsigned i = 0; i < runs; ++i) {
        LoginRun r = loginOnce(port, user, password);
        if (!r.ok) {
            fprintf(kOut, "  ERROR: run %u failed: %s\n", i + 1, r.failure);
            ++failures;
            continue;
        }
        total.push_back(r.total * 1e3);
        up.push_back(r.linkUp * 1e3);
        first.push_back(r.firstChallenge * 1e3);
        challenge.push_back(r.challenge * 1e3);
        response.push_back(r.response * 1e3);
        busy.push_back(r.busy * 1e3);
    }
    if (total.empty())
        return failures;
    double m = bench::median(total);
    double program = bench::median(first) + bench::median(challenge) + bench::median(response);
    fprintf(kOut, "  connect -> session open      median %8.2f ms  (min %.2f, max %.2f)\n", m,
        *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    fprintf(kOut, "    connect -> link up         median %8.2f ms\n", bench::median(up));
    fprintf(kOut, "    program: first challenge   median %8.2f ms\n", bench::median(first));
    fprintf(kOut, "    program: device challenge  median %8.2f ms\n", bench::median(challenge));
    fprintf(kOut, "    program: final answer      median %8.2f ms\n", bench::median(response));
    fprintf(kOut, "    program login crypto sum          %8.2f ms  (%.0f%% of connect -> open)\n", program,
        100 * program / m);
    fprintf(kOut,
        "    all dispatched messages    median %8.2f ms; the rest is the simulator, sockets and Wine\n",
        bench::median(busy));
    return failures;
}

unsigned number(const char* text) { return static_cast<unsigned>(strtoul(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned ecPort = 0, saltedPort = 0, runs = 9;
    string user = "admin", password = "", part = "all";
    for (int a = 1; a < argc; ++a) {
        const char* eq = strchr(argv[a], '=');
        if (!eq) {
            fprintf(stderr,
                "usage: %s [ec=PORT] [salted=PORT] [runs=N] [user=NAME] [password=PW] "
                "[part=all|memory|login]\n",
                argv[0]);
            return 2;
        }
        string key(argv[a], static_cast<uint32_t>(eq - argv[a]));
        const char* value = eq + 1;
        if (key == "ec")
            ecPort = number(value);
        else if (key == "salted")
            saltedPort = number(value);
        else if (key == "runs")
            runs = std::max(1u, number(value));
        else if (key == "user")
            user = value;
        else if (key == "password")
            password = value;
        else if (key == "part")
            part = value;
        else {
            fprintf(stderr, "unknown option %s\n", argv[a]);
            return 2;
        }
    }

    int failures = 0;
    if (part == "all" || part == "memory")
        failures += benchMemory();
    if (part == "all" || part == "login") {
        fprintf(kOut, "\n== Connect to login against the device simulator (TCP on 127.0.0.1) ==\n");
        if (!ecPort && !saltedPort)
            fprintf(kOut, "no simulator ports given (ec=PORT salted=PORT): skipped\n");
        if (ecPort)
            failures += benchLogin(
                "33-byte challenge (key agreement, MS-CHAPv2 proofs)", ecPort, runs, user, password);
        if (saltedPort)
            failures += benchLogin(
                "49-byte challenge (salted verifier, SHA-256 proofs)", saltedPort, runs, user, password);
    }
    logStream.flush();
    releaseLooper();
    return failures ? 1 : 0;
}
