// Descriptions that must stop the program, read in a process of their own
// (helper_describe) and told apart by the line they leave in the log.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

struct StopCase {
    std::string text;
    char const* line;
};

// kind: "pred", "enum" or "slot".
template <size_t N> void expectStops(char const* kind, StopCase const (&cases)[N])
{
    for (StopCase const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        HelperRun run = runHelper("describe", std::string(kind) + " \"" + c.text + "\"");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("used"), std::string::npos) << run.output;
    }
}
