#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 calls: the program's texts and file
// names are UTF-8, which the narrow calls would read in the system's code
// page.
#include <string>

#include "core/string.h"

std::wstring widen(string const& text);
string narrow(wchar_t const* text);
