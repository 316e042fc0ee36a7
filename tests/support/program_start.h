// The start-up of a test or helper program, run before anything else as the
// program runs its own: under Windows the program's own (installProgramSeams,
// every service bound), natively the part of it the portable libraries have
// (the slot kinds and the plain screen) and, for the launcher and the
// windows of services and containers, ones that add and open nothing
// (headless.h). Either way error boxes go to the log instead of the screen:
// a test scripts what it looks for.
#pragma once

// tests/support/start_up.cpp
void startPortableTestProgram();
// tests/support/win/start_up.cpp
void startWindowsTestProgram();

inline void startTestProgram()
{
#ifdef _WIN32
    startWindowsTestProgram();
#else
    startPortableTestProgram();
#endif
}
