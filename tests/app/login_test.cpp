// The login sequence against a scripted form, a fake link and a proxy that
// the test answers as the device would.
#include "app/connect/login.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/looper.h"
#include "api/login/login.h"
#include "app/connect/loginseams.h"
#include "app/sessionstart/address.h"
#include "app/sessionstart/params.h"
#include "core/loginresult.h"
#include "core/msgnames.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "tests/support/fake_link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_capture.h"
#include "tests/support/quiet_login_form.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtual_timers.h"

namespace {

// Stops at the first zero byte, as c_str() does, which is enough for the addresses, names and
// messages compared here.
std::string text(string const& s) { return std::string(s.c_str()); }

// The test writes the input fields before it presses Connect, and the sequence reads them through
// the overrides. What the sequence shows goes the other way, into lists the test compares
// afterwards. Nothing clears those lists, so a test that runs several cases on one form empties
// errors itself.
struct FakeForm : QuietLoginForm {
    std::string address = "10.0.0.1", login = "admin", password = "pw", agent;
    bool legacy = false, autoRecon = true, busy = false;
    std::vector<zq::message> rows;  // the selected managed rows
    std::vector<zq::message> managed;
    std::vector<std::string> statuses, errors;
    std::vector<std::pair<int, bool>> buttons;
    int defaultButton = -1;
    bool openInNewWindow = false;
    int ombraOpened = -1;
    bool ombraTab = false;

    // Copies the fields as they stand at the time of the call, so a test may change address or
    // password between two attempts. The secure flag is set to true whatever legacy says; Legacy
    // Mode reaches the sequence through legacyMode() instead.
    void formToParameters(zq::message& p) override
    {
        p.set(sessionparam::kLogin, string(login.c_str()));
        p.set(sessionparam::kPassword, string(password.c_str()));
        p.set(sessionparam::kConnectTo, string(address.c_str()));
        p.set(sessionparam::kSecure, true);
        p.set(sessionparam::kAutoReconnect, autoRecon);
        p.set(sessionparam::kNewWindow, openInNewWindow);
    }
    unsigned selectedRowCount() override { return unsigned(rows.size()); }
    // Merges rather than assigns, so a row that holds just an address, as in the retry test,
    // leaves the login and password already in p alone.
    void rowToParameters(unsigned i, zq::message& p) override { p.merge(rows[i]); }
    // Compares the whole address text and takes the first match, whose message replaces everything
    // in p. Without a match p is left untouched and false is returned, which is what the sequence
    // gets for any agent while managed is empty.
    bool managedAddressToParameters(string const& a, zq::message& p) override
    {
        for (zq::message const& m : managed)
            if (m.get(sessionparam::kConnectTo) == a) {
                p = m;
                return true;
            }
        return false;
    }
    string addressText() override { return string(address.c_str()); }
    string agentText() override { return string(agent.c_str()); }
    void setAgentText(string const& t) override { agent = text(t); }
    void showStatus(string const& t) override { statuses.push_back(text(t)); }
    // Errors go to their own list and not to statuses, so lastStatus() still gives the last
    // ordinary status after an error. Like resetButtons(), it also ends the busy state.
    void showStatusError(string const& t) override
    {
        busy = false;
        errors.push_back(text(t));
    }
    void setBusy(bool b) override { busy = b; }
    void resetButtons() override { busy = false; }
    void showButton(int id, bool show) override { buttons.push_back({id, show}); }
    void setDefaultButton(int id) override { defaultButton = id; }
    void showOmbraNeighbours(bool show) override { ombraTab = show; }
    void openOmbraNeighbours(uint32_t id) override { ombraOpened = int(id); }
    void closeOmbraNeighbours() override { ombraOpened = -1; }
    bool legacyMode() override { return legacy; }
    bool autoReconnect() override { return autoRecon; }

