// Slots read from description elements: the keys every kind reads, the
// storage each kind asks for, construction, copies and destruction in a
// record, packing through the member packers, the factory's table of kind
// names and the descriptions that stop the program.
#include "gen/type/slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/container/objectmap.h"
#include "api/login/login.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/slots/numbers.h"
#include "gen/slots/text.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"

namespace {

// Lays slots out one after the other, as a type does, and records what
// each asked for.
struct Master : SlotMaster {
    // What a slot passed to addMember, kept in call order so that Record can replay construction
    // and destruction, and tests can compare sizes and flags.
    struct Entry {
        Slot* slot;
        uint32_t size;
        bool construct;
        bool destruct;
    };
    // Places the value at the next aligned offset and stores that offset in the slot itself. A
    // slot has no usable offset before realize has led here, so realize comes before any Record
    // access or packer call in these tests.
    void addMember(Slot* slot, uint32_t size, bool construct, bool destruct) override
    {
        // Sizes 1, 2 and 4 align to themselves, a size of 3 to 2, and anything above 4 to 8 by the
        // line below.
        uint32_t align = size > 3 ? 4 : size > 1 ? 2 : 1;
        if (size > 4)
            align = 8;  // the record is a plain buffer here: keep vectors aligned
        // Rounds up to the alignment. With a 4-byte value at offset 8 the record ends at 12, and
        // an 8-byte value then goes to (12 + 7) / 8 * 8 = 16.
        recordSize = (recordSize + align - 1) / align * align;
        slot->offset = int32_t(recordSize);
        recordSize += size;
        members.push_back({slot, size, construct, destruct});
    }
    // Keeps the slot and its two flags in three parallel vectors: entry i of each belongs to the
    // same call, so they must grow together.
    void addPacked(Slot* slot, bool readOnly, bool optional) override
    {
        packed.push_back(slot);
        packedReadOnly.push_back(readOnly);
        packedOptional.push_back(optional);
    }
    // Starts at 8, not 0, so the first value lands at offset 8 and a test that forgets to add the
    // offset reads zeros instead of the value.
    uint32_t recordSize = 8;
    std::vector<Entry> members;
    std::vector<Slot*> packed;
    std::vector<bool> packedReadOnly;
    std::vector<bool> packedOptional;
};

// A zero-filled record with the constructed values of the realized slots.
struct Record {
    // Runs ctor only for members that asked for it; the others rely on the zero fill. The buffer
    // is counted in 8-byte words with one to spare: a recordSize of 12 gives 12 / 8 + 1 = 2 words,
    // 16 bytes.
    Record(Master const& master) : master(master), bytes(master.recordSize / 8 + 1, 0)
    {
        for (auto const& m : master.members)
            if (m.construct)
                m.slot->ctor(data());
    }
    // Destroys the members that asked for it, through the slots themselves. Both the slots and the
    // Master must therefore outlive the record.
    ~Record()
    {
        for (auto const& m : master.members)
            if (m.destruct)
                m.slot->dtor(data());
    }
    void* data() { return bytes.data(); }
    // Reads the value at the slot's offset as a T. Nothing checks the type, so T must be what the
    // slot really stores: uint32_t for a link or a number, string for a text.
    template <class T> T& at(Slot* slot)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(bytes.data()) + slot->offset);
    }
    // Held by reference and read again in the destructor, so no member may be added to the Master
    // while a Record of it lives.
    Master const& master;
    std::vector<uint64_t> bytes;  // 8-byte aligned
};

// Converts with the explicit size, so a zero byte inside the text is kept, and the result can be
// compared and printed by gtest.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

