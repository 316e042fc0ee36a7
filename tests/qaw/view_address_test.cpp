// The address view: dotted addresses stored as typed, host names resolved in
// the background through a scripted look-up (one test asks Windows Sockets
// for a name from the hosts file), and the answers it must not trust.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "qaw/panes/panes.h"
#include "qaw/view/addressview.h"
#include "qaw/platform/sockets.h"
#include "qaw/view/composite.h"
#include "qaw/view/view.h"
#include "qaw/widget/ipedit.h"
#include "qaw/widget/textedit.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/qaw/scripted_lookup.h"
#include "tests/support/win/pump.h"

namespace {

typedef ScriptedLookup Scripted;

HostNameLookup const kScripted = {Scripted::start, Scripted::cancel};

// How an answer's host entry is laid out in the buffer.
struct Entry {
    char const* address;  // dotted; null gives an empty address list
    short family;
    short length;
    bool listOutside;    // the address list points outside the buffer
    int reportedLength;  // 0: the real length
};

// Writes the entry as Windows Sockets does (pointers into the buffer) and
// answers the current look-up.
void answer(Entry const& e, int error = 0)
{
    static char* outside[2];
    char* b = Scripted::buffer;
    memset(b, 0, static_cast<size_t>(Scripted::size));
    hostent entry = {};
    char** list = reinterpret_cast<char**>(b + sizeof entry);
    char* bytes = b + sizeof entry + 2 * sizeof(char*);
    char* name = bytes + 4;
    strcpy(name, "host");
    entry.h_name = name;
    entry.h_addrtype = e.family;
    entry.h_length = e.length;
    entry.h_addr_list = e.listOutside ? outside : list;
    if (e.address) {
        unsigned long a = inet_addr(e.address);
        memcpy(bytes, &a, 4);
        list[0] = bytes;
        outside[0] = bytes;
    }
    memcpy(b, &entry, sizeof entry);
    int length = e.reportedLength ? e.reportedLength : static_cast<int>(name + 5 - b);
    Scripted::post(Scripted::current(), length, error);
}

struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

struct AddressViewTest : WidgetTest {
    Reference<IConvertor> convertor = ipAddressConvertor(false);
    uint32_t record = 0;
    Reference<IView> view;
    Reference<IWindow> label;
    ITextEdit* edit = nullptr;
    Reference<Count> done = new Count;

    void SetUp() override
    {
        WidgetTest::SetUp();
        Scripted::names.clear();
        Scripted::cancelled.clear();
        lookupBefore = setHostNameLookup(&kScripted);
        convertor->fromString(&record, string("192.168.88.1"));
        view = addressView("Gateway", &record, convertor);
        label = view->createLabel();
        IWindow* input = view->createWindow(label);
        host(label, Rect(10, 10, 100, 34));
        host(input, Rect(110, 10, 300, 34));
        edit = queryInterface<ITextEdit>(input, iid::TextEdit);
        view->load();
    }
    void TearDown() override
    {
        view = nullptr;
        setHostNameLookup(lookupBefore);
        WidgetTest::TearDown();
    }
    HostNameLookup const* lookupBefore = nullptr;
    // Types the text over the whole field and moves the focus away.
    void typeAndLeave(char const* text)
    {
        edit->requestFocus();
        edit->setSelection(0, -1);
        for (char const* c = text; *c; ++c)
            top->sendMessage(WM_CHAR, static_cast<WPARAM>(*c), 0);
        top->requestFocus();
    }
    string stored() { return convertor->toString(&record); }
};

TEST_F(AddressViewTest, DottedAddressIsStoredWithoutALookUp)
{
    EXPECT_EQ(edit->getText(), string("192.168.88.1"));
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->isModified());
    typeAndLeave("10.0.0.7");
    EXPECT_TRUE(view->isModified());
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->startAsyncCheck(done));
    view->store();
    EXPECT_EQ(stored(), string("10.0.0.7"));
    EXPECT_TRUE(Scripted::names.empty());
}

TEST_F(AddressViewTest, NameIsResolvedShownAndThenStored)
{
    typeAndLeave("router.lan");
    // Leaving the field starts the look-up and marks the field.
    ASSERT_EQ(Scripted::names, (vector<string> {string("router.lan")}));
    EXPECT_FALSE(view->isValid());
    EXPECT_EQ(Scripted::size, MAXGETHOSTSTRUCT);
    // The form's check joins the running look-up; no second one starts.
    EXPECT_TRUE(view->startAsyncCheck(done));
    EXPECT_TRUE(view->startAsyncCheck(done));
    EXPECT_EQ(Scripted::names.size(), 1u);
    // An answer for another task is not this look-up's.
    Scripted::post(reinterpret_cast<HANDLE>(Scripted::next + 40), 0, 0);
    EXPECT_EQ(done->calls, 0);
    answer(Entry {"10.1.2.3", AF_INET, 4, false, 0});
    EXPECT_EQ(done->calls, 1);
    EXPECT_TRUE(view->isValid());
    EXPECT_TRUE(view->isModified());
    // What will be stored is what the user now sees.
    EXPECT_EQ(edit->getText(), string("10.1.2.3"));
    view->store();
    EXPECT_EQ(stored(), string("10.1.2.3"));
    // The same answer again is ignored: no look-up is running.
    answer(Entry {"10.9.9.9", AF_INET, 4, false, 0});
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(edit->getText(), string("10.1.2.3"));
}

