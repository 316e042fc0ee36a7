/*
 * Implements switchable groups of fields, menu entries that open a service, type or object, and
 * container aliases that do the same from the container list. A group keeps a one-byte switch in
 * the record and, without a field or keys of its own, derives that switch from its children's
 * presence in the message. A menu entry resolves its target in run, fills it through links,
 * reports the change and then starts the owner. An alias wraps such an entry and runs it without a
 * record.
 */
#include "gen/slots/groups.h"

#include <stdlib.h>
#include <string.h>

#include "api/container/query.h"
#include "api/object/action.h"
#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/slots/graphs.h"
#include "gen/slots/kinds.h"
#include "gen/slots/status.h"
#include "gen/type/containers.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// Each name is the kind's spelling in a description, paired with the function that builds its
// slot. A new kind of this family needs a row here.
constexpr KindMaker kGroups[] = {
    {"contextmenu", makeKind<SContextMenu>},
    {"graph", makeKind<SGraph>},
    {"graphbox", makeKind<SGraphBox>},
    {"group", makeKind<SGroup>},
    {"status", makeKind<SStatus>},
    {"statusbar", makeKind<SStatusBar>},
};

}  // namespace

// A const at namespace scope is private to its file unless declared extern, and this table is
// meant to be used from outside.
extern KindFamily const kGroupKinds = kindFamily(kGroups);

namespace {

// The switch of a group without its own field: the children are sent while
// it is on, and erased from the outgoing message while it is off.
class GroupPacker : public MemberPacker {
public:
    // kNoField marks that the switch has no message field; the group reaches the message only
    // through its children's packers.
    explicit GroupPacker(SGroup* group)
        : MemberPacker(valueMember(mbr_type_generic(1)), kNoField), group(group)
    {
    }
    void unpack(zq::message const& msg, void* value) override
    {
        *on(value) = has(msg) ? 1 : 0;
        // Children are unpacked even when none is present, so each child's packer sees the message
        // in both states of the switch.
        for (Slot* c : group->children)
            if (c->packer)
                c->packer->unpack(msg, childValue(value, c));
    }
    void pack(zq::message& msg, void const* value) override
    {
        // Switched off, the children's fields are removed and not merely skipped, so ones already
        // in the message do not survive and has() does not find them there.
        if (!*on(value)) {
            erase(msg);
            return;
        }
        for (Slot* c : group->children)
            if (c->packer)
                c->packer->pack(msg, childValue(value, c));
    }
    bool has(zq::message const& msg) override
    {
        // One child present is enough to turn the group on. Children without a packer do not
        // count, so a group made only of those always unpacks as off.
        for (Slot* c : group->children)
            if (c->packer && c->packer->has(msg))
                return true;
        return false;
    }
    void erase(zq::message& msg) override
    {
        for (Slot* c : group->children)
            if (c->packer)
                c->packer->erase(msg);
    }
    void setValue(void* value, void const* from) override
    {
        // The same source is handed to each packed child, and setting a value also switches the
        // group on, since pack would otherwise erase what was just set.
        for (Slot* c : group->children)
            if (c->packer)
                c->packer->setValue(childValue(value, c), from);
        *on(value) = 1;
    }
    void getValue(void const* value, void* to) override
    {
        // While the group is off the target is left untouched, so the caller must not expect it to
        // be written.
        if (!*on(value))
            return;
        for (Slot* c : group->children)
            if (c->packer)
                c->packer->getValue(childValue(value, c), to);
    }

private:
    // The packer is handed the group's byte; the children lie at their own
    // offsets in the same record.
    static uint8_t* on(void* value) { return static_cast<uint8_t*>(value); }
    static uint8_t const* on(void const* value) { return static_cast<uint8_t const*>(value); }
    void* childValue(void* value, Slot* c) const
    {
        // Subtracting the group's offset gives the start of the record. With the group at 16 and a
        // child at 20, a value at record + 16 becomes record + 16 - 16 + 20, which is record + 20.
        // The offsets are read at each call, so children may be placed after the packer is made.
        return static_cast<char*>(value) - group->offset + c->offset;
    }
    void const* childValue(void const* value, Slot* c) const
    {
        return static_cast<char const*>(value) - group->offset + c->offset;
    }

    SGroup* group;  // owns the packer
};

}  // namespace

// SGroup

SGroup::SGroup(JSNode const* node)
{
    readSlotKeys(node);
    // Only remembered during the walk, because "keys" may come before "c" while children is still
    // empty.
    JSNode const* keyList = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "id") && readFieldId(c, 'b', field))
            id(field);
        else if (jsKeyIs(k, "c"))
            readSlotList(c, children);
        else if (jsKeyIs(k, "keys"))
            keyList = c;
    });
    // The key names refer to the children, wherever "c" stood.
    for (JSNode const* k = keyList ? keyList->firstChild() : nullptr; k; k = k->next) {
        char const* wanted = k->stringValue();
        Slot* found = nullptr;
        for (Slot* s : children)
            if (wanted && s->name && strcmp(s->name, wanted) == 0) {
                found = s;
                break;
            }
        if (!found)
            descriptionError("no sgroup slot for key ", wanted ? wanted : "");
        // A non-empty keys list also matters in realize, where it stops the group from getting a
        // GroupPacker.
        keys.push_back(found);
    }
}

