// Description errors: a description the program cannot interpret writes one
// line to the log and stops the program; it is never shown in a window.
#pragma once

// Writes the line: text, then detail (device text: escaped and cut short).
void logDescriptionError(char const* text, char const* detail = nullptr);
// Logs text, then detail (device text: escaped and cut short), and stops.
[[noreturn]] void descriptionError(char const* text, char const* detail = nullptr);
