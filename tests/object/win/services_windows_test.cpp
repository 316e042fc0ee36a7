// The windows that services open on Windows: a list's pane shows the list's
// map, and a service of lists opens a table window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/container/query.h"
#include "api/object/action.h"
#include "api/packer/packer.h"
#include "api/window/actionwindow.h"
#include "api/window/tablewindow.h"
#include "app/main/win/seams.h"
#include "core/settingsfile.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/service/win/containerwindows.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/slottext.h"
#include "qaw/panes/mdi.h"
#include "qaw/panes/panes.h"
#include "qaw/table/itable.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/tabs.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/window.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/pane_support.h"
#include "tests/api/win/window_fixture.h"
#include "tests/object/device_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_root.h"

namespace {

using namespace objtest;

std::string descriptionFile(char const* name)
{
    std::ifstream in(sourceRoot() + "/tools/devsim/descriptions/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServiceWindows : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        std::string labels = labelText();
        loadLabelTree(labels.data(), uint32_t(labels.size()));
        std::string interfaces = descriptionFile("interfaces.txt");
        std::string ip = descriptionFile("ip.txt");
        std::string setup = descriptionFile("setup.txt");
        std::string tools = descriptionFile("tools.txt");
        for (std::string const* t : {&interfaces, &ip, &setup, &tools}) {
            readers.emplace_back(new JSNodeReader);
            readers.back()->feed(t->data(), uint32_t(t->size()));
            loadServices(readers.back()->finish());
        }
        setupServices();
        activateServices();
    }
    void TearDown() override
    {
        releaseServices();
        DeviceTest::TearDown();
    }
    // The device's label file; a device that names no skin gives none.
    virtual std::string labelText() { return descriptionFile("labels.txt"); }
    std::vector<std::unique_ptr<JSNodeReader>> readers;
};

class UnlabelledServiceWindows : public ServiceWindows {
protected:
    std::string labelText() override { return "{}"; }
};

TEST_F(ServiceWindows, AListsPaneShowsItsMap)
{
    CMap* list = static_cast<CMap*>(getService(nullptr, "Interfaces")->types[0]);
    Reference<ITableWindow> window = createTableWindow("Interfaces", false);
    list->addToTableWindow(window);
    ASSERT_NE(list->shownMap(), nullptr);
    EXPECT_EQ(window->currentMap(), list->shownMap());
    IWindow* frame = static_cast<IWindow*>(window->cast(iid::Window));
    ASSERT_NE(frame, nullptr);
    frame->destroy();
}

// The interface list shows the six bytes the simulator sends for a MAC
// address as colon-separated hex.
TEST_F(ServiceWindows, TheInterfaceListShowsMacAddressesSeparated)
{
    CMap* list = static_cast<CMap*>(getService(nullptr, "Interfaces")->types[0]);
    Reference<ITableWindow> window = createTableWindow("Interfaces", false);
    list->addToTableWindow(window);
    ASSERT_NE(list->objectMap(), nullptr);
    for (std::vector<zq::message> sent = take(); !sent.empty(); sent = take())
        for (zq::message const& m : sent) {
            zq::message body;
            if (m.get(zq::SYS_CMD) == zq::CMD_GETALL) {
                zq::message row;
                row.set(zq::STD_ID, 1u);
                row.set(zq::string_id(1), string("ether1"));
                row.set(zq::raw_id(4), zq::bytes {0x02, 0, 0, 0, 0xab, 0x03});
                body.set(zq::STD_OBJS, vector<zq::flat_message> {flat(row)});
            }
            answer(m, body);
        }
    string mac;
    EXPECT_TRUE(findSlotText(list->objectMap(), "name", string("ether1"), "mac", &mac));
    EXPECT_EQ(std::string(mac.c_str()), "02:00:00:00:AB:03");
    static_cast<IWindow*>(window->cast(iid::Window))->destroy();
}

// A "logstyle" list shows its rows as they arrive and keeps the newest in
// view; other lists sort and stay where the user scrolled.
TEST_F(ServiceWindows, ALogStyleListKeepsArrivalOrderAndFollowsTheTail)
{
    for (int logStyle : {0, 1}) {
        std::string text = "{type:'map', title:'Log', path:[40,30], logstyle:" + std::to_string(logStyle) +
            ", c:[{type:'string', name:'message', title:'Message', id:'s1'}]}";
        JSNodeReader reader;
        reader.feed(text.data(), uint32_t(text.size()));
        std::unique_ptr<CType> type(createContainer(reader.finish()));
        ASSERT_NE(type, nullptr);
        type->resolve();
        type->setLabel(emptySkin());
        Reference<ITableWindow> window = createTableWindow("Log", false);
        static_cast<CMap*>(type.get())->addToTableWindow(window);
        ASSERT_NE(window->getTable(), nullptr);
        EXPECT_EQ(window->getTable()->getStrictOrder(), logStyle == 1);
        EXPECT_EQ(window->getTable()->getFollowTail(), logStyle == 1);
        static_cast<IWindow*>(window->cast(iid::Window))->destroy();
    }
}

TEST_F(ServiceWindows, ServicesOfListsOpenTableWindows)
{
    for (Service* s : {getService(nullptr, "Interfaces"), getService("IP", "Routes")}) {
        SCOPED_TRACE(s->title.c_str());
        IWindow* window = s->createWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window->cast(iid::Window), nullptr);
        window->destroy();
    }
}

