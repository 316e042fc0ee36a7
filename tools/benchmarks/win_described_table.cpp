// A described table of 100,000 rows and 15 columns (a conditional column, a
// rate, flags, a row colour, a union, addresses, an enumeration, a bar), run
// as a Windows program (under Wine) without a device: the rows arrive as the
// object map's bulk notices do, in batches of 1,000 messages unpacked by the
// type's own packer.
//
// 1. Open: the table pane over the described list's map, shown in a popup;
//    "first rows" when the first batch is painted, "loaded" when every batch
//    is in and painted.
// 2. Sort by the conditional column (a header click: reload and sort), and
//    by the union column for comparison.
//
// Usage: bench_win_described_table [rows=100000] [runs=5]
// The figures go to standard error as "key value" lines: open_first_ms,
// open_full_ms, sort_conditional_ms, sort_union_ms (medians of the runs for
// the sorts) and the means of the sorts' thread CPU times,
// sort_conditional_cpu_ms and sort_union_cpu_ms.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <vector>

#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/slots/factory.h"
#include "gen/slots/win/screen.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "qaw/table/table.h"
#include "tests/support/objmap_access.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::Host;
using bench::mean;
using bench::median;
using bench::now;
using bench::option;
using bench::threadCpu;

char const kDescription[] =
    "{type:'map',title:'Peers',name:'Peer',path:[40,4],nameval:'name',"
    " colors:[{on:'down',color:'#A00000'}],c:["
    "{type:'dynamic'},"
    "{type:'string',name:'name',title:'Name',id:'s1',width:90},"
    "{type:'number',name:'state',title:'State',id:'u2',width:80,"
    " values:{type:'static',map:['idle','connect','established']}},"
    "{type:'cond',name:'up',c:[{on:'state',pred:{type:'number',value:[2]}}]},"
    "{type:'cond',name:'down',c:[{on:'state',pred:{type:'number',value:[0]}}]},"
    "{type:'ipaddr',name:'remote',title:'Remote',id:'u3',width:100},"
    "{type:'network',name:'network',title:'Network',id:'u4',maskid:'u5',width:110},"
    "{type:'number',name:'received',title:'Received',id:'u6',ro:1,width:80},"
    "{type:'changerate',name:'rate',title:'Rate',value:'received',width:80},"
    "{type:'flag',name:'running',hint:'R',band:1,id:'b7'},"
    "{type:'flag',name:'passive',hint:'P',band:1,id:'b8'},"
    "{type:'union',name:'action',title:'Action',id:'u9',mapping:[0,1],width:100,"
    " c:[{type:'string',name:'accept',id:'sa'},{type:'number',name:'jump',id:'ub'}]},"
    "{type:'enm',name:'protocol',title:'Protocol',id:'uc',width:70,"
    " values:{type:'static',map:{'1':'icmp','6':'tcp','17':'udp'}},c:{type:'number'}},"
    "{type:'numbar',name:'load',title:'Load',id:'ud',scale:100,max:10000,width:90},"
    "{type:'string',name:'peer-as',title:'Peer AS',id:'se',on:'up',width:70},"
    "{type:'number',name:'prefixes',title:'Prefixes',id:'uf',on:'up',width:70},"
    "{type:'bool',name:'multihop',title:'Multihop',id:'b10',width:50},"
    "{type:'string',name:'comment-text',title:'Note',id:'s11',width:100}]}";

unsigned seed = 12345;
unsigned nextRandom()
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

