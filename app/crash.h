#pragma once
// The process's unhandled-exception filter.

struct _EXCEPTION_POINTERS;

// Writes the crash report to logStream in three parts (A: the exception,
// registers, back-trace and stack; B: the loaded modules; C: the code bytes
// at the faulting instruction) and, through the current TCP link
// (api/connection/win/crashlink.h), sends the device a copy of its own on
// the crash channel: the exception, the program's version and the
// back-trace, every address as an offset in the program's image. Registers,
// stack words, module bases and code bytes stay in the log: they show where
// the system placed the program, its heap and its stack, and can hold
// anything the process had in memory. Returns 1 (execute handler) so the
// process ends.
long __stdcall crashFilter(_EXCEPTION_POINTERS* info);

// Makes crashFilter the process's unhandled-exception filter.
void installCrashFilter();