// A selector service opens the frame of a mode selector: a combo box over a
// deck of pages (the pages come with their objects, which this fixture's
// device does not serve).
TEST_F(ServiceWindows, ASelectorServiceOpensAWindowOfPages)
{
    Service* overview = getService(nullptr, "Overview");
    ASSERT_NE(overview, nullptr);
    IWindow* window = overview->createWindow();
    ASSERT_NE(window, nullptr);
    auto* deck = static_cast<IWindow*>(findIn(window, iid::DeckPane));
    auto* combo = static_cast<ComboBox*>(findIn(window, iid::ComboBox));
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(combo, nullptr);
    window->destroy();
}

// The text of the first text edit under w: the first field of a form.
std::string firstFieldText(IWindow* w)
{
    IWindow* edit = static_cast<IWindow*>(findIn(w, iid::TextEdit));
    return edit ? std::string(edit->getText().c_str()) : std::string("<no field>");
}

// The selector's items read their objects when it opens; the device answers
// the identity's read. The first page shows at once, as a page of the frame
// (not a frame of its own inside the deck), with the answer in its field; a
// second window over the same, already read, object shows it too.
TEST_F(ServiceWindows, ASelectorShowsItsFirstPageWithTheObjectAsRead)
{
    Service* overview = getService(nullptr, "Overview");
    ASSERT_NE(overview, nullptr);
    IWindow* window = overview->createWindow();
    ASSERT_NE(window, nullptr);
    zq::message identity;
    identity.set(zq::string_id(1), string("devsim"));
    for (zq::message const& m : take())
        if (m.get(zq::SYS_CMD) == zq::CMD_GET && u32s(m, zq::SYS_TO) == std::vector<unsigned> {24, 1})
            answer(m, identity);

    auto* deck = static_cast<DeckPane*>(static_cast<IWindow*>(findIn(window, iid::DeckPane)));
    auto* combo = static_cast<ComboBox*>(findIn(window, iid::ComboBox));
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(combo, nullptr);
    int picked = -1;
    EXPECT_TRUE(combo->getSelectedValue(picked));
    EXPECT_EQ(picked, 0);
    ASSERT_EQ(deck->getCurrentPage(), 0);
    IWindow* page = deck->getChild(nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cast(iid::MdiPane), nullptr);
    EXPECT_EQ(firstFieldText(page), "devsim");

    IWindow* again = overview->createWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(take().empty());
    auto* againDeck = static_cast<IWindow*>(findIn(again, iid::DeckPane));
    ASSERT_NE(againDeck, nullptr);
    ASSERT_NE(againDeck->getChild(nullptr), nullptr);
    EXPECT_EQ(firstFieldText(againDeck->getChild(nullptr)), "devsim");
    again->destroy();
    window->destroy();
}

