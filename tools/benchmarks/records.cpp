// Unflattening a get-all reply of 1,000 records and reading its records,
// every field or only the id: through a full message per record, and through
// the record view over the reply's packed bytes, each beside memcpy of the
// reply's bytes. Prints each as a fraction of memcpy's speed (target for the
// view: at least 0.1) and as the thread's CPU time a record (target for
// reading every field through the view: at most 40 ns).
#include <benchmark/benchmark.h>

#include "api/packer/members.h"
#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "tools/benchmarks/records.h"
#include "tools/benchmarks/reporter.h"

#include <map>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

// The packed reply that every benchmark reads, built once from 1,000 objectRecord messages, plus a
// destination for the plain copy. Nothing writes to flat afterwards, so all runs measure the same
// bytes.
struct Fixture {
    vector<unsigned char> flat;
    vector<unsigned char> buffer;
    Fixture()
    {
        vector<zq::flat_message> objs;
        for (unsigned i = 0; i < 1000; ++i)
            objs.push_back(zq::flat_message(objectRecord(i)));
        zq::message reply;
        reply.set(zq::SYS_TYPE, 2u);
        reply.set(zq::SYS_REQID, 77u);
        reply.set(zq::STD_OBJS, objs);
        reply.flattenToVector(flat);
        // Memcpy writes flat.size() bytes here, so the two vectors must keep the same length.
        buffer.resize(flat.size());
    }
};

Fixture& fixture()
{
    // Built on the first call. Each benchmark calls this before its timed loop, so packing the
    // records is never counted.
    static Fixture f;
    return f;
}

// Every field of objectRecord, from either source.
template <class Source> unsigned long long readAll(Source const& r)
{
    // Adds up the fixed-size fields only; callers read the strings, raw bytes and array
    // themselves, because messages and views offer different calls for those. Record 1 gives 1 + 1
    // + 0, then 1500 + 7919 + 3, then 123456789012: 123456798436 in all.
    unsigned long long sum =
        r.getU32(zq::STD_ID.key()) + r.getBool(zq::STD_DYNAMIC.key()) + r.getBool(zq::STD_DISABLED.key());
    for (unsigned id = 1; id <= 3; ++id)
        sum += r.getU32(zq::u32_id(id).key());
    sum += r.getU64(zq::u64_id(7).key());
    return sum;
}

