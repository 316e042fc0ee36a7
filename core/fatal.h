#pragma once
// Fatal stop: the one way the program ends itself on an internal failure.
// The caller stores a reason text first; nothing prints it, but it is there
// for a debugger or a crash dump to read.

// The reason of the coming fatal stop (a constant text, never freed).
void setFatalReason(const char* reason);
const char* fatalReason();

// Ends the process. On Windows this is a write to address 0, which the
// process's crash filter turns into a crash report; elsewhere the log gets a
// short report and the process aborts.
[[noreturn]] void fatalStop();

// Stores the reason and ends the process through the runtime's abort (the
// containers' out-of-memory path).
[[noreturn]] void fatalAbort(const char* reason);

// Failed internal check: logs "ASSERT in <dir>/<file>:<line>" and stops.
[[noreturn]] void assertFailed(const char* file, int line);

// A check whose report is fixed: the unit and number it names stay the same
// whatever moves in the source around it (a report is matched by them).
struct AssertPoint {
    const char* unit;
    int number;
};
[[noreturn]] inline void assertFailed(AssertPoint const& point) { assertFailed(point.unit, point.number); }

// The source path is the file under the repository root, without extension.
#define ASSERT(cond) ((cond) ? (void)0 : assertFailed(__FILE__, __LINE__))