// The simulator's quick set: a wizard page per step the simulator walks
// (its tabs begin them, with or without labels), each with its field; the
// first step shows.
void expectAPageWithItsFieldPerStep()
{
    Service* setup = getService(nullptr, "Quick Set");
    ASSERT_NE(setup, nullptr);
    IWindow* window = setup->createWindow();
    ASSERT_NE(window, nullptr);
    auto* steps = static_cast<ITabbedPane*>(findIn(window, iid::TabbedPane));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->getTabCount(), 3u);
    EXPECT_EQ(steps->getSelectedTab(), 0);
    for (char const* step : {"Identity", "Address", "Confirm"}) {
        SCOPED_TRACE(step);
        IWindow* page = steps->findTab(step);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(findIn(page, iid::TextEdit), nullptr);
    }
    window->destroy();
}

TEST_F(ServiceWindows, TheQuickSetWizardHasAPageWithItsFieldPerStep) { expectAPageWithItsFieldPerStep(); }

TEST_F(UnlabelledServiceWindows, TheQuickSetWizardHasAPageWithItsFieldPerStep)
{
    expectAPageWithItsFieldPerStep();
}

void collectTables(IWindow* w, std::vector<ITable*>& out)
{
    if (auto* table = static_cast<ITable*>(w->cast(iid::Table)))
        out.push_back(table);
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        collectTables(c, out);
}

// A session saves every table's columns by the hashes of their names; a
// described column named like one of the table's own ("#", "Comment")
// would take the other's width and order when the session is opened again.
TEST_F(ServiceWindows, NoDescribedColumnCollidesWithAnotherWhenSaved)
{
    for (Service* service : allServices()) {
        SCOPED_TRACE(service->name.c_str());
        IWindow* window = service->createWindow();
        if (!window)
            continue;
        std::vector<ITable*> tables;
        collectTables(window, tables);
        LogCapture log;
        for (ITable* table : tables) {
            Reference<IMessage> state = createMessage();
            table->save(state, 0x100);
        }
        EXPECT_EQ(log.text().find("collides with"), 0xFFFFFFFFu) << log.text().c_str();
        window->destroy();
    }
}

// The texts of every window under w: captions, edits and read-only boxes.
void collectTexts(IWindow* w, std::vector<std::string>& out)
{
    out.push_back(w->getText().c_str());
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        collectTexts(c, out);
}

// The forms of an action's results and a query's status follow what each
// poll brings: the device's answer is unpacked and the owner tells the
// object's observers, as a poll reply does.
TEST_F(ServiceWindows, ReplyAndStatusFormsFollowThePolls)
{
    struct Case {
        char const* name;
        IObject* (*polled)(CType*);
        zq::message answer;
        char const* shown;
    };
    auto results = [](CType* t) { return static_cast<CAction*>(t)->action()->getResults(); };
    auto status = [](CType* t) { return static_cast<CQuery*>(t)->getObjectQuery()->getStatus(); };
    zq::message poll;
    poll.set(zq::u32_id(1), 3u);
    poll.set(zq::u32_id(2), 4u);
    poll.set(zq::string_id(3), string("step 3 of 4"));
    zq::message row;
    row.set(zq::u32_id(1), 6u);
    row.set(zq::string_id(2), string("reply 6"));
    Case const cases[] = {{"Ping", results, poll, "step 3 of 4"}, {"Traffic", status, row, "reply 6"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Service* service = getService("Tools", c.name);
        ASSERT_NE(service, nullptr);
        IWindow* window = service->createWindow();
        ASSERT_NE(window, nullptr);
        IObject* object = c.polled(service->types[0]);
        ASSERT_NE(object, nullptr);
        object->getPacker()->unpack(c.answer, object);
        object->getOwner()->changed(object);
        std::vector<std::string> texts;
        collectTexts(window, texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.shown), texts.end())
            << ::testing::PrintToString(texts);
        window->destroy();
    }
}

