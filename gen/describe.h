// Description errors: a description the program cannot interpret writes one
// line to the log and stops the program; it is never shown in a window.
#pragma once

// Writes the line: text, then detail (device text: escaped and cut short),
// then tail.
void logDescriptionError(char const* text, char const* detail = nullptr, char const* tail = nullptr);
// Logs the line and stops through the fatal stop, which a crash report
// follows: the one way a description the program cannot interpret ends it.
[[noreturn]] void descriptionError(
    char const* text, char const* detail = nullptr, char const* tail = nullptr);
