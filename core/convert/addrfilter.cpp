// The filter kinds of address fields.
#include <new>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "core/convert/mac.h"
#include "core/convert/convert_private.h"
#include "core/convert/suffix.h"
#include "core/enum.h"
#include "core/listener.h"
#include "core/member.h"

using namespace filterOp;

namespace {

// Holds what the address filters share: where the field lies in a record and, optionally, its
// packer. Having a packer is what makes a filter hard; derived classes also shorten their operator
// lists by it.
class AddressFilterBase : public IFilter {
public:
    explicit AddressFilterBase(member const& m, IValuePacker* packer = nullptr)
        : offset(m.offset), packer(packer)
    {
    }
    bool isHardFilter() override { return packer != nullptr; }

protected:
    uint32_t const offset;
    Reference<IValuePacker> packer;  // the field's own, for hard filters
};

// Packed values lie within a record of a described type; an offset beyond
// this is no such record.
constexpr uint32_t kMaxValueOffset = 0x10000;

// The hard-filter message of a value: the device's operator code, then the
// value as the field's own packer writes it, from a record made for the
// packer with the value where the packer reads it. False when the packer
// takes a value of another size or at an offset no record of it has.
template <class T> bool filterMessage(IValuePacker* packer, unsigned code, T const& value, zq::message& out)
{
    uint32_t size = packer->valueSize();
    uint32_t at = packer->valueOffset();
    // A packer size of zero accepts any T. The alignment test is needed because a T is constructed
    // at that offset below.
    if ((size != 0 && size != sizeof(T)) || at > kMaxValueOffset || at % alignof(T) != 0)
        return false;
    vector<unsigned char> record;
    // Just long enough for the value to end the record, with zeros before it: a value of 8 bytes
    // at offset 8 needs 16 bytes.
    record.resize(at + sizeof(T), 0);
    // Constructed in place, not copied as bytes, because T may own storage, as AddressSuffix does
    // through its text.
    T* slot = new (record.data() + at) T(value);
    out.setU32(kFilterOperatorField, code);
    packer->pack(out, record.data());
    // The vector frees raw bytes and knows nothing of the T inside, so it must be destroyed by
    // hand.
    slot->~T();
    return true;
}

// The part of a test that the device applies: answers HardFilterTest only
// when it has a message.
class DeviceTest : public IHardFilterTest {
public:
    // Callers learn through this cast whether there is a message, so a test without one must not
    // claim the interface.
    void* cast(unsigned id) override
    {
        if (id == iid::HardFilterTest && hard)
            return static_cast<IHardFilterTest*>(this);
        return IHardFilterTest::cast(id);
    }
    zq::message getFilterMessage() override { return message; }

