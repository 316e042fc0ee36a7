// A plain socket copy under Wine: the yardstick of the file transfer
// benchmark (tools/benchmarks/file_transfer_device.py), which runs it in the
// same run. It connects to a peer on 127.0.0.1 and copies MB megabytes each
// way in the file transfer's chunks with blocking sockets: no messages, no
// crypto, no window. Twice: streamed (the peer takes what it is sent, then
// sends as much back), and in lock step as the file service goes, one chunk
// in flight: up, each chunk waits for the peer's one-byte answer; down, each
// one-byte ask is answered by a chunk.
//
// With messages=1, only the lock step, as a program that waits in its
// message loop does it: the socket tells its events as window messages
// (WSAAsyncSelect), and each answer is read when its message comes. That
// is the least a message-driven program pays a chunk under Wine: the
// socket calls of the blocking copy, and for every answer not there yet
// the loop's wait and the message that ends it.
//
// With file=PATH, the lock step also does a transfer's file work: each
// chunk up is read from PATH first, each chunk down written to PATH.down
// (made anew, removed at the end).
//
// Usage: bench_win_socket_copy port=PORT [mb=N] [chunk=BYTES] [steps=1]
// [messages=1] [file=PATH]
// Prints "UP", "DOWN", "UPSTEP" and "DOWNSTEP", each with "ms=<wall>
// cpu_ms=<cpu>", on standard output; with steps=1 or messages=1 only the
// lock-step two (for a peer that serves only those,
// tools/benchmarks/peer/cipher_peer.cpp).
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/benchmarks/win_bench.h"

namespace {

double processCpuMs()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME const& f) {
        return double(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

void report(char const* way, double t0, double cpu0)
{
    printf("%s ms=%.1f cpu_ms=%.1f\n", way, (bench::now() - t0) * 1000, processCpuMs() - cpu0);
    fflush(stdout);
}

bool sendAll(SOCKET s, char const* data, int n)
{
    for (int done; n > 0; data += done, n -= done)
        if ((done = send(s, data, n, 0)) <= 0)
            return false;
    return true;
}

bool recvAll(SOCKET s, char* data, int n)
{
    for (int done; n > 0; data += done, n -= done)
        if ((done = recv(s, data, n, 0)) <= 0)
            return false;
    return true;
}

// The socket's events come to this window as kSocketMessage.
constexpr UINT kSocketMessage = WM_APP + 1;

// Waits in the message loop for the socket's next event.
bool waitForSocket()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kSocketMessage)
            return WSAGETSELECTERROR(msg.lParam) == 0;
        DispatchMessageA(&msg);
    }
    return false;
}

// send and recv of a socket in asynchronous mode: what would block waits
// for the socket's message.
bool sendByMessages(SOCKET s, char const* data, int n)
{
    while (n > 0) {
        int done = send(s, data, n, 0);
        if (done > 0) {
            data += done;
            n -= done;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK || !waitForSocket()) {
            return false;
        }
    }
    return true;
}

bool recvByMessages(SOCKET s, char* data, int n)
{
    while (n > 0) {
        if (!waitForSocket())
            return false;
        int done = recv(s, data, n, 0);
        if (done > 0) {
            data += done;
            n -= done;
        } else if (done == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
            return false;
        }
    }
    return true;
}

// The file a lock step reads up and writes down; none without file=.
struct StepFiles {
    HANDLE up = INVALID_HANDLE_VALUE, down = INVALID_HANDLE_VALUE;

    bool read(char* data, int n)
    {
        DWORD done = 0;
        return up == INVALID_HANDLE_VALUE ||
            (ReadFile(up, data, DWORD(n), &done, nullptr) && done == DWORD(n));
    }
    bool write(char const* data, int n)
    {
        DWORD done = 0;
        return down == INVALID_HANDLE_VALUE ||
            (WriteFile(down, data, DWORD(n), &done, nullptr) && done == DWORD(n));
    }
};