    std::string lastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
};

// The session layer as the test scripts it: keeps what leaves for the
// device and the login it was asked for.
struct ScriptedProxy : IProxy {
    // Messages are appended here and not taken out. LoginTest::next() walks the list with an
    // index, so the index has to go back to 0 whenever a new proxy takes over.
    std::vector<zq::message> sent;
    std::vector<std::string> logins;
    Reference<EventListener> loginListener;
    // The starting value is one that no test expects, so the 5 seen in the Ombra test can only
    // have come through setTarget().
    unsigned target = 0xFFFFFFFF;
    void send(zq::message const& m) override { sent.push_back(m); }
    zq::message saveParams() override { return zq::message(); }
    void loadParams(zq::message const&) override {}
    unsigned getTarget() override { return target; }
    void setTarget(unsigned t) override { target = t; }
    // Records the request as "user/password" and keeps the listener, but reports no result. The
    // test decides the outcome later, either by delivering a login result to loginListener or by
    // answering the board request that has been sent by then.
    void login(string const& user, string const& pw, EventListener* l) override
    {
        logins.push_back(text(user) + "/" + text(pw));
        loginListener = l;
    }
    // Reuses login() and then extends the entry it just added, so one call leaves one entry, such
    // as "admin/pw salted only". A plain login leaves "admin/pw", which lets a test tell the two
    // calls apart.
    void loginSalted(string const& user, string const& pw, EventListener* l) override
    {
        login(user, pw, l);
        logins.back() += " salted only";
    }
    LoginProof loginProof() const override { return proof; }
    // What the login is said to have proved. With this default a completed login is recorded as
    // unsalted; a test that wants another outcome sets it before connecting, after the proxy has
    // been installed.
    LoginProof proof = LoginProof::unsalted;
    void receive(unsigned, unsigned char const*, unsigned) override {}
};

struct Session {
    zq::message params;
    // Keeps the fact that a link was passed on and not the pointer, so nothing here refers to a
    // link that is released later.
    bool linkGiven = false;
};
// The hooks are plain functions with no argument for the test, so they reach the running test's
// lists through these pointers. SetUp aims them at members of the fixture, and they are valid only
// as long as that fixture lives.
std::vector<Session>* sessions;
std::vector<zq::message>* handOffs;
std::vector<std::string>* webPages;
bool sessionResult = true;
// Stays null until the sequence asks for the legacy channel. A null here after a login attempt
// therefore shows that the channel was never made.
ScriptedProxy* legacyProxy;
std::map<std::string, LoginProof>* secureHosts;

bool recordSession(zq::message const& p, IWindow*, DescriptorList*, Connection* link)
{
    sessions->push_back({p, link != nullptr});
    return sessionResult;
}
bool recordHandOff(zq::message const& p)
{
    handOffs->push_back(p);
    return true;
}
void recordWebPage(string const& url) { webPages->push_back(text(url)); }
// The record of secure hosts by device, as the link names it; its "line"
// names the device.
LoginProof provenBefore(string const& peer, string const&, string& place)
{
    auto found = secureHosts->find(text(peer));
    if (found == secureHosts->end())
        return LoginProof::none;
    place = string(("line 1 (\"" + found->first + "\") of securehosts").c_str());
    return found->second;
}
// Stores what it is given under any key, an empty one included, and replaces an earlier entry.
// When the map has no entry for an unnamed peer, it is because the sequence did not call this.
void noteProof(string const& peer, LoginProof proof) { (*secureHosts)[text(peer)] = proof; }
bool haveCacheKey = true;
// The key is filled in even when haveCacheKey is false, so the case without a key depends on the
// sequence heeding the return value and not on the bytes.
bool cacheKey(unsigned char* key)
{
    memset(key, 7, kCacheKeyLength);
    return haveCacheKey;
}
void ignoreSkin(char const*, unsigned) {}

// The login's hooks as a test binds them; binding answers them as they were.
struct LoginSteps {
    SessionStarter start;
    SessionHandOff handOff;
    WebPageOpener webPage;
    LegacyChannelMaker legacyChannel;
    SkinLoader skin;
    ProofLookup proofLookup;
    ProofNote proofNote;
    CacheKeyReader cacheKey;
};

// Each setter returns the hook it replaces, and the braces fill the result by position, so the
// calls must stay in the order of the members of LoginSteps. The result can be passed to bind()
// again to undo the change, as TearDown does.
LoginSteps bind(LoginSteps const& s)
{
    return {setSessionStarter(s.start), setSessionHandOff(s.handOff), setWebPageOpener(s.webPage),
        setLegacyChannelMaker(s.legacyChannel), setSkinLoader(s.skin), setProofLookup(s.proofLookup),
        setProofNote(s.proofNote), setCacheKeyReader(s.cacheKey)};
}

// Runs when the sequence turns to the legacy channel. It puts its proxy into the looper in place
// of the fixture's, and from then on current() and next() follow the new one. Its login proves
// nothing, hence LoginProof::none.
IProxy* installLegacyProxy()
{
    legacyProxy = new ScriptedProxy;
    legacyProxy->proof = LoginProof::none;
    getLooper()->setProxy(legacyProxy);
    return legacyProxy;
}

// Each test runs a real LoginSequence between the scripted form, the fake link and the looper.
// Time passes only when timers.advance() is called, and the device speaks only when a test calls
// answer() or reports on the link, so every step happens in a fixed order.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops a looper left by an earlier test, so that the proxy installed below goes into a
        // fresh one.
        releaseLooper();
        sessions = &sessionList;
        handOffs = &handOffList;
        webPages = &webPageList;
        sessionResult = true;
        // The order of this list is the member order of LoginSteps. The hooks are bound before the
        // sequence exists, so nothing it does can reach the ones that were bound before; those are
        // kept in saved.
        saved = bind({recordSession, recordHandOff, recordWebPage, installLegacyProxy, ignoreSkin,
            provenBefore, noteProof, cacheKey});
        haveCacheKey = true;
        secureHosts = &secureList;
        legacyProxy = nullptr;
        installProxy();
        // Comes last, when the hooks, the globals they use and the proxy are all in place.
        sequence.reset(new LoginSequence(form));
    }
    void TearDown() override
    {
        // The sequence goes first, while the hooks, the looper and the link it may still use
        // exist. The earlier hooks come back next, and the shared looper, connection and login are
        // released at the end. One test calls TearDown and SetUp itself, so the pair has to work
        // more than once on the same fixture.
        sequence.reset();
        bind(saved);
        releaseLooper();
        releaseConnection();
        releaseLogin();
    }

    // Replaces the proxy but leaves seenSecure alone. A test that calls this in the middle must
    // set seenSecure to 0, or next() would skip the first requests sent to the new proxy.
    void installProxy()
    {
        proxy = new ScriptedProxy;
        getLooper()->setProxy(proxy);
    }
    // The cast relies on FakeLinkPlatform being in place, so that the connection made is a
    // FakeLink. Without a connection the result is null, and a test that cannot rule this out
    // checks it first.
    FakeLink* link() { return static_cast<FakeLink*>(getConnection()); }
    // The proxy the looper holds decides, not merely whether a legacy one was made. The null test
    // comes first, so the looper is not asked for its proxy while there is no legacy channel.
    ScriptedProxy& current()
    {
        return legacyProxy && getLooper()->peekProxy() == legacyProxy ? *legacyProxy : *proxy;
    }

    // The next request that left for the device; fails when there is none.
    zq::message next()
    {
        ScriptedProxy& p = current();
        // Each proxy has its own count because each has its own list. After the change to the
        // legacy channel, reading starts at that channel's first request, however many were read
        // from the secure one.
        size_t& seen = &p == proxy.get() ? seenSecure : seenLegacy;
        // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
        // and an empty message is returned. The checks that follow then fail too, but nothing
        // reads past the end of the list.
        EXPECT_LT(seen, p.sent.size());
        return seen < p.sent.size() ? p.sent[seen++] : zq::message();
    }
    // Copies the project's vector into a std::vector, so it can be compared with the address lists
    // written out in the tests.
    static std::vector<unsigned> to(zq::message const& m)
    {
        vector<unsigned> v = m.get(zq::SYS_TO);
        return std::vector<unsigned>(v.begin(), v.end());
    }
    // Builds the reply from the request: sender and receiver change places, and the request number
    // is copied so that the reply can be matched to what it answers. These fields are set last and
    // override any the body already had. The body is taken by value, so the caller's message stays
    // as it was.
    void answer(zq::message const& request, zq::message body = zq::message())
    {
        body.set(zq::SYS_TO, request.get(zq::SYS_FROM));
        body.set(zq::SYS_FROM, request.get(zq::SYS_TO));
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, request.get(zq::SYS_REQID));
        getLooper()->receive(body);
    }
    void answerError(zq::message const& request, unsigned code)
    {
        zq::message body;
        body.set(zq::SYS_STATUS, zq::STATUS_ERROR);
        body.set(zq::SYS_ERRNO, code);
        answer(request, body);
    }

    // Connect pressed, the link up and the key exchange begun.
    void connectAndExchange()
    {
        // On return the login has been asked of the proxy and the board request is waiting for
        // next(), though no login result has been delivered. A test then chooses success by
        // answering that request or failure through kexResult().
        sequence->onConnect();
        ASSERT_NE(link(), nullptr);
        // Set before the link is reported up, because from then on the sequence may use the peer's
        // name to look up what the device proved before.
        link()->peerText = string(peer.c_str());
        link()->report(kLinkUp, string());
        EXPECT_EQ(form.lastStatus(), "Logging in...");
        // Lets the timer step that follows the link coming up run. The tests look at the recorded
        // logins after this, not straight after the report.
        timers.advance(1);
    }
    void kexResult(bool success, bool noAnswer)
    {
        // Holds a reference of its own for the time of the delivery, since the event can make the
        // sequence drop its link and change the proxy. The null check fails the test if no login
        // was ever asked for.
        Reference<EventListener> l = proxy->loginListener;
        ASSERT_TRUE(l);
        deliverEvent(l, createLoginResult(success, noAnswer));
    }

    // Connect To Ombra on 10.0.0.50 up to the open discovery (id 77).
    void openOmbraAgent()
    {
        // The form's address is taken as the agent's here: once the agent is open it has moved to
        // form.agent, and the address field is free for a target behind it.
        form.address = "10.0.0.50";
        sequence->onConnectOmbra();
        link()->report(kLinkUp, string());
        timers.advance(1);
        // The agent login carries the user name with "+r" added, so admin is sent as admin+r. The
        // password is unchanged.
        EXPECT_EQ(proxy->logins, std::vector<std::string> {"admin+r/pw"});
        answer(next(), zq::message());
        zq::message check = next();
        EXPECT_EQ(to(check), (std::vector<unsigned> {127, 2}));
        EXPECT_EQ(check.get(zq::SYS_CMD), 9u);
        // The refusal of this check does not end the attempt; the sequence goes on and asks for
        // the state, which comes next.
        answerError(check, zq::ERROR_NOTALLOWED);
        zq::message state = next();
        EXPECT_EQ(state.get(zq::SYS_CMD), zq::CMD_GET);
        zq::message enabled;
        enabled.set(zq::bool_id(1), true);
        answer(state, enabled);
        EXPECT_TRUE(sequence->ombraMode());
        EXPECT_EQ(form.agent, "10.0.0.50");
        EXPECT_TRUE(form.ombraTab);
        zq::message start = next();
        EXPECT_EQ(to(start), (std::vector<unsigned> {127, 4}));
        EXPECT_EQ(start.get(zq::SYS_CMD), zq::CMD_START);
        zq::message started;
        // The id in the answer to the start request names the running discovery. The form is
        // opened with it, and the later stop request has to carry the same 77.
        started.set(zq::STD_ID, 77u);
        answer(start, started);
        EXPECT_EQ(form.ombraOpened, 77);
    }

    VirtualTimers timers;
    FakeLinkPlatform platform;
    LogCapture log;
    FakeForm form;
    Reference<ScriptedProxy> proxy;
    std::unique_ptr<LoginSequence> sequence;
    LoginSteps saved;
    std::vector<Session> sessionList;
    std::vector<zq::message> handOffList;
    std::vector<std::string> webPageList;
    std::map<std::string, LoginProof> secureList;
    size_t seenSecure = 0, seenLegacy = 0;
    // Who the next link reaches, whatever the form's address.
    std::string peer = "10.0.0.1:8291";
};

