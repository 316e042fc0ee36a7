/*
 * Builds a table filter and a command button from description nodes. The filter's choices are
 * plain numbers: createChoices hands the codes out, and conditionIndex, passes and preset read
 * them back, so all of them must keep to one numbering. The button gathers its keys in the
 * constructor, and run sends its command through the global handler. Both need realize after
 * construction: it looks up the filter's conditions and field, and completes the button's path and
 * title before handing them to the form.
 */
#include "gen/slots/filters.h"

#include <stdlib.h>
#include <string.h>

#include "api/connection/handler.h"
#include "api/object/error.h"
#include "api/object/object.h"
#include "core/convert/convertor.h"
#include "core/enum.h"
#include "core/fatal.h"
#include "core/hook.h"
#include "core/listener.h"
#include "core/msgnames.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/type/containers.h"
#include "gen/type/enums.h"
#include "gen/type/keys.h"

namespace {

// "all", the named conditions, then the enumeration's values (which may
// change: its notifier is the choices').
class FilterChoices : public IEnum {
public:
    // fixed and names run in parallel: names[i] is the label of fixed[i].id. values may be null,
    // and the methods below then answer from the fixed choices alone.
    FilterChoices(vector<MapEntry> fixed, vector<string> names, IEnum* values)
        : fixed(fixed), names(names), values(values)
    {
    }
    void getValues(vector<unsigned>& out) override
    {
        for (MapEntry const& e : fixed)
            out.push_back(e.id);
        if (values)
            values->getValues(out);
    }
    bool lookup(unsigned id, string* name) override
    {
        // The fixed choices are searched first, so they win should the enumeration use the same
        // id. name may be null when the caller only asks whether the id exists.
        for (size_t i = 0; i < fixed.size(); ++i)
            if (fixed[i].id == id) {
                if (name)
                    *name = names[i];
                return true;
            }
        return values && values->lookup(id, name);
    }
    string getSecondaryText(unsigned id) override
    {
        // The codes of fixed choices are made up by the filter, so the enumeration is not asked
        // about them; they get an empty text and style 0.
        return values && !isFixed(id) ? values->getSecondaryText(id) : string();
    }
    int getStyle(unsigned id) override { return values && !isFixed(id) ? values->getStyle(id) : 0; }
    INotifier* getNotifier() override { return values ? values->getNotifier() : nullptr; }

private:
    bool isFixed(unsigned id) const
    {
        for (MapEntry const& e : fixed)
            if (e.id == id)
                return true;
        return false;
    }
    vector<MapEntry> fixed;
    vector<string> names;
    Reference<IEnum> values;
};

// Shows a command's failure; holds nothing of the slot, which may go first.
class DoitReply : public EventListener {
public:
    explicit DoitReply(string const& title) : title(title) {}
    void invoke(IEvent* event) override
    {
        // No event means nothing to show. Any other event is cast to MessageEvent without a check,
        // so this listener fits only requests whose replies are of that type.
        if (event)
            showError(title, static_cast<MessageEvent*>(event)->getMessageRef());
    }

private:
    string title;
};

constexpr KindMaker kFilters[] = {
    {"doit", makeKind<SDoit>},
    {"filter", makeKind<SFilter>},
};

}  // namespace

extern KindFamily const kFilterKinds = kindFamily(kFilters);

// SFilter

SFilter::SFilter(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "filteron")) {
            readText(filterOn, c);
        } else if (jsKeyIs(k, "values")) {
            // A repeated "values" key replaces the earlier enumeration, which this slot owns and
            // must free first.
            delete values;
            values = readEnum(c);
        } else if (jsKeyIs(k, "conds")) {
            // A value that is not an array gives no conditions. An entry without a "name" and an
            // "on" string is skipped and takes no choice code, so the entries after it move up by
            // one.
            for (JSNode const* e = c->kind == JSNode::Array ? c->firstChild() : nullptr; e; e = e->next) {
                JSNode const* shown = e->member("name");
                JSNode const* on = e->member("on");
                if (!shown || !on || !shown->stringValue() || !on->stringValue())
                    continue;
                Named named;
                named.on = on->stringValue();
                named.name = shown->stringValue();
                conditions.push_back(named);
            }
        }
    });
}

SFilter::~SFilter()
{
    free(filterOn);
    delete values;
}

// The names read by the constructor become pointers here. The destructor frees filterOn and values
// but neither the conditions nor the field, which were only looked up through the master and its
// owner type.
void SFilter::realize(SlotMaster* master)
{
    CType* type = master->ownerType();
    for (Named& n : conditions) {
        n.condition = type ? type->condition(n.on.c_str()) : nullptr;
        ASSERT(n.condition);
    }
    if (filterOn) {
        field = master->slot(filterOn);
        ASSERT(field);
    }
}

void SFilter::dropCaches()
{
    Slot::dropCaches();
    if (values)
        values->dropCache();
}

IEnum* SFilter::createChoices()
{
    vector<MapEntry> fixed;
    vector<string> names;
    fixed.push_back({kAll, nullptr});
    names.push_back("all");
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Codes count down from kAll: condition 0 gets 0x7FFFFFFE, condition 1 gets 0x7FFFFFFD.
        fixed.push_back({unsigned(kAll - 1 - i), nullptr});
        names.push_back(conditions[i].name);
    }
    return new FilterChoices(fixed, names, values ? values->getEnum() : nullptr);
}

