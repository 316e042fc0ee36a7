#pragma once
// Runs one of the helper_<name> programs that sit beside the test executable
// and captures what it writes, for behaviour that ends the process.
#include <string>

struct HelperRun {
    int exitCode = -1;   // exit status, or the exception code / 128+signal
    std::string output;  // standard output and standard error, interleaved
};

HelperRun runHelper(const std::string& name, const std::string& args = "");

// Folder of the running test executable, with a trailing separator.
std::string executableFolder();