// The cache names under the test's key (7 in every byte) for admin with pw
// and with factory at 10.0.0.1:8291 (Python's hmac).
constexpr char kAdminPw[] = "ip~10.0.0.1~8291@admin~786a2bea818d1aac8ba93e72eff6ddf3";
constexpr char kAdminFactory[] = "ip~10.0.0.1~8291@admin~be097a927b1d56cd2d23cac35e0038d4";

TEST_F(LoginTest, SecureLoginStartsTheSessionWithOnlyTheDeviceFieldsOfTheReply)
{
    // With local description files given, the sequence starts the session as soon as the board
    // request is answered. Without them it would first ask the device for its list, as the cache
    // tests do, so most tests set this to keep the download out of the way.
    sequence->applyParameters([] {
        zq::message m;
        m.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
        return m;
    }());
    connectAndExchange();
    EXPECT_EQ(proxy->logins, std::vector<std::string> {"admin/pw"});
    zq::message board = next();
    EXPECT_EQ(to(board), (std::vector<unsigned> {13, 4}));
    EXPECT_EQ(board.get(zq::SYS_CMD), 7u);

    zq::message reply;
    reply.set(zq::string_id(22), string("3.34"));
    reply.set(zq::string_id(17), string("board"));
    reply.set(zq::u32_id(28), 5u);
    // Replies and session parameters share one set of field numbers, so this and the next fields
    // would overwrite the user's own values if the reply were merged whole. The checks below look
    // for the original values.
    reply.set(zq::string_id(1), string("mallory"));          // login
    reply.set(zq::string_id(3), string("stolen"));           // password
    reply.set(zq::string_id(1000), string("evil.example"));  // connect-to
    reply.set(zq::message_id(1003), zq::message());          // a link to take over
    reply.set(zq::string_array_id(1006), vector<string> {string("C:\\x.jg")});
    answer(board, reply);

    ASSERT_EQ(sessionList.size(), 1u);
    zq::message const& p = sessionList[0].params;
    EXPECT_TRUE(sessionList[0].linkGiven);
    EXPECT_EQ(text(p.get(sessionparam::kLogin)), "admin");
    EXPECT_EQ(text(p.get(sessionparam::kPassword)), "pw");
    EXPECT_EQ(text(p.get(sessionparam::kConnectTo)), "10.0.0.1");
    EXPECT_FALSE(p.has(sessionparam::kLink));
    EXPECT_EQ(p.get(sessionparam::kLocalFiles).size(), 1u);
    EXPECT_EQ(text(p.get(sessionparam::kLocalFiles)[0]), "a.jg");
    EXPECT_EQ(text(p.get(zq::string_id(17))), "board");
    EXPECT_EQ(p.get(zq::u32_id(28)), 5u);
    EXPECT_TRUE(form.errors.empty());
}

// The started session took the link and the window went (stop): the link's
// end and the timers no longer reach the form, and the link stays open for
// the session.
TEST_F(LoginTest, AStoppedSequenceLeavesTheSessionsLinkAlone)
{
    zq::message given;
    given.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
    given.set(sessionparam::kConnectTo, string("10.0.0.1"));
    given.set(sessionparam::kLogin, string("admin"));
    given.set(sessionparam::kPassword, string("pw"));
    sequence->applyParameters(given);
    // A full set of parameters makes the sequence connect by itself after a short delay. No test
    // code presses Connect here.
    timers.advance(100);  // the automatic connect
    ASSERT_NE(link(), nullptr);
    link()->report(kLinkUp, string());
    timers.advance(1);
    answer(next());
    ASSERT_EQ(sessionList.size(), 1u);
    // Copies taken before stop(), so the comparison below catches any text added afterwards, even
    // one that repeats the last.
    std::vector<std::string> statuses = form.statuses, errors = form.errors;

    sequence->stop();
    EXPECT_FALSE(link()->closed);
    link()->report(kLinkDown, "gone");
    // Ten seconds is well beyond the five-second retry countdown, so a retry timer left running
    // would have changed the statuses by now.
    timers.advance(10000);
    EXPECT_EQ(form.statuses, statuses);
    EXPECT_EQ(form.errors, errors);
    EXPECT_FALSE(link()->closed);
}

