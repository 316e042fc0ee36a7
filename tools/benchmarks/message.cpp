// Flatten and unflatten of a reply holding 1,000 object records of about ten
// fields each (the shape of a get-all batch), beside memcpy of the same bytes.
// Prints each speed as a fraction of memcpy's at the end (target for the
// round trip: at least 0.25).
#include <benchmark/benchmark.h>

#include "core/message.h"
#include "core/msgnames.h"
#include "tools/benchmarks/records.h"

#include <map>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

zq::message batch()
{
    vector<zq::flat_message> objs;
    for (unsigned i = 0; i < 1000; ++i)
        objs.push_back(zq::flat_message(objectRecord(i)));
    zq::message reply;
    reply.set(zq::SYS_TYPE, 2u);
    reply.set(zq::SYS_REQID, 77u);
    reply.set(zq::SYS_TO, vector<unsigned>{0, 12});
    reply.set(zq::SYS_FROM, vector<unsigned>{1, 24});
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

void Unflatten(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        zq::message m;
        bool ok = m.unflatten(f.flat.data(), unsigned(f.flat.size()));
        benchmark::DoNotOptimize(ok);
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
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

// The receiving side in full: the reply and every record in it.
void UnflattenRecords(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        zq::message m(f.flat.data(), unsigned(f.flat.size()));
        vector<zq::flat_message> const& objs = m.getMessageArrayRef(zq::STD_OBJS);
        unsigned sum = 0;
        for (zq::flat_message const& o : objs)
            sum += zq::message(o).get(zq::STD_ID);
        benchmark::DoNotOptimize(sum);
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

// Console output as usual; remembers the time of each run (with
// repetitions, the median).
class SpeedReporter : public benchmark::ConsoleReporter {
public:
    SpeedReporter() : ConsoleReporter(OO_Tabular) {}  // no colour codes in logs
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !times.count(r.run_name.function_name)))
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(Memcpy);
BENCHMARK(Flatten);
BENCHMARK(Unflatten);
BENCHMARK(RoundTrip);
BENCHMARK(UnflattenRecords);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SpeedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto base = reporter.times.find("Memcpy");
    if (base != reporter.times.end()) {
        printf("\nspeed as a fraction of memcpy's:\n");
        for (auto const& [name, t] : reporter.times)
            if (name != "Memcpy" && t > 0)
                printf("  %-18s %5.2fx\n", name.c_str(), base->second / t);
    }
    benchmark::Shutdown();
    return 0;
}