    template <class T> void makeHard(IValuePacker* packer, unsigned code, T const& value)
    {
        // With no packer, or one that filterMessage refuses, hard stays false and the test still
        // works locally through matches.
        hard = packer && filterMessage(packer, code, value, message);
    }

private:
    zq::message message;
    bool hard = false;
};

// Host-order interval tests of IPv4 addresses and ranges.
class IntervalTest : public IFilterTest {
public:
    // range tells how the field is read: a pair of addresses if true, a single one if false. first
    // and last come in host order from parseIPv4Range.
    IntervalTest(uint32_t offset, bool range, unsigned op, uint32_t first, uint32_t last)
        : offset(offset), range(range), op(op), first(first), last(last)
    {
    }
    bool matches(void const* record) override
    {
        void const* v = fieldAt(record, offset);
        if (!range) {
            uint32_t a = hostOrder(valueAt<uint32_t>(v));
            // Comparing with op == kNotIn flips the result for the negated operator; the other
            // tests use the same device.
            return (a >= first && a <= last) != (op == kNotIn);
        }
        NumberPair const& p = valueAt<NumberPair>(v);
        uint32_t s = hostOrder(p.first), e = hostOrder(p.second);
        // Relies on kContains and kContainsNot being numbered below kIn and kNotIn. Here the roles
        // swap: the filter's interval must lie within the record's.
        if (op <= kContainsNot)
            return (first >= s && first <= e && e >= last) != (op == kContainsNot);
        // If the stored end is below the start, top equals the start and the record is tested by
        // its start alone.
        uint32_t top = s > e ? s : e;
        return (s >= first && top <= last) != (op == kNotIn);
    }

private:
    uint32_t const offset;
    bool const range;
    unsigned const op;
    uint32_t const first, last;
};

// Serves single addresses and ranges with one test class. It passes no packer to the base, so it
// is not a hard filter.
class IpAddressFilter : public AddressFilterBase {
public:
    IpAddressFilter(member const& m, bool range) : AddressFilterBase(m), range(range) {}
    void getOperators(vector<unsigned>& out) override
    {
        // The contains operators are offered for ranges alone; IntervalTest has no branch for them
        // on a single address.
        if (range)
            appendOperators(out, {kIn, kNotIn, kContains, kContainsNot});
        else
            appendOperators(out, {kIn, kNotIn});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        uint32_t first, last;
        if (!parseIPv4Range(text, first, last))
            return nullptr;
        return new IntervalTest(offset, range, op, first, last);
    }
    string valueForm() override { return string("an address or range such as 10.0.0.1-10.0.0.9"); }

private:
    bool const range;
};

// Compares networks as address and mask words in network order. Bitwise operations and equality do
// not depend on byte order, so nothing is converted.
class PrefixTest : public DeviceTest {
public:
    PrefixTest(uint32_t offset, unsigned op, uint32_t address, uint32_t mask)
        : offset(offset), op(op), va(address), vm(mask)
    {
    }
    bool matches(void const* record) override
    {
        NumberPair const& p = valueAt<NumberPair>(fieldAt(record, offset));
        uint32_t ma = p.first, mm = p.second;
        bool hit;
        switch (op) {
        case kContains:
        case kContainsNot:
            hit = (ma & mm) == (va & mm) && (va & mm) == (mm & (va | ~vm));
            break;
        case kIs:
        case kIsNot:
            hit = ma == va && mm == vm;
            break;
        default:
            // The same idea the other way round: the first and last address of the record, under
            // the filter's mask, must both give the filter's address. This needs va without host
            // bits, which createTest ensures.
            hit = (ma & vm) == va && (ma & vm) == (vm & (~mm | ma));
            break;
        }
        // The cases above work out the plain relation, and the negated operators are turned round
        // here once.
        return hit != isNegatedOperator(op);
    }

private:
    uint32_t const offset;
    unsigned const op;
    uint32_t const va, vm;
};

class IpPrefixFilter : public AddressFilterBase {
public:
    using AddressFilterBase::AddressFilterBase;
    void getOperators(vector<unsigned>& out) override
    {
        // Has to agree with makeTest, which builds a message for just these two operators.
        if (packer)
            appendOperators(out, {kIn, kIs});
        else
            appendOperators(out, {kIn, kIs, kNotIn, kIsNot, kContains, kContainsNot});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        uint32_t a, m;
        if (!parseNetwork(text, a, m) || (a & ~m) != 0)
            return nullptr;
        return makeTest(op, a, m);
    }
    string valueForm() override { return string("a network such as 10.0.0.0/24, without host bits"); }

private:
    IFilterTest* makeTest(unsigned op, uint32_t a, uint32_t m)
    {
        PrefixTest* test = new PrefixTest(offset, op, a, m);
        // Only the operators offered go to the device: its codes have no
        // negation.
        if (op == kIn || op == kIs)
            test->makeHard(packer, op == kIn ? deviceFilterOp::kIn : deviceFilterOp::kIs, NumberPair {a, m});
        return test;
    }
};

// Takes the addresses by value, so masking changes copies and not the record or the filter.
bool samePrefixBits(IPv6Address a, IPv6Address b, uint32_t length)
{
    a.mask(length);
    b.mask(length);
    return a == b;
}

// prefixMember tells whether the field holds an address with a length or a bare address; reading
// it as the wrong type would misread the record.
class Ipv6Test : public IFilterTest {
public:
    Ipv6Test(uint32_t offset, bool prefixMember, unsigned op, IPv6Prefix const& value)
        : offset(offset), prefixMember(prefixMember), op(op), value(value)
    {
    }
    bool matches(void const* record) override
    {
        void const* v = fieldAt(record, offset);
        // A bare address is inside when it agrees with the filter in the filter's first length
        // bits.
        if (!prefixMember)
            return samePrefixBits(valueAt<IPv6Address>(v), value.address, value.length) != (op == kNotIn);
        IPv6Prefix const& p = valueAt<IPv6Prefix>(v);
        // Needs no negated form, as Ipv6Filter does not offer kIsNot.
        if (op == kIs)
            return p.address == value.address && p.length == value.length;
        // The length matters as well as the bits: 2001:db8:1::/48 is inside 2001:db8::/32, but a
        // /16 that covers the /32 is not.
        bool inside = p.length >= value.length && samePrefixBits(p.address, value.address, value.length);
        return inside != (op == kNotIn);
    }

private:
    uint32_t const offset;
    bool const prefixMember;
    unsigned const op;
    IPv6Prefix const value;
};

class Ipv6Filter : public AddressFilterBase {
public:
    Ipv6Filter(member const& m, bool prefixMember, IValuePacker* packer = nullptr)
        : AddressFilterBase(m, packer), prefixMember(prefixMember)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        if (prefixMember && packer)
            appendOperators(out, {kIn, kIs});
        else if (prefixMember)
            appendOperators(out, {kIn, kIs, kNotIn});
        else
            appendOperators(out, {kIn, kNotIn});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        IPv6Prefix p {};
        // There is no check for host bits here. kIn and kNotIn mask both sides, while kIs compares
        // the address as it was given.
        if (!p.parse(text))
            return nullptr;
        return new Ipv6Test(offset, prefixMember, op, p);
    }
    string valueForm() override { return string("an IPv6 address or network such as 2001:db8::/32"); }

private:
    bool const prefixMember;
};