int SFilter::conditionIndex(unsigned choice) const
{
    // Undoes the numbering of createChoices: 0x7FFFFFFD gives 1. An enumeration id such as 5 gives
    // 0x7FFFFFF9, far past the last condition, and so -1. kAll itself wraps round to 0xFFFFFFFF
    // and is also ruled out by name.
    unsigned i = kAll - 1 - choice;
    return choice != kAll && i < conditions.size() ? int(i) : -1;
}

bool SFilter::passes(void const* record, unsigned choice)
{
    if (choice == kAll)
        return true;
    int i = conditionIndex(choice);
    // A condition that realize did not find passes no row.
    if (i >= 0)
        return conditions[size_t(i)].condition && conditions[size_t(i)].condition->holds(record);
    // A value choice compares the field's text with the value's name; with
    // no field to compare, every row passes.
    string name;
    // An id the enumeration does not know narrows nothing either.
    IEnum* e = values ? values->getEnum() : nullptr;
    if (!field || !e || !e->lookup(choice, &name))
        return true;
    return field->valueText(record) == name;
}

void SFilter::preset(void* record, unsigned choice)
{
    string name;
    IEnum* e = values ? values->getEnum() : nullptr;
    // "All" and the named conditions do not say which value the field should have, so for them the
    // record stays as it is.
    if (choice == kAll || conditionIndex(choice) >= 0 || !field || !e || !e->lookup(choice, &name))
        return;
    // The field is set from the same name that passes compares with. The convertor works on the
    // value itself, hence the field's offset into the record; a field without a convertor is left
    // alone.
    if (IConvertor* c = field->getConvertor())
        c->fromString(static_cast<char*>(record) + field->offset, name);
}

// SDoit

namespace {

// Pairs a key with the member it fills, so that one loop can assign all the plain text keys.
struct TextKey {
    char const* key;
    string SDoit::*field;
};
constexpr TextKey kTextKeys[] = {
    {"confirm", &SDoit::confirm},
    {"errorprefix", &SDoit::errorPrefix},
    {"title", &SDoit::titleText},
    {"ok", &SDoit::ok},
};

}  // namespace

SDoit::SDoit(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "path")) {
            // A later "path" replaces an earlier one. The end mark is added even to an empty list,
            // so path.empty() stays true only when the key is absent, and realize then takes the
            // type's path.
            path.clear();
            for (JSNode const* e = c->firstChild(); e; e = e->next)
                path.push_back(e->intValue(0));
            path.push_back(0xFFFFFFFF);
        } else if (jsKeyIs(k, "cmd")) {
            command = c->intValue(kNoCommand);
        } else if (jsKeyIs(k, "c")) {
            // Several "c" keys add their fields to the same form.
            if (!form)
                form = new CDoit;
            form->readSlots(c);
        } else if (jsKeyIs(k, "icon")) {
            CIconEntry entry;
            entry.number = c->intValue(0);
            icons.push_back(entry);
        } else if (jsKeyIs(k, "global")) {
            // A limit of 0 makes allows() false for any number of selected objects. "max" writes
            // the same member, so whichever key comes later decides.
            if (keyFlag(c))
                limit = 0;
        } else if (jsKeyIs(k, "max")) {
            limit = c->intValue(0xFFFFFFFF);
        } else if (jsKeyIs(k, "nonglobal")) {
            nonGlobal = keyFlag(c);
        } else if (char const* t = c->stringValue()) {
            for (TextKey const& key : kTextKeys)
                if (jsKeyIs(k, key.key))
                    this->*key.field = t;
        }
    });
}

SDoit::~SDoit() { delete form; }

void SDoit::realize(SlotMaster* master)
{
    CType* type = master->ownerType();
    if (path.empty() && type && type->getPath()) {
        // The copy stops at the end mark, which is then added again: run and the form get the path
        // without a length and need the mark to find its end.
        for (uint32_t const* p = type->getPath(); *p != 0xFFFFFFFF; ++p)
            path.push_back(*p);
        path.push_back(0xFFFFFFFF);
    }
    // Must come before the form is filled in below, which takes the title over; errorTitle uses it
    // too.
    if (titleText.empty() && name)
        titleText = name;
    if (!form)
        return;
    form->command = command;
    // The doit window captions its command button with the container's
    // title: the button text goes there, the doit's own title is its name.
    form->typeName = titleText;
    form->title = ok.empty() ? string(name ? name : "") : ok;
    form->handlerPath = path;
    form->confirm = confirm;
    form->errorPrefix = errorPrefix;
    // Comes last, once the form has its command, titles, path and texts.
    form->resolve();
}

void SDoit::dropCaches()
{
    Slot::dropCaches();
    if (form)
        form->reset();
}

string SDoit::errorTitle() const { return errorPrefix.empty() ? titleText + " Error" : errorPrefix; }

void SDoit::run(vector<uint32_t> const& ids)
{
    Handler* handler = getGlobalHandler();
    // Without a handler, a command or a path nothing is sent, and the user is not told.
    if (!handler || command == kNoCommand || path.empty())
        return;
    for (uint32_t id : ids) {
        zq::message msg;
        // kNoObjectId leaves the id out of the message, so a list holding just that value sends
        // the command once for no object. An empty list sends nothing.
        if (id != kNoObjectId)
            msg.set(zq::STD_ID, id);
        Reference<EventListener> reply(new DoitReply(errorTitle()));
        handler->requestCmd(command, path.data(), msg, reply, 0);
    }
}
