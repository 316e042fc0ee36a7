// Wrapping convertors, array accessors and the array convertor.
#include <gtest/gtest.h>

#include <stddef.h>

#include <vector>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/number.h"
#include "core/convert/address.h"
#include "core/convert/text.h"
#include "core/convert/wrap.h"
#include "core/listener.h"
#include "core/member.h"
#include "tests/support/virtual_timers.h"

namespace {

// Describes a field by its byte offset, so a convertor can find it from a pointer to the whole
// struct. The fields it is used for here are four bytes wide.
member at(size_t offset) { return member(uint32_t(offset), mbr_type_generic(4)); }

// The convertor is told where value is but not where present is, so the order of these two fields
// matters.
struct Optional {
    uint8_t present;
    uint32_t value;
};

TEST(Wrappers, OptionalAndSetOnly)
{
    Reference<IConvertor> c =
        optionalConvertor(at(offsetof(Optional, value)), numberConvertor(10, 0, 100, 0, 0), true);
    Optional v {1, 42};
    EXPECT_EQ(c->toString(&v), "42");
    EXPECT_TRUE(c->isValid(""));
    // Empty text clears the flag, and an absent value then shows as empty and sorts before a
    // present one.
    c->fromString(&v, "");
    EXPECT_EQ(v.present, 0);
    EXPECT_EQ(c->toString(&v), "");
    Optional w {1, 3};
    EXPECT_TRUE(c->less(&v, &w));
    EXPECT_FALSE(c->less(&w, &v));

    // Has no flag to use, so 0 itself means "not set": it shows as empty text, and empty text
    // reads back as 0.
    Reference<IConvertor> setOnly = setOnlyConvertor(numberConvertor(10, 0, 100, 0, 0));
    uint32_t n = 0;
    EXPECT_EQ(setOnly->toString(&n), "");
    n = 5;
    setOnly->fromString(&n, "");
    EXPECT_EQ(n, 0u);
}

struct Two {
    uint32_t a;
    uint32_t b;
};

TEST(Wrappers, DoubleFieldAndAlternatives)
{
    Reference<IConvertor> c = doubleFieldConvertor(at(offsetof(Two, a)), numberConvertor(10, 0, 1000, 0, 0),
        at(offsetof(Two, b)), numberConvertor(10, 0, 1000, 0, 0), "/");
    Two v {1, 2};
    c->fromString(&v, "7");
    EXPECT_EQ(v.a, 7u);
    EXPECT_EQ(v.b, 2u);  // an empty second part is no number: left alone
    EXPECT_EQ(c->toString(&v), "7/2");

    // Number form and address form on two members.
    vector<member> members;
    // Members and forms are matched by index: the number form works on a and the address form on
    // b.
    members.push_back(at(offsetof(Two, a)));
    members.push_back(at(offsetof(Two, b)));
    vector<Reference<IConvertor>> forms;
    forms.push_back(numberConvertor(10, 0, 1000, 0, 0));
    forms.push_back(ipAddressConvertor(false));
    Reference<IConvertor> alt = altConvertor(members, forms);
    Two x {5, 0};
    // The text is no decimal number, so it goes to the address form. The 5 in a is zeroed as well,
    // since without a selector the non-zero member tells which form is in use.
    alt->fromString(&x, "10.0.0.1");
    EXPECT_EQ(x.a, 0u);
    EXPECT_NE(x.b, 0u);
    EXPECT_EQ(alt->toString(&x), "10.0.0.1");
    EXPECT_EQ(alt->getDescription(), "decimal number in range [0;1000] or non zero ip address");
    // One order across the alternatives: by the alternative used.
    Two num {900, 0}, addr {0, 0};
    alt->fromString(&addr, "1.2.3.4");
    Two small {9, 0};
    EXPECT_TRUE(alt->less(&small, &num));
    EXPECT_TRUE(alt->less(&num, &addr));
    EXPECT_FALSE(alt->less(&addr, &num));

    struct Selected {
        uint32_t a, b, selector;
    };
    // With a selector, 7 marks the first form and 8 the second. The value 99 matches neither, so
    // nothing counts as set, yet toString still falls back to the first form and shows a. Reading
    // an address stores 8 and leaves a at 4, because the selector now tells which member counts.
    Reference<IConvertor> sel = altConvertor(at(offsetof(Selected, selector)), members, forms, {7, 8});
    Selected s {4, 0, 99};
    EXPECT_FALSE(sel->isSet(&s));
    EXPECT_EQ(sel->toString(&s), "4");
    sel->fromString(&s, "1.2.3.4");
    EXPECT_EQ(s.selector, 8u);
    EXPECT_EQ(s.a, 4u);
}

TEST(Wrappers, TristateAndAffixes)
{
    struct Tri {
        uint32_t value;
        uint8_t negated;
    };
    Reference<IConvertor> t = tristateConvertor(yesNoConvertor());
    Tri yes {1, 1}, no {0, 0};
    EXPECT_EQ(t->toString(&yes), "!yes");
    EXPECT_TRUE(t->less(&no, &yes));
    EXPECT_FALSE(t->less(&yes, &no));
    // The prefix is left out along with an unset number, so 0 gives an empty text and not "#". The
    // postfix below is added even to an empty text.
    Reference<IConvertor> pre = prefixConvertor(at(0), numberConvertor(10, 0, 100, 0, 0), "#", true);
    uint32_t n = 0;
    EXPECT_EQ(pre->toString(&n), "");
    n = 3;
    EXPECT_EQ(pre->toString(&n), "#3");
    Reference<IConvertor> post = postfixConvertor(textConvertor(0, UINT32_MAX, false), " ms");
    string empty;
    EXPECT_EQ(post->toString(&empty), " ms");
}

struct Counter : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// Age is uptime minus stamp: 100 - 10 = 90 s. A stamp ahead of the uptime shows its distance, 3 s,
// where an unsigned difference would wrap to a huge age. Order goes by age, so the larger stamp 95
// comes before 10.
TEST(Wrappers, AgeTextOrderAndTimer)
{
    resetDeviceClock();
    setUptime(100);
    Reference<IConvertor> c = ageConvertor(1);
    uint32_t never = 0xFFFFFFFF, old = 10, fresh = 95, future = 103;
    EXPECT_EQ(c->toString(&never), "");
    EXPECT_EQ(c->toString(&old), "00:01:30");
    EXPECT_EQ(c->toString(&future), "00:00:03");
    EXPECT_TRUE(c->less(&fresh, &old));
    EXPECT_TRUE(c->less(&old, &never));  // "never" is the oldest
    EXPECT_FALSE(c->less(&never, &never));

    // Declared outside the block so that it outlives the convertor and can show what the convertor
    // leaves behind.
    VirtualTimers timers;
    {
        Reference<IConvertor> ticking = ageConvertor(100);
        EXPECT_EQ(timers.size(), 0u);  // no listener, no timer
        Reference<Counter> a = new Counter(), b = new Counter();
        ticking->getNotifier()->addListener(a);
        // The second listener shares the timer that the first one started.
        ticking->getNotifier()->addListener(b);
        EXPECT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers.untilNext(), 1000u);
        // The timer fires at 1000 and 2000, so each listener is called twice, and the next call
        // would be due at 3000.
        timers.advance(2500);
        EXPECT_EQ(a->calls, 2);
        EXPECT_EQ(b->calls, 2);
        EXPECT_EQ(timers.size(), 1u);  // armed again while listeners remain
        ticking->getNotifier()->removeListener(a);
        ticking->getNotifier()->removeListener(b);
        EXPECT_EQ(timers.size(), 0u);
        // Left registered on purpose: the timer is running when the block ends, so the convertor's
        // destruction has to cancel it.
        ticking->getNotifier()->addListener(a);
    }
    EXPECT_EQ(timers.size(), 0u);  // a destroyed convertor leaves no timer
}