TEST_F(LoginTest, MinimumVersionOfTheDevice)
{
    struct {
        char const* version;
        bool refused;
    } const cases[] = {{"3.35", true}, {"4.0", true}, {"3.34", false}, {"", false}, {"3.1", false}};
    // The limit lies at 3.34: a device asking for that or less is accepted, 3.35 and 4.0 are
    // refused, and an empty text counts as no demand. The same sequence serves all cases, so the
    // lists, the proxy and the read index are renewed for each.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version);
        sessionList.clear();
        form.errors.clear();
        sequence->applyParameters([] {
            zq::message m;
            m.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
            return m;
        }());
        installProxy();
        seenSecure = 0;
        connectAndExchange();
        zq::message reply;
        reply.set(zq::string_id(22), string(c.version));
        answer(next(), reply);
        if (c.refused) {
            EXPECT_EQ(form.errors, std::vector<std::string> {"router requires newer korvel, please upgrade"});
            EXPECT_TRUE(sessionList.empty());
            EXPECT_TRUE(log.contains("disconnect\n"));
        } else {
            EXPECT_TRUE(form.errors.empty());
            EXPECT_EQ(sessionList.size(), 1u);
        }
    }
}

TEST_F(LoginTest, KeyExchangeFailures)
{
    struct {
        char const* name;
        bool noAnswer;
        bool linkClosed;
        bool legacy;
        char const* error;
    } const cases[] = {
        {"refused credentials", false, false, true, "wrong username or password"},
        {"no answer, link gone", true, true, true, "Router refused connection"},
        {"no answer, Legacy Mode off", true, false, false,
            "router does not support secure connection, please enable Legacy Mode if you want to connect "
            "anyway"},
    };
    // The checks have an order. An answer that refuses the login means wrong credentials even in
    // Legacy Mode. Without an answer, a closed link means the connection was refused, again
    // whatever the mode. Only with the link still open does the mode matter: off gives the last
    // error, and on leads to the legacy channel, which has its own test.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        form.errors.clear();
        form.legacy = c.legacy;
        installProxy();
        seenSecure = 0;
        connectAndExchange();
        if (c.linkClosed)
            link()->closed = true;
        // The link's closed flag has to be set before this, because the sequence judges the
        // failure when the result arrives.
        kexResult(false, c.noAnswer);
        EXPECT_EQ(form.errors, std::vector<std::string> {c.error});
        EXPECT_TRUE(log.contains("kex failed\n"));
        EXPECT_EQ(getConnection(), nullptr);
    }
}

TEST_F(LoginTest, LegacyLoginAnswersTheChallengeWithMd5)
{
    form.legacy = true;
    form.password = "secret";
    sequence->applyParameters([] {
        zq::message m;
        m.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
        return m;
    }());
    connectAndExchange();
    // Still read from the secure proxy. The next call to next() comes after the change of channel
    // and counts from the start of the legacy proxy's list.
    zq::message board = next();
    kexResult(false, true);
    // Shown and logged, never silent.
    EXPECT_EQ(form.lastStatus(), "Logging in without a secure connection (Legacy Mode)...");
    EXPECT_TRUE(log.contains("no answer to the secure login, using the legacy channel"));
    ASSERT_NE(legacyProxy, nullptr);
    zq::message challenge = next();
    EXPECT_EQ(to(challenge), (std::vector<unsigned> {13, 4}));
    EXPECT_EQ(challenge.get(zq::SYS_CMD), 4u);
    zq::message reply;
    // Sixteen bytes with the values 0 to 15, the same as the bytes(range(16)) in the expected
    // digest. The response must carry them back unchanged next to the answer computed from them.
    zq::bytes nonce;
    for (unsigned char i = 0; i < 16; ++i)
        nonce.push_back(i);
    reply.set(zq::raw_id(9), nonce);
    answer(challenge, reply);

    zq::message response = next();
    EXPECT_EQ(response.get(zq::SYS_CMD), 1u);
    EXPECT_EQ(text(response.get(zq::string_id(1))), "admin");
    EXPECT_EQ(response.get(zq::raw_id(9)), nonce);
    EXPECT_FALSE(response.has(zq::u32_id(7)));
    // hashlib.md5(b"\0" + b"secret" + bytes(range(16))), after a zero byte.
    static unsigned char const expected[17] = {
        0, 0x92, 0x5d, 0x25, 0xda, 0x4b, 0x1f, 0xfe, 0x73, 0x12, 0x37, 0x81, 0x8c, 0x4e, 0x1f, 0xcd, 0x57};
    // Seventeen bytes are compared: the leading zero byte and the sixteen of the digest. The
    // password itself is not among the fields checked in the response.
    EXPECT_EQ(response.get(zq::raw_id(10)), zq::bytes(expected, expected + 17));
    answer(response, zq::message());
    ASSERT_EQ(sessionList.size(), 1u);
}

TEST_F(LoginTest, ChallengeAnswerVectors)
{
    // Oracle: Python's hashlib.md5 over a zero byte, password and challenge.
    struct {
        char const* password;
        char const* challenge;
        char const* md5;
    } const cases[] = {
        {"", "", "93b885adfe0da089cdf634904fd59f71"},
        {"a", "abc", "0349e6fdc9f6d44838adf42f5b60e195"},
    };
    for (auto const& c : cases) {
        unsigned char out[17];
        std::string ch(c.challenge);
        // The first case has neither password nor challenge, so its digest covers just the single
        // zero byte. The lengths are passed explicitly, so an empty challenge is simply a length
        // of 0.
        legacyChallengeAnswer(
            string(c.password), reinterpret_cast<unsigned char const*>(ch.data()), unsigned(ch.size()), out);
        // Two digits for each of 16 bytes and a closing zero make 33. Every snprintf writes its
        // own zero, which the next one overwrites; the last, at i = 15, fills positions 30 and 31
        // and leaves the zero at 32.
        char hex[33];
        for (int i = 0; i < 16; ++i)
            snprintf(hex + 2 * i, 3, "%02x", out[1 + i]);
        EXPECT_EQ(out[0], 0);
        EXPECT_STREQ(hex, c.md5);
    }
}

