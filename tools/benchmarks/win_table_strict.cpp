// Insertion into a strict-order table, run as a Windows program (under
// Wine): a shown table over a source of 5,000, 50,000 and 500,000 elements
// takes 1,000 new elements, each added at a random place of the source's
// order and announced as added, as a device inserting into an ordered table
// is followed.
//
// Per element: the table's work for the event, and what it left for later,
// done at the end (a refresh it may still be holding back, and one paint);
// then again with a paint after every event, its refresh run at once (a
// device slow enough that nothing holds it back) and also timed on its own.
// The source tells its changes since a mark, as the ordered object map does.
// The source's own work is not timed. The ratio of the largest table's cost to the smallest one's is the
// one judged: flat means it does not grow with the table.
//
// Usage: bench_win_table_strict [runs=N] [rows=N,N,...]   (other key=value
// options are ignored). The figures go to standard error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <unordered_map>
#include <vector>

#include "api/connection/win/platform.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/member.h"
#include "qaw/table/column.h"
#include "qaw/table/table.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

using bench::BenchSource;
using bench::Host;
using bench::median;
using bench::now;
using bench::option;

namespace {

struct Link {
    unsigned key;
    string name;
    Link* prev = nullptr;
    Link* next = nullptr;
};

unsigned seed = 12345;
unsigned nextRandom()
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// A source in its own order, a doubly linked chain: an element goes in
// before any other at no cost to the source, so that only the table's work
// grows with the table. It notes each insertion for changesSince.
class Chain : public BenchSource {
public:
    ~Chain() override
    {
        for (Link* l : all)
            delete l;
    }
    // A new element before `before` (null: at the end).
    Link* insert(unsigned key, Link* before)
    {
        Link* l = new Link;
        l->key = key;
        char text[32];
        snprintf(text, sizeof text, "row %u", key);
        l->name = text;
        l->next = before;
        l->prev = before ? before->prev : tail;
        (l->prev ? l->prev->next : head) = l;
        (before ? before->prev : tail) = l;
        byKey[key] = l;
        all.push_back(l);
        journal.push_back(ElementChange {IEnumEvent::Added, key, l});
        return l;
    }
    void* find(unsigned key) override
    {
        auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : it->second;
    }
    unsigned keyOf(void* e) override { return static_cast<Link*>(e)->key; }
    unsigned nextKey(void* e) override
    {
        Link* next = static_cast<Link*>(e)->next;
        return next ? next->key : kNoKey;
    }
    unsigned getParentKey(void*) override { return kTopLevel; }
    unsigned count() override { return unsigned(all.size()); }
    IElementIterator* createIterator() override { return new Walk(this); }
    uint64_t getGrowthMark() override { return uint64_t(1) << 32 | journal.size(); }
    bool changesSince(uint64_t mark, vector<ElementChange>& changes) override
    {
        size_t from = size_t(mark & 0xFFFFFFFFu);
        if (mark >> 32 != 1 || from > journal.size())
            return false;
        changes.insert(changes.end(), journal.begin() + from, journal.end());
        return true;
    }

    Link* head = nullptr;
    Link* tail = nullptr;
    std::vector<Link*> all;  // in the order they were made: a random pick
    std::unordered_map<unsigned, Link*> byKey;
    std::vector<ElementChange> journal;

private:
    class Walk : public IElementIterator {
    public:
        explicit Walk(Chain* c) : c(c), at(c->head) {}
        void* next() override
        {
            Link* l = at;
            if (l)
                at = l->next;
            return l;
        }
        void reset() override { at = c->head; }

