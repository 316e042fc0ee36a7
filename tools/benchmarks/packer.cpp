// The generic packer of described objects: unpacking and packing 100,000
// objects of a 20-slot type read from a description (12 numbers, 6 strings,
// 2 raw values), beside the object model's own packer list over a plain
// record of the same fields. Goal: under 100 ms for each pass of 100,000.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "api/packer/members.h"
#include "api/packer/recordview.h"
#include "core/member.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/slots/plainscreen.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tools/benchmarks/reporter.h"

namespace {

constexpr unsigned kObjects = 100000;
// The counts fix where each group starts, but the starts 13 and 19 are written as literals below.
// Changing kNumbers or kStrings means moving them in description(), deviceRecord(), rowPacker()
// and the two pack benchmarks; with 13 numbers, the last one would share field number 13 with the
// first string.
constexpr unsigned kNumbers = 12;
constexpr unsigned kStrings = 6;
constexpr unsigned kRaws = 2;

// Numbers at fields 1-12, strings at 13-18 and raw values at 19-20.
std::string description()
{
    std::string text = "{name:'Row',nameval:'s13',path:[9,1],c:[";
    char element[96];
    for (unsigned i = 0; i < kNumbers; ++i) {
        // The name carries the field number in decimal and the id carries it in hex after a type
        // letter: field 10 becomes name 'n10' with id 'ua'. Only the first element goes without a
        // leading comma, so the two loops below can always start with one.
        snprintf(
            element, sizeof element, "%s{type:'number',name:'n%u',id:'u%x'}", i ? "," : "", 1 + i, 1 + i);
        text += element;
    }
    for (unsigned i = 0; i < kStrings; ++i) {
        snprintf(element, sizeof element, ",{type:'string',name:'s%u',id:'s%x'}", 13 + i, 13 + i);
        text += element;
    }
    for (unsigned i = 0; i < kRaws; ++i) {
        // Hex matters here too: field 19 is named 'r19' but its id is 'r13'.
        snprintf(element, sizeof element, ",{type:'raw',name:'r%u',id:'r%x'}", 19 + i, 19 + i);
        text += element;
    }
    return text + "]}";
}

// Builds record i with the field numbers the description declares. Numbers are i * 31 + f, so
// field 1 of record 2 holds 63. The raw values keep only the low byte of i, so they repeat every
// 256 records.
zq::message deviceRecord(unsigned i)
{
    zq::message m;
    for (unsigned f = 1; f <= kNumbers; ++f)
        m.set(zq::u32_id(f), i * 31u + f);
    char text[40];
    for (unsigned f = 13; f < 13 + kStrings; ++f) {
        snprintf(text, sizeof text, "value %u of field %u", i, f);
        m.set(zq::string_id(f), string(text));
    }
    for (unsigned f = 19; f < 19 + kRaws; ++f)
        m.set(zq::raw_id(f),
            zq::bytes {0x00, 0x0c, 0x42, static_cast<unsigned char>(i), static_cast<unsigned char>(f)});
    return m;
}

// The same fields in a plain record, for the object model's packer list.
struct Row {
    uint32_t numbers[kNumbers];
    string strings[kStrings];
    Raw raws[kRaws];
};

// Describes Row to the packer list by byte offset and field number. The probe is there only to
// measure offsets from its own address; its contents are not read. The caller has to hold the
// result in a Reference, as Fixture does.
IPacker* rowPacker()
{
    Row probe;
    auto at = [&](void const* field) {
        return uint32_t(static_cast<char const*>(field) - reinterpret_cast<char const*>(&probe));
    };
    IPacker* p = createPacker();
    // Array indexes start at 0 and field numbers at 1, hence f + 1: numbers[2] lies 8 bytes into
    // the row and is field 3.
    for (unsigned f = 0; f < kNumbers; ++f)
        p->addKey(createU32Packer(member(at(&probe.numbers[f]), mbr_type_generic(4)), f + 1), f + 1);
    for (unsigned f = 0; f < kStrings; ++f)
        p->addKey(createStringPacker(member(at(&probe.strings[f]), mbr_type_string()), 13 + f), 13 + f);
    for (unsigned f = 0; f < kRaws; ++f)
        p->addKey(createRawPacker(member(at(&probe.raws[f]), mbr_type_Raw()), 19 + f), 19 + f);
    return p;
}

// Index i means the same record in messages, flats, objects and rows. The type is declared before
// the objects made from it, so it is destroyed after their references are released.
struct Fixture {
    CType type;
    vector<zq::message> messages;
    vector<zq::flat_message> flats;
    vector<Reference<IObject>> objects;
    std::vector<Row> rows;
    Reference<IPacker> list;

