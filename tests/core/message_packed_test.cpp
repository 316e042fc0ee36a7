// Message arrays read from the flat form stay packed until looked at: every
// way of looking (refs, copies, equality, dump, edit, merge, writing out) must
// see the same value an array taken apart at once would give.
#include <gtest/gtest.h>

#include "core/message.h"
#include "core/msgnames.h"
#include "tests/core/message_bytes.h"

#include <vector>

using namespace zq;

namespace {

typedef std::vector<unsigned char> Bytes;

message_array_id const Objs(0xFE0001);

vector<flat_message> records(unsigned n, unsigned seed)
{
    vector<flat_message> v;
    for (unsigned i = 0; i < n; ++i) {
        message r;
        r.set(u32_id(1), seed + i);
        r.set(string_id(2), string(i % 7, char('a' + i % 26)));
        v.push_back(flat_message(r));
    }
    v.push_back(flat_message());  // an empty element
    return v;
}

// The source of the packed copy: a reply with records and other fields.
message reply(unsigned seed = 0)
{
    message m;
    m.set(u32_id(9), 77u);
    m.set(string_id(10), string("name"));
    m.set(Objs, records(40, seed));
    return m;
}

// The same reply read back, its message array never looked at.
message readBack(message const& source)
{
    message m;
    Bytes in = flat(source);
    EXPECT_TRUE(read(m, in));
    return m;
}

}  // namespace

TEST(MessagePacked, WritingOutUnlookedArrayGivesTheSameBytesAndBound)
{
    message source = reply();
    Bytes in = flat(source);
    message m = readBack(source);
    EXPECT_EQ(flat(m), in);
    EXPECT_EQ(m.flatSize(), source.flatSize());
    // A copy of a read message is written out the same way.
    message copy(m);
    EXPECT_FALSE(copy.sharesBody(m));
    EXPECT_EQ(flat(copy), in);
    // And so is one whose array was looked at in between.
    EXPECT_EQ(m.countMessageArray(Objs), 41u);
    EXPECT_EQ(flat(m), in);
    EXPECT_EQ(m.flatSize(), source.flatSize());
}

TEST(MessagePacked, EveryAccessSeesTheElements)
{
    message source = reply(5);
    vector<flat_message> const want = records(40, 5);
    message const m = readBack(source);
    EXPECT_TRUE(m.has(Objs));
    EXPECT_EQ(m.countMessageArray(Objs), want.size());
    message const other = readBack(source);
    EXPECT_EQ(other.getMessageArray(Objs), want);
    message const third = readBack(source);
    vector<flat_message> const& ref = third.getMessageArrayRef(Objs);
    ASSERT_EQ(ref.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ref[i], want[i]) << i;
        EXPECT_EQ(message(ref[i]).get(u32_id(1)), i < 40 ? 5 + i : 0u) << i;
    }
    // The dump of an array never looked at matches the one of an array that was.
    message const fourth = readBack(source);
    message const fifth = readBack(source);
    (void)fifth.getMessageArrayRef(Objs);
    EXPECT_EQ(dumpText(fourth), dumpText(fifth));
}

TEST(MessagePacked, EqualityBetweenPackedAndTakenApartArrays)
{
    message source = reply();
    message changed = reply();
    vector<flat_message> objs = records(40, 0);
    objs[17][objs[17].size() - 1] ^= 1;  // one byte apart in one element
    changed.set(Objs, objs);

    // Both packed.
    EXPECT_EQ(readBack(source), readBack(source));
    EXPECT_TRUE(readBack(source).matches(readBack(source)));
    EXPECT_NE(readBack(source), readBack(changed));
    EXPECT_FALSE(readBack(changed).matches(readBack(source)));
    // One packed, one taken apart.
    EXPECT_EQ(readBack(source), source);
    EXPECT_EQ(source, readBack(source));
    EXPECT_NE(readBack(changed), source);
    message taken = readBack(source);
    (void)taken.getMessageArrayRef(Objs);
    EXPECT_EQ(readBack(source), taken);
    EXPECT_NE(taken, readBack(changed));
}

TEST(MessagePacked, CopiesAndEditsStayIndependent)
{
    message source = reply();
    message m = readBack(source);
    message copy(m);
    copy.editMessageArray(Objs).push_back(flat_message(source));
    EXPECT_EQ(copy.countMessageArray(Objs), 42u);
    EXPECT_EQ(m.countMessageArray(Objs), 41u);
    EXPECT_EQ(m, source);

    // An edit of the packed array itself is kept and written out.
    vector<flat_message>& edited = m.editMessageArray(Objs);
    edited.erase(edited.begin());
    message again;
    Bytes out = flat(m);
    ASSERT_TRUE(read(again, out));
    EXPECT_EQ(again.countMessageArray(Objs), 40u);
    EXPECT_EQ(again.getMessageArrayRef(Objs)[0], records(40, 0)[1]);

    // Merge copies the packed field into a message that has its own fields.
    message target;
    target.set(u32_id(50), 1u);
    message packed = readBack(source);
    target.merge(packed);
    EXPECT_EQ(target.getMessageArray(Objs), records(40, 0));
    EXPECT_EQ(packed.getMessageArray(Objs), records(40, 0));
}

TEST(MessagePacked, RepeatedAndEmptyArrays)
{
    // The same array twice in one input, and again in a later read into the
    // same message: the last one read is the value.
    message first = reply(0);
    message second = reply(100);
    Bytes one = flat(first);
    Bytes two = flat(second);
    Bytes both = one;
    both.insert(both.end(), two.begin() + 2, two.end());
    message m;
    ASSERT_TRUE(read(m, both));
    EXPECT_EQ(m.getMessageArray(Objs), records(40, 100));
    ASSERT_TRUE(read(m, one));
    EXPECT_EQ(m.getMessageArray(Objs), records(40, 0));
    ASSERT_TRUE(read(m, two));
    ASSERT_TRUE(read(m, one));
    EXPECT_EQ(m.getMessageArray(Objs), records(40, 0));

    message empty;
    empty.set(Objs, vector<flat_message>());
    message e;
    ASSERT_TRUE(read(e, flat(empty)));
    EXPECT_TRUE(e.has(Objs));
    EXPECT_EQ(e.countMessageArray(Objs), 0u);
    EXPECT_EQ(flat(e), flat(empty));
}

TEST(MessagePacked, TruncatedArrayKeepsTheElementsBeforeTheFault)
{
    message source;
    source.set(Objs, records(3, 0));
    Bytes in = flat(source);
    // Cut inside the last record's bytes: three whole records are kept, the
    // fourth (the empty one) and its length are lost with the cut.
    Bytes cut(in.begin(), in.end() - 3);
    message m;
    EXPECT_FALSE(read(m, cut));
    vector<flat_message> const& got = m.getMessageArrayRef(Objs);
    ASSERT_EQ(got.size(), 4u);
    vector<flat_message> want = records(3, 0);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2].size(), 0u);
    EXPECT_EQ(got[3].size(), 0u);
}
