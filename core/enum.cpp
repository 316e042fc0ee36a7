#include "core/enum.h"

namespace {

class EnumBase : public IEnum {
public:
    string getSecondaryText(unsigned) override { return string(); }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return nullptr; }
};

class NameListEnum : public EnumBase {
public:
    explicit NameListEnum(char const** names) : names(names) {}

    void getValues(vector<unsigned>& out) override
    {
        for (unsigned i = 0; names[i]; ++i) {
            if (names[i][0]) out.push_back(i);
        }
    }

    bool lookup(unsigned id, string* name) override
    {
        for (unsigned i = 0; names[i]; ++i) {
            if (i == id) {
                if (name) *name = names[i];
                return true;
            }
        }
        return false;
    }

private:
    char const** names;
};

class MapEnum : public EnumBase {
public:
    explicit MapEnum(MapEntry const* entries) : entries(entries) {}

    void getValues(vector<unsigned>& out) override
    {
        for (MapEntry const* e = entries; e->name; ++e) out.push_back(e->id);
    }

    bool lookup(unsigned id, string* name) override
    {
        for (MapEntry const* e = entries; e->name; ++e) {
            if (e->id == id) {
                if (name) *name = e->name;
                return true;
            }
        }
        return false;
    }

private:
    MapEntry const* entries;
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
