// The process stops: fatal reasons, failed assertions, the crash report.
#include "core/fatal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/process.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#endif

namespace {

struct FatalCase {
    const char* mode;
    const char* reason;
    const char* logged = nullptr;  // a line the log must hold besides
};

TEST(FatalStop, EndsTheProcessWithItsReason)
{
    const FatalCase cases[] = {
        {"stop", "test stop"},
        {"string-allocate", "string::allocateBlock out of memory"},
        {"string-reserve", "string::reserve out of memory"},
        {"string-append", "string::reserve out of memory"},
        {"vector-reserve", "vector_base::reserve_raw out of memory"},
        {"bytes-reserve", "vector<unsigned char>::reserve_int out of memory"},
        {"bytes-alloc", "vector<unsigned char>::alloc_int out of memory"},
        {"pure", "pure virtual function called"},
        {"no-timers", "no timers installed"},
        {"unbound-hook", "test hook", "ERROR: test hook not bound: the program's start-up binds it\n"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.mode);
        HelperRun run = runHelper("fatal", c.mode);
        EXPECT_NE(run.exitCode, 0);
        // The helper prints the reason with the C runtime, which writes "\r\n" on Windows.
        std::erase(run.output, '\r');
        EXPECT_NE(run.output.find("before the stop\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string("reason: ") + c.reason + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("after the stop"), std::string::npos) << run.output;
        if (c.logged)
            EXPECT_NE(run.output.find(c.logged), std::string::npos) << run.output;
    }
}

TEST(FatalStop, StopsThroughTheCrashReport)
{
    HelperRun run = runHelper("fatal", "stop");
#ifdef _WIN32
    // The write to address 0 reaches the crash filter, which ends the process.
    EXPECT_EQ(uint32_t(run.exitCode), 0xC0000005u);
    // The report's three parts, in order, in the log.
    size_t a = run.output.find("ACCESS VIOLATION EXCEPTION at address: ");
    size_t stack = run.output.find("\n\nstack:\n", a);
    size_t b = run.output.find("modules:\n", stack);
    size_t c = run.output.find("\ncode:\n", b);
    EXPECT_NE(a, std::string::npos) << run.output;
    EXPECT_NE(stack, std::string::npos) << run.output;
    EXPECT_NE(b, std::string::npos) << run.output;
    EXPECT_NE(c, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("korvel version: 3.34\n"), std::string::npos) << run.output;
#else
    EXPECT_NE(run.output.find("Crash: fatal stop\n"), std::string::npos) << run.output;
#endif
    // Text pending in the log buffer goes out with the report.
    EXPECT_NE(run.output.find("unflushed "), std::string::npos) << run.output;
}

TEST(FatalStop, FailedAssertionNamesItsSource)
{
    HelperRun run = runHelper("fatal", "assert");
    EXPECT_NE(run.exitCode, 0);
    size_t at = run.output.find("ASSERT in tests/core/helper_fatal:");
    ASSERT_NE(at, std::string::npos) << run.output;
    int line = atoi(run.output.c_str() + at + strlen("ASSERT in tests/core/helper_fatal:"));
    EXPECT_GT(line, 0);
    EXPECT_EQ(run.output.find("after the stop"), std::string::npos) << run.output;
}

#ifdef _WIN32
// The crash report also goes to the recorded device link, framed on channel 4.
TEST(CrashFilter, WritesTheReportAsLinkFrames)
{
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    HelperRun run = runHelper("fatal", "socket " + std::to_string(ntohs(a.sin_port)));
    EXPECT_EQ(uint32_t(run.exitCode), 0xC0000005u) << run.output;

    SOCKET peer = accept(listener, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);
    DWORD timeout = 5000;
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string bytes;
    char buf[4096];
    for (int k; (k = recv(peer, buf, sizeof buf, 0)) > 0;)
        bytes.append(buf, size_t(k));
    closesocket(peer);
    closesocket(listener);

    // First the block that puts the device's frame reader back in step.
    std::string resync(256, '\0');
    resync += std::string("\x01\0\0", 3);
    ASSERT_EQ(bytes.substr(0, resync.size()), resync);
    // The parts on channel 4 with their continuations, then 01 FF 00.
    ASSERT_GE(bytes.size(), resync.size() + 3);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x01\xFF\0", 3));
    std::string report;
    size_t frames = 0, parts = 0;
    for (size_t p = resync.size(); p < bytes.size() - 3;) {
        ASSERT_LE(p + 2, bytes.size());
        size_t n = (unsigned char)bytes[p];
        unsigned channel = (unsigned char)bytes[p + 1];
        EXPECT_TRUE(channel == 4u || (frames > 0 && channel == 0xFFu)) << channel;
        parts += channel == 4u;
        ASSERT_LE(p + 2 + n, bytes.size());
        report.append(bytes, p + 2, n);
        p += 2 + n;
        ++frames;
    }
    // One part: the exception, the version and the back-trace, with
    // addresses as offsets in the program's image. The registers, stack,
    // modules and code bytes went to the log only.
    EXPECT_EQ(parts, 1u);
    EXPECT_EQ(report.rfind("ACCESS VIOLATION EXCEPTION at address: helper_fatal.exe+", 0), 0u) << report;
    EXPECT_NE(report.find("\n\nkorvel version: 3.34\n\nbacktrace:\nhelper_fatal.exe+"), std::string::npos)
        << report;
    for (char const* kept : {"\nstack:\n", "\nmodules:\n", "\ncode:\n", "\nrip=", "\neip="})
        EXPECT_EQ(report.find(kept), std::string::npos) << kept << report;
    for (char const* kept :
        {"\nstack:\n", "\nmodules:\n", "\ncode:\n", sizeof(void*) == 8 ? "\nrip=" : "\neip="})
        EXPECT_NE(run.output.find(kept), std::string::npos) << kept << run.output;
}
#endif

}  // namespace
