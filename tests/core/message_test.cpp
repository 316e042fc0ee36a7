// zq::message as a record: copy on write, the unshareable rule, the tables,
// lists and the whole-message operations.
#include <gtest/gtest.h>

#include "core/message.h"
#include "core/msgnames.h"
#include "tests/core/message_bytes.h"

#include <vector>

using namespace zq;

namespace {

constexpr u32_id A(0x0001);
constexpr u32_id B(0x0002);
constexpr string_id S(0x0001);
constexpr bool_id F1(0x0010);
constexpr bool_id F2(0x0011);

}  // namespace

TEST(Message, DefaultMessagesAreEmptyAndStayIndependent)
{
    message a, b;
    EXPECT_TRUE(a.sharesBody(b));
    EXPECT_FALSE(a.has(A));
    EXPECT_EQ(a.get(A, 7u), 7u);
    EXPECT_EQ(a.get(S, string("d")), string("d"));
    EXPECT_FALSE(a.get(F1));
    EXPECT_EQ(a.countU32Array(SYS_TO), 0u);
    addr6 zero = a.get(addr6_id(3));
    for (unsigned char byte : zero.bytes)
        EXPECT_EQ(byte, 0);

    a.set(A, 5u);
    EXPECT_FALSE(a.sharesBody(b));
    EXPECT_EQ(a.get(A), 5u);
    EXPECT_FALSE(b.has(A));
    EXPECT_EQ(message(), b);
}

TEST(Message, CopiesShareUntilChanged)
{
    message original;
    original.set(A, 1u);
    original.set(S, string("one"));
    message copy(original);
    EXPECT_TRUE(copy.sharesBody(original));

    copy.set(A, 2u);
    copy.set(S, string("two"));
    EXPECT_FALSE(copy.sharesBody(original));
    EXPECT_EQ(original.get(A), 1u);
    EXPECT_EQ(original.get(S), string("one"));
    EXPECT_EQ(copy.get(A), 2u);
    EXPECT_EQ(copy.get(S), string("two"));

    message assigned;
    assigned = original;
    EXPECT_TRUE(assigned.sharesBody(original));
    assigned.eraseU32(A);
    EXPECT_TRUE(original.has(A));
    EXPECT_FALSE(assigned.has(A));
}

TEST(Message, WritableReferenceMakesTheBodyUnshareable)
{
    message original;
    unsigned& ref = original.editU32(A);
    ref = 10;
    message copy(original);
    EXPECT_FALSE(copy.sharesBody(original));
    message assigned;
    assigned = original;
    EXPECT_FALSE(assigned.sharesBody(original));

    copy.set(A, 20u);
    EXPECT_EQ(original.get(A), 10u);
    ref = 30;  // still points into the original's private body
    EXPECT_EQ(original.get(A), 30u);
    EXPECT_EQ(copy.get(A), 20u);
    EXPECT_EQ(assigned.get(A), 10u);

    // The clone is shareable again.
    message second(copy);
    EXPECT_TRUE(second.sharesBody(copy));
}

// A message read from the wire and routed in place is handed to its
// listeners shared: after allowSharing copies share the body, and a change
// to either side still leaves the other as it was.
TEST(Message, AllowSharingLetsCopiesShareUntilTheNextEdit)
{
    message sent;
    sent.set(A, 1u);
    sent.set(raw_id(3), bytes(40000, 7));
    vector<unsigned char> flat;
    sent.flattenToVector(flat);
    message read;
    ASSERT_TRUE(read.unflatten(flat.data(), unsigned(flat.size())));
    read.editU32Array(SYS_TO.key()).push_back(9);
    read.allowSharing();
    message copy(read);
    EXPECT_TRUE(copy.sharesBody(read));
    EXPECT_EQ(copy.getRawRef(raw_id(3).key()).size(), 40000u);

    copy.set(A, 2u);
    EXPECT_FALSE(copy.sharesBody(read));
    EXPECT_EQ(read.get(A), 1u);
    read.editRaw(raw_id(3).key())[0] = 8;
    EXPECT_EQ(copy.getRawRef(raw_id(3).key())[0], 7);
    // An edit makes the body private again.
    message later(read);
    EXPECT_FALSE(later.sharesBody(read));
    // The empty body is everyone's and stays shareable.
    message empty;
    empty.allowSharing();
    EXPECT_TRUE(message(empty).sharesBody(message()));
}

