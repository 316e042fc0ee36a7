/*
 * Checks that enumerations built from a null-terminated name list, where the position is the
 * value, and from a table of ids and names answer getValues and lookup correctly, and that an
 * event returns what it was created with.
 */
#include "core/enum.h"

#include <gtest/gtest.h>

namespace {

TEST(Enumerations, NameListAndMap)
{
    // The empty name keeps 1 out of getValues, yet lookup(1) still succeeds with an empty text.
    static char const* names[] = {"a", "", "c", nullptr};
    Reference<IEnum> e = createEnum(names);
    EXPECT_EQ(e->cast(iid::Enum), static_cast<void*>(e.get()));
    EXPECT_EQ(e->cast(0), nullptr);
    vector<unsigned> values;
    values.push_back(77);  // appended to, not replaced
    e->getValues(values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[2], 2u);
    string name = "x";
    EXPECT_TRUE(e->lookup(1, &name));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(e->lookup(2, nullptr));
    EXPECT_FALSE(e->lookup(3, &name));
    EXPECT_EQ(e->getNotifier(), nullptr);
    EXPECT_EQ(e->getStyle(0), 0);
    EXPECT_EQ(e->getSecondaryText(0), "");

    // A repeated id is listed twice, but lookup returns its first name; the null name ends the
    // table.
    static MapEntry const entries[] = {{5, "five"}, {9, "nine"}, {5, "again"}, {0, nullptr}};
    Reference<IEnum> m = createEnum(entries);
    vector<unsigned> ids;
    m->getValues(ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 5u);
    EXPECT_EQ(ids[2], 5u);
    EXPECT_TRUE(m->lookup(5, &name));
    EXPECT_EQ(name, "five");
    EXPECT_FALSE(m->lookup(0, &name));

    Reference<IEnumEvent> ev = createEnumEvent(IEnumEvent::Reloaded, 0xFFFFFFFFu, false);
    EXPECT_EQ(ev->getType(), IEnumEvent::Reloaded);
    EXPECT_EQ(ev->getIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(ev->getFlag());
}

}  // namespace
