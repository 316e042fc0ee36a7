// Column filters the device applies: a "hardfilter" address field's filter
// offers only the device's operators and its tests carry the value as the
// field itself packs it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/convert/filter.h"
#include "core/message.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tests/gen/described_type.h"

namespace {

using namespace filterOp;

// The operator key is read back for both kinds of field; the two keys after it only for the addr
// field, whose description gives no ids of its own.
constexpr uint32_t kOperator = 0x08fe0017;
constexpr uint32_t kIPv4 = 0x08feff20;
constexpr uint32_t kPrefix = 0x08feff25;
// These two answer to id:'u4' and maskid:'u5' in the network descriptions below, so a change of
// those ids has to be made here as well.
constexpr uint32_t kNetworkAddress = 0x08000004;
constexpr uint32_t kNetworkMask = 0x08000005;

// The u32 of an IPv4 field as messages hold it: the address bytes in order.
uint32_t ipv4(unsigned a, unsigned b, unsigned c, unsigned d) { return a | b << 8 | c << 16 | d << 24; }

// What testOf() learned about one filter test. While hard is false the message is still the empty
// one it started as, so callers check hard before they read fields.
struct Hard {
    zq::message message;
    bool hard = false;
};

// Creates the test and asks it for the hard interface. A null test is reported with the value that
// caused it and gives back a Hard with hard false, which stops the callers that assert on it.
Hard testOf(IFilter* filter, unsigned op, char const* value)
{
    Hard out;
    Reference<IFilterTest> test(filter->createTest(op, string(value)));
    EXPECT_NE(test.get(), nullptr) << value;
    if (!test)
        return out;
    if (IHardFilterTest* h = queryInterface<IHardFilterTest>(test.get(), iid::HardFilterTest)) {
        out.hard = true;
        // Stored in the result because the reference to the test ends when this function returns.
        out.message = h->getFilterMessage();
    }
    return out;
}

TEST(HardFilterSlots, TheFlagMakesTheFieldsPackerTheFiltersAndLimitsItsOperators)
{
    struct Case {
        char const* slot;
        // The lists are compared element by element, so order counts: for the network field the
        // two contains operators come last, for the addr field they do not.
        std::vector<unsigned> hardOperators, softOperators;
    } const cases[] = {
        {"{type:'addr',name:'a',allow:'4/'", {kIn, kIs, kContains},
            {kIn, kIs, kContains, kNotIn, kIsNot, kContainsNot}},
        {"{type:'network',name:'a',id:'u4',maskid:'u5'", {kIn, kIs},
            {kIn, kIs, kNotIn, kIsNot, kContains, kContainsNot}},
    };
    for (Case const& c : cases) {
        for (bool hard : {true, false}) {
            SCOPED_TRACE(std::string(c.slot) + (hard ? " hard" : ""));
            // The slot text leaves its brace open so that the flag can be added before the brace
            // is closed.
            auto type =
                readDescribedType(std::string("{c:[") + c.slot + (hard ? ",hardfilter:1}" : "}") + "]}");
            IFilter* filter = type->slot("a")->getFilter();
            ASSERT_NE(filter, nullptr);
            EXPECT_EQ(filter->isHardFilter(), hard);
            vector<unsigned> ops;
            filter->getOperators(ops);
            std::vector<unsigned> got(ops.begin(), ops.end());
            EXPECT_EQ(got, hard ? c.hardOperators : c.softOperators);
            EXPECT_EQ(testOf(filter, kIn, "10.0.0.0/8").hard, hard);
        }
    }
}

TEST(HardFilterSlots, TheMessageHoldsTheDeviceOperatorAndTheValueAsTheFieldPacksIt)
{
    auto direct = readDescribedType("{c:[{type:'addr',name:'a',allow:'4/',hardfilter:1}]}");
    IFilter* filter = direct->slot("a")->getFilter();
    struct Case {
        unsigned op;
        char const* value;
        uint32_t code, address, prefix;
    } const cases[] = {
        {kIn, "10.0.0.0/8", 6, ipv4(10, 0, 0, 0), 8},
        // A bare address is one host.
        {kIs, "192.168.88.1", 0, ipv4(192, 168, 88, 1), 32},
        {kContains, "172.16.5.0/24", 7, ipv4(172, 16, 5, 0), 24},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        Hard h = testOf(filter, c.op, c.value);
        ASSERT_TRUE(h.hard);
        // The fallback 99 is no operator code used here. With 0 as fallback, a message lacking the
        // operator would pass for kIs, whose code is 0.
        EXPECT_EQ(h.message.getU32(kOperator, 99), c.code);
        EXPECT_EQ(h.message.getU32(kIPv4, 0), c.address);
        EXPECT_EQ(h.message.getU32(kPrefix, 0), c.prefix);
    }

    // A network field packs address and mask into its own two fields.
    auto network = readDescribedType("{c:[{type:'network',name:'a',id:'u4',maskid:'u5',hardfilter:1}]}");
    Hard h = testOf(network->slot("a")->getFilter(), kIn, "10.1.0.0/16");
    ASSERT_TRUE(h.hard);
    EXPECT_EQ(h.message.getU32(kOperator, 99), 6u);
    EXPECT_EQ(h.message.getU32(kNetworkAddress, 0), ipv4(10, 1, 0, 0));
    EXPECT_EQ(h.message.getU32(kNetworkMask, 0), ipv4(255, 255, 0, 0));
}

}  // namespace