TEST(Message, EditThroughEveryTypeIsIsolatedFromCopies)
{
    message m;
    m.editString(S) = "text";
    m.editU32Array(SYS_TO.key()).push_back(4);
    message copy(m);
    copy.editString(S) = "other";
    copy.editU32Array(SYS_TO.key()).push_back(5);
    EXPECT_EQ(m.get(S), string("text"));
    EXPECT_EQ(m.countU32Array(SYS_TO.key()), 1u);
    EXPECT_EQ(copy.countU32Array(SYS_TO.key()), 2u);
}

TEST(Message, SameNumberWithTwoTypesIsTwoFields)
{
    message m;
    m.set(u32_id(0xFE0001), 3u);
    m.set(string_id(0xFE0001), string("x"));
    m.set(u32_array_id(0xFE0001), vector<unsigned> {1, 2});
    EXPECT_EQ(m.get(u32_id(0xFE0001)), 3u);
    EXPECT_EQ(m.get(string_id(0xFE0001)), string("x"));
    m.erase(u32_id(0xFE0001));
    EXPECT_FALSE(m.has(u32_id(0xFE0001)));
    EXPECT_TRUE(m.has(string_id(0xFE0001)));
    EXPECT_TRUE(m.has(u32_array_id(0xFE0001)));
}

TEST(Message, KeysFromNumbersAndFromFullIds)
{
    // A wrapper built from a full id (type bits present) names the same field.
    message m;
    m.setU32(0x08FF0006, 9);
    EXPECT_EQ(m.get(SYS_REQID), 9u);
    EXPECT_EQ(m.getU32(0xFF0006), 9u);
    EXPECT_EQ(SYS_TO.key(), 0x88FF0001u);
    EXPECT_EQ(SYS_ERRSTR.key(), 0x20FF0009u);
    EXPECT_EQ(SYS_REPLYEXP.key(), 0x00FF0005u);
}

TEST(Message, U32TableGrowsAtTheSixthEntryAndReusesDeletedSlots)
{
    message m;
    EXPECT_EQ(m.u32TableCapacity(), 0u);
    for (unsigned i = 1; i <= 5; ++i)
        m.setU32(i, i);
    EXPECT_EQ(m.u32TableCapacity(), 11u);
    m.setU32(6, 6);
    EXPECT_EQ(m.u32TableCapacity(), 22u);
    for (unsigned i = 7; i <= 12; ++i)
        m.setU32(i, i);
    EXPECT_EQ(m.u32TableCapacity(), 22u);
    for (unsigned i = 1; i <= 12; ++i)
        EXPECT_EQ(m.getU32(i), i);

    // Growth checks the load also when the key is already there.
    message full;
    for (unsigned i = 1; i <= 5; ++i)
        full.setU32(i, i);
    full.setU32(1, 100);
    EXPECT_EQ(full.u32TableCapacity(), 22u);

    // Keys 11 and 22 (u32 keys 0x0800000B...) share a home slot; a deleted
    // slot is taken by the next insert that passes it.
    message probe;
    unsigned k1 = U32Type | 0, k2 = k1 + 11, k3 = k1 + 22;
    unsigned home = k1 % 11;
    ASSERT_EQ(k2 % 11, home);
    ASSERT_EQ(k3 % 11, home);
    probe.setU32(k1, 1);
    probe.setU32(k2, 2);
    EXPECT_EQ(u32SlotOrder(probe), (std::vector<unsigned> {k1, k2}));
    probe.eraseU32(k1);
    EXPECT_FALSE(probe.hasU32(k1));
    EXPECT_TRUE(probe.hasU32(k2));  // look-up probes past the deleted slot
    probe.setU32(k3, 3);
    EXPECT_EQ(u32SlotOrder(probe), (std::vector<unsigned> {k3, k2}));
    EXPECT_EQ(probe.u32TableCapacity(), 11u);
}

