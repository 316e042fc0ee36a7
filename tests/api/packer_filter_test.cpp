// Hard filters made with the field's own member packer: which tests the
// device gets, and the exact message each one carries.
#include <gtest/gtest.h>

#include <vector>

#include "api/packer/members.h"
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "core/convert/suffix.h"
#include "core/enum.h"

namespace {

using namespace filterOp;
using zq::message;

std::vector<unsigned char> flat(message const& m)
{
    vector<unsigned char> v;
    m.flattenToVector(v);
    return std::vector<unsigned char>(v.begin(), v.end());
}

std::vector<unsigned> operators(IFilter* f)
{
    vector<unsigned> ops;
    f->getOperators(ops);
    return std::vector<unsigned>(ops.begin(), ops.end());
}

// The message of a test, or an empty optional-like marker when the test does
// not go to the device.
bool deviceMessage(IFilterTest* test, message& out)
{
    // out is written just when the result is true, so a caller that passes a used message still
    // finds the old content there after false.
    IHardFilterTest* hard = queryInterface<IHardFilterTest>(test, iid::HardFilterTest);
    if (!hard)
        return false;
    out = hard->getFilterMessage();
    return true;
}

// A prefix field written as two u32 fields, address and mask.
IMemberPacker* prefixPacker(uint32_t offset = 0)
{
    return createNumberPairPacker(member(offset, mbr_type_NumberPair()), 0xFE0010, 0xFE0011, kNoField);
}

TEST(HardFilters, PrefixInAndIsCarryTheValueAsTheFieldsPackerWritesIt)
{
    struct {
        unsigned op;
        char const* text;
        // Field 0x08FE0017 carries the operator's code: 6 for kIn, 0 for kIs and, for the
        // addresses further down, 7 for kContains.
        unsigned code;
        unsigned address, mask;  // network order
    } cases[] = {
        {kIn, "10.0.0.0/8", 6, 0x0000000A, 0x000000FF},
        {kIs, "192.168.1.0/24", 0, 0x0001A8C0, 0x00FFFFFF},
        {kIn, "10.1.2.3", 6, 0x0302010A, 0xFFFFFFFF},
    };
    for (auto const& c : cases) {
        Reference<IFilter> f = ipPrefixFilter(member(0, mbr_type_NumberPair()), prefixPacker());
        Reference<IFilterTest> t = f->createTest(c.op, c.text);
        ASSERT_TRUE(t) << c.text;
        message got;
        ASSERT_TRUE(deviceMessage(t, got)) << c.text;
        message expected;
        expected.setU32(0x08FE0017, c.code);
        expected.setU32(0x08FE0010, c.address);
        expected.setU32(0x08FE0011, c.mask);
        EXPECT_EQ(flat(got), flat(expected)) << c.text;
    }
}

TEST(HardFilters, WithAPackerOnlyTheDeviceOperatorsAreOffered)
{
    Reference<IFilter> soft = ipPrefixFilter(member(0, mbr_type_NumberPair()), nullptr);
    // The packer alone makes the difference between the two filters: with it the offered operators
    // shrink from six to the two that have a device code here.
    Reference<IFilter> hard = ipPrefixFilter(member(0, mbr_type_NumberPair()), prefixPacker());
    EXPECT_FALSE(soft->isHardFilter());
    EXPECT_TRUE(hard->isHardFilter());
    EXPECT_EQ(operators(soft), (std::vector<unsigned> {kIn, kIs, kNotIn, kIsNot, kContains, kContainsNot}));
    EXPECT_EQ(operators(hard), (std::vector<unsigned> {kIn, kIs}));

    message m;
    Reference<IFilterTest> softTest = soft->createTest(kIn, "10.0.0.0/8");
    EXPECT_FALSE(deviceMessage(softTest, m));
    // An operator the device has no code for stays a local test.
    Reference<IFilterTest> negated = hard->createTest(kNotIn, "10.0.0.0/8");
    ASSERT_TRUE(negated);
    EXPECT_FALSE(deviceMessage(negated, m));
    NumberPair inside {0x0302010A, 0xFFFFFFFF};
    EXPECT_FALSE(negated->matches(&inside));
    EXPECT_EQ(hard->createTest(kIn, "10.0.0.1/8"), nullptr);  // host bits set
}

TEST(HardFilters, PackerReadingAtAnOffsetGetsItsRecordAndAWrongSizeStaysLocal)
{
    // The packer reads its pair 40 bytes into the record it is given, so the test has to present
    // the value at that offset; handing it the bare pair would make it read past the end.
    Reference<IFilter> atForty = ipPrefixFilter(member(0, mbr_type_NumberPair()), prefixPacker(40));
    Reference<IFilterTest> t = atForty->createTest(kIn, "10.0.0.0/8");
    message got;
    ASSERT_TRUE(deviceMessage(t, got));
    EXPECT_EQ(got.getU32(0x08FE0010), 0x0000000Au);
    EXPECT_EQ(got.getU32(0x08FE0011), 0x000000FFu);

    // A u32 packer covers 4 bytes where the filter's value has 8. It can't carry the mask as well,
    // so the test is still made but is kept from the device.
    Reference<IFilter> wrongSize =
        ipPrefixFilter(member(0, mbr_type_NumberPair()), createU32Packer(member(0, mbr_type_generic(4)), 1));
    Reference<IFilterTest> local = wrongSize->createTest(kIn, "10.0.0.0/8");
    ASSERT_TRUE(local);
    EXPECT_FALSE(deviceMessage(local, got));

    // 0x7FFFFFF8 plus the 8 bytes of the pair is 2^31. A record of that size isn't worth building
    // for one value, so this test stays local as well.
    Reference<IFilter> farAway = ipPrefixFilter(member(0, mbr_type_NumberPair()), prefixPacker(0x7FFFFFF8));
    Reference<IFilterTest> refused = farAway->createTest(kIn, "10.0.0.0/8");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(deviceMessage(refused, got));
}

// The packer has no holder in this test besides the filter, and both are gone by the time the
// message is asked for, so the test object must keep whatever the message needs.
TEST(HardFilters, TestOutlivesItsFilterAndPacker)
{
    Reference<IFilterTest> t;
    {
        Reference<IFilter> f = ipPrefixFilter(member(0, mbr_type_NumberPair()), prefixPacker());
        t = f->createTest(kIs, "10.0.0.0/8");
    }
    message got;
    ASSERT_TRUE(deviceMessage(t, got));
    EXPECT_EQ(got.getU32(0x08FE0017), 0u);
}

// The value takes 20 bytes, 16 of address and 4 of number. Hardness and the operator list follow
// from the packer being there, yet the test made here has no device message. A caller must
// therefore ask the test, not the filter, whether it can be sent.
TEST(HardFilters, Ipv6PrefixWithAPackerIsHardButItsTestsStayLocal)
{
    Reference<IFilter> f = ipv6PrefixFilter(
        member(0, mbr_type_generic(20)), createAddr6AndU32Packer(member(0, mbr_type_generic(20)), 1, 2));
    EXPECT_TRUE(f->isHardFilter());
    EXPECT_EQ(operators(f), (std::vector<unsigned> {kIn, kIs}));
    Reference<IFilterTest> t = f->createTest(kIn, "2001:db8::/32");
    ASSERT_TRUE(t);
    message got;
    EXPECT_FALSE(deviceMessage(t, got));
}

TEST(HardFilters, AddressValuesGoAsTheAddressPackerWritesThem)
{
    static MapEntry const interfaces[] = {{3, "ether1"}, {0, nullptr}};
    Reference<IEnum> ifs = createEnum(interfaces);
    using namespace addressFlags;
    member value(0, mbr_type_generic(sizeof(AddressSuffix)));
    struct {
        unsigned op;
        char const* text;
        unsigned code;
    } cases[] = {
        {kIn, "10.0.0.0/8%ether1", 6}, {kIs, "10.0.0.0/8%ether1", 0}, {kContains, "10.0.0.0/8%ether1", 7}};
    for (auto const& c : cases) {
        Reference<IFilter> f = addressFilter(value, createAddressPacker(value, kNoField),
            addressConvertor(kIPv4 | kPrefix | kInterface, ifs, nullptr), ifs, nullptr);
        EXPECT_EQ(operators(f), (std::vector<unsigned> {kIn, kIs, kContains}));
        Reference<IFilterTest> t = f->createTest(c.op, c.text);
        ASSERT_TRUE(t);
        message got;
        ASSERT_TRUE(deviceMessage(t, got));
        message expected;
        expected.setU32(0x08FE0017, c.code);
        // With kNoField the address, prefix length and interface go into the filter message itself
        // as fields of their own, next to the operator code.
        expected.setU32(0x08FEFF20, 0x0000000A);
        expected.setU32(0x08FEFF25, 8);
        expected.setU32(0x08FEFF22, 3);
        EXPECT_EQ(flat(got), flat(expected)) << c.op;
    }

    // The nested form of the same packer: the value in one message field.
    Reference<IFilter> nested = addressFilter(value, createAddressPacker(value, 0xFE0040),
        addressConvertor(kIPv4 | kPrefix | kInterface, ifs, nullptr), ifs, nullptr);
    Reference<IFilterTest> t = nested->createTest(kIn, "10.0.0.0/8");
    message got;
    ASSERT_TRUE(deviceMessage(t, got));
    message inner(got.getMessageRef(0x28FE0040));
    EXPECT_EQ(inner.getU32(0x08FEFF20), 0x0000000Au);
    EXPECT_EQ(inner.getU32(0x08FEFF25), 8u);
    // The text names no interface, and the field is then left out instead of being sent as 0.
    EXPECT_FALSE(inner.hasU32(0x08FEFF22));
}

TEST(HardFilters, AddressFilterWithoutPackerOffersEverythingAndSendsNothing)
{
    using namespace addressFlags;
    member value(0, mbr_type_generic(sizeof(AddressSuffix)));
    Reference<IFilter> f =
        addressFilter(value, addressConvertor(kIPv4 | kPrefix, nullptr, nullptr), nullptr, nullptr);
    EXPECT_FALSE(f->isHardFilter());
    EXPECT_EQ(operators(f).size(), 6u);
    Reference<IFilterTest> t = f->createTest(kIn, "10.0.0.0/8");
    message got;
    EXPECT_FALSE(deviceMessage(t, got));
}

}  // namespace
