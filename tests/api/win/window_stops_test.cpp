// Failed internal checks whose report names a fixed unit and line: each call
// runs in helper_windowstops, which must stop with that report and never
// return from the call.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

TEST(FixedStops, EachCheckNamesItsUnitAndLine)
{
    struct Case {
        char const* call;
        char const* report;
    } const cases[] = {
        {"gettype", "ASSERT in api/object:28\n"},
        {"open", "ASSERT in qaw/winmgr:498\n"},
        {"caption-set", "ASSERT in qaw/view:238\n"},
        {"caption-modified", "ASSERT in qaw/view:247\n"},
        {"caption-invalid", "ASSERT in qaw/view:253\n"},
        {"caption-untouched", "ASSERT in qaw/view:258\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        HelperRun run = runHelper("windowstops", c.call);
        EXPECT_EQ(uint32_t(run.exitCode), 0xC0000005u) << run.output;
        EXPECT_NE(run.output.find("made"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("used"), std::string::npos) << run.output;
    }
}

}  // namespace
