// Flatten and unflatten of a reply holding 1,000 object records of about ten
// fields each (the shape of a get-all batch), beside memcpy of the same bytes.
// Unflatten reads the whole reply: the reply and every record in it as a
// message, not only the reply with its records left packed. Prints each
// speed as a fraction of memcpy's at the end, in the thread's CPU time
// (target for the round trip: at least 0.25).
//
// Then the worst 64 KB frames we know how to build (ids that pile into one
// probe cluster, thousands of distinct list fields, a wall of nested
// messages), each beside inserting as many keys into std::unordered_map.
// Prints each read's time as a multiple of that (target: at most 5).
#include <benchmark/benchmark.h>

#include "core/message.h"
#include "core/msgnames.h"
#include "tools/benchmarks/records.h"
#include "tools/benchmarks/reporter.h"

#include <map>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unordered_map>

namespace {

zq::message batch()
{
    vector<zq::flat_message> objs;
    for (unsigned i = 0; i < 1000; ++i)
        objs.push_back(zq::flat_message(objectRecord(i)));
    zq::message reply;
    reply.set(zq::SYS_TYPE, 2u);
    reply.set(zq::SYS_REQID, 77u);
    reply.set(zq::SYS_TO, vector<unsigned> {0, 12});
    reply.set(zq::SYS_FROM, vector<unsigned> {1, 24});
    reply.set(zq::STD_OBJS, objs);
    return reply;
}

struct Fixture {
    zq::message reply = batch();
    vector<unsigned char> flat;
    vector<unsigned char> buffer;
    Fixture()
    {
        reply.flattenToVector(flat);
        buffer.resize(reply.flatSize());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void Flatten(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        unsigned size = unsigned(f.buffer.size());
        f.reply.flatten(f.buffer.data(), size);
        benchmark::DoNotOptimize(f.buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

// Every record of a reply as a message: what reading the reply in full
// costs. The sum keeps the reads from being left out.
unsigned readRecords(zq::message const& reply)
{
    unsigned sum = 0;
    for (zq::flat_message const& o : reply.getMessageArrayRef(zq::STD_OBJS))
        sum += zq::message(o).get(zq::STD_ID);
    return sum;
}

void Unflatten(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        zq::message m;
        bool ok = m.unflatten(f.flat.data(), unsigned(f.flat.size()));
        benchmark::DoNotOptimize(ok ? readRecords(m) : 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void RoundTrip(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        unsigned size = unsigned(f.buffer.size());
        f.reply.flatten(f.buffer.data(), size);
        zq::message m;
        bool ok = m.unflatten(f.buffer.data(), size);
        benchmark::DoNotOptimize(ok ? readRecords(m) : 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void Memcpy(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        memcpy(f.buffer.data(), f.flat.data(), f.flat.size());
        benchmark::DoNotOptimize(f.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

// ---------------------------------------------------------------- hostile frames

// A 64 KB frame of one shape and the keys its fields carry.
struct Hostile {
    char const* name;
    std::vector<unsigned char> flat;
    std::vector<unsigned> keys;
};

constexpr size_t kFrameSize = 65536;

void put32(std::vector<unsigned char>& out, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(v >> (8 * i)));
}

void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

// Keys (type bits clear) that sit in the first slots of every table of 11
// times a power of two slots: a multiple of 11 * 4096 plus a small rest.
std::vector<unsigned> collidingKeys(size_t count)
{
    std::vector<unsigned> keys;
    for (unsigned rest = 0; keys.size() < count; ++rest)
        for (unsigned base = 0; base < (1u << 27) && keys.size() < count; base += 11 * 4096) {
            unsigned key = base + rest;
            if (!(key & zq::ShortBit))
                keys.push_back(key);
        }
    return keys;
}

// Fields of fieldSize bytes each, made by write, until the frame is full.
template <class Write> Hostile frame(char const* name, size_t fieldSize, Write write)
{
    Hostile h {name, {}, {}};
    put16(h.flat, 0x324D);
    size_t count = (kFrameSize - 2) / fieldSize;
    for (size_t i = 0; i < count; ++i)
        h.keys.push_back(write(h.flat, unsigned(i), count));
    return h;
}

std::vector<Hostile> const& hostileFrames()
{
    static std::vector<Hostile> const frames = [] {
        std::vector<Hostile> v;
        std::vector<unsigned> colliding = collidingKeys(kFrameSize / 4);
        v.push_back(frame("CollidingBools", 4, [&](auto& out, unsigned i, size_t) {
            put32(out, colliding[i] | zq::ShortBit);
            return colliding[i];
        }));
        v.push_back(frame("CollidingU32s", 5, [&](auto& out, unsigned i, size_t) {
            unsigned key = colliding[i] | zq::U32Type;
            put32(out, key | zq::ShortBit);
            out.push_back(7);
            return key;
        }));
        // Runs of sequential numbers in four namespaces, interleaved.
        v.push_back(frame("DenseU32s", 5, [&](auto& out, unsigned i, size_t count) {
            static unsigned const spaces[] = {0x00, 0xFD, 0xFE, 0xFF};
            size_t perSpace = (count + 3) / 4;
            unsigned key = zq::U32Type | (spaces[i / perSpace] << 16) | unsigned(i % perSpace);
            put32(out, key | zq::ShortBit);
            out.push_back(1);
            return key;
        }));
        v.push_back(frame("DistinctStrings", 5, [&](auto& out, unsigned i, size_t) {
            unsigned key = zq::StringType | i;
            put32(out, key | zq::ShortBit);
            out.push_back(0);
            return key;
        }));
        v.push_back(frame("DistinctArrays", 6, [&](auto& out, unsigned i, size_t) {
            unsigned key = zq::U32ArrayType | i;
            put32(out, key);
            put16(out, 0);
            return key;
        }));
        // One message array of empty messages, read element by element.
        Hostile nested {"NestedMessages", {}, {}};
        put16(nested.flat, 0x324D);
        unsigned elements = unsigned((kFrameSize - 8) / 2);
        put32(nested.flat, zq::STD_OBJS.key());
        put16(nested.flat, elements);
        for (unsigned i = 0; i < elements; ++i) {
            put16(nested.flat, 0);
            nested.keys.push_back(i);
        }
        v.push_back(nested);
        return v;
    }();
    return frames;
}

void ReadHostile(benchmark::State& state)
{
    Hostile const& h = hostileFrames()[size_t(state.range(0))];
    state.SetLabel(h.name);
    for (auto _ : state) {
        zq::message m;
        bool ok = m.unflatten(h.flat.data(), unsigned(h.flat.size()));
        unsigned sum = ok ? 1 : 0;
        for (zq::flat_message const& o : m.getMessageArrayRef(zq::STD_OBJS))
            sum += zq::message(o).get(zq::STD_ID);
        benchmark::DoNotOptimize(sum);
    }
}

void UnorderedMap(benchmark::State& state)
{
    Hostile const& h = hostileFrames()[size_t(state.range(0))];
    state.SetLabel(h.name);
    for (auto _ : state) {
        std::unordered_map<unsigned, unsigned> map;
        for (unsigned key : h.keys)
            map[key] = key;
        benchmark::DoNotOptimize(map.size());
    }
}

}  // namespace

BENCHMARK(Memcpy);
BENCHMARK(Flatten);
BENCHMARK(Unflatten);
BENCHMARK(RoundTrip);
BENCHMARK(ReadHostile)->DenseRange(0, 5);
BENCHMARK(UnorderedMap)->DenseRange(0, 5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SpeedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU times: steadier than wall time on a shared machine.
    auto base = reporter.cpuTimes.find("Memcpy");
    if (base != reporter.cpuTimes.end()) {
        printf("\nspeed (thread CPU time) as a fraction of memcpy's:\n");
        for (auto const& [name, t] : reporter.cpuTimes)
            if (name != "Memcpy" && t > 0)
                if (name.find('/') == std::string::npos)
                    printf("  %-18s %5.3fx\n", name.c_str(), base->second / t);
    }
    printf("\nhostile 64 KB frames, read CPU time as a multiple of std::unordered_map's:\n");
    auto const& frames = hostileFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string arg = "/" + std::to_string(i);
        auto read = reporter.cpuTimes.find("ReadHostile" + arg);
        auto map = reporter.cpuTimes.find("UnorderedMap" + arg);
        if (read != reporter.cpuTimes.end() && map != reporter.cpuTimes.end() && map->second > 0)
            printf("  %-18s %6zu keys %8.3f ms %8.2fx\n", frames[i].name, frames[i].keys.size(),
                read->second / 1e6, read->second / map->second);
    }
    benchmark::Shutdown();
    return 0;
}