TEST(Message, ChurnKeepsTheTableUsable)
{
    // Many inserts and erases leave deleted slots everywhere; look-ups must
    // still end and find exactly the live keys.
    message m;
    for (unsigned round = 0; round < 50; ++round) {
        for (unsigned i = 0; i < 5; ++i)
            m.setU32(round * 7 + i, i);
        for (unsigned i = 0; i < 5; ++i)
            m.eraseU32(round * 7 + i);
    }
    EXPECT_EQ(m.u32TableCapacity(), 11u);
    EXPECT_FALSE(m.hasU32(3));
    m.setU32(1000, 1);
    EXPECT_EQ(m.getU32(1000), 1u);
}

TEST(Message, BoolsLiveInlineUntilASecondOne)
{
    message m;
    m.set(F1, true);
    EXPECT_EQ(m.boolTableCapacity(), 0u);
    m.set(F1, false);  // the same id stays inline
    EXPECT_EQ(m.boolTableCapacity(), 0u);
    m.set(F2, true);
    EXPECT_EQ(m.boolTableCapacity(), 11u);
    EXPECT_FALSE(m.get(F1));
    EXPECT_TRUE(m.get(F2));
    EXPECT_TRUE(m.has(F1));

    message single;
    single.set(F1, true);
    single.erase(F1);
    EXPECT_FALSE(single.has(F1));
    EXPECT_FALSE(single.getBoolRef(F1.key()));
    single.set(F2, true);  // the inline slot is free again
    EXPECT_EQ(single.boolTableCapacity(), 0u);
    EXPECT_TRUE(single.get(F2));
}

