// The address kinds' form fields and table filters.
#include "api/window/tablepane.h"
#include "core/convert/filter.h"
#include "gen/skin.h"
#include "gen/slots/addresses.h"
#include "gen/type/keys.h"
#include "qaw/view/factories.h"

namespace {

// What the form may not show, and what it may not change.
bool shownNowhere(Slot const* slot, Skin const* entry)
{
    return slot->hasFlag(slotFlag::kNonPublic) || slot->isHiddenBy(entry);
}
bool lockedIn(Slot* slot, Skin const* entry, bool formReadOnly)
{
    return formReadOnly || slot->isReadOnly() || entry->ro;
}

}  // namespace

IView* SIpAddress::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (shownNowhere(this, entry))
        return nullptr;
    if (lockedIn(this, entry, readOnly))
        return ATextSlot::createView(label, record, readOnly);
    void* value = valueIn<char>(this, record);
    if (optional)
        return defaultableAddressView(caption(entry), value, getConvertor());
    return addressView(caption(entry), value, getConvertor());
}

IView* SNetwork::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (shownNowhere(this, entry))
        return nullptr;
    if (range && !optional && !lockedIn(this, entry, readOnly))
        return addressView(caption(entry), valueIn<char>(this, record), getConvertor());
    return ATextSlot::createView(label, record, readOnly);
}

// Unlike the network, a resolvable host address offers no default even
// when optional.
IView* SAddress::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (shownNowhere(this, entry))
        return nullptr;
    if (resolve && !lockedIn(this, entry, readOnly))
        return addressView(caption(entry), valueIn<char>(this, record), getConvertor());
    return ATextSlot::createView(label, record, readOnly);
}

// The flow convertor only writes texts: an editable field could never be
// valid, so the address and port are always shown.
IView* SIpAddrAndPort::createView(Skin* label, void* record, bool)
{
    return ATextSlot::createView(label, record, true);
}

// The port gets a filter of its own, also where the field has no column.
void SIpAddrAndPort::addColumn(Skin* label, ITablePane* pane)
{
    ATextSlot::addColumn(label, pane);
    if (!pane)
        return;
    Reference<IFilter> port(numberFilter(
        member(uint32_t(offset) + offsetof(NumberPair, second), mbr_type_generic(4)), 10, nullptr));
    pane->addFilterColumn(caption(labelEntry(label)) + "/Port", port.get());
}
