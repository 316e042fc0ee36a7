// The form fields of the address and list kinds: which forms get one, which
// resolve a host name typed in, and the list editors' round trip; the port
// filter of address-and-port tables.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/convert/array.h"
#include "core/convert/filter.h"
#include "gen/skin.h"
#include "gen/slots/addresses.h"
#include "gen/slots/multi.h"
#include "qaw/view/addressview.h"
#include "qaw/view/view.h"
#include "tests/gen/win/column_list.h"
#include "tests/gen/parsed.h"
#include "tests/gen/slot_record.h"
#include "tests/qaw/scripted_lookup.h"
#include "tests/qaw/widget_fixture.h"

namespace {

using slottest::Master;
using slottest::Record;
using slottest::text;

// Passed by address to setHostNameLookup, so it lives at namespace level and outlasts each test
// that installs it.
HostNameLookup const kScripted = {ScriptedLookup::start, ScriptedLookup::cancel};

// Builds a skin from label text such as "{locked:{ro:1},gone:0}", whose entries are matched to
// fields by name.
std::unique_ptr<Skin> label(std::string const& textForm)
{
    Parsed p(textForm);
    std::unique_ptr<Skin> skin(new Skin);
    skin->load(p.root);
    return skin;
}

// Replaces the host name look-up with the scripted one for the length of a test, so a typed name
// is only recorded in ScriptedLookup::names. SetUp prepares the widget base first and TearDown
// undoes things in the reverse order.
struct AddressForms : WidgetTest {
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The list is static and shared between tests; a name left from an earlier one would count
        // as a look-up in resolvesTypedName.
        ScriptedLookup::names.clear();
        lookupBefore = setHostNameLookup(&kScripted);
    }
    void TearDown() override
    {
        setHostNameLookup(lookupBefore);
        WidgetTest::TearDown();
    }
    // What setHostNameLookup returned in SetUp, put back by TearDown.
    HostNameLookup const* lookupBefore = nullptr;
    // Types a host name into the view's innermost first window and leaves
    // it: true when a look-up started.
    bool resolvesTypedName(IView* view)
    {
        // A view may have no label, so caption can be null and is checked before it is hosted or
        // destroyed.
        Reference<IWindow> caption = view->createLabel();
        IWindow* input = view->createWindow(caption);
        if (caption)
            host(caption, Rect(10, 10, 100, 34));
        host(input, Rect(110, 10, 400, 34));
        view->load();
        IWindow* w = input;
        // An input can be a container with the edit window nested inside it. The walk takes the
        // first child at each level and stops at the window that has none.
        while (w->getChild(nullptr))
            w = w->getChild(nullptr);
        // The characters below are sent to the top window, so the focus decides which window
        // receives them.
        w->requestFocus();
        for (char c : std::string("router.lan"))
            top->sendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
        // Taking the focus away is what leaves the field; the recorded names are read only after
        // this.
        top->requestFocus();
        bool asked = !ScriptedLookup::names.empty();
        // Emptied after the result is taken, so that the next case starts from no look-ups.
        ScriptedLookup::names.clear();
        input->destroy();
        if (caption)
            caption->destroy();
        return asked;
    }
};