typedef vector<unsigned char> Bytes;

// Matches on the leading bytes: a value of 00 0C 29 matches the addresses that begin with them.
// The value must not be longer than six bytes, since that many are compared with the record.
class MacTest : public IFilterTest {
public:
    MacTest(uint32_t offset, unsigned op, Bytes const& value) : offset(offset), op(op), value(value) {}
    bool matches(void const* record) override
    {
        Bytes const& m = valueAt<Bytes>(fieldAt(record, offset));
        // A record without an address matches kIn for an empty value alone, and passes kNotIn for
        // any other value.
        if (m.empty())
            return value.empty() != (op == kNotIn);
        // A stored length other than zero or six fails both operators, the negated one included.
        if (m.size() != 6)
            return false;
        // No bytes begin every address (and an empty vector has no storage
        // to compare).
        const bool begins = value.empty() || memcmp(m.data(), value.data(), value.size()) == 0;
        return begins != (op == kNotIn);
    }

private:
    uint32_t const offset;
    unsigned const op;
    Bytes const value;
};

class MacAddressFilter : public AddressFilterBase {
public:
    using AddressFilterBase::AddressFilterBase;
    void getOperators(vector<unsigned>& out) override { appendOperators(out, {kIn, kNotIn}); }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        Bytes bytes;
        if (!parseMacText(text, bytes, false))
            return nullptr;
        return new MacTest(offset, op, bytes);
    }
    string valueForm() override { return string("a MAC address such as 00:0C:29:AB:CD:EF"); }
};

// An address of kind 0 counts as IPv4 if it is mapped, so both ways of holding one compare as the
// same family.
bool isIPv4Suffix(AddressSuffix const& v) { return v.kind == 1 || (v.kind == 0 && v.address.isMapped()); }

// Turns a prefix into a length over all 128 bits. An IPv4 address takes the last 32 of them, so
// /24 becomes 120; a negative prefix stands for the whole address.
uint32_t fullLength(AddressSuffix const& v, int16_t prefix)
{
    uint32_t extra = isIPv4Suffix(v) ? 96 : 0;
    return prefix < 0 ? 128 : uint32_t(prefix) + extra;
}

// Tests up to four parts: address, table, interface and text. Just the parts that the filter value
// sets are checked; -1 or an empty text marks a part as not set.
class AddressSuffixTest : public DeviceTest {
public:
    AddressSuffixTest(uint32_t offset, unsigned op, AddressSuffix const& value)
        : offset(offset), op(op), value(value)
    {
    }
    bool matches(void const* record) override
    {
        AddressSuffix const& m = valueAt<AddressSuffix>(fieldAt(record, offset));
        bool negated = isNegatedOperator(op);
        // Both results are kept because the negated operators ask that no part match, not merely
        // that some part differ. If the address matches and the interface does not, kIs fails and
        // so does kIsNot.
        bool all = true, any = false;
        auto check = [&](bool ok) {
            all = all && ok;
            any = any || ok;
        };
        if (value.prefix != -1) {
            // Families must agree as well as bits, or a short IPv6 prefix could take in mapped
            // IPv4 addresses.
            bool sameFamily = isIPv4Suffix(m) == isIPv4Suffix(value);
            uint32_t length = fullLength(value, value.prefix);
            if (op == kIn || op == kNotIn)
                check(sameFamily && samePrefixBits(m.address, value.address, length));
            else if (op == kIs || op == kIsNot)
                check(sameFamily && m.address == value.address && m.prefix == value.prefix);
            else
                check(sameFamily && samePrefixBits(m.address, value.address, fullLength(m, m.prefix)));
        }
        // Table 0 in the filter also accepts a record that names no table.
        if (value.table != -1)
            check(m.table == value.table || (value.table == 0 && m.table == -1));
        if (value.interfaceId != -1)
            check(m.interfaceId == value.interfaceId);
        if (!value.text.empty())
            check(m.text == value.text);
        // If the value sets no part, nothing is checked and the record passes, negated or not.
        return negated ? !any : all;
    }

private:
    uint32_t const offset;
    unsigned const op;
    AddressSuffix const value;
};

