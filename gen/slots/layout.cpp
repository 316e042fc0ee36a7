/*
 * Reads the layout kinds from their description nodes and ties them to the type they belong to.
 * Constructors parse the keys and hold child slots as raw pointers; realize then resolves the
 * names a deck depends on and passes the children to the master through addOwned. From then on
 * handedOver keeps the destructors of decks and toolbars from deleting them. The child lists stay
 * filled afterwards, so a lookup such as findSubSlot still works.
 */
#include "gen/slots/layout.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "api/packer/members.h"
#include "core/fatal.h"
#include "core/string.h"
#include "gen/reader.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

// SButtonSep

SButtonSep::SButtonSep(JSNode const* node)
{
    readSlotKeys(node);
    // Cast to int32_t, 0xFFFFFFFF is -1, the value position also has when there is no id.
    if (JSNode const* id = node ? node->member("id") : nullptr)
        position = int32_t(id->intValue(0xFFFFFFFF));
}

// STab

STab::STab(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "priority"))
            priority = c->intValue(0);
        else if (jsKeyIs(k, "combine"))
            combine = keyFlag(c);
        else if (jsKeyIs(k, "inline"))
            isInline = keyFlag(c);
    });
}

void STab::realize(SlotMaster* master)
{
    // An inline tab leaves the type's window class as it is; any other tab asks for the tabbed
    // window.
    if (isInline)
        return;
    if (CType* type = master->ownerType())
        type->windowClass = kTabbedWindowClass;
}

// SAbout

SAbout::SAbout()
{
    tag = kAboutTag;
    setPacker(createStringArrayPacker(valueMember(mbr_type_StringArray()), kAboutField, kNoField, false));
}

SAbout::SAbout(JSNode const* node) : SAbout()
{
    readSlotKeys(node);
    // Set again after the keys are read, so that the description cannot leave another tag here.
    tag = kAboutTag;
}

// SDeck

SDeck::SDeck(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "selon")) {
            readText(selectOn, c);
        } else if (jsKeyIs(k, "oncommitted")) {
            onCommitted = keyFlag(c);
        } else if (jsKeyIs(k, "panes") && c->kind == JSNode::Array) {
            for (JSNode const* p = c->firstChild(); p; p = p->next) {
                if (p->kind != JSNode::Object)
                    continue;
                Pane pane;
                eachKey(p, [&](char const* key, JSNode const* value) {
                    if (jsKeyIs(key, "on")) {
                        readText(pane.on, value);
                    } else if (jsKeyIs(key, "vals") && value->kind == JSNode::Array) {
                        // Set even for an empty array, which tells a pane with empty "vals" from
                        // one without the key.
                        pane.hasValues = true;
                        for (JSNode const* v = value->firstChild(); v; v = v->next)
                            pane.values.push_back(v->intValue(0));
                    } else if (jsKeyIs(key, "c")) {
                        readSlotList(value, pane.fields);
                    }
                });
                // Pane has no destructor of its own, so the copy in panes takes over the text and
                // the fields when the local one goes away.
                panes.push_back(pane);
            }
        }
    });
}

SDeck::~SDeck()
{
    for (Pane& p : panes) {
        if (!handedOver)
            for (Slot* s : p.fields)
                delete s;
        free(p.on);
    }
    free(selectOn);
}

void SDeck::realize(SlotMaster* master)
{
    // The description names what decides: a name that finds nothing is a
    // broken description, not something to guess around.
    if (selectOn) {
        selecting = master->slot(selectOn);
        ASSERT(selecting != nullptr);
    }
    CType* type = master->ownerType();
    for (Pane& p : panes) {
        if (p.on) {
            p.condition = type ? type->condition(p.on) : nullptr;
            ASSERT(p.condition != nullptr);
        } else {
            ASSERT(selectOn != nullptr);
        }
    }
    for (Pane& p : panes)
        for (Slot* s : p.fields)
            master->addOwned(this, s);
    // From here the type owns the fields; deleting them in ~SDeck as well would free them twice.
    handedOver = true;
}

SDeck::Pane const* SDeck::paneFor(uint32_t value) const
{
    // The first pane in order wins: with values {1, 2} and {2, 3}, 2 gives the first pane and 4
    // gives null.
    for (Pane const& p : panes)
        for (uint32_t v : p.values)
            if (v == value)
                return &p;
    return nullptr;
}

Slot* SDeck::findSubSlot(char const* subName)
{
    if (!subName)
        return nullptr;
    for (Pane const& p : panes)
        for (Slot* s : p.fields)
            if (s->name && strcmp(s->name, subName) == 0)
                return s;
    return nullptr;
}

// SToolbar

SToolbar::SToolbar(JSNode const* node)
{
    readSlotKeys(node);
    readSlotList(node ? node->member("c") : nullptr, members);
}

SToolbar::~SToolbar()
{
    if (!handedOver)
        for (Slot* s : members)
            delete s;
}

void SToolbar::realize(SlotMaster* master)
{
    for (Slot* s : members)
        master->addOwned(this, s);
    handedOver = true;
}

SAbout* sabout() { return new SAbout; }

STab* stab(char const* name, uint32_t priority)
{
    STab* t = named(new STab, name);
    t->priority = priority;
    return t;
}
