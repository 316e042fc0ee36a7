// The program's own work for each file-transfer chunk, in process: the
// device's replies fed through the link's read and deframing, the secure
// session's MAC check and decipher, the message reader, the router and a job
// that does with each reply what the file-transfer job does (checks the
// chunk, asks for the next, hands the bytes on; or reads the next chunk into
// a write request), and each request back out through flatten, seal and link
// framing. The device's side (opening the requests, sealing and framing the
// replies) runs in functions of its own, so that an instruction count can
// leave it out: tools/benchmarks/file_chunk_instructions.py counts only
// programReceives.
//
// Usage: bench_file_chunks way=down|up chunks=N [read=BYTES]
//   runs N chunks one way and prints "CHUNKS n BYTES b PROGRAM_US_A_CHUNK t"
//   (t: the thread's CPU time in the program's side, per chunk); the
//   transport hands the program at most BYTES a read (65536, as the TCP link
//   asks for).
// Without arguments: Google Benchmark timings of both ways, per chunk.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/connection/platform.h"
#include "api/connection/session.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "core/timer.h"
#include "crypto/cbc.h"
#include "tools/benchmarks/quietdevice.h"

namespace {

constexpr unsigned kChunk = 32168;
constexpr zq::u32_id kLength(2);
constexpr zq::raw_id kData(3);
constexpr zq::bool_id kLast(4);

// A link whose transport is this process: what the program sends stays in
// the write buffer for the device to take; what the device answers is read
// as the TCP link reads it.
class BenchLink : public Connection {
public:
    string getAddress() override { return "bench"; }
    unsigned getPort() override { return 0; }
    void connect(string const&, unsigned) override {}
    void close(bool, string const&) override
    {
        closed = true;
        readBuffer.clear();
    }
    zq::message saveParams() override { return zq::message(); }
    bool isConnected() override { return !closed; }
    void send(unsigned channel, void const* data, unsigned length) override
    {
        if (!closed)
            appendFrames(channel, static_cast<unsigned char const*>(data), length);
    }
    void saveHandOff(char const* [4], bool) override {}
    void initFromMessage(zq::message const&) override {}

    // One read of the transport.
    void read(unsigned char const* data, size_t length) { received(data, length); }
    // The device takes everything written.
    void take(std::vector<unsigned char>& out)
    {
        out.assign(writeBuffer.begin(), writeBuffer.end());
        writeBuffer.clear();
    }

    bool closed = false;
};

Connection* newBenchLink() { return new BenchLink; }

bool counting(unsigned char* out, unsigned length)
{
    static unsigned char next = 0;
    for (unsigned i = 0; i < length; ++i)
        out[i] = next++;
    return true;
}

const LinkPlatform kBenchPlatform {newBenchLink, newBenchLink, counting};

// Thread CPU time in programReceives so far.
uint64_t programNs = 0;

uint64_t threadNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// The program's side of one transport read: kept out of line so that the
// instruction count can take exactly this.
__attribute__((noinline)) void programReceives(BenchLink* link, unsigned char const* data, size_t length)
{
    link->read(data, length);
}

void timedReceives(BenchLink* link, unsigned char const* data, size_t length)
{
    uint64_t start = threadNs();
    programReceives(link, data, length);
    programNs += threadNs() - start;
}

// The device: its session keys mirror the program's, it answers each
// request with a reply as the simulator builds it.
class Device {
public:
    Device(unsigned char const* programReceiveKeys, unsigned char const* programSendKeys)
        : seal(makeSessionCipher(programReceiveKeys)), open(makeSessionCipher(programSendKeys))
    {
    }

    // The requests in the link frames the program wrote.
    std::vector<zq::message> requests(std::vector<unsigned char> const& written)
    {
        std::vector<zq::message> out;
        size_t pos = 0;
        while (pos + 2 <= written.size()) {
            unsigned n = written[pos];
            if (written[pos + 1] != 0xFF && !pending.empty())
                finish(out);
            pending.insert(
                pending.end(), written.begin() + long(pos) + 2, written.begin() + long(pos) + 2 + n);
            pos += 2 + n;
        }
        finish(out);
        return out;
    }

