#include "gen/skin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gen/reader.h"
#include "tests/support/log_capture.h"

namespace {

// A tree loaded from text, without touching skinRoot.
struct Loaded {
    explicit Loaded(const std::string& text)
    {
        reader.feed(text.data(), uint32_t(text.size()));
        const JSNode* node = reader.finish();
        if (node)
            skin.load(node);
    }
    JSNodeReader reader;
    Skin skin;
};

std::string dumpOf(Skin& s)
{
    LogCapture log;
    s.dump(0);
    return std::string(log.text().c_str(), log.text().size());
}

std::string str(const string& s) { return std::string(s.c_str(), s.size()); }

TEST(Skin, EmptyTreeAnswersTheEmptyEntry)
{
    // Other suites of the process may have loaded a tree: look up in an
    // empty one, as before any load.
    Skin* saved = skinRoot;
    skinRoot = emptySkin();
    Skin* s = skinLookup("ip");
    EXPECT_EQ(s, emptySkin());
    EXPECT_TRUE(s->name.empty());
    EXPECT_EQ(s->hidden, 0);
    EXPECT_EQ(s->child("x")->child("y"), emptySkin());
    skinRoot = saved;
}

TEST(Skin, ReadsNamesTabsAndHiddenChildren)
{
    Loaded t("{ip:{name:'IP',address:{tab:'General'},route:0}}");
    Skin* ip = t.skin.child("ip");
    EXPECT_EQ(str(ip->name), "IP");
    EXPECT_EQ(str(ip->child("address")->tab), "General");
    EXPECT_EQ(ip->child("route")->hidden, 1);
    EXPECT_EQ(ip->child("address")->hidden, 0);
    EXPECT_EQ(ip->children.size(), 2u);
}

TEST(Skin, ReservedKeysAndValueKinds)
{
    struct Case {
        const char* text;
        const char* dump;
    };
    const Case cases[] = {
        // Repeated keys merge into one child.
        {"{a:{name:'x'},a:{note:'y'}}", "\n    a: NAME=<x> NOTE=<y> \n"},
        // A later value overrides an earlier one.
        {"{a:{name:'x'},a:{name:'z'}}", "\n    a: NAME=<z> \n"},
        // Words that only begin like a reserved key are skipped, not children.
        {"{names:{name:'n'},notes:1,shows:1,separators:1,titles:'t'}", "\n    titles: \n"},
        {"{ro:1,name:'N',note:'n',tab:'T',show:1,separator:1}", "RO NAME=<N> NOTE=<n> \n"},
        {"{ro:true}", "RO \n"},
        {"{ro:0,show:0,separator:false}", "\n"},
        // Values of the wrong kind are ignored.
        {"{name:1,note:[],tab:{},ro:'x'}", "\n"},
        {"{x:'text'}", "\n    x: \n"},
        // A number hides, whatever its value.
        {"{x:0,y:7,z:true}", "\n    x: HIDDEN \n    y: HIDDEN \n    z: HIDDEN \n"},
        {"{'&':{title:'T',set:{name:'OK'},remove:0}}",
            "TITLE=<T> \nCMDS: \n        remove: HIDDEN \n        set: NAME=<OK> \n"},
        {"{'&':{titles:'x',title:5}}", "\n"},
        {"{'&':[1,2]}", "\n"},
        // Children come in byte order, bytes above 0x7f first.
        {"{b:0,a:0,'\xc3\xa9':0,B:0}",
            "\n    \xc3\xa9: HIDDEN \n    B: HIDDEN \n    a: HIDDEN \n    b: HIDDEN \n"},
        {"'just a string'", "\n"},
        {"[{name:'x'},[1]]", "\n"},
    };
    for (const Case& c : cases) {
        Loaded t(c.text);
        EXPECT_EQ(dumpOf(t.skin), c.dump) << c.text;
    }
}

TEST(Skin, DumpIndentsEveryLevel)
{
    Loaded t("{svc:{name:'Service',note:'n',ro:1,'&':{title:'Win',ok:{name:'Go'}},"
             "type:{field:0,other:{name:'O',deeper:{note:'d'}}}},hidden:0}");
    EXPECT_EQ(dumpOf(t.skin),
        "\n"
        "    hidden: HIDDEN \n"
        "    svc: RO NAME=<Service> TITLE=<Win> NOTE=<n> \n"
        "    CMDS: \n"
        "            ok: NAME=<Go> \n"
        "        type: \n"
        "            field: HIDDEN \n"
        "            other: NAME=<O> \n"
        "                deeper: NOTE=<d> \n");
}

TEST(Skin, ScopesStartLookUpsBelowAChild)
{
    Loaded t("{type:{name:'T',group:{inner:{name:'I'}},inner:{name:'outer'}}}");
    Skin* type = t.skin.child("type");
    EXPECT_EQ(str(type->child("inner")->name), "outer");
    type->enter("group");
    EXPECT_EQ(str(type->child("inner")->name), "I");
    EXPECT_EQ(type->child("group"), emptySkin());
    type->leave();
    EXPECT_EQ(str(type->child("inner")->name), "outer");
    // Entering a missing child clears the scope.
    type->enter("group");
    type->enter("nothing");
    EXPECT_EQ(str(type->child("inner")->name), "outer");
    // Scopes chain: the root's scope leads to the type, whose scope leads on.
    t.skin.enter("type");
    type->enter("group");
    EXPECT_EQ(str(t.skin.child("inner")->name), "I");
    type->leave();
    EXPECT_EQ(str(t.skin.child("inner")->name), "outer");
    t.skin.leave();
}

TEST(Skin, TextOrDefault)
{
    Loaded t("{a:{name:'N',tab:'T','&':{title:'W'}},b:{}}");
    const string def("default");
    Skin* a = t.skin.child("a");
    Skin* b = t.skin.child("b");
    EXPECT_EQ(str(a->nameOr(def)), "N");
    EXPECT_EQ(str(a->tabOr(def)), "T");
    EXPECT_EQ(str(a->titleOr(def)), "W");
    EXPECT_EQ(str(b->nameOr(def)), "default");
    EXPECT_EQ(str(b->titleOr(def)), "default");
    EXPECT_EQ(str(emptySkin()->tabOr(def)), "default");
}

// An array where an object is expected has elements without keys: they are
// skipped, never filed under a null key.
TEST(Skin, ArrayMembersWithoutKeysAreSkipped)
{
    Loaded t("{a:[{name:'x'},0,'s',[{b:1}]],c:[]}");
    EXPECT_EQ(t.skin.child("a")->children.size(), 0u);
    EXPECT_TRUE(t.skin.child("a")->name.empty());
    EXPECT_EQ(dumpOf(t.skin), "\n    a: \n    c: \n");
    Loaded top("[{name:'x'},[[[0]]]]");
    EXPECT_EQ(top.skin.children.size(), 0u);
}

TEST(Skin, LoadLabelTreeMakesANewRootAndLogsIt)
{
    LogCapture log;
    const char text[] = "{ip:{name:'IP',route:0}}";
    loadLabelTree(text, uint32_t(strlen(text)));
    Skin* first = skinRoot;
    EXPECT_NE(first, emptySkin());
    EXPECT_EQ(str(skinLookup("ip")->name), "IP");
    EXPECT_EQ(std::string(log.text().c_str()), "\n    ip: NAME=<IP> \n        route: HIDDEN \n");

    // The old tree stays valid for those who hold it; bad text gives an
    // empty new root and logs nothing more.
    Skin* ip = skinLookup("ip");
    loadLabelTree("{ip:", 4);
    EXPECT_NE(skinRoot, first);
    EXPECT_EQ(skinLookup("ip"), emptySkin());
    EXPECT_EQ(str(ip->name), "IP");
    EXPECT_EQ(std::string(log.text().c_str()), "\n    ip: NAME=<IP> \n        route: HIDDEN \n");
}

// Nesting costs no stack in load, dump or destruction, and the tree keeps
// only kMaxDepth levels, which also bounds the dump's indentation.
TEST(Skin, DeepNestingIsCutAndCostsNoStack)
{
    const size_t depth = 200000;
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "{k:";
    text += "0";
    text += std::string(depth, '}');
    Loaded t(text);
    Skin* s = &t.skin;
    uint32_t levels = 0;
    while (!s->children.empty()) {
        s = s->child("k");
        ++levels;
    }
    EXPECT_EQ(levels, Skin::kMaxDepth - 1);
    const std::string dump = dumpOf(t.skin);
    size_t lines = 0;
    for (char c : dump)
        lines += c == '\n';
    EXPECT_EQ(lines, size_t(Skin::kMaxDepth));
    EXPECT_LT(dump.size(), size_t(Skin::kMaxDepth) * Skin::kMaxDepth * 4 + 1000);

    // Commands nest too.
    std::string cmds;
    for (size_t i = 0; i < depth; ++i)
        cmds += "{'&':{c:";
    cmds += "0";
    for (size_t i = 0; i < depth; ++i)
        cmds += "}}";
    Loaded c(cmds);
    EXPECT_FALSE(dumpOf(c.skin).empty());
}

// A hand-made tree of many levels frees without recursion.
TEST(Skin, DestroysDeepTreesWithoutRecursion)
{
    Skin* top = new Skin;
    Skin* at = top;
    for (int i = 0; i < 300000; ++i) {
        Skin* next = new Skin;
        at->children[string("k")] = next;
        if (i % 3 == 0)
            at->commands = new Skin;
        at = next;
    }
    delete top;
}

}  // namespace