    private:
        Reference<Chain> c;
        Link* at;
    };
};

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Microseconds per element for `inserts` insertions into a table of `size`
// rows; with paintEach a paint follows every event, else one the last. The
// table's rows are checked against the source's order at the end. With
// paintEach each event's refresh runs at once, as for a device slow enough
// that nothing holds it back, and *refreshing gets its share.
double insertion(
    Host* host, unsigned size, unsigned inserts, bool paintEach, bool* inOrder, double* refreshing = nullptr)
{
    Reference<Chain> chain(new Chain);
    for (unsigned i = 0; i < size; ++i)
        chain->insert(i + 1, nullptr);
    Reference<Table> table(static_cast<Table*>(createTable(true)));
    static_cast<ITable*>(table.get())
        ->addColumn(createColumn(member(offsetof(Link, name), mbr_type_string()),
                        textConvertor(0, UINT32_MAX, false), true),
            "Name", 100, string(), true, nullptr, false);
    static_cast<ITable*>(table.get())->setTableData(chain);
    host->add(table);
    table->setBounds(nullptr, Rect(0, 0, 600, 400), 0);
    pump();
    UpdateWindow(table->getHandle());
    HWND handle = table->getHandle();
    unsigned key = size + 1;
    double spent = 0, refreshSpent = 0;
    for (unsigned i = 0; i < inserts; ++i) {
        Link* before = chain->all[nextRandom() % chain->all.size()];
        chain->insert(key, before);
        double t0 = now();
        chain->fire(IEnumEvent::Added, key++);
        if (paintEach) {
            double r0 = now();
            if (table->reloadDue())
                table->refreshRows();
            refreshSpent += now() - r0;
            UpdateWindow(handle);
        }
        spent += now() - t0;
    }
    if (refreshing)
        *refreshing = refreshSpent * 1e6 / inserts;
    double t0 = now();
    if (table->reloadDue())
        table->refreshRows();
    UpdateWindow(handle);
    spent += now() - t0;
    bool same = table->rowCount() == chain->all.size();
    Link* l = chain->head;
    for (size_t i = 0; same && i < table->rowCount(); ++i, l = l->next)
        same = table->rowAt(i).element == l;
    *inOrder = *inOrder && same;
    host->remove(table);
    return spent * 1e6 / inserts;
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = option(argc, argv, "runs", 3);
    std::vector<unsigned> sizes = {5000, 50000, 500000};
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], "rows=", 5)) {
            sizes.clear();
            for (char* p = argv[i] + 5; *p;) {
                sizes.push_back(unsigned(strtoul(p, &p, 10)));
                if (*p == ',')
                    ++p;
                else
                    break;
            }
        }
    unsigned const inserts = 1000;

    Reference<Host> host = Host::open(604, 404);

    bool inOrder = true;
    // Untimed: the first table made and painted registers its window
    // classes and warms the paint's caches.
    insertion(host, 1000, 100, true, &inOrder);
    for (int paintEach = 0; paintEach < 2; ++paintEach) {
        std::vector<double> perSize, refreshPerSize;
        for (unsigned size : sizes) {
            std::vector<double> times, refreshTimes;
            for (unsigned r = 0; r < runs; ++r) {
                double refreshing = 0;
                times.push_back(insertion(host, size, inserts, paintEach, &inOrder, &refreshing));
                refreshTimes.push_back(refreshing);
            }
            perSize.push_back(median(times));
            refreshPerSize.push_back(median(refreshTimes));
            if (paintEach)
                fprintf(stderr,
                    "strict-order insertion into %u rows, a paint after each: %.1f us per element, "
                    "the refresh %.1f us of it\n",
                    size, perSize.back(), refreshPerSize.back());
            else
                fprintf(stderr,
                    "strict-order insertion into %u rows, one paint after the last: %.1f us per element\n",
                    size, perSize.back());
        }
        fprintf(stderr, "ratio %u rows / %u rows, %s: %.2f\n", sizes.back(), sizes.front(),
            paintEach ? "a paint after each" : "one paint after the last", perSize.back() / perSize.front());
        if (paintEach)
            fprintf(stderr, "ratio %u rows / %u rows, the refresh of a paint after each: %.2f\n",
                sizes.back(), sizes.front(), refreshPerSize.back() / refreshPerSize.front());
    }
    fprintf(stderr, "rows in the source's order: %s\n", inOrder ? "yes" : "NO");
    host->destroy();
    return inOrder ? 0 : 1;
}