// Starting the action again clears what the last run brought: until the new
// run's first poll the results show their defaults, not the old answer.
TEST_F(ServiceWindows, ASecondRunShowsNoResultsOfTheFirstUntilItsPoll)
{
    Service* service = getService("Tools", "Ping");
    ASSERT_NE(service, nullptr);
    IObjectAction* live = static_cast<CAction*>(service->types[0])->action();
    ASSERT_NE(live, nullptr);
    zq::message target;
    target.set(zq::string_id(5), string("192.0.2.1"));
    live->getArguments()->getPacker()->unpack(target, live->getArguments());
    IWindow* window = service->createWindow();
    ASSERT_NE(window, nullptr);
    auto* bar = static_cast<Toolbar*>(findIn(window, iid::Toolbar));
    ASSERT_NE(bar, nullptr);
    auto shows = [&](char const* text) {
        std::vector<std::string> texts;
        collectTexts(window, texts);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // Starts a run and answers its start and first poll with the step given
    // (none: the poll stays unanswered); a finished poll ends the run.
    auto run = [&](char const* step, bool finished) {
        take();
        bar->clickButton(actionButton::kStart);
        zq::message polled;
        polled.set(zq::u32_id(1), 3u);
        polled.set(zq::u32_id(2), 7u);
        if (step)
            polled.set(zq::string_id(3), string(step));
        polled.set(zq::STD_FINISHED, finished);
        for (int round = 0; round < 3; ++round)
            for (zq::message const& m : take())
                if (m.get(zq::SYS_CMD) != zq::CMD_POLL)
                    answer(m);
                else if (step)
                    answer(m, polled);
    };
    run("step 1 of 4", true);
    EXPECT_TRUE(shows("step 1 of 4") && shows("3") && shows("7"));
    EXPECT_FALSE(live->isRunning());
    run(nullptr, false);
    EXPECT_TRUE(live->isRunning());
    for (char const* old : {"step 1 of 4", "3", "7"})
        EXPECT_FALSE(shows(old)) << old;
    window->destroy();
}

// The question box as the program's start-up binds it, scripted: what it
// was asked, and how to answer.
struct Question {
    std::string title, text;
    void (*answer)(void* context, bool yes) = nullptr;
    void* context = nullptr;
};
Question* asked = nullptr;

void recordQuestion(string const& title, string const& text, void (*answer)(void*, bool), void* context)
{
    *asked = {title.c_str(), text.c_str(), answer, context};
}

// A command without a form (System > Reboot) asks the question of its
// description before it is sent, as the window's host runs it, and sends
// nothing until the answer is yes.
TEST_F(ServiceWindows, ACommandWithoutAFormAsksBeforeItIsSent)
{
    JSNodeReader reader;
    std::string system = descriptionFile("system.txt");
    reader.feed(system.data(), uint32_t(system.size()));
    loadServices(reader.finish());
    setupServices();
    Question question;
    asked = &question;
    ScopedServices services;
    services->doitAsker = recordQuestion;
    services.apply();
    Service* reboot = getService("System", "Reboot");
    ASSERT_NE(reboot, nullptr);
    take();
    EXPECT_EQ(reboot->createWindow(), nullptr);
    EXPECT_EQ(question.title, "Reboot");
    EXPECT_EQ(question.text, "Reboot the device?");
    ASSERT_NE(question.answer, nullptr);
    EXPECT_TRUE(take().empty());
    question.answer(question.context, false);
    EXPECT_TRUE(take().empty());
    question.answer(question.context, true);
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), zq::CMD_SET);
    EXPECT_EQ(u32s(sent[0], zq::SYS_TO), (std::vector<unsigned> {41, 3}));
}

// An alias opens the object of its entry through the window manager and
// starts it.
TEST_F(ServiceWindows, AnAliasOpensAndStartsTheObjectOfItsEntry)
{
    Reference<Desk> desk = new Desk(Rect(0, 0, 600, 400));
    Reference<IMessage> session = createMessage();
    initWindowManager(desk, session);
    std::string text = "{type:'alias', title:'Ping', group:'Tools', open:'Ping', tab:'Ping'}";
    JSNodeReader reader;
    reader.feed(text.data(), uint32_t(text.size()));
    std::unique_ptr<CType> alias(createContainer(reader.finish()));
    ASSERT_NE(alias, nullptr);
    IObject* request = getService("Tools", "Ping")->types[0]->getObject();
    ASSERT_NE(request, nullptr);
    take();
    EXPECT_EQ(alias->createWindow(false), nullptr);
    EXPECT_TRUE(openedWindow(request, nullptr));
    unsigned starts = 0;
    for (zq::message const& m : take())
        starts += m.get(zq::SYS_CMD) == zq::CMD_START;
    EXPECT_EQ(starts, 1u);
    closeManagedWindows();
    stopWindowManager();
    releaseWindowManager();
}

}  // namespace
