// Diagnostic switches: the process-wide debug flag that the launcher toggles,
// and the set of traced objects (description elements named with a leading
// '!') about which some components log more.
#pragma once

void enableDebug(bool on);
bool isDebugging();

// The launcher's left click: with both Shift (0x4) and Ctrl (0x8) held in the
// mouse message's key state it flips the debug flag and returns true (the
// click is used up); any other click returns false for normal handling.
bool toggleDebugOnClick(unsigned mouseKeyState);

// Marks an object as traced; marking it again changes nothing. Nothing is
// ever unmarked, so a freed object's address stays in the set.
void markTraced(const void* object);
bool isTraced(const void* object);
