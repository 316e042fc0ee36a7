#include "api/container/mapjournal.h"

#include "api/container/objectindex.h"
#include "api/container/objectmap.h"
#include "core/fatal.h"

namespace {

// The fewest changes the journal keeps, the newest; a reader that said where
// it reads from (readFrom) keeps older ones up to as many as the map has
// objects.
constexpr unsigned kJournalMin = 4096;

}  // namespace

void MapJournal::trim()
{
    // Readers take the changes at their next paint; one that falls further
    // behind than the map has objects would do better to reload whole.
    uint64_t latest = uint64_t(start) + kept;
    uint64_t keepFrom = latest > kJournalMin ? latest - kJournalMin : 0;
    for (auto const& r : readers) {
        uint64_t at = r.second & 0xFFFFFFFFu;
        if (r.second >> 32 == epoch && at >= start && at < keepFrom)
            keepFrom = at;
    }
    uint64_t most = objects.size() < kJournalMin ? kJournalMin : objects.size();
    if (latest - keepFrom > most)
        keepFrom = latest - most;
    // Whole blocks only: a block's changes go together.
    if (keepFrom <= start || skip + (keepFrom - start) < kBlock)
        return;
    unsigned drop = unsigned(keepFrom - start);
    skip += drop;
    kept -= drop;
    start += drop;
    unsigned gone = skip / kBlock;
    for (unsigned i = 0; i < gone; ++i)
        delete[] blocks[i];
    blocks.erase(blocks.begin(), blocks.begin() + gone);
    skip -= gone * kBlock;
}

void MapJournal::readFrom(void const* reader, uint64_t since)
{
    for (auto& r : readers)
        if (r.first == reader) {
            r.second = since;
            trim();
            return;
        }
    readers.push_back(std::pair<void const*, uint64_t>(reader, since));
}

void MapJournal::forgetReader(void const* reader)
{
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].first == reader) {
            readers.erase(readers.begin() + i);
            trim();
            return;
        }
}

void MapJournal::note(unsigned kind, unsigned id, IObject* object)
{
    if (start + kept >= 0xFFFFFFFFu)
        mutated();
    size_t place = skip + kept;
    if (place / kBlock == blocks.size()) {
        // A new block only for changes that readers still need.
        trim();
        place = skip + kept;
    }
    if (place / kBlock == blocks.size())
        blocks.push_back(new Noted[kBlock]);
    ASSERT(kind < 8 && (uintptr_t(object) & 7) == 0);
    uintptr_t word = uintptr_t(object) | kind;
    blocks[place / kBlock][place % kBlock] = Noted {id, {unsigned(word), unsigned(uint64_t(word) >> 32)}};
    ++kept;
}

void MapJournal::clear()
{
    for (Noted* block : blocks)
        delete[] block;
    blocks.clear();
    skip = kept = 0;
}

bool MapJournal::from(uint64_t since, size_t* first) const
{
    uint64_t place = since & 0xFFFFFFFFu;
    if (since >> 32 != epoch || place < start || place > start + kept)
        return false;
    *first = size_t(place - start);
    return true;
}

bool MapJournal::changesSince(uint64_t since, vector<ElementChange>& changes) const
{
    size_t first = 0;
    if (!from(since, &first))
        return false;
    // Filled by index: push_back would ask the heap for the block's size
    // at every change.
    size_t had = changes.size();
    changes.resize(had + (kept - first));
    ElementChange* out = changes.data() + had;
    for (size_t i = first; i < kept; ++i) {
        Noted const& n = at(i);
        *out++ = ElementChange {n.kind(), n.id, n.object()};
    }
    return true;
}

bool MapJournal::countChangesSince(uint64_t since, ChangeCount& out) const
{
    size_t first = 0;
    if (!from(since, &first))
        return false;
    out = ChangeCount();
    out.changes = kept - first;
    for (size_t i = first; i < kept; ++i) {
        unsigned kind = at(i).kind();
        out.added += kind == mapEvent::kAdded;
        out.removed += kind == mapEvent::kRemoved;
    }
    return true;
}
