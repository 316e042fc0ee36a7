/*
 * Serves fixed enumerations straight from a caller's table, which has to stay alive and unchanged
 * as long as the object, and builds the events that report changes. One kind takes the position in
 * the table as the id, the other an id stored in each entry. Neither has a notifier, secondary
 * text or a special style.
 */
#include "core/enum.h"

#include <algorithm>

namespace {

class EnumBase : public IEnum {
public:
    string getSecondaryText(unsigned) override { return string(); }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return nullptr; }
};

class NameListEnum : public EnumBase {
public:
    explicit NameListEnum(char const** names) : names(names), count(0)
    {
        while (names[count])
            ++count;
    }

    void getValues(vector<unsigned>& out) override
    {
        for (unsigned i = 0; i < count; ++i) {
            // An empty name keeps its position: of "a", "", "c" the ids 0 and 2 are listed, while
            // lookup still accepts 1.
            if (names[i][0])
                out.push_back(i);
        }
    }

    bool lookup(unsigned id, string* name) override
    {
        if (id >= count)
            return false;
        if (name)
            *name = names[id];
        return true;
    }

private:
    char const** names;
    unsigned count;
};

// Look-ups by id go through an index sorted by id (the first entry of an id
// wins, as in a scan), so that matching a name against every id stays linear.
class MapEnum : public EnumBase {
public:
    explicit MapEnum(MapEntry const* entries) : entries(entries)
    {
        // Positions in the table, not ids; the table itself keeps its order for getValues.
        for (MapEntry const* e = entries; e->name; ++e)
            byId.push_back(unsigned(e - entries));
        // Stable, so equal ids keep table order: ids 7, 3, 7 give positions 1, 0, 2, and a search
        // for 7 lands on position 0.
        std::stable_sort(byId.begin(), byId.end(),
            [entries](unsigned a, unsigned b) { return entries[a].id < entries[b].id; });
    }

    void getValues(vector<unsigned>& out) override
    {
        for (MapEntry const* e = entries; e->name; ++e)
            out.push_back(e->id);
    }

    bool lookup(unsigned id, string* name) override
    {
        unsigned const* at = std::lower_bound(byId.begin(), byId.end(), id,
            [this](unsigned index, unsigned v) { return entries[index].id < v; });
        // The search stops at the first id not below the wanted one, so for an unknown id it may
        // stand on a larger one.
        if (at == byId.end() || entries[*at].id != id)
            return false;
        if (name)
            *name = entries[*at].name;
        return true;
    }

private:
    MapEntry const* entries;
    vector<unsigned> byId;
};

class EnumEvent : public IEnumEvent {
public:
    EnumEvent(EventType type, unsigned index, bool flag) : type(type), index(index), flag(flag) {}
    EventType getType() override { return type; }
    unsigned getIndex() override { return index; }
    bool getFlag() override { return flag; }

private:
    EventType type;
    unsigned index;
    bool flag;
};

}  // namespace

void* IEnum::cast(unsigned id) { return id == iid::Enum ? this : IBase::cast(id); }

IEnum* createEnum(char const** names) { return new NameListEnum(names); }

IEnum* createEnum(MapEntry const* entries) { return new MapEnum(entries); }

IEnumEvent* createEnumEvent(IEnumEvent::EventType type, unsigned index, bool flag)
{
    return new EnumEvent(type, index, flag);
}
