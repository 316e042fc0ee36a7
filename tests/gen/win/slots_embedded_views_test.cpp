// The forms of the embedded-object and table kinds in real object panes: an
// embedded object's fields join the form and hide with it, a number list
// shows one row per record of its bytes, and a table copies its selected
// row into the detail form and follows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/container/objectmap.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "api/form/objectpane.h"
#include "api/window/tablepane.h"
#include "core/message.h"
#include "core/tabledata.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/slots/grids.h"
#include "gen/slots/structured.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "qaw/table/itable.h"
#include "qaw/view/view.h"
#include "tests/gen/parsed.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/win/pump.h"
#include "tests/support/objmap_access.h"

namespace {

std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

struct EmbeddedForm : WidgetTest {
    std::unique_ptr<CType> type;
    Reference<IObject> object;
    IObjectPane* pane = nullptr;

    void read(std::string const& list)
    {
        Parsed p("{path:[7,2],c:" + list + "}");
        type.reset(new CType);
        type->read(p.root);
        type->resolve();
        char const labels[] = "{t:{}}";
        loadLabelTree(labels, uint32_t(strlen(labels)));
        type->setLabel(skinLookup("t"));
        object = type->createObject();
        object->setID(1);
    }
    void TearDown() override
    {
        object = nullptr;
        WidgetTest::TearDown();
    }
    void build(Views& views)
    {
        pane = createObjectPane(object, kPlainLayout, false);
        host(pane->getWindow(), Rect(0, 0, 500, 400));
        type->buildForm(pane, object, false, views);
        pane->load();
    }
    IView* viewOf(Views const& views, char const* name) { return views.get(type->slot(name)->index); }
    static ITableData* rowsOf(IView* view)
    {
        auto* tablePane = static_cast<ITablePane*>(view ? view->cast(iid::TablePane) : nullptr);
        return tablePane ? queryInterface<ITableData>(tablePane->getTable()->getTableData(), iid::TableData)
                         : nullptr;
    }
    static std::string fieldText(IObject* row, char const* name)
    {
        Slot* s = typeOf(row)->slot(name);
        return s ? text(s->valueText(row)) : std::string("<none>");
    }
};

TEST_F(EmbeddedForm, TheEmbeddedObjectsFieldsJoinTheFormAndHideWithIt)
{
    read("[{type:'string',name:'name',id:'s1'},{type:'object',name:'peer',"
         "c:[{type:'number',name:'port',id:'u2'},{type:'string',name:'host',id:'s3',ro:1}]}]");
    auto* peer = static_cast<SObject*>(type->slot("peer"));
    IObject* inner = peer->objectIn(object.get());
    zq::message in;
    in.setString(zq::fieldKey(3, zq::StringType), string("gw.example"));
    type->packer->unpack(in, object.get());

    Views views(unsigned(type->slots.size()));
    build(views);
    IView* port = pane->findView(nullptr, "port");
    IView* host = pane->findView(nullptr, "host");
    ASSERT_TRUE(port && host);
    // The read-only field shows the embedded object's own value.
    ASSERT_TRUE(host->getValue());
    EXPECT_EQ(static_cast<string*>(host->getValue()),
        reinterpret_cast<string*>(reinterpret_cast<char*>(inner) + peer->item->slot("host")->offset));
    EXPECT_EQ(text(*static_cast<string*>(host->getValue())), "gw.example");

    IView* group = viewOf(views, "peer");
    ASSERT_TRUE(group);
    EXPECT_TRUE(port->isVisible());
    group->hide();
    EXPECT_FALSE(port->isVisible());
    EXPECT_FALSE(host->isVisible());
    group->show();
    EXPECT_TRUE(port->isVisible());
}

TEST_F(EmbeddedForm, ANumberTableShowsOneRowPerRecordOfItsList)
{
    read("[{type:'numbertable',name:'t',id:'U5',c:[{type:'number',name:'a'},{type:'number',name:'b'}]}]");
    auto set = [&](std::vector<unsigned> const& numbers) {
        vector<unsigned> list;
        for (unsigned n : numbers)
            list.push_back(n);
        zq::message in;
        in.setU32Array(zq::fieldKey(5, zq::U32ArrayType), list);
        type->packer->unpack(in, object.get());
    };
    set({5, 6, 7});
    Views views(unsigned(type->slots.size()));
    build(views);
    ITableData* rows = rowsOf(viewOf(views, "t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 2u);
    IObject* first = static_cast<IObject*>(rows->find(0));
    IObject* second = static_cast<IObject*>(rows->find(1));
    EXPECT_EQ(fieldText(first, "a") + "/" + fieldText(first, "b"), "5/6");
    EXPECT_EQ(fieldText(second, "a") + "/" + fieldText(second, "b"), "7/0");

    // Loading again reads the list as it is now.
    set({1, 2});
    pane->load();
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_EQ(fieldText(static_cast<IObject*>(rows->find(0)), "b"), "2");
}

TEST_F(EmbeddedForm, ATableCopiesItsSelectedRowIntoTheDetailFormAndFollowsIt)
{
    // The detail is filled through the columns' packer: what it shows must
    // be a column too (here a hidden one).
    read("[{type:'table',name:'leases',path:[44,3],c:[{type:'string',name:'mac',id:'s1'},"
         "{type:'string',name:'note',id:'s3',hide:1}],"
         "views:[{type:'string',name:'comment',id:'s3',ro:1}]}]");
    auto* table = static_cast<STable*>(type->slot("leases"));
    Views views(unsigned(type->slots.size()));
    build(views);
    IView* view = viewOf(views, "leases");
    ASSERT_TRUE(view);
    auto* tablePane = static_cast<ITablePane*>(view->cast(iid::TablePane));
    ASSERT_TRUE(tablePane);
    IView* comment = pane->findView(nullptr, "comment");
    ASSERT_TRUE(comment && comment->getValue());
    string const& shown = *static_cast<string*>(comment->getValue());
    EXPECT_EQ(text(shown), "");

    IObjectMap* map = table->list->objectMap();
    ASSERT_TRUE(map);
    zq::message in;
    in.setString(zq::fieldKey(1, zq::StringType), string("02:00:00:00:00:01"));
    in.setString(zq::fieldKey(3, zq::StringType), string("printer"));
    // Made by the map as a device's row is: the map owns and follows it.
    Reference<IObject> row(map->createObject(in, kNoObjectId));
    row->getPacker()->unpack(in, row.get());
    ObjectMapTestAccess::insert(map, 9, row.get());
    tablePane->getTable()->reload();
    pumpPending();
    tablePane->getTable()->selectAll();
    vector<unsigned> keys;
    tablePane->getTable()->getSelectedKeys(keys);
    // The one row, by its object's id, is what the detail shows.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], 9u);
    EXPECT_EQ(text(shown), "printer");

    // A change of the selected row reaches the detail form.
    zq::message change;
    change.setString(zq::fieldKey(3, zq::StringType), string("printer, 2nd floor"));
    row->getPacker()->unpack(change, row.get());
    ASSERT_TRUE(row->getOwner());
    row->getOwner()->changed(row.get());
    EXPECT_EQ(text(shown), "printer, 2nd floor");

    // Hiding the table hides the detail fields with it.
    view->hide();
    EXPECT_FALSE(comment->isVisible());
}

}  // namespace