    Fixture() : rows(kObjects), list(rowPacker())
    {
        std::string text = description();
        JSNodeReader reader;
        reader.feed(text.data(), uint32_t(text.size()));
        type.read(reader.finish());
        type.resolve();
        // A slot missing from the packer would make the generic passes do less work than the list
        // they are compared with, so the run stops unless all 20 are there.
        if (type.packer->all.size() != kNumbers + kStrings + kRaws) {
            fprintf(stderr, "the type packs %u slots\n", unsigned(type.packer->all.size()));
            abort();
        }
        for (unsigned i = 0; i < kObjects; ++i) {
            messages.push_back(deviceRecord(i));
            flats.push_back(zq::flat_message(messages.back()));
            objects.push_back(type.createObject());
            // The records carry no id field, so the id is set by hand, starting at 0.
            objects.back()->setID(i);
        }
    }
};

// Built on the first call and then shared by every benchmark. Each one calls it before its timing
// loop, which keeps the costly setup out of the measured time.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// From messages already parsed.
void GenericUnpackMessages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (unsigned i = 0; i < kObjects; ++i)
            f.type.packer->unpack(f.messages[i], f.objects[i].get());
        // Makes the compiler assume the written memory is read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
}

// From the bytes: each record parsed into a message first.
void GenericUnpackFlat(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // The temporary message is built and destroyed inside the loop, so both costs count
        // towards the pass.
        for (unsigned i = 0; i < kObjects; ++i)
            f.type.packer->unpack(zq::message(f.flats[i]), f.objects[i].get());
        benchmark::ClobberMemory();
    }
}

// From the bytes, read where they lie.
void GenericUnpackViews(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordView view;
    for (auto _ : state) {
        for (unsigned i = 0; i < kObjects; ++i) {
            view.open(f.flats[i].data(), unsigned(f.flats[i].size()));
            f.type.packer->unpackView(view, f.objects[i].get());
        }
        benchmark::ClobberMemory();
    }
}

void GenericPack(benchmark::State& state)
{
    Fixture& f = fixture();
    // Fills the objects before timing starts, so packing has real values even when a filter runs
    // this benchmark alone.
    for (unsigned i = 0; i < kObjects; ++i)
        f.type.packer->unpack(f.messages[i], f.objects[i].get());
    for (auto _ : state) {
        size_t fields = 0;
        for (unsigned i = 0; i < kObjects; ++i) {
            zq::message out;
            f.type.packer->pack(out, f.objects[i].get());
            // Reading one field back uses the packed message. For record 5 the string is "value 5
            // of field 13", which adds 19.
            fields += out.getString(zq::string_id(13).key()).size();
        }
        benchmark::DoNotOptimize(fields);
    }
}

void RecordListUnpackViews(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordView view;
    for (auto _ : state) {
        for (unsigned i = 0; i < kObjects; ++i) {
            view.open(f.flats[i].data(), unsigned(f.flats[i].size()));
            // The list gets the address of a bare Row, since its offsets count from the start of
            // that struct.
            f.list->unpackView(view, &f.rows[i]);
        }
        benchmark::ClobberMemory();
    }
}

void RecordListUnpackMessages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (unsigned i = 0; i < kObjects; ++i)
            f.list->unpack(f.messages[i], &f.rows[i]);
        benchmark::ClobberMemory();
    }
}

void RecordListPack(benchmark::State& state)
{
    Fixture& f = fixture();
    // The rows start without these values, so they are filled here, outside the timed loop.
    for (unsigned i = 0; i < kObjects; ++i)
        f.list->unpack(f.messages[i], &f.rows[i]);
    for (auto _ : state) {
        size_t fields = 0;
        for (unsigned i = 0; i < kObjects; ++i) {
            zq::message out;
            f.list->pack(out, &f.rows[i]);
            fields += out.getString(zq::string_id(13).key()).size();
        }
        benchmark::DoNotOptimize(fields);
    }
}

}  // namespace

// The table in main prints the times unscaled under a heading in ms, so a benchmark added here
// needs the millisecond unit as well.
BENCHMARK(GenericUnpackMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(GenericUnpackFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(GenericUnpackViews)->Unit(benchmark::kMillisecond);
BENCHMARK(GenericPack)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordListUnpackMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordListUnpackViews)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordListPack)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    startWithoutWindows();
    benchmark::Initialize(&argc, argv);
    SpeedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n100,000 objects of 20 slots, ms per pass (CPU time; goal under 100):\n");
    // Lists only what the reporter collected, so a filtered run prints fewer rows.
    for (auto const& [name, t] : reporter.cpuTimes)
        printf("  %-26s %8.1f\n", name.c_str(), t);
    benchmark::Shutdown();
    return 0;
}
