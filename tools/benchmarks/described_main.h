// The main of a benchmark whose cases read descriptions: it starts as a test
// program without windows does (tests/support/program_start.h), as a
// program that reads descriptions does at its start.
#pragma once

#include <benchmark/benchmark.h>

#include "gen/slots/plainscreen.h"
#include "tests/support/headless.h"

inline int describedBenchmarkMain(int argc, char** argv)
{
    startWithoutWindows();
    bindHeadless();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