// realize hands the children to the type, so they cannot simply all be deleted here.
SGroup::~SGroup() { deleteUnplaced(children); }

SGroup* SGroup::id(uint32_t field)
{
    // The switch then has its own boolean field in the message, and realize keeps this packer
    // instead of making a GroupPacker.
    setPacker(createBoolPacker(valueMember(mbr_type_generic(1)), field));
    return this;
}

SGroup* SGroup::add(Slot* child)
{
    // Children have to be added before realize, which walks the list once to place them.
    children.push_back(child);
    return this;
}

void SGroup::realize(SlotMaster* master)
{
    // One byte of the record holds the switch, the byte GroupPacker and valueText read.
    master->addMember(this, 1, false, false);
    // A group with keys but no field gets no packer at all, so its byte is neither packed nor
    // consulted by valueText.
    if (!packer && keys.empty()) {
        setPacker(new GroupPacker(this));
        packed = 0;
    }
    if (packer)
        master->addPacked(this, false, false);
    // The type takes the children over here; they become fields of the same record beside the
    // group's byte.
    for (Slot* c : children)
        master->addOwned(this, c);
}

string SGroup::valueText(void const* record)
{
    // A packed group that is switched off shows no text. Otherwise the first child speaks for the
    // group.
    if (children.empty() || (packer && !*valueIn<uint8_t>(this, record)))
        return string();
    return children[0]->valueText(record);
}

SGroup* sgroup(char const* name) { return named(new SGroup, name); }

// SContextMenu

SContextMenu::SContextMenu(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "group"))
            readText(group, c);
        else if (jsKeyIs(k, "open"))
            readText(open, c);
        else if (jsKeyIs(k, "tab"))
            readText(tab, c);
        else if (jsKeyIs(k, "id"))
            readText(idName, c);
        else if (jsKeyIs(k, "autostart"))
            autostart = c->intValue(1) != 0;  // "autostart: 'yes'" starts too
        else if (jsKeyIs(k, "autoclose"))
            autoclose = keyFlag(c);
        else if (jsKeyIs(k, "globalbutton"))
            globalbutton = keyFlag(c);
        else if (jsKeyIs(k, "doset"))
            doset = keyFlag(c);
        else if (jsKeyIs(k, "link") && c->kind == JSNode::Array)
            for (JSNode const* e = c->firstChild(); e; e = e->next)
                readLink(e, links);
    });
    // Both flags are copies taken from the finished link list, so code that adds links later has
    // to set them again, as CAlias::readKeys does.
    hasLinks = !links.entries.empty();
    presave = links.presave;
}

SContextMenu::~SContextMenu()
{
    free(group);
    free(open);
    free(tab);
    free(idName);
}

SContextMenu* SContextMenu::init(char* groupText, char* openText, char* tabText)
{
    // Takes ownership of the three texts, which must come from malloc or strdup because free
    // releases them, or be null. Old texts are freed first, so the entry's current pointers must
    // not be passed back in.
    free(group);
    group = groupText;
    free(open);
    open = openText;
    free(tab);
    tab = tabText;
    return this;
}

namespace {

// Starts a query or an action that owns the opened object. A stand-alone
// command may want a confirmation this entry cannot see: it is left for its
// window's button.
void startOwner(IObjectOwner* owner)
{
    // The query interface is tried first, and an owner offering neither is left alone.
    if (IObjectQuery* query = queryInterface<IObjectQuery>(owner, iid::ObjectQuery))
        query->start(nullptr);
    else if (IObjectAction* action = queryInterface<IObjectAction>(owner, iid::ObjectAction))
        action->start(nullptr);
}

}  // namespace

// The type is kept because run and copyLinks look up the source fields in it by name; both allow
// for it being null.
void SContextMenu::realize(SlotMaster* slotMaster) { master = slotMaster->ownerType(); }

constexpr AssertPoint kMenuIdSlotMissing {"gen/slots", 11207};
constexpr AssertPoint kMenuDestinationMissing {"gen/slots", 11230};
constexpr AssertPoint kMenuPresaveSourceMissing {"gen/slots", 11233};

