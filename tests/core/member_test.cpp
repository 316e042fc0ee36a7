// Typed member values: descriptors, counting, the pair encoding.
#include <gtest/gtest.h>

#include "core/member.h"
#include "core/string.h"
#include "core/vector.h"

#include <stdint.h>
#include <string.h>

namespace {

string bytesOf(std::initializer_list<unsigned char> b)
{
    return string(reinterpret_cast<char const*>(b.begin()), uint32_t(b.size()));
}

}  // namespace

TEST(Member, SizesFollowTheBuild)
{
    EXPECT_EQ(mbr_type_string()->size, sizeof(string));
    EXPECT_EQ(mbr_type_Raw()->size, sizeof(vector<unsigned char>));
    EXPECT_EQ(mbr_type_Array()->size, sizeof(vector<unsigned>));
    EXPECT_EQ(mbr_type_BigArray()->size, sizeof(vector<uint64_t>));
    EXPECT_EQ(mbr_type_NumberPair()->size, 8u);
    EXPECT_EQ(mbr_type_generic(6)->size, 6u);
}

TEST(Member, GenericDescriptorsAreOnePerSize)
{
    EXPECT_EQ(mbr_type_generic(4), mbr_type_generic(4));
    EXPECT_EQ(mbr_type_generic(40), mbr_type_generic(40));
    EXPECT_EQ(mbr_type_generic(31), mbr_type_generic(31));
    EXPECT_EQ(mbr_type_generic(32), mbr_type_generic(32));
    EXPECT_NE(mbr_type_generic(4), mbr_type_generic(40));
    EXPECT_NE(mbr_type_generic(40), mbr_type_generic(41));
}

TEST(Member, GenericValueTakesOnlyItsExactLength)
{
    unsigned char record[8] = {0, 0, 1, 2, 3, 4, 0, 0};
    member m(2, mbr_type_generic(4));
    EXPECT_EQ(m.get(record), bytesOf({1, 2, 3, 4}));
    for (string const& wrong : {bytesOf({9, 9, 9}), bytesOf({9, 9, 9, 9, 9}), string()}) {
        m.set(record, wrong);
        EXPECT_EQ(m.get(record), bytesOf({1, 2, 3, 4}));
    }
    m.set(record, bytesOf({5, 6, 7, 8}));
    EXPECT_EQ(memcmp(record, "\0\0\5\6\7\10\0\0", 8), 0);
}

