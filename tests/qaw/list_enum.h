// An enumeration the test edits and announces: ids are 100 + position when
// appended, names as given.
#pragma once

#include "core/enum.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

// Ids are 100 + position, so an id is never mistaken for an index; a set of
// bits starts at 0 instead.
struct ListEnum : IEnum {
    vector<string> names;
    vector<unsigned> ids;
    unsigned firstId = 100;
    // Counted on its own: the box holds a reference to it.
    Reference<Notifier> notifier = new Notifier;
    explicit ListEnum(vector<char const*> const& list, unsigned firstId = 100) : firstId(firstId)
    {
        for (char const* n : list)
            append(n);
    }
    void append(char const* name)
    {
        ids.push_back(firstId + ids.size());
        names.push_back(string(name));
    }
    void getValues(vector<unsigned>& out) override
    {
        for (unsigned id : ids)
            out.push_back(id);
    }
    bool lookup(unsigned id, string* name) override
    {
        for (unsigned i = 0; i < ids.size(); ++i)
            if (ids[i] == id) {
                if (name)
                    *name = names[i];
                return true;
            }
        return false;
    }
    vector<string> tips;
    string getSecondaryText(unsigned id) override
    {
        unsigned i = id - firstId;
        return i < tips.size() ? tips[i] : string();
    }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return notifier; }
    void removeAt(unsigned i)
    {
        ids.erase(ids.begin() + i);
        names.erase(names.begin() + i);
    }
    void changed(IEnumEvent::EventType type, unsigned index)
    {
        notifier->notify(createEnumEvent(type, index, false));
    }
};
