// The main of a benchmark whose cases read descriptions: the slot kinds are
// installed first, as a program that reads descriptions does at its start.
#pragma once

#include <benchmark/benchmark.h>

#include "gen/slots/factory.h"

inline int describedBenchmarkMain(int argc, char** argv)
{
    installSlotKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
