// Column identity and the saved view state.
//
// Columns are defined anew every time their owner builds the table, so the
// state names them by a 16-bit hash of the name and records only what the
// user changed, in a settings message:
//
//   "cols"   6-byte records, display order, for marked columns only:
//            u16 hash | byte: vis(0-1) level(2-4) asc(5) width lo(6-7)
//            | byte: width hi | u16 0
//            width field 1023 = default, 1022 = an extension record follows:
//            u16 0 | u16 width | u16 0
//   "order"  4-byte records: u16 hash of a moved column, u16 hash of the
//            column now before it
//   "mode"   u32: strict(0) detail(1) categories(2) inline(3) user-set(4)
//   "filters" the filter panel's rows
//
// Everything read back comes from a file: a value that does not have this
// shape is dropped whole, so damage gives the default view.
#include <stdint.h>

#include "core/settingsfile.h"
#include "core/stream.h"
#include "qaw/gdi/dpi.h"
#include "qaw/table/geometry.h"
#include "qaw/table/order.h"
#include "qaw/table/table.h"

namespace {

constexpr unsigned kWidthDefault = 1023;
constexpr unsigned kWidthExtended = 1022;
constexpr unsigned kVisibilityDefault = 2;
constexpr unsigned kNoSortLevel = 7;
constexpr unsigned kSortLevels = 4;
// Widths a user can give a column by dragging; anything else read back is
// damage.
constexpr int kMinColumnWidth = 6;
constexpr int kMaxColumnWidth = 10000;

constexpr unsigned kModeStrict = 1;
constexpr unsigned kModeDetail = 2;
constexpr unsigned kModeCategories = 4;
constexpr unsigned kModeInline = 8;
constexpr unsigned kModeInlineByUser = 16;

unsigned readU16(unsigned char const* p) { return p[0] | unsigned(p[1]) << 8; }

void putU16(string& out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

struct ColumnRecord {
    unsigned hash;
    unsigned visibility;
    unsigned level;
    bool ascending;
    int width;  // kWidthDefault: unchanged
};

// Reads "cols" into records, extensions folded in; false for a value of any
// other shape.
bool readColumnRecords(string const& value, vector<ColumnRecord>& out)
{
    if (value.size() % 6)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(value.c_str());
    bool extensionDue = false;
    for (unsigned off = 0; off < value.size(); off += 6) {
        unsigned char const* r = p + off;
        unsigned hash = readU16(r);
        if (hash == 0) {
            unsigned width = readU16(r + 2);
            if (!extensionDue || readU16(r + 4) != 0 || width < kWidthDefault || int(width) > kMaxColumnWidth)
                return false;
            out.back().width = int(width);
            extensionDue = false;
            continue;
        }
        ColumnRecord c;
        c.hash = hash;
        c.visibility = r[2] & 3;
        c.level = (r[2] >> 2) & 7;
        c.ascending = (r[2] & 0x20) != 0;
        unsigned width = unsigned(r[3]) << 2 | r[2] >> 6;
        if (c.visibility == 3 || (c.level >= kSortLevels && c.level != kNoSortLevel) || readU16(r + 4) != 0)
            return false;
        if (width < kWidthExtended && int(width) < kMinColumnWidth)
            return false;
        c.width = int(width);
        // A width of exactly 1022 fits the field and needs no extension.
        extensionDue = width == kWidthExtended;
        out.push_back(c);
    }
    return true;
}

}  // namespace

unsigned columnNameHash(string const& name)
{
    uint32_t h = 0;
    for (unsigned i = 0; i < name.size(); ++i)
        h = (h << 1) ^ static_cast<unsigned char>(name[i]);
    unsigned lo = h & 0xFFFF, hi = h >> 16;
    return (lo ^ hi) + (lo == hi ? 1 : 0);
}

int Table::findColumnByHash(unsigned hash)
{
    for (unsigned i = 0; i < columns.size(); ++i)
        if (columnNameHash(columns[i]->name) == hash)
            return int(i);
    return -1;
}

ColumnEntry* Table::newColumn(ITableColumn* column, string const& name, int width, bool visible)
{
    ColumnEntry* entry = new ColumnEntry;
    entry->column = column;
    entry->name = name;
    entry->defaultWidth = entry->width = width;
    entry->pixelWidth = dpiScale(width);
    entry->defaultVisible = entry->visible = visible;
    return entry;
}

void Table::setColumnWidth(ColumnEntry* entry, int width)
{
    entry->width = width;
    entry->pixelWidth = dpiScale(width);
}

void Table::insertColumn(ColumnEntry* entry)
{
    Reference<ColumnEntry> keep(entry);
    entry->source = sources.empty() ? 0 : unsigned(sources.size()) - 1;
    unsigned at = columns.size() - 1;
    if (!entry->trailing)
        while (at > SYS_COLUMNS_CNT && columns[at - 1]->trailing)
            --at;
    // The default order is the order of insertion, so a new column follows
    // the column it is inserted behind.
    entry->predecessor = columns[at - 1]->name;
    columns[at]->predecessor = entry->name;
    columns.insert(columns.begin() + at, keep);
    if (listening && entry->notifier)
        entry->notifier->addListener(cellChangeListener);
}

void Table::addColumn(ITableColumn* column, string const& name, int width, string const& title, bool visible,
    IFilter* filter, bool trailing)
{
    ColumnEntry* entry = newColumn(column, name, width, visible);
    entry->title = title;
    entry->filter = filter;
    entry->trailing = trailing;
    insertColumn(entry);
    if (columns.size() >= 6 && !order->chain() && column)
        order->push(entry, true);
    geometry->layoutScrollBars();
}

void Table::addFilterColumn(string const& name, IFilter* filter)
{
    ColumnEntry* entry = newColumn(nullptr, name, 0, false);
    entry->filter = filter;
    entry->trailing = true;
    insertColumn(entry);
}

void Table::moveColumn(unsigned col, unsigned index)
{
    ASSERT(col >= SYS_COLUMNS_CNT);
    unsigned n = columns.size();
    if (col >= n || index > n || index < SYS_COLUMNS_CNT)
        return;
    ColumnEntry* moved = columns[col];
    if (col + 1 < n && columns[col + 1]->predecessor == moved->name)
        columns[col + 1]->predecessor = columns[col - 1]->name;
    if (index < n && columns[index]->predecessor == columns[index - 1]->name)
        columns[index]->predecessor = moved->name;
    Reference<ColumnEntry> keep(moved);
    columns.insert(columns.begin() + index, keep);
    columns.erase(columns.begin() + (index < col ? col + 1 : col));
}

void Table::save(IMessage* message, unsigned tag)
{
    unsigned n = columns.size();
    vector<unsigned> level(n, kNoSortLevel);
    vector<bool> ascending(n, false);
    vector<bool> marked(n, false);
    unsigned depth = 0;
    for (SortNode const* node = order->chain(); node && depth < kSortLevels; node = node->next, ++depth)
        for (unsigned i = SYS_COLUMNS_CNT; i < n; ++i)
            if (columns[i].get() == node->column.get()) {
                level[i] = depth;
                ascending[i] = node->ascending;
                marked[i] = true;
                break;
            }
    vector<unsigned> hashes(n);
    for (unsigned i = 0; i < n; ++i) {
        ColumnEntry* c = columns[i];
        hashes[i] = columnNameHash(c->name);
        if (c->width != c->defaultWidth || (i >= SYS_COLUMNS_CNT && c->visible != c->defaultVisible))
            marked[i] = true;
        for (unsigned j = 0; j < i; ++j)
            if (hashes[j] == hashes[i]) {
                marked[i] = marked[j] = true;
                logStream << "WARNING: column ";
                writeLogText(logStream, c->name);
                logStream << " collides with ";
                writeLogText(logStream, columns[j]->name);
                logStream << endl;
                break;
            }
    }

    string cols;
    for (unsigned i = 0; i < n; ++i) {
        if (!marked[i])
            continue;
        ColumnEntry* c = columns[i];
        int width = c->width < 0 ? 0 : c->width;
        unsigned field = width == c->defaultWidth ? kWidthDefault
            : width >= int(kWidthDefault)         ? kWidthExtended
                                                  : unsigned(width);
        // Only a data column the user showed or hid says so; anything else
        // keeps whatever its owner makes the default next time.
        unsigned visibility = i >= SYS_COLUMNS_CNT && c->visible != c->defaultVisible ? (c->visible ? 1 : 0)
                                                                                      : kVisibilityDefault;
        putU16(cols, hashes[i]);
        cols += char(visibility | level[i] << 2 | (ascending[i] ? 0x20 : 0) | (field & 3) << 6);
        cols += char(field >> 2);
        putU16(cols, 0);
        if (field == kWidthExtended && width >= int(kWidthDefault)) {
            putU16(cols, 0);
            putU16(cols, unsigned(width > 0xFFFF ? 0xFFFF : width));
            putU16(cols, 0);
        }
    }

    string moves;
    for (unsigned i = SYS_COLUMNS_CNT; i < n; ++i)
        if (!(columns[i]->predecessor == columns[i - 1]->name)) {
            putU16(moves, hashes[i]);
            putU16(moves, hashes[i - 1]);
        }

    unsigned mode = (strictOrder ? kModeStrict : 0) | (detailMode ? kModeDetail : 0) |
        (order->showsCategories() ? kModeCategories : 0) | (inlineComments ? kModeInline : 0) |
        (inlineCommentsByUser ? kModeInlineByUser : 0);
    message->set("cols", cols);
    message->set("order", moves);
    message->set("mode", packData(mode));
    saveFilters(message, tag);
}

void Table::load(IMessage* message)
{
    if (string* mode = message->get("mode")) {
        if (mode->size() >= 4) {
            auto const* p = reinterpret_cast<unsigned char const*>(mode->c_str());
            unsigned bits = p[0];
            strictOrder = bits & kModeStrict;
            setDetailMode(bits & kModeDetail);
            setShowCategories(bits & kModeCategories);
            inlineCommentsByUser = bits & kModeInlineByUser;
            if (inlineCommentsByUser)
                setInlineComments((bits & kModeInline) != 0);
        }
    }

    string* cols = message->get("cols");
    if (!cols)
        return;
    vector<ColumnRecord> records;
    if (!readColumnRecords(*cols, records))
        return;
    ColumnEntry* levels[kSortLevels] = {};
    bool levelAscending[kSortLevels] = {};
    for (ColumnRecord const& r : records) {
        int index = findColumnByHash(r.hash);
        if (index < 0 || !columns[index]->column)
            continue;
        ColumnEntry* c = columns[index];
        if (r.level < kSortLevels) {
            levels[r.level] = c;
            levelAscending[r.level] = r.ascending;
        }
        if (r.visibility <= 1)
            c->visible = r.visibility == 1;
        if (r.width != int(kWidthDefault))
            setColumnWidth(c, r.width);
    }

    bool anyLevel = false;
    for (unsigned i = 0; i < kSortLevels; ++i)
        anyLevel = anyLevel || levels[i];
    order->clearChain();
    if (anyLevel) {
        for (unsigned i = kSortLevels; i-- > 0;)
            if (levels[i])
                order->push(levels[i], levelAscending[i]);
    } else {
        for (unsigned i = SYS_COLUMNS_CNT; i + 1 < columns.size(); ++i)
            if (columns[i]->column) {
                order->clearChain();
                order->push(columns[i], true);
            }
    }

    if (string* moves = message->get("order")) {
        if (moves->size() % 4 == 0) {
            auto const* p = reinterpret_cast<unsigned char const*>(moves->c_str());
            for (unsigned off = 0; off < moves->size(); off += 4) {
                int col = findColumnByHash(readU16(p + off));
                int pred = findColumnByHash(readU16(p + off + 2));
                if (col >= int(SYS_COLUMNS_CNT) && pred >= 0)
                    moveColumn(unsigned(col), unsigned(pred + 1));
            }
        }
    }

    if (loadFilters(message)) {
        relayout();
        invalidate(false);
        applyFilters();
    }
    geometry->layoutScrollBars();
}
