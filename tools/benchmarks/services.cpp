// Loading descriptions into services: the simulator's own description set,
// and a generated 2 MB set shaped like a device's (services of lists, items,
// actions and doits over typed fields), each parsed, read into services and
// taken through setup and activation as a session start does. The figure to
// compare is the time per MB of description text (goal: under 100 ms; see
// bytes_per_second); the counters give the heap the loaded services hold and
// the largest heap in use at any step of the load (the parse tree is alive
// until the services are read from it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "tools/benchmarks/described_main.h"
#include "core/timer.h"
#include "gen/reader.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "tests/support/fake_link.h"
#include "tools/benchmarks/quietdevice.h"
#include "tests/support/source_root.h"

namespace {

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string descriptionsFolder() { return sourceRoot() + "/tools/devsim/descriptions/"; }

std::vector<std::string> const& simulatorSet()
{
    static std::vector<std::string> const files = [] {
        std::vector<std::string> out;
        for (char const* name :
            {"system.txt", "interfaces.txt", "ip.txt", "tools.txt", "files.txt", "setup.txt", "switch.txt",
                "numbers.txt", "times.txt", "addresses.txt", "structured.txt", "groups.txt"})
            out.push_back(readFile(descriptionsFolder() + name));
        return out;
    }();
    return files;
}

// Services of two to five containers with four to fourteen fields each, in
// groups, with predicates, labels' worth of titles and long field lists.
std::vector<std::string> const& generatedSet()
{
    static std::vector<std::string> const files = [] {
        std::mt19937 rng(7);
        char const* words[] = {"bridge", "port", "vlan", "route", "address", "queue", "filter", "interface",
            "pool", "lease", "peer", "tunnel"};
        char const* kinds[] = {
            "string", "number", "comment", "version", "raw", "password", "secret", "multilinestring"};
        char const* letters[] = {"s", "u", "", "s", "r", "s", "s", "s"};
        char const* containers[] = {"map", "map", "map", "item", "action", "doit"};
        auto word = [&] { return std::string(words[rng() % 12]); };
        std::vector<std::string> out;
        size_t total = 0;
        unsigned service = 0;
        while (total < (2u << 20)) {
            std::string t = "[";
            while (t.size() < (64u << 10)) {
                ++service;
                if (t.size() > 1)
                    t += ",\n";
                t += "{group:'" + word() + "', name:'" + word() + " " + std::to_string(service) +
                    "', title:'" + word() + " " + word() + "', prio:" + std::to_string(rng() % 1000);
                if (rng() % 5 == 0)
                    t += ", pred:{type:'not', pred:{type:'arch', value:'" + word() + "'}}";
                t += ", c:[";
                for (int c = 0, nc = 2 + int(rng() % 4); c < nc; ++c) {
                    char const* kind = containers[rng() % 6];
                    t += std::string(c ? ",\n " : "") + "{type:'" + kind + "', title:'" + word() + " " +
                        std::to_string(c) + "', name:'" + word() + "', path:[" +
                        std::to_string(40 + rng() % 40) + "," + std::to_string(rng() % 200) + "]";
                    if (std::string(kind) == "doit")
                        t += ", cmd:" + std::to_string(rng() % 100);
                    t += ", c:[";
                    for (int f = 0, nf = 4 + int(rng() % 11); f < nf; ++f) {
                        unsigned k = rng() % 8;
                        t += std::string(f ? ",\n    " : "") + "{type:'" + kinds[k] + "', name:'" + word() +
                            std::to_string(f) + "', title:'" + word() + " " + word() + "'";
                        if (*letters[k])
                            t += ", id:'" + std::string(letters[k]) + std::to_string(1 + f) + "'";
                        if (rng() % 3 == 0)
                            t += ", ro:1";
                        t += "}";
                    }
                    t += "]}";
                }
                t += "]}";
            }
            t += "]";
            total += t.size();
            out.push_back(t);
        }
        return out;
    }();
    return files;
}

// One description file as large and as nested as a description may be
// (kMaxDescriptionBytes, kMaxDescriptionDepth), of the shapes that cost the
// most per byte: services each holding a key the loader does not read whose
// value nests down to the depth budget, and the smallest services one after
// the other.
std::vector<std::string> const& budgetSet(bool deep)
{
    static std::vector<std::string> sets[2];
    std::vector<std::string>& files = sets[deep];
    if (files.empty()) {
        std::string t = "[";
        for (unsigned n = 0;; ++n) {
            std::string service = "{name:'s" + std::to_string(n) + "'";
            if (deep) {
                // The array and the service are two levels.
                unsigned chain = kMaxDescriptionDepth - 2;
                service += ", nest:" + std::string(chain, '[') + std::string(chain, ']');
            }
            service += "}";
            if (t.size() + service.size() + 2 > kMaxDescriptionBytes)
                break;
            t += (n ? "," : "") + service;
        }
        files.push_back(t + "]");
    }
    return files;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void load(benchmark::State& state, std::vector<std::string> const& files)
{
    StillTimers timers;
    ITimers* previousTimers = installTimers(&timers);
    FakeLinkPlatform platform;
    releaseLooper();
    createConnection(false);
    Reference<Proxy> proxy = new Proxy;
    getLooper()->setProxy(proxy);
    std::string labels = readFile(descriptionsFolder() + "labels.txt");
    loadLabelTree(labels.data(), uint32_t(labels.size()));
    size_t bytes = 0;
    for (std::string const& f : files)
        bytes += f.size();

    size_t peak = 0;
    size_t held = 0;
    unsigned services = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        size_t top = before;
        services = 0;
        for (std::string const& f : files) {
            JSNodeReader reader;
            reader.feed(f.data(), uint32_t(f.size()));
            JSNode* root = reader.finish();
            if (!root) {
                state.SkipWithError(reader.error());
                break;
            }
            services += loadServices(root);
            top = std::max(top, heapInUse());
        }
        setupServices();
        top = std::max(top, heapInUse());
        activateServices();
        size_t after = heapInUse();
        top = std::max(top, after);
        state.PauseTiming();
        peak = top - before;
        held = after - before;
        releaseServices();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB"] = double(bytes) / (1 << 20);
    state.counters["services"] = services;
    state.counters["held_MB"] = double(held) / (1 << 20);
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    releaseLooper();
    releaseConnection();
    installTimers(previousTimers);
}

void BM_SimulatorDescriptions(benchmark::State& state) { load(state, simulatorSet()); }
void BM_Generated2MB(benchmark::State& state) { load(state, generatedSet()); }
void BM_DeepestAtTheBudget(benchmark::State& state) { load(state, budgetSet(true)); }
void BM_SmallestServicesAtTheBudget(benchmark::State& state) { load(state, budgetSet(false)); }

}  // namespace

BENCHMARK(BM_SimulatorDescriptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepestAtTheBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallestServicesAtTheBudget)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return describedBenchmarkMain(argc, argv); }