// Each case builds a slot, a record and a view, then types a name if there is a view. The label
// decides too: 'gone' is 0 in the skin and yields no view, 'locked' has ro:1 and yields a view
// that starts no look-up, and 'a' has no label entry yet still gets a view.
TEST_F(AddressForms, WhichFormsGetAFieldAndWhichResolveNames)
{
    auto skin = label("{locked:{ro:1},gone:0}");
    struct Case {
        char const* element;
        bool readOnlyForm;
        bool view;
        // Checked only when a view is expected; cases without one carry false.
        bool resolves;
    } const cases[] = {
        {"{type:'ipaddr',name:'a'}", false, true, true},
        {"{type:'ipaddr',name:'a',opt:1}", false, true, true},
        {"{type:'ipaddr',name:'a'}", true, true, false},
        {"{type:'ipaddr',name:'a',ro:1}", false, true, false},
        {"{type:'ipaddr',name:'locked'}", false, true, false},
        {"{type:'ipaddr',name:'gone'}", false, false, false},
        {"{type:'ipaddr',name:'a',nonpublic:1}", false, false, false},
        {"{type:'network',name:'a',range:1}", false, true, true},
        {"{type:'network',name:'a',range:1,opt:1}", false, true, false},
        {"{type:'network',name:'a'}", false, true, false},
        {"{type:'network',name:'gone',range:1}", false, false, false},
        {"{type:'addr',name:'a',resolvaddr:1,allow:'4'}", false, true, true},
        {"{type:'addr',name:'a',resolvaddr:1,opt:1,allow:'4'}", false, true, true},
        {"{type:'addr',name:'a',resolvaddr:1,allow:'4'}", true, true, false},
        {"{type:'addr',name:'a',allow:'4'}", false, true, false},
        {"{type:'ip6addr',name:'a'}", false, true, false},
        {"{type:'macaddr',name:'gone'}", false, false, false},
        {"{type:'multistring',name:'a',c:{type:'string'}}", false, true, false},
        {"{type:'multistring',name:'gone',c:{type:'string'}}", false, false, false},
        {"{type:'multiipaddr',name:'a',nonpublic:1,c:{type:'ipaddr'}}", false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        // The record is built from the master, so the slot is realized into it first.
        slot->realize(&master);
        Record r(master);
        Reference<IView> view(slot->createView(skin.get(), r.data(), c.readOnlyForm));
        // A mismatch ends the whole test here, so the later cases do not run.
        ASSERT_EQ(view.get() != nullptr, c.view);
        if (view)
            EXPECT_EQ(resolvesTypedName(view), c.resolves);
        // Lets go of the view while the record whose data it was given still exists.
        view = nullptr;
    }
}

// A new object's fields read back what they show: none starts invalid.
TEST_F(AddressForms, NewObjectsStartWithValidFields)
{
    auto skin = label("{}");
    char const* const elements[] = {"{type:'ipaddr',name:'a'}", "{type:'ipaddr',name:'a',opt:1}",
        "{type:'netmask',name:'a'}", "{type:'network',name:'a'}", "{type:'network',name:'a',range:1}",
        "{type:'ipaddrandport',name:'a'}", "{type:'ip6addr',name:'a'}", "{type:'ip6addr',name:'a',ifaceid:1}",
        "{type:'network6',name:'a'}", "{type:'addr',name:'a',allow:'46/'}", "{type:'macaddr',name:'a'}",
        "{type:'macnetwork',name:'a'}"};
    for (char const* element : elements) {
        SCOPED_TRACE(element);
        auto slot = makeSlot(element);
        Master master;
        slot->realize(&master);
        Record r(master);
        Reference<IView> view(slot->createView(skin.get(), r.data(), false));
        ASSERT_TRUE(view);
        Reference<IWindow> caption = view->createLabel();
        IWindow* input = view->createWindow(caption);
        host(input, Rect(110, 10, 400, 34));
        // Nothing is typed between load and the check, so the validity is that of the new record's
        // own values.
        view->load();
        EXPECT_TRUE(view->isValid());
        input->destroy();
        if (caption)
            caption->destroy();
    }
}

// A list editor shows the stored elements in element views and stores
// what they hold.
TEST_F(AddressForms, ListEditorsRoundTrip)
{
    auto skin = label("{}");
    struct Case {
        char const* element;
        // Both the expected text and the choice of input: a text starting with 'e' appends ether1
        // and wlan1, any other the two addresses. A new case must fit one of these pairs.
        char const* text;
    } const cases[] = {
        {"{type:'multistring',name:'names',id:'S1',c:{type:'string'}}", "ether1, wlan1"},
        {"{type:'multiipaddr',name:'dns',id:'U1',c:{type:'ipaddr'}}", "10.0.0.1, 10.0.0.2"},
        {"{type:'multi',name:'peers',id:'M1',c:{type:'ipaddr',id:'u1'}}", "10.0.0.1, 10.0.0.2"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        slot->realize(&master);
        Record r(master);
        IArrayAccessor* a = slot->elementAccessor();
        // Two elements through the element convertor.
        IConvertor* one = static_cast<SMulti*>(slot.get())->element->getConvertor();
        // Raw room for one element, in 64-bit words for alignment. The size is rounded up with at
        // least one word: 4 bytes take 1 word, 20 bytes take 3.
        std::vector<uint64_t> e(a->elementSize() / 8 + 1);
        for (char const* t :
            {c.text[0] == 'e' ? "ether1" : "10.0.0.1", c.text[0] == 'e' ? "wlan1" : "10.0.0.2"}) {
            // The buffer is reused for both elements, so each pass constructs the element before
            // the convertor writes to it and destroys it after it is appended.
            a->construct(e.data());
            one->fromString(e.data(), string(t));
            a->append(r.at(slot.get()), e.data());
            a->destroy(e.data());
        }
        // Confirms the starting list, so that a difference found below comes from the view.
        ASSERT_EQ(text(slot->valueText(r.data())), c.text);
        // Both forms work on the same record, the editable one first, so the read-only pass starts
        // from what the editable one stored.
        for (bool readOnly : {false, true}) {
            Reference<IView> view(slot->createView(skin.get(), r.data(), readOnly));
            ASSERT_TRUE(view);
            Reference<IWindow> caption = view->createLabel();
            IWindow* input = view->createWindow(caption);
            host(input, Rect(110, 10, 400, 200));
            view->load();
            // Nothing is edited after load, so storing must leave the text as it was.
            view->store();
            EXPECT_EQ(text(slot->valueText(r.data())), c.text);
            input->destroy();
            if (caption)
                caption->destroy();
        }
    }
}

// Also records the filter-only columns that ColumnList ignores. Name and filter are pushed
// together, so the same index in both lists belongs to one call.
struct FilterList : gentest::ColumnList {
    void addFilterColumn(string const& name, IFilter* filter) override
    {
        filters.push_back(std::string(name.c_str(), name.size()));
        kept.push_back(filter);
    }
    std::vector<std::string> filters;
    // Held by reference so that the test can still use a filter after addColumn has returned.
    std::vector<Reference<IFilter>> kept;
};

// The filter's name is the column's caption plus "/Port": the first case takes 'Peer' from the
// label, the second 'Dst.' from its title. The second is nonpublic and adds no column, yet its
// filter is still expected.
TEST(AddressColumns, AddressAndPortTablesAlsoFilterByPort)
{
    auto skin = label("{peer:{name:'Peer'}}");
    struct Case {
        char const* element;
        size_t columns;
        char const* filter;
    } const cases[] = {
        {"{type:'ipaddrandport',name:'peer',id:'u1',portid:'u2'}", 1, "Peer/Port"},
        {"{type:'ipaddrandport',name:'dst',title:'Dst.',nonpublic:1}", 0, "Dst./Port"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        slot->realize(&master);
        // Made anew for each case, because the recorded lists only grow.
        FilterList pane;
        slot->addColumn(skin.get(), &pane);
        EXPECT_EQ(pane.added.size(), c.columns);
        // Requires exactly one filter, which also makes kept[0] below valid.
        ASSERT_EQ(pane.filters, std::vector<std::string> {c.filter});
        // The port half in decimal.
        Record r(master);
        // The second half is the port: 8291 must match the filter text "8291".
        r.value<NumberPair>(slot.get()) = NumberPair {0x0100000A, 8291};
        Reference<IFilterTest> test(pane.kept[0]->createTest(filterOp::kIs, string("8291")));
        ASSERT_TRUE(test);
        EXPECT_TRUE(test->matches(r.data()));
        // The same test object is asked again after the port becomes 80, so matches has to read
        // the record on each call.
        r.value<NumberPair>(slot.get()).second = 80;
        EXPECT_FALSE(test->matches(r.data()));
    }
}

}  // namespace
