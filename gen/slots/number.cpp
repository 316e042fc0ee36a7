/*
 * Reads an unsigned 32-bit slot from its description, binds it to a message field and makes its
 * convertor and filter. setup gathers the keys and picks the packer last, realize settles a
 * missing default and lays the value out, and ctor writes the default into a new record. A slot
 * without "def" must be realized before ctor runs, or ctor leaves the value unwritten.
 */
#include "gen/slots/number.h"

#include "api/packer/members.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "gen/reader.h"
#include "gen/slots/keys.h"
#include "gen/type/type.h"

void SNumber::setup(JSNode const* node)
{
    readTextKeys(node);
    bool optvalGiven = false;
    uint32_t scale = 1;
    JSNode const* idNode = nullptr;
    for (JSNode const* c = node ? node->firstChild() : nullptr; c; c = c->next) {
        char const* k = c->key;
        if (!k)
            continue;
        if (jsKeyIs(k, "def")) {
            def = c->intValue(0xFFFFFFFF);
            // An "optval" key wins over "def" in either order: def 5 and optval 9 give optval 9
            // whichever stands first.
            if (!optvalGiven)
                optval = def;
            hasDefault = 1;
        } else if (jsKeyIs(k, "optval")) {
            optval = c->intValue(0xFFFFFFFF);
            optvalGiven = true;
        } else if (jsKeyIs(k, "radix")) {
            radix = c->intValue(10);
            // The convertor divides by it: a radix outside what digits can
            // write is read as decimal.
            if (radix < 2 || radix > 36)
                radix = 10;
        } else if (jsKeyIs(k, "min")) {
            min = c->intValue(0);
        } else if (jsKeyIs(k, "max")) {
            max = c->intValue(0xFFFFFFFF);
        } else if (jsKeyIs(k, "scale")) {
            scale = c->intValue(1);
        } else if (jsKeyIs(k, "id")) {
            idNode = c;
        }
    }
    uint32_t field;
    // Bound after the loop because "scale" may stand after "id"; a bool field takes no scale.
    if (idNode && readFieldId(idNode, 'u', field))
        id(field, scale);
    else if (idNode && readFieldId(idNode, 'b', field))
        idBool(field);
}

void SNumber::id(uint32_t field, uint32_t factor)
{
    member value = valueMember(mbr_type_generic(4));
    setPacker(factor == 1 ? createU32Packer(value, field) : createScaledU32Packer(value, field, factor));
}

void SNumber::idBool(uint32_t field)
{
    setPacker(createU32AsBoolPacker(valueMember(mbr_type_generic(4)), field));
}

void SNumber::realize(SlotMaster* master)
{
    // Without "def" the start value is min. This must be settled before def != 0 is handed to the
    // layout below.
    if (!hasDefault) {
        def = optval = min;
        hasDefault = 1;
    }
    realizeValue(master, 4, def != 0, false, readOnly, optional);
}

void SNumber::ctor(void* record)
{
    if (hasDefault)
        *valueIn<uint32_t>(this, record) = def;
}

void SNumber::copy(void* destination, void const* source)
{
    *valueIn<uint32_t>(this, destination) = *valueIn<uint32_t>(this, source);
}

member SNumber::getMbr() { return member(uint32_t(offset), mbr_type_generic(4)); }

IConvertor* SNumber::createConvertor()
{
    IConvertor* number = numberConvertor(radix, min, max, optval, def);
    // The enum convertor wraps the number convertor, which still carries the radix and bounds.
    return values ? enumValueConvertor(valuesEnum(), number) : number;
}

IFilter* SNumber::createFilterFor(IEnum* choices) { return numberFilter(getMbr(), radix, choices); }

SNumber* snumber(char const* name) { return named(new SNumber, name); }
