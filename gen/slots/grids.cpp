#include "gen/slots/grids.h"

#include <stdint.h>
#include <string.h>

#include "api/packer/members.h"
#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

// SGrid

SGrid::SGrid(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "cols")) {
            // A grid of no columns never starts a row; one wider than a
            // screen is no form: both are kept to what a form can show.
            uint32_t n = c->intValue(2);
            cols = n < 1 ? 1 : n > kMaxGridCols ? kMaxGridCols : n;
        } else if (jsKeyIs(k, "c")) {
            readSlotList(c, members);
        }
    });
}

SGrid::~SGrid()
{
    if (!handedOver)
        for (Slot* s : members)
            delete s;
}

void SGrid::realize(SlotMaster* master)
{
    for (Slot* s : members)
        master->addOwned(this, s);
    handedOver = true;
}

// SGridCell

void SGridCell::realize(SlotMaster* master)
{
    if (CType* type = master->ownerType())
        type->raiseWindowClass(kGridWindowClass);
}

// SGridMultiNumber

SGridMultiNumber::SGridMultiNumber(JSNode const* node) : SMultiNumber(node)
{
    JSNode const* maxSize = node ? node->member("maxsize") : nullptr;
    JSNode const* defsize = node ? node->member("defsize") : nullptr;
    // New values are bounded by the list's maximum when they are made.
    if (maxSize && !defsize)
        defSize = maxSize->intValue(0);
}

// SNumBar

SNumBar::SNumBar() { readOnly = 1; }

SNumBar::SNumBar(JSNode const* node) : SNumBar()
{
    setup(node);
    // The integer kind's "max" and "scale" mean other things here: the bar's
    // full scale and the text's divisor. Its bounds stay the whole range.
    min = uint32_t(INT32_MIN);
    max = uint32_t(INT32_MAX);
    bool roGiven = false;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "ro")) {
            roGiven = true;
        } else if (jsKeyIs(k, "id")) {
            // Any letter: the number after it is the field.
            char const* text = c->stringValue();
            uint32_t field;
            if (text && text[0] && parseFieldId(text, text[0], field))
                setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field));
        } else if (jsKeyIs(k, "max")) {
            barMax = int32_t(c->kind == JSNode::Number ? c->intValue(0) : 0xFFFFFFFF);
        } else if (jsKeyIs(k, "offset")) {
            barOffset = int32_t(c->intValue(0));
        } else if (jsKeyIs(k, "scale")) {
            scale = c->intValue(1);
            if (scale == 0)
                descriptionError("scale of 0 in ", name ? name : "");
        } else if (jsKeyIs(k, "colors") && c->kind == JSNode::Array) {
            for (JSNode const* e = c->firstChild(); e && levels.size() < kMaxBarLevels; e = e->next) {
                if (e->kind != JSNode::Object)
                    continue;
                Level level;
                eachKey(e, [&](char const* key, JSNode const* f) {
                    if (jsKeyIs(key, "level"))
                        level.level = int32_t(f->intValue(0));
                    else if (jsKeyIs(key, "label") && f->stringValue())
                        level.label = string(f->stringValue());
                    else if (jsKeyIs(key, "color"))
                        parseHexColor(f->stringValue(), level.color);
                });
                levels.push_back(level);
            }
        }
    });
    if (!roGiven)
        readOnly = 1;
}

IConvertor* SNumBar::createConvertor()
{
    if (scale == 1)
        return SInteger::createConvertor();
    return fixedPointConvertor(scale, INT32_MIN, INT32_MAX, false);
}

IFilter* SNumBar::createFilterFor(IEnum* values)
{
    if (scale == 1)
        return SInteger::createFilterFor(values);
    return fixedPointFilter(getMbr(), scale, barMax);
}

SNumBar* snumbar(char const* name) { return named(new SNumBar, name); }