    // The reply's link frames as the device writes them.
    std::vector<unsigned char> answer(zq::message const& request, zq::message body)
    {
        body.set(zq::SYS_TO, request.getU32Array(zq::SYS_FROM.key()));
        body.set(zq::SYS_FROM, request.getU32Array(zq::SYS_TO.key()));
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, request.get(zq::SYS_REQID, 0));
        std::vector<unsigned char> flat(body.flatSize());
        unsigned size = unsigned(flat.size());
        body.flatten(flat.data(), size);
        unsigned length = seal->cipherLength(size);
        std::vector<unsigned char> frame(kSessionFrameHeader + length);
        frame[0] = static_cast<unsigned char>(length >> 8);
        frame[1] = static_cast<unsigned char>(length);
        counting(frame.data() + 2, 16);
        seal->setIv(frame.data() + 2, 16);
        seal->encrypt(flat.data(), size, frame.data() + kSessionFrameHeader);
        std::vector<unsigned char> out;
        size_t pos = 0;
        do {
            size_t n = frame.size() - pos < 255 ? frame.size() - pos : 255;
            out.push_back(static_cast<unsigned char>(n));
            out.push_back(pos ? 0xFF : kChannelSecure);
            out.insert(out.end(), frame.begin() + long(pos), frame.begin() + long(pos + n));
            pos += n;
        } while (pos < frame.size());
        return out;
    }

private:
    void finish(std::vector<zq::message>& out)
    {
        if (pending.size() < kSessionFrameHeader)
            return;
        unsigned length = unsigned(pending[0]) << 8 | pending[1];
        std::vector<unsigned char> plain(length);
        open->setIv(pending.data() + 2, 16);
        int n = open->decrypt(pending.data() + kSessionFrameHeader, length, plain.data());
        pending.clear();
        if (n < 0) {
            fprintf(stderr, "device: a request does not open\n");
            exit(1);
        }
        zq::message m;
        m.unflatten(plain.data(), unsigned(n));
        out.push_back(m);
    }

    std::unique_ptr<CbcCipher> seal;
    std::unique_ptr<CbcCipher> open;
    std::vector<unsigned char> pending;
};

// Keeps the compiler from dropping work whose result is not read.
inline void clobber(void const* p) { asm volatile("" : : "g"(p) : "memory"); }

// What the file-transfer job does with each reply of one way.
struct Job : EventListener {
    bool upload = false;
    uint64_t size = 0;  // of the file
    uint64_t sent = 0;  // bytes sent or received
    uint64_t readBytes = 0;
    std::vector<unsigned char> const* source = nullptr;  // the local file
    zq::message ahead;
    unsigned aheadBytes = 0;
    bool done = false;
    Reference<EventListener> self;

    void request(unsigned command, zq::message& m)
    {
        getGlobalHandler()->requestCmd(command, device::kFilePath, m, this, 0);
    }
    void read()
    {
        zq::message m;
        m.set(zq::STD_ID, 1u);
        m.set(kLength, kChunk);
        request(device::file::kRead, m);
    }
    // The job reads the local file straight into the next request.
    void readAhead()
    {
        uint64_t left = size - readBytes;
        unsigned want = unsigned(left < kChunk ? left : kChunk);
        ahead = zq::message();
        zq::bytes& data = ahead.editRaw(kData.key());
        memcpy(data.grow(want), source->data() + readBytes, want);
        readBytes += want;
        aheadBytes = want;
    }
    void sendChunk()
    {
        zq::message m(std::move(ahead));
        m.set(zq::STD_ID, 1u);
        sent += aheadBytes;
        m.set(kLast, sent == size);
        request(device::file::kWrite, m);
        if (sent < size)
            readAhead();
    }
    void start()
    {
        if (upload) {
            readAhead();
            sendChunk();
        } else {
            read();
        }
    }
    void invoke(IEvent* event) override
    {
        zq::message const& reply = static_cast<MessageEvent*>(event)->getMessageRef();
        if (reply.get(zq::SYS_STATUS, 0) == zq::STATUS_ERROR) {
            fprintf(stderr, "error reply\n");
            exit(1);
        }
        if (upload) {
            if (sent < size)
                sendChunk();
            else
                done = true;
            return;
        }
        zq::bytes const& data = reply.getRawRef(kData.key());
        bool last = reply.get(kLast);
        if (data.size() > kChunk) {
            fprintf(stderr, "chunk too large\n");
            exit(1);
        }
        if (!last)
            read();
        clobber(data.data());  // WriteFile
        sent += data.size();
        if (last)
            done = true;
    }
};

