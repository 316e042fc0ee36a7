// Frames whose field ids are chosen to hurt: ids that pile into one probe
// cluster at every table size, runs of sequential ids, thousands of distinct
// list fields. Every operation is checked against a std::map of the fields;
// ordinary messages must keep the field order of plain linear probing.
#include <gtest/gtest.h>

#include "core/message.h"
#include "core/message_private.h"
#include "core/msgnames.h"
#include "tests/core/message_bytes.h"

#include <algorithm>
#include <map>
#include <stdio.h>
#include <vector>

using namespace zq;

namespace {

typedef std::vector<unsigned char> Bytes;

// Keys of one type that sit in the first slots of every table of 11 times a
// power of two slots: a multiple of 11 * 4096 plus a small rest.
std::vector<unsigned> collidingKeys(unsigned type, size_t count)
{
    std::vector<unsigned> keys;
    for (unsigned rest = 0; keys.size() < count; ++rest)
        for (unsigned base = 0; base < (1u << 27) && keys.size() < count; base += 11 * 4096)
            if (!((base + rest) & ShortBit))
                keys.push_back(type | base + rest);
    return keys;
}

// Sequential numbers in four namespaces, one run after another.
std::vector<unsigned> denseKeys(unsigned type, size_t count)
{
    static unsigned const spaces[] = {0x00, 0xFD, 0xFE, 0xFF};
    std::vector<unsigned> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(type | spaces[i * 4 / count] << 16 | unsigned(i % (count / 4 + 1)));
    return keys;
}

std::vector<unsigned> distinctKeys(unsigned type, size_t count)
{
    std::vector<unsigned> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(type | unsigned(i * 3));
    return keys;
}

// The value each field gets from its value number v, written and checked.
void writeField(Bytes& out, unsigned key, unsigned v)
{
    char text[16];
    switch (key & TypeMask) {
    case BoolType:
        le32(out, key | (v & 1 ? ShortBit : 0));
        break;
    case U32Type:
        // In the form the writer chooses, so that sizes compare.
        if (v * 40503u <= 255) {
            le32(out, key | ShortBit);
            out.push_back((unsigned char)(v * 40503u));
        } else {
            le32(out, key);
            le32(out, v * 40503u);
        }
        break;
    case StringType:
        snprintf(text, sizeof text, "%u", v);
        le32(out, key | ShortBit);
        out.push_back((unsigned char)strlen(text));
        out.insert(out.end(), text, text + strlen(text));
        break;
    case U32ArrayType:
        le32(out, key);
        le16(out, 1);
        le32(out, v);
        break;
    }
}

bool holds(message const& m, unsigned key, unsigned v)
{
    char text[16];
    switch (key & TypeMask) {
    case BoolType:
        return m.hasBool(key) && m.getBool(key) == bool(v & 1);
    case U32Type:
        return m.hasU32(key) && m.getU32(key) == v * 40503u;
    case StringType:
        snprintf(text, sizeof text, "%u", v);
        return m.hasScalar(key) && m.getString(key) == string(text);
    case U32ArrayType:
        return m.hasArray(key) && m.getU32Array(key) == vector<unsigned> {v};
    }
    return false;
}

bool present(message const& m, unsigned key)
{
    switch (key & TypeMask) {
    case BoolType:
        return m.hasBool(key);
    case U32Type:
        return m.hasU32(key);
    case U32ArrayType:
        return m.hasArray(key);
    default:
        return m.hasScalar(key);
    }
}

void set(message& m, unsigned key, unsigned v)
{
    char text[16];
    snprintf(text, sizeof text, "%u", v);
    switch (key & TypeMask) {
    case BoolType:
        m.setBool(key, v & 1);
        break;
    case U32Type:
        m.setU32(key, v * 40503u);
        break;
    case StringType:
        m.setString(key, string(text));
        break;
    case U32ArrayType:
        m.setU32Array(key, vector<unsigned> {v});
        break;
    }
}

void erase(message& m, unsigned key)
{
    switch (key & TypeMask) {
    case BoolType:
        m.eraseBool(key);
        break;
    case U32Type:
        m.eraseU32(key);
        break;
    case U32ArrayType:
        m.eraseArray(key);
        break;
    default:
        m.eraseScalar(key);
        break;
    }
}

typedef std::map<unsigned, unsigned> Model;

// m holds exactly the fields of the model: each with its value, and no key
// next to them (same number in the next namespace, same home nearby).
::testing::AssertionResult sameFields(message const& m, Model const& model)
{
    for (auto const& [key, v] : model)
        if (!holds(m, key, v))
            return ::testing::AssertionFailure() << "field " << std::hex << key << " lost or wrong";
    for (auto const& [key, v] : model)
        for (unsigned other : {key ^ 0x00010000u, key + 1, key + 11, key + 11 * 4096})
            if ((other & TypeMask) == (key & TypeMask) && !(other & ShortBit) && !model.count(other) &&
                present(m, other))
                return ::testing::AssertionFailure() << "field " << std::hex << other << " appeared";
    return ::testing::AssertionSuccess();
}

struct Shape {
    char const* what;
    std::vector<unsigned> keys;
};

std::vector<Shape> shapes()
{
    return {
        {"colliding bools", collidingKeys(BoolType, 6000)},
        {"colliding u32s", collidingKeys(U32Type, 4000)},
        {"dense u32s in four namespaces", denseKeys(U32Type, 4000)},
        {"distinct strings", distinctKeys(StringType, 3000)},
        {"distinct arrays", distinctKeys(U32ArrayType, 3000)},
        {"colliding strings", collidingKeys(StringType, 3000)},
    };
}

}  // namespace