TEST_F(LoginTest, LegacyRefusedForADeviceThatAnsweredTheSecureLoginBefore)
{
    form.legacy = true;
    sequence->applyParameters([] {
        zq::message m;
        m.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
        return m;
    }());
    connectAndExchange();
    answer(next(), zq::message());  // a secure login went through
    ASSERT_EQ(sessionList.size(), 1u);
    EXPECT_EQ(secureList, (std::map<std::string, LoginProof> {{"10.0.0.1:8291", LoginProof::unsalted}}));

    // Plays a later login: the sequence and the proxy are new, while secureList still holds what
    // the first login recorded. Legacy Mode is still on, so the refusal below comes from the
    // record alone.
    sequence.reset(new LoginSequence(form));
    installProxy();
    seenSecure = 0;
    form.address = "router.lan";  // the same device, named otherwise
    connectAndExchange();
    kexResult(false, true);
    EXPECT_EQ(form.errors,
        std::vector<std::string> {
            "router answered the secure login before, refusing to connect without it (if the "
            "router was reset or replaced, remove line 1 (\"10.0.0.1:8291\") of securehosts)"});
    EXPECT_TRUE(
        log.contains("refused the legacy channel: 10.0.0.1:8291 answered the secure login before (line 1 "
                     "(\"10.0.0.1:8291\") of securehosts)\n"));
    EXPECT_EQ(legacyProxy, nullptr);
}

// The record is kept per device, the address the link reached and its
// port, whatever the connect-to text: another port of one address is
// another device (a port forward), and keeps its own login.
TEST_F(LoginTest, ADeviceThatUsedTheSaltedLoginIsRefusedTheUnsaltedOne)
{
    sequence->applyParameters([] {
        zq::message m;
        m.set(sessionparam::kLocalFiles, vector<string> {string("a.jg")});
        return m;
    }());
    form.address = "Router.lan:8291";
    peer = "10.0.0.7:8291";
    // Goes onto the proxy that SetUp installed, before the login, so that the first login is
    // recorded as salted.
    proxy->proof = LoginProof::salted;
    connectAndExchange();
    EXPECT_EQ(proxy->logins, std::vector<std::string> {"admin/pw"});
    answer(next(), zq::message());
    ASSERT_EQ(sessionList.size(), 1u);
    EXPECT_EQ(secureList, (std::map<std::string, LoginProof> {{"10.0.0.7:8291", LoginProof::salted}}));

    sequence.reset(new LoginSequence(form));
    installProxy();
    seenSecure = 0;
    form.address = "10.0.0.7";
    connectAndExchange();
    // The record changes the request itself: the sequence now calls loginSalted(), before the
    // device has given any answer.
    EXPECT_EQ(proxy->logins, std::vector<std::string> {"admin/pw salted only"});
    // The third argument sets this apart from refused credentials. The same first two values
    // without it give "wrong username or password" in the key exchange test; with it the message
    // explains the missing salted login.
    deliverEvent(proxy->loginListener, createLoginResult(false, false, true));
    EXPECT_EQ(form.errors,
        std::vector<std::string> {
            "router used the salted login before, refusing to connect without it (if the "
            "router was reset or replaced, remove line 1 (\"10.0.0.7:8291\") of securehosts)"});
    EXPECT_TRUE(log.contains("refused the unsalted login: 10.0.0.7:8291 used the salted login before (line 1 "
                             "(\"10.0.0.7:8291\") of securehosts)\n"));
    EXPECT_EQ(sessionList.size(), 1u);

    // Another port of the address, and another address, keep the unsalted
    // login; a link that cannot tell whom it reached records nothing.
    for (char const* other : {"10.0.0.7:8292", "10.0.0.9:8291", ""}) {
        SCOPED_TRACE(other);
        sequence.reset(new LoginSequence(form));
        installProxy();
        seenSecure = 0;
        form.address = "Router.lan:8291";
        peer = other;
        connectAndExchange();
        // No record matches this peer, so the plain login is used again. The new proxy has the
        // default proof, which is why the two named peers appear as unsalted below.
        EXPECT_EQ(proxy->logins, std::vector<std::string> {"admin/pw"});
        answer(next(), zq::message());
    }
    // The comparison takes in the whole map: the refused attempt did not weaken the salted entry,
    // and the peer with the empty name left no entry.
    EXPECT_EQ(secureList,
        (std::map<std::string, LoginProof> {{"10.0.0.7:8291", LoginProof::salted},
            {"10.0.0.7:8292", LoginProof::unsalted}, {"10.0.0.9:8291", LoginProof::unsalted}}));
}

TEST_F(LoginTest, FailedConnectCountsDownAndRetries)
{
    sequence->onConnect();
    link()->report(kLinkDown, string("connection refused"));
    EXPECT_EQ(form.lastStatus(),
        "could not connect to 10.0.0.1 Reason:connection refused. Will retry in 5 seconds");
    // The failed link is released at once and not kept through the countdown, so a connection seen
    // later must be a new one.
    EXPECT_EQ(getConnection(), nullptr);
    timers.advance(1000);
    EXPECT_EQ(form.lastStatus(),
        "could not connect to 10.0.0.1 Reason:connection refused. Will retry in 4 seconds");
    // Four of the five seconds have now passed, and there must be no new link yet. The next second
    // shows 0 and connects in the same step, so the 0 is the last status but one.
    timers.advance(3000);
    EXPECT_EQ(getConnection(), nullptr);
    timers.advance(1000);
    EXPECT_EQ(form.statuses[form.statuses.size() - 2],
        "could not connect to 10.0.0.1 Reason:connection refused. Will retry in 0 seconds");
    EXPECT_TRUE(log.contains("Reconnecting....\n"));
    EXPECT_NE(getConnection(), nullptr);
    EXPECT_EQ(form.lastStatus(), "Connecting to 10.0.0.1...");
}

TEST_F(LoginTest, CancelStopsTheCountdown)
{
    sequence->onConnect();
    link()->report(kLinkDown, string("timed out"));
    sequence->onCancel();
    // Twice the length of the countdown, so a timer that survived the cancel would have
    // reconnected by now.
    timers.advance(10000);
    EXPECT_FALSE(log.contains("Reconnecting"));
    EXPECT_EQ(getConnection(), nullptr);
}