TEST_F(AddressViewTest, FailedOrUntrustworthyAnswersLeaveTheFieldInvalid)
{
    struct Case {
        char const* name;
        Entry entry;
        int error;
    } cases[] = {
        {"resolver error", {"10.1.2.3", AF_INET, 4, false, 0}, WSAHOST_NOT_FOUND},
        {"no address", {nullptr, AF_INET, 4, false, 0}, 0},
        {"IPv6 entry", {"10.1.2.3", AF_INET6, 16, false, 0}, 0},
        {"wrong address length", {"10.1.2.3", AF_INET, 16, false, 0}, 0},
        {"list outside the buffer", {"10.1.2.3", AF_INET, 4, true, 0}, 0},
        {"reported length cuts the entry", {"10.1.2.3", AF_INET, 4, false, 8}, 0},
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name each round: a failed name is not asked again.
        char typed[32];
        snprintf(typed, sizeof typed, "nowhere%d.invalid", ++round);
        view->load();
        done->calls = 0;
        typeAndLeave(typed);
        ASSERT_TRUE(view->startAsyncCheck(done));
        answer(c.entry, c.error);
        EXPECT_EQ(done->calls, 1);
        EXPECT_FALSE(view->isValid());
        EXPECT_EQ(edit->getText(), string(typed));
        // The same name is not asked again: the form shows the error.
        EXPECT_FALSE(view->startAsyncCheck(done));
        string title, text;
        view->getError(title, text);
        EXPECT_EQ(title, string("Wrong Gateway"));
        EXPECT_EQ(text, string("Error in Gateway - ip address expected!"));
    }
}

TEST_F(AddressViewTest, EditingCancelsTheRunningLookUp)
{
    typeAndLeave("router.lan");
    ASSERT_TRUE(view->startAsyncCheck(done));
    HANDLE task = Scripted::current();
    edit->requestFocus();
    top->sendMessage(WM_CHAR, 'x', 0);
    ASSERT_EQ(Scripted::cancelled, (vector<HANDLE> {task}));
    // Its answer may still come: it changes nothing and tells nobody.
    answer(Entry {"10.1.2.3", AF_INET, 4, false, 0});
    EXPECT_EQ(done->calls, 0);
    EXPECT_NE(edit->getText(), string("10.1.2.3"));
    // A load cancels too, and destroying the view cancels what runs.
    typeAndLeave("other.lan");
    EXPECT_EQ(Scripted::names.size(), 2u);
    HANDLE second = Scripted::current();
    view = nullptr;
    label->destroy();
    EXPECT_EQ(Scripted::cancelled.back(), second);
}

// The address view inside a defaultable deck: typing on the default starts
// the address, a host name is resolved before the commit, and Delete on the
// emptied input goes back to the default.
TEST_F(AddressViewTest, DefaultableAddressProvidesAResolvedName)
{
    uint32_t gateway = 0;  // not set: the device's default applies
    Reference<IView> v = defaultableAddressView("Gateway", &gateway, convertor);
    Reference<IWindow> caption = v->createLabel();
    IWindow* deckWindow = v->createWindow(caption);
    host(caption, Rect(10, 50, 100, 74));
    host(deckWindow, Rect(110, 50, 400, 74));
    v->load();
    DeckPane* deck = queryInterface<DeckPane>(deckWindow, iid::DeckPane);
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->getCurrentPage(), 0);
    IWindow* display = deck->getChild(nullptr)->getChild(nullptr);
    display->requestFocus();
    for (char c : string("router.lan"))
        top->sendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(deck->getCurrentPage(), 1);
    ITextEdit* input = nullptr;
    for (IWindow* w = deck->getChild(deck->getChild(nullptr))->getChild(nullptr); w && !input;
         w = w->getChild(nullptr))
        input = queryInterface<ITextEdit>(w, iid::TextEdit);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getText(), string("router.lan"));
    top->requestFocus();
    ASSERT_EQ(Scripted::names, (vector<string> {string("router.lan")}));
    EXPECT_FALSE(v->isValid());
    ASSERT_TRUE(v->startAsyncCheck(done));
    answer(Entry {"10.1.2.3", AF_INET, 4, false, 0});
    EXPECT_EQ(done->calls, 1);
    EXPECT_TRUE(v->isValid());
    v->store();
    EXPECT_EQ(convertor->toString(&gateway), string("10.1.2.3"));

    // Emptied, Delete returns to the default, which stores as not set.
    input->requestFocus();
    input->setSelection(0, -1);
    top->sendMessage(WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(input->getText(), string());
    top->sendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(deck->getCurrentPage(), 0);
    v->store();
    EXPECT_EQ(gateway, 0u);
    v = nullptr;
    caption->destroy();
}

// A name from the hosts file through Windows Sockets itself, never the
// network.
TEST_F(AddressViewTest, HostsEntryThroughWindowsSockets)
{
    setHostNameLookup(socketsHostNameLookup());
    ASSERT_TRUE(startSockets());
    hostent* expected = gethostbyname("localhost");
    if (!expected || expected->h_addrtype != AF_INET)
        GTEST_SKIP() << "no IPv4 hosts entry for localhost here";
    in_addr a;
    memcpy(&a, expected->h_addr_list[0], 4);
    string address(inet_ntoa(a));
    typeAndLeave("localhost");
    ASSERT_TRUE(view->startAsyncCheck(done));
    ASSERT_TRUE(pumpUntil([&] { return done->calls > 0; }));
    EXPECT_TRUE(view->isValid());
    EXPECT_EQ(edit->getText(), address);
    view->store();
    EXPECT_EQ(stored(), address);
}

}  // namespace
