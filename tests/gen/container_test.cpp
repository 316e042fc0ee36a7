// Container descriptions that the program cannot interpret stop it, each
// with its own line; one without a type makes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "gen/reader.h"
#include "gen/type/containers.h"
#include "tests/gen/describe_stop.h"

namespace {

TEST(Containers, UninterpretableDescriptionsStopTheProgram)
{
    StopCase const cases[] = {
        {"{type:'zzz'}", "unkown container type zzz"},
        {"{type:'Map'}", "unkown container type Map"},
        {"{type:'maps'}", "unkown container type maps"},
        // A type-value slot that does not exist lists the slots first.
        {"{type:'map', generic:'g', typeon:'kind', path:[40,1], c:[{type:'string', name:'name', id:'s1'}]}",
            "<name> 0\n"},
        {"{type:'map', generic:'g', typeon:'kind', path:[40,1], c:[{type:'string', name:'name', id:'s1'}]}",
            "ASSERT in gen/type/containers:"},
        {"{type:'action', uptime:'up', path:[40,5], c:[{type:'string', name:'status', id:'s3'}]}",
            "<status> 0\n"},
        {"{type:'map', inherit:'nobody', typevalue:3, path:[40,1]}", "ASSERT in gen/type/containers:"},
    };
    expectStops("container", cases);
}

// A description error is the description's fault, not a failed check of the
// program's own: its one line, and no assertion line after it.
TEST(Containers, AnUnknownTypeStopsAsADescriptionError)
{
    HelperRun run = runDescribe("container", "{type:'zzz'}");
    expectFatalStop(run);
    EXPECT_NE(run.output.find("unkown container type zzz\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ASSERT in"), std::string::npos) << run.output;
}

TEST(Containers, AnElementWithoutATypeTextMakesNothing)
{
    char const* const texts[] = {"{title:'x'}", "{type:3}", "{c:[{type:'zzz'}]}", "'map'"};
    for (char const* text : texts) {
        SCOPED_TRACE(text);
        JSNodeReader reader;
        reader.feed(text, uint32_t(strlen(text)));
        EXPECT_EQ(createContainer(reader.finish()), nullptr);
    }
}

}  // namespace
