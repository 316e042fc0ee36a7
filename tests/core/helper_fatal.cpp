// Ends the process through one of the fatal paths, chosen by the first
// argument, after logging a flushed and an unflushed line. Whatever stopped
// it, the fatal reason is printed on the way out so the test can check it.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hook.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/timer.h"
#include "core/vector.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include "api/connection/win/crashlink.h"
#include "app/crash.h"
#endif

namespace {

void printReason()
{
    const char* r = fatalReason();
    fprintf(stderr, "reason: %s\n", r ? r : "(none)");
    fflush(stderr);
}

void onAbort(int)
{
    printReason();
    signal(SIGABRT, SIG_DFL);
}

#ifdef _WIN32
LONG WINAPI reportingFilter(EXCEPTION_POINTERS* info)
{
    printReason();
    return crashFilter(info);
}
#endif

}  // namespace

struct Base;
void callPure(Base* b);

struct Base {
    Base() { callPure(this); }
    virtual ~Base() {}
    virtual void pure() = 0;
};
struct Derived : Base {
    void pure() override {}
};

// Kept out of line, with types the optimiser cannot see all of, so that the
// call really reaches the pure slot.
__attribute__((noipa)) void callPure(Base* b) { b->pure(); }

int main(int argc, char** argv)
{
    signal(SIGABRT, onAbort);
#ifdef _WIN32
    // As the program does, so the report's back-trace names functions.
    installCrashFilter();
    SetUnhandledExceptionFilter(reportingFilter);
#endif
    const char* mode = argc > 1 ? argv[1] : "stop";
    logStream << "before the stop" << endl;
    logStream << "unflushed ";

    if (!strcmp(mode, "stop")) {
        setFatalReason("test stop");
        fatalStop();
    } else if (!strcmp(mode, "assert")) {
        int one = argc;  // not a constant, so the check is made at run time
        ASSERT(one == 100);
    } else if (!strcmp(mode, "string-allocate")) {
        static const char text[] = "x";
        string s(text, 0x80000000u);  // longer than any string may be
    } else if (!strcmp(mode, "string-reserve")) {
        string s("abc");
        s.reserve(0xFFFFFFF0u);
    } else if (!strcmp(mode, "string-append")) {
        // The sum of the lengths must not wrap around to a small block.
        string s(0x100u, 'x');
        s.append(0xFFFFFFF0u, 'y');
    } else if (!strcmp(mode, "vector-reserve")) {
        vector<uint32_t> v;
        v.reserve(SIZE_MAX / 2);
    } else if (!strcmp(mode, "bytes-reserve")) {
        vector<unsigned char> v;
        v.reserve(SIZE_MAX - 1);
    } else if (!strcmp(mode, "bytes-alloc")) {
        vector<unsigned char> v(SIZE_MAX - 1, 0);
    } else if (!strcmp(mode, "pure")) {
        Derived d;
    } else if (!strcmp(mode, "unbound-hook")) {
        static Hook<void (*)()> hook("test hook");
        hook()();
    } else if (!strcmp(mode, "no-timers")) {
        installTimers(nullptr);
        Reference<EventListener> listener = new FunctionListener([](IEvent*) {});
        addTimer(10, listener, nullptr, false);
    }
#ifdef _WIN32
    else if (!strcmp(mode, "socket") && argc > 2) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(atoi(argv[2])));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return 2;
        setCrashSocket(s);
        setFatalReason("socket stop");
        fatalStop();
    }
#endif
    logStream << "after the stop" << endl;
    return 0;
}
