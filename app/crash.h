#pragma once
// The process's unhandled-exception filter.

struct _EXCEPTION_POINTERS;

// Writes a short crash report to logStream and, through the current TCP link
// (api/connection/win/crashlink.h), to the device; returns 1 (execute
// handler) so the process ends. Installed with SetUnhandledExceptionFilter.
long __stdcall crashFilter(_EXCEPTION_POINTERS* info);
