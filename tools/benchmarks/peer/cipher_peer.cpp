// The lock-step copy's peer with the device's cipher work, native: the
// yardstick of the file transfer benchmark (file_transfer_device.py) that
// does not charge the simulator's Python to the program. It serves
// bench_win_socket_copy's lock-step phases (only=step) and, for every chunk,
// does what the simulator's session layer does for a file-service request
// and its reply, with the same library (OpenSSL): AES-128-CBC on one context
// per way kept across messages, HMAC-SHA1 over the plaintext.
//   up:   takes a chunk, deciphers it and checks its MAC (the copy's bytes
//         are no real frame: the check fails and is ignored), seals a short
//         status reply, answers one byte;
//   down: takes a one-byte ask, deciphers a short request, seals a chunk
//         and sends as many of its bytes as the copy expects.
//
// With up_us=N / down_us=N, each answer leaves N microseconds after its
// request came (the device's own time a chunk, its work included), so a
// copy against it waits as a program waits for the device.
//
// With work=1 it serves nothing: it does the other end's share of the same
// work, the program's, for MB megabytes each way (up: seal a chunk, open a
// short status reply; down: seal a short request, open a chunk), and prints
// "UPWORK cpu_ms=<CPU>" and "DOWNWORK cpu_ms=<CPU>": the cipher work a
// chunk costs natively, which the benchmark charges to a copy that does none.
//
// Usage: bench_cipher_peer [mb=N] [chunk=BYTES] [up_us=N] [down_us=N]
// [work=1]
// Prints "PORT <n>" once it listens on 127.0.0.1, then after the copy
// "UPSTEP cpu_ms=<its CPU>" and "DOWNSTEP cpu_ms=<its CPU>".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr unsigned kBlock = 16;
constexpr unsigned kMac = 20;
// A write's status reply and a read request, flattened, as the simulator
// sees them: a few fields of a message.
constexpr unsigned kShortMessage = 48;

unsigned option(int argc, char** argv, char const* name, unsigned fallback)
{
    size_t n = strlen(name);
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], name, n) && argv[i][n] == '=')
            return unsigned(strtoul(argv[i] + n + 1, nullptr, 10));
    return fallback;
}

double cpuMs()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double nowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Sleeps until `us` microseconds after `since` (nowUs), if that is ahead.
void answerAt(double since, unsigned us)
{
    double left = since + us - nowUs();
    if (us == 0 || left <= 0)
        return;
    timespec t = {time_t(left / 1e6), long(left * 1e3) % 1000000000L};
    nanosleep(&t, nullptr);
}

bool recvAll(int s, unsigned char* data, size_t n)
{
    for (ssize_t done; n > 0; data += done, n -= size_t(done))
        if ((done = recv(s, data, n, 0)) <= 0)
            return false;
    return true;
}

bool sendAll(int s, unsigned char const* data, size_t n)
{
    for (ssize_t done; n > 0; data += done, n -= size_t(done))
        if ((done = send(s, data, n, 0)) <= 0)
            return false;
    return true;
}

// One way of the session: its AES context stays open across messages.
struct Way {
    EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
    unsigned char macKey[kMac];
    std::vector<unsigned char> work;