TEST_F(LoginTest, ConnectToAllHandsOffEveryOtherRow)
{
    // The form's own address is placed in the middle, so the two hand-offs expected below cannot
    // come from simply leaving out the first or the last row.
    for (char const* a : {"10.0.0.2", "10.0.0.1", "10.0.0.3"}) {
        zq::message row;
        row.set(sessionparam::kConnectTo, string(a));
        row.set(sessionparam::kLogin, string("admin"));
        form.rows.push_back(row);
    }
    sequence->onConnect();
    ASSERT_EQ(handOffList.size(), 2u);
    EXPECT_EQ(text(handOffList[0].get(sessionparam::kConnectTo)), "10.0.0.2");
    EXPECT_EQ(text(handOffList[1].get(sessionparam::kConnectTo)), "10.0.0.3");
    EXPECT_NE(getConnection(), nullptr);  // this window takes the third
}

// This window's own device does not answer: its retries try that device
// again and start no further process for the rows handed off already.
TEST_F(LoginTest, RetriesAfterConnectToAllHandOffNoRowAgain)
{
    for (char const* a : {"10.0.0.2", "10.0.0.1"}) {
        zq::message row;
        row.set(sessionparam::kConnectTo, string(a));
        form.rows.push_back(row);
    }
    sequence->onConnect();
    ASSERT_EQ(handOffList.size(), 1u);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_NE(link(), nullptr);
        link()->report(kLinkDown, string("connection refused"));
        // Six seconds cover the five of the countdown, so each pass ends with exactly one new
        // attempt under way. The next pass fetches that new link through link() and lets it fail
        // in turn.
        timers.advance(6000);
        EXPECT_EQ(form.lastStatus(), "Connecting to 10.0.0.1...");
    }
    EXPECT_EQ(handOffList.size(), 1u);
    // A new press hands the rows off again.
    sequence->onCancel();
    // The count goes from 1 to 2, as one of the two rows belongs to this window. Retries skip the
    // hand-off, while a press of Connect repeats it.
    sequence->onConnect();
    EXPECT_EQ(handOffList.size(), 2u);
}