// Leaves reading the text to the field's convertor and offers the names of interfaces and tables
// through getValueEnum.
class AddressFilter : public AddressFilterBase {
public:
    AddressFilter(
        member const& m, IValuePacker* packer, IConvertor* convertor, IEnum* interfaces, IEnum* tables)
        : AddressFilterBase(m, packer),
          convertor(convertor),
          names(interfaces || tables ? addressSuffixEnum(interfaces, tables) : nullptr)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        // The three operators offered with a packer are those for which createTest builds a
        // message.
        if (packer)
            appendOperators(out, {kIn, kIs, kContains});
        else
            appendOperators(out, {kIn, kIs, kContains, kNotIn, kIsNot, kContainsNot});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        // fromString reports no failure, so the text has to be validated before it is used.
        if (!convertor->isValid(text))
            return nullptr;
        AddressSuffix v;
        // Puts v in a defined state before the convertor fills it.
        v.clear();
        convertor->fromString(&v, text);
        if (v.prefix != -1) {
            IPv6Address masked = v.address;
            // The prefix is first turned into a length over 128 bits, or an IPv4 /24 would cut the
            // address after its first 24 bits.
            masked.mask(fullLength(v, v.prefix));
            if (masked != v.address)
                return nullptr;  // host bits set
        }
        AddressSuffixTest* test = new AddressSuffixTest(offset, op, v);
        // For the negated operators no message is made, and the test is applied locally.
        if (op == kIn || op == kIs || op == kContains) {
            unsigned code = op == kIn ? deviceFilterOp::kIn
                : op == kIs           ? deviceFilterOp::kIs
                                      : deviceFilterOp::kContains;
            test->makeHard(packer, code, v);
        }
        return test;
    }
    IEnum* getValueEnum() override { return names; }
    string valueForm() override { return string("an address such as 10.0.0.1 or 10.0.0.0/24"); }

private:
    Reference<IConvertor> convertor;
    Reference<IEnum> names;
};

// Marks an id as one of the tables' in the merged enumeration. Interface ids are passed on
// unmarked, so they must not use this bit themselves.
constexpr unsigned kTableIds = 0x80000000u;

// Joins two enumerations, either of which may be null, into one. Table ids carry the mark bit in
// everything that goes out, in lists and in events, and lose it again before the table source is
// asked. Changes in the sources reach listeners through a Forward object, which listens to them
// while it has listeners of its own.
class SuffixEnum : public IEnum {
public:
    SuffixEnum(IEnum* interfaces, IEnum* tables)
        : interfaces(interfaces), tables(tables), forward(new Forward(this))
    {
    }
    // The sources must let go of the listeners that call this object before it is gone. Clearing
    // owner then keeps a Forward that is still held from calling back into it.
    ~SuffixEnum() override
    {
        unsubscribe();
        forward->owner = nullptr;
    }

    void getValues(vector<unsigned>& out) override
    {
        if (interfaces)
            interfaces->getValues(out);
        if (tables) {
            vector<unsigned> ids;
            tables->getValues(ids);
            // Table 3 is listed as 0x80000003, so it cannot be confused with interface 3.
            for (unsigned id : ids)
                out.push_back(id | kTableIds);
        }
    }
    bool lookup(unsigned id, string* name) override
    {
        string bare;
        if (!bareName(id, bare))
            return false;
        // name may be null when the caller just asks whether the id exists. The leading sign tells
        // a table from an interface of the same name.
        if (name)
            *name = (id & kTableIds ? "@" : "%") + bare;
        return true;
    }
    // The name without the leading sign that lookup adds.
    string getSecondaryText(unsigned id) override
    {
        string bare;
        bareName(id, bare);
        return bare;
    }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return forward; }

