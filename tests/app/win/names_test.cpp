#include "app/local/names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include "api/connection/connection.h"
#include "app/sessionstart/address.h"
#include "app/win/datafolder.h"
#include "tests/app/win/service_client.h"
#include "tests/app/win/scratch_folder.h"

namespace {

std::string s(string const& t) { return std::string(t.c_str(), t.size()); }

class Names : public ::testing::Test {
protected:
    void SetUp() override { releaseLooper(); }
    void TearDown() override { releaseLooper(); }
};

TEST_F(Names, SessionFileNamesBecomeSessionNames)
{
    struct Case {
        char const* file;
        bool session;
        char const* name;
    } const cases[] = {
        {"office.kvw", true, "office"},
        {"10.0.0.1%8291.kvw", true, "10.0.0.1:8291"},
        {"settings.cfg.kvw", false, ""},
        {"LAB.KVW", true, "LAB"},
        {"notes.txt", false, ""},
        {".kvw", true, ""},
        {"fe80%%1%8291.kvw", true, "fe80::1:8291"},
    };
    for (Case const& c : cases) {
        string name;
        EXPECT_EQ(sessionNameOf(string(c.file), name), c.session) << c.file;
        if (c.session)
            EXPECT_EQ(s(name), c.name) << c.file;
    }
}

TEST_F(Names, SessionListShowsTheFolderThenTheFixedEntries)
{
    ScratchFolder dir;
    for (char const* f : {"office.kvw", "10.0.0.1%8291.kvw", "settings.cfg.kvw", "readme.txt"})
        dir.write(f, "");
    Reference<SessionList> list = new SessionList;
    ServiceClient client;
    client.subscribe(kSessionListId);
    list->setFolder(dir.path);
    std::vector<zq::message> all = client.getAll(kSessionListId);
    std::vector<std::string> names;
    for (auto const& m : all)
        names.push_back(s(m.get(kNameField)));
    ASSERT_EQ(names.size(), 4u);
    std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names, (std::vector<std::string> {"10.0.0.1:8291", "office", "<none>", "<own>"}));
    ASSERT_FALSE(client.notifications.empty());
    EXPECT_FALSE(client.notifications.back().has(zq::STD_OBJS));  // the reload signal

    // A rebuild replaces the names; ids go on from the counter.
    ScratchFolder empty;
    list->setFolder(empty.path);
    all = client.getAll(kSessionListId);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(s(all[0].get(kNameField)), "<none>");
    EXPECT_EQ(all[0].get(zq::STD_ID), 4u);  // the counter holds the last id given
}

// The Session box lists the folder's names in the system's code page. A
// name the code page holds comes back, chosen, as its own file's; a letter
// it lacks shows as "?", so the name chosen is refused, never taken for a
// like name: "Lodz" with an L with stroke is not the file "Lodz", full-width
// "C:\x" no drive.
TEST_F(Names, ANameTheCodePageLacksIsRefusedNotAnotherFile)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the names are chosen for code page 1252, the system has " << GetACP();
    struct Case {
        char const* name;
        char const* listed;  // in code page 1252
        bool refused;
    } const cases[] = {
        {"Z\xc3\xbcrich", "Z\xfcrich", false},
        {"L\xc3\xb3\x64z", "L\xf3\x64z", false},
        {"\xc5\x81\xc3\xb3\x64\xc5\xba", "?\xf3\x64?", true},
        {"\xef\xbc\xa3\xef\xbc\x9a\xef\xbc\xbcx", "???x", true},
    };
    ScratchFolder dir;
    for (Case const& c : cases)
        dir.write((std::string(c.name) + ".kvw").c_str(), "");
    Reference<SessionList> list = new SessionList;
    ServiceClient client;
    list->setFolder(dir.path);
    std::vector<std::string> listed;
    for (auto const& m : client.getAll(kSessionListId))
        listed.push_back(s(m.get(kNameField)));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.listed), 1);
        // What the form takes back when the name is chosen.
        string chosen = utf8OfCodePage(string(c.listed));
        std::string problem = s(sessionNameProblem(chosen, string()));
        std::string file = s(sessionFileName(dir.path, chosen, string()));
        if (c.refused) {
            EXPECT_EQ(problem, "a session name holds a character Windows refuses: " + s(chosen));
            EXPECT_EQ(file, "");
        } else {
            EXPECT_EQ(s(chosen), c.name);
            EXPECT_EQ(problem, "");
            EXPECT_EQ(file, s(dir.path) + "\\" + c.name + ".kvw");
        }
    }
}

TEST_F(Names, GroupUsesMoveBetweenNames)
{
    Reference<GroupRegistry> groups = new GroupRegistry;
    ServiceClient client;
    client.subscribe(kGroupRegistryId);
    EXPECT_EQ(groups->acquire(string(), string()), GroupRegistry::kNoGroup);

    unsigned lab = groups->acquire(string(), string("lab"));
    EXPECT_EQ(groups->acquire(string(), string("lab")), lab);
    EXPECT_EQ(groups->uses(string("lab")), 2u);
    EXPECT_EQ(groups->acquire(string("lab"), string("lab")), lab);  // no change
    EXPECT_EQ(groups->uses(string("lab")), 2u);

    // Two in lab, one moves to core: lab stays with one use.
    unsigned core = groups->acquire(string("lab"), string("core"));
    EXPECT_NE(core, lab);
    EXPECT_EQ(groups->uses(string("lab")), 1u);
    EXPECT_EQ(groups->uses(string("core")), 1u);

    // Its last user leaves lab: the group goes, announced dead.
    client.notifications.clear();
    EXPECT_EQ(groups->acquire(string("lab"), string("core")), core);
    EXPECT_EQ(groups->uses(string("lab")), 0u);
    std::vector<zq::message> seen = client.notifiedObjects();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].get(zq::STD_ID), lab);
    EXPECT_EQ(seen[0].get(zq::STD_DEAD), 1u);
    std::vector<zq::message> all = client.getAll(kGroupRegistryId);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(s(all[0].get(kNameField)), "core");

    groups->release(string("nobody"));  // unregistered: nothing
    groups->release(string("core"));
    groups->release(string("core"));
    EXPECT_TRUE(groups->getObjects().empty());
}

TEST_F(Names, NamesOrderByteWiseThenShorterFirst)
{
    NameLess less;
    struct Case {
        char const* a;
        char const* b;
        bool less;
    } const cases[] = {{"lab", "labs", true}, {"labs", "lab", false}, {"a", "b", true},
        {"\xc3\xa9", "z", false}, {"", "a", true}, {"x", "x", false}};
    for (Case const& c : cases)
        EXPECT_EQ(less(string(c.a), string(c.b)), c.less) << c.a << " " << c.b;
}

}  // namespace
