#pragma once
// The process's unhandled-exception filter.

struct _EXCEPTION_POINTERS;

// Writes the crash report to logStream in three parts (A: the exception,
// registers, back-trace and stack; B: the loaded modules; C: the code bytes
// at the faulting instruction) and, through the current TCP link
// (api/connection/win/crashlink.h), sends a copy to the device on the crash
// channel. The device's copy leaves out the stack words and the code bytes:
// they can hold anything the process had in memory. Returns 1 (execute
// handler) so the process ends.
long __stdcall crashFilter(_EXCEPTION_POINTERS* info);

// Makes crashFilter the process's unhandled-exception filter.
void installCrashFilter();