TEST(MessageHostile, EveryOperationAgreesWithAMapOfTheFields)
{
    for (Shape const& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        Bytes frame = {0x4D, 0x32};
        Model model;
        for (unsigned i = 0; i < shape.keys.size(); ++i) {
            writeField(frame, shape.keys[i], i);
            model[shape.keys[i]] = i;
        }
        message m;
        ASSERT_TRUE(read(m, frame));
        EXPECT_TRUE(sameFields(m, model));

        // Written out (perhaps in another order) and read back.
        message again;
        ASSERT_TRUE(read(again, flat(m)));
        EXPECT_EQ(again, m);
        EXPECT_EQ(flat(again).size(), frame.size());
        EXPECT_TRUE(sameFields(again, model));

        // A clone (made by the first change to a copy) holds the same.
        message clone(m);
        set(clone, shape.keys[0], 0);
        EXPECT_FALSE(clone.sharesBody(m));
        EXPECT_EQ(clone, m);
        EXPECT_TRUE(sameFields(clone, model));

        // A copy loses every other field, then gets some back with new
        // values; the original keeps all of its own.
        message copy(m);
        Model changed = model;
        for (size_t i = 0; i < shape.keys.size(); i += 2) {
            erase(copy, shape.keys[i]);
            changed.erase(shape.keys[i]);
            EXPECT_FALSE(present(copy, shape.keys[i]));
        }
        EXPECT_TRUE(sameFields(copy, changed));
        for (size_t i = 0; i < shape.keys.size(); i += 4) {
            set(copy, shape.keys[i], unsigned(i + 1));
            changed[shape.keys[i]] = unsigned(i + 1);
        }
        EXPECT_TRUE(sameFields(copy, changed));
        EXPECT_TRUE(sameFields(m, model));
        // Merged by fields of their own.
        for (size_t i = 1; i < shape.keys.size(); i += 8) {
            Bytes one = {0x4D, 0x32};
            writeField(one, shape.keys[i], 5);
            message field;
            ASSERT_TRUE(read(field, one));
            copy.merge(field);
            changed[shape.keys[i]] = 5;
        }
        EXPECT_TRUE(sameFields(copy, changed));
        EXPECT_TRUE(m.matches(copy) == false && copy != m);

        // Merged into a message that has some of the same fields.
        message target;
        Model merged = changed;
        for (size_t i = 0; i < shape.keys.size(); i += 3) {
            set(target, shape.keys[i], 7);
            if (!merged.count(shape.keys[i]))
                merged[shape.keys[i]] = 7;
        }
        target.merge(copy);
        EXPECT_TRUE(sameFields(target, merged));
        EXPECT_TRUE(target.matches(copy));

        target.eraseMasked(shape.keys[0], TypeMask);
        EXPECT_TRUE(sameFields(target, Model()));
        EXPECT_EQ(target, message());
    }
}

// Linear probing on id mod capacity, 11 slots doubling past 56% load: the
// slot order the writer follows for ordinary messages.
std::vector<unsigned> plainSlotOrder(std::vector<unsigned> const& keys)
{
    unsigned const freeSlot = 0xFFFFFFFF;
    std::vector<unsigned> slots(11, freeSlot);
    size_t used = 0;
    auto place = [&](std::vector<unsigned>& table, unsigned key) {
        size_t i = key % table.size();
        while (table[i] != freeSlot)
            i = (i + 1) % table.size();
        table[i] = key;
    };
    for (unsigned key : keys) {
        if (slots.size() / 2 + slots.size() / 16 < used + 1) {
            std::vector<unsigned> bigger(slots.size() * 2, freeSlot);
            for (unsigned k : slots)
                if (k != freeSlot)
                    place(bigger, k);
            slots.swap(bigger);
        }
        if (std::find(slots.begin(), slots.end(), key) != slots.end())
            continue;
        place(slots, key);
        ++used;
    }
    slots.erase(std::remove(slots.begin(), slots.end(), freeSlot), slots.end());
    return slots;
}

TEST(MessageHostile, OrdinaryMessagesKeepTheirFieldOrder)
{
    // Up to 24 u32 fields, however their ids fall, are written in the order
    // of plain probing; so is a larger message whose ids spread out.
    std::vector<unsigned> oneHome;
    for (unsigned k = U32Type + 44 - U32Type % 44; oneHome.size() < 24; k += 44)
        oneHome.push_back(k);
    // As many ids as reach from one home: the last lies kMaxProbe slots
    // from it, the farthest an entry may, and the table stays plain.
    unsigned capacity = 11;
    while (capacity / 2 + capacity / 16 < kMaxProbe + 1)
        capacity *= 2;
    std::vector<unsigned> farthest;
    for (unsigned k = U32Type + capacity - U32Type % capacity; farthest.size() < kMaxProbe + 1; k += capacity)
        farthest.push_back(k);
    struct Case {
        char const* what;
        std::vector<unsigned> keys;
    } const cases[] = {
        {"sequential", distinctKeys(U32Type, 24)},
        {"two namespaces", denseKeys(U32Type, 24)},
        {"one home in 44 slots", oneHome},
        {"one home, the farthest reach", farthest},
        {"colliding at every size", collidingKeys(U32Type, 24)},
        {"a record of 200 fields", distinctKeys(U32Type, 200)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        message set, read;
        Bytes frame = {0x4D, 0x32};
        for (unsigned key : c.keys) {
            set.setU32(key, 1);
            writeField(frame, key, 1);
        }
        ASSERT_TRUE(::read(read, frame));
        EXPECT_EQ(u32SlotOrder(set), plainSlotOrder(c.keys));
        EXPECT_EQ(u32SlotOrder(read), plainSlotOrder(c.keys));
        for (unsigned key : c.keys)
            EXPECT_TRUE(set.hasU32(key) && read.hasU32(key)) << std::hex << key;
    }
}
