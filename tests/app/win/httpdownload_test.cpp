#include "app/win/httpdownload.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/win/pump.h"

namespace {

std::string s(string const& t) { return std::string(t.c_str(), t.size()); }

struct Statuses : IHttpStatus {
    std::vector<std::pair<int, std::string>> got;
    void status(string const& text, int code) override { got.push_back({code, s(text)}); }
};

struct Completions : HttpDownload {
    explicit Completions(IHttpStatus* r) : HttpDownload(r) {}
    int completes = 0;
    void onComplete(string const&) override { ++completes; }
};

// A loopback server that takes connections and never answers: a request to
// it stays pending until the test hands in its completion or closes it.
class SilentServer {
public:
    SilentServer() : sock(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof a;
        if (bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(sock, 4) == 0 &&
            getsockname(sock, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentServer() { closesocket(sock); }
    bool listening() const { return port != 0; }
    std::string url(char const* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

private:
    SOCKET sock;
    unsigned port = 0;
};

TEST(HttpFailureText, KnownCodesAndTheMessageTable)
{
    EXPECT_EQ(s(httpFailureText(12007, nullptr)), "could not resolve server name");
    EXPECT_EQ(s(httpFailureText(12029, nullptr)), "could not connect to server");
    EXPECT_EQ(s(httpFailureText(4000000000u, nullptr)), "error 4000000000");
    for (DWORD code : {12002u, 12003u, 12030u}) {
        std::string t = s(httpFailureText(code, nullptr));
        EXPECT_FALSE(t.empty()) << code;
        EXPECT_EQ(t.find('\r'), std::string::npos) << code;
        EXPECT_EQ(t.find('\n'), std::string::npos) << code;
        EXPECT_LE(t.size(), 256u) << code;
    }
}

// A server that takes the connection and never answers keeps the request
// pending; the completion codes are then handed in as the hidden window
// would, so no failure needs the network.
TEST(HttpDownloadTest, InjectedCompletionCodesGiveTheirTexts)
{
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    std::string url = silent.url("/dravenos/x");

    struct Case {
        DWORD code;
        char const* text;
    } const cases[] = {
        {12007, "failed: could not resolve server name"},
        {12029, "failed: could not connect to server"},
        {4000000000u, "failed: error 4000000000"},
    };
    Statuses statuses;
    Reference<Completions> d = new Completions(&statuses);
    for (Case const& c : cases) {
        statuses.got.clear();
        d->get(string(url.c_str()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(d->getState(), HttpDownload::Sent);
        d->completion(FALSE, c.code);
        ASSERT_FALSE(statuses.got.empty());
        EXPECT_EQ(statuses.got.back(), std::make_pair(-1, std::string(c.text)));
        EXPECT_EQ(d->getState(), HttpDownload::Idle);
    }
    EXPECT_EQ(d->completes, 0);

    LogCapture log;
    d->completion(TRUE, 0);
    EXPECT_TRUE(log.contains("onCompletion in wrong state=0"));

    // A URL that does not split fails at once.
    statuses.got.clear();
    d->get(string("no url"), INVALID_HANDLE_VALUE);
    ASSERT_FALSE(statuses.got.empty());
    EXPECT_EQ(statuses.got.back().first, -1);
    EXPECT_EQ(d->getState(), HttpDownload::Idle);
}

// WinINet may report a completion for a request that is already closed (a
// read it had satisfied at once). Such a late completion must not become the
// answer of the next request on the same downloader: it used to, and the
// next request failed with "server answered 0" before its headers came.
TEST(HttpDownloadTest, ACompletionOfAClosedRequestIsNotTheNextOnes)
{
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    string url(silent.url("/x").c_str());

    Statuses statuses;
    Reference<Completions> d = new Completions(&statuses);
    d->get(url, INVALID_HANDLE_VALUE);
    DWORD_PTR first = d->requestContext();
    ASSERT_NE(first, 0u);
    INTERNET_ASYNC_RESULT done = {TRUE, 0};
    // One completion reported while the request is open but not yet taken,
    // one after it was closed.
    httpStatusCallback(nullptr, first, INTERNET_STATUS_REQUEST_COMPLETE, &done, sizeof done);
    d->abort();
    httpStatusCallback(nullptr, first, INTERNET_STATUS_REQUEST_COMPLETE, &done, sizeof done);

    statuses.got.clear();
    d->get(url, INVALID_HANDLE_VALUE);
    EXPECT_NE(d->requestContext(), first);
    pumpFor(200);
    EXPECT_EQ(d->getState(), HttpDownload::Sent);
    for (auto const& status : statuses.got)
        EXPECT_EQ(status.first, 0) << status.second;
    d->abort();
}

}  // namespace
