// The description reader on 1 MB of description text, fed whole and in
// 1,460-byte chunks (one TCP segment each), beside memchr over the same bytes
// for a byte that does not occur: the floor of any reader that looks at every
// byte. bytes_per_second is the figure to compare.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "gen/reader.h"

namespace {

// Services with containers, typed fields, enumerations and nested arrays,
// shaped like a device's descriptions.
const std::string& descriptionText()
{
    static const std::string text = [] {
        std::mt19937 rng(5);
        const char* kinds[] = {"string", "u32", "bool", "ip", "enum", "flags", "time", "rate"};
        const char* words[] = {"bridge", "port", "vlan", "route", "address", "queue", "filter", "interface"};
        auto word = [&] { return std::string(words[rng() % 8]); };
        std::string t = "[";
        while (t.size() < (1u << 20)) {
            if (t.size() > 1)
                t += ",\n";
            t += "{group:'" + word() + "',name:\"" + word() + " list\",prio:" + std::to_string(rng() % 1000) +
                ",c:[{type:'map',title:'" + word() + "',path:[" + std::to_string(rng() % 40) + ",0x" +
                std::to_string(rng() % 9000) + "],\n  fields:[";
            for (int f = 0, n = 4 + int(rng() % 10); f < n; ++f) {
                if (f)
                    t += ",\n    ";
                t += "{type:'" + std::string(kinds[rng() % 8]) + "',name:'" + word() + " " + word() +
                    "',id:'u" + std::to_string(rng() % 0xffff) + "',ro:" + (rng() % 2 ? "true" : "false");
                if (rng() % 4 == 0) {
                    t += ",values:{type:'static',values:[";
                    for (int v = 0; v < 5; ++v)
                        t += std::string(v ? "," : "") + "{id:" + std::to_string(v) + ",name:'Value \\'" +
                            word() + "\\''}";
                    t += "]}";
                }
                t += "}";
            }
            t += "]}]}";
        }
        return t + "]";
    }();
    return text;
}

void parse(benchmark::State& state, uint32_t chunk)
{
    const std::string& text = descriptionText();
    for (auto _ : state) {
        JSNodeReader r;
        for (uint32_t at = 0; at < text.size(); at += chunk) {
            uint32_t n = uint32_t(text.size()) - at < chunk ? uint32_t(text.size()) - at : chunk;
            r.feed(text.data() + at, n);
        }
        benchmark::DoNotOptimize(r.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseWhole(benchmark::State& state) { parse(state, uint32_t(descriptionText().size())); }
void BM_ParseChunks1460(benchmark::State& state) { parse(state, 1460); }

void BM_Memchr(benchmark::State& state)
{
    const std::string& text = descriptionText();
    for (auto _ : state)
        benchmark::DoNotOptimize(memchr(text.data(), 1, text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_ParseWhole);
BENCHMARK(BM_ParseChunks1460);
BENCHMARK(BM_Memchr);
BENCHMARK_MAIN();