TEST(Member, NumberPair)
{
    uint32_t pair[2] = {1, 2};
    member m(0, mbr_type_NumberPair());
    EXPECT_EQ(m.get(pair), bytesOf({0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));

    struct Case {
        string in;
        uint32_t first, second;
    } const cases[] = {
        {bytesOf({4, 0, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}), 0x12345678, 0xDEADBEEF},
        // A length prefix that does not fit: the whole string is the first part.
        {bytesOf({9, 0, 1, 2}), 0x02010009, 0},
        // Two bytes or fewer: the whole string is the first part.
        {bytesOf({7, 0}), 7, 0},
        {string(), 0, 0},
        // Short parts: the missing high bytes read as zero.
        {bytesOf({1, 0, 0xAB, 0xCD}), 0xAB, 0xCD},
    };
    for (Case const& c : cases) {
        m.set(pair, c.in);
        EXPECT_EQ(pair[0], c.first);
        EXPECT_EQ(pair[1], c.second);
    }
}

TEST(Member, ArraysAndRaw)
{
    struct Record {
        vector<unsigned> words;
        vector<uint64_t> big;
        vector<unsigned char> raw;
        string text;
    } r;
    member words(offsetof(Record, words), mbr_type_Array());
    member big(offsetof(Record, big), mbr_type_BigArray());
    member raw(offsetof(Record, raw), mbr_type_Raw());
    member text(offsetof(Record, text), mbr_type_string());

    words.set(&r, bytesOf({1, 0, 0, 0, 2, 0, 0, 0, 3, 3}));  // 10 bytes: 2 elements
    ASSERT_EQ(r.words.size(), 2u);
    EXPECT_EQ(r.words[0], 1u);
    EXPECT_EQ(r.words[1], 2u);
    EXPECT_EQ(words.get(&r), bytesOf({1, 0, 0, 0, 2, 0, 0, 0}));

    big.set(&r, bytesOf({1, 0, 0, 0, 0, 0, 0, 1, 5}));
    ASSERT_EQ(r.big.size(), 1u);
    EXPECT_EQ(r.big[0], 0x0100000000000001ull);
    big.set(&r, string());
    EXPECT_EQ(r.big.size(), 0u);

    raw.set(&r, bytesOf({0, 1, 0}));
    EXPECT_EQ(r.raw, (vector<unsigned char> {0, 1, 0}));
    EXPECT_EQ(raw.get(&r), bytesOf({0, 1, 0}));

    text.set(&r, string("a\0b", 3));
    EXPECT_EQ(r.text, string("a\0b", 3));
    EXPECT_EQ(text.get(&r), string("a\0b", 3));
}

TEST(Member, StringArrays)
{
    vector<string> texts;
    texts.push_back("ether1");
    texts.push_back("");
    texts.push_back(string("a\0b", 3));
    member m(0, mbr_type_StringArray());
    string bytes = m.get(&texts);
    EXPECT_EQ(bytes, string("\x06\0\0\0ether1\0\0\0\0\x03\0\0\0a\0b", 21));
    vector<string> back;
    back.push_back("old");
    m.set(&back, bytes);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], string("ether1"));
    EXPECT_EQ(back[2], string("a\0b", 3));
    // Bytes cut short keep the texts before the cut.
    m.set(&back, bytes.substr(0, 17));
    EXPECT_EQ(back.size(), 2u);
    m.set(&back, string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(back.size(), 0u);
}

TEST(Member, CountingAndAssignment)
{
    member_type* t = mbr_type_generic(12);
    int before = t->count;
    {
        member a(0, t);
        EXPECT_EQ(t->count, before + 1);
        member b;
        init(b, a);
        EXPECT_EQ(t->count, before + 2);
        assign(b, b);
        EXPECT_EQ(t->count, before + 2);
        destroy(b);
        init(b);
        EXPECT_EQ(t->count, before + 1);
    }
    EXPECT_EQ(t->count, before);

    // A composite descriptor lives exactly as long as members refer to it.
    member x(0, mbr_type_generic(4));
    member y(4, mbr_type_generic(4));
    member c = compositeMember(x, y);
    EXPECT_EQ(c.type->count, 1);
    c = c;  // self-assignment keeps it alive
    assign(c, c);
    EXPECT_EQ(c.type->count, 1);
    uint32_t rec[2] = {1, 2};
    EXPECT_EQ(c.get(rec), member(0, mbr_type_NumberPair()).get(rec));
    member d(c);
    EXPECT_EQ(c.type->count, 2);
    c = member();
    EXPECT_EQ(d.type->count, 1);
}

TEST(Member, CompositeOfThree)
{
    struct Record {
        uint32_t a;
        uint16_t b;
        string c;
    } r = {0x11223344, 0x5566, string("xy")};
    member c = compositeMember(member(offsetof(Record, a), mbr_type_generic(4)),
        member(offsetof(Record, b), mbr_type_generic(2)), member(offsetof(Record, c), mbr_type_string()));
    string bytes = c.get(&r);
    // a's 4 bytes, then the pair of b's 2 bytes and c's text.
    EXPECT_EQ(bytes, bytesOf({4, 0, 0x44, 0x33, 0x22, 0x11, 2, 0, 0x66, 0x55, 'x', 'y'}));

    Record other = {0, 0, string()};
    c.set(&other, bytes);
    EXPECT_EQ(other.a, r.a);
    EXPECT_EQ(other.b, r.b);
    EXPECT_EQ(other.c, r.c);
}