TEST(Message, ScalarsAndArraysOfEveryType)
{
    message m;
    addr6 a6 = {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    m.set(u64_id(1), 0x1122334455667788ull);
    m.set(addr6_id(2), a6);
    m.set(string_id(3), string("str"));
    m.set(raw_id(4), bytes {1, 2, 3});
    message inner;
    inner.set(A, 77u);
    m.set(message_id(5), inner);
    m.set(bool_array_id(6), vector<unsigned char> {1, 0, 1});
    m.set(u64_array_id(7), vector<unsigned long long> {1, 1ull << 40});
    m.set(addr6_array_id(8), vector<addr6> {a6, a6});
    m.set(string_array_id(9), vector<string> {string("a"), string("")});
    m.set(message_array_id(10), vector<flat_message> {flat_message(inner), flat_message()});
    m.set(raw_array_id(11), vector<bytes> {bytes {9}, bytes()});

    EXPECT_EQ(m.get(u64_id(1)), 0x1122334455667788ull);
    EXPECT_EQ(m.get(addr6_id(2)), a6);
    EXPECT_EQ(m.get(string_id(3)), string("str"));
    EXPECT_EQ(m.get(raw_id(4)), (bytes {1, 2, 3}));
    EXPECT_EQ(message(m.get(message_id(5))).get(A), 77u);
    EXPECT_EQ(m.countBoolArray(bool_array_id(6)), 3u);
    EXPECT_EQ(m.getU64ArrayRef(u64_array_id(7))[1], 1ull << 40);
    EXPECT_EQ(m.countAddr6Array(addr6_array_id(8)), 2u);
    EXPECT_EQ(m.getStringArrayRef(string_array_id(9))[0], string("a"));
    EXPECT_EQ(message(m.getMessageArrayRef(message_array_id(10))[0]), inner);
    EXPECT_EQ(m.getRawArrayRef(raw_array_id(11))[0], bytes {9});

    EXPECT_TRUE(m.hasScalar(string_id(3)));
    EXPECT_FALSE(m.hasArray(string_id(3)));
    m.erase(string_id(3));
    m.erase(raw_array_id(11));
    EXPECT_FALSE(m.has(string_id(3)));
    EXPECT_FALSE(m.has(raw_array_id(11)));
    EXPECT_TRUE(m.has(raw_id(4)));
    // Absent fields read as empty values, never as a dangling reference.
    EXPECT_EQ(m.getStringRef(string_id(3)).size(), 0u);
    EXPECT_EQ(m.getRawArrayRef(raw_array_id(11)).size(), 0u);
}

TEST(Message, MergeSharesIntoAnEmptyMessageAndReplacesFields)
{
    message source;
    source.set(A, 1u);
    message target;
    target.merge(source);
    EXPECT_TRUE(target.sharesBody(source));

    message mine;
    mine.set(A, 5u);
    mine.set(B, 6u);
    mine.set(S, string("old"));
    mine.set(F1, false);
    message theirs;
    theirs.set(A, 7u);
    theirs.set(S, string("new"));
    theirs.set(F1, true);
    theirs.set(F2, true);
    theirs.set(SYS_TO, vector<unsigned> {1, 2});
    mine.merge(theirs);
    EXPECT_EQ(mine.get(A), 7u);
    EXPECT_EQ(mine.get(B), 6u);
    EXPECT_EQ(mine.get(S), string("new"));
    EXPECT_TRUE(mine.get(F1));
    EXPECT_TRUE(mine.get(F2));
    EXPECT_EQ(mine.countU32Array(SYS_TO), 2u);
    EXPECT_EQ(theirs.get(A), 7u);

    message before(mine);
    mine.merge(message());
    EXPECT_EQ(mine, before);
}

TEST(Message, EqualityAndSubsetMatch)
{
    auto build = [](bool reversed) {
        message m;
        if (reversed) {
            m.set(SYS_TO, vector<unsigned> {1, 2});
            m.set(S, string("s"));
            m.set(F2, true);
            m.set(F1, false);
            m.set(B, 300u);
            m.set(A, 1u);
        } else {
            m.set(A, 1u);
            m.set(B, 300u);
            m.set(F1, false);
            m.set(F2, true);
            m.set(S, string("s"));
            m.set(SYS_TO, vector<unsigned> {1, 2});
        }
        return m;
    };
    message a = build(false), b = build(true);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.matches(b));

    struct Change {
        char const* what;
        void (*apply)(message&);
    };
    Change const changes[] = {
        {"u32 value", [](message& m) { m.set(A, 2u); }},
        {"bool value", [](message& m) { m.set(F1, true); }},
        {"string value", [](message& m) { m.set(S, string("t")); }},
        {"string length", [](message& m) { m.set(S, string("s\0", 2)); }},
        {"array element",
            [](message& m) {
                m.set(SYS_TO, vector<unsigned> {1, 3});
            }},
        {"array length", [](message& m) { m.set(SYS_TO, vector<unsigned> {1}); }},
        {"missing u32", [](message& m) { m.erase(B); }},
        {"missing bool", [](message& m) { m.erase(F2); }},
    };
    for (Change const& c : changes) {
        message changed(a);
        c.apply(changed);
        EXPECT_NE(changed, a) << c.what;
        EXPECT_FALSE(a.matches(changed) && changed.matches(a)) << c.what;
    }

    message pattern;
    pattern.set(A, 1u);
    pattern.set(S, string("s"));
    EXPECT_TRUE(a.matches(pattern));
    EXPECT_FALSE(pattern.matches(a));
    EXPECT_NE(a, pattern);
    pattern.set(A, 9u);
    EXPECT_FALSE(a.matches(pattern));
    EXPECT_TRUE(a.matches(message()));
}

