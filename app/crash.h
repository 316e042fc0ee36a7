#pragma once
// The process's unhandled-exception filter and its report target.
#include <cstdint>

struct _EXCEPTION_POINTERS;

// Writes a short crash report to logStream and, when a device link socket was
// recorded, to the device as link frames on channel 4; returns 1 (execute
// handler) so the process ends. Installed with SetUnhandledExceptionFilter.
long __stdcall crashFilter(_EXCEPTION_POINTERS* info);

// Records the socket (a SOCKET) that the crash report goes to, replacing the
// previous one; INVALID_SOCKET records none.
void setCrashSocket(uintptr_t socket);

// The link channel that carries crash reports.
constexpr uint8_t crashReportChannel = 4;
