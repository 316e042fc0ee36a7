// The socket of the current TCP link, kept for the crash filter: a crash
// report goes to the device as link frames on the crash channel. The link
// records its socket when it comes up and clears it when the socket closes or
// passes to another process.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Records the socket (a SOCKET) reports go to; INVALID_SOCKET records none.
void setCrashSocket(uintptr_t socket);

// True while a socket is recorded.
bool hasCrashSocket();

// What follows uses no heap and no lock: it runs inside the crash filter.
// Each writes to the recorded socket, if any, and gives up after a bounded
// wait: a device that stops reading must not hold a crashed process open.

// Stops the socket's window notifications and sends 256 zero bytes and the
// frame 01 00 00: whatever frame the device was in the middle of ends, and
// its frame reader is back in step.
void writeCrashResync();
// Writes the text as link frames on the crash channel.
void writeCrashFrames(char const* text, size_t length);
// The one-byte continuation 01 FF 00: a terminating zero for the last part.
void writeCrashEnd();
