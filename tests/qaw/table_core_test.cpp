// The table object: construction, sources, reload, element events and the
// status text.
#include "tests/qaw/table_fixture.h"

TEST_F(TableTest, NewTableHasTheSystemColumnsAndAnswersItsInterfaces)
{
    vector<string> expected = {"#", "", "_name", "_value", "Comment"};
    EXPECT_EQ(columnNames(), expected);
    vector<bool> visible;
    for (ColumnEntry* c : impl()->columns)
        visible.push_back(c->visible);
    EXPECT_EQ(visible, (vector<bool> {false, true, false, false, false}));
    EXPECT_EQ(table->cast(iid::Table), static_cast<void*>(table.get()));
    EXPECT_EQ(table->cast(iid::Window), static_cast<void*>(table.get()));
    EXPECT_EQ(table->cast(iid::TableData), nullptr);
}

TEST_F(TableTest, ReloadShowsTheSourceInItsOrder)
{
    data->put(3, "c");
    data->put(1, "a");
    data->put(2, "b");
    table->setTableData(data);
    EXPECT_EQ(keys(), (vector<unsigned> {3, 1, 2}));
    EXPECT_EQ(table->getTableData(), static_cast<IBase*>(data.get()));
}
