// Sorting table columns through convertors: 100,000 interface-like names in
// the natural order, 100,000 address texts through the address-ordered text
// convertor, each beside std::sort of the same keys as plain integers; and
// string2enum over an enumeration of 5,000 names. Goal: under 50 ms a sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/address.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"
#include "core/enum.h"

namespace {

// Sorting this many rows takes roughly 1.7 million comparisons, so the cost of a single comparison
// dominates the text sorts.
constexpr unsigned kRows = 100000;
constexpr unsigned kNames = 5000;

// Entry i of both vectors describes the same row. The integer must order rows as the convertor
// under test does, or the two sorts would not be doing comparable work.
struct Column {
    std::vector<string> texts;
    std::vector<uint64_t> keys;  // the same order as plain integers
};

Column const& interfaceNames()
{
    // Built on the first call and shared by later benchmarks. The fixed seed gives the same names
    // on each run, so timings can be compared.
    static Column c = [] {
        // Must stay in alphabetical order, because the index becomes the high half of the integer
        // key. "ether77" gets 2 << 32 | 77, which sorts after any bridge and before "ether100".
        char const* const kinds[] = {"bond", "bridge", "ether", "sfp-sfpplus", "vlan", "wlan"};
        std::mt19937 rng(1);
        Column col;
        for (unsigned i = 0; i < kRows; ++i) {
            unsigned kind = rng() % 6, number = rng() % 100000;
            char text[40];
            snprintf(text, sizeof text, "%s%u", kinds[kind], number);
            col.texts.push_back(text);
            col.keys.push_back(uint64_t(kind) << 32 | number);
        }
        return col;
    }();
    return c;
}

Column const& addressTexts()
{
    static Column c = [] {
        std::mt19937 rng(2);
        Column col;
        for (unsigned i = 0; i < kRows; ++i) {
            // The top byte is fixed at 10 and the lower 24 bits are random, so the texts differ in
            // their last three numbers.
            uint32_t host = 0x0A000000u | (rng() & 0x00FFFFFFu);
            unsigned char b[4] = {
                uint8_t(host >> 24), uint8_t(host >> 16), uint8_t(host >> 8), uint8_t(host)};
            uint32_t v;
            memcpy(&v, b, 4);
            col.texts.push_back(ipv4ToString(v));
            col.keys.push_back(host);
        }
        return col;
    }();
    return c;
}

void sortTexts(benchmark::State& state, Column const& (*column)(), IConvertor* (*make)())
{
    // Made once outside the loop, so building the convertor is not part of the measured time.
    Reference<IConvertor> c = make();
    for (auto _ : state) {
        // Sorting works in place, so each iteration needs a fresh unsorted copy. The pause keeps
        // that copy, and the first building of the column, out of the result.
        state.PauseTiming();
        std::vector<string> rows = column().texts;
        state.ResumeTiming();
        std::sort(
            rows.begin(), rows.end(), [&](string const& a, string const& b) { return c->less(&a, &b); });
        benchmark::DoNotOptimize(rows.data());
    }
}

void sortKeys(benchmark::State& state, Column const& (*column)())
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint64_t> keys = column().keys;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}

IConvertor* naturalText() { return textConvertor(0, UINT32_MAX, false); }

// What a table does with a per-row key cache: the keys made once (timed here,
// as a fresh load would), then the rows put in order comparing bytes.
void keyedSort(benchmark::State& state, Column const& (*column)(), string (*key)(string const&))
{
    std::vector<string> const& texts = column().texts;
    for (auto _ : state) {
        std::vector<string> keys;
        keys.reserve(texts.size());
        for (string const& t : texts)
            keys.push_back(key(t));
        // Row numbers are sorted instead of strings, so a swap moves four bytes and the keys stay
        // where the comparison looks them up.
        std::vector<uint32_t> rows(texts.size());
        for (uint32_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        std::sort(
            rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return sortKeyLess(keys[a], keys[b]); });
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_NaturalKeyedSort(benchmark::State& state) { keyedSort(state, interfaceNames, naturalKey); }

void BM_AddressKeyedSort(benchmark::State& state) { keyedSort(state, addressTexts, addressOrderKey); }

void BM_NaturalSort(benchmark::State& state) { sortTexts(state, interfaceNames, naturalText); }
void BM_NaturalKeys(benchmark::State& state) { sortKeys(state, interfaceNames); }
void BM_AddressSort(benchmark::State& state) { sortTexts(state, addressTexts, sortedTextConvertor); }
void BM_AddressKeys(benchmark::State& state) { sortKeys(state, addressTexts); }

void BM_String2enum(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the table is filled on the first call only. The entries point into storage,
    // which therefore has to live as long as they do.
    static std::vector<std::vector<char>> storage;
    static std::vector<MapEntry> entries;
    if (entries.empty()) {
        for (unsigned i = 0; i < kNames; ++i) {
            char text[24];
            snprintf(text, sizeof text, "name-%u", i);
            storage.emplace_back(text, text + strlen(text) + 1);
        }
        // Runs after storage is complete, so the pointers are taken once no more names are added.
        // Ids go up in steps of 7, which makes them differ from the positions: the last name has
        // id 34993.
        for (unsigned i = 0; i < kNames; ++i)
            entries.push_back(MapEntry {i * 7, storage[i].data()});
        // The null name marks the end of the table, since createEnum receives no count.
        entries.push_back(MapEntry {0, nullptr});
    }
    Reference<IEnum> e = createEnum(entries.data());
    string last = storage[kNames - 1].data();  // the worst case: found last
    for (auto _ : state) {
        unsigned id = 0;
        benchmark::DoNotOptimize(string2enum(last, e, &id));
    }
}

BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalKeyedSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressKeyedSort)->Unit(benchmark::kMillisecond);
// Shown in microseconds because an iteration is one lookup, not a sort of the whole column.
BENCHMARK(BM_String2enum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
