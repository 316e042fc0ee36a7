// The record view against the message reader on the same bytes: get-all
// replies of generated records, every truncation and corruption of them, and
// records written by hand to be hostile.
#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <string>
#include <vector>

#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "tests/api/recordview_agree.h"
#include "tests/core/message_bytes.h"

namespace {

using zq::message;

// A record with fields of every type, some of them short, some empty.
message randomRecord(std::mt19937& rng, unsigned id)
{
    message m;
    m.set(zq::STD_ID, id);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    unsigned fields = 1 + pick(14);
    for (unsigned f = 0; f < fields; ++f) {
        unsigned number = 0xFE0010 + pick(6);
        switch (pick(14)) {
        case 0:
            m.setBool(number, pick(2));
            break;
        case 1:
            m.setU32(number, pick(2) ? pick(256) : unsigned(rng()));
            break;
        case 2:
            m.setU64(zq::fieldKey(number, zq::U64Type), (unsigned long long)rng() << 32 | rng());
            break;
        case 3: {
            zq::addr6 a;
            for (auto& b : a.bytes)
                b = (unsigned char)rng();
            m.setAddr6(zq::fieldKey(number, zq::Addr6Type), a);
            break;
        }
        case 4:
            m.setString(zq::fieldKey(number, zq::StringType),
                string(pick(2) ? pick(20) : 300 + pick(50), 'a' + pick(26)));
            break;
        case 5: {
            message nested;
            nested.setU32(1, pick(1000));
            m.setMessage(zq::fieldKey(number, zq::MessageType), nested);
            break;
        }
        case 6:
            m.setRaw(zq::fieldKey(number, zq::RawType), zq::bytes(pick(40), (unsigned char)rng()));
            break;
        case 7:
            m.setBoolArray(zq::fieldKey(number, zq::BoolArrayType), vector<unsigned char>(pick(5), 1));
            break;
        case 8: {
            vector<unsigned> v;
            for (unsigned i = pick(8); i > 0; --i)
                v.push_back(rng());
            m.setU32Array(zq::fieldKey(number, zq::U32ArrayType), v);
            break;
        }
        case 9:
            m.setU64Array(zq::fieldKey(number, zq::U64ArrayType), vector<unsigned long long>(pick(4), rng()));
            break;
        case 10:
            m.setAddr6Array(
                zq::fieldKey(number, zq::Addr6ArrayType), vector<zq::addr6>(pick(3), zq::addr6 {}));
            break;
        case 11:
            m.setStringArray(
                zq::fieldKey(number, zq::StringArrayType), vector<string> {"", "x", string(pick(9), 'y')});
            break;
        case 12: {
            message e;
            e.setString(2, "e");
            m.setMessageArray(zq::fieldKey(number, zq::MessageArrayType),
                vector<zq::flat_message>(pick(3), zq::flat_message(e)));
            break;
        }
        default:
            m.setRawArray(
                zq::fieldKey(number, zq::RawArrayType), vector<zq::bytes>(pick(3), zq::bytes(3, 7)));
            break;
        }
    }
    return m;
}

// A get-all reply as the reader leaves it: the objects still packed.
message readReply(std::vector<message> const& records)
{
    vector<zq::flat_message> objs;
    for (message const& r : records)
        objs.push_back(zq::flat_message(r));
    message reply;
    reply.set(zq::STD_OBJS, objs);
    reply.set(zq::STD_NEXTID, 9u);
    message read;
    std::vector<unsigned char> bytes = flat(reply);
    EXPECT_TRUE(read.unflatten(bytes.data(), unsigned(bytes.size())));
    return read;
}

TEST(RecordView, WalkerReadsEveryRecordAsTheMessageReaderDoes)
{
    std::mt19937 rng(7);
    std::vector<message> records;
    for (unsigned i = 0; i < 300; ++i)
        records.push_back(randomRecord(rng, i));
    message reply = readReply(records);
    unsigned char const* packed;
    unsigned size, count;
    ASSERT_TRUE(reply.getPackedMessages(zq::STD_OBJS.key(), packed, size, count));

    RecordWalker walker(reply, zq::STD_OBJS.key());
    EXPECT_EQ(walker.count(), 300u);
    RecordView view;
    unsigned n = 0;
    while (walker.next(view)) {
        ASSERT_LT(n, records.size());
        ASSERT_TRUE(view.isOpen());
        EXPECT_EQ(view.getU32(zq::STD_ID.key(), 0xFFFFFFFF), n);
        EXPECT_TRUE(viewAgrees(view, records[n])) << "record " << n;
        ++n;
    }
    EXPECT_EQ(n, 300u);

    // Once something has taken the array apart the walker reads the elements.
    EXPECT_EQ(reply.getMessageArrayRef(zq::STD_OBJS.key()).size(), 300u);
    RecordWalker again(reply, zq::STD_OBJS.key());
    n = 0;
    while (again.next(view))
        EXPECT_TRUE(viewAgrees(view, records[n++]));
    EXPECT_EQ(n, 300u);
}

TEST(RecordView, WalkerOverAMissingOrEmptyArrayHasNothing)
{
    message reply;
    RecordView view;
    RecordWalker none(reply, zq::STD_OBJS.key());
    EXPECT_EQ(none.count(), 0u);
    EXPECT_FALSE(none.next(view));
    reply.set(zq::STD_OBJS, vector<zq::flat_message>());
    RecordWalker empty(reply, zq::STD_OBJS.key());
    EXPECT_FALSE(empty.next(view));
}

// Accepts exactly what the reader accepts, for every prefix and every single
// byte corruption of real records: in a new view, and in one that has just
// read the whole record, which reads the next one by the fields it saw.
TEST(RecordView, AcceptsExactlyWhatTheReaderAccepts)
{
    std::mt19937 rng(11);
    RecordView reused;
    auto expectSame = [&](std::vector<unsigned char> const& good, unsigned char const* bytes, unsigned size,
                          char const* what, unsigned r, unsigned at) {
        message m;
        bool read = m.unflatten(bytes, size);
        RecordView fresh;
        ASSERT_EQ(fresh.open(bytes, size), read) << what << " record " << r << " at " << at;
        if (read)
            ASSERT_TRUE(viewAgrees(fresh, m));
        ASSERT_TRUE(reused.open(good.data(), unsigned(good.size())));
        ASSERT_EQ(reused.open(bytes, size), read) << "reused, " << what << " record " << r << " at " << at;
        if (read)
            ASSERT_TRUE(viewAgrees(reused, m));
    };
    for (unsigned r = 0; r < 40; ++r) {
        std::vector<unsigned char> bytes = flat(randomRecord(rng, r));
        for (unsigned length = 2; length <= bytes.size(); ++length)
            expectSame(bytes, bytes.data(), length, "cut", r, length);
        for (unsigned i = 2; i < bytes.size(); ++i) {
            std::vector<unsigned char> bad = bytes;
            bad[i] ^= (unsigned char)(1 + rng() % 255);
            expectSame(bytes, bad.data(), unsigned(bad.size()), "byte", r, i);
        }
    }
}

// One view over a run of records: most of one shape with values of either
// form and length, others that leave it (a field more, one fewer, the same
// keys in another order, a key twice, a record that does not read, an empty
// one). Each must read as the message reader reads it, whatever came before.
TEST(RecordView, AViewReadingRecordAfterRecordAgreesWithTheReader)
{
    auto shaped = [](unsigned i) {
        message m;
        m.set(zq::STD_ID, i * 37);  // short below 256, long above
        m.setBool(0xFE0011, i % 2);
        m.setString(zq::fieldKey(0xFE0012, zq::StringType), string(i % 3 ? i % 300 : 256 + i % 5, 'n'));
        m.setU64(zq::fieldKey(0xFE0013, zq::U64Type), 1ull << (i % 64));
        m.setU32Array(zq::fieldKey(0xFE0014, zq::U32ArrayType), vector<unsigned>(i % 4, i));
        m.setRaw(zq::fieldKey(0xFE0015, zq::RawType), zq::bytes(i % 7, 1));
        return flat(m);
    };
    std::vector<std::vector<unsigned char>> records;
    for (unsigned i = 0; i < 40; ++i)
        records.push_back(shaped(i));
    {
        message m;  // a field more
        ASSERT_TRUE(m.unflatten(records[3].data(), unsigned(records[3].size())));
        m.setU32(0xFE0016, 5);
        records.insert(records.begin() + 10, flat(m));
    }
    {
        std::vector<unsigned char> fewer = records[4];  // the last field cut off
        message m;
        ASSERT_TRUE(m.unflatten(fewer.data(), unsigned(fewer.size())));
        m.eraseScalar(zq::fieldKey(0xFE0015, zq::RawType));
        records.insert(records.begin() + 14, flat(m));
    }
    {
        // The same keys, the string and the u64 swapped, written by hand.
        std::vector<unsigned char> b = {0x4D, 0x32};
        le32(b, zq::STD_ID.key());
        le32(b, 7);
        le32(b, 0x00FE0011);
        le32(b, zq::fieldKey(0xFE0013, zq::U64Type));
        le32(b, 1);
        le32(b, 0);
        le32(b, zq::fieldKey(0xFE0012, zq::StringType) | zq::ShortBit);
        b.push_back(1);
        b.push_back('s');
        records.insert(records.begin() + 20, b);
        // A key twice: the second u32 wins.
        std::vector<unsigned char> twice = records[21];
        le32(twice, zq::STD_ID.key() | zq::ShortBit);
        twice.push_back(9);
        records.insert(records.begin() + 22, twice);
        // Arrays with the short bit set read their 2-byte count all the same.
        std::vector<unsigned char> shortArray = {0x4D, 0x32};
        le32(shortArray, zq::fieldKey(0xFE0014, zq::U32ArrayType) | zq::ShortBit);
        le16(shortArray, 1);
        le32(shortArray, 77);
        records.insert(records.begin() + 25, shortArray);
        records.insert(records.begin() + 26, shortArray);
    }
    std::vector<unsigned char> broken = records[30];
    broken.resize(broken.size() - 1);
    records.insert(records.begin() + 31, broken);
    records.insert(records.begin() + 32, std::vector<unsigned char>());
    records.insert(records.begin() + 33, std::vector<unsigned char>());

    RecordView view;
    for (unsigned pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < records.size(); ++i) {
            std::vector<unsigned char> const& b = records[i];
            message m;
            bool read = m.unflatten(b.data(), unsigned(b.size()));
            ASSERT_EQ(view.open(b.data(), unsigned(b.size())), read) << "record " << i;
            if (!read) {
                EXPECT_EQ(view.fieldCount(), 0u);
                EXPECT_EQ(view.getU32(zq::STD_ID.key(), 5), 5u);
                continue;
            }
            EXPECT_TRUE(viewAgrees(view, m)) << "record " << i;
            // Asked again, from what the view remembers of the shape.
            EXPECT_TRUE(viewAgrees(view, m)) << "record " << i;
        }
}

std::vector<unsigned char> magic() { return {0x4D, 0x32}; }

// One field as written: its id (key and short bit) and the bytes after it.
struct RawField {
    unsigned id;
    std::vector<unsigned char> value;
};

std::vector<unsigned char> writeRecord(std::vector<RawField> const& fields)
{
    auto b = magic();
    for (RawField const& f : fields) {
        le32(b, f.id);
        b.insert(b.end(), f.value.begin(), f.value.end());
    }
    return b;
}

// A counted value: its length in the form the id names, then the bytes.
RawField counted(unsigned id, std::vector<unsigned char> const& bytes)
{
    RawField f {id, {}};
    if (id & zq::ShortBit)
        f.value.push_back((unsigned char)bytes.size());
    else
        le16(f.value, unsigned(bytes.size()));
    f.value.insert(f.value.end(), bytes.begin(), bytes.end());
    return f;
}

// An array: its 2-byte count and its elements' bytes.
RawField array(unsigned id, unsigned count, unsigned elementSize)
{
    RawField f {id, {}};
    le16(f.value, count);
    for (unsigned i = 0; i < count * elementSize; ++i)
        f.value.push_back((unsigned char)(i * 7 + 1));
    return f;
}

std::vector<unsigned char> text(size_t n) { return std::vector<unsigned char>(n, 'q'); }

// A view that has read records of one layout reads the next by where their
// fields lay. A record that differs from the one before in one field only
// (its type, form, length or count), or that does not read at all, must read
// as the message reader reads it, and as a new view does; so must the record
// of the old layout after it.
TEST(RecordView, ARecordDifferingInOneFieldFromTheOneBeforeReadsAsTheReaderReadsIt)
{
    unsigned const u32 = zq::U32Type, str = zq::StringType, sb = zq::ShortBit;
    auto key = [](unsigned n, unsigned type) { return zq::fieldKey(0xFE0030 + n, type); };
    message nested;
    nested.setU32(1, 1000);
    std::vector<unsigned char> nestedBytes = flat(nested);
    std::vector<RawField> base = {
        {key(0, u32), {0x2C, 0x01, 0, 0}},  // 300, long form
        {key(1, zq::BoolType) | sb, {}},    // true
        {key(2, u32) | sb, {7}}, counted(key(3, str) | sb, text(3)),
        {key(4, zq::U64Type), {1, 2, 3, 4, 5, 6, 7, 8}}, counted(key(5, str), text(300)),
        {key(6, zq::Addr6Type), std::vector<unsigned char>(16, 0xAB)},
        counted(key(7, zq::RawType) | sb, {0, 0x0C, 0x42, 1, 2, 3}),
        counted(key(8, zq::MessageType) | sb, nestedBytes), array(key(9, zq::U32ArrayType), 2, 4),
        array(key(10, zq::BoolArrayType), 3, 1), array(key(11, zq::U64ArrayType), 1, 8),
        array(key(12, zq::Addr6ArrayType), 1, 16),
        {key(13, u32), {0, 0, 1, 0}},  // the last run ends with a fixed field
    };
    struct Case {
        char const* name;
        unsigned field;
        RawField changed;
    };
    std::vector<unsigned char> stringArray;
    le16(stringArray, 2);
    for (char const* e : {"ab", "c"}) {
        le16(stringArray, unsigned(strlen(e)));
        stringArray.insert(stringArray.end(), e, e + strlen(e));
    }
    std::vector<unsigned char> overlong = counted(key(3, str) | sb, text(3)).value;
    overlong[0] = 4;  // one more than its bytes
    RawField overcounted = array(key(9, zq::U32ArrayType), 2, 4);
    overcounted.value[0] = 3;
    Case const cases[] = {
        {"u32 long to short form", 0, {key(0, u32) | sb, {9}}},
        {"u32 short to long form", 2, {key(2, u32), {0x10, 0x27, 0, 0}}},
        {"bool false", 1, {key(1, zq::BoolType), {}}},
        {"u32 to u64 under the same number", 0, {key(0, zq::U64Type), {1, 0, 0, 0, 0, 0, 0, 0}}},
        {"u64 to u32 under the same number", 4, {key(4, u32), {1, 2, 3, 4}}},
        {"u64 with the short bit", 4, {key(4, zq::U64Type) | sb, {8, 7, 6, 5, 4, 3, 2, 1}}},
        {"another key", 13, {zq::fieldKey(0xFE0050, u32), {0, 0, 1, 0}}},
        {"string one longer", 3, counted(key(3, str) | sb, text(4))},
        {"string empty", 3, counted(key(3, str) | sb, text(0))},
        {"string to long form", 3, counted(key(3, str), text(3))},
        {"string of 256 bytes", 3, counted(key(3, str), text(256))},
        {"long string one shorter", 5, counted(key(5, str), text(299))},
        {"long string to short form", 5, counted(key(5, str) | sb, text(255))},
        {"raw longer", 7, counted(key(7, zq::RawType) | sb, text(40))},
        {"message to raw", 8, counted(key(8, zq::RawType) | sb, nestedBytes)},
        {"u32 array one more", 9, array(key(9, zq::U32ArrayType), 3, 4)},
        {"u32 array empty", 9, array(key(9, zq::U32ArrayType), 0, 4)},
        {"u32 array with the short bit", 9, array(key(9, zq::U32ArrayType) | sb, 2, 4)},
        {"bool array fewer", 10, array(key(10, zq::BoolArrayType), 1, 1)},
        {"u64 array more", 11, array(key(11, zq::U64ArrayType), 4, 8)},
        {"addr6 array none", 12, array(key(12, zq::Addr6ArrayType), 0, 16)},
        {"string array in place of a string", 3, {key(3, zq::StringArrayType), stringArray}},
        {"no type", 0, {zq::fieldKey(0xFE0030, 0x38000000), {0x2C, 0x01, 0, 0}}},
        {"string length past its bytes", 3, {key(3, str) | sb, overlong}},
        {"array count past its elements", 9, overcounted},
        {"last value cut", 13, {key(13, u32), {0, 0, 1}}},
        {"last value longer", 13, {key(13, u32), {0, 0, 1, 0, 0}}},
    };
    std::vector<unsigned char> before = writeRecord(base);
    RecordView view;
    // Reads b as the reader does and as a new view does.
    auto expectRead = [&](std::vector<unsigned char> const& b, std::string const& what) {
        message m;
        bool read = m.unflatten(b.data(), unsigned(b.size()));
        RecordView fresh;
        ASSERT_EQ(fresh.open(b.data(), unsigned(b.size())), read) << what;
        ASSERT_EQ(view.open(b.data(), unsigned(b.size())), read) << what;
        ASSERT_EQ(view.fieldCount(), fresh.fieldCount()) << what;
        for (unsigned i = 0; i < view.fieldCount(); ++i)
            ASSERT_EQ(view.keyAt(i), fresh.keyAt(i)) << what << ", field " << i;
        if (read)
            EXPECT_TRUE(viewAgrees(view, m)) << what;
        else
            EXPECT_EQ(view.getU32(zq::fieldKey(0xFE0032, u32), 5), 5u) << what;
    };
    for (Case const& c : cases) {
        std::vector<RawField> fields = base;
        fields[c.field] = c.changed;
        std::vector<unsigned char> after = writeRecord(fields);
        for (int i = 0; i < 3; ++i)
            expectRead(before, std::string(c.name) + ", before");
        expectRead(after, c.name);
        expectRead(before, std::string(c.name) + ", the old layout again");
        expectRead(after, c.name);
        expectRead(after, std::string(c.name) + ", its own layout");
    }
}

TEST(RecordView, HostileRecordsReadAsEmpty)
{
    struct Case {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = magic();  // a string whose length runs past the end
        le32(b, 0x20FE0010);
        le16(b, 0xFFFF);
        b.push_back('x');
        cases.push_back({"oversized string", b});
    }
    {
        auto b = magic();  // a u32 array counting more than there is
        le32(b, 0x88FE0010);
        le16(b, 1000);
        le32(b, 1);
        cases.push_back({"oversized array", b});
    }
    {
        auto b = magic();  // a string array whose second element runs out
        le32(b, 0xA0FE0010);
        le16(b, 2);
        le16(b, 1);
        b.push_back('a');
        le16(b, 40);
        cases.push_back({"truncated element", b});
    }
    {
        auto b = magic();  // type code 7 is no type
        le32(b, 0x38FE0010);
        le32(b, 0);
        cases.push_back({"unknown type", b});
    }
    {
        auto b = magic();
        le32(b, 0xB8FE0010);
        le16(b, 0);
        cases.push_back({"unknown array type", b});
    }
    {
        auto b = magic();
        le32(b, 0x08FE0001);
        b.push_back(1);  // a u32 cut short
        cases.push_back({"truncated u32", b});
    }
    {
        auto b = magic();
        le32(b, 0x00FE0001);
        b.push_back(0);  // trailing bytes shorter than an id
        cases.push_back({"trailing bytes", b});
    }
    {
        std::vector<unsigned char> b = {0x4D};
        cases.push_back({"half a magic", b});
    }
    for (Case const& c : cases) {
        message m;
        EXPECT_FALSE(m.unflatten(c.bytes.data(), unsigned(c.bytes.size()))) << c.name;
        RecordView v;
        EXPECT_FALSE(v.open(c.bytes.data(), unsigned(c.bytes.size()))) << c.name;
        EXPECT_EQ(v.fieldCount(), 0u) << c.name;
        EXPECT_FALSE(v.hasBool(0xFE0001)) << c.name;
        EXPECT_EQ(v.getU32(0xFE0001, 5), 5u) << c.name;
    }
}

TEST(RecordView, TheLastFieldOfAKeyWinsAndTypesAreKeptApart)
{
    auto b = magic();
    le32(b, 0x08FE0010);
    le32(b, 1);
    le32(b, 0x09FE0010);  // short form
    b.push_back(2);
    le32(b, 0x21FE0010);  // a string under the same number
    b.push_back(2);
    b.push_back('h');
    b.push_back('i');
    le32(b, 0x01FE0011);  // bool true
    RecordView v;
    ASSERT_TRUE(v.open(b.data(), unsigned(b.size())));
    message m;
    ASSERT_TRUE(m.unflatten(b.data(), unsigned(b.size())));
    EXPECT_EQ(v.getU32(0xFE0010), 2u);
    EXPECT_EQ(v.getString(0xFE0010), string("hi"));
    EXPECT_FALSE(v.hasU32(0xFE0011));
    EXPECT_TRUE(v.getBool(0xFE0011));
    EXPECT_TRUE(viewAgrees(v, m));
}

TEST(RecordView, OlderFormIsLeftToTheMessageReader)
{
    // Older counted form: a field count below 256 in place of the magic.
    std::vector<unsigned char> b = {0, 0};
    message m;
    ASSERT_TRUE(m.unflatten(b.data(), unsigned(b.size())));
    RecordView v;
    EXPECT_FALSE(v.open(b.data(), unsigned(b.size())));
    EXPECT_TRUE(v.toMessage() == m);
}

TEST(RecordView, NestedMessagesOpenAsViews)
{
    message inner;
    inner.setU32(3, 300);
    message outer;
    outer.setMessage(zq::fieldKey(0xFE0020, zq::MessageType), inner);
    std::vector<unsigned char> bytes = flat(outer);
    RecordView v, nested;
    ASSERT_TRUE(v.open(bytes.data(), unsigned(bytes.size())));
    ASSERT_TRUE(v.getMessage(0xFE0020, nested));
    EXPECT_EQ(nested.getU32(3), 300u);
    EXPECT_FALSE(v.getMessage(0xFE0021, nested));
}

}  // namespace
