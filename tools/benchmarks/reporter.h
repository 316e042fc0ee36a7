// The benchmark programs' console reporter, which also keeps each run's time
// for the ratios a program prints after its table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Console output as usual; remembers the time of each run (with
// repetitions, the median).
class SpeedReporter : public benchmark::ConsoleReporter {
public:
    SpeedReporter() : ConsoleReporter(OO_Tabular) {}  // no colour codes in logs
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (median || (r.run_type == Run::RT_Iteration && !times.count(name))) {
                times[name] = r.GetAdjustedRealTime();
                cpuTimes[name] = r.GetAdjustedCPUTime();
            }
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;  // steadier on a busy machine
};
