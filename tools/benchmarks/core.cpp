// Strings and vectors against their standard counterparts. After the runs,
// prints ours/std time ratios for each pair (below 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/string.h"
#include "core/vector.h"

namespace {

constexpr int kTextLength = 4096;

// Starts from an empty string in each iteration, so the cost of growing the buffer is part of the
// result.
template <class S> void appendChars(benchmark::State& state)
{
    for (auto _ : state) {
        S s;
        for (int i = 0; i < 1000; ++i)
            s.push_back(char('a' + i % 26));
        benchmark::DoNotOptimize(s.data());
    }
}

template <class S> void appendChunks(benchmark::State& state)
{
    const char piece[] = "0123456789abcdef";
    for (auto _ : state) {
        S s;
        // 256 appends of 16 characters. The explicit length leaves out the terminating zero of the
        // piece.
        for (int i = 0; i < kTextLength / 16; ++i)
            s.append(piece, 16);
        benchmark::DoNotOptimize(s.data());
    }
}

// Does the same appends as appendChunks after one reservation, so the difference between the two
// is the cost of growth.
template <class S> void appendReserved(benchmark::State& state)
{
    const char piece[] = "0123456789abcdef";
    for (auto _ : state) {
        S s;
        s.reserve(kTextLength);
        for (int i = 0; i < kTextLength / 16; ++i)
            s.append(piece, 16);
        benchmark::DoNotOptimize(s.data());
    }
}

template <class S> S haystack()
{
    S s;
    // Steps through the 23 letters from a to w. An n turns up once in 23 characters and is
    // followed by u, so the search for "needle" meets false starts but matches first at 4096, and
    // '!' is first found at 4102.
    for (int i = 0; i < kTextLength; ++i)
        s.push_back(char('a' + (i * 7) % 23));
    s.append("needle!", 7);
    return s;
}

template <class S> void findText(benchmark::State& state)
{
    S s = haystack<S>();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find("needle", 0, 6));
}

template <class S> void findChar(benchmark::State& state)
{
    S s = haystack<S>();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find('!', 0));
}

template <class V> void pushWords(benchmark::State& state)
{
    for (auto _ : state) {
        V v;
        for (uint32_t i = 0; i < 1000; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}

// The string type is separate from the vector type, so each vector is measured with the string of
// its own library. Building the temporary string is timed along with the push.
template <class V, class S> void pushStrings(benchmark::State& state)
{
    for (auto _ : state) {
        V v;
        for (int i = 0; i < 200; ++i)
            v.push_back(S("short text"));
        benchmark::DoNotOptimize(v.data());
    }
}

// The part after the slash must be the same in both names of a pair, because main matches them by
// it.
BENCHMARK(appendChars<string>)->Name("korvel/string_push_back");
BENCHMARK(appendChars<std::string>)->Name("std/string_push_back");
BENCHMARK(appendChunks<string>)->Name("korvel/string_append");
BENCHMARK(appendChunks<std::string>)->Name("std/string_append");
BENCHMARK(appendReserved<string>)->Name("korvel/string_append_reserved");
BENCHMARK(appendReserved<std::string>)->Name("std/string_append_reserved");
BENCHMARK(findText<string>)->Name("korvel/string_find");
BENCHMARK(findText<std::string>)->Name("std/string_find");
BENCHMARK(findChar<string>)->Name("korvel/string_find_char");
BENCHMARK(findChar<std::string>)->Name("std/string_find_char");
BENCHMARK(pushWords<vector<uint32_t>>)->Name("korvel/vector_push_back");
BENCHMARK(pushWords<std::vector<uint32_t>>)->Name("std/vector_push_back");
// The extra parentheses keep the comma between the template arguments from splitting the macro
// argument.
BENCHMARK((pushStrings<vector<string>, string>))->Name("korvel/vector_push_back_string");
BENCHMARK((pushStrings<std::vector<std::string>, std::string>))->Name("std/vector_push_back_string");

// Keeps the console output and remembers each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Calling the base keeps the normal table on screen. A later run with the same name replaces
    // the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the ratios need the reporter after the runs
// have finished.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nratio ours/std:\n");
    for (const auto& [name, t] : reporter.times) {
        if (name.rfind("korvel/", 0) != 0)
            continue;
        // These aggregates describe spread, not time, so their quotient would say nothing about
        // speed.
        if (name.ends_with("_stddev") || name.ends_with("_cv"))
            continue;
        // The prefix "korvel/" is 7 characters long, so "korvel/string_find" looks up
        // "std/string_find".
        std::string other = "std/" + name.substr(7);
        auto it = reporter.times.find(other);
        // A partner may be absent when a filter selects just one side; such a pair is left out,
        // and so is one that would divide by zero.
        if (it != reporter.times.end() && it->second > 0)
            printf("  %-28s %6.2f\n", name.substr(7).c_str(), t / it->second);
    }
    benchmark::Shutdown();
    return 0;
}