TEST(ArrayAccessors, Layouts)
{
    // The 7 is the value that construct() gives a new element.
    Reference<IArrayAccessor> plain = arrayAccessor(7);
    uint32_t e = 0;
    plain->construct(&e);
    EXPECT_EQ(e, 7u);

    Reference<IArrayAccessor> bits = bitSetArrayAccessor();
    // The first word holds the plain bits and the second the negated ones. Only the first is
    // counted, so bit 4, set in both, adds one and the total is 2.
    uint32_t words[2] = {(1u << 1) | (1u << 4), 1u << 4};
    EXPECT_EQ(bits->count(words), 2u);
    std::vector<uint32_t> got;
    for (unsigned i = 0; i < 3; ++i) {
        bits->elementAt(words, i, &e);
        got.push_back(e);
    }
    EXPECT_EQ(got, (std::vector<uint32_t> {1, 4, 5}));  // past the end: highest + 1
    // 36 modulo 32 is bit 4, already set in the first word, so the visible change is its removal
    // from the second. A bit that is added can't stay negated as well.
    uint32_t bit = 36;
    bits->append(words, &bit);  // modulo 32
    EXPECT_EQ(words[0], (1u << 1) | (1u << 4));
    EXPECT_EQ(words[1], 0u);  // and cleared from the negated word

    Reference<IArrayAccessor> tri = tristateSetArrayAccessor();
    // Here both words are listed, plain bits before negated ones: 0x1 gives value 0, and 0x4 gives
    // value 2 with the negated flag.
    uint32_t tw[2] = {0x1, 0x4};
    NegatableElement n {};
    ASSERT_EQ(tri->count(tw), 2u);
    tri->elementAt(tw, 0, &n);
    EXPECT_EQ(n.value, 0u);
    EXPECT_FALSE(n.negated);
    tri->elementAt(tw, 1, &n);
    EXPECT_EQ(n.value, 2u);
    EXPECT_TRUE(n.negated);

    Reference<IArrayAccessor> lists = addressArrayAccessor();
    // One index runs through both lists in turn, so index 2 is the first entry of the second list,
    // whose entries count as negated.
    vector<uint32_t> two[2] = {{10, 11}, {20}};
    ASSERT_EQ(lists->count(two), 3u);
    lists->elementAt(two, 2, &n);
    EXPECT_EQ(n.value, 20u);
    EXPECT_TRUE(n.negated);
    lists->elementAt(two, 3, &n);  // out of range: unchanged
    EXPECT_EQ(n.value, 20u);

    Reference<IArrayAccessor> pairs = wordPairArrayAccessor();
    vector<uint32_t> pw[2] = {{1, 2}, {9}};
    NumberPair p {};
    pairs->elementAt(pw, 1, &p);
    EXPECT_EQ(p.first, 2u);
    EXPECT_EQ(p.second, 0u);  // missing in the second list
}

TEST(ArrayAccessors, ArrayConvertor)
{
    // In this mode a zero element shows as nothing but keeps its separator, so {0, 5} reads ", 5"
    // and positions stay visible. Such text is not accepted as input.
    Reference<IConvertor> setOnly = arrayConvertor(arrayAccessor(0), numberConvertor(10, 0, 100, 0, 0), true);
    vector<uint32_t> v {0, 5};
    EXPECT_EQ(setOnly->toString(&v), ", 5");
    vector<uint32_t> shorter {0}, empty;
    // The first elements are equal, so the shorter array comes first.
    EXPECT_TRUE(setOnly->less(&shorter, &v));
    EXPECT_EQ(setOnly->getCategory(&empty), IConvertor::kNoCategory);
    EXPECT_FALSE(setOnly->isValid("1, 2"));

    Reference<IConvertor> strings =
        arrayConvertor(stringArrayAccessor(), textConvertor(0, UINT32_MAX, false), false);
    vector<string> s;
    s.push_back("a");
    s.push_back("b");
    EXPECT_EQ(strings->toString(&s), "a, b");
}

}  // namespace