    Way(bool encrypt, unsigned char seed)
    {
        unsigned char key[kBlock], iv[kBlock];
        memset(key, seed, sizeof key);
        memset(iv, seed ^ 0x5A, sizeof iv);
        memset(macKey, seed ^ 0xA5, sizeof macKey);
        EVP_CipherInit_ex(aes, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(aes, 0);
    }
    ~Way() { EVP_CIPHER_CTX_free(aes); }

    // plain || HMAC || padding, enciphered into work; its length.
    size_t seal(unsigned char const* plain, size_t n)
    {
        size_t pad = kBlock - (n + kMac) % kBlock;
        size_t total = n + kMac + pad;
        std::vector<unsigned char> body(total, static_cast<unsigned char>(pad - 1));
        memcpy(body.data(), plain, n);
        unsigned macLength = kMac;
        HMAC(EVP_sha1(), macKey, kMac, plain, n, body.data() + n, &macLength);
        work.resize(total);
        int out = 0;
        EVP_CipherUpdate(aes, work.data(), &out, body.data(), int(total));
        return total;
    }
    // The whole blocks of cipherText deciphered and their MAC checked.
    bool open(unsigned char const* cipherText, size_t n)
    {
        n -= n % kBlock;
        if (n < kMac + kBlock)
            return false;
        work.resize(n);
        int out = 0;
        EVP_CipherUpdate(aes, work.data(), &out, cipherText, int(n));
        size_t size = n - kMac - (work[n - 1] + 1u) % kBlock;
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned macLength = 0;
        HMAC(EVP_sha1(), macKey, kMac, work.data(), size, mac, &macLength);
        return CRYPTO_memcmp(mac, work.data() + size, kMac) == 0;
    }
};

// The program's end of each chunk's cipher work, no socket: sealed chunks
// up (and the short replies opened), sealed requests and opened chunks down.
int programWork(uint64_t total, unsigned chunk)
{
    Way sealUp(true, 1), openUp(false, 2), sealDown(true, 3), openDown(false, 4);
    std::vector<unsigned char> data(chunk),
        reply(kShortMessage + kMac + kBlock - (kShortMessage + kMac) % kBlock, 9);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 17);
    std::vector<unsigned char> small(kShortMessage, 7);
    unsigned failed = 0;
    double cpu0 = cpuMs();
    for (uint64_t sent = 0; sent < total;) {
        size_t n = size_t(total - sent < chunk ? total - sent : chunk);
        sealUp.seal(data.data(), n);
        failed += !openUp.open(reply.data(), reply.size());
        sent += n;
    }
    printf("UPWORK cpu_ms=%.1f\n", cpuMs() - cpu0);
    // A whole chunk as it comes down, sealed once and opened at every step
    // (the CBC state runs on, so the MAC fails: the count keeps the work).
    Way sealer(true, 5);
    size_t sealed = sealer.seal(data.data(), chunk);
    std::vector<unsigned char> down(sealer.work.begin(), sealer.work.begin() + long(sealed));
    cpu0 = cpuMs();
    for (uint64_t got = 0; got < total;) {
        size_t n = size_t(total - got < chunk ? total - got : chunk);
        sealDown.seal(small.data(), small.size());
        failed += !openDown.open(down.data(), down.size());
        got += n;
    }
    printf("DOWNWORK cpu_ms=%.1f\n", cpuMs() - cpu0);
    fprintf(stderr, "%u checks\n", failed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t total = uint64_t(option(argc, argv, "mb", 100)) * 1000000;
    unsigned chunk = option(argc, argv, "chunk", 32168);
    unsigned upUs = option(argc, argv, "up_us", 0), downUs = option(argc, argv, "down_us", 0);
    if (!chunk)
        return 2;
    if (option(argc, argv, "work", 0))
        return programWork(total, chunk);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        perror("listen");
        return 3;
    }
    printf("PORT %u\n", unsigned(ntohs(at.sin_port)));
    fflush(stdout);
    int s = accept(listener, nullptr, nullptr);
    close(listener);
    if (s < 0) {
        perror("accept");
        return 3;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    Way in(false, 1), out(true, 2);
    std::vector<unsigned char> data(chunk), small(kShortMessage, 7);
    // A short request as it comes sealed: its plaintext, MAC and padding.
    std::vector<unsigned char> request(kShortMessage + kMac + kBlock - (kShortMessage + kMac) % kBlock, 9);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 17);
    unsigned char mark = '!';
    unsigned failed = 0;

    double cpu0 = cpuMs();
    for (uint64_t got = 0; got < total;) {
        size_t n = size_t(total - got < chunk ? total - got : chunk);
        if (!recvAll(s, data.data(), n))
            return 4;
        double came = nowUs();
        failed += !in.open(data.data(), n);
        out.seal(small.data(), small.size());
        answerAt(came, upUs);
        if (!sendAll(s, &mark, 1))
            return 4;
        got += n;
    }
    printf("UPSTEP cpu_ms=%.1f\n", cpuMs() - cpu0);

    cpu0 = cpuMs();
    for (uint64_t sent = 0; sent < total;) {
        size_t n = size_t(total - sent < chunk ? total - sent : chunk);
        if (!recvAll(s, &mark, 1))
            return 5;
        double came = nowUs();
        // The ask is one byte on the wire; the request it stands for is
        // deciphered as a short sealed message.
        failed += !in.open(request.data(), request.size());
        out.seal(data.data(), n);
        answerAt(came, downUs);
        if (!sendAll(s, out.work.data(), n))
            return 5;
        sent += n;
    }
    printf("DOWNSTEP cpu_ms=%.1f\n", cpuMs() - cpu0);
    // Every MAC fails by design (the copy sends no frames); the count keeps
    // the checks from being optimised away.
    fprintf(stderr, "%u checks\n", failed);
    close(s);
    return 0;
}