zq::message rowMessage(unsigned n)
{
    zq::message m;
    char text[32];
    snprintf(text, sizeof text, "peer%u", n);
    m.set(zq::string_id(1), string(text));
    m.set(zq::u32_id(2), nextRandom() % 3);
    m.set(zq::u32_id(3), 0x0A000000u | (n & 0xFFFFFF));
    m.set(zq::u32_id(4), 0xC0A80000u | ((n & 0xFF) << 8));
    m.set(zq::u32_id(5), 0xFFFFFF00u);
    m.set(zq::u32_id(6), nextRandom());
    m.set(zq::bool_id(7), (n & 1) != 0);
    m.set(zq::bool_id(8), (n & 2) != 0);
    m.set(zq::u32_id(9), n % 2);
    m.set(zq::string_id(10), string("established"));
    m.set(zq::u32_id(11), n % 97);
    m.set(zq::u32_id(12), n % 3 == 0 ? 6u : 17u);
    m.set(zq::u32_id(13), nextRandom() % 10000);
    snprintf(text, sizeof text, "%u", 64512 + nextRandom() % 1000);
    m.set(zq::string_id(14), string(text));
    m.set(zq::u32_id(15), nextRandom() % 900000);
    m.set(zq::bool_id(16), (n % 5) == 0);
    m.set(zq::string_id(17), string("bench row"));
    return m;
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int columnNamed(Table* table, char const* name)
{
    for (size_t i = 0; i < table->columnCount(); ++i)
        if (table->columnEntry(i)->name == string(name))
            return int(i);
    return -1;
}

void print(char const* key, double value) { fprintf(stderr, "%s %.3f\n", key, value); }

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned rows = option(argc, argv, "rows", 100000);
    unsigned runs = option(argc, argv, "runs", 5);

    JSNodeReader reader;
    reader.feed(kDescription, sizeof kDescription - 1);
    CType* type = createContainer(reader.finish());
    if (!type || !type->isListed()) {
        fprintf(stderr, "the description made no list\n");
        return 1;
    }
    type->resolve();
    type->setLabel(emptySkin());
    CMap* list = static_cast<CMap*>(type);
    IGenericMap* container = list->createContainer();
    IObjectMap* map = list->objectMap();
    if (!container || !map) {
        fprintf(stderr, "the list made no map\n");
        return 1;
    }

    // The messages are made first: the device's side is not measured.
    std::vector<zq::message> messages;
    messages.reserve(rows);
    for (unsigned n = 0; n < rows; ++n)
        messages.push_back(rowMessage(n + 1));

    Reference<Host> host = Host::open(1200, 600);

    // 1. Open and load.
    double t0 = now();
    Reference<ITablePane> pane(createTablePane(false, false));
    list->addColumns(pane);
    pane->setMap(container);
    IWindow* window = static_cast<IWindow*>(pane->cast(iid::Window));
    host->add(window);
    window->setBounds(nullptr, Rect(0, 0, 1200, 600), 0);
    pump();
    double first = 0;
    for (unsigned at = 0; at < rows; at += 1000) {
        vector<std::pair<unsigned, IObject*>> batch;
        unsigned end = at + 1000 < rows ? at + 1000 : rows;
        for (unsigned n = at; n < end; ++n) {
            IObject* object = list->create();
            list->packer->unpack(messages[n], object);
            batch.push_back(std::pair<unsigned, IObject*>(n + 1, object));
        }
        ObjectMapTestAccess::insertAll(map, batch);
        UpdateWindow(window->getHandle());
        pump();
        if (at == 0)
            first = now();
    }
    Table* table = static_cast<Table*>(pane->getTable());
    table->sortIfNeeded();
    RedrawWindow(window->getHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    double full = now();
    if (table->rowCount() != rows)
        fprintf(stderr, "loaded %u rows of %u\n", unsigned(table->rowCount()), rows);
    print("open_first_ms", (first - t0) * 1e3);
    print("open_full_ms", (full - t0) * 1e3);

    // 2. Sorts: a header click reloads and sorts.
    struct Sort {
        char const* key;
        char const* column;
    } const sorts[] = {{"sort_conditional_ms", "Prefixes"}, {"sort_union_ms", "Action"}};
    for (Sort const& s : sorts) {
        int col = columnNamed(table, s.column);
        if (col < 0) {
            fprintf(stderr, "no column %s\n", s.column);
            continue;
        }
        std::vector<double> times, cpu;
        for (unsigned r = 0; r <= runs; ++r) {
            double start = now();
            double startCpu = threadCpu();
            table->headerClicked(col);
            table->sortIfNeeded();
            if (r) {
                times.push_back((now() - start) * 1e3);
                cpu.push_back((threadCpu() - startCpu) * 1e3);
            }
        }
        print(s.key, median(times));
        print((string(s.key, strlen(s.key) - 3) + "_cpu_ms").c_str(), mean(cpu));
    }

    host->remove(window);
    pane = nullptr;
    list->reset();
    delete list;
    host->destroy();
    return 0;
}
