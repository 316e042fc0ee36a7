// Object maps against a device table of 100,000 objects: streaming the table
// in under the notification credit, loading it in pages, and applying single
// notifications to the full map. Each run prints objects or notifications per
// second and the heap the map takes per object beyond the objects themselves.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "core/timer.h"
#include "tests/support/fake_link.h"
#include "tests/support/plain_factory.h"
#include "tools/benchmarks/quietdevice.h"

namespace {

using zq::message;

constexpr unsigned kObjects = 100000;
constexpr unsigned kBatch = 1000;
constexpr zq::u32_id kValue(0x10);
constexpr zq::string_id kName(0x11);

// A row of a typical table: a number and a name.
class Row : public IObject {
public:
    IPacker* getPacker() override;
    unsigned value = 0;
    string name;
};

class RowPacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(message const& msg, void* record) override
    {
        Row* row = static_cast<Row*>(static_cast<IObject*>(record));
        row->value = msg.get(kValue, row->value);
        if (msg.has(kName))
            row->name = msg.getStringRef(kName.key());
    }
    // Read in place, as the described types' packers read.
    void unpackView(RecordView const& view, void* record) override
    {
        Row* row = static_cast<Row*>(static_cast<IObject*>(record));
        row->value = view.getU32(kValue.key(), row->value);
        row->name = view.getString(kName.key(), row->name);
    }
    void pack(message& msg, void const* record) override {}
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t, void const*, void*) override { return false; }
    bool has(uint32_t) override { return false; }
    bool isKey(uint32_t) override { return false; }
};

RowPacker* rowPacker()
{
    static RowPacker* p = [] {
        RowPacker* r = new RowPacker;
        r->addRef();
        return r;
    }();
    return p;
}

IPacker* Row::getPacker() { return rowPacker(); }
void* makeRow(message const&) { return static_cast<IObject*>(new Row); }

// The one observer: counts what it is told, as a table would before it
// repaints.
struct Counter : EventListener {
    unsigned events = 0;
    void invoke(IEvent*) override { ++events; }
};

unsigned const kPath[] = {kDeviceHop, 24, 3, kPathEnd};

message objects(unsigned from, unsigned count)
{
    message m;
    vector<zq::flat_message> flat;
    flat.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        message e;
        e.set(zq::STD_ID, from + i);
        e.set(kValue, i);
        e.set(kName, string("ether") + string(1, char('0' + i % 10)));
        flat.push_back(zq::flat_message(e));
    }
    m.set(zq::STD_OBJS, flat);
    return m;
}

// A logged-in router with a session layer that keeps the last request.
struct Device {
    StillTimers timers;
    ITimers* previous;
    FakeLinkPlatform platform;
    Reference<Proxy> proxy;
    Device()
    {
        previous = installTimers(&timers);
        releaseLooper();
        createConnection(false);
        proxy = new Proxy;
        getLooper()->setProxy(proxy);
    }
    ~Device()
    {
        releaseLooper();
        releaseConnection();
        installTimers(previous);
    }
    void answer(message const& req, message body)
    {
        body.set(zq::SYS_TO, req.get(zq::SYS_FROM));
        body.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, req.get(zq::SYS_REQID));
        getLooper()->receive(body);
    }
    void notify(vector<unsigned> const& to, message body)
    {
        body.set(zq::SYS_TO, to);
        body.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
        body.set(zq::SYS_CMD, zq::CMD_NOTIFY);
        getLooper()->receive(body);
    }
};

size_t heapInUse() { return mallinfo2().uordblks; }

