#pragma once
// For the helper programs that answer the Python oracle tests: one request a
// line on standard input, words split by blanks, byte strings in hex.
#include <cstddef>
#include <string>
#include <vector>

// The next line of standard input, however long, without its line end;
// false at the end of input.
bool readRequest(std::string& line);

// The words of a line, split on spaces and tabs.
std::vector<std::string> splitWords(const std::string& line);

// Hex digits to bytes, "-" standing for none; false on an odd count or a
// character that is not a hex digit.
bool unhex(const std::string& text, std::string& out);

// Lower-case hex of n bytes; empty for none.
std::string hexOf(const unsigned char* p, size_t n);