TEST_F(LoginTest, AddressesThatDoNotConnect)
{
    struct {
        char const* address;
        char const* error;
        char const* webPage;
    } const cases[] = {
        {"10.0.0.1:99999", "invalid address - 10.0.0.1:99999", nullptr},
        {"host:abc", "invalid address - host:abc", nullptr},
        {"[fe80::1", "invalid address - [fe80::1", nullptr},
        {"http://10.1.2.3/", nullptr, "http://10.1.2.3/"},
        {"http://router.lan:8080/admin?x=1", nullptr, "http://router.lan:8080/"},
        {"http://[fe80::1]:80/", nullptr, "http://[fe80::1]:80/"},
        {"http://a\" & calc & \"/", "invalid address - http://a\" & calc & \"/", nullptr},
        {"http://user@host/", "invalid address - http://user@host/", nullptr},
        {"http://-x/", "invalid address - http://-x/", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        form.errors.clear();
        webPageList.clear();
        form.address = c.address;
        // Brings the sequence back to rest after the previous address, so each press starts a new
        // attempt.
        sequence->onCancel();
        sequence->onConnect();
        EXPECT_EQ(getConnection(), nullptr);
        if (c.error)
            EXPECT_EQ(form.errors, std::vector<std::string> {c.error});
        else
            EXPECT_EQ(webPageList, std::vector<std::string> {c.webPage});
    }
}

TEST_F(LoginTest, AgentMissingFromTheManagedList)
{
    // The form's managed list is empty, so the lookup of the agent fails. The attempt has to end
    // there, before a link is made or a request sent.
    form.agent = "10.9.9.9";
    sequence->onConnect();
    EXPECT_EQ(form.errors, std::vector<std::string> {"Ombra Agent not found. Add it to Managed List"});
    EXPECT_EQ(getConnection(), nullptr);
    EXPECT_TRUE(proxy->sent.empty());
}

TEST_F(LoginTest, LostLinkShowsTheCountdownOrTheTicker)
{
    zq::message lost;
    lost.set(sessionparam::kLinkLost, true);
    lost.set(sessionparam::kConnectTo, string("office"));
    form.autoRecon = true;
    sequence->applyParameters(lost);
    EXPECT_EQ(form.lastStatus(), "Router office has been disconnected. Will retry in 5 seconds");
    EXPECT_EQ(form.defaultButton, connectbutton::kCancel);

    // A new sequence ends the countdown of the first, which would otherwise go on writing statuses
    // beside the ticker.
    sequence.reset(new LoginSequence(form));
    form.autoRecon = false;
    sequence->applyParameters(lost);
    EXPECT_EQ(form.defaultButton, connectbutton::kReconnect);
    // The ticker counts upwards from the loss: three seconds give 00:00:03, where the countdown
    // would have shown the time left.
    timers.advance(3000);
    EXPECT_EQ(form.lastStatus(), "Router office has been disconnected 00:00:03 ago");
    // Connect while the ticker runs reconnects with the parameters as they
    // stand: the parent's address, not the form's.
    sequence->onConnect();
    EXPECT_EQ(form.lastStatus(), "Connecting to office...");
    // Long enough for several ticks. The unchanged status shows that connecting stopped the
    // ticker.
    timers.advance(5000);
    EXPECT_EQ(form.lastStatus(), "Connecting to office...");
}

TEST_F(LoginTest, OmbraAgentThenATargetBehindIt)
{
    openOmbraAgent();

    // An IP address is no Ombra target.
    form.address = "10.0.0.9";
    sequence->onConnect();
    EXPECT_EQ(form.errors, std::vector<std::string> {"bad OMBRA address"});
    // The running discovery is stopped before the address is judged, so the stop with id 77 leaves
    // even though the attempt fails.
    zq::message stop = next();
    EXPECT_EQ(stop.get(zq::SYS_CMD), 5u);
    EXPECT_EQ(stop.get(zq::STD_ID), 77u);
    next();  // discovery again after the failed attempt
    EXPECT_TRUE(sequence->ombraMode());

    // A MAC address goes through the relay.
    form.errors.clear();
    form.address = "00:0C:42:01:02:03";
    sequence->onConnect();  // the discovery asked for again was not answered yet
    // Since no id has arrived for the new discovery, there is nothing to stop, and the relay
    // request is the next one out.
    zq::message relay = next();
    EXPECT_EQ(to(relay), (std::vector<unsigned> {2}));
    EXPECT_EQ(relay.get(zq::SYS_CMD), 2001u);
    unsigned char mac[] = {0x00, 0x0c, 0x42, 0x01, 0x02, 0x03};
    EXPECT_EQ(relay.get(zq::raw_id(4)), zq::bytes(mac, mac + 6));
    EXPECT_TRUE(relay.get(zq::bool_id(6), false));
    EXPECT_EQ(text(relay.get(zq::string_id(7))), "admin");
    EXPECT_EQ(text(relay.get(zq::string_id(8))), "pw");
    zq::message opened;
    // The id of the opened relay becomes the proxy's target. The login then goes on with the usual
    // board request, this time to the device behind the agent.
    opened.set(zq::STD_ID, 5u);
    opened.set(zq::bool_id(6), true);
    answer(relay, opened);
    EXPECT_EQ(proxy->target, 5u);
    zq::message board = next();
    EXPECT_EQ(board.get(zq::SYS_CMD), 7u);
    EXPECT_TRUE(form.errors.empty());
}

// Every text the address parser takes for a MAC gives the relay its six bytes.
TEST_F(LoginTest, OmbraTargetMacTextsGiveTheirBytes)
{
    openOmbraAgent();
    unsigned char mac[] = {0x00, 0x0c, 0x42, 0x01, 0x02, 0x03};
    // Groups may have one digit or two, and the separators may be colons, dashes, spaces or
    // missing. In 0-c-42-1-2-3 the short groups count as 0x00, 0x0c, 0x01, 0x02 and 0x03, so all
    // four texts give the same six bytes.
    for (char const* address : {"00:0C:42:01:02:03", "000c42010203", "0-c-42-1-2-3", "00 0C 42 01 02 03"}) {
        SCOPED_TRACE(address);
        form.address = address;
        size_t before = proxy->sent.size();
        sequence->onConnect();
        zq::message relay;
        // The relay is not answered in this loop, and stopping or restarting the discovery adds
        // requests of its own. So the new messages are searched for the relay command instead of
        // counted. If there is none, relay stays empty and the byte comparison fails.
        for (size_t i = before; i < proxy->sent.size(); ++i)
            if (proxy->sent[i].get(zq::SYS_CMD) == 2001u)
                relay = proxy->sent[i];
        EXPECT_EQ(relay.get(zq::raw_id(4)), zq::bytes(mac, mac + 6));
        EXPECT_TRUE(form.errors.empty());
    }
}

TEST_F(LoginTest, AStartErrorIsShownInsteadOfConnecting)
{
    zq::message full;
    full.set(sessionparam::kConnectTo, string("10.0.0.1"));
    full.set(sessionparam::kLogin, string("admin"));
    full.set(sessionparam::kPassword, string("pw"));
    setStartError(string("Could not start plugins"));
    sequence->applyParameters(full);
    // Well past the delay after which complete parameters connect by themselves; the last part of
    // this test needs just 100 milliseconds for that.
    timers.advance(1000);
    EXPECT_EQ(form.errors, std::vector<std::string> {"Could not start plugins"});
    EXPECT_EQ(getConnection(), nullptr);
    // Only once: the next window connects by itself again.
    sequence.reset(new LoginSequence(form));
    sequence->applyParameters(full);
    timers.advance(100);
    EXPECT_NE(getConnection(), nullptr);
}

// The session start as the real one loads the list's descriptions.
std::vector<bool>* loads;
// Reports whether the descriptions could be loaded, and a missing list counts as a failure. The
// sequence takes false as the reason to fetch them again, so loads shows the result of every
// attempt in order.
bool loadingSession(zq::message const&, IWindow*, DescriptorList* list, Connection*)
{
    bool ok = list && list->load();
    loads->push_back(ok);
    return ok;
}

std::string cacheRoot;
std::vector<std::string> cacheDevices;
// Builds root/version-crc/device, for example a folder 6.48-1 with the device's name below it for
// version 6.48 and crc 1. The device is noted before the folder is made, so a failed call is
// recorded too; the caller then gets an empty text.
string makeCacheFolder(string const& version, uint32_t crc, string const& device)
{
    cacheDevices.push_back(device.c_str());
    std::string folder = cacheRoot + "/" + version.c_str() + "-" + std::to_string(crc) + "/" + device.c_str();
    std::error_code e;
    std::filesystem::create_directories(folder, e);
    return e ? string() : string(folder.c_str());
}

// A description in the cache whose side file holds the listed crc but which
// does not load (planted by a device that claimed this one's files): the
// folder is emptied and the descriptions are fetched again from this device,
// once, before the session starts.
TEST_F(LoginTest, CachedDescriptionsThatDoNotLoadAreFetchedAgainOnce)
{
    TempFolder cache("login-cache");
    cacheRoot = cache.path();
    CacheFolderMaker makerBefore = setCacheFolderMaker(makeCacheFolder);
    std::vector<bool> loaded;
    loads = &loaded;
    setSessionStarter(loadingSession);
    std::string main = "[{name:'FetchedMain'}]";
    // Taken over the plain text, as is the size in the list, although the file is served
    // compressed under the name with .gz. The values describe the file after unpacking.
    unsigned crc = unsigned(crc32(0, reinterpret_cast<Bytef const*>(main.data()), uInt(main.size())));
    std::map<std::string, std::string> device = {
        {"list",
            "{name:'dravens.jg', size:" + std::to_string(main.size()) + ", crc:" + std::to_string(crc) +
                ", version:'6.48'},\n"},
        {"dravens.jg.gz", gzipOf(main)},
    };
    // Uses the sequence's own folder rule to place the planted files where it will look. The call
    // is then cleared from cacheDevices, so that only the sequence's calls are compared later.
    std::string folder = std::string(makeCacheFolder("6.48", crc, kAdminPw).c_str());
    cacheDevices.clear();
    // Cut off in the middle, so it cannot load, while the side file below holds the crc the device
    // lists. The cached copy thus passes for current, and the failure shows up only when the
    // session start loads it.
    writeFile(folder + "/dravens.jg", "[{name:'Planted'");
    writeFile(folder + "/dravens.jg.crc", std::to_string(crc) + "\n");
    writeFile(folder + "/.proof", "unsalted\n");

    std::vector<std::string> asked;
    // Plays the device's file service for whatever has been asked.
    auto serve = [&] {
        // The size is read anew on every pass because answering one request can add the next. For
        // the same reason the message is copied out first: the list may move in memory while
        // answer() runs.
        while (seenSecure < proxy->sent.size()) {
            zq::message m = proxy->sent[seenSecure++];
            zq::message r;
            if (m.get(zq::SYS_CMD) == device::file::kOpenFetch) {
                asked.push_back(text(m.get(zq::string_id(1))));
                // The transfer id is the position in asked plus one. The first request gets 1, and
                // a read with id 1 looks up asked[0], so a transfer keeps its file even when the
                // same name is asked for twice.
                r.set(zq::STD_ID, unsigned(asked.size()));
            } else if (m.get(zq::SYS_CMD) == device::file::kRead) {
                std::string const& data = device[asked[m.get(zq::STD_ID) - 1]];
                r.set(zq::raw_id(3),
                    zq::bytes(reinterpret_cast<unsigned char const*>(data.data()),
                        reinterpret_cast<unsigned char const*>(data.data()) + data.size()));
                // Marks the piece as the last. Every file goes out in one piece, so one read
                // finishes a transfer.
                r.set(zq::bool_id(4), true);
            } else {
                continue;
            }
            answer(m, r);
        }
    };
    connectAndExchange();
    zq::message reply;
    reply.set(zq::string_id(22), string("3.34"));
    answer(next(), reply);
    // Some of the work continues from a timer, so serving and a tick alternate. Four rounds cover
    // the first list, the failed load, the second list and the file; the exact lists compared
    // below would show a further fetch within these rounds.
    for (int step = 0; step < 4; ++step) {
        serve();
        timers.advance(1);
    }
    EXPECT_EQ(asked, (std::vector<std::string> {"list", "list", "dravens.jg.gz"}));
    EXPECT_EQ(loaded, (std::vector<bool> {false, true}));
    // The cache folder is the one of the device the link reached, the
    // account and the password.
    EXPECT_EQ(cacheDevices, (std::vector<std::string> {kAdminPw, kAdminPw}));
    EXPECT_TRUE(form.errors.empty());
    EXPECT_EQ(readFile(folder + "/dravens.jg"), main);
    // Guards back() on the next line, which must not be called on an empty list.
    ASSERT_FALSE(allServices().empty());
    EXPECT_EQ(allServices().back()->name, "FetchedMain");
    EXPECT_NE(std::string(log.text().c_str()).find("fetching them again"), std::string::npos);
    // The loaded services and the folder maker are shared by the whole program, so both are put
    // back before the next test.
    releaseServices();
    setCacheFolderMaker(makerBefore);
}

// The download keeps a device's files for later sessions only when the
// login proved the device: the secure login's proof, either variant; not a
// session layer whose login proved nothing, and not through an Ombra agent,
// where only the agent proved itself. Its files then serve this session
// from a folder of its own (the maker's empty device). A device that proved
// another password is another credential, with a folder of its own; without
// the user's key nothing is kept.
TEST_F(LoginTest, TheDescriptionsAreKeptOnlyForTheCredentialADeviceProved)
{
    TempFolder cache("login-cache");
    cacheRoot = cache.path();
    CacheFolderMaker makerBefore = setCacheFolderMaker(makeCacheFolder);
    std::string list = "{name:'dravens.jg', size:10, crc:1, version:'6.48'},\n";
    struct Case {
        char const* name;
        LoginProof proof;
        bool ombra;
        char const* password;
        bool key;
        char const* device;
    } const cases[] = {
        {"unsalted", LoginProof::unsalted, false, "pw", true, kAdminPw},
        {"salted", LoginProof::salted, false, "pw", true, kAdminPw},
        {"another password", LoginProof::salted, false, "factory", true, kAdminFactory},
        {"no key", LoginProof::salted, false, "pw", false, ""},
        {"no proof", LoginProof::none, false, "pw", true, ""},
        {"through an agent", LoginProof::salted, true, "pw", true, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh sequence, proxy and looper inside one test. SetUp does not clear
        // the record of hosts or the read counts, so both are cleared by hand, or the salted case
        // would affect the later logins.
        TearDown();
        secureList.clear();
        seenSecure = seenLegacy = 0;
        SetUp();
        // These settings follow SetUp because it makes a new proxy and sets haveCacheKey to true,
        // which would undo them.
        proxy->proof = c.proof;
        form.password = c.password;
        haveCacheKey = c.key;
        // The agent case has to stay last: it leaves an agent and another address in the form, and
        // neither SetUp nor this loop resets them.
        if (c.ombra) {
            openOmbraAgent();
            form.address = "00:0C:42:01:02:03";
            sequence->onConnect();
            next();  // the discovery stopped
            zq::message opened;
            opened.set(zq::STD_ID, 5u);
            opened.set(zq::bool_id(6), true);
            answer(next(), opened);
        } else {
            connectAndExchange();
        }
        // No local files are set here, so the answer leads to the download and not straight to the
        // session.
        answer(next(), zq::message());
        // The list, through the device's file service.
        zq::message open = next();
        EXPECT_EQ(text(open.get(zq::string_id(1))), "list");
        zq::message transfer;
        transfer.set(zq::STD_ID, 1u);
        answer(open, transfer);
        zq::message data;
        data.set(zq::raw_id(3),
            zq::bytes(reinterpret_cast<unsigned char const*>(list.data()),
                reinterpret_cast<unsigned char const*>(list.data()) + list.size()));
        data.set(zq::bool_id(4), true);
        // The folder is asked for once the list has been read, because its name needs the version
        // and crc. Clearing just before that answer leaves exactly the one call to compare.
        cacheDevices.clear();
        answer(next(), data);
        EXPECT_EQ(cacheDevices, std::vector<std::string> {c.device});
    }
    setCacheFolderMaker(makerBefore);
}

TEST(LoginReply, OnlyTheDeviceFieldsMerge)
{
    zq::message params;
    params.set(sessionparam::kLogin, string("admin"));
    params.set(sessionparam::kPassword, string("pw"));
    zq::message reply;
    // The numbers stand on both sides of the limits: 10 and 11, 16 and 17, 24 and 25. Fields 1 and
    // 3 are the login and password set above, which the reply must not replace.
    for (unsigned n : {1u, 2u, 3u, 10u, 11u, 16u, 17u, 24u, 25u, 28u, 38u, 1000u, 1003u, 1022u, 1023u})
        reply.set(zq::string_id(n), string("x"));
    // Other types follow the same rule by number: 20 is taken over as a number just as 2 or 11 is
    // as text, while 1019 and 1022 are dropped whatever their type.
    reply.set(zq::u32_id(20), 7u);
    reply.set(zq::raw_id(1022), zq::bytes(3, 1));
    reply.set(zq::bool_id(1019), true);
    mergeLoginReply(params, reply);

    zq::message expected;
    expected.set(sessionparam::kLogin, string("admin"));
    expected.set(sessionparam::kPassword, string("pw"));
    for (unsigned n : {2u, 11u, 17u, 24u, 28u, 38u})
        expected.set(zq::string_id(n), string("x"));
    expected.set(zq::u32_id(20), 7u);
    // Compares whole messages, so a field that came through by mistake fails the test as surely as
    // one that is missing.
    EXPECT_EQ(params, expected);
}

}  // namespace