TEST(Message, EraseByMask)
{
    message m;
    m.set(u32_id(0xFE0001), 1u);
    m.set(u32_id(0xFF0006), 2u);
    m.set(bool_id(0xFE0007), true);
    m.set(string_id(0xFE0009), string("d"));
    m.set(u32_array_id(0xFF0001), vector<unsigned> {1});
    m.set(message_array_id(0xFE0002), vector<flat_message> {});

    message copy(m);
    m.eraseMasked(0x00FE0000, 0x00FF0000);  // the whole standard namespace
    EXPECT_FALSE(m.has(u32_id(0xFE0001)));
    EXPECT_FALSE(m.has(bool_id(0xFE0007)));
    EXPECT_FALSE(m.has(string_id(0xFE0009)));
    EXPECT_FALSE(m.has(message_array_id(0xFE0002)));
    EXPECT_TRUE(m.has(u32_id(0xFF0006)));
    EXPECT_TRUE(m.has(u32_array_id(0xFF0001)));
    EXPECT_TRUE(copy.has(u32_id(0xFE0001)));  // detached first

    message arrays(copy);
    arrays.eraseMasked(ArrayBit, ArrayBit);  // every array
    EXPECT_FALSE(arrays.has(u32_array_id(0xFF0001)));
    EXPECT_TRUE(arrays.has(u32_id(0xFF0006)));
    EXPECT_TRUE(arrays.has(bool_id(0xFE0007)));

    message empty;
    message other;
    empty.eraseMasked(0, 0);
    EXPECT_TRUE(empty.sharesBody(other));
}

// A field that was just looked up and is then taken away must not be found
// again, whichever way it goes; the field read afterwards is the new one.
TEST(Message, AFieldFoundAndThenRemovedIsGone)
{
    struct Case {
        char const* how;
        void (*remove)(message& m);
    };
    Case const cases[] = {
        {"erase", [](message& m) { m.erase(string_id(7)); }},
        {"erase by mask", [](message& m) { m.eraseMasked(string_id(7).key(), 0xFFFFFFFF); }},
        {"merge replacing it",
            [](message& m) {
                message other;
                other.set(string_id(7), string("merged"));
                m.merge(other);
            }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.how);
        message m;
        m.set(string_id(7), string("first"));
        m.set(string_id(8), string("second"));
        ASSERT_TRUE(m.has(string_id(7)));
        EXPECT_EQ(m.getStringRef(string_id(7).key()), "first");
        c.remove(m);
        if (m.has(string_id(7)))
            EXPECT_EQ(m.get(string_id(7)), "merged");
        EXPECT_EQ(m.get(string_id(8)), "second");
        m.set(string_id(7), string("again"));
        EXPECT_EQ(m.get(string_id(7)), "again");
    }
}

// Keys 64 apart share the quick test of a missing field: a present field
// must never hide, or stand for, its neighbour; nor may a copy's change.
TEST(Message, FieldsThatShareTheMissingTestStayApart)
{
    message m;
    m.set(string_id(1), string("one"));
    EXPECT_FALSE(m.has(string_id(65)));
    EXPECT_FALSE(m.has(string_id(129)));
    m.set(string_id(65), string("sixty-five"));
    EXPECT_EQ(m.get(string_id(1)), "one");
    EXPECT_EQ(m.get(string_id(65)), "sixty-five");
    m.erase(string_id(1));
    EXPECT_FALSE(m.has(string_id(1)));
    EXPECT_EQ(m.get(string_id(65)), "sixty-five");

    message copy(m);
    EXPECT_EQ(copy.get(string_id(65)), "sixty-five");
    copy.set(string_id(65), string("changed"));
    EXPECT_EQ(m.get(string_id(65)), "sixty-five");
    EXPECT_EQ(copy.get(string_id(65)), "changed");

    message read {flat_message(copy)};
    EXPECT_EQ(read.get(string_id(65)), "changed");
    EXPECT_FALSE(read.has(string_id(1)));
}