private:
    // The mark bit picks the source and is removed before asking it. A source that was not given
    // knows no ids.
    bool bareName(unsigned id, string& out)
    {
        IEnum* e = id & kTableIds ? tables.get() : interfaces.get();
        return e && e->lookup(id & ~kTableIds, &out);
    }

    // Subscribes to both sources while it has listeners. Counted on its
    // own: a holder may keep it after the enumeration is gone.
    class Forward : public INotifier {
    public:
        explicit Forward(SuffixEnum* owner) : owner(owner) {}
        void addListener(EventListener* listener) override
        {
            listeners.addListener(listener);
            // Subscribes with the first listener alone, so that later ones do not add the same
            // listeners to the sources again.
            if (listeners.size() == 1 && owner)
                owner->subscribe();
        }
        void removeListener(EventListener* listener) override
        {
            listeners.removeListener(listener);
            // Once the last listener has left, the sources no longer need to report here.
            if (listeners.empty() && owner)
                owner->unsubscribe();
        }
        Notifier listeners;
        // Not counted: the enumeration holds a counted reference to this object, and one in return
        // would keep both alive for good. Null once the enumeration is destroyed.
        SuffixEnum* owner;
    };

    // The two listener objects are made once and kept, so that unsubscribe hands the sources the
    // very objects that were added.
    void subscribe()
    {
        if (!fromInterfaces)
            fromInterfaces = newMemberListener(this, &SuffixEnum::onInterfaces);
        if (!fromTables)
            fromTables = newMemberListener(this, &SuffixEnum::onTables);
        if (interfaces && interfaces->getNotifier())
            interfaces->getNotifier()->addListener(fromInterfaces);
        if (tables && tables->getNotifier())
            tables->getNotifier()->addListener(fromTables);
    }
    void unsubscribe()
    {
        // The destructor also comes here when nothing ever subscribed, and then the listener is
        // still null.
        if (fromInterfaces && interfaces && interfaces->getNotifier())
            interfaces->getNotifier()->removeListener(fromInterfaces);
        if (fromTables && tables && tables->getNotifier())
            tables->getNotifier()->removeListener(fromTables);
    }
    // Interface ids are the same inside and out, so the event can be passed on unchanged.
    void onInterfaces(IEvent* event) { forward->listeners.notify(event); }
    void onTables(IEvent* event)
    {
        IEnumEvent* e = static_cast<IEnumEvent*>(event);
        unsigned index = e->getIndex();
        // The event is built anew, since its index is the table source's own id and listeners know
        // it with the mark bit: 3 becomes 0x80000003. An index of 0xFFFFFFFF is passed on as it
        // is.
        forward->listeners.notify(
            createEnumEvent(e->getType(), index == 0xFFFFFFFFu ? index : index | kTableIds, e->getFlag()));
    }

    Reference<IEnum> interfaces, tables;
    Reference<EventListener> fromInterfaces, fromTables;
    Reference<Forward> forward;
};

}  // namespace

// The functions that take no packer give filters that run locally and, for networks and addresses,
// offer the negated operators too.
IFilter* ipAddressFilter(member const& m) { return new IpAddressFilter(m, false); }
IFilter* ipRangeFilter(member const& m) { return new IpAddressFilter(m, true); }
IFilter* ipPrefixFilter(member const& m) { return new IpPrefixFilter(m); }
IFilter* ipv6AddressFilter(member const& m) { return new Ipv6Filter(m, false); }
IFilter* ipv6PrefixFilter(member const& m) { return new Ipv6Filter(m, true); }
IFilter* macAddressFilter(member const& m) { return new MacAddressFilter(m); }
IFilter* addressFilter(member const& m, IConvertor* convertor, IEnum* interfaces, IEnum* tables)
{
    return new AddressFilter(m, nullptr, convertor, interfaces, tables);
}
// Passing the field's packer makes the filter hard and limits it to the operators that have a
// device code.
IFilter* ipPrefixFilter(member const& m, IValuePacker* packer) { return new IpPrefixFilter(m, packer); }
IFilter* ipv6PrefixFilter(member const& m, IValuePacker* packer) { return new Ipv6Filter(m, true, packer); }
IFilter* addressFilter(
    member const& m, IValuePacker* packer, IConvertor* convertor, IEnum* interfaces, IEnum* tables)
{
    return new AddressFilter(m, packer, convertor, interfaces, tables);
}
IEnum* addressSuffixEnum(IEnum* interfaces, IEnum* tables) { return new SuffixEnum(interfaces, tables); }