// Each row is a description and the fields expected after reading it. A key that is absent or
// holds the wrong type leaves its default: null for texts, 0 for width, -1 for tag and no flags.
TEST(Slots, CommonKeys)
{
    struct Case {
        char const* element;
        char const* name;
        char const* title;
        char const* on;
        char const* postfix;
        // Signed, so 0xFFFFFFFF in a description is read as -1.
        int32_t width;
        int32_t tag;
        // Flags are tested bit by bit: 2 has its lowest bit clear, so nonpublic:2 sets nothing,
        // while override:3 counts. A repeated key overwrites, so hide:1 followed by hide:0 ends
        // with the flag off.
        uint8_t flags;
    } const cases[] = {
        {"{type:'string',name:'n',title:'T',on:'c',postfix:'ms'}", "n", "T", "c", "ms", 0, -1, 0},
        {"{type:'string',width:0xFFFFFFFF}", nullptr, nullptr, nullptr, nullptr, -1, -1, 0},
        {"{type:'string',width:'wide',tag:'x'}", nullptr, nullptr, nullptr, nullptr, 0, -1, 0},
        {"{type:'string',tag:4}", nullptr, nullptr, nullptr, nullptr, 0, 4, 0},
        // Only the lowest bit of a flag counts.
        {"{type:'string',hide:1,nonpublic:2,override:3}", nullptr, nullptr, nullptr, nullptr, 0, -1,
            slotFlag::kHide | slotFlag::kOverride},
        {"{type:'string',hardfilter:1,inlinepostfix:1,hidebydefault:1,lastcol:1}", nullptr, nullptr, nullptr,
            nullptr, 0, -1,
            slotFlag::kHardFilter | slotFlag::kInlinePostfix | slotFlag::kHideByDefault | slotFlag::kLastCol},
        {"{type:'string',hide:1,hide:0}", nullptr, nullptr, nullptr, nullptr, 0, -1, 0},
        // Short keys match whole keys only; texts must be strings.
        {"{type:'string',onx:'c',o:'c',name:5}", nullptr, nullptr, nullptr, nullptr, 0, -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        ASSERT_TRUE(slot);
        // Compares C strings by content and treats null as a value of its own: a wanted null
        // matches only null, not an empty text.
        auto same = [](char const* got, char const* want) {
            return want ? got && std::string(got) == want : got == nullptr;
        };
        EXPECT_TRUE(same(slot->name, c.name));
        EXPECT_TRUE(same(slot->title, c.title));
        EXPECT_TRUE(same(slot->on, c.on));
        EXPECT_TRUE(same(slot->postfix, c.postfix));
        EXPECT_EQ(slot->width, c.width);
        EXPECT_EQ(slot->tag, c.tag);
        EXPECT_EQ(slot->flags, c.flags);
        // No key read here sets the index, so it is -1 for every row.
        EXPECT_EQ(slot->index, -1);
    }
}

// These keys follow another rule than the flags above: any non-zero number turns them on, so ro:2
// counts although its lowest bit is clear. A text such as 'yes' is not a number and leaves the key
// off, and longer keys that merely begin the same are ignored.
TEST(Slots, ValueKeys)
{
    struct Case {
        char const* element;
        bool readOnly;
        bool optional;
        bool sorted;
    } const cases[] = {
        {"{type:'string'}", false, false, false},
        {"{type:'string',ro:2,opt:1,sorted:3}", true, true, true},  // any non-zero
        {"{type:'string',ro:0,opt:'yes'}", false, false, false},
        {"{type:'string',rox:1,opts:1}", false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        // The cast is unchecked and holds because every row is of type 'string'.
        auto* s = static_cast<SString*>(slot.get());
        EXPECT_EQ(s->isReadOnly(), c.readOnly);
        EXPECT_EQ(s->optional != 0, c.optional);
        EXPECT_EQ(s->sorted != 0, c.sorted);
    }
}

// A field id is one letter, which must be the expected one, followed by hexadecimal digits in
// either case that fit 32 bits. A lone letter, a trailing character that is no digit and a ninth
// significant digit are all refused.
TEST(Slots, FieldIds)
{
    struct Case {
        char const* text;
        char letter;
        bool ok;
        uint32_t field;
    } const cases[] = {
        {"s5", 's', true, 5},
        {"sFE0009", 's', true, 0xFE0009},
        {"sfe0009", 's', true, 0xFE0009},
        {"u5", 's', false, 0},
        {"s", 's', false, 0},
        {"s5g", 's', false, 0},
        {"s100000000", 's', false, 0},
        {"rFFFFFFFF", 'r', true, 0xFFFFFFFF},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t field = 0;
        // The output is compared only on success; the test makes no promise about what it holds
        // after a refusal.
        EXPECT_EQ(parseFieldId(c.text, c.letter, field), c.ok);
        if (c.ok)
            EXPECT_EQ(field, c.field);
    }
}

// Checks what realize asks of the Master for each kind. Construction is requested only where
// zeroed memory is not already the right start: a number with no default or with def:0 needs none,
// while def:7 or min:5 does.
TEST(Slots, StorageEachKindAsksFor)
{
    struct Case {
        char const* element;
        uint32_t size;
        bool construct;
        bool destruct;
        member_type* type;
    } const cases[] = {
        {"{type:'string',ro:1,opt:1}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'secret'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'password'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'script'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'version'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'multilinestring'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'packet'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'comment'}", sizeof(string), true, true, mbr_type_string()},
        {"{type:'raw'}", sizeof(Raw), true, true, mbr_type_Raw()},
        {"{type:'stringarray'}", sizeof(vector<string>), true, true, mbr_type_StringArray()},
        {"{type:'hyperlink',path:[12,3]}", 4, true, false, mbr_type_generic(4)},
        {"{type:'number'}", 4, false, false, mbr_type_generic(4)},
        {"{type:'number',def:0}", 4, false, false, mbr_type_generic(4)},
        {"{type:'number',def:7}", 4, true, false, mbr_type_generic(4)},
        {"{type:'number',min:5}", 4, true, false, mbr_type_generic(4)},  // starts at its minimum
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        ASSERT_TRUE(slot);
        // A fresh Master for each row, so members[0] and packed belong to this slot alone.
        Master master;
        slot->realize(&master);
        // Must stop the test on failure, because members[0] is read right after.
        ASSERT_EQ(master.members.size(), 1u);
        EXPECT_EQ(master.members[0].size, c.size);
        EXPECT_EQ(master.members[0].construct, c.construct);
        EXPECT_EQ(master.members[0].destruct, c.destruct);
        ASSERT_EQ(master.packed.size(), 1u);
        // Member types are compared by address, so mbr_type_generic(4) has to return the same
        // object on each call.
        EXPECT_EQ(slot->getMbr().type, c.type);
        EXPECT_EQ(slot->getMbr().offset, uint32_t(slot->offset));
    }
    // The read-only and optional flags go with the slot to the packer's
    // lists; the comment has neither.
    auto ro = makeSlot("{type:'string',ro:1,opt:1}");
    // The description asks for both flags, yet the lists below expect false for the comment: it
    // ignores the keys rather than passing them on.
    auto comment = makeSlot("{type:'comment',ro:1,opt:1}");
    Master master;
    ro->realize(&master);
    comment->realize(&master);
    EXPECT_EQ(master.packedReadOnly, (std::vector<bool> {true, false}));
    EXPECT_EQ(master.packedOptional, (std::vector<bool> {true, false}));
    // The file marker has no value.
    auto file = makeSlot("{type:'file',name:'files'}");
    // Realized into the same Master as the two slots above, so a count still at 2 shows that it
    // added no storage.
    file->realize(&master);
    EXPECT_EQ(master.members.size(), 2u);
}

TEST(Slots, NewRecordsStartWithEachKindsDefault)
{
    string user;
    zq::message params;
    // Gives the login a user name before any record is built, since the slot with defuser takes
    // its start value from there when it is constructed.
    getLogin()->setCredentials("operator", "", params);
    // Declared before the Master and the records so that it is destroyed after them: ~Record still
    // calls dtor on these slots. The tests below address the slots by their place in this array.
    std::unique_ptr<Slot> slots[] = {
        makeSlot("{type:'string',def:'eth'}"),
        makeSlot("{type:'string',def:'eth',defuser:1}"),
        makeSlot("{type:'hyperlink',path:[12,3]}"),
        makeSlot("{type:'stringarray'}"),
        makeSlot("{type:'raw'}"),
        makeSlot("{type:'comment'}"),
    };
    Master master;
    for (auto& s : slots)
        s->realize(&master);
    Record a(master);
    EXPECT_EQ(text(a.at<string>(slots[0].get())), "eth");
    EXPECT_EQ(text(a.at<string>(slots[1].get())), "operator");  // the user wins over "def"
    // A new link starts at 0xFFFFFFFF, not 0, which is why a hyperlink asks for construction
    // although it is a plain 4-byte value.
    EXPECT_EQ(a.at<uint32_t>(slots[2].get()), 0xFFFFFFFFu);
    EXPECT_EQ(a.at<vector<string>>(slots[3].get()).size(), 0u);
    EXPECT_EQ(a.at<Raw>(slots[4].get()).size(), 0u);
    EXPECT_EQ(text(a.at<string>(slots[5].get())), "");

    // Copies are deep: changing the source afterwards leaves the copy alone
    // (and the sanitizers see every value freed once).
    a.at<string>(slots[0].get()) = "ether2";
    a.at<uint32_t>(slots[2].get()) = 7;
    a.at<vector<string>>(slots[3].get()).push_back("x");
    a.at<Raw>(slots[4].get()).push_back(9);
    a.at<string>(slots[5].get()) = "note";
    // The target already holds constructed defaults, so copy has to assign over live values and
    // not construct on top of raw memory.
    Record b(master);
    // copy takes the destination first and both arguments are whole records; the slot applies its
    // own offset to each.
    for (auto& s : slots)
        s->copy(b.data(), a.data());
    // Changes the text and empties the list in the source only. A copy that shared their storage
    // would show "changed" or an empty list in the checks that follow.
    a.at<string>(slots[0].get()) = "changed";
    a.at<vector<string>>(slots[3].get()).clear();
    EXPECT_EQ(text(b.at<string>(slots[0].get())), "ether2");
    EXPECT_EQ(b.at<uint32_t>(slots[2].get()), 7u);
    ASSERT_EQ(b.at<vector<string>>(slots[3].get()).size(), 1u);
    EXPECT_EQ(b.at<Raw>(slots[4].get()).size(), 1u);
    EXPECT_EQ(text(slots[5]->valueText(b.data())), "note");
    // The login is shared by the whole program, so the user name set above would otherwise reach
    // the defaults of later tests.
    getLogin()->reset();
}

// Made by tools/devsim's message code: string 5 "ether1", string 0xFE0009
// "uplink", string array 7 ["a", "bc"], u32 3 = 2, raw 8 = 01 02.
unsigned char const kDeviceMessage[] = {0x4d, 0x32, 0x03, 0x00, 0x00, 0x09, 0x02, 0x05, 0x00, 0x00, 0x21,
    0x06, 0x65, 0x74, 0x68, 0x65, 0x72, 0x31, 0x09, 0x00, 0xfe, 0x21, 0x06, 0x75, 0x70, 0x6c, 0x69, 0x6e,
    0x6b, 0x08, 0x00, 0x00, 0x31, 0x02, 0x01, 0x02, 0x07, 0x00, 0x00, 0xa0, 0x02, 0x00, 0x01, 0x00, 0x61,
    0x02, 0x00, 0x62, 0x63};

// Sends one message through every slot's packer into a record and back out again. It covers slots
// bound to a field, a comment that finds its field without an id, a slot whose id letter does not
// fit its kind, and a raw slot that takes the entire message.
TEST(Slots, PackThroughTheirMemberPackers)
{
    std::unique_ptr<Slot> slots[] = {
        makeSlot("{type:'string',id:'s5'}"), makeSlot("{type:'comment'}"),
        makeSlot("{type:'stringarray',id:'S7'}"), makeSlot("{type:'hyperlink',id:'u3',path:[12,3]}"),
        makeSlot("{type:'raw',id:'r8'}"),
        makeSlot("{type:'string',id:'u5',def:'x'}"),  // wrong letter: no field
        makeSlot("{type:'raw'}"),                     // no id: the whole message
    };
    Master master;
    for (auto& s : slots)
        s->realize(&master);
    zq::message in;
    ASSERT_TRUE(in.unflatten(kDeviceMessage, sizeof(kDeviceMessage)));
    Record r(master);
    for (auto& s : slots) {
        ASSERT_TRUE(s->packer);
        // The packer works on the value, not the record, so the offset is added here. ctor, copy
        // and valueText take the record's start instead.
        s->packer->unpack(in, static_cast<char*>(r.data()) + s->offset);
    }
    EXPECT_EQ(text(r.at<string>(slots[0].get())), "ether1");
    EXPECT_EQ(text(r.at<string>(slots[1].get())), "uplink");
    auto const& list = r.at<vector<string>>(slots[2].get());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(text(list[1]), "bc");
    EXPECT_EQ(r.at<uint32_t>(slots[3].get()), 2u);
    EXPECT_EQ(r.at<Raw>(slots[4].get()).size(), 2u);
    // The slot is bound to no field, so unpacking leaves the constructed default in place.
    EXPECT_EQ(text(r.at<string>(slots[5].get())), "x");
    // The raw slot without an id holds the message in its flattened form, so it can be read back
    // as a message of its own.
    Raw const& whole = r.at<Raw>(slots[6].get());
    zq::message again;
    ASSERT_TRUE(again.unflatten(whole.begin(), whole.size()));
    EXPECT_EQ(text(again.get(zq::string_id(5))), "ether1");

    // Packing writes the same fields back, and nothing for the slots bound
    // to no field.
    zq::message out;
    for (auto& s : slots)
        s->packer->pack(out, static_cast<char*>(r.data()) + s->offset);
    EXPECT_EQ(text(out.get(zq::string_id(5))), "ether1");
    EXPECT_EQ(text(out.get(zq::string_id(0xFE0009))), "uplink");
    EXPECT_EQ(out.get(zq::string_array_id(7)).size(), 2u);
    // The 0 is what get returns for a missing field, so a link that was not packed fails this
    // check.
    EXPECT_EQ(out.get(zq::u32_id(3), 0), 2u);
    EXPECT_EQ(out.get(zq::raw_id(8)).size(), 2u);
    zq::message expected;
    expected.unflatten(kDeviceMessage, sizeof(kDeviceMessage));
    // Only the sizes are compared, so the order of fields may differ. Together with the checks
    // above, equal sizes show that the slots bound to no field added nothing.
    vector<unsigned char> a, b;
    out.flattenToVector(a);
    expected.flattenToVector(b);
    EXPECT_EQ(a.size(), b.size());
}

// Keys act in the order they are written. "cols" sets the width and "big" raises it to at least
// 10, so cols:3,big:1 gives 10, big:1,cols:3 gives 3, and cols:30,big:1 stays at 30.
TEST(Slots, TextKindsReadTheirKeysInOrder)
{
    struct Case {
        char const* element;
        unsigned width;
        int32_t minLength;
        // Stays at -1 when no number was read for "max"; the minimum stays at 0 in the same way.
        int32_t maxLength;
    } const cases[] = {
        {"{type:'string'}", 0, 0, -1},
        {"{type:'string',cols:30,big:1}", 30, 0, -1},
        {"{type:'string',big:1,cols:3}", 3, 0, -1},
        {"{type:'string',cols:3,big:1}", 10, 0, -1},
        {"{type:'string',big:1,verybig:1}", 20, 0, -1},
        {"{type:'string',cols:'x',max:'y',min:'z'}", 0, 0, -1},
        {"{type:'string',max:8,min:2}", 0, 2, 8},
        {"{type:'version',cols:30}", 10, 0, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        auto* s = static_cast<SString*>(slot.get());
        // A version answers 10 even with cols:30, so its width does not come from the key.
        EXPECT_EQ(s->charWidth(), c.width);
        EXPECT_EQ(s->minLength, c.minLength);
        EXPECT_EQ(s->maxLength, c.maxLength);
    }
    auto multi = makeSlot("{type:'multilinestring'}");
    EXPECT_EQ(static_cast<SMultilineString*>(multi.get())->lines, 1);
    multi = makeSlot("{type:'multilinestring',lines:6}");
    EXPECT_EQ(static_cast<SMultilineString*>(multi.get())->lines, 6);
    auto secret = makeSlot("{type:'secret',private:0}");
    // The presence of "private" is what counts: private:0 turns it on just as any other value
    // would.
    EXPECT_EQ(static_cast<SSecret*>(secret.get())->isPrivate, 1);
    secret = makeSlot("{type:'secret'}");
    EXPECT_EQ(static_cast<SSecret*>(secret.get())->isPrivate, 0);
    auto comment = makeSlot("{type:'comment',tag:7}");
    EXPECT_EQ(comment->tag, 7);
    comment = makeSlot("{type:'comment'}");
    // A comment starts with tag 4 where the other kinds start with -1; a tag in the description
    // still replaces it.
    EXPECT_EQ(comment->tag, 4);
}

TEST(Slots, TextConvertors)
{
    // "strict" accepts only the names of "values"; without it they are
    // suggestions and any text goes.
    char const* values = "values:{type:'static',map:['red','green']}";
    // Both slots share the same values and differ only in "strict", so the different answers for
    // "blue" come from that key alone.
    auto strict = makeSlot(std::string("{type:'string',strict:1,") + values + "}");
    auto loose = makeSlot(std::string("{type:'string',") + values + "}");
    EXPECT_TRUE(strict->getConvertor()->isValid("green"));
    EXPECT_FALSE(strict->getConvertor()->isValid("blue"));
    EXPECT_TRUE(loose->getConvertor()->isValid("blue"));

    // Both limits are inclusive: lengths 2 and 3 pass, 1 and 4 do not.
    auto limited = makeSlot("{type:'string',min:2,max:3}");
    EXPECT_FALSE(limited->getConvertor()->isValid("a"));
    EXPECT_TRUE(limited->getConvertor()->isValid("abc"));
    EXPECT_FALSE(limited->getConvertor()->isValid("abcd"));

    // Versions order by number, plain texts by text.
    auto version = makeSlot("{type:'version'}");
    auto plain = makeSlot("{type:'string'}");
    // The pair orders differently by the two rules: as text "6.10" comes first because '1' is less
    // than '9', as a version 6.9 comes first because 9 is less than 10.
    string a("6.9"), b("6.10");
    EXPECT_TRUE(version->getConvertor()->less(&a, &b));
    EXPECT_FALSE(version->getConvertor()->less(&b, &a));
    string x("b"), y("ab");
    EXPECT_TRUE(plain->getConvertor()->less(&y, &x));

    // The convertor is made once and kept until the caches are dropped;
    // the packer is not a cache.
    IConvertor* first = plain->getConvertor();
    EXPECT_EQ(plain->getConvertor(), first);
    // Makes the filter, so that the null check after dropCaches proves that it was dropped and not
    // merely never made.
    EXPECT_TRUE(plain->getFilter());
    // Clears both cached pointers. Code that keeps a convertor across this call must fetch it
    // again, as the lines below do.
    plain->dropCaches();
    EXPECT_EQ(plain->convertor, nullptr);
    EXPECT_EQ(plain->filter, nullptr);
    EXPECT_TRUE(plain->packer);
    EXPECT_TRUE(plain->getConvertor());
    EXPECT_TRUE(strict->getConvertor());
    strict->dropCaches();
    // The convertor made anew still refuses "blue", so "strict" and its values stay with the slot
    // and are not lost with the cache.
    EXPECT_FALSE(strict->getConvertor()->isValid("blue"));
}

// Each row follows one number from a new record through unpacking to its text. The scale
// multiplies what is read: field value 2 with scale:10 is stored as 20. The radix affects only the
// text: 255 stays 255 and shows as "ff".
TEST(Slots, Numbers)
{
    struct Case {
        char const* element;
        uint32_t start;    // in a new record
        uint32_t field;    // the u32 field read
        uint32_t value;    // what it gives
        char const* text;  // value shown
    } const cases[] = {
        {"{type:'number',id:'u3'}", 0, 2, 2, "2"},
        {"{type:'number',id:'u3',def:7}", 7, 2, 2, "2"},
        {"{type:'number',min:5,id:'u3'}", 5, 9, 9, "9"},
        {"{type:'number',id:'u3',scale:10}", 0, 2, 20, "20"},
        {"{type:'number',scale:10,id:'u3',id:'u4'}", 0, 2, 0, "0"},  // the last id counts
        {"{type:'number',id:'u3',radix:16}", 0, 255, 255, "ff"},
        {"{type:'number',id:'u3',radix:0}", 0, 255, 255, "255"},  // no such radix: decimal
        {"{type:'number',id:'u3',radix:1}", 0, 255, 255, "255"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        // Gives the slot its offset and tells the Master whether to construct; the Record below
        // needs both.
        slot->realize(&master);
        Record r(master);
        EXPECT_EQ(r.at<uint32_t>(slot.get()), c.start);
        zq::message msg;
        // The value is sent as field 3 in every row, so the slot whose last id is u4 finds nothing
        // and stays at 0.
        msg.set(zq::u32_id(3), c.field);
        slot->packer->unpack(msg, static_cast<char*>(r.data()) + slot->offset);
        EXPECT_EQ(r.at<uint32_t>(slot.get()), c.value);
        EXPECT_EQ(text(slot->valueText(r.data())), c.text);
        EXPECT_EQ(static_cast<ATextSlot*>(slot.get())->alignment(), 1);
    }
    // A bool field read as a number.
    auto flag = makeSlot("{type:'number',id:'b6'}");
    Master master;
    flag->realize(&master);
    Record r(master);
    zq::message msg;
    msg.set(zq::bool_id(6), true);
    flag->packer->unpack(msg, static_cast<char*>(r.data()) + flag->offset);
    EXPECT_EQ(r.at<uint32_t>(flag.get()), 1u);
}

// The least an object map needs to make an object; it has no packer because no message is ever
// unpacked into it here.
struct Bare : IObject {
    IPacker* getPacker() override { return nullptr; }
};
// Converts to IObject before the pointer becomes void, because a void pointer can only be cast
// back correctly to the type it was made from.
void* makeBare(zq::message const&) { return static_cast<IObject*>(new Bare); }

TEST(Slots, ALinkNamesTheObjectsOfItsPathAndFindsAMapThatCameLater)
{
    auto link = makeSlot("{type:'hyperlink',name:'peer',id:'u3',path:[12,3]}");
    Master master;
    link->realize(&master);
    auto* l = static_cast<SHyperlink*>(link.get());
    EXPECT_EQ(l->objectsEnum(), nullptr);  // no map yet
    // In code a path ends with 0xFFFFFFFF. The description above writes only 12 and 3, and both
    // must name the same map.
    unsigned const at[] = {12, 3, 0xFFFFFFFF};
    Reference<IObjectMap> map = createObjectMap(makeBare, at, false, 0);
    // A new session's maps are found once the type has dropped its caches.
    link->dropCaches();
    EXPECT_EQ(l->objectsEnum(), map->getEnum());
    EXPECT_TRUE(link->packer);

    // Built in code, with the same path.
    std::unique_ptr<SHyperlink> built(shyperlink("peer"));
    built->setPath(at);
    built->realize(&master);
    // Needs no dropCaches, because this slot looks for the map for the first time when it already
    // exists.
    EXPECT_EQ(built->objectsEnum(), map->getEnum());
    EXPECT_EQ(std::string(built->name), "peer");
}

// Descriptions that yield no slot but do not stop the program either: a kind known to make
// nothing, a missing or non-text type, a node that is no object. An unknown kind name is different
// and stops, as the last test of this group shows.
TEST(Slots, FactoryMakesEveryBuiltKindAndSkipsWhatMakesNothing)
{
    struct Case {
        char const* element;
        bool makes;
    } const cases[] = {
        {"{type:'string'}", true},
        {"{type:'raw'}", true},
        {"{type:'file'}", true},
        {"{type:'networkmap'}", false},
        {"{name:'x'}", false},
        {"{type:5}", false},
        {"{type:['string']}", false},
        {"{type:'cond',name:'c'}", false},  // no condition place: dropped
        {"5", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(makeSlot(c.element) != nullptr, c.makes);
    }
    // The first "type" decides.
    auto twice = makeSlot("{type:'version',type:'nosuchkind'}");
    ASSERT_TRUE(twice);
    // A width of 10 is that of a version. Had the second type counted, the unknown name would have
    // stopped the program.
    EXPECT_EQ(static_cast<AEditableSlot*>(twice.get())->charWidth(), 10u);
}

// A condition is no slot, so the factory returns null for it and hands the result over through the
// second argument. Callers must look at both to tell a stored condition from a description that
// made nothing.
TEST(Slots, FactoryStoresConditionsInThePlaceGiven)
{
    Parsed p("{type:'cond',name:'up',hide:1,c:[{on:'running',pred:{type:'bool',value:1}}]}");
    SlotCondition* condition = nullptr;
    EXPECT_EQ(createSlotFromNode(p.root, &condition), nullptr);
    ASSERT_TRUE(condition);
    EXPECT_EQ(std::string(condition->name.c_str()), "up");
    EXPECT_TRUE(condition->hide);
    // The condition belongs to the caller once it is stored.
    delete condition;

    Parsed s("{type:'string'}");
    // Set back to null after the delete, so the check below shows that reading an ordinary slot
    // leaves the place untouched.
    condition = nullptr;
    std::unique_ptr<Slot> slot(createSlotFromNode(s.root, &condition));
    EXPECT_TRUE(slot);
    EXPECT_EQ(condition, nullptr);
}

TEST(Slots, DescriptionsThatStop)
{
    // Each row pairs a description with text expected from the stop. Kind names match exactly, so
    // a capital or a trailing space makes them unknown. The two rows for 'unknown' expect
    // different lengths of the same message, so the text is matched as a part of the output, not
    // the whole.
    StopCase const cases[] = {
        {"{type:'Multi'}", "unknown slot type Multi\n"},
        {"{type:'multi '}", "unknown slot type multi \n"},
        {"{type:'a'}", "unknown slot type a\n"},
        {"{type:''}", "unknown slot type \n"},
        {"{type:'strin\\ng'}", "unknown slot type strin\\ng\n"},
        {"{type:'unknown'}", "unknown slot type unknown\n"},
        {"{type:'unknown'}", "unknown slot type unknown\nASSERT in gen/slots:12032\n"},
        {"{type:'hyperlink',name:'peer'}", "ASSERT in gen/slots:1305\n"},
    };
    expectStops("slot", cases);
}

}  // namespace