// The whole table streamed in through notifications of 1000 objects, the
// credit topped up as it goes.
void StreamTable(benchmark::State& state)
{
    std::vector<message> batches;
    for (unsigned i = 0; i < kObjects; i += kBatch)
        batches.push_back(objects(i + 1, kBatch));
    double bytes = -1;
    for (auto _ : state) {
        Device device;
        Reference<Counter> counter = new Counter;
        // As a described list's map: objects made without a message, records
        // read in place.
        Reference<IObjectMap> map = createObjectMap(new PlainFactory<Row>, kPath, false, 0x80);
        map->setReadOnly(true);
        map->enable(false);
        map->addObserver(counter);
        vector<unsigned> back = device.proxy->last.get(zq::SYS_FROM);
        // The batches in the flat form the session hands over, each read into
        // a message of its own as the session reads a frame.
        state.PauseTiming();
        std::vector<std::vector<unsigned char>> flat;
        for (message b : batches) {
            b.set(zq::SYS_TO, back);
            b.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
            b.set(zq::SYS_CMD, zq::CMD_NOTIFY);
            unsigned size = b.flatSize();
            flat.emplace_back(size);
            b.flatten(flat.back().data(), size);
            flat.back().resize(size);
        }
        state.ResumeTiming();
        size_t before = heapInUse();
        for (std::vector<unsigned char> const& f : flat) {
            message m;
            if (!m.unflatten(f.data(), unsigned(f.size())))
                state.SkipWithError("a batch does not read back");
            getLooper()->receive(std::move(m));
        }
        state.PauseTiming();
        size_t after = heapInUse();
        bytes = double(after - before) / kObjects - double(sizeof(Row));
        if (map->getObjectCount() != kObjects)
            state.SkipWithError("not every object arrived");
        map = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    // Heap per object beyond the object itself: the map's entry and the
    // object's own strings.
    state.counters["heap_per_object_beyond_row"] = bytes;
}

// The whole table as paged CMD_GETALL replies of 1000 objects.
std::vector<message> loadPages()
{
    std::vector<message> pages;
    for (unsigned i = 0; i < kObjects; i += kBatch) {
        pages.push_back(objects(i + 1, kBatch));
        if (i + kBatch < kObjects)
            pages.back().set(zq::STD_GETALLID, i + kBatch);
    }
    return pages;
}

// The table loaded with paged CMD_GETALL replies of 1000 objects.
void LoadTable(benchmark::State& state)
{
    std::vector<message> const pages = loadPages();
    for (auto _ : state) {
        Device device;
        Reference<Counter> counter = new Counter;
        Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
        map->setReadOnly(true);
        map->enable(false);
        map->addObserver(counter);
        map->reload(0);
        for (message const& p : pages)
            device.answer(device.proxy->last, p);
        if (map->getObjectCount() != kObjects)
            state.SkipWithError("not every object arrived");
        state.PauseTiming();
        map = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// The loaded table loaded again, as a periodic table is: every record
// updates an object the map already holds.
void ReloadTable(benchmark::State& state)
{
    std::vector<message> const pages = loadPages();
    Device device;
    Reference<Counter> counter = new Counter;
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    map->setReadOnly(true);
    map->enable(false);
    map->addObserver(counter);
    auto loadAll = [&] {
        map->reload(0);
        for (message const& p : pages)
            device.answer(device.proxy->last, p);
    };
    loadAll();
    for (auto _ : state)
        loadAll();
    if (map->getObjectCount() != kObjects)
        state.SkipWithError("not every object arrived");
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// One changed object per notification, applied to the full map.
void NotifyFullTable(benchmark::State& state)
{
    Device device;
    Reference<Counter> counter = new Counter;
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    map->setReadOnly(true);
    map->enable(false);
    map->addObserver(counter);
    vector<unsigned> back = device.proxy->last.get(zq::SYS_FROM);
    for (unsigned i = 0; i < kObjects; i += kBatch)
        device.notify(back, objects(i + 1, kBatch));
    std::vector<message> singles;
    for (unsigned i = 0; i < 1024; ++i) {
        message m = objects(1 + (i * 97) % kObjects, 1);
        m.set(zq::SYS_TO, back);
        m.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
        m.set(zq::SYS_CMD, zq::CMD_NOTIFY);
        singles.push_back(m);
    }
    unsigned i = 0;
    for (auto _ : state)
        getLooper()->receive(singles[i++ & 1023]);
    if (map->getObjectCount() != kObjects)
        state.SkipWithError("objects went missing");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(StreamTable)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(ReloadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(NotifyFullTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
