#include "app/devicetools/torch.h"

#include <string.h>

#include "api/container/query.h"
#include "api/object/object.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/member.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "gen/type/type.h"

namespace {

// Names of the row's and the parameter object's values. A grouping switch is
// the name of its value followed by one blank.
constexpr char kProtocol[] = "Protocol";
constexpr char kSource[] = "Src. Address";
constexpr char kDestination[] = "Dst. Address";
constexpr char kPort[] = "Port";
constexpr char kVlan[] = "VLAN Id";
constexpr char kGroupSource[] = "Src. Address ";
constexpr char kGroupDestination[] = "Dst. Address ";
constexpr char kGroupPort[] = "Port ";
constexpr char kGroupVlan[] = "VLAN Id ";

constexpr uint32_t kAllOnes = 0xFFFFFFFF;

// The slot of that name in the object's type, or null.
Slot* slotOf(IObject* object, char const* name)
{
    CType* type = typeOf(object);
    return type ? type->slot(name) : nullptr;
}

// The value of that name when the device described it with a kind whose
// record value is `kind`; null otherwise, so that a value of another kind is
// never written over.
void* valueOf(IObject* object, char const* name, member_type* kind)
{
    Slot* s = slotOf(object, name);
    if (!s)
        return nullptr;
    member m = s->getMbr();
    if (m.type != kind)
        return nullptr;
    return reinterpret_cast<char*>(object) + m.offset;
}

// A plain number of 1 to 8 bytes: its place and size, or null.
void* numberOf(IObject* object, char const* name, uint32_t& size)
{
    Slot* s = slotOf(object, name);
    if (!s)
        return nullptr;
    member m = s->getMbr();
    for (uint32_t n : {1u, 2u, 4u, 8u})
        if (m.type == mbr_type_generic(n)) {
            size = n;
            return reinterpret_cast<char*>(object) + m.offset;
        }
    return nullptr;
}

bool switchIsOn(IObject* p, char const* name)
{
    uint8_t const* on = static_cast<uint8_t*>(valueOf(p, name, mbr_type_generic(1)));
    return on && *on != 0;
}

// Switches grouping by name on; false when there is no such switch.
bool switchOn(IObject* p, char const* name)
{
    uint8_t* on = static_cast<uint8_t*>(valueOf(p, name, mbr_type_generic(1)));
    if (on)
        *on = 1;
    return on != nullptr;
}

void setNetwork(IObject* p, char const* name, uint32_t address, uint32_t mask)
{
    if (NumberPair* net = static_cast<NumberPair*>(valueOf(p, name, mbr_type_NumberPair()))) {
        net->first = address;
        net->second = mask;
    }
}

void clearNumber(IObject* p, char const* name)
{
    uint32_t size = 0;
    if (void* value = numberOf(p, name, size))
        memset(value, 0, size);
}

// Copies the row's number into the parameter of the same name when both are
// numbers of one size; with nonZeroOnly a zero in the row changes nothing.
bool copyNumber(IObject* row, IObject* p, char const* name, bool nonZeroOnly)
{
    uint32_t from = 0, to = 0;
    void* source = numberOf(row, name, from);
    void* target = numberOf(p, name, to);
    if (!source || !target || from != to)
        return false;
    if (nonZeroOnly) {
        static uint8_t const zero[8] = {};
        if (memcmp(source, zero, from) == 0)
            return false;
    }
    memcpy(target, source, from);
    return true;
}

// The row's address as the IP address convertor reads its text. A zero
// address is refused: it is what an ungrouped row shows, not a host.
bool rowAddress(IObject* row, char const* name, uint32_t& address)
{
    Slot* s = slotOf(row, name);
    if (!s)
        return false;
    string text = s->valueText(row);
    Reference<IConvertor> convertor(ipAddressConvertor(false));
    if (!convertor->isValid(text))
        return false;
    convertor->fromString(&address, text);
    return true;
}

// One address cell: filter by that host, then widen the grouping by the
// other address or, once that is on, by the port.
void drillAddress(IObject* row, IObject* p, char const* own, char const* other, char const* groupOther)
{
    uint32_t address = 0;
    if (rowAddress(row, own, address))
        setNetwork(p, own, address, kAllOnes);
    if (!switchIsOn(p, groupOther) && switchOn(p, groupOther)) {
        setNetwork(p, other, 0, 0);
    } else if (!switchIsOn(p, kGroupPort) && switchOn(p, kGroupPort)) {
        clearNumber(p, kPort);
    }
}

// Live slots, so that adding twice to one query adds one.
vector<TorchDrillSlot*>& drillSlots()
{
    static vector<TorchDrillSlot*> slots;
    return slots;
}

}  // namespace

void applyTorchDrill(IObject* row, int column, IObject* p)
{
    if (!row || !p)
        return;
    switch (column) {
    case torch::kProtocolColumn:
        copyNumber(row, p, kProtocol, false);
        break;
    case torch::kSourceColumn:
        drillAddress(row, p, kSource, kDestination, kGroupDestination);
        break;
    case torch::kDestinationColumn:
        drillAddress(row, p, kDestination, kSource, kGroupSource);
        break;
    case torch::kVlanColumn:
        if (copyNumber(row, p, kVlan, true))
            switchOn(p, kGroupVlan);
        break;
    case torch::kNoColumn:
        if (switchOn(p, kGroupDestination))
            setNetwork(p, kDestination, 0, 0);
        if (switchOn(p, kGroupSource))
            setNetwork(p, kSource, 0, 0);
        if (switchOn(p, kGroupPort))
            clearNumber(p, kPort);
        break;
    default:
        break;
    }
}

TorchDrillSlot::TorchDrillSlot(CQuery* query) : query(query) { drillSlots().push_back(this); }

TorchDrillSlot::~TorchDrillSlot()
{
    vector<TorchDrillSlot*>& all = drillSlots();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == this) {
            all.erase(all.begin() + i);
            break;
        }
}

void TorchDrillSlot::activate(IObject* row, int column)
{
    if (!row)
        return;
    Reference<IObjectQuery> live(query->getObjectQuery());
    if (!live)
        return;
    live->stop();
    IObject* p = live->getArguments();
    if (!p)
        return;
    applyTorchDrill(row, column, p);
    // The owner tells the form, which shows the new parameters; the run
    // that follows packs them.
    if (IObjectOwner* owner = p->getOwner())
        owner->changed(p);
    live->start(nullptr);
}

void addTorchAdditions()
{
    Service* tools = getService("Tools", "Torch");
    CType* type = tools ? tools->typeByTitle("Torch") : nullptr;
    CQuery* query = type ? type->asQuery() : nullptr;
    if (!query)
        return;
    for (TorchDrillSlot* s : drillSlots())
        for (Slot* replySlot : query->replyList.slots)
            if (replySlot == s)
                return;
    query->reply()->addSlot(new TorchDrillSlot(query));
}