void Memcpy(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        memcpy(f.buffer.data(), f.flat.data(), f.flat.size());
        // Nothing reads the buffer, so without this and the clobber below the compiler could drop
        // the copy and the baseline would mean nothing.
        benchmark::DoNotOptimize(f.buffer.data());
        benchmark::ClobberMemory();
    }
    // Every benchmark counts the reply's packed size per iteration, whatever it reads of it, so
    // the byte rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void ReadThroughMessages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        unsigned long long sum = 0;
        for (zq::flat_message const& o : reply.getMessageArrayRef(zq::STD_OBJS.key())) {
            // Builds a whole message from each packed record before any field is read; this is the
            // cost the view benchmarks are set against.
            zq::message r(o);
            sum += readAll(r);
            // Only lengths are summed, here and in the view benchmark, so neither side is charged
            // for walking the characters. Record 7 adds 6 for "ether7" and 17 for the comment.
            sum +=
                r.getStringRef(zq::string_id(4).key()).size() + r.getStringRef(zq::string_id(5).key()).size();
            sum += r.getRawRef(zq::raw_id(6).key()).size();
            vector<unsigned> const& a = r.getU32ArrayRef(zq::u32_array_id(8).key());
            for (unsigned i = 0; i < a.size(); ++i)
                sum += a[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void ReadThroughViews(benchmark::State& state)
{
    Fixture& f = fixture();
    // One view serves all records: the walker points it at the next one on each call, until next
    // returns false.
    RecordView r;
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        RecordWalker walker(reply, zq::STD_OBJS.key());
        unsigned long long sum = 0;
        while (walker.next(r)) {
            sum += readAll(r);
            unsigned char const* at;
            unsigned size;
            // Strings and raw bytes are read through the same call here; a field that getBytes
            // does not find adds nothing.
            for (unsigned id : {zq::string_id(4).key(), zq::string_id(5).key(), zq::raw_id(6).key()})
                if (r.getBytes(id, at, size))
                    sum += size;
            unsigned key = zq::u32_array_id(8).key();
            // The count is taken once, then elements are fetched by index from the view, with no
            // vector built as in the message version.
            for (unsigned i = 0, n = r.countArray(key); i < n; ++i)
                sum += r.getU32Element(key, i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

// The reply and one field (the id) of every record.
void IdThroughMessages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        unsigned sum = 0;
        // The temporary message unpacks the full record for the sake of one number, so this shows
        // what reading a single field costs without a view.
        for (zq::flat_message const& o : reply.getMessageArrayRef(zq::STD_OBJS.key()))
            sum += zq::message(o).get(zq::STD_ID);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void IdThroughViews(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordView r;
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        RecordWalker walker(reply, zq::STD_OBJS.key());
        unsigned sum = 0;
        while (walker.next(r))
            sum += r.getU32(zq::STD_ID.key());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

// The record type of objectRecord and its packer list, as a map loads them.
struct Row {
    uint32_t id = 0;
    // The reply carries a disabled flag, while the row keeps its opposite: a record with disabled
    // false must leave enabled at 1.
    uint8_t dynamic = 0, enabled = 1;
    uint32_t a = 0, b = 0, c = 0;
    string name, comment;
    Raw mac;
    uint64_t big = 0;
    Array list;
};

// Turns a pointer to a Row field into the offset and type a packer needs. The offset is the
// distance between addresses inside a real static Row, whose values are never used; id, the first
// field, gives 0.
template <class T> member rowMember(T Row::*field)
{
    static Row probe;
    return member(uint32_t(reinterpret_cast<char*>(&(probe.*field)) - reinterpret_cast<char*>(&probe)),
        memberTypeOf<T>());
}

// The field numbers and types here must match what objectRecord sets: 1 to 3 are u32, 4 and 5
// strings, 6 raw, 7 u64, 8 a u32 array. A change to one needs the same change in the other.
IPacker* rowPacker()
{
    IPacker* p = createPacker();
    p->add(createU32Packer(rowMember(&Row::id), zq::STD_ID.number), 0);
    p->add(createBoolPacker(rowMember(&Row::dynamic), zq::STD_DYNAMIC.number), 2);
    // Inverts the value on its way into the row, which is how the disabled flag fills enabled.
    p->add(createNotBoolPacker(rowMember(&Row::enabled), zq::STD_DISABLED.number), 1);
    p->add(createU32Packer(rowMember(&Row::a), 1), 10);
    p->add(createU32Packer(rowMember(&Row::b), 2), 11);
    p->add(createU32Packer(rowMember(&Row::c), 3), 12);
    p->add(createStringPacker(rowMember(&Row::name), 4), 13);
    p->add(createStringPacker(rowMember(&Row::comment), 5), 4);
    p->add(createRawPacker(rowMember(&Row::mac), 6), 14);
    p->add(createU64Packer(rowMember(&Row::big), 7), 15);
    p->add(createU32ArrayPacker(rowMember(&Row::list), 8, kNoField, false), 16);
    return p;
}

// Loading: every record unpacked into a row by the packer list.
void UnpackThroughMessages(benchmark::State& state)
{
    Fixture& f = fixture();
    Reference<IPacker> packer = rowPacker();
    vector<Row> rows;
    // Sized before timing starts and reused by each iteration, so later passes overwrite rows that
    // already hold values.
    rows.resize(1000);
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        // Restarts for each reply, so record n lands in row n; the remainder by 1000 keeps the
        // index inside rows and must follow its size.
        unsigned i = 0;
        for (zq::flat_message const& o : reply.getMessageArrayRef(zq::STD_OBJS.key()))
            packer->unpack(zq::message(o), &rows[i++ % 1000]);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

void UnpackThroughViews(benchmark::State& state)
{
    Fixture& f = fixture();
    Reference<IPacker> packer = rowPacker();
    vector<Row> rows;
    rows.resize(1000);
    RecordView r;
    for (auto _ : state) {
        zq::message reply(f.flat.data(), unsigned(f.flat.size()));
        RecordWalker walker(reply, zq::STD_OBJS.key());
        unsigned i = 0;
        // Same packer list and same rows as the message version, but the fields come straight from
        // the view, with no message built per record.
        while (walker.next(r))
            packer->unpackView(r, &rows[i++ % 1000]);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.flat.size()));
}

}  // namespace

// The function's name becomes the key in the reporter's maps, and main looks up "Memcpy" by that
// text, so renaming it would silently drop the summary.
BENCHMARK(Memcpy);
BENCHMARK(ReadThroughMessages);
BENCHMARK(ReadThroughViews);
BENCHMARK(IdThroughMessages);
BENCHMARK(IdThroughViews);
BENCHMARK(UnpackThroughMessages);
BENCHMARK(UnpackThroughViews);

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, among them the filter that chooses which
    // benchmarks run.
    benchmark::Initialize(&argc, argv);
    SpeedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU times: steadier than wall time on a shared machine.
    auto base = reporter.cpuTimes.find("Memcpy");
    // A filter can leave the baseline out; there is then nothing to divide by, and only the usual
    // table is printed.
    if (base != reporter.cpuTimes.end()) {
        printf(
            "\nunflatten and read 1,000 records, speed (CPU time) as a fraction of memcpy's, and CPU time a "
            "record:\n");
        // Times are per iteration in nanoseconds, the library's default unit, and an iteration
        // handles 1,000 records, hence the division by 1000. With memcpy at 10,000 and a benchmark
        // at 40,000, the line shows 0.250x and 40.0 ns. Giving a benchmark another unit, or the
        // fixture another record count, would make these figures wrong.
        for (auto const& [name, t] : reporter.cpuTimes)
            if (name != "Memcpy" && t > 0)
                printf("  %-22s %6.3fx %7.1f ns\n", name.c_str(), base->second / t, t / 1000);
    }
    benchmark::Shutdown();
    return 0;
}
