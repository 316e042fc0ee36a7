// The socket of the current TCP link, kept for the crash filter: a crash
// report goes to the device as link frames on the crash channel. The link
// records its socket when it comes up and clears it when the socket closes or
// passes to another process.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Records the socket (a SOCKET) reports go to; INVALID_SOCKET records none.
void setCrashSocket(uintptr_t socket);

// Writes the text as link frames on the crash channel to the recorded socket,
// if any. Uses no heap and no lock: it runs inside the crash filter.
void writeCrashFrames(char const* text, size_t length);
