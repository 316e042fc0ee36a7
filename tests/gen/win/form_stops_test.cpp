// Fields whose form needs a toolbar or an object window stop the program in
// any other form, with the report of their fixed place.
#include <gtest/gtest.h>

#include <string>

#include "tests/gen/describe_stop.h"

namespace {

TEST(FormStops, FieldsThatNeedWhatThePaneLacks)
{
    StopCase const cases[] = {
        {"{type:'toggle',name:'view',modes:['a','b']}", "ASSERT in gen/slots:9713\n"},
        {"{type:'statusbar',c:[{type:'number',name:'up',id:'u2'}]}", "ASSERT in gen/slots:9990\n"},
    };
    for (StopCase const& c : cases) {
        SCOPED_TRACE(c.text);
        HelperRun run = runHelper("formstops", "\"" + c.text + "\"");
        expectFatalStop(run);
        EXPECT_NE(run.output.find("made"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("used"), std::string::npos) << run.output;
    }
}

}  // namespace