// One transfer of chunks chunks; returns the bytes moved.
class Transfer {
public:
    Transfer(bool upload, unsigned chunks, size_t readSize) : readSize(readSize)
    {
        previousTimers = installTimers(&timers);
        previousPlatform = installLinkPlatform(&kBenchPlatform);
        releaseLooper();
        link = static_cast<BenchLink*>(createConnection(false));
        unsigned char receiveKeys[kSessionKeyMaterialLength], sendKeys[kSessionKeyMaterialLength];
        for (unsigned i = 0; i < kSessionKeyMaterialLength; ++i) {
            receiveKeys[i] = static_cast<unsigned char>(i * 7 + 1);
            sendKeys[i] = static_cast<unsigned char>(i * 11 + 3);
        }
        session = new SessionProxy(getLooper(), link);
        zq::message params;
        params.set(proxyparam::kReceiveKeys, zq::bytes(receiveKeys, receiveKeys + sizeof receiveKeys));
        params.set(proxyparam::kSendKeys, zq::bytes(sendKeys, sendKeys + sizeof sendKeys));
        session->loadParams(params);
        getLooper()->setProxy(session);
        device.reset(new Device(receiveKeys, sendKeys));
        file.resize(size_t(chunks) * kChunk);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        job = new Job;
        job->self = job;
        job->upload = upload;
        job->size = file.size();
        job->source = &file;
    }
    ~Transfer()
    {
        job->self = nullptr;
        releaseConnection();
        releaseLooper();
        installLinkPlatform(previousPlatform);
        installTimers(previousTimers);
    }

    uint64_t run()
    {
        job->start();
        std::vector<unsigned char> written;
        zq::message body;
        while (!job->done && !link->closed) {
            link->take(written);
            std::vector<zq::message> asked = device->requests(written);
            if (asked.size() != 1) {
                fprintf(stderr, "%zu requests in flight\n", asked.size());
                exit(1);
            }
            zq::message const& request = asked[0];
            body = zq::message();
            if (request.get(zq::SYS_CMD, 0) == device::file::kRead) {
                unsigned want = request.get(kLength, 0);
                uint64_t left = file.size() - served;
                unsigned n = unsigned(left < want ? left : want);
                zq::bytes& data = body.editRaw(kData.key());
                data.assign(file.data() + served, file.data() + served + n);
                served += n;
                if (served == file.size())
                    body.set(kLast, true);
            } else if (request.get(zq::SYS_CMD, 0) == device::file::kWrite) {
                zq::bytes const& data = request.getRawRef(kData.key());
                if (memcmp(data.data(), file.data() + served, data.size()) != 0) {
                    fprintf(stderr, "upload: the bytes differ\n");
                    exit(1);
                }
                served += data.size();
            }
            std::vector<unsigned char> reply = device->answer(request, body);
            for (size_t pos = 0; pos < reply.size(); pos += readSize)
                timedReceives(link, reply.data() + pos, std::min(readSize, reply.size() - pos));
        }
        if (job->sent != file.size()) {
            fprintf(stderr, "%llu of %zu bytes moved\n", (unsigned long long)job->sent, file.size());
            exit(1);
        }
        return job->sent;
    }

private:
    StillTimers timers;
    ITimers* previousTimers;
    LinkPlatform const* previousPlatform;
    BenchLink* link;
    SessionProxy* session;
    std::unique_ptr<Device> device;
    std::vector<unsigned char> file;
    Job* job;
    size_t readSize;
    uint64_t served = 0;
};

void Download(benchmark::State& state)
{
    for (auto _ : state) {
        Transfer t(false, 64, 65536);
        benchmark::DoNotOptimize(t.run());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void Upload(benchmark::State& state)
{
    for (auto _ : state) {
        Transfer t(true, 64, 65536);
        benchmark::DoNotOptimize(t.run());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

}  // namespace

BENCHMARK(Download)->Unit(benchmark::kMillisecond);
BENCHMARK(Upload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::string way;
    unsigned chunks = 0;
    size_t readSize = 65536;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "way=", 4))
            way = argv[i] + 4;
        else if (!strncmp(argv[i], "chunks=", 7))
            chunks = unsigned(strtoul(argv[i] + 7, nullptr, 10));
        else if (!strncmp(argv[i], "read=", 5))
            readSize = strtoul(argv[i] + 5, nullptr, 10);
    }
    if (!way.empty()) {
        if ((way != "down" && way != "up") || !chunks || !readSize) {
            fprintf(stderr, "usage: bench_file_chunks way=down|up chunks=N [read=BYTES]\n");
            return 2;
        }
        Transfer t(way == "up", chunks, readSize);
        uint64_t bytes = t.run();
        printf("CHUNKS %u BYTES %llu PROGRAM_US_A_CHUNK %.2f\n", chunks, (unsigned long long)bytes,
            double(programNs) / 1000.0 / chunks);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
