// Ordered tree against std::map / std::multimap: insert, find and erase of
// 1,000,000 keys. Prints the tree/std time ratio of each pair at the end.
#include "core/tree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Times a custom ordered tree and the standard containers over the same shuffled keys and compares
// them. registerAll pairs each benchmark template with a container type and a key generator, under
// a name of the form operation/kind. main registers these before running them through
// RatioReporter, which collects one time per name as results arrive. Once the runs end, it matches
// names by the part before the slash and divides the tree's time by its counterpart's.
const unsigned kKeys = 1000000;

std::vector<unsigned> const& uniqueKeys()
{
    static std::vector<unsigned> keys = [] {
        std::vector<unsigned> k(kKeys);
        // The multiplier is odd, so multiplying modulo 2^32 maps different indexes to different
        // keys: 0, 1 and 2 give 0, 2654435761 and 1013904226.
        for (unsigned i = 0; i < kKeys; ++i)
            k[i] = i * 2654435761u;  // distinct, scattered
        // The fixed seed gives both containers of a pair the same insertion order.
        std::shuffle(k.begin(), k.end(), std::mt19937(1));
        return k;
    }();
    return keys;
}

// Four of each key for the equal-key trees.
std::vector<unsigned> const& repeatedKeys()
{
    static std::vector<unsigned> keys = [] {
        std::vector<unsigned> k(kKeys);
        // Indexes 0 to 3 share key 0 and 4 to 7 share 2654435761, which makes 250,000 distinct
        // keys.
        for (unsigned i = 0; i < kKeys; ++i)
            k[i] = (i / 4) * 2654435761u;
        std::shuffle(k.begin(), k.end(), std::mt19937(2));
        return k;
    }();
    return keys;
}

// Inserting into a fresh container: the tree's insert_unique / insert_equal.
template <class M> void insertAll(M& m, std::vector<unsigned> const& keys)
{
    for (unsigned k : keys)
        m.insert({k, k});
}

template <class M> void BM_Insert(benchmark::State& state, std::vector<unsigned> const& (*keys)())
{
    for (auto _ : state) {
        M* m = new M;
        insertAll(*m, keys());
        // Freeing a million nodes is kept out of the insert time.
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class M> void BM_Find(benchmark::State& state, std::vector<unsigned> const& (*keys)())
{
    M m;
    insertAll(m, keys());
    std::vector<unsigned> probe = keys();
    // Another seed makes the lookup order differ from the insertion order. The probes are a
    // permutation of the inserted keys, so find can be dereferenced without a check against end.
    std::shuffle(probe.begin(), probe.end(), std::mt19937(3));
    for (auto _ : state) {
        unsigned long long sum = 0;
        for (unsigned k : probe)
            sum += m.find(k)->second;
        // Without a use of the sum the compiler could drop the lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// One node per call in every kind: std::multimap::erase(key) would take all
// equal keys at once, the tree's erase by key takes one.
template <class M> void eraseOne(M& m, unsigned k) { m.erase(m.find(k)); }

template <class M> void BM_Erase(benchmark::State& state, std::vector<unsigned> const& (*keys)())
{
    std::vector<unsigned> order = keys();
    std::shuffle(order.begin(), order.end(), std::mt19937(4));
    for (auto _ : state) {
        // Erasing empties the container, so each iteration needs a newly filled one, built off the
        // clock.
        state.PauseTiming();
        M* m = new M;
        insertAll(*m, keys());
        state.ResumeTiming();
        // A key occurs in order as often as it was inserted, so each find inside eraseOne has a
        // node left to hit, and the container ends empty.
        for (unsigned k : order)
            eraseOne(*m, k);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

typedef map<unsigned, unsigned> TreeMap;
typedef std::map<unsigned, unsigned> StdMap;
typedef multimap<unsigned, unsigned> TreeMulti;
typedef std::multimap<unsigned, unsigned> StdMulti;

void registerAll()
{
    auto add = [](const char* name, void (*fn)(benchmark::State&, std::vector<unsigned> const& (*)()),
                   std::vector<unsigned> const& (*keys)()) {
        // The key generator is stored with the benchmark and passed to fn after the state.
        benchmark::RegisterBenchmark(name, fn, keys)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    add("insert/tree", BM_Insert<TreeMap>, uniqueKeys);
    add("insert/std::map", BM_Insert<StdMap>, uniqueKeys);
    add("find/tree", BM_Find<TreeMap>, uniqueKeys);
    add("find/std::map", BM_Find<StdMap>, uniqueKeys);
    add("erase/tree", BM_Erase<TreeMap>, uniqueKeys);
    add("erase/std::map", BM_Erase<StdMap>, uniqueKeys);
    add("insert_equal/tree", BM_Insert<TreeMulti>, repeatedKeys);
    add("insert_equal/std::multimap", BM_Insert<StdMulti>, repeatedKeys);
    add("find_equal/tree", BM_Find<TreeMulti>, repeatedKeys);
    add("find_equal/std::multimap", BM_Find<StdMulti>, repeatedKeys);
    add("erase_equal/tree", BM_Erase<TreeMulti>, repeatedKeys);
    add("erase_equal/std::multimap", BM_Erase<StdMulti>, repeatedKeys);
}

// Console output as usual, plus the tree/std ratio of each operation.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median when repetitions were asked for, else the single run.
        for (Run const& r : runs) {
            // The function name is the registered name alone, without the min_time suffix the
            // console shows, so Finalize can split it at the slash.
            std::string const& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !medians.count(name))
                times[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate)
                medians[name] = true;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\ntree / std time ratio (target: at most 1.5 against std::map)\n");
        for (auto const& e : times) {
            std::string const& name = e.first;
            std::string::size_type slash = name.find('/');
            if (name.compare(slash + 1, std::string::npos, "tree") != 0)
                continue;
            std::string op = name.substr(0, slash);
            for (auto const& other : times) {
                // Comparing with the slash included keeps insert from matching insert_equal/tree.
                // Times of 300 ms for the tree and 200 ms for the other print 1.50; a filtered-out
                // partner prints nothing.
                if (other.first.compare(0, slash + 1, op + "/") == 0 && other.first != name)
                    std::printf("  %-14s %.2f  (%s)\n", op.c_str(), e.second / other.second,
                        other.first.substr(slash + 1).c_str());
            }
        }
    }

private:
    std::map<std::string, double> times;
    // Names that have had an aggregate; a later single run no longer overwrites their time.
    std::map<std::string, bool> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
