// The look-up table of the "lookup" kind over an object map that arrives in
// batches of 1,000 objects, each batch applied in bulk (one notice without
// ids, as the map gives a page or a bulk notification): the table follows
// the map (Follow), against the same load with no table (MapOnly) and with
// a table built again after every batch (Rebuild). Follow minus MapOnly is
// the table's cost; it should grow with the objects, not with their square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "api/container/objectmap.h"
#include "api/object/object.h"
#include "tools/benchmarks/described_main.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/slots/structured.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/support/objmap_access.h"

namespace {

constexpr unsigned kBatch = 1000;
uint32_t const kTypePath[] = {7, 2, 0xFFFFFFFF};

// The listed objects: a key (one in every 3 repeats an earlier one) and a
// text.
CType* listedType()
{
    static CType* type = [] {
        std::string text = "{c:[{type:'string',name:'key',id:'s1'},{type:'string',name:'text',id:'s2'}]}";
        JSNodeReader reader;
        reader.feed(text.data(), uint32_t(text.size()));
        CType* t = new CType;
        t->read(reader.finish());
        t->setPath(kTypePath);
        t->resolve();
        return t;
    }();
    return type;
}

void* makeNothing(zq::message const&) { return nullptr; }

IObject* makeObject(unsigned id)
{
    CType* type = listedType();
    IObject* o = type->createObject();
    zq::message m;
    m.set(zq::string_id(1), string(("host" + std::to_string(id - id % 3)).c_str()));
    m.set(zq::string_id(2),
        string(("10.0." + std::to_string(id / 256) + "." + std::to_string(id % 256)).c_str()));
    type->packer->unpack(m, o);
    return o;
}

enum class Mode { MapOnly, Follow, Rebuild };

void load(benchmark::State& state, Mode mode)
{
    unsigned const total = unsigned(state.range(0));
    unsigned const at[] = {0x7D01, 3, 0xFFFFFFFF};
    for (auto _ : state) {
        Reference<IObjectMap> map(createObjectMap(makeNothing, at, false, 0));
        Reference<ILookupTable> table;
        if (mode == Mode::Follow)
            table = createLookupTable(map.get(), "key", "text");
        for (unsigned first = 1; first <= total; first += kBatch) {
            vector<std::pair<unsigned, IObject*>> batch;
            vector<Reference<IObject>> keep;
            for (unsigned id = first; id < first + kBatch && id <= total; ++id) {
                keep.push_back(Reference<IObject>(makeObject(id)));
                batch.push_back({id, keep.back().get()});
            }
            ObjectMapTestAccess::insertAll(map, batch);
            if (mode == Mode::Rebuild)
                table = createLookupTable(map.get(), "key", "text");
            // What a table view does after each batch: look one key up.
            if (table)
                benchmark::DoNotOptimize(table->find(string("host0")));
        }
        if (table && table->size() != (total + 2) / 3)
            state.SkipWithError("wrong table size");
        table = nullptr;
        map->clear();
    }
    state.counters["objects"] = double(total);
}

void BM_MapOnly(benchmark::State& state) { load(state, Mode::MapOnly); }
void BM_Follow(benchmark::State& state) { load(state, Mode::Follow); }
void BM_Rebuild(benchmark::State& state) { load(state, Mode::Rebuild); }

}  // namespace

BENCHMARK(BM_MapOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Follow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return describedBenchmarkMain(argc, argv); }