bool SContextMenu::copyLinks(void* record, Views* views, CType* target, IObject* object)
{
    // Links are applied in order. When storing a presave field fails the loop stops, and the links
    // before it have already been written to the object.
    for (LinkEntry const& link : links.entries) {
        Slot* source = link.src && master ? master->slot(link.src) : nullptr;
        Slot* destination = link.dst ? target->slot(link.dst) : nullptr;
        if (!destination)
            assertFailed(kMenuDestinationMissing);
        if (link.presave && views) {
            if (!source)
                assertFailed(kMenuPresaveSourceMissing);
            // The edited field is stored before the conversion below, so the link reads what the
            // form holds now and not the older value in the record.
            if (!storeField(views, link.src))
                return false;
        }
        // The source may be null here when a link names none or its name is not found; only a
        // presave link insists on one.
        link.conversion->convert(source, record, destination, object);
    }
    return true;
}

bool SContextMenu::storeField(Views* views, char const* source)
{
    return describedScreen()->storeField(views, master, source);
}

IWindowProducer* SContextMenu::run(void* record, Views* views)
{
    // The result depends on how far the entry is described: the service itself without a tab,
    // otherwise an object of the named type, or the service's lookup result when the type yields
    // no object. Null means nothing is opened.
    Service* service = getService(group, open);
    if (!service) {
        logStream << "ERROR: no service " << (open ? open : "") << "!\n";
        return nullptr;
    }
    if (!tab)
        return service;
    CType* target = service->typeByTitle(tab);
    if (!target) {
        logStream << "ERROR: no ctype " << tab << "!\n";
        return nullptr;
    }
    IObject* object = nullptr;
    if (idName) {
        Slot* s = master ? master->slot(idName) : nullptr;
        if (!s)
            assertFailed(kMenuIdSlotMissing);
        // Without a record there is no number to look up, so an entry with an id opens nothing
        // from a table-wide button.
        uint32_t const* id = record ? CType::numberIn(static_cast<IObject*>(record), s) : nullptr;
        if (!id)
            return nullptr;
        object = target->getObjectById(*id);
        if (!object)
            return nullptr;
        // The object found may be of another type than the tab named. Link destinations are then
        // looked up in the object's own type, so the fields match its layout.
        if (CType* own = object->getCType())
            target = own;
    } else {
        object = target->getObject();
        if (!object)
            return service->lookup(tab);
        // Defaults go in before the links are copied, so fields no link writes do not keep earlier
        // contents. An object found by id is spared this and keeps its values.
        if (hasLinks)
            object->setToDefaults();
    }
    // Without a record (a table-wide button) there is nothing to copy from.
    if (record && !copyLinks(record, views, target, object))
        return nullptr;
    IObjectOwner* owner = object->getOwner();
    // Reported after the links are copied, so the owner sees the finished values. A plain entry
    // without links or id has not altered the object and reports nothing.
    if (owner && (hasLinks || idName))
        owner->changed(object);
    // Starting comes last, because a query or action started earlier would run without the linked
    // values.
    if (autostart && owner)
        startOwner(owner);
    return object;
}

SContextMenu* scontextmenu(char const* name) { return named(new SContextMenu, name); }

// CAlias

namespace {

char const* memberText(JSNode const* node, char const* key)
{
    JSNode const* m = node->member(key);
    return m ? m->stringValue() : nullptr;
}

}  // namespace

CAlias::CAlias(char const* t)
{
    if (t)
        title = t;
}

void CAlias::readKeys(JSNode const* node)
{
    // An alias starts its target's owner when opened; no key is read here to turn that off.
    entry.autostart = 1;
    char const* g = memberText(node, "group");
    char const* o = memberText(node, "open");
    char const* t = memberText(node, "tab");
    // Without both names there is no target. initialised is not set, and createWindow then does
    // nothing.
    if (!o || !t)
        return;
    // Devices write the keys the other way round from a "contextmenu"
    // element: "tab" names the service, "open" the type within it.
    initialised = true;
    // init takes ownership, while the node keeps its own strings, hence the copies. With "tab" as
    // "A" and "open" as "B", the entry gets open "A" and tab "B".
    entry.init(g ? strdup(g) : nullptr, strdup(t), strdup(o));
    JSNode const* links = node->member("link");
    if (links && links->kind == JSNode::Array)
        for (JSNode const* e = links->firstChild(); e; e = e->next)
            readLink(e, entry.links);
    entry.hasLinks = !entry.links.entries.empty();
    entry.presave = entry.links.presave;
}

// Opens the target through the container host as a side effect and returns null in every case, so
// callers get no window of the alias itself.
IWindow* CAlias::createWindow(bool)
{
    if (!initialised)
        return nullptr;
    // With no record the links are not copied, but their presence still makes run reset the object
    // to defaults and report it as changed.
    if (IWindowProducer* opened = entry.run(nullptr, nullptr))
        containerHost()->openProducer(opened);
    return nullptr;
}

CType* makeAlias(JSNode const* node)
{
    // The caller receives the new alias and owns it. The node must not be null, since its members
    // are read directly.
    CAlias* a = new CAlias;
    a->readCommon(node);
    a->readKeys(node);
    a->readSlots(node->member("c"));
    return a;
}

CAlias* calias(char const* title) { return new CAlias(title); }