// The lock step, each way, with these ways to send and receive.
template <class Send, class Recv>
int lockSteps(SOCKET s, uint64_t total, unsigned chunk, std::vector<char>& buffer, Send sendAll, Recv recvAll,
    StepFiles files = {})
{
    char mark = 0;
    double t0 = bench::now(), cpu0 = processCpuMs();
    for (uint64_t sent = 0; sent < total;) {
        int n = int(total - sent < chunk ? total - sent : chunk);
        if (!files.read(buffer.data(), n) || !sendAll(s, buffer.data(), n) || !recvAll(s, &mark, 1)) {
            printf("FAILED step up %d\n", WSAGetLastError());
            return 7;
        }
        sent += uint64_t(n);
    }
    report("UPSTEP", t0, cpu0);
    t0 = bench::now();
    cpu0 = processCpuMs();
    for (uint64_t got = 0; got < total;) {
        int n = int(total - got < chunk ? total - got : chunk);
        if (!sendAll(s, &mark, 1) || !recvAll(s, buffer.data(), n) || !files.write(buffer.data(), n)) {
            printf("FAILED step down %d\n", WSAGetLastError());
            return 8;
        }
        got += uint64_t(n);
    }
    report("DOWNSTEP", t0, cpu0);
    closesocket(s);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned port = bench::option(argc, argv, "port", 0);
    uint64_t total = uint64_t(bench::option(argc, argv, "mb", 100)) * 1000000;
    unsigned chunk = bench::option(argc, argv, "chunk", 32168);
    bool stepsOnly = bench::option(argc, argv, "steps", 0) != 0;
    // tools/bench-win runs every benchmark program without a peer: nothing to do.
    if (!port) {
        fprintf(stderr, "no peer (port=PORT): run by tools/benchmarks/file_transfer_device.py\n");
        return 0;
    }
    if (!chunk)
        return 2;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(u_short(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        printf("FAILED connect %d\n", WSAGetLastError());
        return 3;
    }
    std::vector<char> buffer(chunk > 65536 ? chunk : 65536, 'x');
    bool messages = bench::option(argc, argv, "messages", 0) != 0;
    // For a trace of the wine server's requests: which copy runs.
    CloseHandle(CreateEventA(nullptr, TRUE, FALSE, messages ? "korvel-mark MESSAGES" : "korvel-mark COPY"));
    if (messages) {
        // The socket's events come to a window of this thread.
        HWND window =
            CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (!window || WSAAsyncSelect(s, window, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
            printf("FAILED async select %d\n", WSAGetLastError());
            return 9;
        }
        StepFiles files;
        std::string path = bench::textOption(argc, argv, "file", "");
        std::string downPath = path + ".down";
        if (!path.empty()) {
            files.up = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            files.down = CreateFileA(downPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (files.up == INVALID_HANDLE_VALUE || files.down == INVALID_HANDLE_VALUE) {
                printf("FAILED file %lu\n", GetLastError());
                return 10;
            }
        }
        int status = lockSteps(s, total, chunk, buffer, sendByMessages, recvByMessages, files);
        if (!path.empty()) {
            CloseHandle(files.up);
            CloseHandle(files.down);
            DeleteFileA(downPath.c_str());
        }
        return status;
    }

    char mark = 0;
    double t0 = bench::now(), cpu0 = processCpuMs();
    for (uint64_t sent = 0; sent < total && !stepsOnly;) {
        int n = int(total - sent < chunk ? total - sent : chunk);
        int done = send(s, buffer.data(), n, 0);
        if (done <= 0) {
            printf("FAILED send %d\n", WSAGetLastError());
            return 4;
        }
        sent += uint64_t(done);
    }
    // The peer's one byte: it has taken everything.
    if (!stepsOnly && recv(s, &mark, 1, 0) != 1) {
        printf("FAILED mark\n");
        return 5;
    }
    if (!stepsOnly)
        report("UP", t0, cpu0);

    t0 = bench::now();
    cpu0 = processCpuMs();
    for (uint64_t got = 0; got < total && !stepsOnly;) {
        int done = recv(s, buffer.data(), int(buffer.size()), 0);
        if (done <= 0) {
            printf("FAILED recv %d\n", WSAGetLastError());
            return 6;
        }
        got += uint64_t(done);
    }
    if (!stepsOnly)
        report("DOWN", t0, cpu0);

    return lockSteps(s, total, chunk, buffer, sendAll, recvAll);
}
